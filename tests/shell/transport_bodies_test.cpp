// Request heads and bodies as the head reader reads them: heads that could be read in two ways,
// what a body holds of the bodies' budget while it arrives, and the order in which bodies get
// room, tried over socket pairs without a server.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/request_body.h"
#include "shell/request_head.h"

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

std::string post_head(size_t length) {
    return "POST /invoke/x HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(length) + "\r\n\r\n";
}

// A head reader over socket pairs that reads every announced body, and the requests it hands on.
class Reader {
public:
    explicit Reader(uint64_t budget)
        : budget_(budget),
          reader_([this](int sock, Head head) { handed(sock, std::move(head)); },
                  [](const Head& head) {
                      Framing f;
                      const auto length = head.fields.find("content-length");
                      if (length == head.fields.end()) return f;
                      f.kind = Framing::Kind::ReadBody;
                      f.length = std::stoull(length->second);
                      return f;
                  },
                  &budget_) {}
    ~Reader() {
        reader_.stop();
        for (int fd : clients_) ::close(fd);
        std::lock_guard lock(mutex_);
        for (auto& r : ready_) ::close(r.sock);
    }

    // A new connection: the client's end.
    int connect() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return -1;
        reader_.add(fds[1]);
        clients_.push_back(fds[0]);
        return fds[0];
    }
    // Waits until a request whose body is `body_size` bytes long has been handed on; its bytes of
    // budget then (the handed request keeps them until `release`).
    std::optional<uint64_t> wait_handed(size_t body_size, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        const bool found = changed_.wait_for(lock, limit, [&] { return find(body_size) != nullptr; });
        if (!found) return std::nullopt;
        const Ready* r = find(body_size);
        return r->head.lease ? r->head.lease->bytes() : 0;
    }
    // The head of the first request handed on without its body for its values, once there is one.
    std::optional<Head> wait_head_without_body(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        auto of = [&]() -> const Ready* {
            for (auto& r : ready_)
                if (r.head.too_many_values) return &r;
            return nullptr;
        };
        if (!changed_.wait_for(lock, limit, [&] { return of() != nullptr; })) return std::nullopt;
        const Head& h = of()->head;
        Head copy;
        copy.bytes = h.bytes;
        copy.fields = h.fields;
        copy.head_size = h.head_size;
        copy.too_many_values = h.too_many_values;
        return copy;
    }
    void release(size_t body_size) {
        std::lock_guard lock(mutex_);
        if (Ready* r = find(body_size); r != nullptr && r->head.lease) r->head.lease->release();
    }
    BodyBudget& budget() { return budget_; }

private:
    struct Ready {
        int sock;
        Head head;
    };
    void handed(int sock, Head head) {
        {
            std::lock_guard lock(mutex_);
            ready_.push_back({sock, std::move(head)});
        }
        changed_.notify_all();
    }
    Ready* find(size_t body_size) {
        for (auto& r : ready_)
            if (!r.head.too_many_values && r.head.bytes.size() - r.head.head_size == body_size) return &r;
        return nullptr;
    }

    BodyBudget budget_;
    HeadReader reader_;
    std::vector<int> clients_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Ready> ready_;
};

bool send_all(int fd, const std::string& text) {
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// JSON text of `length` bytes: an array of zeros (a value per two bytes, as dense as JSON gets).
std::string dense_body(size_t length) {
    std::string body = "[0";
    while (body.size() + 3 <= length) body += ",0";
    body.resize(length - 1, ' ');
    return body + "]";
}

// What the head reader charges for `body` once it is whole.
uint64_t charged(const std::string& body) {
    JsonValueCounter values;
    values.feed(body.data(), body.size());
    return body_cost(body.size(), values.values());
}

TEST(RequestHeads, AHeadThatCouldBeReadInTwoWaysIsRefused) {
    struct Case {
        const char* what;
        std::string head;
        std::string malformed;  // empty: complete
        std::string length;     // the Content-Length read when complete
    };
    const std::string line = "POST /invoke/x HTTP/1.1\r\nHost: h\r\n";
    const Case cases[] = {
        {"two lengths that differ", line + "Content-Length: 16000000\r\nContent-Length: 10\r\n\r\n",
         "Content-Length is given twice with different values", ""},
        {"two lengths that agree", line + "Content-Length: 10\r\ncontent-length: 10\r\n\r\n", "", "10"},
        {"a bare LF before the length", line + "X-A: 1\nContent-Length: 100000\r\n\r\n", "a line of the head ends in a bare LF", ""},
        {"a bare CR", line + "X-A: 1\rContent-Length: 100000\r\n\r\n", "the head holds a bare CR", ""},
        {"white space before the colon", line + "Content-Length : 5\r\n\r\n", "white space before a header's colon", ""},
        {"a folded line", line + "X-A: 1\r\n Content-Length: 5\r\n\r\n", "a header line is folded onto the one before it", ""},
        {"a line without a colon", line + "Content-Length 5\r\n\r\n", "a header line has no colon", ""},
        {"white space around the value", line + "Content-Length: \t7 \r\n\r\n", "", "7"},
        // The token, the client and the host decide whose call it is: a second, different value
        // could be the one another reader takes.
        {"two tokens that differ", line + "X-Quillmere-Token: a\r\nX-Quillmere-Token: b\r\n\r\n",
         "X-Quillmere-Token is given twice with different values", ""},
        {"two tokens that agree", line + "X-Quillmere-Token: a\r\nx-quillmere-token: a\r\n\r\n", "", ""},
        {"two clients that differ", line + "X-Quillmere-Client: c1\r\nX-Quillmere-Client: c2\r\n\r\n",
         "X-Quillmere-Client is given twice with different values", ""},
        {"two clients that agree", line + "X-Quillmere-Client: c1\r\nX-Quillmere-Client: c1\r\n\r\n", "", ""},
        {"two hosts that differ", line + "HOST: evil.example\r\n\r\n", "Host is given twice with different values", ""},
        {"two hosts that agree", line + "host: h\r\n\r\n", "", ""},
    };
    for (const Case& c : cases) {
        // Fed whole, and byte by byte as a trickling client sends it.
        for (const size_t piece : {c.head.size(), size_t{1}}) {
            Head head;
            for (size_t at = 0; at < c.head.size() && head.status == Head::Status::Incomplete; at += piece)
                feed_head(head, c.head.data() + at, std::min(piece, c.head.size() - at));
            if (c.malformed.empty()) {
                ASSERT_EQ(head.status, Head::Status::Complete) << c.what << ": " << head.malformed;
                EXPECT_EQ(head.fields["content-length"], c.length) << c.what;
            } else {
                EXPECT_EQ(head.status, Head::Status::Malformed) << c.what;
                EXPECT_EQ(head.malformed, c.malformed) << c.what;
            }
        }
    }
    // A header given twice keeps its first value, as the HTTP library reads it.
    Head twice;
    const std::string text = line + "Content-Encoding: gzip\r\nContent-Encoding: identity\r\n\r\n";
    feed_head(twice, text.data(), text.size());
    ASSERT_EQ(twice.status, Head::Status::Complete);
    EXPECT_EQ(twice.fields["content-encoding"], "gzip");
}

TEST(RequestBodies, ABodyThatTricklesInHoldsOnlyWhatHasArrived) {
    // Room for one honest 1 MiB body of values and a step of another, no more.
    constexpr size_t kLarge = size_t{1} << 20;
    Reader reader(body_cost(kLarge) + body_cost(2 * kBodyStep));
    const int trickling = reader.connect();
    ASSERT_TRUE(send_all(trickling, post_head(kLarge) + "{\"a\":"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LE(reader.budget().in_use(), body_cost(2 * kFirstBodyStep)) << "the announced length was reserved";
    // An honest body of the same size, sent whole, is read while the other still trickles.
    const int honest = reader.connect();
    const std::string body = dense_body(kLarge);
    std::thread sender([&] { send_all(honest, post_head(kLarge) + body); });
    const auto held = reader.wait_handed(kLarge, std::chrono::seconds(20));
    sender.join();
    ASSERT_TRUE(held) << "the honest body was not read beside the trickling one";
    EXPECT_EQ(*held, charged(body));
}

TEST(RequestBodies, ALongTextArrivingAtThePaceKeepsNoRoomItWillNotTake) {
    // Room for two 1 MiB texts and the steps of their reads: were a body's claim its announced
    // length's most (a tree of half a million values), the first would keep the second out
    // until it was whole.
    constexpr size_t kLarge = size_t{1} << 20;
    Reader reader(2 * body_cost(kLarge, 1) + 2 * body_cost(kBodyStep));
    const std::string text = "{\"note\":\"" + std::string(kLarge - 11, 'x') + "\"}";
    const int paced = reader.connect();
    std::atomic<bool> sent_paced{false};
    std::thread slow([&] {
        // At about 320 KiB/s, above the lowest pace: about three seconds in all.
        send_all(paced, post_head(kLarge));
        for (size_t at = 0; at < text.size(); at += 64 << 10) {
            send_all(paced, text.substr(at, 64 << 10));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        sent_paced = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int honest = reader.connect();
    const std::string other = "{\"note\":\"" + std::string(kLarge + 1 - 11, 'y') + "\"}";
    std::thread fast([&] { send_all(honest, post_head(kLarge + 1) + other); });
    const bool other_first = reader.wait_handed(kLarge + 1, std::chrono::seconds(20)).has_value() && !sent_paced.load();
    fast.join();
    slow.join();
    EXPECT_TRUE(other_first) << "the second text waited for the first, paced one";
    EXPECT_TRUE(reader.wait_handed(kLarge, std::chrono::seconds(20)));
}

TEST(RequestBodies, ABodyOfMoreValuesThanAnyCommandTakesIsReadToItsEndWithoutBeingKept) {
    // Less room than the body's text and tree would take: it arrives all the same, none of it kept.
    const std::string body = dense_body(2 * kMaxCallElements + (1 << 20));
    Reader reader(body_cost(2 * kMaxCallElements) / 2);
    const int sender_fd = reader.connect();
    std::thread sender([&] { send_all(sender_fd, post_head(body.size()) + body); });
    const auto head = reader.wait_head_without_body(std::chrono::seconds(20));
    sender.join();
    ASSERT_TRUE(head) << "the body was not read to its end";
    EXPECT_EQ(head->bytes.size(), head->head_size);
    EXPECT_EQ(head->fields.at("content-length"), "0");
    EXPECT_NE(head->bytes.find("Content-Length: 0\r\n"), std::string::npos) << head->bytes;
    EXPECT_EQ(reader.budget().in_use(), 0u);
}

TEST(RequestBodies, TheOldestOfBodiesArrivingTogetherIsNeverStuckBehindLaterOnesParts) {
    // Room for one whole body of the size (text and parse) and half the text of another: were
    // room handed out as bytes come, both would hold their text and neither find room to parse.
    constexpr size_t kSize = size_t{2} << 20;
    Reader reader(body_cost(kSize) + kSize / 2 + body_cost(kBodyStep));
    const int first = reader.connect();
    ASSERT_TRUE(send_all(first, post_head(kSize)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int second = reader.connect();
    ASSERT_TRUE(send_all(second, post_head(kSize + 1)));
    // Both send their bodies at once, piece by piece.
    std::thread a([&] { send_all(first, dense_body(kSize)); });
    std::thread b([&] { send_all(second, dense_body(kSize + 1)); });
    const auto first_held = reader.wait_handed(kSize, std::chrono::seconds(20));
    ASSERT_TRUE(first_held) << "the body that came first is stuck";
    EXPECT_FALSE(reader.wait_handed(kSize + 1, std::chrono::seconds(0))) << "both held their whole estimate at once";
    reader.release(kSize);
    EXPECT_TRUE(reader.wait_handed(kSize + 1, std::chrono::seconds(20))) << "the second got no room once it was free";
    a.join();
    b.join();
}

}  // namespace
}  // namespace qm
