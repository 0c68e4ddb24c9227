// Reading the heads of new connections of the loopback transport: the request line and headers
// of each connection are read on one thread, so a connection that sends nothing or trickles its
// head costs a socket and a buffer, never a worker. A head must arrive within kHeadDeadline and
// fit kMaxRequestLine / kMaxHead; a complete (or refused) head is handed on with its socket.
// Thread-safety: feed_head and head_room are pure; HeadReader::add and stop may be called from any
// thread, and its Ready callback runs on the reading thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm {

// Limits of one request head, enforced while it is read (before the token is known).
inline constexpr size_t kMaxRequestLine = 8 * 1024;
inline constexpr size_t kMaxHead = 32 * 1024;  // request line and headers
inline constexpr auto kHeadDeadline = std::chrono::seconds(3);  // the whole head must arrive within
// Connections still sending their head; beyond this the one that came first is closed.
inline constexpr size_t kMaxPendingHeads = 1024;

// What the head check found.
struct Head {
    enum class Status { Incomplete, Complete, LineTooLong, HeadTooLarge } status = Status::Incomplete;
    std::string bytes;                         // the head and whatever followed it in the same reads
    std::map<std::string, std::string> fields; // header names lower-cased
};

// How many more bytes the head check reads of a connection at most.
size_t head_room(const Head& head);

// Adds bytes read from a connection to its head and updates the status: complete (the
// fields are then parsed), still incomplete, or refused by the line or head size.
void feed_head(Head& head, const char* data, size_t n);

// Reads the heads of new connections, all on one thread: a connection that sends nothing or
// trickles its head costs a socket and a buffer, never a worker, so however many such
// connections are open, a request whose head arrives reaches a worker at once. A head must
// arrive within kHeadDeadline; when kMaxPendingHeads connections are waiting, the one that came
// first is closed for the next, whatever it has sent: a real client sends its head right after it
// connects, so a flood of connections that send nothing or part of a head and stop only ever
// pushes out its own. Every peer is 127.0.0.1, so there is no source address to count by.
class HeadReader {
public:
    // Called on the reading thread for a connection whose head is complete or refused; it
    // then owns the socket.
    using Ready = std::function<void(int sock, Head head)>;

    explicit HeadReader(Ready ready);
    ~HeadReader();
    HeadReader(const HeadReader&) = delete;
    HeadReader& operator=(const HeadReader&) = delete;

    void add(int sock);
    void stop();

private:
    struct Pending;

    void wake();
    bool read_head(Pending& p, char* chunk, size_t capacity);
    void run();

    Ready ready_;
    int wake_ = -1;
    std::mutex mutex_;
    std::vector<int> incoming_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qm
