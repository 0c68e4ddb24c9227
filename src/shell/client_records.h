// The loopback transport's clients: each served client's identity, its open event streams, when
// it was last seen, and the text held for it: queued (asynchronous replies and program events)
// until a stream of its own takes it, or being written to it (by its streams, or as the answers
// of its waiting calls).
//
// Text held for clients is bounded: each client's in number (kMaxQueuedPerClient queued) and in
// bytes (kMaxQueuedBytesPerClient queued and being written together, for every client, the
// nameless one and waiting calls too; only the answer of a waiting call of a client that holds
// nothing else may be larger), and all clients' together (kMaxHeldBytes), so clients that do
// not read cost at most that bound and a slow reader fills only its own part. The oldest
// queued messages are dropped first. A dropped reply is not lost: its call is answered with an
// error reply that says why, sent before the rest of the queue when a stream takes it; a dropped
// event is counted, and the client's stream then starts with "events:dropped" {"count": N}.
//
// Records: beyond kMaxClients records the longest-idle client that has no open stream and no text
// being written is forgotten, except a client that had a stream and lost it less than
// kClientGoneGrace ago (a page reconnecting): such records are kept up to kMaxClientRecords.
// Thread-safety: none of its own; its owner (the outbox) holds one lock around every call.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

#include "common/json.h"

namespace qm {

inline constexpr size_t kMaxClients = 64;
inline constexpr size_t kMaxClientRecords = 1024;
inline constexpr size_t kMaxQueuedPerClient = 10000;
// Text held for one client, queued and being written; also the largest message queued.
inline constexpr size_t kMaxQueuedBytesPerClient = size_t{32} << 20;
// Answer and event text held for all clients together: queued, or being written to a client
// (an event stream or a waiting call's HTTP answer) that may not be reading.
inline constexpr size_t kMaxHeldBytes = size_t{128} << 20;
// A client whose last event stream ended and that opens none again (nor calls) within this
// time is gone.
inline constexpr auto kClientGoneGrace = std::chrono::seconds(6);

// An event as a Server-Sent Events message.
std::string sse_message(const std::string& event, const Json& payload);

// A message held for a client: an event, or the reply of an asynchronous call.
struct HeldMessage {
    std::string text;
    std::optional<long long> call;  // set for a reply
};

struct ClientRecord {
    std::deque<HeldMessage> queue;
    size_t queued_bytes = 0;
    size_t writing_bytes = 0;  // taken by its streams or answering its waiting calls, not yet written
    uint64_t dropped = 0;      // events dropped since the stream last took the queue
    // Replies dropped since then, answered with an error when a stream takes the queue.
    struct FailedReply {
        long long call;
        size_t size;
        const char* why;
    };
    std::deque<FailedReply> failed;
    int streams = 0;
    bool had_stream = false;
    std::chrono::steady_clock::time_point stream_ended;  // when its last stream ended
    std::optional<std::chrono::steady_clock::time_point> last_call;  // of a call answered on its stream
    std::chrono::steady_clock::time_point last_seen = std::chrono::steady_clock::now();
};

class ClientRecords {
public:
    // The record of a client, added when it has none (see Records above).
    ClientRecord& client(const std::string& id);
    // The record of a client, or null.
    ClientRecord* find(const std::string& id);

    // Queues a message (a reply when `call` is set), dropping the oldest ones beyond the client's
    // limits and beyond the limit of all clients together. A message that still finds no room is
    // dropped itself.
    void push(ClientRecord& c, std::string message, std::optional<long long> call = std::nullopt);
    // Queues an event for every client with an open stream.
    void broadcast(const std::string& message);

    // Why an answer of `size` bytes for a waiting call of `c` cannot be held, or none: then it is
    // held (counted until release).
    std::optional<std::string> hold_answer(ClientRecord& c, size_t size);

    // Takes a client's queue for writing, led by a marker event when events were dropped and by
    // an error reply for each dropped reply. Its bytes count as being written until released
    // (or put back).
    std::deque<HeldMessage> take(ClientRecord& c);
    // Puts a message a stream did not write back in front of its client's queue.
    void put_back(ClientRecord& c, HeldMessage message, size_t counted);
    // `bytes` of what was being written to a client were written, or will never be.
    void release(const std::string& client, size_t bytes);

    // Bytes held for all clients: queued, or being written to them.
    size_t held() const { return held_bytes_; }
    // Bytes of all clients being written to them now (queued text can still give way).
    size_t writing() const {
        size_t bytes = 0;
        for (const auto& entry : clients_) bytes += entry.second.writing_bytes;
        return bytes;
    }

private:
    bool make_room(size_t size);
    void drop_oldest(ClientRecord& c, const char* why);
    void fail(ClientRecord& c, std::optional<long long> call, size_t size, const char* why);
    bool evictable(const ClientRecord& c, std::chrono::steady_clock::time_point now, bool in_grace_too) const;

    std::map<std::string, ClientRecord> clients_;
    size_t held_bytes_ = 0;
};

}  // namespace qm
