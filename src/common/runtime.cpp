#include "common/runtime.h"

#include <algorithm>
#include <thread>

#include <asio/post.hpp>

namespace qm {

Runtime::Runtime(unsigned workers, unsigned blocking)
    : workers_(workers), blocking_(blocking), ordered_(asio::make_strand(blocking_.get_executor())) {}

Runtime::~Runtime() { shutdown(); }

void Runtime::spawn(std::function<void()> task) { asio::post(workers_, std::move(task)); }

void Runtime::spawn_blocking(std::function<void()> task) { asio::post(blocking_, std::move(task)); }

void Runtime::spawn_ordered(std::function<void()> task) { asio::post(ordered_, std::move(task)); }

asio::thread_pool::executor_type Runtime::worker_executor() { return workers_.get_executor(); }

void Runtime::shutdown() {
    workers_.join();
    blocking_.join();
}

std::unique_ptr<Runtime> make_default_runtime() {
    unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    return std::make_unique<Runtime>(std::max(4u, cores), 16u + 2u * cores);
}

}  // namespace qm
