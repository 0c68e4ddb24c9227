// Starts `quillmere --serve` and talks to it over HTTP the way scripts and the page do.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <thread>

#include "../support/heavy_lane.h"
#include "../support/temp_dir.h"
#include "page_asset_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class Program {
public:
    // `extra_env`: variables added to the program's environment.
    explicit Program(const fs::path& cache_home, const std::vector<std::string>& extra_env = {}) {
        int fds[2];
        if (::pipe(fds) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> env_store;
        for (char** e = environ; *e; ++e) {
            if (std::strncmp(*e, "XDG_CACHE_HOME=", 15) != 0) env_store.emplace_back(*e);
        }
        env_store.push_back("XDG_CACHE_HOME=" + cache_home.string());
        env_store.insert(env_store.end(), extra_env.begin(), extra_env.end());
        std::vector<char*> envp;
        for (auto& s : env_store) envp.push_back(s.data());
        envp.push_back(nullptr);
        char bin[] = QM_QUILLMERE_BIN;
        char serve[] = "--serve";
        char port[] = "--port=0";
        char* argv[] = {bin, serve, port, nullptr};
        if (posix_spawn(&pid_, bin, &actions, nullptr, argv, envp.data()) != 0) throw std::runtime_error("spawn");
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        out_ = ::fdopen(fds[0], "r");
        char line[512] = {0};
        if (!std::fgets(line, sizeof line, out_)) throw std::runtime_error("no line from quillmere");
        first_line = line;
        std::smatch m;
        static const std::regex re(R"(^quillmere: serving http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]+)\n$)");
        if (std::regex_match(first_line, m, re)) {
            port_ = std::stoi(m[1]);
            token = m[2];
        }
    }
    ~Program() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        if (out_) std::fclose(out_);
    }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port_);
        c.set_read_timeout(60, 0);
        return c;
    }
    int port() const { return port_; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    // Whether the program still runs (a program that ended is reaped here).
    bool running() {
        if (pid_ <= 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) != pid_) return true;
        pid_ = -1;
        return false;
    }
    // Limits the program's address space from now on to what it uses now and `more_kib`.
    bool limit_address_space(long more_kib) const {
        const long now = status_kib("VmSize");
        if (now <= 0) return false;
        const rlimit limit{static_cast<rlim_t>(now + more_kib) * 1024, static_cast<rlim_t>(now + more_kib) * 1024};
        return ::prlimit(pid_, RLIMIT_AS, &limit, nullptr) == 0;
    }
    // A "kB" field of /proc/PID/status (VmHWM, VmPeak, ...), or -1.
    long status_kib(const std::string& field) const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
        }
        return -1;
    }

    std::string first_line;
    std::string token;

private:
    pid_t pid_ = -1;
    FILE* out_ = nullptr;
    int port_ = 0;
};

class TransportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cache_ = new qm::test::TempDir();
        program_ = new Program(cache_->path());
    }
    static void TearDownTestSuite() {
        delete program_;
        delete cache_;
    }
    static httplib::Headers auth() { return {{"X-Quillmere-Token", program_->token}}; }
    static json invoke(const std::string& name, const json& args) {
        auto res = program_->client().Post(("/invoke/" + name).c_str(), auth(), args.dump(), "application/json");
        if (!res || res->status != 200) return json{{"http", res ? res->status : -1}};
        return json::parse(res->body);
    }

    static qm::test::TempDir* cache_;
    static Program* program_;
};
qm::test::TempDir* TransportTest::cache_ = nullptr;
Program* TransportTest::program_ = nullptr;

TEST_F(TransportTest, PrintsOneServingLineWithARandomToken) {
    EXPECT_GT(program_->port(), 0) << program_->first_line;
    EXPECT_EQ(program_->token.size(), 64u);
}

TEST_F(TransportTest, CommandsAnswerOverPlainPost) {
    EXPECT_EQ(invoke("is_slime_chunk", {{"seedLow", 0}, {"seedHigh", 0}, {"cx", -2}, {"cz", 0}}),
              json({{"ok", true}, {"value", true}}));
    EXPECT_EQ(invoke("no_such", json::object()), json({{"ok", false}, {"error", "Command no_such not found"}}));
    EXPECT_EQ(invoke("read_level_dat", {{"path", "/x/level.dat"}}),
              json({{"ok", false}, {"error", "The world folder /x no longer exists"}}));
    EXPECT_EQ(invoke("get_region_markers_cmd", {{"worldDir", "/x/"}, {"edition", "java"}, {"dimension", "overworld"},
                                                {"minCx", 0}, {"minCz", 0}, {"maxCx", 0}, {"maxCz", 0}}),
              json({{"ok", false}, {"error", "The world folder /x/ no longer exists"}}));
    EXPECT_EQ(invoke("is_slime_chunk", {{"seedLow", 0}})["error"],
              "invalid args `seedHigh` for command `is_slime_chunk`: command is_slime_chunk missing required key "
              "seedHigh");
    auto metrics = program_->client().Post("/invoke/get_mca_metrics", auth(), "", "application/json");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->body.rfind(R"({"ok":true,"value":{"metrics":{"colorCacheHits":0,)", 0), 0u);
    auto garbage = program_->client().Post("/invoke/list_regions", auth(), "{not json", "application/json");
    ASSERT_TRUE(garbage);
    EXPECT_NE(json::parse(garbage->body)["error"].get<std::string>().find("bytes payload"), std::string::npos);
}

TEST_F(TransportTest, RefusesWrongTokenHostOrOrigin) {
    struct {
        const char* what;
        httplib::Headers headers;
        int status;
    } const cases[] = {
        {"no token", {}, 403},
        {"wrong token", {{"X-Quillmere-Token", "0123"}}, 403},
        {"wrong host", {{"X-Quillmere-Token", program_->token}, {"Host", "evil.example:80"}}, 403},
        {"rebinding host", {{"X-Quillmere-Token", program_->token}, {"Host", "attacker.test:" + std::to_string(program_->port())}}, 403},
        {"foreign origin", {{"X-Quillmere-Token", program_->token}, {"Origin", "http://127.0.0.1:1"}}, 403},
        {"cookie", {{"Cookie", "a=b; qm_token=" + program_->token}}, 200},
        {"own origin", {{"X-Quillmere-Token", program_->token}, {"Origin", "http://localhost:" + std::to_string(program_->port())}}, 200},
    };
    for (const auto& c : cases) {
        auto res = program_->client().Post("/invoke/get_mca_metrics", c.headers, "{}", "application/json");
        ASSERT_TRUE(res) << c.what;
        EXPECT_EQ(res->status, c.status) << c.what;
    }
    auto page = program_->client().Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 403);
}

TEST_F(TransportTest, PageSetsTheTokenCookieAndSendsAStrictPolicy) {
    auto page = program_->client().Get(("/?token=" + program_->token).c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->get_header_value("Set-Cookie").find("qm_token=" + program_->token), std::string::npos);
    EXPECT_NE(page->get_header_value("Content-Security-Policy").find("script-src 'self'"), std::string::npos);
    EXPECT_NE(page->body.find("<html"), std::string::npos);
    auto version = program_->client().Get("/version", auth());
    ASSERT_TRUE(version);
    EXPECT_EQ(json::parse(version->body)["version"], "2.5.0+VA26.3");
}

// What a client accepts decides the compression of the page's script: never Brotli (the HTTP
// library's Brotli is its slowest setting, about a second of CPU for the script), gzip for a
// browser, the plain bytes otherwise; each decodes to the same script.
TEST_F(TransportTest, ThePagesScriptComesAsGzipOrPlainNeverBrotli) {
    auto page = program_->client().Get("/", auth());
    ASSERT_TRUE(page);
    std::smatch script;
    ASSERT_TRUE(std::regex_search(page->body, script, std::regex("assets/index-[A-Za-z0-9_-]+\\.js")));
    const std::string path = "/" + script.str();
    // The HTTP client decodes what it was sent (and fails on what it cannot decode); the plain
    // answer is asked for without its own Accept-Encoding.
    auto get = [&](const std::string& accepted) {
        httplib::Client c = program_->client();
        c.set_decompress(!accepted.empty());
        httplib::Headers headers = auth();
        if (!accepted.empty()) headers.emplace("Accept-Encoding", accepted);
        return c.Get(path.c_str(), headers);
    };
    auto plain = get("");
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->status, 200);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    ASSERT_GT(plain->body.size(), 100000u);

    const struct {
        const char* accepted;
        const char* coding;  // "" for none
    } cases[] = {
        {"gzip, deflate, br, zstd", "gzip"},
        {"br;q=1.0, gzip;q=0.8", "gzip"},
        {"br", ""},
        {"identity", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.accepted);
        auto res = get(c.accepted);
        ASSERT_TRUE(res);
        ASSERT_EQ(res->status, 200);
        EXPECT_EQ(res->get_header_value("Content-Encoding"), c.coding);
        EXPECT_TRUE(res->body == plain->body) << "the answer decodes to the script";
    }
}

TEST_F(TransportTest, AsynchronousCallsReplyOnTheClientsEventStream) {
    // Post first: the reply waits for the stream to connect.
    auto accepted = program_->client().Post("/invoke/is_slime_chunk?client=c1&call=7", auth(),
                                            R"({"seedLow":0,"seedHigh":0,"cx":0,"cz":0})", "application/json");
    ASSERT_TRUE(accepted);
    EXPECT_EQ(accepted->status, 202);
    auto bad = program_->client().Post("/invoke/is_slime_chunk?client=c%2F1&call=x", auth(), "{}", "application/json");
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->status, 400);

    std::string stream;
    auto c = program_->client();
    c.Get("/events?client=c1", auth(), [&](const char* data, size_t n) {
        stream.append(data, n);
        return stream.find("invoke:reply") == std::string::npos;  // stop once the reply arrived
    });
    EXPECT_EQ(stream.rfind("event: ready\n", 0), 0u) << stream;
    EXPECT_NE(stream.find("event: invoke:reply\ndata: {\"call\":7,\"ok\":true,\"value\":false}\n\n"), std::string::npos)
        << stream;
}

// A raw connection to the program, for requests no well-behaved client would send.
class RawConnection {
public:
    explicit RawConnection(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // Sends all of `data` unless the program stops taking it; returns the bytes taken.
    size_t send(const std::string& data) {
        size_t sent = 0;
        while (sent < data.size()) {
            pollfd p{fd_, POLLOUT, 0};
            if (::poll(&p, 1, 2000) <= 0 || (p.revents & (POLLERR | POLLHUP))) break;
            const ssize_t n = ::send(fd_, data.data() + sent, std::min<size_t>(data.size() - sent, 65536), MSG_NOSIGNAL);
            if (n <= 0) break;
            sent += static_cast<size_t>(n);
        }
        return sent;
    }
    // What the program sends until it closes the connection or `wait_ms` pass in silence.
    std::string receive(int wait_ms = 8000) {
        std::string out;
        char buf[65536];
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, wait_ms) <= 0) break;
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    // What the program sends until `text` has come, it closes the connection or `limit_ms` pass.
    std::string receive_until(const std::string& text, int limit_ms) {
        std::string out;
        char buf[65536];
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
        while (out.find(text) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up -
                                                                                      std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    bool closed() const { return closed_; }
    int fd() const { return fd_; }

private:
    int fd_ = -1;
    bool closed_ = false;
};

class HostileTransport : public TransportTest {
protected:
    // A command that must keep answering while the hostile requests are under way.
    static void expect_watchdog_answers(const std::string& during) {
        EXPECT_EQ(invoke("is_slime_chunk", {{"seedLow", 0}, {"seedHigh", 0}, {"cx", -2}, {"cz", 0}}),
                  json({{"ok", true}, {"value", true}}))
            << during;
    }
    static std::string head(const std::string& request_line, const std::string& headers) {
        return request_line + "\r\nHost: " + program_->host() + "\r\n" + headers + "\r\n";
    }
};

TEST_F(HostileTransport, SlowHeadersAreDroppedWithoutHoldingTheWorkers) {
    // More trickling connections than the program has workers, one header line a second each.
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 100; ++i) {
        slow.push_back(std::make_unique<RawConnection>(program_->port()));
        slow.back()->send("POST /invoke/is_slime_chunk HTTP/1.1\r\nHost: " + program_->host() + "\r\n");
    }
    for (int second = 0; second < 2; ++second) {
        for (auto& c : slow) c->send("X-Slow-" + std::to_string(second) + ": 1\r\n");
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    expect_watchdog_answers("while 100 heads trickle in");
    for (auto& c : slow) {
        c->send("X-More: 1\r\n");
        c->receive(10000);
        EXPECT_TRUE(c->closed()) << "a connection whose head never ends stays open";
    }
}

TEST_F(HostileTransport, OversizedOrUnauthorisedRequestsAreRefusedBeforeTheirBodies) {
    const std::string token = "X-Quillmere-Token: " + program_->token + "\r\n";
    const std::string post = "POST /invoke/is_slime_chunk HTTP/1.1";
    struct {
        const char* what;
        std::string request;  // sent first
        std::string status;   // the answer's status line
    } const cases[] = {
        {"a 20 KiB request line", "GET /" + std::string(20 * 1024, 'a'), "HTTP/1.1 414 "},
        {"a 40 KiB header", head("GET /version HTTP/1.1", token + "X-Big: " + std::string(40 * 1024, 'b') + "\r\n"),
         "HTTP/1.1 431 "},
        {"a 50 MB body without token", head(post, "Content-Length: 52428800\r\n"), "HTTP/1.1 403 "},
        {"a small body with a wrong token", head(post, "X-Quillmere-Token: 00\r\nContent-Length: 2\r\n"),
         "HTTP/1.1 403 "},
        {"a 50 MB body with the token", head(post, token + "Content-Length: 52428800\r\n"), "HTTP/1.1 413 "},
        {"a chunked body with the token", head(post, token + "Transfer-Encoding: chunked\r\n"), "HTTP/1.1 411 "},
        {"a malformed length", head(post, token + "Content-Length: 12abc\r\n"), "HTTP/1.1 400 "},
    };
    for (const auto& c : cases) {
        RawConnection conn(program_->port());
        conn.send(c.request);
        const std::string answer = conn.receive();
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.what << ": " << answer.substr(0, 80);
        EXPECT_TRUE(conn.closed()) << c.what;
        expect_watchdog_answers(c.what);
    }
    // The program stops reading a 50 MB request line or body long before its end.
    const std::string fifty_mb(50u << 20, 'x');
    for (const std::string& start : {std::string("GET /"), head(post, "Content-Length: 52428800\r\n")}) {
        RawConnection conn(program_->port());
        const size_t taken = conn.send(start + fifty_mb);
        EXPECT_LT(taken, fifty_mb.size()) << start.substr(0, 40);
        expect_watchdog_answers("after a 50 MB request");
    }
    // A well-formed request with its token is still served over a raw connection.
    RawConnection good(program_->port());
    const std::string body = R"({"seedLow":0,"seedHigh":0,"cx":-2,"cz":0})";
    good.send(head(post, token + "Content-Length: " + std::to_string(body.size()) + "\r\n") + body);
    const std::string answer = good.receive();
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
    EXPECT_NE(answer.find(R"({"ok":true,"value":true})"), std::string::npos) << answer;
}

TEST_F(HostileTransport, AHeadThatCouldBeFramedTwoWaysIsRefusedAndHoldsNoWorker) {
    // Heads that one reader takes for a short body and another for a long one, each followed by
    // the short body and then a byte every 200 ms: more of them than the program has workers.
    const std::string token = "X-Quillmere-Token: " + program_->token + "\r\n";
    const std::string post = "POST /invoke/is_slime_chunk HTTP/1.1";
    struct {
        const char* what;
        std::string request;
        int count;
    } const framings[] = {
        {"two lengths that differ", head(post, token + "Content-Length: 16000000\r\nContent-Length: 10\r\n") + "0123456789", 64},
        {"a bare LF before the length", head(post, token + "X-A: 1\nContent-Length: 100000\r\n"), 8},
        {"white space before a colon", head(post, token + "Content-Length : 100000\r\n"), 8},
    };
    std::vector<std::pair<const char*, std::unique_ptr<RawConnection>>> held;
    for (const auto& f : framings) {
        for (int i = 0; i < f.count; ++i) {
            held.emplace_back(f.what, std::make_unique<RawConnection>(program_->port()));
            held.back().second->send(f.request);
        }
    }
    std::atomic<bool> answered{false};
    std::thread trickle([&] {
        for (int i = 0; i < 100 && !answered.load(); ++i) {
            for (auto& [what, c] : held) ::send(c->fd(), "1", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    // A light call is answered while they trickle (a worker held by each would keep it waiting
    // as long as they send).
    httplib::Client c = program_->client();
    c.set_read_timeout(15, 0);
    auto res = c.Post("/invoke/is_slime_chunk", auth(), R"({"seedLow":0,"seedHigh":0,"cx":-2,"cz":0})", "application/json");
    answered = true;
    trickle.join();
    ASSERT_TRUE(res) << "the light call got no answer while the two-way framings trickled";
    EXPECT_EQ(res->body, R"({"ok":true,"value":true})");
    for (auto& [what, conn] : held) {
        const std::string answer = conn->receive_until("\r\n\r\n", 10000);
        EXPECT_EQ(answer.rfind("HTTP/1.1 400 ", 0), 0u) << what << ": " << answer.substr(0, 80);
    }
}

TEST_F(HostileTransport, ATokenClientOrHostGivenTwiceWithDifferentValuesIsRefused) {
    // The first value is the right one, the second another: whichever a reader took, the head
    // is not served.
    const std::string token = "X-Quillmere-Token: " + program_->token + "\r\n";
    const std::string body = R"({"seedLow":0,"seedHigh":0,"cx":-2,"cz":0})";
    const std::string length = "Content-Length: " + std::to_string(body.size()) + "\r\n";
    const std::string post = "POST /invoke/is_slime_chunk HTTP/1.1";
    struct {
        const char* what;
        std::string headers;
        std::string status;
    } const cases[] = {
        {"two tokens", token + "X-Quillmere-Token: 0123\r\n", "HTTP/1.1 400 "},
        {"two clients", token + "X-Quillmere-Client: one\r\nX-Quillmere-Client: two\r\n", "HTTP/1.1 400 "},
        {"two hosts", token + "Host: evil.example:80\r\n", "HTTP/1.1 400 "},
        {"the same token twice", token + token, "HTTP/1.1 200 "},
        {"the same host twice", token + "Host: " + program_->host() + "\r\n", "HTTP/1.1 200 "},
    };
    for (const auto& c : cases) {
        RawConnection conn(program_->port());
        conn.send(head(post, c.headers + length) + body);
        const std::string answer = conn.receive_until("\r\n\r\n", 10000);
        EXPECT_EQ(answer.rfind(c.status, 0), 0u) << c.what << ": " << answer.substr(0, 80);
    }
}

TEST_F(HostileTransport, DeeplyNestedArgumentsAnswerTheBindingError) {
    std::string deep;
    for (int i = 0; i < 100000; ++i) deep += "{\"a\":";
    deep += "1" + std::string(100000, '}');
    auto res = program_->client().Post("/invoke/find_items_cmd", auth(),
                                       R"({"worldDir":"w","edition":"java","query":)" + deep + "}", "application/json");
    ASSERT_TRUE(res);
    const json refused = json::parse(res->body);
    EXPECT_EQ(refused["ok"], false);
    EXPECT_NE(refused["error"].get<std::string>().find("deeper than"), std::string::npos) << refused;
    expect_watchdog_answers("after a 100000-level body");
}

TEST_F(HostileTransport, ASilentClientsQueueIsBoundedInBytes) {
    // Ten answers of about 8.5 MB each for a client that has not opened its event stream. Each is
    // heavy work (its answer over 8 MiB), so the heavy lane tells when all of them have been queued.
    const json rect = {{"seedLow", 0}, {"seedHigh", 0}, {"cx0", 0}, {"cz0", 0}, {"cx1", 1199}, {"cz1", 1199}};
    for (int call = 0; call < 10; ++call) {
        auto res = program_->client().Post(("/invoke/get_slime_chunks?client=silent&call=" + std::to_string(call)).c_str(),
                                           auth(), rect.dump(), "application/json");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 202);
    }
    expect_watchdog_answers("with ten large answers queued");
    // The answers are worked out off the dispatcher's thread: open the stream once all are queued.
    ASSERT_TRUE(qm::test::wait_until_heavy_work_ended({program_->port(), program_->token, cache_->path()},
                                                      std::chrono::seconds(120)))
        << "the ten answers were not worked out within two minutes";
    std::string stream;
    size_t bytes = 0;
    // Replies seen so far, counted over the new data only (the stream grows to megabytes).
    const std::string reply_event = "event: invoke:reply";
    int reply_count = 0;
    size_t scanned = 0;
    auto replies = [&] {
        for (size_t at = stream.find(reply_event, scanned); at != std::string::npos;
             at = stream.find(reply_event, at + 1)) {
            ++reply_count;
            scanned = at + 1;
        }
        if (stream.size() >= reply_event.size()) scanned = std::max(scanned, stream.size() - reply_event.size() + 1);
        return reply_count;
    };
    auto c = program_->client();
    c.Get("/events?client=silent", auth(), [&](const char* data, size_t n) {
        stream.append(data, n);
        bytes += n;
        // Stop once every call has its reply (or far too much arrived).
        return replies() < 10 && bytes < (200u << 20);
    });
    EXPECT_LT(bytes, 40u << 20);
    EXPECT_EQ(stream.rfind("event: ready\n", 0), 0u);
    // The answers finish in any order off the dispatcher's thread; the oldest queued ones went,
    // each answered with an error for its own call.
    EXPECT_EQ(replies(), 10);
    EXPECT_NE(stream.find("\"ok\":false,\"error\":\"The answer of "), std::string::npos) << stream.substr(0, 200);
}

TEST_F(TransportTest, AssetsOnlyFromBelowTheCacheFolder) {
    const fs::path cache = cache_->path() / "io.quillmere.desktop";
    qm::test::write_asset_cache(cache, cache / "tile-cache" / "t.png", "PNGDATA", cache_->path() / "secret.txt",
                                "secret");
    auto get = [&](const fs::path& p) {
        const std::string path = "/asset/" + qm::test::encode_uri_component(p.string()) + "?v=123";
        return program_->client().Get(path.c_str(), auth());
    };
    auto ok = get(cache / "tile-cache" / "t.png");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "PNGDATA");
    EXPECT_EQ(ok->get_header_value("Content-Type"), "image/png");
    for (const fs::path& p : {cache_->path() / "secret.txt", cache / ".." / "secret.txt", cache / "tile-cache" / "link.png"}) {
        auto res = get(p);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, 403) << p;
    }
    auto missing = get(cache / "nope.png");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

// The text of a slime-chunk grid request over `edge` × `edge` chunks: about 5.9 bytes of answer per chunk.
json slime_grid(int edge) {
    return {{"seedLow", 0}, {"seedHigh", 0}, {"cx0", 0}, {"cz0", 0}, {"cx1", edge - 1}, {"cz1", edge - 1}};
}

TEST_F(HostileTransport, AReplyLargerThanAClientsQueueIsAnsweredWithAnError) {
    // About 37 MB of answer, more than the 32 MiB kept for one client.
    auto posted = program_->client().Post("/invoke/get_slime_chunks?client=big&call=3", auth(), slime_grid(2500).dump(),
                                          "application/json");
    ASSERT_TRUE(posted);
    EXPECT_EQ(posted->status, 202);
    std::string stream;
    auto c = program_->client();
    c.Get("/events?client=big", auth(), [&](const char* data, size_t n) {
        stream.append(data, n);
        const size_t reply = stream.find("event: invoke:reply");
        return (reply == std::string::npos || stream.find("\n\n", reply) == std::string::npos) && stream.size() < (1u << 20);
    });
    const size_t at = stream.find("event: invoke:reply\ndata: ");
    ASSERT_NE(at, std::string::npos) << stream.substr(0, 200);
    const size_t data = at + std::strlen("event: invoke:reply\ndata: ");
    const json reply = json::parse(stream.substr(data, stream.find('\n', data) - data));
    EXPECT_EQ(reply["call"], 3);
    EXPECT_EQ(reply["ok"], false);
    EXPECT_NE(reply["error"].get<std::string>().find("larger than the 33554432 bytes kept for a client"), std::string::npos)
        << reply;
    expect_watchdog_answers("after a reply too large to queue");
}

// A plain socket that starts connecting to the program and returns at once (hundreds fit in a
// vector); -1 when the connection failed outright.
int start_connecting(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 && errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST_F(HostileTransport, ReopenedHalfOpenConnectionsDoNotDelayRealRequests) {
    // 200 tokenless connections that send half a request line or nothing, each opened again as
    // soon as the program closes it.
    std::atomic<bool> stop{false};
    std::atomic<int> opened{0};
    std::vector<std::thread> openers;
    const std::string half = "GET /version HTTP/1.1\r\nHost: " + program_->host() + "\r\n";
    // Waits for `events` on a socket in short steps until the test stops; false on stop.
    auto wait_for = [&](int fd, short events) {
        while (!stop) {
            pollfd p{fd, events, 0};
            if (::poll(&p, 1, 100) != 0) return true;
        }
        return false;
    };
    for (int i = 0; i < 200; ++i) {
        openers.emplace_back([&, i] {
            while (!stop) {
                const int fd = start_connecting(program_->port());
                if (fd < 0) continue;
                if (wait_for(fd, POLLOUT)) {
                    ++opened;
                    if (i % 2 == 0) ::send(fd, half.data(), half.size(), MSG_NOSIGNAL);
                    char buf[512];
                    while (wait_for(fd, POLLIN) && ::recv(fd, buf, sizeof buf, MSG_DONTWAIT) > 0) {
                    }
                }
                ::close(fd);
            }
        });
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    // Real requests meanwhile, each on a connection of its own.
    std::chrono::milliseconds slowest{0};
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        const auto start = std::chrono::steady_clock::now();
        expect_watchdog_answers("while 200 half-open connections are opened again and again");
        slowest = std::max(slowest,
                           std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    stop = true;
    for (auto& t : openers) t.join();
    // Each half-open connection ends at the head deadline and comes back: over 11 s, well over
    // the first 200.
    EXPECT_GE(opened.load(), 400);
    // The answer takes milliseconds; a busy two-core machine gets a generous margin.
    EXPECT_LT(slowest, std::chrono::seconds(3));
    std::printf("slowest watchdog answer among %d reopened connections: %lld ms\n", opened.load(),
                static_cast<long long>(slowest.count()));
}

TEST(SilentClients, AnswersForClientsThatNeverReadStayWithinABoundTogether) {
    // Once it has answered a first call, the program may grow its address space by 512 MiB: a
    // few hundred MB for answers held and being worked out. Each thread's allocator arena would
    // reserve 64 MiB of address space it hardly uses, so the program runs with two arenas.
    qm::test::TempDir cache;
    Program program(cache.path(), {"MALLOC_ARENA_MAX=2"});
    ASSERT_GT(program.port(), 0) << program.first_line;
    const httplib::Headers token = {{"X-Quillmere-Token", program.token}};
    auto watchdog = [&](const std::string& during) {
        httplib::Client c("127.0.0.1", program.port());
        c.set_read_timeout(30, 0);
        const auto start = std::chrono::steady_clock::now();
        auto res = c.Post("/invoke/is_slime_chunk", token, R"({"seedLow":0,"seedHigh":0,"cx":-2,"cz":0})",
                          "application/json");
        ASSERT_TRUE(res) << during;
        EXPECT_EQ(res->body, R"({"ok":true,"value":true})") << during;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3)) << during;
    };
    watchdog("at start");
    ASSERT_TRUE(program.limit_address_space(512 * 1024));
    // 32 clients that never open their event stream, one answer of about 12 MB each, asked one
    // after the other so that only what is kept for them adds up: each is heavy work (its answer
    // over 8 MiB), and the heavy lane tells when it has been worked out.
    const qm::test::ServedEndpoint endpoint{program.port(), program.token, cache.path()};
    const auto worked_out = [&] { return qm::test::wait_until_heavy_work_ended(endpoint, std::chrono::seconds(120)); };
    const std::string grid = slime_grid(1448).dump();
    for (int i = 0; i < 32; ++i) {
        httplib::Client c("127.0.0.1", program.port());
        c.set_read_timeout(30, 0);
        const std::string path = "/invoke/get_slime_chunks?client=silent" + std::to_string(i) + "&call=1";
        auto res = c.Post(path.c_str(), token, grid, "application/json");
        ASSERT_TRUE(res) << "the program ended after " << i << " silent clients";
        EXPECT_EQ(res->status, 202);
        ASSERT_TRUE(worked_out()) << "the answer for silent client " << i << " was not worked out";
        ASSERT_TRUE(program.running()) << "the program ended after " << i + 1 << " silent clients";
    }
    watchdog("with 32 silent clients");
    // Four callers that wait for the same answer over plain POST and never read it.
    std::vector<std::unique_ptr<RawConnection>> waiting;
    for (int i = 0; i < 4; ++i) {
        waiting.push_back(std::make_unique<RawConnection>(program.port()));
        waiting.back()->send("POST /invoke/get_slime_chunks HTTP/1.1\r\nHost: " + program.host() +
                             "\r\nX-Quillmere-Token: " + program.token + "\r\nContent-Length: " +
                             std::to_string(grid.size()) + "\r\n\r\n" + grid);
        ASSERT_TRUE(worked_out()) << "the answer for silent caller " << i << " was not worked out";
        ASSERT_TRUE(program.running()) << "the program ended with " << i + 1 << " silent callers";
    }
    watchdog("with four callers that do not read");
    EXPECT_TRUE(program.running());
    std::printf("peak resident memory with 32 silent clients and 4 silent callers: %ld MiB (address space %ld MiB)\n",
                program.status_kib("VmHWM") / 1024, program.status_kib("VmPeak") / 1024);
}

// Clients of one program each: several tabs of the page (event streams and calls named by their
// client id) and scripts (waiting calls, named by a header or not at all). Whether a search runs
// and whether it stopped is learnt from the program: the cache files a search writes as it goes,
// its answer, and the heavy lane, where a quick heavy request gets through only once the work
// ahead of it has ended (see heavy_lane.h).
class ServedClients : public ::testing::Test {
protected:
    using Clock = std::chrono::steady_clock;

    ServedClients() : program(cache.path()) {}

    std::string request(const std::string& method, const std::string& target, const std::string& extra = "",
                        const std::string& body = "") const {
        std::string text = method + " " + target + " HTTP/1.1\r\nHost: " + program.host() +
                           "\r\nX-Quillmere-Token: " + program.token + "\r\n" + extra;
        if (method == "POST") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        return text + "\r\n" + body;
    }
    qm::test::ServedEndpoint endpoint() const { return {program.port(), program.token, cache.path()}; }
    // A structure search of the seed over about the largest rectangle a search takes: minutes of
    // work that writes cache files of the seed as it goes and stops between regions when cancelled.
    static std::string long_search(int seed, int req_id) { return qm::test::wide_search(seed, uint64_t(req_id)).dump(); }
    // Whether a search of the seed has written a cache file (within a generous minute).
    bool under_way(int seed) const {
        return qm::test::wait_for_structure_files(cache.path(), seed, 1, std::chrono::seconds(60));
    }
    // A waiting call of `client` (none when empty), answered on a thread of its own.
    std::future<std::string> call(const std::string& command, const std::string& body,
                                  const std::string& client = "") const {
        return qm::test::waiting_call(endpoint(), command, json::parse(body), client);
    }
    // The time a light call takes, after checking its answer.
    std::chrono::milliseconds light_call(const std::string& during) const {
        const auto start = Clock::now();
        auto c = program.client();
        c.set_read_timeout(30, 0);
        auto res = c.Post("/invoke/is_slime_chunk", {{"X-Quillmere-Token", program.token}},
                          R"({"seedLow":0,"seedHigh":0,"cx":-2,"cz":0})", "application/json");
        EXPECT_TRUE(res && res->body == R"({"ok":true,"value":true})") << during;
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }
    static long ms_since(Clock::time_point start) {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
    }

    qm::test::TempDir cache;
    Program program;
};

TEST_F(ServedClients, UnreadEventStreamsAndWaitingCallsHoldNoWorker) {
    // One page in 64 tabs whose streams are never read past their first event, and 64 script
    // calls waiting for an answer they will never read: more of them than the program has workers.
    std::vector<std::unique_ptr<RawConnection>> tabs, waiting;
    for (int i = 0; i < 64; ++i) {
        tabs.push_back(std::make_unique<RawConnection>(program.port()));
        tabs.back()->send(request("GET", "/events?client=tab" + std::to_string(i)));
        waiting.push_back(std::make_unique<RawConnection>(program.port()));
        waiting.back()->send(request("POST", "/invoke/zadidiva_find_all_structures", "", long_search(9, i + 1)));
    }
    for (auto& tab : tabs) ASSERT_NE(tab->receive_until("event: ready\n", 60000).find("event: ready\n"), std::string::npos);
    ASSERT_TRUE(under_way(9)) << "the waiting searches are not under way";
    const auto with_streams = light_call("with 64 unread streams and 64 waiting calls");
    // Each tab's call answers on its stream, which is written to while nobody reads it.
    for (int i = 0; i < 64; ++i) {
        auto c = program.client();
        auto res = c.Post(("/invoke/is_slime_chunk?client=tab" + std::to_string(i) + "&call=1").c_str(),
                          {{"X-Quillmere-Token", program.token}}, R"({"seedLow":0,"seedHigh":0,"cx":0,"cz":0})",
                          "application/json");
        ASSERT_TRUE(res && res->status == 202);
    }
    const auto after_event = light_call("after a reply to each of 64 unread streams");
    tabs.clear();
    waiting.clear();
    const auto left = Clock::now();
    const auto after_close = light_call("right after they closed");
    // Light calls take milliseconds; a busy two-core machine gets a generous margin.
    EXPECT_LT(with_streams, std::chrono::seconds(3));
    EXPECT_LT(after_event, std::chrono::seconds(3));
    EXPECT_LT(after_close, std::chrono::seconds(3));
    // The waiting searches were cancelled when their connections closed: the test's own searches
    // soon hold every place of the heavy lane. Not cancelled, the 64 would take hours.
    EXPECT_TRUE(qm::test::wait_until_heavy_work_ended(endpoint(), std::chrono::seconds(60)))
        << "the searches of the callers that left still run a minute later";
    const long ended_after = ms_since(left);
    std::printf("light call with 64 unread streams and 64 waiting calls: %lld ms, after 64 replies %lld ms, "
                "after they closed %lld ms; the 64 searches had ended %ld ms after their clients left\n",
                static_cast<long long>(with_streams.count()), static_cast<long long>(after_event.count()),
                static_cast<long long>(after_close.count()), ended_after);
}

TEST_F(ServedClients, TheWorkOfAClientThatLeftIsCancelled) {
    // The search of the client that leaves holds a place in the heavy lane and the test's own
    // searches hold every other place: a quick heavy request asked then gets through only once the
    // search of the client that left has stopped.
    const int others = qm::test::heavy_places() - 1;
    const auto beside_the_search = "a heavy request got through beside the search and the test's own ones: the "
                                   "program runs more heavy requests at once than the test counts";

    // A script gives up on its waiting search and closes the connection.
    long script_ms = 0;
    {
        auto script = std::make_unique<RawConnection>(program.port());
        script->send(request("POST", "/invoke/zadidiva_find_all_structures", "", long_search(9, 5)));
        ASSERT_TRUE(under_way(9)) << "the search is not under way";
        qm::test::LaneHolders holders(endpoint(), others);
        ASSERT_TRUE(holders.wait_until_running(std::chrono::seconds(60))) << "the test's own searches do not run";
        auto probe = qm::test::quick_heavy_call(endpoint());
        ASSERT_EQ(probe.wait_for(std::chrono::seconds(2)), std::future_status::timeout) << beside_the_search;
        const auto left = Clock::now();
        script.reset();
        ASSERT_EQ(probe.wait_for(std::chrono::seconds(60)), std::future_status::ready)
            << "the search of the script that left still runs a minute later";
        script_ms = ms_since(left);
        EXPECT_EQ(probe.get(), qm::test::kQuickHeavyAnswer);
        EXPECT_TRUE(holders.release());
    }
    EXPECT_LT(script_ms, 30000);

    // A tab that asked for a search on its stream is closed: its stream ends and nothing of it
    // comes back. A tab may open its stream again for a few seconds, so its work goes on until then.
    long tab_ms = 0;
    {
        auto stream = std::make_unique<RawConnection>(program.port());
        stream->send(request("GET", "/events?client=closed-tab"));
        ASSERT_NE(stream->receive_until("event: ready\n", 60000).find("event: ready\n"), std::string::npos);
        auto post = std::make_unique<RawConnection>(program.port());
        post->send(request("POST", "/invoke/zadidiva_find_all_structures?client=closed-tab&call=1", "",
                           long_search(10, 5)));
        EXPECT_NE(post->receive_until(" 202 ", 60000).find(" 202 "), std::string::npos);
        ASSERT_TRUE(under_way(10)) << "the search is not under way";
        qm::test::LaneHolders holders(endpoint(), others);
        ASSERT_TRUE(holders.wait_until_running(std::chrono::seconds(60))) << "the test's own searches do not run";
        auto probe = qm::test::quick_heavy_call(endpoint());
        ASSERT_EQ(probe.wait_for(std::chrono::seconds(2)), std::future_status::timeout) << beside_the_search;
        const auto left = Clock::now();
        stream.reset();
        post.reset();
        EXPECT_EQ(probe.wait_until(left + std::chrono::seconds(3)), std::future_status::timeout)
            << "the search of a tab whose stream ended stopped before the tab could come back";
        ASSERT_EQ(probe.wait_for(std::chrono::seconds(60)), std::future_status::ready)
            << "the search of the tab that left still runs a minute later";
        tab_ms = ms_since(left);
        EXPECT_EQ(probe.get(), qm::test::kQuickHeavyAnswer);
        EXPECT_TRUE(holders.release());
    }
    EXPECT_GT(tab_ms, 3000);
    EXPECT_LT(tab_ms, 40000);
    std::printf("a waiting search had stopped %ld ms after its client closed its connection, a tab's search %ld ms "
                "after the tab's stream ended\n",
                script_ms, tab_ms);
}

TEST_F(ServedClients, ACancelStopsEveryRequestOfItsIdOfItsOwnClientOnly) {
    // Two tabs (one of them reloaded, so two searches of its own) and a script count their request
    // ids from 1. More of these searches than the heavy lane runs at once may be asked, so the one
    // cancelled first runs before the others are asked, and the nameless one runs too.
    auto b = call("zadidiva_find_all_structures", long_search(21, 1), "tab-b");
    ASSERT_TRUE(under_way(21)) << "the search of tab-b is not under way";
    auto nameless = call("zadidiva_find_all_structures", long_search(22, 1));
    ASSERT_TRUE(under_way(22)) << "the nameless search is not under way";
    // Tab a's calls answer on its event stream; they are taken in (202) before the cancels come.
    std::string a_stream;
    std::mutex a_mutex;
    std::atomic<bool> a_done{false};
    auto stream_client = program.client();
    stream_client.set_read_timeout(600, 0);
    std::thread a_reader([&] {
        stream_client.Get("/events?client=tab-a", {{"X-Quillmere-Token", program.token}},
                          [&](const char* data, size_t n) {
                              std::lock_guard lock(a_mutex);
                              a_stream.append(data, n);
                              return !a_done.load();
                          });
    });
    // The replies to tab a's calls `call` seen so far on its stream.
    auto a_reply = [&](int call_id) -> std::optional<std::string> {
        std::lock_guard lock(a_mutex);
        const std::string head = "event: invoke:reply\ndata: {\"call\":" + std::to_string(call_id) + ",";
        const size_t at = a_stream.find(head);
        if (at == std::string::npos) return std::nullopt;
        const size_t end = a_stream.find("\n\n", at);
        if (end == std::string::npos) return std::nullopt;
        return a_stream.substr(at + head.size(), end - at - head.size());
    };
    auto wait_a_reply = [&](int call_id, std::chrono::seconds limit) {
        const auto give_up = Clock::now() + limit;
        std::optional<std::string> r;
        while (!(r = a_reply(call_id)) && Clock::now() < give_up) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return r;
    };
    for (int call_id : {1, 2}) {
        auto res = program.client().Post(("/invoke/zadidiva_find_all_structures?client=tab-a&call=" +
                                          std::to_string(call_id)).c_str(),
                                         {{"X-Quillmere-Token", program.token}}, long_search(22 + call_id, 1),
                                         "application/json");
        ASSERT_TRUE(res && res->status == 202);
    }

    const std::string cancel = R"({"reqId":1})";
    auto started = Clock::now();
    EXPECT_EQ(call("zadidiva_cancel_request", cancel, "tab-b").get(), R"({"ok":true,"value":null})");
    ASSERT_EQ(b.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    const auto b_took = Clock::now() - started;
    EXPECT_EQ(b.get(), R"({"ok":true,"value":[]})");
    // Another client's cancel of the same id, and cancels of slots the client does not hold,
    // reach none of the others: those that run go on (and one that had waited for a place gets it).
    EXPECT_EQ(call("zadidiva_cancel_request", cancel, "tab-c").get(), R"({"ok":true,"value":null})");
    EXPECT_EQ(call("cancel_find_cmd", "{}", "tab-c").get(), R"({"ok":true,"value":null})");
    EXPECT_EQ(nameless.wait_for(std::chrono::seconds(2)), std::future_status::timeout);
    EXPECT_FALSE(a_reply(1)) << *a_reply(1);
    EXPECT_FALSE(a_reply(2)) << *a_reply(2);
    started = Clock::now();
    EXPECT_EQ(call("zadidiva_cancel_request", cancel, "tab-a").get(), R"({"ok":true,"value":null})");
    for (int call_id : {1, 2}) {
        const auto reply = wait_a_reply(call_id, std::chrono::seconds(60));
        ASSERT_TRUE(reply) << "tab a's call " << call_id << " went on after its cancel";
        EXPECT_EQ(*reply, R"("ok":true,"value":[]})");
    }
    const auto a_took = Clock::now() - started;
    a_done = true;
    EXPECT_EQ(nameless.wait_for(std::chrono::seconds(1)), std::future_status::timeout);
    EXPECT_EQ(call("zadidiva_cancel_request", cancel).get(), R"({"ok":true,"value":null})");
    ASSERT_EQ(nameless.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(nameless.get(), R"({"ok":true,"value":[]})");
    // The stream ends at its next keep-alive or event once the reader lets go.
    stream_client.stop();
    a_reader.join();
    std::printf("a cancel ended its client's search in %lld ms, and both searches of the other client in %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(b_took).count()),
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(a_took).count()));
}

TEST_F(ServedClients, AConnectFloodWithoutTheTokenLosesFewRealRequests) {
    // Eight clients without the token open connections, each closing its oldest once it holds
    // 100: more than the program reads heads of at once. They open their hundred as fast as they
    // can and then one every half millisecond or so (thousands a second in all, as many as they
    // opened back to back on one or two cores): back to back, they spun for as long as the real
    // calls took on the machine they kept busy, up to 40 s of CPU for nothing more.
    std::atomic<bool> stop{false};
    std::atomic<long> flooded{0};
    std::vector<std::thread> flooders;
    for (int i = 0; i < 8; ++i) {
        flooders.emplace_back([&] {
            std::deque<int> open;
            while (!stop) {
                const int fd = start_connecting(program.port());
                if (fd < 0) continue;
                pollfd p{fd, POLLOUT, 0};
                if (::poll(&p, 1, 1000) > 0) ++flooded;
                open.push_back(fd);
                if (open.size() > 100) {
                    ::close(open.front());
                    open.pop_front();
                    std::this_thread::sleep_for(std::chrono::microseconds(500));
                }
            }
            for (int fd : open) ::close(fd);
        });
    }
    // The flood is under way once every flooder holds its hundred connections.
    const auto flood_limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (flooded < 800 && std::chrono::steady_clock::now() < flood_limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(flooded.load(), 800) << "the flood did not get under way";
    int failed = 0;
    const int calls = 50;
    std::chrono::milliseconds slowest{0};
    for (int i = 0; i < calls; ++i) {
        const auto start = std::chrono::steady_clock::now();
        httplib::Client c("127.0.0.1", program.port());
        c.set_read_timeout(30, 0);
        auto res = c.Post("/invoke/is_slime_chunk", {{"X-Quillmere-Token", program.token}},
                          R"({"seedLow":0,"seedHigh":0,"cx":-2,"cz":0})", "application/json");
        if (!res || res->body != R"({"ok":true,"value":true})") ++failed;
        slowest = std::max(slowest, std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now() - start));
    }
    stop = true;
    for (auto& t : flooders) t.join();
    // When heads were read only once the connection's turn came, and the oldest connection was
    // closed first whatever it had sent, about 1.5 % of the calls were reset.
    EXPECT_LE(failed, 1);
    std::printf("%d of %d calls failed among %ld flooding connections (slowest %lld ms)\n", failed, calls,
                flooded.load(), static_cast<long long>(slowest.count()));
}

TEST(CommandLine, VersionAndHelpPrintAndExitAndUnknownOptionsFail) {
    struct {
        std::vector<std::string> args;
        int exit_code;
        std::vector<std::string> out;  // parts of standard output (none: nothing)
        std::string err;  // a part of standard error ("" : nothing)
    } const cases[] = {
        {{"--version"}, 0, {"Quillmere 2.5.0+VA26.3\n"}, ""},
        // --version and --help stand alone: with anything beside them the command line is refused.
        {{"--serve", "--version"}, 2, {}, "quillmere: --version takes no other argument (quillmere --help lists the options)"},
        {{"--version", "extra"}, 2, {}, "quillmere: --version takes no other argument"},
        {{"--help"}, 0, {"Usage: quillmere [OPTION]...", "--level-dat=PATH", "--serve", "--port=N", "--version"}, ""},
        {{"--bogus"}, 2, {}, "quillmere: unknown option --bogus (quillmere --help lists the options)"},
        {{"--serve", "/some/world"}, 2, {}, "unexpected argument /some/world"},
    };
    for (const auto& c : cases) {
        int out[2], err[2];
        ASSERT_EQ(::pipe(out), 0);
        ASSERT_EQ(::pipe(err), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        std::vector<std::string> store = {QM_QUILLMERE_BIN};
        store.insert(store.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& a : store) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        // Reads both until the program closes them. The bound only catches a program that does not
        // end: beside the browser tests on two busy cores a start took over 10 s.
        std::string text[2];
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        pollfd polled[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
        while ((polled[0].fd >= 0 || polled[1].fd >= 0) && std::chrono::steady_clock::now() < give_up) {
            if (::poll(polled, 2, 200) <= 0) continue;
            for (int k = 0; k < 2; ++k) {
                if (polled[k].fd < 0 || polled[k].revents == 0) continue;
                char buf[4096];
                const ssize_t n = ::read(polled[k].fd, buf, sizeof buf);
                if (n > 0) text[k].append(buf, static_cast<size_t>(n));
                else polled[k].fd = -1;
            }
        }
        int status = 0;
        bool ended = false;
        while (!(ended = ::waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        ::close(out[0]);
        ::close(err[0]);
        const std::string what = c.args.front() + (c.args.size() > 1 ? " " + c.args[1] : "");
        ASSERT_TRUE(ended) << what << " is still running; it printed " << text[0];
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exit_code) << what << ": wait status " << status;
        if (c.out.empty()) {
            EXPECT_EQ(text[0], "") << what;
        }
        for (const std::string& part : c.out) EXPECT_NE(text[0].find(part), std::string::npos) << what << ": " << text[0];
        if (c.err.empty()) {
            EXPECT_EQ(text[1], "") << what;
        } else {
            EXPECT_NE(text[1].find(c.err), std::string::npos) << what << ": " << text[1];
        }
        EXPECT_EQ(text[0].find("serving"), std::string::npos) << what;
    }
}

}  // namespace
