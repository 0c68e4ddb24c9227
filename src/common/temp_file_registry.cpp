#include "common/temp_file_registry.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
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

struct FolderSlot {
    std::atomic<int> state{kFree};
    char path[kTempFolderPathMax + 1] = {};
};

FolderSlot g_folder_slots[kTempFolderSlots];

// Takes a slot off its list; shared by files and folders (same states).
void unlist_slot(std::atomic<int>& state) {
    for (;;) {
        int expected = kListed;
        if (state.compare_exchange_strong(expected, kFree, std::memory_order_acq_rel)) return;
        if (expected == kRemoved) {
            state.store(kFree, std::memory_order_release);
            return;
        }
        if (expected != kRemoving) return;  // not ours any more
        sched_yield();  // a stop is removing it right now
    }
}

// The layout of the records getdents64 fills in.
struct DirRecord {
    unsigned long long ino;
    long long off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// Removes the entries directly in the folder `fd` (a folder among them only when empty); true
// when a pass removed something, so that another pass looks again.
bool remove_folder_entries(int fd) {
    alignas(8) char buffer[4096];
    bool removed = false;
    for (;;) {
        const long n = ::syscall(SYS_getdents64, fd, buffer, sizeof(buffer));
        if (n <= 0) break;
        for (long at = 0; at < n;) {
            const auto* record = reinterpret_cast<const DirRecord*>(buffer + at);
            const char* name = buffer + at + offsetof(DirRecord, name);
            if (record->reclen == 0) return removed;
            at += record->reclen;
            if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
            if (::unlinkat(fd, name, 0) == 0 || ::unlinkat(fd, name, AT_REMOVEDIR) == 0) removed = true;
        }
    }
    return removed;
}

// Removes the folder at `path` with the files in it; links in it are removed, not followed,
// and a link standing at `path` itself is left alone.
void remove_folder(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    // Entries removed while the folder is read may hide others: read it again until a pass
    // finds nothing more (bounded, in case something keeps adding files).
    for (int pass = 0; pass < 8; ++pass) {
        if (::lseek(fd, 0, SEEK_SET) != 0) break;
        if (!remove_folder_entries(fd)) break;
    }
    ::close(fd);
    ::rmdir(path);
}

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
    unlist_slot(g_temp_slots[index].state);
}

int list_temp_folder(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length == 0 || length > kTempFolderPathMax) return -1;
    for (std::size_t i = 0; i < kTempFolderSlots; ++i) {
        FolderSlot& slot = g_folder_slots[i];
        int expected = kFree;
        if (!slot.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) continue;
        std::memcpy(slot.path, path, length + 1);
        slot.state.store(kListed, std::memory_order_release);
        return int(i);
    }
    return -1;
}

void unlist_temp_folder(int index) {
    if (index < 0 || std::size_t(index) >= kTempFolderSlots) return;
    unlist_slot(g_folder_slots[index].state);
}

void remove_listed_temp_files() {
    const int saved = errno;
    for (TempSlot& slot : g_temp_slots) {
        int expected = kListed;
        if (!slot.state.compare_exchange_strong(expected, kRemoving, std::memory_order_acq_rel)) continue;
        ::unlinkat(slot.dir_fd, slot.name, 0);
        slot.state.store(kRemoved, std::memory_order_release);
    }
    for (FolderSlot& slot : g_folder_slots) {
        int expected = kListed;
        if (!slot.state.compare_exchange_strong(expected, kRemoving, std::memory_order_acq_rel)) continue;
        remove_folder(slot.path);
        slot.state.store(kRemoved, std::memory_order_release);
    }
    errno = saved;
}

}  // namespace qm
