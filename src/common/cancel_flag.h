// A cancel slot: a mutex around the shared flag of the operation currently running.
// An operation installs a fresh flag when it starts and polls it; cancel() sets the
// flag installed at that moment (with nothing running, nobody reads it any more).
// Thread-safety: every member may be called from any thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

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
struct ExportCancel : CancelSlot {};
struct StaticExportCancel : CancelSlot {};
struct FindCancel : CancelSlot {};

}  // namespace qm
