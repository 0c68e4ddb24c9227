// Reading the heads and bodies of new connections of the loopback transport: the request line,
// headers and body of each connection are read on one thread, so a connection that sends nothing
// or trickles its head or body costs a socket and a buffer, never a worker. The head is read once,
// here, and that reading decides the request's framing for everyone: a head that could be read in
// two ways (a line ending in a bare LF, white space before a header's colon, a folded line, a line
// without a colon, two different values of Content-Length, X-Quillmere-Token, X-Quillmere-Client
// or Host) is refused with 400. A head must arrive
// within kHeadDeadline and fit kMaxRequestLine / kMaxHead; a body that its owner says to read here
// must arrive at kMinBodyRate on average once kBodyGrace has passed (else 408), and takes room in
// the bodies' budget as it comes (request_body.h). A complete request is handed on with its socket
// and the whole of its body, so that whoever serves it never reads the socket.
//
// Every refusal is written here and the connection then lingers: what its client still sends is
// read and dropped (the rest of a body that was being read, at the lowest pace; a little of what
// follows a refused head), so that a client still sending receives the answer rather than a reset.
// Thread-safety: feed_head and head_room are pure; HeadReader::add and stop may be called from any
// thread, and its callbacks run on the reading thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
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
inline constexpr size_t kMaxPendingBodies = 256;
// While it arrives, a large body holds room for what has arrived and for the text of its next
// read: kFirstBodyStep at first, then as much as it has sent, up to kBodyStep. A body that
// trickles in so holds a few KiB, however large it announced to be.
inline constexpr size_t kFirstBodyStep = size_t{1} << 10;
inline constexpr size_t kBodyStep = size_t{64} << 10;
// A connection refused for its head is read (and dropped) for at most kLinger and kLingerBytes
// before it is closed (a body refused for lack of room or pace: to its announced end, at the
// lowest pace); refused connections beyond kMaxLingering close the oldest first.
inline constexpr auto kLinger = std::chrono::seconds(2);
inline constexpr size_t kLingerBytes = size_t{64} << 10;
inline constexpr size_t kMaxLingering = 1024;

// What the head check found.
struct Head {
    enum class Status { Incomplete, Complete, LineTooLong, HeadTooLarge, Malformed } status = Status::Incomplete;
    std::string bytes;                         // the head and whatever followed it (its whole body when read here)
    std::map<std::string, std::string> fields; // header names lower-cased
    size_t head_size = 0;                      // bytes of the head itself, once complete
    std::string malformed;                     // why a Malformed head cannot be read one way only
    // The room a body read here holds in the budget until its arguments are bound (none for a
    // small body). Shared only so that the head can be copied into a worker's task.
    std::shared_ptr<BodyBudget::Lease> lease;
    bool continued = false;  // an interim "100 Continue" was written while the body was read
    // The body held more JSON values than any command takes: it was read to its end but none of
    // it kept, and `bytes` is the head alone, its Content-Length 0.
    bool too_many_values = false;
};

// The answer to a body that found no room in the budget within kBodyWait.
std::string busy_bodies_text();

// How many more bytes the head check reads of a connection at most.
size_t head_room(const Head& head);

// Adds bytes read from a connection to its head and updates the status: complete (the
// fields are then parsed), still incomplete, or refused by the line or head size or as
// malformed.
void feed_head(Head& head, const char* data, size_t n);

// What to do with a request whose head has been read (complete or refused by its checks).
struct Framing {
    enum class Kind { Hand, ReadBody, Refuse } kind = Kind::Hand;
    size_t length = 0;  // ReadBody: the body's length
    // Refuse: the answer, and the bytes its client announced it would still send (read on).
    int status = 0;
    std::string reason;
    std::string text;
    size_t announced = 0;
};

// Reads the heads of new connections, all on one thread: a connection that sends nothing or
// trickles its head costs a socket and a buffer, never a worker, so however many such
// connections are open, a request whose head arrives reaches a worker at once. A head must
// arrive within kHeadDeadline; when kMaxPendingHeads connections are waiting, the one that came
// first is closed for the next, whatever it has sent: a real client sends its head right after it
// connects, so a flood of connections that send nothing or part of a head and stop only ever
// pushes out its own. Every peer is 127.0.0.1, so there is no source address to count by.
//
// Bodies take room in the budget in the order their heads arrived: a body may take room only
// when what is left still holds the claims of every older body that keeps its pace, so the
// oldest is never stuck behind younger ones holding parts, and a body waiting for room keeps its
// place however long it waits. A claim follows what its body has received: the rest of what it
// is likely to take once whole (projected_body_cost, from the values counted so far, not from
// its announced length), and once it has arrived for a second, no more than what it takes at
// its own pace within the next few seconds, so a body sent slowly keeps no room from others
// sent meanwhile.
class HeadReader {
public:
    // Called on the reading thread for a connection whose head (and body, when read here) is
    // complete; it then owns the socket.
    using Ready = std::function<void(int sock, Head head)>;
    // What to do with a head that is no longer Incomplete. Without it, a complete head is handed
    // on as it is and any other is refused with 400.
    using Frame = std::function<Framing(const Head&)>;

    // Without `frame` (or `budget`) bodies are left to the receiver.
    explicit HeadReader(Ready ready, Frame frame = {}, BodyBudget* budget = nullptr);
    ~HeadReader();
    HeadReader(const HeadReader&) = delete;
    HeadReader& operator=(const HeadReader&) = delete;

    void add(int sock);
    void stop();

private:
    struct Pending;
    struct Body;
    struct Lingering;

    void wake();
    bool read_head(Pending& p, char* chunk, size_t capacity);
    void head_done(int sock, Head head);
    void start_body(int sock, Head head, size_t length);
    void refuse(int sock, int status, const char* reason, const std::string& text, size_t left,
                std::chrono::steady_clock::time_point until);
    void look_at_bodies(std::optional<std::chrono::steady_clock::time_point>& wake_at);
    void read_body(Body& b);
    void read_lingering(Lingering& l);
    void run();

    Ready ready_;
    Frame frame_;
    BodyBudget* budget_;
    std::deque<Body> bodies_;  // in order of their heads' arrival: the oldest have first claim
    std::deque<Lingering> lingering_;  // refused connections, in order of their refusal
    int wake_ = -1;
    std::mutex mutex_;
    std::vector<int> incoming_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace qm
