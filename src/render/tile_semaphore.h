// TileRenderSemaphore: a counting semaphore that bounds how many tiles render at once.
#pragma once

#include <condition_variable>
#include <mutex>

namespace qm {

class TileRenderSemaphore {
public:
    static constexpr int kPermits = 4;

    explicit TileRenderSemaphore(int permits = kPermits) : available_(permits) {}

    void acquire() {
        std::unique_lock lock(mutex_);
        cv_.wait(lock, [&] { return available_ > 0; });
        --available_;
    }
    bool try_acquire() {
        std::lock_guard lock(mutex_);
        if (available_ == 0) return false;
        --available_;
        return true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            ++available_;
        }
        cv_.notify_one();
    }
    int available() const {
        std::lock_guard lock(mutex_);
        return available_;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    int available_;
};

}  // namespace qm
