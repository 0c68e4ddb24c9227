// The asynchronous runtime: worker threads for command tasks, a blocking pool for long work
// (file reading, decoding, rendering, world generation, exports), and the heavy lane in front
// of that pool for requests whose work or answer grows with their arguments.
//
// The heavy lane keeps such requests from taking the whole pool and the whole memory: at most
// `heavy_lanes` of them run at once, and together they hold at most `answer_budget` bytes (each
// its own estimate of what it holds while it builds its answer). The others wait in the order
// they came; one that is larger than the whole budget is refused at once. Light work never
// waits behind heavy work: it goes to the pool directly, which always keeps threads beyond the
// heavy lanes.
// Thread-safety: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

namespace qm {

// Bytes that the answers being built may hold together in the running program: with the
// transports' 128 MiB of answers not yet read, the program stays well under 1.5 GB.
inline constexpr uint64_t kDefaultAnswerBudget = uint64_t{768} << 20;

class Runtime {
public:
    Runtime(unsigned workers, unsigned blocking, unsigned heavy_lanes = 2,
            uint64_t answer_budget = kDefaultAnswerBudget);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    // Runs `task` on a worker thread.
    void spawn(std::function<void()> task);
    // Runs `task` on the blocking pool.
    void spawn_blocking(std::function<void()> task);
    // Runs `task` on the blocking pool after every task handed in here before it has ended:
    // one at a time, in the order they came.
    void spawn_ordered(std::function<void()> task);
    // Runs `task` on the blocking pool in the heavy lane, holding `bytes` of the answer budget
    // until it returns; it waits (in order of arrival) while the lanes are taken or the budget
    // has no room. False, with the task dropped, when `bytes` exceed the whole budget.
    bool spawn_heavy(uint64_t bytes, std::function<void()> task);

    uint64_t answer_budget() const;
    // Heavy tasks running and waiting, and the budget bytes they hold (for tests and logs).
    struct HeavyLoad {
        unsigned running = 0;
        size_t waiting = 0;
        uint64_t bytes = 0;
    };
    HeavyLoad heavy_load() const;

    asio::thread_pool::executor_type worker_executor();

    // Drops heavy work that waits for its place, waits for the rest to finish and joins every
    // thread. Heavy work handed in afterwards is dropped too.
    void shutdown();

private:
    struct HeavyLane;
    void admit_heavy();

    asio::thread_pool workers_;
    asio::thread_pool blocking_;
    asio::strand<asio::thread_pool::executor_type> ordered_;
    std::unique_ptr<HeavyLane> heavy_;
};

// Sizes for the running program: workers follow the core count, the blocking pool is larger
// because its tasks wait on disks and locks, and half the cores (at least 2) run heavy work.
std::unique_ptr<Runtime> make_default_runtime();

}  // namespace qm
