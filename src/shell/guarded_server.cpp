#include "shell/guarded_server.h"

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

constexpr auto kRefuseDrainLimit = std::chrono::seconds(1);  // reading what a refused client still sends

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
    // `continued`: an interim "100 Continue" was written already; the library's own is dropped.
    GuardedStream(int sock, std::string buffered, bool continued = false)
        : sock_(sock), buffered_(std::move(buffered)), continued_(continued) {}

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
            if (offset_ == buffered_.size()) {
                std::string().swap(buffered_);  // a body read ahead is not kept beside its copy
                offset_ = 0;
            }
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
    const auto give_up = std::chrono::steady_clock::now() + kRefuseDrainLimit;
    while (drained < 64 * 1024 && std::chrono::steady_clock::now() < give_up && wait_socket(sock, POLLIN, 200)) {
        const ssize_t n = ::recv(sock, sink, sizeof sink, 0);
        if (n <= 0) break;
        drained += static_cast<size_t>(n);
    }
}

}  // namespace

int detach_served_connection() { return served_stream == nullptr ? -1 : served_stream->detach(); }

void release_served_body() {
    if (served_body != nullptr) served_body->release();
}

// A body the head reader may read: announced by a valid Content-Length within kMaxBody, neither
// compressed nor chunked, with the token. Anything else is answered unread by a worker.
std::optional<size_t> GuardedServer::body_to_read(const Head& head) const {
    if (head.fields.count("transfer-encoding") > 0) return std::nullopt;
    const auto encoding = head.fields.find("content-encoding");
    if (encoding != head.fields.end() && encoding->second != "identity") return std::nullopt;
    const auto length = head.fields.find("content-length");
    if (length == head.fields.end()) return std::nullopt;
    const std::string& text = length->second;
    const bool digits = !text.empty() && text.size() <= 12 &&
                        std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
    if (!digits) return std::nullopt;
    const size_t n = std::stoull(text);
    if (n == 0 || n > kMaxBody || !has_token || !has_token(head.fields)) return std::nullopt;
    return n;
}

bool GuardedServer::widen_backlog() { return ::listen(svr_sock_, SOMAXCONN) == 0; }

void GuardedServer::serve() {
    httplib::ThreadPool workers(kWorkers);
    {
        HeadReader reader(
            [this, &workers](int sock, Head head) {
                workers.enqueue([this, sock, head = std::move(head)]() mutable { serve_connection(sock, std::move(head)); });
            },
            [this](const Head& head) { return body_to_read(head); }, &bodies_);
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

bool GuardedServer::serve_head(int sock, Head head) {
    const auto length = head.fields.find("content-length");
    const bool has_body = head.fields.count("transfer-encoding") > 0 ||
                          (length != head.fields.end() && length->second != "0");
    if (has_body && !has_token(head.fields)) {
        refuse_connection(sock, 403, "Forbidden", "forbidden");
        return false;
    }
    // The HTTP library would inflate a compressed body without bound.
    const auto encoding = head.fields.find("content-encoding");
    if (encoding != head.fields.end() && encoding->second != "identity") {
        refuse_connection(sock, 415, "Unsupported Media Type", "a request body must not be compressed");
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
    GuardedStream stream(sock, std::move(head.bytes), head.continued);
    bool closed = false;
    served_stream = &stream;
    served_body = head.lease.get();
    process_request(stream, true, closed, [](httplib::Request&) {});
    served_stream = nullptr;
    served_body = nullptr;
    return stream.detached();
}

}  // namespace qm
