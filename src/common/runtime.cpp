#include "common/runtime.h"

#include <algorithm>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <asio/post.hpp>

namespace qm {

struct Runtime::HeavyLane {
    unsigned lanes;
    uint64_t budget;
    std::mutex mutex;
    struct Waiting {
        uint64_t bytes;
        std::function<void()> task;
    };
    std::deque<Waiting> waiting;
    unsigned running = 0;
    uint64_t held = 0;
    bool stopping = false;
};

Runtime::Runtime(unsigned workers, unsigned blocking, unsigned heavy_lanes, uint64_t answer_budget)
    : workers_(workers),
      blocking_(blocking),
      ordered_(asio::make_strand(blocking_.get_executor())),
      heavy_(std::make_unique<HeavyLane>()) {
    // The pool keeps at least two threads beyond the heavy lanes for everything else.
    heavy_->lanes = std::clamp(heavy_lanes, 1u, blocking > 2 ? blocking - 2 : 1u);
    heavy_->budget = answer_budget;
}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<void()> task) { asio::post(workers_, std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> task) { asio::post(blocking_, std::move(task)); }

void Runtime::spawn_ordered(std::function<void()> task) { asio::post(ordered_, std::move(task)); }

bool Runtime::spawn_heavy(uint64_t bytes, std::function<void()> task) {
    {
        std::lock_guard lock(heavy_->mutex);
        if (bytes > heavy_->budget) return false;
        if (!heavy_->stopping) heavy_->waiting.push_back({bytes, std::move(task)});
    }
    task = nullptr;  // dropped when the runtime stops, outside the lock
    admit_heavy();
    return true;
}

void Runtime::admit_heavy() {
    std::lock_guard lock(heavy_->mutex);
    HeavyLane& h = *heavy_;
    if (h.stopping) return;
    // Strictly in order: a large request at the head waits for room, and those behind it wait too.
    while (!h.waiting.empty() && h.running < h.lanes && h.held + h.waiting.front().bytes <= h.budget) {
        HeavyLane::Waiting next = std::move(h.waiting.front());
        h.waiting.pop_front();
        h.running++;
        h.held += next.bytes;
        asio::post(blocking_, [this, bytes = next.bytes, task = std::move(next.task)] {
            try {
                task();
            } catch (...) {
                // a task answers its own failures; nothing may escape into the pool
            }
            {
                std::lock_guard done(heavy_->mutex);
                heavy_->running--;
                heavy_->held -= bytes;
            }
            admit_heavy();
        });
    }
}

uint64_t Runtime::answer_budget() const { return heavy_->budget; }

Runtime::HeavyLoad Runtime::heavy_load() const {
    std::lock_guard lock(heavy_->mutex);
    return {heavy_->running, heavy_->waiting.size(), heavy_->held};
}

asio::thread_pool::executor_type Runtime::worker_executor() { return workers_.get_executor(); }

void Runtime::shutdown() {
    // Heavy work that has not started is dropped (its tasks answer that they ended without one).
    std::deque<HeavyLane::Waiting> dropped;
    {
        std::lock_guard lock(heavy_->mutex);
        heavy_->stopping = true;
        dropped.swap(heavy_->waiting);
    }
    dropped.clear();
    workers_.join();
    blocking_.join();
}

std::unique_ptr<Runtime> make_default_runtime() {
    unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    return std::make_unique<Runtime>(std::max(4u, cores), 16u + 2u * cores, std::max(2u, cores / 2));
}

}  // namespace qm
