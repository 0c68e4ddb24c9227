// Starts `quillmere --serve` and tries the transport's limits as a hostile local user or a careless
// script would: many large request bodies at once, bodies that trickle in, floods of connections
// that send part of a head and stop, a page that reconnects while many other clients call, a
// script that half-closes its connection or leaves before the answer, a page whose answers wait
// for its stream, a script that names each heavy call anew, and one that opens a thousand streams. The figures
// (peak memory, time of a light call, requests answered) are printed for the record; the bounds
// asserted are generous, for a busy two-core machine.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../support/heavy_lane.h"
#include "../support/served_program.h"
#include "../support/temp_dir.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// A raw connection to the served program, for what an HTTP client library does not do.
class Socket {
public:
    explicit Socket(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~Socket() {
        if (fd_ >= 0) ::close(fd_);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    bool ok() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    bool send_all(const std::string& text) const {
        size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = ::send(fd_, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }
    // Reads what arrives within `limit` until `done` says enough or the connection ends.
    template <class Done>
    std::string read_until(Done done, std::chrono::milliseconds limit, std::string so_far = {}) const {
        const auto end = Clock::now() + limit;
        char buf[65536];
        while (!done(so_far)) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0) break;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) break;
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            so_far.append(buf, static_cast<size_t>(n));
        }
        return so_far;
    }

private:
    int fd_ = -1;
};

class Program : public qm::test::ServedProgram {
public:
    using ServedProgram::ServedProgram;

    std::string post_head(const std::string& path, size_t length) const {
        return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
               "\r\nX-Quillmere-Token: " + token() + "\r\nContent-Type: application/json\r\nContent-Length: " +
               std::to_string(length) + "\r\n\r\n";
    }
    std::string post_text(const std::string& path, const std::string& body) const {
        return post_head(path, body.size()) + body;
    }
    std::string events_text(const std::string& client) const {
        return "GET /events?client=" + client + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port()) +
               "\r\nX-Quillmere-Token: " + token() + "\r\n\r\n";
    }
    // A call answered on a client's event stream: accepted at once.
    bool post_for_client(const std::string& name, const std::string& client_id, int call, const json& args) const {
        httplib::Client c("127.0.0.1", port());
        c.set_read_timeout(30, 0);
        auto res = c.Post(("/invoke/" + name + "?client=" + client_id + "&call=" + std::to_string(call)).c_str(),
                          {{"X-Quillmere-Token", token()}}, args.dump(), "application/json");
        return res && res->status == 202;
    }
};

// The "invoke:reply" records in an event stream's text, by call.
std::map<long long, json> replies_in(const std::string& stream) {
    std::map<long long, json> out;
    const std::string marker = "event: invoke:reply\ndata: ";
    for (size_t at = stream.find(marker); at != std::string::npos; at = stream.find(marker, at + 1)) {
        const size_t start = at + marker.size();
        const size_t end = stream.find('\n', start);
        if (end == std::string::npos) break;
        const json reply = json::parse(stream.substr(start, end - start), nullptr, false);
        if (reply.is_object() && reply.contains("call")) out[reply["call"].get<long long>()] = reply;
    }
    return out;
}

TEST(TransportLimits, ManyLargeBodiesAtOnceStayWithinMemoryAndLightCallsAnswer) {
    qm::test::TempDir cache;
    Program program(cache.path());
    const long start_mib = program.status_kib("VmHWM") / 1024;
    // An is_slime_chunk with an extra array of 8.3 million zeros: 16.6 MB.
    std::string body = R"({"seedLow":1,"seedHigh":0,"cx":2,"cz":3,"extra":[0)";
    body.reserve(16'700'000);
    while (body.size() < 16'600'000) body += ",0";
    body += "]}";
    constexpr int kBodies = 32;
    std::vector<json> answers(kBodies);
    std::vector<std::thread> senders;
    std::atomic<int> done{0};
    for (int i = 0; i < kBodies; i++) {
        senders.emplace_back([&, i] {
            Socket s(program.port());
            const std::string answer =
                s.ok() && s.send_all(program.post_head("/invoke/is_slime_chunk", body.size())) && s.send_all(body)
                    ? s.read_until([](const std::string&) { return false; }, std::chrono::seconds(120))
                    : std::string();
            const int status = answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : -1;
            const size_t text = answer.find("\r\n\r\n");
            answers[size_t(i)] = {{"status", status},
                                  {"body", text == std::string::npos ? "" : answer.substr(text + 4, 300)}};
            done++;
        });
    }
    // Light calls while the bodies arrive.
    double slowest = 0;
    int light = 0;
    while (done.load() < kBodies && light < 200) {
        const auto start = Clock::now();
        const json r = program.invoke("is_slime_chunk", {{"seedLow", 0}, {"seedHigh", 0}, {"cx", -2}, {"cz", 0}}, 30);
        slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - start).count());
        EXPECT_EQ(r.value("ok", false), true) << r.dump();
        light++;
    }
    for (auto& t : senders) t.join();
    int refused_values = 0, busy = 0;
    for (const json& a : answers) {
        const std::string text = a.value("body", "");
        if (a["status"] == 200 && text.find("JSON values, more than any command takes") != std::string::npos)
            refused_values++;
        else if (a["status"] == 503)
            busy++;
        else
            ADD_FAILURE() << a.dump();
    }
    const long peak_mib = program.status_kib("VmHWM") / 1024;
    std::printf("%d bodies of %zu bytes at once: %d refused for their values, %d told to try again; peak %ld MiB "
                "(%ld MiB at start); %d light calls, the slowest %.3f s\n",
                kBodies, body.size(), refused_values, busy, peak_mib, start_mib, light, slowest);
    EXPECT_GE(refused_values, 1);
    EXPECT_LT(peak_mib, 1024);
    EXPECT_LT(slowest, 10.0);

    // Arguments as large as a command takes still arrive: 600,000 region pairs (1.8 million values).
    json regions = json::array();
    for (int i = 0; i < 600'000; i++) regions.push_back({i % 1000, i / 1000});
    const json big = program.invoke("invalidate_mca_tiles", {{"worldDir", cache.path().string()}, {"regions", regions}}, 120);
    EXPECT_EQ(big.value("ok", false), true) << big.dump().substr(0, 300);
    // A compressed body is refused before it is read.
    httplib::Client c("127.0.0.1", program.port());
    auto res = c.Post("/invoke/is_slime_chunk",
                      {{"X-Quillmere-Token", program.token()}, {"Content-Encoding", "gzip"}}, "xxxx", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 415);
}

TEST(TransportLimits, RequestsAreServedUnderAFloodOfPartialHeads) {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(8192, files.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &files);
    qm::test::TempDir cache;
    Program program(cache.path());
    const std::string partial = "POST /invoke/is_slime_chunk HTTP/1.1\r\nHost: 127.0.0.1:" +
                                std::to_string(program.port()) + "\r\nContent-";
    constexpr int kThreads = 8;
    std::atomic<bool> stop{false};
    std::atomic<long> opened{0};
    std::vector<std::thread> flood;
    for (int t = 0; t < kThreads; t++) {
        flood.emplace_back([&] {
            std::deque<std::unique_ptr<Socket>> held;
            while (!stop.load()) {
                auto s = std::make_unique<Socket>(program.port());
                if (!s->ok()) continue;
                s->send_all(partial);
                held.push_back(std::move(s));
                if (held.size() > 300) held.pop_front();
                opened++;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    // The flood first fills the server's room for heads being read (1,024) twice over.
    const auto warm = Clock::now() + std::chrono::seconds(30);
    while (opened.load() < 2500 && Clock::now() < warm) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    constexpr int kRequests = 150;
    int asked = 0, answered = 0;
    double slowest = 0;
    const auto give_up = Clock::now() + std::chrono::seconds(90);
    for (int i = 0; i < kRequests && Clock::now() < give_up; i++, asked++) {
        const auto start = Clock::now();
        const json r = program.invoke("is_slime_chunk", {{"seedLow", i}, {"seedHigh", 0}, {"cx", 1}, {"cz", 1}}, 15);
        slowest = std::max(slowest, std::chrono::duration<double>(Clock::now() - start).count());
        if (r.value("ok", false)) answered++;
    }
    stop = true;
    for (auto& t : flood) t.join();
    std::printf("under %d threads of partial heads (%ld connections opened): %d of %d requests answered, "
                "the slowest in %.3f s\n",
                kThreads, opened.load(), answered, asked, slowest);
    EXPECT_GE(asked, 50);
    EXPECT_GE(answered * 100, asked * 99);
}

TEST(TransportLimits, AReconnectingPageKeepsItsRepliesWhileManyOtherClientsCall) {
    qm::test::TempDir cache;
    Program program(cache.path());
    const json slime = {{"seedLow", 0}, {"seedHigh", 0}, {"cx", -2}, {"cz", 0}};
    {
        Socket stream(program.port());
        ASSERT_TRUE(stream.send_all(program.events_text("page")));
        const std::string ready =
            stream.read_until([](const std::string& s) { return s.find("event: ready") != std::string::npos; },
                              std::chrono::seconds(10));
        ASSERT_NE(ready.find("event: ready"), std::string::npos);
    }  // the stream breaks
    ASSERT_TRUE(program.post_for_client("is_slime_chunk", "page", 7, slime));
    std::vector<std::thread> others;
    std::atomic<int> accepted{0};
    for (int t = 0; t < 7; t++) {
        others.emplace_back([&, t] {
            for (int i = 0; i < 10; i++)
                if (program.post_for_client("is_slime_chunk", "other" + std::to_string(t * 10 + i), 1, slime)) accepted++;
        });
    }
    for (auto& t : others) t.join();
    ASSERT_EQ(accepted.load(), 70);
    Socket again(program.port());
    ASSERT_TRUE(again.send_all(program.events_text("page")));
    const std::string text = again.read_until(
        [](const std::string& s) { return replies_in(s).count(7) > 0; }, std::chrono::seconds(20));
    const auto replies = replies_in(text);
    ASSERT_EQ(replies.count(7), 1u) << text.substr(0, 500);
    EXPECT_EQ(replies.at(7).value("ok", false), true);
}

TEST(TransportLimits, AHalfClosedCallIsAnsweredAndALeftCallsWorkIsCancelled) {
    qm::test::TempDir cache;
    Program program(cache.path());
    {
        Socket s(program.port());
        ASSERT_TRUE(s.send_all(program.post_text("/invoke/is_slime_chunk", R"({"seedLow":0,"seedHigh":0,"cx":-2,"cz":0})")));
        ::shutdown(s.fd(), SHUT_WR);
        const std::string answer = s.read_until([](const std::string&) { return false; }, std::chrono::seconds(20));
        EXPECT_NE(answer.find("HTTP/1.1 200"), std::string::npos) << answer;
        EXPECT_NE(answer.find("{\"ok\":true,\"value\":"), std::string::npos) << answer;
    }
    // Capped structure searches without a request id whose clients leave 50 ms after sending.
    const int32_t edge = 509 * 512;
    const json search = {{"seedLow", 77}, {"seedHigh", 0}, {"mcVersion", 22}, {"dimension", "overworld"},
                         {"worldFlags", 0}, {"bx0", 0}, {"bz0", 0}, {"bx1", edge}, {"bz1", edge},
                         {"enabled", {"village"}}};
    const auto start = Clock::now();
    for (int i = 0; i < 3; i++) {
        Socket s(program.port());
        json args = search;
        args["seedLow"] = 77 + i;
        ASSERT_TRUE(s.send_all(program.post_text("/invoke/zadidiva_find_all_structures", args.dump())));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_TRUE(qm::test::wait_until_heavy_work_ended({program.port(), program.token(), program.cache_home()},
                                                      std::chrono::seconds(120)))
        << "the searches went on after their callers left";
    std::printf("3 capped searches whose callers left: idle after %.1f s\n",
                std::chrono::duration<double>(Clock::now() - start).count());
    const json light = program.invoke("list_saves_worlds", json::object(), 30);
    EXPECT_EQ(light.value("ok", false), true);
}

TEST(TransportLimits, AReplyThatFindsNoRoomAnswersItsCallWithAnError) {
    qm::test::TempDir cache;
    Program program(cache.path());
    // A page between two streams asks three answers of about 14 MiB: two fit the 32 MiB held for
    // it, so the oldest gives way. (No stream is open while the answers wait: the bytes a socket
    // takes from a stream nobody reads depend on the machine, not on the program.)
    const json grid = {{"seedLow", 1}, {"seedHigh", 0}, {"cx0", 0}, {"cz0", 0}, {"cx1", 1579}, {"cz1", 1579}};
    for (int call = 1; call <= 3; call++) ASSERT_TRUE(program.post_for_client("get_slime_chunks", "quietpage", call, grid));
    // Every answer is built and queued once no heavy work of before runs any more.
    ASSERT_TRUE(qm::test::wait_until_heavy_work_ended({program.port(), program.token(), program.cache_home()},
                                                      std::chrono::seconds(300)));
    Socket stream(program.port());
    ASSERT_TRUE(stream.send_all(program.events_text("quietpage")));
    // Counts whole reply messages as they arrive (the text grows to tens of MiB).
    size_t scanned = 0, whole = 0;
    const std::string text = stream.read_until(
        [&](const std::string& s) {
            for (size_t end; (end = s.find("\n\n", scanned)) != std::string::npos; scanned = end + 2) {
                const size_t start = s.rfind("event: ", end);
                if (start != std::string::npos && start >= scanned && s.compare(start, 19, "event: invoke:reply") == 0)
                    whole++;
            }
            return whole >= 3;
        },
        std::chrono::seconds(120));
    const auto replies = replies_in(text);
    std::string seen;
    for (const auto& [call, reply] : replies) seen += std::to_string(call) + (reply.value("ok", false) ? " ok; " : " refused; ");
    ASSERT_EQ(replies.size(), 3u) << seen;
    int ok = 0;
    for (const auto& [call, reply] : replies) {
        if (reply.value("ok", false)) {
            ok++;
            EXPECT_EQ(reply.at("value").size(), 1580u * 1580u) << call;
        } else {
            EXPECT_NE(reply.value("error", "").find("was dropped for newer messages"), std::string::npos) << reply.dump();
            EXPECT_NE(reply.value("error", "").find("try again"), std::string::npos) << reply.dump();
        }
    }
    EXPECT_EQ(ok, 2) << seen;
}

// Whether anything (an answer, or the end of the connection) has arrived on the socket yet.
bool answered(const Socket& s) {
    pollfd p{s.fd(), POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// The status of the answer that arrives on the socket within `limit`, or -1.
int status_within(const Socket& s, std::chrono::seconds limit) {
    const std::string answer = s.read_until(
        [](const std::string& t) { return t.find("\r\n") != std::string::npos; }, limit);
    return answer.rfind("HTTP/1.1 ", 0) == 0 ? std::atoi(answer.c_str() + 9) : -1;
}

// Opens an event stream of `client` and waits for its first event.
std::unique_ptr<Socket> open_stream(const Program& program, const std::string& client) {
    auto s = std::make_unique<Socket>(program.port());
    if (!s->ok() || !s->send_all(program.events_text(client))) return nullptr;
    const std::string ready = s->read_until(
        [](const std::string& t) { return t.find("event: ready") != std::string::npos; }, std::chrono::seconds(30));
    return ready.find("event: ready") == std::string::npos ? nullptr : std::move(s);
}

TEST(TransportLimits, BodiesThatTrickleInHoldNoWorkerAndAreRefusedOnceTooSlow) {
    qm::test::TempDir cache;
    Program program(cache.path());
    // More senders than the program has workers: each sends a call's head with its token and a few
    // bytes of a 1,000-byte body, then a byte a second.
    constexpr int kSlow = 200;
    std::vector<std::unique_ptr<Socket>> slow;
    for (int i = 0; i < kSlow; i++) {
        slow.push_back(std::make_unique<Socket>(program.port()));
        ASSERT_TRUE(slow.back()->ok() && slow.back()->send_all(program.post_head("/invoke/is_slime_chunk", 1000) + "{"));
    }
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        while (!stop.load()) {
            for (auto& s : slow) ::send(s->fd(), " ", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });
    // Light calls, with a body and without, are answered while the senders still send.
    struct {
        const char* what;
        std::string request;
        std::string expected;
    } const light[] = {
        {"is_slime_chunk", program.post_text("/invoke/is_slime_chunk", R"({"seedLow":0,"seedHigh":0,"cx":-2,"cz":0})"),
         R"({"ok":true,"value":true})"},
        {"GET /version", "GET /version HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(program.port()) +
                             "\r\nX-Quillmere-Token: " + program.token() + "\r\n\r\n",
         R"("version")"},
    };
    for (const auto& c : light) {
        Socket s(program.port());
        ASSERT_TRUE(s.send_all(c.request)) << c.what;
        const std::string answer = s.read_until([](const std::string&) { return false; }, std::chrono::seconds(60));
        EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << c.what << ": " << answer.substr(0, 200);
        EXPECT_NE(answer.find(c.expected), std::string::npos) << c.what << ": " << answer.substr(0, 200);
    }
    int still_sending = 0;
    for (auto& s : slow) still_sending += answered(*s) ? 0 : 1;
    EXPECT_GT(still_sending, 64) << "the light calls were answered only once the slow senders were done";
    // Too slow to arrive within the least pace, each is told so in the end.
    int timed_out = 0;
    const auto give_up = Clock::now() + std::chrono::seconds(120);
    for (auto& s : slow) {
        const auto left = std::chrono::duration_cast<std::chrono::seconds>(give_up - Clock::now());
        timed_out += status_within(*s, std::max(left, std::chrono::seconds(0))) == 408 ? 1 : 0;
    }
    stop = true;
    trickle.join();
    EXPECT_EQ(timed_out, kSlow);
}

TEST(TransportLimits, AnHonestLargeBodyIsReadBesideSendersThatAnnounceMuchAndTrickle) {
    qm::test::TempDir cache;
    Program program(cache.path());
    // A hundred senders announce the largest body and send a byte a second: were their whole
    // bodies counted from their heads, two would hold more than the room kept for all bodies.
    std::vector<std::unique_ptr<Socket>> trickling;
    for (int i = 0; i < 100; i++) {
        trickling.push_back(std::make_unique<Socket>(program.port()));
        ASSERT_TRUE(trickling.back()->send_all(program.post_head("/invoke/is_slime_chunk", 16u << 20) + "{"));
    }
    std::atomic<bool> stop{false};
    std::thread trickle([&] {
        while (!stop.load()) {
            for (auto& s : trickling) ::send(s->fd(), " ", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::seconds(1));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // An honest call of just under 16 MiB (a long text among its arguments), sent at once.
    std::string body = R"({"seedLow":0,"seedHigh":0,"cx":-2,"cz":0,"note":")";
    body.append((16u << 20) - body.size() - 2, 'x');
    body += "\"}";
    Socket honest(program.port());
    ASSERT_TRUE(honest.send_all(program.post_head("/invoke/is_slime_chunk", body.size())) && honest.send_all(body));
    const std::string answer = honest.read_until([](const std::string&) { return false; }, std::chrono::seconds(120));
    bool senders_open = true;
    for (auto& s : trickling) senders_open = senders_open && !answered(*s);
    stop = true;
    trickle.join();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer.substr(0, 300);
    EXPECT_NE(answer.find(R"({"ok":true,"value":true})"), std::string::npos) << answer.substr(0, 300);
    EXPECT_TRUE(senders_open) << "the honest body was read only once the trickling ones were refused";
}

TEST(TransportLimits, AnHonestBodyIsAnsweredBesideALargeBodySentAtTheLowestPace) {
    qm::test::TempDir cache;
    Program program(cache.path());
    // Calls of is_slime_chunk carrying an array of zeros: values as dense as JSON gets.
    auto call_of = [](size_t bytes) {
        std::string body = R"({"seedLow":0,"seedHigh":0,"cx":-2,"cz":0,"extra":[0)";
        while (body.size() + 4 <= bytes) body += ",0";
        body.resize(bytes - 2, ' ');
        return body + "]}";
    };
    // 16 MiB at about 300 KiB/s, a little above the lowest pace: it would take a minute. Were its
    // claim the most its announced length may take (224 MiB), the honest body could not be read
    // beside it and would be refused after waiting for room.
    const std::string paced_body = call_of(16u << 20);
    Socket paced(program.port());
    ASSERT_TRUE(paced.send_all(program.post_head("/invoke/is_slime_chunk", paced_body.size())));
    std::atomic<bool> stop{false};
    std::thread pacing([&] {
        for (size_t at = 0; at < paced_body.size() && !stop.load(); at += 30 << 10) {
            paced.send_all(paced_body.substr(at, 30 << 10));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const std::string honest_body = call_of(1u << 20);
    Socket honest(program.port());
    ASSERT_TRUE(honest.send_all(program.post_head("/invoke/is_slime_chunk", honest_body.size())) &&
                honest.send_all(honest_body));
    const std::string answer = honest.read_until([](const std::string&) { return false; }, std::chrono::seconds(60));
    const bool paced_open = !answered(paced);
    stop = true;
    pacing.join();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer.substr(0, 300);
    EXPECT_NE(answer.find(R"({"ok":true,"value":true})"), std::string::npos) << answer.substr(0, 300);
    EXPECT_TRUE(paced_open) << "the paced body was refused for the honest one";
}

TEST(TransportLimits, APagesHeavyRequestWaitsAboutOneRunHoweverManyNamesAScriptUses) {
    qm::test::TempDir cache;
    Program program(cache.path());
    const json slot = program.invoke("zadidiva_setup_generator",
                                     {{"seedLow", 5}, {"seedHigh", 0}, {"mcVersion", 35}, {"dimension", 0}, {"flags", 0}});
    ASSERT_EQ(slot.value("ok", false), true) << slot.dump();
    auto grid = [](int x) {
        return json{{"slot", 0},  {"seedLow", 5}, {"seedHigh", 0}, {"dimension", 0},     {"worldFlags", 0},
                    {"mcVersion", 35}, {"x", x},  {"z", 0},        {"width", 1024},      {"height", 1024},
                    {"scale", 16}};
    };
    auto page = open_stream(program, "page");
    ASSERT_TRUE(page);
    // A script asks for a pile of heavy biome grids, each call under a name of its own.
    constexpr int kPile = 16;
    const qm::test::ServedEndpoint endpoint{program.port(), program.token(), program.cache_home()};
    std::vector<std::future<std::string>> pile;
    for (int i = 0; i < kPile; i++)
        pile.push_back(qm::test::waiting_call(endpoint, "zadidiva_get_biomes", grid(i << 16), "name" + std::to_string(i)));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    ASSERT_TRUE(program.post_for_client("zadidiva_get_biomes", "page", 1, grid(1 << 24)));
    const std::string text = page->read_until([](const std::string& t) { return replies_in(t).count(1) > 0; },
                                              std::chrono::seconds(600));
    int pile_done = 0;
    for (auto& f : pile) pile_done += f.wait_for(std::chrono::seconds(0)) == std::future_status::ready ? 1 : 0;
    const auto replies = replies_in(text);
    ASSERT_EQ(replies.count(1), 1u) << text.substr(0, 300);
    EXPECT_EQ(replies.at(1).value("ok", false), true) << replies.at(1).dump().substr(0, 300);
    std::printf("the page's heavy request was answered after %d of the %d heavy calls under %d names\n", pile_done,
                kPile, kPile);
    EXPECT_LE(pile_done, kPile / 2) << "the page waited its turn behind each name of the script";
    for (auto& f : pile) EXPECT_NE(f.get().find(R"("ok":true)"), std::string::npos);
}

TEST(TransportLimits, APageFindsItsStreamAndScriptsTheirAnswersBesideAThousandHeldStreams) {
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = std::min<rlim_t>(8192, files.rlim_max);
    ::setrlimit(RLIMIT_NOFILE, &files);
    qm::test::TempDir cache;
    Program program(cache.path());
    const json slime = {{"seedLow", 0}, {"seedHigh", 0}, {"cx", -2}, {"cz", 0}};
    // A page in use: its stream is open and it has called.
    auto page = open_stream(program, "page");
    ASSERT_TRUE(page);
    ASSERT_TRUE(program.post_for_client("is_slime_chunk", "page", 1, slime));
    ASSERT_EQ(replies_in(page->read_until([](const std::string& t) { return replies_in(t).count(1) > 0; },
                                          std::chrono::seconds(30)))
                  .count(1),
              1u);
    // A script opens 1,030 streams, each under a name of its own, and never reads them.
    std::vector<std::unique_ptr<Socket>> held;
    for (int i = 0; i < 1030; i++) {
        held.push_back(std::make_unique<Socket>(program.port()));
        ASSERT_TRUE(held.back()->ok() && held.back()->send_all(program.events_text("held" + std::to_string(i))));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // The page in use keeps its stream; a new page, a reopened one and a script's waiting call
    // each find their place.
    ASSERT_TRUE(program.post_for_client("is_slime_chunk", "page", 2, slime));
    EXPECT_EQ(replies_in(page->read_until([](const std::string& t) { return replies_in(t).count(2) > 0; },
                                          std::chrono::seconds(30)))
                  .count(2),
              1u)
        << "the stream of the page in use gave way";
    auto fresh = open_stream(program, "freshpage");
    EXPECT_TRUE(fresh) << "a new page found no place for its stream";
    page.reset();
    auto reopened = open_stream(program, "page");
    ASSERT_TRUE(reopened) << "the page found no place when it reopened its stream";
    ASSERT_TRUE(program.post_for_client("is_slime_chunk", "page", 3, slime));
    EXPECT_EQ(replies_in(reopened->read_until([](const std::string& t) { return replies_in(t).count(3) > 0; },
                                              std::chrono::seconds(30)))
                  .count(3),
              1u);
    const json waited = program.invoke("is_slime_chunk", slime, 30);
    EXPECT_EQ(waited.value("ok", false), true) << waited.dump();
}

}  // namespace
