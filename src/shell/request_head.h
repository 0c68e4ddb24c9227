// Reading the heads and bodies of new connections of the loopback transport: the request line,
// headers and body of each connection are read on one thread, so a connection that sends nothing
// or trickles its head or body costs a socket and a buffer, never a worker. A head must arrive
// within kHeadDeadline and fit kMaxRequestLine / kMaxHead; a body that its owner says to read
// here must arrive at kMinBodyRate on average once kBodyGrace has passed (else 408), and its
// bytes take room in the bodies' budget as they come (request_body.h). A complete (or refused)
// request is handed on with its socket.
// Thread-safety: feed_head and head_room are pure; HeadReader::add and stop may be called from any
// thread, and its Ready callback runs on the reading thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "shell/request_body.h"

namespace qm {

// Limits of one request head, enforced while it is read (before the token is known).
inline constexpr size_t kMaxRequestLine = 8 * 1024;
inline constexpr size_t kMaxHead = 32 * 1024;  // request line and headers
inline constexpr auto kHeadDeadline = std::chrono::seconds(3);  // the whole head must arrive within
// Connections still sending their head; beyond this the one that came first is closed.
inline constexpr size_t kMaxPendingHeads = 1024;
// A body must arrive within kBodyGrace plus its length at kMinBodyRate (time spent waiting for
// room in the budget not counted), else it is answered 408.
inline constexpr auto kBodyGrace = std::chrono::seconds(5);
inline constexpr uint64_t kMinBodyRate = uint64_t{256} << 10;  // bytes per second
// Connections sending their body; beyond this the one furthest behind its pace is answered 408.
// Together they hold at most 32 MiB of text ahead (kBodyStep twice each) while they trickle.
inline constexpr size_t kMaxPendingBodies = 256;
// While it arrives, a large body holds room in the budget for its text ahead of what it has sent:
// kFirstBodyStep at first, then as much as it has sent, up to kBodyStep; the room of its parse it
// takes once whole. A body that trickles in so holds a few KiB, however large it announced to be.
inline constexpr size_t kFirstBodyStep = size_t{1} << 10;
inline constexpr size_t kBodyStep = size_t{64} << 10;

// What the head check found.
struct Head {
    enum class Status { Incomplete, Complete, LineTooLong, HeadTooLarge } status = Status::Incomplete;
    std::string bytes;                         // the head and whatever followed it (its whole body when read here)
    std::map<std::string, std::string> fields; // header names lower-cased
    size_t head_size = 0;                      // bytes of the head itself, once complete
    // The room a body read here holds in the budget until its arguments are bound (none for a
    // small body). Shared only so that the head can be copied into a worker's task.
    std::shared_ptr<BodyBudget::Lease> lease;
    bool continued = false;  // an interim "100 Continue" was written while the body was read
};

// The answer to a body that found no room in the budget within kBodyWait.
std::string busy_bodies_text();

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
    // Called on the reading thread for a connection whose head (and body, when read here) is
    // complete or refused; it then owns the socket.
    using Ready = std::function<void(int sock, Head head)>;
    // The length of the body to read here for a complete head, or none to hand the head on as it
    // is (no body, or one its owner refuses unread).
    using BodyLength = std::function<std::optional<size_t>(const Head&)>;

    // Without `body_length` (or `budget`) bodies are left to the receiver.
    explicit HeadReader(Ready ready, BodyLength body_length = {}, BodyBudget* budget = nullptr);
    ~HeadReader();
    HeadReader(const HeadReader&) = delete;
    HeadReader& operator=(const HeadReader&) = delete;

    void add(int sock);
    void stop();

private:
    struct Pending;
    struct Body;

    void wake();
    bool read_head(Pending& p, char* chunk, size_t capacity);
    bool start_body(Pending& p);
    void look_at_bodies(std::optional<std::chrono::steady_clock::time_point>& wake_at);
    void read_body(Body& b);
    void run();

    Ready ready_;
    BodyLength body_length_;
    BodyBudget* budget_;
    std::deque<Body> bodies_;  // in order of their heads' arrival: the oldest have first claim
    int wake_ = -1;
    std::mutex mutex_;
    std::vector<int> incoming_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qm
