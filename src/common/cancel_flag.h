// A cancel slot: a mutex around the shared flag of the operation currently running.
// An operation installs a fresh flag when it starts and polls it; cancel() sets the
// flag installed at that moment (with nothing running, nobody reads it any more).
// Thread-safety: every member may be called from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace qm {

using CancelToken = std::shared_ptr<std::atomic<bool>>;

class CancelSlot {
public:
    CancelToken install() {
        auto fresh = std::make_shared<std::atomic<bool>>(false);
        std::lock_guard lock(mutex_);
        flag_ = fresh;
        return fresh;
    }
    void cancel() {
        std::lock_guard lock(mutex_);
        flag_->store(true);
    }
    CancelToken current() const {
        std::lock_guard lock(mutex_);
        return flag_;
    }

private:
    mutable std::mutex mutex_;
    CancelToken flag_ = std::make_shared<std::atomic<bool>>(false);
};

// The three slots of the managed state; distinct types so that each is registered once.

// The world-map export's slot also admits one export at a time: `try_begin` installs a fresh
// flag only while no export holds the slot, and the export lets go with `end`. A refused start
// leaves the running export's flag in place, so cancelling still reaches it.
class ExportCancel : public CancelSlot {
public:
    std::optional<CancelToken> try_begin() {
        std::lock_guard lock(busy_mutex_);
        if (busy_) return std::nullopt;
        busy_ = true;
        return install();
    }
    void end() {
        std::lock_guard lock(busy_mutex_);
        busy_ = false;
    }

private:
    std::mutex busy_mutex_;
    bool busy_ = false;
};
struct StaticExportCancel : CancelSlot {};
struct FindCancel : CancelSlot {};

}  // namespace qm
