// The loopback transport's clients: each served client's identity, its open event streams, when
// it was last seen, and the text queued for it (asynchronous replies and program events) until a
// stream of its own takes it.
//
// Text held for clients is bounded: a client's queue in number and bytes, and all queues
// together with the answers being written (held_bytes), so clients that do not read cost at most
// that bound. The oldest queued messages are dropped first, and the client's stream then starts
// with the event "events:dropped" {"count": N}; an asynchronous reply larger than a client's
// queue is replaced by an error reply for its call. Beyond kMaxClients records the longest-idle
// client without an open stream is forgotten.
// Thread-safety: none of its own; its owner (the outbox) holds one lock around every call.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>

#include "common/json.h"

namespace qm {

inline constexpr size_t kMaxClients = 64;
inline constexpr size_t kMaxQueuedPerClient = 10000;
inline constexpr size_t kMaxQueuedBytesPerClient = size_t{32} << 20;  // also the largest message queued
// Answer and event text held for all clients together: queued, or being written to a client
// (an event stream or a waiting call's HTTP answer) that may not be reading.
inline constexpr size_t kMaxHeldBytes = size_t{128} << 20;

// An event as a Server-Sent Events message.
std::string sse_message(const std::string& event, const Json& payload);

struct ClientRecord {
    std::deque<std::string> queue;
    size_t queued_bytes = 0;
    uint64_t dropped = 0;  // messages dropped since the stream last took the queue
    int streams = 0;
    std::chrono::steady_clock::time_point last_seen = std::chrono::steady_clock::now();
};

class ClientRecords {
public:
    // The record of a client, added (evicting the longest-idle one without an open stream beyond
    // kMaxClients) when it has none.
    ClientRecord& client(const std::string& id);
    // The record of a client, or null.
    ClientRecord* find(const std::string& id);

    // Queues a message, dropping the oldest ones beyond the client's count and byte limits and
    // beyond the limit of all clients together. A message larger than a client's queue, or one
    // that finds no room, is dropped itself; drops are counted for the client's marker event.
    void push(ClientRecord& c, std::string message);
    // Queues the reply of an asynchronous call. A reply larger than a client's queue is not
    // kept: the call is answered with an error that says why.
    void queue_reply(const std::string& client_id, long long call_id, std::string message);
    // Queues an event for every client with an open stream.
    void broadcast(const std::string& message);

    // Makes room for `size` more held bytes by dropping the oldest queued messages of the
    // clients that have the most waiting; false when what is being written leaves no room.
    bool make_room(size_t size);
    // Takes a client's queue for sending, led by a marker event when messages were dropped.
    // Its bytes stay held until the stream gives them back (release, or put_back).
    std::deque<std::string> take(ClientRecord& c);
    // Puts messages a stream did not send back in front of its client's queue (still held).
    void put_back(ClientRecord& c, std::string message, size_t counted);

    // Bytes held for all clients: queued, or being written to them.
    size_t held() const { return held_bytes_; }
    void hold(size_t bytes) { held_bytes_ += bytes; }
    void release(size_t bytes) { held_bytes_ -= bytes; }

private:
    void drop_oldest(ClientRecord& c);

    std::map<std::string, ClientRecord> clients_;
    size_t held_bytes_ = 0;
};

}  // namespace qm
