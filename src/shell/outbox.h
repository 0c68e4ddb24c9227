// The loopback transport's outbox: one thread that writes to every connection handed over to it
// (an event stream, or a call that waits for its answer) whenever there is something to write,
// notices when a client leaves, and cancels the work of clients gone. Streams and waiting calls
// have room of their own, so neither can take the other's: at most kMaxWaitingCalls waiting calls
// (calls_full() tells the router to refuse more) and kMaxStreams streams. A new stream always
// finds its place: at the cap, it takes the place of an older stream of the same client, or else
// of the oldest stream of a client that never called, or else of the stream whose client called
// least recently. Every peer is 127.0.0.1 and any name is free, so no cap per caller could tell a
// page from a script that holds a thousand streams; a page, though, calls while it is used and
// reopens its stream within kStreamRetryMs when it loses it, while streams held only to take
// places stay silent and give way first.
//
// A stream writes "ready" first, then its client's queue (client_records.h) as it fills, and a
// keep-alive when silent. A waiting call's answer counts as held text of its client until it is
// written; one that finds no room (its client's, or all clients') is refused with 503 and
// {"ok":false,"error":E}. A connection that takes none of its text for kStallLimit is closed.
// Work of a client that left is cancelled as its own cancel would: a waiting call's work when its
// connection closes before the answer, and all of a client's work when its last event stream
// ended and none opened again (nor any call came) within kClientGoneGrace.
// A waiting call whose client only shuts down its sending half (a legitimate way to end a
// request) is still answered: at the end of its input the outbox writes an interim
// "HTTP/1.1 100 Continue", which a client that closed altogether refuses with a reset; only then
// does it count as gone.
// Nothing is freed and no write waits under the outbox's lock: calls answering meanwhile never wait
// behind a large answer's memory going back to the system.
// Thread-safety: every member may be called from any thread; run() runs on a thread of its own.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/client_records.h"

namespace qm {

// Waiting calls and event streams open at once; each costs a socket and what is written to it.
inline constexpr size_t kMaxWaitingCalls = 1024;
inline constexpr size_t kMaxStreams = 256;
// A page's stream is opened again within this time when it broke (well within kClientGoneGrace).
inline constexpr int kStreamRetryMs = 2000;

class Outbox {
public:
    // Cancels the work of `client`: all of it (call key 0), or that of one call.
    using CancelCalls = std::function<void(const std::string& client, uint64_t call_key)>;

    explicit Outbox(CancelCalls cancel);
    ~Outbox();
    Outbox(const Outbox&) = delete;
    Outbox& operator=(const Outbox&) = delete;

    // Whether kMaxWaitingCalls waiting calls are open.
    bool calls_full();
    // Takes over an event stream of `client_id`: "ready" first, then its queue as it fills. At
    // kMaxStreams, the stream that gives way (see above) is closed.
    void park_stream(int sock, const std::string& client_id);
    // Takes over a call's connection until its answer (answer_call) is written; its id.
    uint64_t park_call(int sock, const std::string& client_id, uint64_t call_key);
    // Answers a parked call with `body`, whose bytes count as held until the answer is written
    // or the connection ends. An answer that finds no room is refused (503). A call whose
    // client left is not answered.
    void answer_call(uint64_t id, std::string body);
    // Queues an asynchronous call's reply (an "invoke:reply" message) for its client's stream.
    void queue_reply(const std::string& client_id, long long call_id, std::string message);
    // Queues an event for every client with an open stream.
    void broadcast(const std::string& message);
    // The client was heard from (a call): it is not gone.
    void seen(const std::string& client_id);
    // The heavy lane's turn for a call of `client_id` (Request::turn): a page's own while it has
    // an event stream open (or lost its last one less than kClientGoneGrace ago), else the one
    // turn that every other caller shares.
    std::string turn_of(const std::string& client_id);
    // Bytes of answers the room could still take now: all of it less what is being written
    // (text only queued gives way to a new answer).
    uint64_t answer_room_free() {
        std::lock_guard lock(mutex_);
        return kMaxHeldBytes - std::min(records_.writing(), kMaxHeldBytes);
    }

    // Writes and watches until stop().
    void run();
    void stop();

private:
    // Text on its way to a parked connection: a head (the HTTP head, or a chunk's size line),
    // a body and a tail, written in that order.
    struct Outgoing {
        std::string head;
        std::string body;
        const char* tail = "";
        size_t counted = 0;  // bytes of `body` counted as being written to the client
        size_t sent = 0;
        std::optional<long long> call;  // a stream's message: the call it answers
        size_t size() const;
    };
    // A connection handed over to the outbox: an event stream, or a call waiting for its answer.
    struct Parked {
        int sock = -1;
        bool stream = false;
        std::string client;     // the stream's client, or the waiting call's ("" for none)
        uint64_t call_key = 0;  // a waiting call's entry among the running calls (0: none)
        bool answered = false;  // a waiting call's answer is queued; closes once it is written
        bool input_ended = false;  // a waiting call's client sent all it will send
        std::deque<Outgoing> out;
        std::chrono::steady_clock::time_point progress;    // when something was last written (or text came)
        std::chrono::steady_clock::time_point keep_alive;  // a stream: when it writes a keep-alive next
    };
    using ParkedMap = std::map<uint64_t, Parked>;
    using After = std::vector<std::function<void()>>;

    void wake();
    static std::string response_head(int status, const char* reason, const char* type, std::optional<size_t> length);
    static Outgoing chunk(std::string message, size_t counted);
    static void append(Parked& p, Outgoing o, std::chrono::steady_clock::time_point now);
    bool write_out(Parked& p, std::chrono::steady_clock::time_point now);
    void fill_stream(Parked& p, std::chrono::steady_clock::time_point now);
    void close_parked(ParkedMap::iterator it, After& after, std::chrono::steady_clock::time_point now);
    void make_room_for_stream(const std::string& client_id, std::chrono::steady_clock::time_point now);

    CancelCalls cancel_;
    std::mutex mutex_;  // records_, parked_, stopping_
    ClientRecords records_;
    bool stopping_ = false;
    ParkedMap parked_;
    size_t streams_open_ = 0;
    size_t calls_open_ = 0;
    std::set<std::string> streamless_;  // clients whose last stream ended (checked for their grace)
    // Text written or dropped, freed by the outbox thread once it has let go of the lock: freeing a
    // large answer hands its pages back to the system, which may wait on the process's other
    // memory work, and calls that answer must not wait for that.
    std::vector<Outgoing> spent_;
    uint64_t next_parked_ = 1;
    int wake_fd_ = -1;
};

}  // namespace qm
