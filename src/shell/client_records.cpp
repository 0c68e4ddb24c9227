#include "shell/client_records.h"

namespace qm {

std::string sse_message(const std::string& event, const Json& payload) {
    return "event: " + event + "\ndata: " + payload.dump() + "\n\n";
}

ClientRecord& ClientRecords::client(const std::string& id) {
    auto it = clients_.find(id);
    if (it != clients_.end()) return it->second;
    if (clients_.size() >= kMaxClients) {
        auto victim = clients_.end();
        for (auto c = clients_.begin(); c != clients_.end(); ++c) {
            if (c->second.streams == 0 && (victim == clients_.end() || c->second.last_seen < victim->second.last_seen))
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

void ClientRecords::drop_oldest(ClientRecord& c) {
    const size_t size = c.queue.front().size();
    c.queued_bytes -= size;
    held_bytes_ -= size;
    c.queue.pop_front();
    c.dropped++;
}

bool ClientRecords::make_room(size_t size) {
    while (held_bytes_ + size > kMaxHeldBytes) {
        ClientRecord* fullest = nullptr;
        for (auto& [id, c] : clients_) {
            if (!c.queue.empty() && (fullest == nullptr || c.queued_bytes > fullest->queued_bytes)) fullest = &c;
        }
        if (fullest == nullptr) return false;
        drop_oldest(*fullest);
    }
    return true;
}

void ClientRecords::push(ClientRecord& c, std::string message) {
    if (message.size() > kMaxQueuedBytesPerClient) {
        c.dropped++;
        return;
    }
    while (!c.queue.empty() && (c.queue.size() >= kMaxQueuedPerClient ||
                                c.queued_bytes + message.size() > kMaxQueuedBytesPerClient)) {
        drop_oldest(c);
    }
    if (!make_room(message.size())) {
        c.dropped++;
        return;
    }
    c.queued_bytes += message.size();
    held_bytes_ += message.size();
    c.queue.push_back(std::move(message));
}

void ClientRecords::queue_reply(const std::string& client_id, long long call_id, std::string message) {
    if (message.size() > kMaxQueuedBytesPerClient) {
        const size_t size = message.size();
        std::string().swap(message);
        Json refused = Json::object();
        refused["call"] = call_id;
        refused["ok"] = false;
        refused["error"] = "The answer of " + std::to_string(size) + " bytes is larger than the " +
                           std::to_string(kMaxQueuedBytesPerClient) + " bytes kept for a client";
        message = sse_message("invoke:reply", refused);
    }
    push(client(client_id), std::move(message));
}

void ClientRecords::broadcast(const std::string& message) {
    for (auto& [id, c] : clients_) {
        if (c.streams > 0) push(c, message);
    }
}

std::deque<std::string> ClientRecords::take(ClientRecord& c) {
    std::deque<std::string> out;
    out.swap(c.queue);
    c.queued_bytes = 0;
    if (c.dropped > 0) {
        Json marker = Json::object();
        marker["count"] = c.dropped;
        out.push_front(sse_message("events:dropped", marker));
        held_bytes_ += out.front().size();
        c.dropped = 0;
    }
    return out;
}

void ClientRecords::put_back(ClientRecord& c, std::string message, size_t counted) {
    c.queued_bytes += counted;
    c.queue.push_front(std::move(message));
}

}  // namespace qm
