/*
 * Keeps a queue of server-sent-event messages for each client, held under per-client count and
 * byte limits and an overall byte limit; held_bytes_ counts queued and writing bytes together.
 * push and broadcast queue messages, dropping older ones or recording refusals. take hands the
 * queue, its refusals and a dropped marker to the writer, turning queued bytes into writing bytes.
 * put_back returns an unsent message, and release subtracts written bytes.
 */
#include "shell/client_records.h"

namespace qm {

namespace {

constexpr const char* kTooLarge = "is larger than the bytes kept for a client";
constexpr const char* kClientFull = "did not fit beside what this client has not read yet";
constexpr const char* kRoomFull = "did not fit beside the answers that clients have not read yet";
constexpr const char* kPushedOut = "was dropped for newer messages while this client did not read";

std::string refused_text(size_t size, const char* why) {
    // why is compared by address, so only these constants pick their texts; kRoomFull reports the
    // overall limit, the others the per-client one.
    if (why == kTooLarge) {
        return "The answer of " + std::to_string(size) + " bytes is larger than the " +
               std::to_string(kMaxQueuedBytesPerClient) + " bytes kept for a client";
    }
    return "The answer of " + std::to_string(size) + " bytes " + why + " (at most " +
           std::to_string(why == kRoomFull ? kMaxHeldBytes : kMaxQueuedBytesPerClient) + " bytes); try again";
}

std::string refused_reply(const ClientRecord::FailedReply& f) {
    Json refused = Json::object();
    refused["call"] = f.call;
    refused["ok"] = false;
    refused["error"] = refused_text(f.size, f.why);
    return sse_message("invoke:reply", refused);
}

}  // namespace

std::string sse_message(const std::string& event, const Json& payload) {
    return "event: " + event + "\ndata: " + payload.dump() + "\n\n";
}

// Open streams or bytes in writing protect a record. One that never had a stream may go at once;
// one that had waits kClientGoneGrace from last_seen unless in_grace_too.
bool ClientRecords::evictable(const ClientRecord& c, std::chrono::steady_clock::time_point now,
                              bool in_grace_too) const {
    if (c.streams > 0 || c.writing_bytes > 0) return false;
    return in_grace_too || !c.had_stream || now - c.last_seen >= kClientGoneGrace;
}

ClientRecord& ClientRecords::client(const std::string& id) {
    auto it = clients_.find(id);
    if (it != clients_.end()) return it->second;
    // The least recently seen evictable record makes room; at kMaxClientRecords, records in grace
    // qualify too. When none qualifies the map grows anyway. An evictable record has no writing
    // bytes, so only its queued bytes leave the total.
    if (clients_.size() >= kMaxClients) {
        const auto now = std::chrono::steady_clock::now();
        const bool in_grace_too = clients_.size() >= kMaxClientRecords;
        auto victim = clients_.end();
        for (auto c = clients_.begin(); c != clients_.end(); ++c) {
            if (evictable(c->second, now, in_grace_too) &&
                (victim == clients_.end() || c->second.last_seen < victim->second.last_seen))
                victim = c;
        }
        if (victim != clients_.end()) {
            held_bytes_ -= victim->second.queued_bytes;
            clients_.erase(victim);
        }
    }
    return clients_[id];
}

ClientRecord* ClientRecords::find(const std::string& id) {
    auto it = clients_.find(id);
    return it == clients_.end() ? nullptr : &it->second;
}

void ClientRecords::fail(ClientRecord& c, std::optional<long long> call, size_t size, const char* why) {
    // Only a message with a call id gets a refusal reply, and only while fewer than
    // kMaxQueuedPerClient are kept; the rest only raise dropped.
    if (call && c.failed.size() < kMaxQueuedPerClient) {
        c.failed.push_back({*call, size, why});
    } else {
        c.dropped++;
    }
}

void ClientRecords::drop_oldest(ClientRecord& c, const char* why) {
    HeldMessage& front = c.queue.front();
    const size_t size = front.text.size();
    c.queued_bytes -= size;
    held_bytes_ -= size;
    fail(c, front.call, size, why);
    c.queue.pop_front();
}

// Makes room for `size` more held bytes by dropping the oldest queued messages of the clients
// that have the most waiting; false when what is being written leaves no room.
bool ClientRecords::make_room(size_t size) {
    // Only queued messages can be dropped, so writing bytes alone can make this fail.
    while (held_bytes_ + size > kMaxHeldBytes) {
        ClientRecord* fullest = nullptr;
        for (auto& [id, c] : clients_) {
            if (!c.queue.empty() && (fullest == nullptr || c.queued_bytes > fullest->queued_bytes)) fullest = &c;
        }
        if (fullest == nullptr) return false;
        drop_oldest(*fullest, kRoomFull);
    }
    return true;
}

void ClientRecords::push(ClientRecord& c, std::string message, std::optional<long long> call) {
    const size_t size = message.size();
    // Order: oversized messages are refused, then this client's oldest messages make way, then its
    // writing bytes are checked, then other clients are trimmed. With writing at 60% of the client
    // limit, 30% queued and 20% arriving, old messages go until at most 20% stays queued.
    if (size > kMaxQueuedBytesPerClient) return fail(c, call, size, kTooLarge);
    while (!c.queue.empty() && (c.queue.size() >= kMaxQueuedPerClient ||
                                c.queued_bytes + c.writing_bytes + size > kMaxQueuedBytesPerClient)) {
        drop_oldest(c, kPushedOut);
    }
    if (c.writing_bytes + size > kMaxQueuedBytesPerClient) return fail(c, call, size, kClientFull);
    if (!make_room(size)) return fail(c, call, size, kRoomFull);
    c.queued_bytes += size;
    held_bytes_ += size;
    c.queue.push_back(HeldMessage{std::move(message), call});
}

void ClientRecords::broadcast(const std::string& message) {
    for (auto& [id, c] : clients_) {
        if (c.streams > 0) push(c, message);
    }
}

std::optional<std::string> ClientRecords::hold_answer(ClientRecord& c, size_t size) {
    const size_t before = c.queued_bytes + c.writing_bytes;
    // A client holding nothing may take an answer of any size the overall room allows; refusals
    // come back as text, not as failed replies.
    if (before > 0 && before + size > kMaxQueuedBytesPerClient) return refused_text(size, kClientFull);
    if (!make_room(size)) return refused_text(size, kRoomFull);
    c.writing_bytes += size;
    held_bytes_ += size;
    return std::nullopt;
}

std::deque<HeldMessage> ClientRecords::take(ClientRecord& c) {
    std::deque<HeldMessage> out;
    out.swap(c.queue);
    c.writing_bytes += c.queued_bytes;
    c.queued_bytes = 0;
    // Walking backwards with push_front keeps refusals in order before the queue, with the dropped
    // marker first; these texts are new, so both counts grow.
    for (auto f = c.failed.rbegin(); f != c.failed.rend(); ++f) {
        out.push_front(HeldMessage{refused_reply(*f), f->call});
        c.writing_bytes += out.front().text.size();
        held_bytes_ += out.front().text.size();
    }
    c.failed.clear();
    if (c.dropped > 0) {
        Json marker = Json::object();
        marker["count"] = c.dropped;
        out.push_front(HeldMessage{sse_message("events:dropped", marker), std::nullopt});
        c.writing_bytes += out.front().text.size();
        held_bytes_ += out.front().text.size();
        c.dropped = 0;
    }
    return out;
}

void ClientRecords::put_back(ClientRecord& c, HeldMessage message, size_t counted) {
    // counted must be what the message counted as writing; held_bytes_ does not change.
    c.writing_bytes -= counted;
    c.queued_bytes += counted;
    c.queue.push_front(std::move(message));
}

void ClientRecords::release(const std::string& client, size_t bytes) {
    if (bytes == 0) return;
    held_bytes_ -= bytes;
    if (ClientRecord* c = find(client)) c->writing_bytes -= bytes;
}

}  // namespace qm
