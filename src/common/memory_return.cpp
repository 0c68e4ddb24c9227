#include "common/memory_return.h"

#include <atomic>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qm {

namespace {

std::atomic<std::size_t> freed_since_return{0};
std::atomic<bool> returning{false};

}  // namespace

void return_free_memory() {
    if (returning.exchange(true, std::memory_order_acquire)) return;
    freed_since_return.store(0, std::memory_order_relaxed);
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
    returning.store(false, std::memory_order_release);
}

void note_freed_memory(std::size_t bytes) {
    const std::size_t total = freed_since_return.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (total >= kReturnAfterBytes) return_free_memory();
}

}  // namespace qm
