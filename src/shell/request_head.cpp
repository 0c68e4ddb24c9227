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
    head.status = Head::Status::Complete;
}

struct HeadReader::Pending {
    int sock;
    HeadClock::time_point deadline;
    Head head;
};

HeadReader::HeadReader(Ready ready) : ready_(std::move(ready)) {
    wake_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    thread_ = std::thread([this] { run(); });
}

HeadReader::~HeadReader() {
    stop();
    thread_.join();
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
        ready_(p.sock, std::move(p.head));
        return true;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
    ::close(p.sock);  // gone before its head was complete
    return true;
}

void HeadReader::run() {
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
        int timeout = -1;
        if (!pending.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(pending.front().deadline - HeadClock::now());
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

}  // namespace qm
