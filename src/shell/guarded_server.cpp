#include "shell/guarded_server.h"

#include "common/memory_return.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string_view>

namespace qm {

namespace {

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

// A connection as the HTTP library reads it: the request as the head reader read it (its head
// and its whole body), and nothing more: the socket itself is never read here, so no framing
// can hold a worker.
// A handler may take the connection over (detach): from then on the stream leaves the socket
// alone, and what the HTTP library still writes for the request goes nowhere.
class GuardedStream final : public httplib::Stream {
public:
    // `continued`: an interim "100 Continue" was written already; the library's own is dropped.
    GuardedStream(int sock, std::string buffered, bool continued = false)
        : sock_(sock), buffered_(std::move(buffered)), continued_(continued) {}

    bool is_readable() const override {
        return !detached_ && offset_ < buffered_.size();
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
            if (offset_ == buffered_.size()) {
                std::string().swap(buffered_);  // a body read ahead is not kept beside its copy
                offset_ = 0;
            }
            return static_cast<ssize_t>(n);
        }
        return 0;  // the end of the request as it was read
    }
    ssize_t write(const char* ptr, size_t size) override {
        if (detached_) return static_cast<ssize_t>(size);
        static constexpr std::string_view kContinue = "HTTP/1.1 100 ";
        if (continued_ && !written_ && std::string_view(ptr, size).substr(0, kContinue.size()) == kContinue) {
            continued_ = false;
            return static_cast<ssize_t>(size);
        }
        written_ = true;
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
    bool continued_ = false;
    bool written_ = false;
};

// The stream of the request a worker is serving, for its handler to detach, and the room its body
// holds in the budget.
thread_local GuardedStream* served_stream = nullptr;
thread_local BodyBudget::Lease* served_body = nullptr;
thread_local bool served_too_many_values = false;

Framing refuse_with(int status, const char* reason, std::string text, size_t announced = 0) {
    Framing f;
    f.kind = Framing::Kind::Refuse;
    f.status = status;
    f.reason = reason;
    f.text = std::move(text);
    f.announced = announced;
    return f;
}

// A Content-Length value: decimal digits only, and not absurdly many.
std::optional<size_t> length_value(const std::string& text) {
    const bool digits = !text.empty() && text.size() <= 12 &&
                        std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
    if (!digits) return std::nullopt;
    return static_cast<size_t>(std::stoull(text));
}

}  // namespace

int detach_served_connection() { return served_stream == nullptr ? -1 : served_stream->detach(); }

void release_served_body() {
    if (served_body == nullptr) return;
    const uint64_t bytes = served_body->bytes();
    served_body->release();
    // The text and tree of a large body were just freed on this worker's arena.
    note_freed_memory(static_cast<size_t>(bytes));
}

bool served_body_had_too_many_values() { return served_too_many_values; }

// How the request of a head is framed, decided once for the head reader and the HTTP library:
// a body announced by a valid Content-Length within kMaxBody, neither compressed nor chunked,
// with the token, is read whole by the head reader; any other body is refused unread, as is a
// head that its checks refused.
Framing GuardedServer::frame(const Head& head) const {
    switch (head.status) {
        case Head::Status::LineTooLong: return refuse_with(414, "URI Too Long", "request line too long");
        case Head::Status::HeadTooLarge: return refuse_with(431, "Request Header Fields Too Large", "request headers too large");
        case Head::Status::Malformed: return refuse_with(400, "Bad Request", "malformed request head: " + head.malformed);
        case Head::Status::Incomplete: return refuse_with(400, "Bad Request", "incomplete request head");
        case Head::Status::Complete: break;
    }
    const auto length = head.fields.find("content-length");
    const std::optional<size_t> announced = length == head.fields.end() ? std::optional<size_t>(0) : length_value(length->second);
    const bool chunked = head.fields.count("transfer-encoding") > 0;
    const bool has_body = chunked || (length != head.fields.end() && length->second != "0");
    if (has_body && !(has_token && has_token(head.fields))) return refuse_with(403, "Forbidden", "forbidden", announced.value_or(0));
    // The HTTP library would inflate a compressed body without bound.
    const auto encoding = head.fields.find("content-encoding");
    if (encoding != head.fields.end() && encoding->second != "identity") {
        return refuse_with(415, "Unsupported Media Type", "a request body must not be compressed", announced.value_or(0));
    }
    if (chunked) return refuse_with(411, "Length Required", "a body needs a Content-Length");
    if (!announced) return refuse_with(400, "Bad Request", "bad Content-Length");
    if (*announced > kMaxBody) {
        return refuse_with(413, "Payload Too Large", "request body larger than " + std::to_string(kMaxBody) + " bytes",
                       *announced);
    }
    Framing f;
    if (*announced > 0) {
        f.kind = Framing::Kind::ReadBody;
        f.length = *announced;
    }
    return f;
}

bool GuardedServer::widen_backlog() { return ::listen(svr_sock_, SOMAXCONN) == 0; }

void GuardedServer::serve() {
    httplib::ThreadPool workers(kWorkers);
    {
        HeadReader reader(
            [this, &workers](int sock, Head head) {
                workers.enqueue([this, sock, head = std::move(head)]() mutable { serve_connection(sock, std::move(head)); });
            },
            [this](const Head& head) { return frame(head); }, &bodies_);
        reader_.store(&reader);
        listen_after_bind();
        reader_.store(nullptr);
    }
    workers.shutdown();
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
    HeadReader* reader = reader_.load();
    if (reader == nullptr) {
        ::close(sock);
        return false;
    }
    reader->add(sock);
    return true;
}

void GuardedServer::serve_connection(int sock, Head head) {
    if (serve_head(sock, std::move(head))) return;  // a handler took the connection over
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
}

std::string accept_without_brotli(const std::string& accepted) {
    // The library looks for "br" anywhere in the value: every coding that names it goes.
    std::string out;
    size_t start = 0;
    while (start <= accepted.size()) {
        size_t comma = accepted.find(',', start);
        if (comma == std::string::npos) comma = accepted.size();
        std::string_view coding(accepted.data() + start, comma - start);
        while (!coding.empty() && (coding.front() == ' ' || coding.front() == '\t')) coding.remove_prefix(1);
        while (!coding.empty() && (coding.back() == ' ' || coding.back() == '\t')) coding.remove_suffix(1);
        if (!coding.empty() && coding.find("br") == std::string_view::npos) {
            if (!out.empty()) out += ", ";
            out += coding;
        }
        start = comma + 1;
    }
    return out;
}

bool GuardedServer::serve_head(int sock, Head head) {
    GuardedStream stream(sock, std::move(head.bytes), head.continued);
    bool closed = false;
    served_stream = &stream;
    served_body = head.lease.get();
    served_too_many_values = head.too_many_values;
    process_request(stream, true, closed, [](httplib::Request& req) {
        auto [it, end] = req.headers.equal_range("Accept-Encoding");
        while (it != end) {
            std::string rest = accept_without_brotli(it->second);
            if (rest.empty()) {
                it = req.headers.erase(it);
            } else {
                it->second = std::move(rest);
                ++it;
            }
        }
    });
    served_stream = nullptr;
    served_body = nullptr;
    served_too_many_values = false;
    return stream.detached();
}

}  // namespace qm
