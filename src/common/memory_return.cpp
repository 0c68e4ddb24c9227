#include "common/memory_return.h"

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qm {

namespace {

std::atomic<std::size_t> freed_since_return{0};

// The thread that returns memory, started at the first request and alive until the process ends
// (it owns nothing that needs an orderly end).
class Returner {
public:
    void request() {
        {
            std::lock_guard lock(mutex_);
            requested_ = true;
        }
        woken_.notify_one();
    }

    static Returner& instance() {
        static Returner* returner = [] {
            auto* r = new Returner();
            std::thread([r] { r->run(); }).detach();
            return r;
        }();
        return *returner;
    }

private:
    void run() {
        pthread_setname_np(pthread_self(), "mem-return");
        for (;;) {
            {
                std::unique_lock lock(mutex_);
                woken_.wait(lock, [this] { return requested_; });
                requested_ = false;
            }
            freed_since_return.store(0, std::memory_order_relaxed);
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
            // Requests meanwhile are served by one return after the interval.
            std::this_thread::sleep_for(kReturnInterval);
        }
    }

    std::mutex mutex_;
    std::condition_variable woken_;
    bool requested_ = false;
};

}  // namespace

void return_free_memory() { Returner::instance().request(); }

void note_freed_memory(std::size_t bytes) {
    const std::size_t total = freed_since_return.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (total >= kReturnAfterBytes) {
        // One request per kReturnAfterBytes freed, not one per call past it.
        if (freed_since_return.exchange(0, std::memory_order_relaxed) >= kReturnAfterBytes) return_free_memory();
    }
}

}  // namespace qm
