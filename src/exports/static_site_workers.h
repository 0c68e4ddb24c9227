// Running the independent pieces of a site export (tiles, tile groups) on several threads: a
// fixed number of threads take the next index until all are done or a stop is asked for; and
// the heartbeat that keeps progress coming while one long piece runs.
// Thread-safety: `work` runs concurrently for distinct indices and must guard what it shares.
// A heartbeat calls its function from its own thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qm {

// The threads a site export uses: every core the machine offers (at least one).
inline unsigned site_export_threads() { return std::max(1u, std::thread::hardware_concurrency()); }

// Calls work(i) for i in [0, count) on up to `threads` threads (the caller's among them) and
// returns once every started call has returned. A call that returns false stops the others from
// taking further indices.
inline void parallel_indices(size_t count, unsigned threads, const std::function<bool(size_t)>& work) {
    std::atomic<size_t> next{0};
    std::atomic<bool> stop{false};
    auto run = [&] {
        while (!stop.load(std::memory_order_relaxed)) {
            const size_t i = next.fetch_add(1);
            if (i >= count) return;
            if (!work(i)) stop.store(true);
        }
    };
    const size_t extra = std::min<size_t>(count, std::max(1u, threads)) - (count > 0 ? 1 : 0);
    std::vector<std::thread> pool;
    pool.reserve(extra);
    for (size_t t = 0; t < extra; ++t) pool.emplace_back(run);
    run();
    for (auto& t : pool) t.join();
}

// Calls `beat` every `period` on a thread of its own until destroyed; the destructor waits for
// a running call and no call starts after it. `beat` decides itself whether anything is due.
class Heartbeat {
public:
    Heartbeat(std::chrono::milliseconds period, std::function<void()> beat)
        : period_(period), beat_(std::move(beat)), thread_([this] { loop(); }) {}
    ~Heartbeat() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    Heartbeat(const Heartbeat&) = delete;
    Heartbeat& operator=(const Heartbeat&) = delete;

private:
    void loop() {
        std::unique_lock lock(mutex_);
        while (!wake_.wait_for(lock, period_, [this] { return stopping_; })) {
            lock.unlock();
            beat_();
            lock.lock();
        }
    }

    std::chrono::milliseconds period_;
    std::function<void()> beat_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once the members above exist
};

}  // namespace qm
