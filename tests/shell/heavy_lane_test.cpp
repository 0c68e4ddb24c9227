// The heavy lane of `quillmere --serve` as its clients meet it: one client's pile of heavy
// requests delays another client's heavy request by about one request's run, and answers that
// could not find room beside the answers not yet read are refused before they are built.
// The figures (times, peak resident memory) are printed for the record; the bounds asserted
// are generous, for a busy two-core machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "../support/served_program.h"
#include "../support/temp_dir.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

class LaneProgram : public qm::test::ServedProgram {
public:
    using ServedProgram::ServedProgram;

    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port());
        c.set_read_timeout(600, 0);
        return c;
    }
    // A waiting call of client `who`: {"ok":..} or {"http": status}; its answer's first bytes only.
    json wait_as(const std::string& who, const std::string& name, const json& args, size_t* bytes = nullptr) const {
        httplib::Request req;
        req.method = "POST";
        req.path = "/invoke/" + name;
        req.headers = {{"X-Quillmere-Token", token()}, {"X-Quillmere-Client", who}};
        req.body = args.dump();
        req.set_header("Content-Type", "application/json");
        std::string head;
        size_t length = 0;
        req.content_receiver = [&](const char* data, size_t n, uint64_t, uint64_t) {
            if (head.size() < 400) head.append(data, std::min<size_t>(n, 400 - head.size()));
            length += n;
            return true;
        };
        httplib::Client c = client();
        auto res = c.send(req);
        if (bytes) *bytes = length;
        if (!res || res->status != 200) return json{{"http", res ? res->status : -1}};
        if (head.rfind("{\"ok\":true", 0) == 0) return json{{"ok", true}};
        return json::parse(head, nullptr, false);
    }
    // Opens client `who`'s event stream (a page) and waits for its first event; the socket, or -1.
    int open_stream(const std::string& who) const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port()));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const std::string request = "GET /events?client=" + who + " HTTP/1.1\r\nHost: 127.0.0.1:" +
                                    std::to_string(port()) + "\r\nX-Quillmere-Token: " + token() + "\r\n\r\n";
        std::string seen;
        char buf[4096];
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
            ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
            timeval limit{30, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
            for (ssize_t n; seen.find("event: ready") == std::string::npos && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;)
                seen.append(buf, size_t(n));
        }
        if (seen.find("event: ready") != std::string::npos) return fd;
        ::close(fd);
        return -1;
    }
    // A call answered on client `who`'s event stream: accepted at once.
    bool post_as(const std::string& who, int call, const std::string& name, const json& args) const {
        httplib::Client c = client();
        auto res = c.Post(("/invoke/" + name + "?client=" + who + "&call=" + std::to_string(call)).c_str(),
                          {{"X-Quillmere-Token", token()}}, args.dump(), "application/json");
        return res && res->status == 202;
    }
};

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST(HeavyLane, AnotherClientsHeavyRequestWaitsAboutOneRunBehindAPile) {
    qm::test::TempDir cache;
    LaneProgram program(cache.path());
    const json slot = program.wait_as("setup", "zadidiva_setup_generator",
                                      {{"seedLow", 5}, {"seedHigh", 0}, {"mcVersion", 35}, {"dimension", 0}, {"flags", 0}});
    ASSERT_EQ(slot.value("ok", false), true) << slot.dump();
    // A heavy biome grid (4 MiB of ids); its run alone is the unit of the bound.
    auto grid = [](int x) {
        return json{{"slot", 0},  {"seedLow", 5}, {"seedHigh", 0}, {"dimension", 0},     {"worldFlags", 0},
                    {"mcVersion", 35}, {"x", x},  {"z", 0},        {"width", 1024},      {"height", 1024},
                    {"scale", 16}};
    };
    const auto alone_start = Clock::now();
    ASSERT_EQ(program.wait_as("pile", "zadidiva_get_biomes", grid(1 << 20)).value("ok", false), true);
    const double run = seconds_since(alone_start);

    // Page "pile" asks for twelve of them at once; a script then asks for a heavy slime grid.
    const int pile_stream = program.open_stream("pile");
    ASSERT_GE(pile_stream, 0);
    std::thread reading([pile_stream] {  // the page reads its replies as they come
        char buf[65536];
        for (;;) {
            const ssize_t n = ::recv(pile_stream, buf, sizeof buf, 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) break;
        }
    });
    constexpr int kPile = 12;
    for (int i = 0; i < kPile; i++) ASSERT_TRUE(program.post_as("pile", i + 1, "zadidiva_get_biomes", grid(i << 16)));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    const json other = program.wait_as(
        "other", "get_slime_chunks", {{"seedLow", 1}, {"seedHigh", 0}, {"cx0", 0}, {"cz0", 0}, {"cx1", 1499}, {"cz1", 1499}});
    const double took = seconds_since(start);
    std::printf("one heavy biome grid alone: %.2f s; another client's heavy slime grid behind a pile of %d: %.2f s "
                "(the pile takes about %.0f s)\n",
                run, kPile, took, run * kPile / 2);
    EXPECT_EQ(other.value("ok", false), true) << other.dump();
    EXPECT_LT(took, 3 * run + 20) << "waited for more than about one run of the pile";
    ::shutdown(pile_stream, SHUT_RDWR);
    reading.join();
    ::close(pile_stream);
}

TEST(HeavyLane, AnswersWithoutRoomAreRefusedBeforeTheyAreBuilt) {
    qm::test::TempDir cache;
    LaneProgram program(cache.path());
    const long start_mib = program.status_kib("VmHWM") / 1024;
    // Nine slime grids of 4096 x 4096 chunks (about 96 MiB of text each) at once, from nine
    // clients: the room for answers not yet read holds one.
    constexpr int kGrids = 9;
    const json args = {{"seedLow", 1}, {"seedHigh", 0}, {"cx0", -2048}, {"cz0", -2048}, {"cx1", 2047}, {"cz1", 2047}};
    std::vector<json> answers(kGrids);
    std::vector<std::thread> callers;
    const auto start = Clock::now();
    for (int i = 0; i < kGrids; i++)
        callers.emplace_back([&, i] { answers[size_t(i)] = program.wait_as("grid" + std::to_string(i), "get_slime_chunks", args); });
    for (auto& t : callers) t.join();
    const double took = seconds_since(start);
    int answered = 0, refused = 0;
    for (const json& a : answers) {
        if (a.value("ok", false)) answered++;
        else if (a.contains("error") && a["error"].get<std::string>().find("no room") != std::string::npos) refused++;
        else if (a.value("http", 0) == 503) refused++;  // found no room when written after all
        else ADD_FAILURE() << a.dump();
    }
    const long peak_mib = program.status_kib("VmHWM") / 1024;
    std::printf("%d slime grids of 4096 x 4096 at once: %d answered, %d refused, %.1f s, peak %ld MiB (%ld at start)\n",
                kGrids, answered, refused, took, peak_mib, start_mib);
    EXPECT_GE(answered, 1);
    EXPECT_LT(peak_mib - start_mib, 600) << "refused grids were built before their refusal";
}

}  // namespace
