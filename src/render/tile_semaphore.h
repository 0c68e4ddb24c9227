// TileRenderSemaphore: a counting semaphore that bounds how many tiles render at once.
// Permits can be waited for without holding a thread (async_acquire); a waiting request is
// handed the permit of the next release, in the order the requests came.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include <asio/post.hpp>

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
    // Posts `granted` to `executor` once a permit is held by the caller (who must release it).
    template <class Executor>
    void async_acquire(const Executor& executor, std::function<void()> granted) {
        {
            std::lock_guard lock(mutex_);
            if (available_ == 0 || !waiters_.empty()) {
                waiters_.push_back([executor, granted = std::move(granted)]() mutable {
                    asio::post(executor, std::move(granted));
                });
                return;
            }
            --available_;
        }
        asio::post(executor, std::move(granted));
    }
    void release() {
        std::function<void()> next;
        {
            std::lock_guard lock(mutex_);
            if (waiters_.empty()) {
                ++available_;
            } else {
                next = std::move(waiters_.front());
                waiters_.pop_front();
            }
        }
        if (next) {
            next();  // the permit passes straight to the waiting request
        } else {
            cv_.notify_one();
        }
    }
    int available() const {
        std::lock_guard lock(mutex_);
        return available_;
    }
    size_t waiting() const {
        std::lock_guard lock(mutex_);
        return waiters_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    int available_;
    std::deque<std::function<void()>> waiters_;
};

// One held permit, returned when the last copy of its owner lets go.
class TilePermit {
public:
    explicit TilePermit(TileRenderSemaphore& sem) : sem_(&sem) {}
    ~TilePermit() {
        if (sem_) sem_->release();
    }
    TilePermit(TilePermit&& other) noexcept : sem_(std::exchange(other.sem_, nullptr)) {}
    TilePermit(const TilePermit&) = delete;
    TilePermit& operator=(const TilePermit&) = delete;
    TilePermit& operator=(TilePermit&&) = delete;

private:
    TileRenderSemaphore* sem_;
};

}  // namespace qm
