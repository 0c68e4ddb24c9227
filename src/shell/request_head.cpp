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
#include <cstring>
#include <string_view>
#include <utility>

namespace qm {

namespace {

using HeadClock = std::chrono::steady_clock;

std::string lower_header_name(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

}  // namespace

size_t head_room(const Head& head) { return kMaxHead + 4 - std::min(head.bytes.size(), kMaxHead + 4); }

namespace {

bool token_char(unsigned char c) {
    return std::isalnum(c) != 0 || (c != 0 && std::strchr("!#$%&'*+-.^_`|~", c) != nullptr);
}

void refuse_head(Head& head, const char* why) {
    head.status = Head::Status::Malformed;
    head.malformed = why;
}

// Parses the header lines of a complete head (between the request line and `end`); false, with
// the head Malformed, for a line that another reader could take otherwise. A header given twice
// keeps its first value, as the HTTP library reads it; the headers that frame, authorise or place
// a request (kSingleValued) given twice must agree.
// Headers whose second, different value another reader could take instead of the first: the
// body's length, the token, the client a call belongs to, the host the request names.
constexpr std::pair<std::string_view, std::string_view> kSingleValued[] = {
    {"content-length", "Content-Length is given twice with different values"},
    {"x-quillmere-token", "X-Quillmere-Token is given twice with different values"},
    {"x-quillmere-client", "X-Quillmere-Client is given twice with different values"},
    {"host", "Host is given twice with different values"},
};

bool parse_fields(Head& head, size_t end) {
    const size_t line_end = head.bytes.find("\r\n");
    if (line_end == 0) {
        refuse_head(head, "the request line is empty");
        return false;
    }
    size_t pos = line_end + 2;
    while (pos < end) {
        const size_t eol = head.bytes.find("\r\n", pos);
        const std::string_view line(head.bytes.data() + pos, eol - pos);
        pos = eol + 2;
        if (line.front() == ' ' || line.front() == '\t') {
            refuse_head(head, "a header line is folded onto the one before it");
            return false;
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            refuse_head(head, "a header line has no colon");
            return false;
        }
        const std::string_view name = line.substr(0, colon);
        if (name.empty() || !std::all_of(name.begin(), name.end(), [](unsigned char c) { return token_char(c); })) {
            refuse_head(head, name.empty() ? "a header has no name"
                              : (name.back() == ' ' || name.back() == '\t') ? "white space before a header's colon"
                                                                             : "a header name holds a character it may not");
            return false;
        }
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        const auto [it, added] = head.fields.emplace(lower_header_name(std::string(name)), std::string(value));
        if (!added && it->second != value) {
            for (const auto& [single, why] : kSingleValued) {
                if (it->first != single) continue;
                refuse_head(head, why.data());
                return false;
            }
        }
    }
    return true;
}

}  // namespace

void feed_head(Head& head, const char* data, size_t n) {
    const size_t before = head.bytes.size();
    head.bytes.append(data, n);
    const size_t end = head.bytes.find("\r\n\r\n", before >= 3 ? before - 3 : 0);
    // Lines end in CR LF and nothing else: a bare LF or CR is read as a line end by some readers
    // and not by others.
    const size_t scanned_to = end == std::string::npos ? head.bytes.size() : end + 4;
    for (size_t i = before > 0 ? before - 1 : 0; i < scanned_to; ++i) {
        const char c = head.bytes[i];
        if (c == '\n' && (i == 0 || head.bytes[i - 1] != '\r')) return refuse_head(head, "a line of the head ends in a bare LF");
        if (c == '\r' && i + 1 < scanned_to && head.bytes[i + 1] != '\n') return refuse_head(head, "the head holds a bare CR");
    }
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
    if (!parse_fields(head, end)) return;
    head.head_size = end + 4;
    head.status = Head::Status::Complete;
}

struct HeadReader::Pending {
    int sock;
    HeadClock::time_point deadline;
    Head head;
};

// A connection whose body is being read. A large body holds room in the budget for what has
// arrived (body_cost of its text and the values counted in it) and, while it may read on, for
// the text of its next read; it is read no further until it has room for that. Its pace is
// measured without the time it waited for room. A body found to hold more values than any
// command takes keeps none of its text from then on and needs no room.
struct HeadReader::Body {
    int sock = -1;
    Head head;
    size_t length = 0;    // of the body
    size_t received = 0;  // bytes of the body read
    size_t room = 0;      // bytes of the body it may read with the room it holds
    JsonValueCounter values;
    BodyBudget::Lease lease;
    HeadClock::time_point started;
    HeadClock::duration waited{};                       // waiting for room, before now
    std::optional<HeadClock::time_point> waiting_since;  // waiting for room now
    bool done = false;

    bool large() const { return length > kSmallBodyBytes; }
    bool kept() const { return !head.too_many_values; }
    // What its text takes while it arrives (as read, and as handed to the parse), what it takes
    // once whole (with the tree of the values counted), and what the whole is likely to take.
    uint64_t text() const { return 2 * uint64_t(received); }
    uint64_t whole() const { return body_cost(length, values.values()); }
    uint64_t projected() const { return projected_body_cost(length, received, values.values()); }
    // Time counted against its pace: all but the time it waited for room.
    HeadClock::duration paced(HeadClock::time_point now) const {
        return now - started - waited - (waiting_since ? now - *waiting_since : HeadClock::duration{});
    }
    // Bytes it should have sent by now at the lowest pace, `grace` after it began.
    double due(HeadClock::time_point now, HeadClock::duration grace) const {
        const double seconds = std::chrono::duration<double>(paced(now) - grace).count();
        return seconds <= 0 ? 0.0 : seconds * double(kMinBodyRate);
    }
    HeadClock::time_point deadline() const {
        return started + waited + kBodyGrace +
               std::chrono::duration_cast<HeadClock::duration>(std::chrono::duration<double>(double(length) / double(kMinBodyRate)));
    }
};

// A refused connection: read and dropped until `left` more bytes came, its client ends, or `until`
// passes.
struct HeadReader::Lingering {
    int sock = -1;
    size_t left = 0;
    HeadClock::time_point until;
    bool done = false;
};

namespace {

// A body that has fallen this far behind the lowest pace no longer keeps room for the rest of it
// from bodies that came after it (it is refused at its deadline).
constexpr auto kClaimGrace = std::chrono::seconds(1);
// How far ahead a body's claim looks at its own pace once kClaimGrace has passed.
constexpr auto kClaimHorizon = std::chrono::seconds(5);
// While a body waits for room, whose claims may change with time, it is looked at this often.
constexpr auto kWaitingLook = std::chrono::milliseconds(100);
constexpr size_t kSinkBytes = size_t{64} << 10;

// Writes a short answer without waiting (a socket's empty buffer takes it whole).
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

HeadClock::duration at_lowest_pace(size_t bytes) {
    return std::chrono::duration_cast<HeadClock::duration>(std::chrono::duration<double>(double(bytes) / double(kMinBodyRate)));
}

// The head of a request whose body was read to its end but not kept: every Content-Length 0.
void zero_content_length(Head& head) {
    std::string out;
    size_t pos = 0;
    while (pos < head.head_size) {
        const size_t eol = head.bytes.find("\r\n", pos);
        std::string line = head.bytes.substr(pos, eol - pos);
        pos = eol + 2;
        const size_t colon = line.find(':');
        if (colon != std::string::npos && lower_header_name(line.substr(0, colon)) == "content-length") {
            line = line.substr(0, colon) + ": 0";
        }
        out += line + "\r\n";
    }
    head.bytes = std::move(out);
    head.head_size = head.bytes.size();
    head.fields["content-length"] = "0";
}

}  // namespace

std::string busy_bodies_text() {
    return "request bodies being read take all of the " + std::to_string(kBodyBudgetBytes >> 20) +
           " MiB kept for them; try again later";
}

HeadReader::HeadReader(Ready ready, Frame frame, BodyBudget* budget)
    : ready_(std::move(ready)), frame_(std::move(frame)), budget_(budget) {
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
// was read, or it closed before completing it).
bool HeadReader::read_head(Pending& p, char* chunk, size_t capacity) {
    ssize_t n;
    do {
        n = ::recv(p.sock, chunk, std::min(capacity, head_room(p.head)), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        feed_head(p.head, chunk, static_cast<size_t>(n));
        if (p.head.status == Head::Status::Incomplete) return false;
        head_done(p.sock, std::move(p.head));
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    ::close(p.sock);  // gone before its head was complete
    return true;
}

// A head that is no longer incomplete: handed on, its body read here first, or refused.
void HeadReader::head_done(int sock, Head head) {
    Framing f;
    if (frame_) {
        f = frame_(head);
    } else if (head.status != Head::Status::Complete) {
        f.kind = Framing::Kind::Refuse;
        f.status = 400;
        f.reason = "Bad Request";
        f.text = "malformed request head";
    }
    switch (f.kind) {
        case Framing::Kind::Hand:
            if (head.status == Head::Status::Complete) head.bytes.resize(head.head_size);  // one request per connection
            ready_(sock, std::move(head));
            return;
        case Framing::Kind::ReadBody:
            if (budget_ == nullptr || f.length == 0) {
                ready_(sock, std::move(head));
                return;
            }
            start_body(sock, std::move(head), f.length);
            return;
        case Framing::Kind::Refuse: {
            // Read on for a little of what follows, no more: a refused body is not read.
            const size_t sent = head.head_size > 0 ? head.bytes.size() - head.head_size : 0;
            const size_t rest = f.announced - std::min(f.announced, sent);
            refuse(sock, f.status, f.reason.c_str(), f.text, f.announced > 0 ? std::min(rest, kLingerBytes) : kLingerBytes,
                   HeadClock::now() + kLinger);
            return;
        }
    }
}

void HeadReader::refuse(int sock, int status, const char* reason, const std::string& text, size_t left,
                        HeadClock::time_point until) {
    answer_at_once(sock, status, reason, text);
    ::shutdown(sock, SHUT_WR);
    if (left == 0) {  // it sent all it announced: the answer needs no more
        close_connection(sock);
        return;
    }
    if (lingering_.size() >= kMaxLingering) {
        for (Lingering& l : lingering_) {
            if (l.done) continue;
            close_connection(l.sock);
            l.done = true;
            break;
        }
        std::erase_if(lingering_, [](const Lingering& l) { return l.done; });
    }
    lingering_.push_back(Lingering{sock, left, until, false});
}

void HeadReader::start_body(int sock, Head head, size_t length) {
    Body b;
    b.sock = sock;
    b.length = length;
    b.head = std::move(head);
    b.received = std::min(b.head.bytes.size() - b.head.head_size, b.length);
    b.head.bytes.resize(b.head.head_size + b.received);  // one request per connection
    b.values.feed(b.head.bytes.data() + b.head.head_size, b.received);
    b.started = HeadClock::now();
    if (!b.large()) b.room = b.length;
    if (b.received >= b.length && !b.large()) {
        ready_(b.sock, std::move(b.head));
        return;
    }
    const auto expect = b.head.fields.find("expect");
    if (b.received < b.length && expect != b.head.fields.end() && lower_header_name(expect->second) == "100-continue") {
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
            const double l = it->due(now, HeadClock::duration{}) - double(it->received);
            if (slowest == bodies_.end() || l > lag) {
                slowest = it;
                lag = l;
            }
        }
        if (slowest != bodies_.end()) {
            slowest->lease.release();
            refuse(slowest->sock, 408, "Request Timeout", too_slow_text(), slowest->length - slowest->received,
                   now + kLinger);
            bodies_.erase(slowest);
        }
    }
    bodies_.push_back(std::move(b));
}

// Gives each body room to read on, oldest first, refuses those past their time, hands on those
// that are whole and hold the room of their parse, and says when to look again. A body may take
// room only when what is left still holds the claims of every older body that keeps its pace:
// so the oldest of those is never stuck behind younger ones holding parts, a body keeps its place
// while it waits for room, and one that trickles in keeps nothing from the others once it falls
// behind.
void HeadReader::look_at_bodies(std::optional<std::chrono::steady_clock::time_point>& wake_at) {
    const auto now = HeadClock::now();
    auto wake_by = [&](HeadClock::time_point t) { wake_at = wake_at ? std::min(*wake_at, t) : t; };
    uint64_t claims = 0;  // of the older bodies that keep their pace
    for (Body& b : bodies_) {
        if (b.done) continue;
        const bool arrived = b.received >= b.length;
        if (arrived && !b.kept()) {
            zero_content_length(b.head);
            ready_(b.sock, std::move(b.head));
            b.done = true;
            continue;
        }
        if (b.large() && (arrived || b.room <= b.received)) {
            // While it arrives it holds its text, a step ahead; once whole, its parse as well.
            const size_t step = std::min(std::clamp(b.received, kFirstBodyStep, kBodyStep), b.length - b.received);
            const uint64_t holds = arrived ? b.whole() : b.text() + 2 * uint64_t(step);
            const uint64_t more = holds - std::min(holds, b.lease.bytes());
            if (more == 0 || budget_->grow(b.lease, more, claims)) {
                b.room = b.received + step;
                if (b.waiting_since) b.waited += now - *b.waiting_since;
                b.waiting_since.reset();
            } else if (!b.waiting_since) {
                b.waiting_since = now;
            }
        }
        if (arrived && !b.waiting_since) {
            if (b.large()) {
                b.lease.shrink_to(b.whole());
                b.head.lease = std::make_shared<BodyBudget::Lease>(std::move(b.lease));
            }
            ready_(b.sock, std::move(b.head));
            b.done = true;
            continue;
        }
        if (b.waiting_since) {
            const auto gives_up = *b.waiting_since + (kBodyWait - b.waited);
            if (now >= gives_up) {
                // Its client may still be sending: the rest is read on at the lowest pace and
                // dropped, so that it receives the answer rather than a reset.
                const size_t rest = b.length - b.received;
                b.lease.release();
                refuse(b.sock, 503, "Service Unavailable", busy_bodies_text(), rest, now + kBodyGrace + at_lowest_pace(rest));
                b.done = true;
                continue;
            }
            wake_by(std::min(gives_up, now + kWaitingLook));
        } else if (now >= b.deadline()) {
            b.lease.release();
            refuse(b.sock, 408, "Request Timeout", too_slow_text(), b.length - b.received, now + kLinger);
            b.done = true;
            continue;
        } else {
            wake_by(b.deadline());
        }
        // Its claim lasts as long as it keeps the pace (the time it waited for room not counted)
        // and follows what it has received: what it is likely to take once whole while it is new
        // (kClaimGrace since its head) or will be whole within kClaimHorizon at its pace so far;
        // else the text of kClaimHorizon at that pace. So a body sent slowly keeps no room from
        // others that will have come and gone before it needs it.
        if (b.large() && b.kept() && double(b.received) >= b.due(now, kClaimGrace)) {
            uint64_t claim = b.projected() - std::min(b.projected(), b.lease.bytes());
            if (!arrived && now - b.started > kClaimGrace) {
                const double seconds = std::max(std::chrono::duration<double>(b.paced(now)).count(), 1e-3);
                const double rate = double(b.received) / seconds;
                const double horizon = std::chrono::duration<double>(kClaimHorizon).count();
                if (double(b.length - b.received) > rate * horizon) {
                    claim = std::min<uint64_t>(claim, static_cast<uint64_t>(2 * rate * horizon));
                }
            }
            claims += claim;
        }
    }
}

// Reads what a body's client sent, as far as its room goes; a body that is whole is handed on by
// the next look.
void HeadReader::read_body(Body& b) {
    ssize_t n;
    if (!b.kept()) {
        char sink[kSinkBytes];
        do {
            n = ::recv(b.sock, sink, std::min(sizeof sink, b.length - b.received), MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            b.received += static_cast<size_t>(n);
            return;
        }
    } else {
        const size_t want = std::min(kBodyStep, b.room - std::min(b.room, b.received));
        if (want == 0) return;
        const size_t at = b.head.bytes.size();
        b.head.bytes.resize(at + want);
        do {
            n = ::recv(b.sock, b.head.bytes.data() + at, want, MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        b.head.bytes.resize(at + static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (n > 0) {
            b.values.feed(b.head.bytes.data() + at, static_cast<size_t>(n));
            b.received += static_cast<size_t>(n);
            if (b.values.too_many()) {
                // It is answered with that error once it has arrived; none of it is kept meanwhile.
                b.head.too_many_values = true;
                b.head.bytes.resize(b.head.head_size);
                b.head.bytes.shrink_to_fit();
                b.lease.release();
                b.room = b.length;
            } else if (b.large() && b.received >= b.room) {
                b.lease.shrink_to(b.text());
            }
            return;
        }
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    close_connection(b.sock);  // gone before its body was whole
    b.lease.release();
    b.done = true;
}

void HeadReader::read_lingering(Lingering& l) {
    char sink[kSinkBytes];
    ssize_t n;
    do {
        n = ::recv(l.sock, sink, std::min(sizeof sink, l.left), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        l.left -= std::min(l.left, static_cast<size_t>(n));
        if (l.left > 0) return;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return;
    }
    close_connection(l.sock);  // it sent all it announced, or ended
    l.done = true;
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
        std::erase_if(bodies_, [](const Body& b) { return b.done; });
        for (size_t i = 0; i < bodies_.size(); ++i) {
            if (bodies_[i].waiting_since) continue;
            polled.push_back(pollfd{bodies_[i].sock, POLLIN, 0});
            body_polled.push_back(i);
        }
        // Refused connections, closed once past their time.
        const auto now = HeadClock::now();
        const size_t first_lingering = polled.size();
        for (Lingering& l : lingering_) {
            if (now >= l.until) {
                close_connection(l.sock);
                l.done = true;
            }
        }
        std::erase_if(lingering_, [](const Lingering& l) { return l.done; });
        for (const Lingering& l : lingering_) {
            polled.push_back(pollfd{l.sock, POLLIN, 0});
            wake_at = wake_at ? std::min(*wake_at, l.until) : l.until;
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
        for (size_t i = 0; i < lingering_.size(); ++i) {
            if (polled[first_lingering + i].revents != 0) read_lingering(lingering_[i]);
        }
        std::erase_if(lingering_, [](const Lingering& l) { return l.done; });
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
    for (const Lingering& l : lingering_) ::close(l.sock);
    lingering_.clear();
    std::lock_guard lock(mutex_);
    for (int sock : incoming_) ::close(sock);
    incoming_.clear();
}

}  // namespace qm
