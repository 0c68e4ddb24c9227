// A cancel slot: a mutex around the shared flag of the operation currently running, one per
// client (as its transport names it; "" for the window's page and for nameless clients). An
// operation installs a fresh flag for its client when it starts and polls it; cancel() sets the
// flag that the client's operation installed (with nothing of that client running, nobody reads
// it any more), and reaches no other client's. An operation that ends lets its flag go.
// Thread-safety: every member may be called from any thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace qm {

using CancelToken = std::shared_ptr<std::atomic<bool>>;

class CancelSlot {
public:
    CancelToken install(const std::string& client = {}) {
        auto fresh = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard lock(mutex_);
        flags_[client] = fresh;
        return fresh;
    }
    void cancel(const std::string& client = {}) {
        std::lock_guard lock(mutex_);
        auto it = flags_.find(client);
        if (it != flags_.end()) it->second->store(true);
    }
    // The client's flag installed last (one that nobody reads when it has none running).
    CancelToken current(const std::string& client = {}) {
        std::lock_guard lock(mutex_);
        CancelToken& flag = flags_[client];
        if (!flag) flag = std::make_shared<std::atomic<bool>>(false);
        return flag;
    }
    // The operation of `token` has ended: the slot forgets it, unless a later one replaced it.
    void release(const std::string& client, const CancelToken& token) {
        std::lock_guard lock(mutex_);
        auto it = flags_.find(client);
        if (it != flags_.end() && it->second == token) flags_.erase(it);
    }

private:
    std::mutex mutex_;
    std::map<std::string, CancelToken> flags_;
};

// The three slots of the managed state; distinct types so that each is registered once.

// The slot of an export also admits one export at a time: `try_begin` installs a fresh flag for
// its client only while no export holds the slot, and the export lets go with `end`. A refused
// start leaves the running export's flag in place, so cancelling still reaches it.
class ExportCancel : public CancelSlot {
public:
    std::optional<CancelToken> try_begin(const std::string& client = {}) {
        std::lock_guard lock(busy_mutex_);
        if (busy_) return std::nullopt;
        busy_ = true;
        busy_client_ = client;
        busy_token_ = install(client);
        return busy_token_;
    }
    void end() {
        std::lock_guard lock(busy_mutex_);
        if (busy_token_) release(busy_client_, busy_token_);
        busy_token_.reset();
        busy_ = false;
    }

private:
    std::mutex busy_mutex_;
    bool busy_ = false;
    std::string busy_client_;
    CancelToken busy_token_;
};
struct StaticExportCancel : ExportCancel {};
struct FindCancel : CancelSlot {};

}  // namespace qm
