#include "shell/loopback_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <thread>
#include <cerrno>
#include <cstring>
#include <cstdlib>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string_view>
#include <sstream>

#include <httplib.h>

#include "shell/app_context.h"
#include "seedmap/cancel_requests.h"
#include "shell/app_config.h"
#include "shell/cache_files.h"

namespace qm {

namespace {

constexpr size_t kMaxClients = 64;
constexpr size_t kMaxQueuedPerClient = 10000;
constexpr size_t kMaxQueuedBytesPerClient = size_t{32} << 20;  // also the largest message queued
// Answer and event text held for all clients together: queued, or being written to a client
// (an event stream or a waiting call's HTTP answer) that may not be reading.
constexpr size_t kMaxHeldBytes = size_t{128} << 20;
constexpr auto kKeepAlive = std::chrono::seconds(10);

// Workers that read and route requests whose head has arrived. An event stream or a call that
// waits for its answer is handed to the outbox thread once routed, so none of them holds a worker.
constexpr size_t kWorkers = 64;
// Event streams and waiting calls open at once; each costs a socket and what is written to it.
constexpr size_t kMaxParked = 1024;
// A connection the outbox has text for that takes none of it for this long is closed.
constexpr auto kStallLimit = std::chrono::seconds(5);
// A client whose last event stream ended and that opens none again (nor calls) within this
// time is gone: its running work is cancelled. A page's stream is opened again within
// kStreamRetryMs when it broke.
constexpr auto kClientGoneGrace = std::chrono::seconds(6);
constexpr int kStreamRetryMs = 2000;
// The ids under which the served clients' world-generation requests run. Each request gets an
// id of its own, so the ids clients choose never meet; the window's ids stay far below.
constexpr uint64_t kFirstOwnRequestId = uint64_t{1} << 48;
constexpr const char* kCancelRequestCommand = "zadidiva_cancel_request";

// Commands whose work runs under a shared cancel slot, and the command that cancels it.
struct SlotCommands {
    const char* work;
    const char* cancel;
};
constexpr SlotCommands kSlotCommands[] = {
    {"find_items_cmd", "cancel_find_cmd"},
    {"export_world_map", "cancel_export"},
    {"export_static_site", "cancel_static_export"},
};

// The slot of a command that works under one (or that cancels one), or -1.
int slot_of_command(const std::string& command, bool cancels) {
    for (size_t i = 0; i < std::size(kSlotCommands); ++i) {
        if (command == (cancels ? kSlotCommands[i].cancel : kSlotCommands[i].work)) return static_cast<int>(i);
    }
    return -1;
}

// Connections still sending their head; beyond this the oldest that has sent nothing is closed.
constexpr size_t kMaxPendingHeads = 512;

// Limits of one request, enforced while it is read (before the token is known).
constexpr size_t kMaxRequestLine = 8 * 1024;
constexpr size_t kMaxHead = 32 * 1024;  // request line and headers
constexpr size_t kMaxBody = size_t{16} << 20;
constexpr auto kHeadDeadline = std::chrono::seconds(3);  // the whole head must arrive within
constexpr int kReadTimeoutSeconds = 3;                   // any later read (the body)
constexpr int kWriteTimeoutSeconds = 5;
constexpr auto kRefuseDrainLimit = std::chrono::seconds(1);  // reading what a refused client still sends

using Clock = std::chrono::steady_clock;

// Waits until the socket is ready for `events`; false on timeout, error or hang-up without data.
bool wait_socket(int sock, short events, int timeout_ms) {
    pollfd p{sock, events, 0};
    int r;
    do {
        r = ::poll(&p, 1, timeout_ms);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return false;
    if (events == POLLOUT) return (p.revents & POLLOUT) && !(p.revents & (POLLERR | POLLHUP));
    return (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

// A connection as the HTTP library reads it: first the bytes already read by the head check,
// then the socket, each read waiting at most kReadTimeoutSeconds.
// A handler may take the connection over (detach): from then on the stream leaves the socket
// alone, and what the HTTP library still writes for the request goes nowhere.
class GuardedStream final : public httplib::Stream {
public:
    GuardedStream(int sock, std::string buffered) : sock_(sock), buffered_(std::move(buffered)) {}

    bool is_readable() const override {
        if (detached_) return false;
        return offset_ < buffered_.size() || wait_socket(sock_, POLLIN, kReadTimeoutSeconds * 1000);
    }
    bool is_writable() const override {
        return detached_ || wait_socket(sock_, POLLOUT, kWriteTimeoutSeconds * 1000);
    }

    // Hands the socket to the caller; -1 when it was handed over before.
    int detach() {
        if (detached_) return -1;
        detached_ = true;
        return sock_;
    }
    bool detached() const { return detached_; }

    ssize_t read(char* ptr, size_t size) override {
        if (detached_) return -1;
        if (offset_ < buffered_.size()) {
            const size_t n = std::min(size, buffered_.size() - offset_);
            std::memcpy(ptr, buffered_.data() + offset_, n);
            offset_ += n;
            return static_cast<ssize_t>(n);
        }
        if (!wait_socket(sock_, POLLIN, kReadTimeoutSeconds * 1000)) return -1;
        ssize_t r;
        do {
            r = ::recv(sock_, ptr, size, 0);
        } while (r < 0 && errno == EINTR);
        return r;
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (detached_) return static_cast<ssize_t>(size);
        if (!is_writable()) return -1;
        ssize_t r;
        do {
            r = ::send(sock_, ptr, size, MSG_NOSIGNAL);
        } while (r < 0 && errno == EINTR);
        return r;
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override { address(false, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address(true, ip, port); }
    socket_t socket() const override { return sock_; }

private:
    void address(bool local, std::string& ip, int& port) const {
        if (detached_) return;
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int r = local ? ::getsockname(sock_, reinterpret_cast<sockaddr*>(&addr), &len)
                            : ::getpeername(sock_, reinterpret_cast<sockaddr*>(&addr), &len);
        if (r != 0 || addr.ss_family != AF_INET) return;
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        char text[INET_ADDRSTRLEN] = {0};
        ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        ip = text;
        port = ntohs(in->sin_port);
    }

    int sock_;
    std::string buffered_;
    size_t offset_ = 0;
    bool detached_ = false;
};

// The stream of the request a worker is serving, for its handler to detach.
thread_local GuardedStream* served_stream = nullptr;

// Takes over the socket of the request being served on this thread; -1 when there is none.
int detach_served_connection() { return served_stream == nullptr ? -1 : served_stream->detach(); }

// What the head check found.
struct Head {
    enum class Status { Incomplete, Complete, LineTooLong, HeadTooLarge } status = Status::Incomplete;
    std::string bytes;                         // the head and whatever followed it in the same reads
    std::map<std::string, std::string> fields; // header names lower-cased
};

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// How many more bytes the head check reads of a connection at most.
size_t head_room(const Head& head) { return kMaxHead + 4 - std::min(head.bytes.size(), kMaxHead + 4); }

// Adds bytes read from a connection to its head and updates the status: complete (the
// fields are then parsed), still incomplete, or refused by the line or head size.
void feed_head(Head& head, const char* data, size_t n) {
    const size_t from = head.bytes.size() >= 3 ? head.bytes.size() - 3 : 0;
    head.bytes.append(data, n);
    const size_t end = head.bytes.find("\r\n\r\n", from);
    const size_t line_end = head.bytes.find("\r\n");
    if ((line_end == std::string::npos ? head.bytes.size() : line_end) > kMaxRequestLine) {
        head.status = Head::Status::LineTooLong;
        return;
    }
    if ((end == std::string::npos ? head.bytes.size() : end) > kMaxHead) {
        head.status = Head::Status::HeadTooLarge;
        return;
    }
    if (end == std::string::npos) return;
    size_t pos = head.bytes.find("\r\n") + 2;
    while (pos < end) {
        const size_t eol = head.bytes.find("\r\n", pos);
        const std::string line = head.bytes.substr(pos, eol - pos);
        pos = eol + 2;
        const size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        const size_t value = line.find_first_not_of(" \t", colon + 1);
        head.fields[lower(line.substr(0, colon))] = value == std::string::npos ? "" : line.substr(value);
    }
    head.status = Head::Status::Complete;
}

// Reads the heads of new connections, all on one thread: a connection that sends nothing or
// trickles its head costs a socket and a buffer, never a worker, so however many such
// connections are open, a request whose head arrives reaches a worker at once. A head must
// arrive within kHeadDeadline; when kMaxPendingHeads connections are waiting, the oldest that has
// sent nothing (else the oldest) is closed for the next. Every peer is 127.0.0.1, so there is no
// source address to count by.
// Thread-safety: add() and stop() may be called from any thread.
class HeadReader {
public:
    // Called on the reading thread for a connection whose head is complete or refused; it
    // then owns the socket.
    using Ready = std::function<void(int sock, Head head)>;

    explicit HeadReader(Ready ready) : ready_(std::move(ready)) {
        wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        thread_ = std::thread([this] { run(); });
    }
    ~HeadReader() {
        stop();
        thread_.join();
        ::close(wake_);
    }
    HeadReader(const HeadReader&) = delete;
    HeadReader& operator=(const HeadReader&) = delete;

    void add(int sock) {
        {
            std::lock_guard lock(mutex_);
            if (stopping_) {
                ::close(sock);
                return;
            }
            incoming_.push_back(sock);
        }
        wake();
    }
    void stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake();
    }

private:
    struct Pending {
        int sock;
        Clock::time_point deadline;
        Head head;
    };

    void wake() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    }

    // Reads what a connection has sent so far; true when it is finished with here (its head
    // went on to the server, or it closed before completing it).
    bool read_head(Pending& p, char* chunk, size_t capacity) {
        ssize_t n;
        do {
            n = ::recv(p.sock, chunk, std::min(capacity, head_room(p.head)), MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            feed_head(p.head, chunk, static_cast<size_t>(n));
            if (p.head.status == Head::Status::Incomplete) return false;
            ready_(p.sock, std::move(p.head));
            return true;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
        ::close(p.sock);  // gone before its head was complete
        return true;
    }

    // Makes room for one more connection: closes the oldest that has sent nothing (neither
    // read yet nor waiting to be read), or the oldest of all when each has sent something.
    static void evict_one(std::deque<Pending>& pending) {
        auto victim = pending.begin();
        for (auto it = pending.begin(); it != pending.end(); ++it) {
            int waiting = 0;
            if (it->head.bytes.empty() && ::ioctl(it->sock, FIONREAD, &waiting) == 0 && waiting == 0) {
                victim = it;
                break;
            }
        }
        ::close(victim->sock);
        pending.erase(victim);
    }

    void run() {
        pthread_setname_np(pthread_self(), "http-heads");
        std::deque<Pending> pending;  // in arrival order, so also in deadline order
        std::vector<pollfd> polled;
        char chunk[4096];
        for (;;) {
            std::vector<int> arrived;
            {
                std::lock_guard lock(mutex_);
                if (stopping_) break;
                arrived.swap(incoming_);
            }
            for (int sock : arrived) {
                // A client usually sends its head with the connection: read it at once, so that
                // a flood of connections behind it cannot push it out.
                Pending p{sock, Clock::now() + kHeadDeadline, {}};
                if (read_head(p, chunk, sizeof chunk)) continue;
                if (pending.size() >= kMaxPendingHeads) evict_one(pending);
                pending.push_back(std::move(p));
            }
            while (!pending.empty() && pending.front().deadline <= Clock::now()) {
                ::close(pending.front().sock);
                pending.pop_front();
            }
            polled.assign(1, pollfd{wake_, POLLIN, 0});
            for (const Pending& p : pending) polled.push_back(pollfd{p.sock, POLLIN, 0});
            int timeout = -1;
            if (!pending.empty()) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(pending.front().deadline - Clock::now());
                timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
            }
            if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) break;
            if (polled[0].revents & POLLIN) {
                uint64_t count;
                [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
            }
            // Reads what each ready connection sent; finished ones leave the list.
            size_t kept = 0;
            for (size_t i = 0; i < pending.size(); ++i) {
                Pending& p = pending[i];
                bool done = false;
                if (polled[i + 1].revents != 0) done = read_head(p, chunk, sizeof chunk);
                if (!done) {
                    if (kept != i) pending[kept] = std::move(p);
                    ++kept;
                }
            }
            pending.resize(kept);
        }
        for (const Pending& p : pending) ::close(p.sock);
        std::lock_guard lock(mutex_);
        for (int sock : incoming_) ::close(sock);
        incoming_.clear();
    }

    Ready ready_;
    int wake_ = -1;
    std::mutex mutex_;
    std::vector<int> incoming_;
    bool stopping_ = false;
    std::thread thread_;
};

// The HTTP library's task queue, run on its accepting thread: a new connection only goes to
// the head reader, which takes no time.
class HandOverQueue final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override {}
};

// Answers a refused request and closes, reading (and discarding) at most a little of what the
// client still sends so that it receives the answer rather than a reset.
void refuse_connection(int sock, int status, const char* reason, const std::string& text) {
    const std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                              "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
                              "\r\nConnection: close\r\n\r\n" + text;
    size_t sent = 0;
    while (sent < reply.size() && wait_socket(sock, POLLOUT, 1000)) {
        const ssize_t n = ::send(sock, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(sock, SHUT_WR);
    char sink[4096];
    size_t drained = 0;
    const auto give_up = Clock::now() + kRefuseDrainLimit;
    while (drained < 64 * 1024 && Clock::now() < give_up && wait_socket(sock, POLLIN, 200)) {
        const ssize_t n = ::recv(sock, sink, sizeof sink, 0);
        if (n <= 0) break;
        drained += static_cast<size_t>(n);
    }
}

// The HTTP library's server with a check of each connection's request head in front: the
// head must arrive within a deadline and a size, and a body is refused by its announced
// length (or by a missing token) before any of it is read. One request per connection.
// Accepted connections go to the head reader; a complete head goes to a worker.
class GuardedServer final : public httplib::Server {
public:
    // Whether the head carries the run's token (header or cookie).
    std::function<bool(const std::map<std::string, std::string>&)> has_token;

    // The HTTP library listens with a backlog of 5: a burst of connections then loses SYNs,
    // and a request caught behind them waits a second or more for the retry. Listening again
    // on the bound socket widens the backlog.
    bool widen_backlog() { return ::listen(svr_sock_, SOMAXCONN) == 0; }

    // Serves until stop() (of the HTTP library's server); returns once the head reader is
    // stopped and every worker has finished.
    void serve() {
        httplib::ThreadPool workers(kWorkers);
        {
            HeadReader reader([this, &workers](int sock, Head head) {
                workers.enqueue([this, sock, head = std::move(head)]() mutable { serve_connection(sock, std::move(head)); });
            });
            reader_.store(&reader);
            listen_after_bind();
            reader_.store(nullptr);
        }
        workers.shutdown();
    }

private:
    bool process_and_close_socket(socket_t sock) override {
        HeadReader* reader = reader_.load();
        if (reader == nullptr) {
            ::close(sock);
            return false;
        }
        reader->add(sock);
        return true;
    }

    void serve_connection(int sock, Head head) {
        switch (head.status) {
            case Head::Status::LineTooLong:
                refuse_connection(sock, 414, "URI Too Long", "request line too long");
                break;
            case Head::Status::HeadTooLarge:
                refuse_connection(sock, 431, "Request Header Fields Too Large", "request headers too large");
                break;
            case Head::Status::Complete:
                if (serve_head(sock, std::move(head))) return;  // a handler took the connection over
                break;
            case Head::Status::Incomplete: break;
        }
        ::shutdown(sock, SHUT_RDWR);
        ::close(sock);
    }

    bool serve_head(int sock, Head head) {
        const auto length = head.fields.find("content-length");
        const bool has_body = head.fields.count("transfer-encoding") > 0 ||
                              (length != head.fields.end() && length->second != "0");
        if (has_body && !has_token(head.fields)) {
            refuse_connection(sock, 403, "Forbidden", "forbidden");
            return false;
        }
        if (head.fields.count("transfer-encoding") > 0) {
            refuse_connection(sock, 411, "Length Required", "a body needs a Content-Length");
            return false;
        }
        if (length != head.fields.end()) {
            const std::string& text = length->second;
            const bool digits = !text.empty() && text.size() <= 12 &&
                                std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
            if (!digits) {
                refuse_connection(sock, 400, "Bad Request", "bad Content-Length");
                return false;
            }
            if (std::stoull(text) > kMaxBody) {
                refuse_connection(sock, 413, "Payload Too Large",
                                  "request body larger than " + std::to_string(kMaxBody) + " bytes");
                return false;
            }
        }
        GuardedStream stream(sock, std::move(head.bytes));
        bool closed = false;
        served_stream = &stream;
        process_request(stream, true, closed, [](httplib::Request&) {});
        served_stream = nullptr;
        return stream.detached();
    }

    std::atomic<HeadReader*> reader_{nullptr};  // set while serve() listens
};

bool equal_constant_time(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

std::string cookie_value(const std::string& header, const std::string& name) {
    std::istringstream in(header);
    std::string part;
    while (std::getline(in, part, ';')) {
        size_t start = part.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        part = part.substr(start);
        if (part.size() > name.size() && part.compare(0, name.size(), name) == 0 && part[name.size()] == '=') {
            return part.substr(name.size() + 1);
        }
    }
    return {};
}

bool valid_client_id(const std::string& id) {
    if (id.empty() || id.size() > 64) return false;
    for (char c : id) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_')) return false;
    }
    return true;
}

std::string sse_message(const std::string& event, const Json& payload) {
    return "event: " + event + "\ndata: " + payload.dump() + "\n\n";
}

// {"ok":..,"value"|"error":..} around the reply's value text, preceded by `head` (the record's
// first keys with their trailing comma, or nothing), the whole between `before` and `after`. The
// reply's text becomes the body: it is framed in place, not copied (Reply::framed).
std::string reply_body(Reply r, const std::string& head = "", const std::string& before = "",
                       const std::string& after = "") {
    const std::string open = before + "{" + head + (r.ok ? "\"ok\":true,\"value\":" : "\"ok\":false,\"error\":");
    return r.framed(open, "}" + after);
}

}  // namespace

std::string make_token() {
    std::random_device rd;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 8; ++i) {
        uint32_t v = rd();
        for (int j = 0; j < 4; ++j) {
            token.push_back(kHex[(v >> (j * 8)) & 0xF]);
            token.push_back(kHex[(v >> (j * 8 + 4)) & 0xF]);
        }
    }
    return token;
}

struct LoopbackServer::Impl {
    const AppContext& app;
    Submit submit;
    std::string token;
    int port = 0;
    GuardedServer server;

    struct Client {
        std::deque<std::string> queue;
        size_t queued_bytes = 0;
        uint64_t dropped = 0;  // messages dropped since the stream last took the queue
        int streams = 0;
        std::chrono::steady_clock::time_point last_seen = std::chrono::steady_clock::now();
    };

    // Text on its way to a parked connection: a head (the HTTP head, or a chunk's size line),
    // a body and a tail, written in that order.
    struct Outgoing {
        std::string head;
        std::string body;
        const char* tail = "";
        size_t counted = 0;  // bytes of `body` counted in held_bytes (an event stream's message)
        size_t sent = 0;
        size_t size() const { return head.size() + body.size() + std::strlen(tail); }
    };
    // A connection handed over to the outbox: an event stream, or a call waiting for its answer.
    struct Parked {
        int sock = -1;
        bool stream = false;
        std::string client;     // the stream's client, or the waiting call's ("" for none)
        uint64_t call_key = 0;  // a waiting call's entry among the running calls (0: none)
        bool answered = false;  // a waiting call's answer is queued; closes once it is written
        std::deque<Outgoing> out;
        Clock::time_point progress;    // when something was last written (or text came to write)
        Clock::time_point keep_alive;  // a stream: when it writes a keep-alive next
    };

    // A call of a served client still at work, by call key (keys increase in submission order).
    struct RunningCall {
        std::string client;
        uint64_t named_id = 0;  // the request id the client gave it (0: none)
        uint64_t own_id = 0;    // the id its work runs under
        int slot = -1;          // the cancel slot it works under
    };

    std::mutex mutex;  // clients, parked, held_bytes, stopping
    std::map<std::string, Client> clients;
    size_t held_bytes = 0;  // text held for all clients: queued, or being written to them
    bool stopping = false;
    std::map<uint64_t, Parked> parked;
    uint64_t next_parked = 1;
    int wake_fd = -1;

    std::mutex calls_mutex;  // running and its counters
    std::map<uint64_t, RunningCall> running;
    uint64_t next_call_key = 1;
    uint64_t next_own_id = kFirstOwnRequestId;

    Impl(const AppContext& a, Submit s, std::string t) : app(a), submit(std::move(s)), token(std::move(t)) {
        wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    ~Impl() { ::close(wake_fd); }

    void wake() {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake_fd, &one, sizeof one);
    }

    // --- requests of the served clients --------------------------------------------------

    // The request id a call names, when it is one this server maps: a positive integer.
    static std::optional<uint64_t> named_request_id(const CallArgs& args) {
        if (!args.json.is_object()) return std::nullopt;
        auto it = args.json.find("reqId");
        if (it == args.json.end() || !it->is_number_unsigned()) return std::nullopt;
        const uint64_t id = it->get<uint64_t>();
        if (id == 0 || id > uint64_t(INT64_MAX)) return std::nullopt;
        return id;
    }

    // Records a call of `client` before it is submitted; its key (0: nothing to track). A request
    // id it names is replaced by an id of its own. A cancel by request id cancels every running
    // request of the same client with that id, and reaches nothing else (it is passed on naming
    // no request).
    uint64_t begin_call(const std::string& client, const std::string& command, CallArgs& args) {
        const auto named = named_request_id(args);
        std::lock_guard lock(calls_mutex);
        if (command == kCancelRequestCommand) {
            if (named) {
                for (const auto& [key, call] : running) {
                    if (call.client == client && call.named_id == *named) cancel_request(call.own_id);
                }
                args.json["reqId"] = 0;
            }
            return 0;
        }
        const int slot = slot_of_command(command, false);
        if (!named && slot < 0) return 0;
        RunningCall call{client, named.value_or(0), 0, slot};
        if (named) {
            call.own_id = next_own_id++;
            args.json["reqId"] = call.own_id;
        }
        const uint64_t key = next_call_key++;
        running.emplace(key, std::move(call));
        return key;
    }

    void end_call(uint64_t key) {
        if (key == 0) return;
        std::lock_guard lock(calls_mutex);
        running.erase(key);
    }

    // The running call that owns a slot: the one submitted last (a search installs its own flag
    // and an export that finds the slot busy ends at once). 0 when none runs.
    uint64_t slot_owner(int slot) const {
        for (auto it = running.rbegin(); it != running.rend(); ++it) {
            if (it->second.slot == slot) return it->first;
        }
        return 0;
    }

    bool owns_slot(const std::string& client, int slot) {
        std::lock_guard lock(calls_mutex);
        const uint64_t owner = slot_owner(slot);
        return owner != 0 && running.at(owner).client == client;
    }

    // Cancels the running work of `client` as its own cancels would: all of it, or only call
    // `only`. Work under a slot is cancelled only while the slot is its own.
    void cancel_calls(const std::string& client, uint64_t only) {
        std::vector<int> slots;
        {
            std::lock_guard lock(calls_mutex);
            for (const auto& [key, call] : running) {
                if (call.client != client || (only != 0 && key != only)) continue;
                if (call.own_id != 0) cancel_request(call.own_id);
                if (call.slot >= 0 && slot_owner(call.slot) == key) slots.push_back(call.slot);
            }
        }
        for (int slot : slots) {
            Request cancel;
            cancel.command = kSlotCommands[slot].cancel;
            cancel.args.json = Json::object();
            cancel.reply = [](Reply) {};
            submit(std::move(cancel));
        }
    }

    // Adds a client, evicting the longest-idle one without an open stream beyond the limit.
    Client& client(const std::string& id) {
        auto it = clients.find(id);
        if (it != clients.end()) return it->second;
        if (clients.size() >= kMaxClients) {
            auto victim = clients.end();
            for (auto c = clients.begin(); c != clients.end(); ++c) {
                if (c->second.streams == 0 && (victim == clients.end() || c->second.last_seen < victim->second.last_seen))
                    victim = c;
            }
            if (victim != clients.end()) {
                held_bytes -= victim->second.queued_bytes;
                clients.erase(victim);
            }
        }
        return clients[id];
    }

    void drop_oldest(Client& c) {
        const size_t size = c.queue.front().size();
        c.queued_bytes -= size;
        held_bytes -= size;
        c.queue.pop_front();
        c.dropped++;
    }

    // Makes room for `size` more held bytes by dropping the oldest queued messages of the
    // clients that have the most waiting; false when what is being written leaves no room.
    bool make_room(size_t size) {
        while (held_bytes + size > kMaxHeldBytes) {
            Client* fullest = nullptr;
            for (auto& [id, c] : clients) {
                if (!c.queue.empty() && (fullest == nullptr || c.queued_bytes > fullest->queued_bytes)) fullest = &c;
            }
            if (fullest == nullptr) return false;
            drop_oldest(*fullest);
        }
        return true;
    }

    // Queues a message, dropping the oldest ones beyond the client's count and byte limits and
    // beyond the limit of all clients together. A message larger than a client's queue, or one
    // that finds no room, is dropped itself; drops are counted for the client's marker event.
    void push(Client& c, std::string message) {
        if (message.size() > kMaxQueuedBytesPerClient) {
            c.dropped++;
            return;
        }
        while (!c.queue.empty() && (c.queue.size() >= kMaxQueuedPerClient ||
                                    c.queued_bytes + message.size() > kMaxQueuedBytesPerClient)) {
            drop_oldest(c);
        }
        if (!make_room(message.size())) {
            c.dropped++;
            return;
        }
        c.queued_bytes += message.size();
        held_bytes += message.size();
        c.queue.push_back(std::move(message));
    }

    // Queues the reply of an asynchronous call. A reply larger than a client's queue is not
    // kept: the call is answered with an error that says why.
    void queue_reply(const std::string& client_id, long long call_id, std::string message) {
        if (message.size() > kMaxQueuedBytesPerClient) {
            const size_t size = message.size();
            std::string().swap(message);
            Json refused = Json::object();
            refused["call"] = call_id;
            refused["ok"] = false;
            refused["error"] = "The answer of " + std::to_string(size) + " bytes is larger than the " +
                               std::to_string(kMaxQueuedBytesPerClient) + " bytes kept for a client";
            message = sse_message("invoke:reply", refused);
        }
        {
            std::lock_guard lock(mutex);
            push(client(client_id), std::move(message));
        }
        wake();
    }

    // Takes a client's queue for sending, led by a marker event when messages were dropped.
    // Its bytes stay held until the stream gives them back (release, or put_back).
    std::deque<std::string> take(Client& c) {
        std::deque<std::string> out;
        out.swap(c.queue);
        c.queued_bytes = 0;
        if (c.dropped > 0) {
            Json marker = Json::object();
            marker["count"] = c.dropped;
            out.push_front(sse_message("events:dropped", marker));
            held_bytes += out.front().size();
            c.dropped = 0;
        }
        return out;
    }

    // --- connections parked with the outbox -----------------------------------------------

    static std::string response_head(int status, const char* reason, const char* type, std::optional<size_t> length) {
        std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reason + "\r\nContent-Type: " + type +
                           "\r\nCache-Control: no-store\r\nContent-Security-Policy: " + kPageCsp +
                           "\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";
        head += length ? "Content-Length: " + std::to_string(*length) + "\r\n" : "Transfer-Encoding: chunked\r\n";
        head += "Connection: close\r\n\r\n";
        return head;
    }

    static Outgoing chunk(std::string message, size_t counted) {
        char size_line[24];
        std::snprintf(size_line, sizeof size_line, "%zx\r\n", message.size());
        return Outgoing{size_line, std::move(message), "\r\n", counted, 0};
    }

    static void append(Parked& p, Outgoing o, Clock::time_point now) {
        if (p.out.empty()) p.progress = now;
        p.out.push_back(std::move(o));
    }

    bool parked_full() {
        std::lock_guard lock(mutex);
        return parked.size() >= kMaxParked;
    }

    // Takes over an event stream of `client_id`: "ready" first, then its queue as it fills.
    void park_stream(int sock, const std::string& client_id) {
        {
            std::lock_guard lock(mutex);
            const auto now = Clock::now();
            Client& c = client(client_id);
            c.streams++;
            c.last_seen = now;
            Parked p;
            p.sock = sock;
            p.stream = true;
            p.client = client_id;
            p.keep_alive = now + kKeepAlive;
            append(p, Outgoing{response_head(200, "OK", "text/event-stream", std::nullopt), "", "", 0, 0}, now);
            append(p, chunk("event: ready\ndata: {}\nretry: " + std::to_string(kStreamRetryMs) + "\n\n", 0), now);
            parked.emplace(next_parked++, std::move(p));
        }
        wake();
    }

    // Takes over a call's connection until its answer (answer_call) is written; its key.
    uint64_t park_call(int sock, const std::string& client_id, uint64_t call_key) {
        uint64_t id;
        {
            std::lock_guard lock(mutex);
            Parked p;
            p.sock = sock;
            p.client = client_id;
            p.call_key = call_key;
            id = next_parked++;
            parked.emplace(id, std::move(p));
        }
        wake();
        return id;
    }

    // Answers a parked call with `body`, whose bytes count as held until the answer is written
    // or the connection ends. An answer that finds no room is refused (503). A call whose
    // client left is not answered.
    void answer_call(uint64_t id, std::string body) {
        {
            std::lock_guard lock(mutex);
            auto it = parked.find(id);
            if (it == parked.end()) return;
            const size_t size = body.size();
            Outgoing answer;
            if (make_room(size)) {
                held_bytes += size;
                answer = Outgoing{response_head(200, "OK", "application/json", size), std::move(body), "", size, 0};
            } else {
                std::string().swap(body);
                Json refused = Json::object();
                refused["ok"] = false;
                refused["error"] = "The answer of " + std::to_string(size) +
                                   " bytes does not fit beside the answers that clients have not read yet; try again";
                std::string text = refused.dump();
                answer = Outgoing{response_head(503, "Service Unavailable", "application/json", text.size()),
                                  std::move(text), "", 0, 0};
            }
            it->second.answered = true;
            append(it->second, std::move(answer), Clock::now());
        }
        wake();
    }

    // Writes what a parked connection has waiting as far as the socket takes it; false when
    // the connection broke.
    bool write_out(Parked& p, Clock::time_point now) {
        while (!p.out.empty()) {
            Outgoing& o = p.out.front();
            iovec parts[3];
            int count = 0;
            size_t skip = o.sent;
            const std::string_view pieces[3] = {o.head, o.body, o.tail};
            for (const std::string_view piece : pieces) {
                if (skip >= piece.size()) {
                    skip -= piece.size();
                    continue;
                }
                parts[count].iov_base = const_cast<char*>(piece.data() + skip);
                parts[count].iov_len = piece.size() - skip;
                ++count;
                skip = 0;
            }
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = static_cast<size_t>(count);
            const ssize_t n = ::sendmsg(p.sock, &message, MSG_DONTWAIT | MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EINTR) continue;
                return errno == EAGAIN || errno == EWOULDBLOCK;
            }
            p.progress = now;
            o.sent += static_cast<size_t>(n);
            if (o.sent < o.size()) return true;
            held_bytes -= o.counted;
            p.out.pop_front();
        }
        return true;
    }

    // Gives a stream's client its queue when the stream has nothing to write, or a keep-alive
    // when it has been silent for a while.
    void fill_stream(Parked& p, Clock::time_point now) {
        if (!p.out.empty()) return;
        auto it = clients.find(p.client);
        if (it != clients.end() && (!it->second.queue.empty() || it->second.dropped > 0)) {
            for (std::string& message : take(it->second)) {
                const size_t size = message.size();
                append(p, chunk(std::move(message), size), now);
            }
        } else if (now >= p.keep_alive) {
            append(p, chunk(": keep-alive\n\n", 0), now);
        }
        if (!p.out.empty()) p.keep_alive = now + kKeepAlive;
    }

    // Closes a parked connection. A stream's unsent messages go back to its client's queue for
    // its next stream; a waiting call that was not answered yet has its work cancelled (by
    // `after`, to be run without the lock).
    void close_parked(std::map<uint64_t, Parked>::iterator it, std::vector<std::function<void()>>& after,
                      Clock::time_point now) {
        Parked& p = it->second;
        if (p.stream) {
            Client& c = client(p.client);
            for (auto o = p.out.rbegin(); o != p.out.rend(); ++o) {
                if (o->counted == 0) continue;
                c.queued_bytes += o->counted;
                c.queue.push_front(std::move(o->body));
            }
            c.streams--;
            c.last_seen = now;
        } else {
            for (const Outgoing& o : p.out) held_bytes -= o.counted;
            if (!p.answered && p.call_key != 0) {
                after.push_back([this, client = p.client, key = p.call_key] { cancel_calls(client, key); });
            }
        }
        ::shutdown(p.sock, SHUT_RDWR);
        ::close(p.sock);
        parked.erase(it);
    }

    // The outbox: writes to every parked connection when it can take text, notices the ones
    // whose client left, and cancels the work of clients gone for good. Runs until stop().
    void run_outbox() {
        pthread_setname_np(pthread_self(), "http-outbox");
        std::vector<pollfd> polled;
        std::vector<uint64_t> ids;
        std::vector<std::function<void()>> after;
        std::set<std::string> streamless;  // clients whose last stream ended
        for (;;) {
            int timeout;
            {
                std::lock_guard lock(mutex);
                if (stopping) break;
                const auto now = Clock::now();
                auto next = now + kKeepAlive;
                polled.assign(1, pollfd{wake_fd, POLLIN, 0});
                ids.assign(1, 0);
                for (auto it = parked.begin(); it != parked.end();) {
                    Parked& p = it->second;
                    if (p.stream) fill_stream(p, now);
                    if (!p.out.empty() && now - p.progress >= kStallLimit) {
                        const std::string stream_client = p.stream ? p.client : std::string();
                        close_parked(it++, after, now);
                        if (!stream_client.empty()) streamless.insert(stream_client);
                        continue;
                    }
                    if (!p.out.empty()) next = std::min(next, p.progress + kStallLimit);
                    if (p.stream) next = std::min(next, p.keep_alive);
                    short events = POLLIN | POLLRDHUP;
                    if (!p.out.empty()) events |= POLLOUT;
                    polled.push_back(pollfd{p.sock, events, 0});
                    ids.push_back(it->first);
                    ++it;
                }
                for (auto it = streamless.begin(); it != streamless.end();) {
                    auto c = clients.find(*it);
                    if (c != clients.end() && c->second.streams > 0) {
                        it = streamless.erase(it);
                    } else if (c != clients.end() && now - c->second.last_seen < kClientGoneGrace) {
                        next = std::min(next, c->second.last_seen + kClientGoneGrace);
                        ++it;
                    } else {
                        after.push_back([this, client = *it] { cancel_calls(client, 0); });
                        it = streamless.erase(it);
                    }
                }
                timeout = static_cast<int>(std::max<int64_t>(
                    0, std::chrono::ceil<std::chrono::milliseconds>(next - now).count()));
            }
            for (auto& f : after) f();
            after.clear();
            if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) break;
            if (polled[0].revents & POLLIN) {
                uint64_t count;
                [[maybe_unused]] const ssize_t n = ::read(wake_fd, &count, sizeof count);
            }
            {
                std::lock_guard lock(mutex);
                const auto now = Clock::now();
                for (size_t i = 1; i < polled.size(); ++i) {
                    const short revents = polled[i].revents;
                    if (revents == 0) continue;
                    auto it = parked.find(ids[i]);
                    if (it == parked.end()) continue;
                    Parked& p = it->second;
                    bool gone = (revents & (POLLERR | POLLHUP | POLLRDHUP)) != 0;
                    if (!gone && (revents & POLLIN)) {
                        char discard[4096];  // a request is read whole before it is parked
                        const ssize_t n = ::recv(p.sock, discard, sizeof discard, MSG_DONTWAIT);
                        gone = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
                    }
                    if (!gone && (revents & POLLOUT)) gone = !write_out(p, now);
                    const bool finished = !p.stream && p.answered && p.out.empty();
                    if (gone || finished) {
                        if (p.stream) streamless.insert(p.client);
                        close_parked(it, after, now);
                    }
                }
            }
            for (auto& f : after) f();
            after.clear();
        }
        std::lock_guard lock(mutex);
        for (auto it = parked.begin(); it != parked.end();) {
            Parked& p = it->second;
            p.answered = true;  // stopping: nothing to cancel
            close_parked(it++, after, Clock::now());
        }
    }

    bool has_token(const std::map<std::string, std::string>& fields) const {
        auto header = fields.find("x-quillmere-token");
        if (header != fields.end() && equal_constant_time(header->second, token)) return true;
        auto cookie = fields.find("cookie");
        return cookie != fields.end() && equal_constant_time(cookie_value(cookie->second, "qm_token"), token);
    }

    bool authorised(const httplib::Request& req) const {
        const std::string host = req.get_header_value("Host");
        const std::string p = std::to_string(port);
        if (host != "127.0.0.1:" + p && host != "localhost:" + p) return false;
        if (req.has_header("Origin")) {
            const std::string origin = req.get_header_value("Origin");
            if (origin != "http://127.0.0.1:" + p && origin != "http://localhost:" + p) return false;
        }
        if (req.has_header("X-Quillmere-Token") && equal_constant_time(req.get_header_value("X-Quillmere-Token"), token))
            return true;
        if (equal_constant_time(cookie_value(req.get_header_value("Cookie"), "qm_token"), token)) return true;
        return req.method == "GET" && req.path == "/" && equal_constant_time(req.get_param_value("token"), token);
    }

    static std::string too_many_text() {
        return "too many open event streams and waiting calls (at most " + std::to_string(kMaxParked) + ")";
    }

    void install_routes() {
        server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Content-Security-Policy", kPageCsp);
            res.set_header("X-Content-Type-Options", "nosniff");
            res.set_header("Referrer-Policy", "no-referrer");
            if (!authorised(req)) {
                res.status = 403;
                res.set_content("forbidden", "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });

        server.Get("/version", [this](const httplib::Request&, httplib::Response& res) {
            Json v = Json::object();
            v["name"] = app.product_name;
            v["version"] = app.version;
            res.set_header("Cache-Control", "no-store");
            res.set_content(v.dump(), "application/json");
        });

        server.Post(R"(/invoke/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            res.set_header("Cache-Control", "no-store");
            Request call;
            call.command = req.matches[1];
            call.args = call_args_from_text(req.body);
            // The client: named by the call (answered on its stream), or by the header of a call
            // that waits; a waiting call that names none belongs to the nameless client.
            const bool waits = !req.has_param("client");
            std::string client_id = waits ? req.get_header_value("X-Quillmere-Client") : req.get_param_value("client");
            long long call_id = 0;
            if (!waits) {
                const std::string call_text = req.get_param_value("call");
                char* end = nullptr;
                call_id = std::strtoll(call_text.c_str(), &end, 10);
                if (!valid_client_id(client_id) || call_text.empty() || *end != '\0') {
                    res.status = 400;
                    res.set_content("bad client or call id", "text/plain");
                    return;
                }
                std::lock_guard lock(mutex);
                client(client_id).last_seen = std::chrono::steady_clock::now();
            } else if (!client_id.empty() && !valid_client_id(client_id)) {
                res.status = 400;
                res.set_content("bad client id", "text/plain");
                return;
            }
            // A cancel of work under a shared slot reaches only the client's own work.
            const int cancel_slot = slot_of_command(call.command, true);
            if (cancel_slot >= 0 && !owns_slot(client_id, cancel_slot)) {
                if (waits) {
                    res.set_content(reply_body(Reply::value(Json(nullptr))), "application/json");
                    return;
                }
                queue_reply(client_id, call_id,
                            "event: invoke:reply\ndata: " +
                                reply_body(Reply::value(Json(nullptr)), "\"call\":" + std::to_string(call_id) + ",") +
                                "\n\n");
                res.status = 202;
                res.set_content("{\"accepted\":true}", "application/json");
                return;
            }
            if (waits && parked_full()) {
                res.status = 503;
                res.set_content(too_many_text(), "text/plain");
                return;
            }
            call.args.client = client_id;  // heavy work takes turns between clients
            const uint64_t key = begin_call(client_id, call.command, call.args);
            if (!waits) {
                call.reply = [this, key, client_id, call_id](Reply r) {
                    end_call(key);
                    queue_reply(client_id, call_id,
                                reply_body(std::move(r), "\"call\":" + std::to_string(call_id) + ",",
                                           "event: invoke:reply\ndata: ", "\n\n"));
                };
                submit(std::move(call));
                res.status = 202;
                res.set_content("{\"accepted\":true}", "application/json");
                return;
            }
            // The answer is written by the outbox; the worker is free at once.
            const int sock = detach_served_connection();
            const uint64_t parked_id = park_call(sock, client_id, key);
            call.reply = [this, key, parked_id](Reply r) {
                end_call(key);
                answer_call(parked_id, reply_body(r));
            };
            submit(std::move(call));
        });

        server.Get("/events", [this](const httplib::Request& req, httplib::Response& res) {
            const std::string client_id = req.get_param_value("client");
            if (!valid_client_id(client_id)) {
                res.status = 400;
                res.set_content("bad client id", "text/plain");
                return;
            }
            if (parked_full()) {
                res.status = 503;
                res.set_content(too_many_text(), "text/plain");
                return;
            }
            park_stream(detach_served_connection(), client_id);
        });

        server.Get(R"(/asset/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
            serve_cache_file(req.matches[1], res);
        });

        server.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            std::string path = req.matches[1];
            if (path.empty()) {
                path = "index.html";
                if (req.has_param("token")) {
                    res.set_header("Set-Cookie", "qm_token=" + token + "; Path=/; HttpOnly; SameSite=Strict");
                }
            }
            auto it = app.assets.find(path);
            if (it == app.assets.end()) {
                res.status = 404;
                res.set_content("not found", "text/plain");
                return;
            }
            res.set_content(it->second.body, it->second.mime.c_str());
        });
    }

    // Serves a file only when its real path lies below the real cache folder.
    void serve_cache_file(const std::string& requested, httplib::Response& res) {
        auto refuse = [&](int status) {
            res.status = status;
            res.set_content(status == 404 ? "not found" : "forbidden", "text/plain");
        };
        const CacheFileLookup found = find_cache_file(app.cache_dir, requested);
        if (found.status == CacheFileLookup::Status::Outside) return refuse(403);
        if (found.status != CacheFileLookup::Status::Found) return refuse(404);
        std::ifstream in(found.real_path, std::ios::binary);
        if (!in) return refuse(404);
        std::string body((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        res.set_header("Cache-Control", "no-cache");
        res.set_content(std::move(body), cache_file_mime(found.real_path));
    }
};

LoopbackServer::LoopbackServer(const AppContext& app, Submit submit, std::string token)
    : impl_(std::make_unique<Impl>(app, std::move(submit), std::move(token))) {
    impl_->server.new_task_queue = [] { return new HandOverQueue(); };
    impl_->server.has_token = [impl = impl_.get()](const std::map<std::string, std::string>& fields) {
        return impl->has_token(fields);
    };
    impl_->server.set_payload_max_length(kMaxBody);
    impl_->server.set_read_timeout(kReadTimeoutSeconds, 0);
    impl_->server.set_write_timeout(kWriteTimeoutSeconds, 0);
    impl_->server.set_keep_alive_max_count(1);
    impl_->install_routes();
}

LoopbackServer::~LoopbackServer() { stop(); }

Result<int> LoopbackServer::bind(int port) {
    // Parked connections, heads being read and workers together need more descriptors than the
    // usual soft limit of 1,024.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 4096 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = std::min<rlim_t>(4096, files.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    int bound = port == 0 ? impl_->server.bind_to_any_port("127.0.0.1")
                          : (impl_->server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) return fail("cannot listen on 127.0.0.1:" + std::to_string(port));
    if (!impl_->server.widen_backlog()) return fail("cannot listen on 127.0.0.1:" + std::to_string(port));
    impl_->port = bound;
    return bound;
}

void LoopbackServer::serve() {
    std::thread outbox([impl = impl_.get()] { impl->run_outbox(); });
    impl_->server.serve();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake();
    outbox.join();
}

bool LoopbackServer::wait_until_listening(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!impl_->server.is_running()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void LoopbackServer::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake();
    impl_->server.stop();
}

void LoopbackServer::emit(const std::string& name, const Json& payload) {
    {
        std::lock_guard lock(impl_->mutex);
        for (auto& [id, c] : impl_->clients) {
            if (c.streams > 0) impl_->push(c, sse_message(name, payload));
        }
    }
    impl_->wake();
}

const std::string& LoopbackServer::token() const { return impl_->token; }

uint64_t LoopbackServer::answer_room_free() const {
    std::lock_guard lock(impl_->mutex);
    size_t queued = 0;
    for (const auto& [id, c] : impl_->clients) queued += c.queued_bytes;
    const size_t writing = impl_->held_bytes - std::min(queued, impl_->held_bytes);
    return kMaxHeldBytes - std::min(writing, kMaxHeldBytes);
}

}  // namespace qm
