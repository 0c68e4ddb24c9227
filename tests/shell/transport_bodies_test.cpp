// Request bodies read beside the heads: what a body holds of the bodies' budget while it arrives,
// and the order in which bodies get room, tried over socket pairs without a server.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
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
                  [](const Head& head) -> std::optional<size_t> {
                      const auto length = head.fields.find("content-length");
                      if (length == head.fields.end()) return std::nullopt;
                      return std::stoull(length->second);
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
    std::optional<uint64_t> wait_handed(size_t body_size, std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        const bool found = changed_.wait_for(lock, limit, [&] { return find(body_size) != nullptr; });
        if (!found) return std::nullopt;
        const Ready* r = find(body_size);
        return r->head.lease ? r->head.lease->bytes() : 0;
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
            if (r.head.bytes.size() - r.head.head_size == body_size) return &r;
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

TEST(RequestBodies, ABodyThatTricklesInHoldsOnlyWhatHasArrived) {
    // Room for one honest 1 MiB body and a step of another, no more.
    constexpr size_t kLarge = size_t{1} << 20;
    Reader reader(body_cost(kLarge) + body_cost(2 * kBodyStep));
    const int trickling = reader.connect();
    ASSERT_TRUE(send_all(trickling, post_head(kLarge) + "{\"a\":"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_LE(reader.budget().in_use(), 2 * kBodyStep) << "the announced length was reserved";
    // An honest body of the same size, sent whole, is read while the other still trickles.
    const int honest = reader.connect();
    const std::string body(kLarge, ' ');
    std::thread sender([&] { send_all(honest, post_head(kLarge) + body); });
    const auto held = reader.wait_handed(kLarge, std::chrono::seconds(20));
    sender.join();
    ASSERT_TRUE(held) << "the honest body was not read beside the trickling one";
    EXPECT_EQ(*held, body_cost(kLarge));
}

TEST(RequestBodies, TheOldestOfBodiesArrivingTogetherIsNeverStuckBehindLaterOnesParts) {
    // Room for one whole body of the size (text and parse) and half the text of another: were
    // room handed out as bytes come, both would hold their text and neither find room to parse.
    constexpr size_t kSize = size_t{2} << 20;
    Reader reader(body_cost(kSize) + kSize / 2);
    const int first = reader.connect();
    ASSERT_TRUE(send_all(first, post_head(kSize)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int second = reader.connect();
    ASSERT_TRUE(send_all(second, post_head(kSize + 1)));
    // Both send their bodies at once, piece by piece.
    std::thread a([&] { send_all(first, std::string(kSize, ' ')); });
    std::thread b([&] { send_all(second, std::string(kSize + 1, ' ')); });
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
