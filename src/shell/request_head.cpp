#include "shell/request_head.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <deque>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>

namespace qm {

namespace {

using HeadClock = std::chrono::steady_clock;

std::string lower_header_name(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

size_t head_room(const Head& head) { return kMaxHead + 4 - std::min(head.bytes.size(), kMaxHead + 4); }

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
        head.fields[lower_header_name(line.substr(0, colon))] = value == std::string::npos ? "" : line.substr(value);
    }
    head.head_size = end + 4;
    head.status = Head::Status::Complete;
}

struct HeadReader::Pending {
    int sock;
    HeadClock::time_point deadline;
    Head head;
};

// A connection whose body is being read. A large body holds room in the budget for `room` bytes of
// text, taken a step ahead of its reads, and is read no further until it has more; once whole it
// takes the room of its parse too before it is handed on. Its pace is measured without the time
// it waited for room.
struct HeadReader::Body {
    int sock = -1;
    Head head;
    size_t length = 0;    // of the body
    size_t received = 0;  // bytes of the body read
    size_t room = 0;      // bytes of the body it may read with the room it holds
    BodyBudget::Lease lease;
    HeadClock::time_point started;
    HeadClock::duration waited{};                       // waiting for room, before now
    std::optional<HeadClock::time_point> waiting_since;  // waiting for room now
    bool refused = false;  // answered already: what it still sends is read and dropped until `until`
    HeadClock::time_point until;
    bool done = false;

    bool large() const { return length > kSmallBodyBytes; }
    bool whole() const { return received >= length && (!large() || lease.bytes() >= body_cost(length)); }
    // Time counted against its pace: all but the time it waited for room.
    HeadClock::duration paced(HeadClock::time_point now) const {
        return now - started - waited - (waiting_since ? now - *waiting_since : HeadClock::duration{});
    }
    // Bytes it should have sent by now at the lowest pace, `grace` after it began.
    double due(HeadClock::time_point now, HeadClock::duration grace) const {
        const double seconds = std::chrono::duration<double>(paced(now) - grace).count();
        return seconds <= 0 ? 0.0 : seconds * double(kMinBodyRate);
    }
    double due_in_time(HeadClock::time_point now, HeadClock::duration grace) const {
        const double seconds = std::chrono::duration<double>(now - started - grace).count();
        return seconds <= 0 ? 0.0 : seconds * double(kMinBodyRate);
    }
    HeadClock::time_point deadline() const {
        return started + waited + kBodyGrace +
               std::chrono::duration_cast<HeadClock::duration>(std::chrono::duration<double>(double(length) / double(kMinBodyRate)));
    }
};

namespace {

// A body that has fallen this far behind the lowest pace no longer keeps room for the rest of it
// from bodies that came after it (it is refused at its deadline).
constexpr auto kClaimGrace = std::chrono::seconds(1);
// While a body waits for room, whose claim may lapse with time, it is looked at this often.
constexpr auto kWaitingLook = std::chrono::milliseconds(100);
constexpr size_t kBodyRead = kBodyStep;

// Writes a short answer without waiting (a new socket's buffer takes it whole).
void answer_at_once(int sock, int status, const char* reason, const std::string& text) {
    const std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + reason +
                              "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(text.size()) +
                              "\r\nConnection: close\r\n\r\n" + text;
    [[maybe_unused]] const ssize_t n = ::send(sock, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void close_connection(int sock) {
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

std::string too_slow_text() {
    return "the request body arrived too slowly: a body must come at " + std::to_string(kMinBodyRate >> 10) +
           " KiB/s or faster once " + std::to_string(kBodyGrace.count()) + " s have passed";
}

}  // namespace

std::string busy_bodies_text() {
    return "request bodies being read take all of the " + std::to_string(kBodyBudgetBytes >> 20) +
           " MiB kept for them; try again later";
}

HeadReader::HeadReader(Ready ready, BodyLength body_length, BodyBudget* budget)
    : ready_(std::move(ready)), body_length_(std::move(body_length)), budget_(budget) {
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (budget_ != nullptr) budget_->set_on_free([this] { wake(); });
    thread_ = std::thread([this] { run(); });
}

HeadReader::~HeadReader() {
    stop();
    thread_.join();
    if (budget_ != nullptr) budget_->set_on_free({});
    ::close(wake_);
}

void HeadReader::add(int sock) {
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

void HeadReader::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake();
}

void HeadReader::wake() {
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
}

// Reads what a connection has sent so far; true when it is finished with here (its head
// went on to the server, or it closed before completing it).
bool HeadReader::read_head(Pending& p, char* chunk, size_t capacity) {
    ssize_t n;
    do {
        n = ::recv(p.sock, chunk, std::min(capacity, head_room(p.head)), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        feed_head(p.head, chunk, static_cast<size_t>(n));
        if (p.head.status == Head::Status::Incomplete) return false;
        if (!start_body(p)) ready_(p.sock, std::move(p.head));
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    ::close(p.sock);  // gone before its head was complete
    return true;
}

// Takes on the body of a complete head when its owner says to read it here; false hands the head
// on as it is.
bool HeadReader::start_body(Pending& p) {
    if (p.head.status != Head::Status::Complete || !body_length_ || budget_ == nullptr) return false;
    const std::optional<size_t> length = body_length_(p.head);
    if (!length || *length == 0) return false;
    Body b;
    b.sock = p.sock;
    b.length = *length;
    b.head = std::move(p.head);
    b.received = std::min(b.head.bytes.size() - b.head.head_size, b.length);
    b.head.bytes.resize(b.head.head_size + b.received);  // one request per connection
    b.started = HeadClock::now();
    if (!b.large()) b.room = b.length;
    if (b.whole()) {
        ready_(b.sock, std::move(b.head));
        return true;
    }
    const auto expect = b.head.fields.find("expect");
    if (expect != b.head.fields.end() && lower_header_name(expect->second) == "100-continue") {
        static constexpr char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        [[maybe_unused]] const ssize_t n = ::send(b.sock, kContinue, sizeof kContinue - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
        b.head.continued = true;
    }
    if (bodies_.size() >= kMaxPendingBodies) {
        // The one furthest behind the lowest pace gives way (all from 127.0.0.1: none to count by).
        const auto now = HeadClock::now();
        auto slowest = bodies_.end();
        double lag = 0;
        for (auto it = bodies_.begin(); it != bodies_.end(); ++it) {
            if (it->done) continue;
            const double l = it->refused ? 1e300 : it->due(now, HeadClock::duration{}) - double(it->received);
            if (slowest == bodies_.end() || l > lag) {
                slowest = it;
                lag = l;
            }
        }
        if (slowest != bodies_.end()) {
            if (!slowest->refused) answer_at_once(slowest->sock, 408, "Request Timeout", too_slow_text());
            close_connection(slowest->sock);
            bodies_.erase(slowest);
        }
    }
    bodies_.push_back(std::move(b));
    return true;
}

// Gives each body room to read on, oldest first, refuses those past their time, hands on those
// that are whole, and says when to look again. A body may take room only when what is left still
// holds the rest (text and parse) of every older body that keeps the pace: so the oldest of those
// is never stuck behind younger ones holding parts, while a body that trickles in keeps nothing
// from the others once it falls behind.
void HeadReader::look_at_bodies(std::optional<std::chrono::steady_clock::time_point>& wake_at) {
    const auto now = HeadClock::now();
    auto wake_by = [&](HeadClock::time_point t) { wake_at = wake_at ? std::min(*wake_at, t) : t; };
    uint64_t claims = 0;  // the rest of the older bodies that keep their pace
    for (Body& b : bodies_) {
        if (b.done) continue;
        if (b.refused) {
            if (now >= b.until) {
                close_connection(b.sock);
                b.done = true;
            } else {
                wake_by(b.until);
            }
            continue;
        }
        if (b.large() && b.room <= b.received && !b.whole()) {
            // While it arrives it holds its text, a step ahead; once whole, its parse as well.
            const size_t step = std::clamp(b.received, kFirstBodyStep, kBodyStep);
            const size_t target = std::min(b.length, b.received + step);
            const uint64_t holds = b.received >= b.length ? body_cost(b.length) : target;
            const uint64_t more = holds - std::min(holds, b.lease.bytes());
            if (budget_->grow(b.lease, more, claims)) {
                b.room = target;
                if (b.waiting_since) b.waited += now - *b.waiting_since;
                b.waiting_since.reset();
            } else if (!b.waiting_since) {
                b.waiting_since = now;
            }
        }
        if (b.whole()) {
            if (b.large()) b.head.lease = std::make_shared<BodyBudget::Lease>(std::move(b.lease));
            ready_(b.sock, std::move(b.head));
            b.done = true;
            continue;
        }
        if (b.waiting_since) {
            const auto gives_up = *b.waiting_since + (kBodyWait - b.waited);
            if (now >= gives_up) {
                // Its client is still sending: what it sends is read and dropped, so that it
                // receives the answer rather than a reset.
                answer_at_once(b.sock, 503, "Service Unavailable", busy_bodies_text());
                ::shutdown(b.sock, SHUT_WR);
                b.lease.release();
                b.refused = true;
                b.until = now + kBodyGrace +
                          std::chrono::duration_cast<HeadClock::duration>(
                              std::chrono::duration<double>(double(b.length - b.received) / double(kMinBodyRate)));
                wake_by(b.until);
                continue;
            }
            wake_by(std::min(gives_up, now + kWaitingLook));
        } else if (now >= b.deadline()) {
            answer_at_once(b.sock, 408, "Request Timeout", too_slow_text());
            close_connection(b.sock);
            b.done = true;
            continue;
        } else {
            wake_by(b.deadline());
        }
        // Its claim lasts as long as what it has sent keeps the pace in plain time, waiting
        // included: one that trickles in (or has not been read yet) claims for a second at most.
        if (b.large() && double(b.received) >= b.due_in_time(now, kClaimGrace)) {
            claims += body_cost(b.length) - std::min(body_cost(b.length), b.lease.bytes());
        }
    }
}

// Reads what a body's client sent, as far as its room goes; a body that is whole is handed on by
// the next look.
void HeadReader::read_body(Body& b) {
    if (b.refused) {
        char sink[16384];
        const ssize_t n = ::recv(b.sock, sink, sizeof sink, MSG_DONTWAIT);
        if (n > 0) b.received += static_cast<size_t>(n);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || b.received >= b.length) {
            close_connection(b.sock);
            b.done = true;
        }
        return;
    }
    const size_t want = std::min(kBodyRead, b.room - std::min(b.room, b.received));
    if (want == 0) return;
    const size_t at = b.head.bytes.size();
    b.head.bytes.resize(at + want);
    ssize_t n;
    do {
        n = ::recv(b.sock, b.head.bytes.data() + at, want, MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    b.head.bytes.resize(at + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    if (n > 0) {
        b.received += static_cast<size_t>(n);
        return;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    close_connection(b.sock);  // gone before its body was whole
    b.done = true;
}

void HeadReader::run() {
    pthread_setname_np(pthread_self(), "http-heads");
    std::deque<Pending> pending;  // in arrival order, so also in deadline order
    std::vector<pollfd> polled;
    std::vector<size_t> body_polled;  // the body behind each polled socket after the heads'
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
            Pending p{sock, HeadClock::now() + kHeadDeadline, {}};
            if (read_head(p, chunk, sizeof chunk)) continue;
            if (pending.size() >= kMaxPendingHeads) {
                ::close(pending.front().sock);
                pending.pop_front();
            }
            pending.push_back(std::move(p));
        }
        // A connection past its deadline is closed only if what it has sent by now is still no
        // complete head: a thread that woke late (a busy machine) must not close a head that
        // arrived in time and is waiting to be read.
        while (!pending.empty() && pending.front().deadline <= HeadClock::now()) {
            if (!read_head(pending.front(), chunk, sizeof chunk)) ::close(pending.front().sock);
            pending.pop_front();
        }
        polled.assign(1, pollfd{wake_, POLLIN, 0});
        for (const Pending& p : pending) polled.push_back(pollfd{p.sock, POLLIN, 0});
        std::optional<HeadClock::time_point> wake_at;
        if (!pending.empty()) wake_at = pending.front().deadline;
        const size_t first_body = polled.size();
        body_polled.clear();
        look_at_bodies(wake_at);
        for (size_t i = 0; i < bodies_.size(); ++i) {
            if (bodies_[i].done || (bodies_[i].waiting_since && !bodies_[i].refused)) continue;
            polled.push_back(pollfd{bodies_[i].sock, POLLIN, 0});
            body_polled.push_back(i);
        }
        int timeout = -1;
        if (wake_at) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*wake_at - HeadClock::now());
            timeout = static_cast<int>(std::max<int64_t>(0, left.count()));
        }
        if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) break;
        if (polled[0].revents & POLLIN) {
            uint64_t count;
            [[maybe_unused]] const ssize_t n = ::read(wake_, &count, sizeof count);
        }
        for (size_t i = 0; i < body_polled.size(); ++i) {
            if (polled[first_body + i].revents != 0) read_body(bodies_[body_polled[i]]);
        }
        std::erase_if(bodies_, [](const Body& b) { return b.done; });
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
    for (Body& b : bodies_) ::close(b.sock);
    bodies_.clear();
    std::lock_guard lock(mutex_);
    for (int sock : incoming_) ::close(sock);
    incoming_.clear();
}

}  // namespace qm
