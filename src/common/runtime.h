// The asynchronous runtime: worker threads for command tasks and a separate blocking pool
// for long work (file reading, decoding, rendering, world generation, exports).
// Thread-safety: every member may be called from any thread.
#pragma once

#include <functional>
#include <memory>

#include <asio/strand.hpp>
#include <asio/thread_pool.hpp>

namespace qm {

class Runtime {
public:
    Runtime(unsigned workers, unsigned blocking);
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

    asio::thread_pool::executor_type worker_executor();

    // Waits for queued work to finish and joins every thread.
    void shutdown();

private:
    asio::thread_pool workers_;
    asio::thread_pool blocking_;
    asio::strand<asio::thread_pool::executor_type> ordered_;
};

// Sizes for the running program: workers follow the core count, the blocking pool is larger
// because its tasks wait on disks and locks.
std::unique_ptr<Runtime> make_default_runtime();

}  // namespace qm
