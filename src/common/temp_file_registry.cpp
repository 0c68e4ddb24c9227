#include "common/temp_file_registry.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace qm {

namespace {

// A slot's life: free -> filling -> listed -> (free | removing -> removed -> free).
enum SlotState : int { kFree = 0, kFilling = 1, kListed = 2, kRemoving = 3, kRemoved = 4 };

struct TempSlot {
    std::atomic<int> state{kFree};
    int dir_fd = -1;
    char name[kTempFileNameMax + 1] = {};
};

static_assert(std::atomic<int>::is_always_lock_free, "the stop path needs lock-free atomics");

TempSlot g_temp_slots[kTempFileSlots];

}  // namespace

int list_temp_file(int dir_fd, const char* name) {
    const std::size_t length = std::strlen(name);
    if (length > kTempFileNameMax || dir_fd < 0) return -1;
    for (std::size_t i = 0; i < kTempFileSlots; ++i) {
        TempSlot& slot = g_temp_slots[i];
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) continue;
        slot.dir_fd = dir_fd;
        std::memcpy(slot.name, name, length + 1);
        slot.state.store(kListed, std::memory_order_release);
        return int(i);
    }
    return -1;
}

void unlist_temp_file(int index) {
    if (index < 0 || std::size_t(index) >= kTempFileSlots) return;
    TempSlot& slot = g_temp_slots[index];
    for (;;) {
        int expected = kListed;
        if (slot.state.compare_exchange_strong(expected, kFree, std::memory_order_acq_rel)) return;
        if (expected == kRemoved) {
            slot.state.store(kFree, std::memory_order_release);
            return;
        }
        if (expected != kRemoving) return;  // not ours any more
        sched_yield();  // a stop is removing the file right now
    }
}

void remove_listed_temp_files() {
    const int saved = errno;
    for (TempSlot& slot : g_temp_slots) {
        int expected = kListed;
        if (!slot.state.compare_exchange_strong(expected, kRemoving, std::memory_order_acq_rel)) continue;
        ::unlinkat(slot.dir_fd, slot.name, 0);
        slot.state.store(kRemoved, std::memory_order_release);
    }
    errno = saved;
}

}  // namespace qm
