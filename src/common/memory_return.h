// Giving freed heap memory back to the system. The C library's allocator keeps what a thread
// frees in that thread's arena for later use, and a burst of large answers built on several
// pool threads leaves each arena at its peak: the process stays at its largest size long
// after the answers are gone. Here the free pages of every arena are handed back after large
// amounts were freed (large answers, cache evictions).
// Thread-safety: callable from any thread; one return runs at a time (a call meanwhile returns
// at once, the running one covers it).
#pragma once

#include <cstddef>

namespace qm {

// Freed bytes that make a return worth its cost (a walk over the arenas' free blocks).
inline constexpr std::size_t kReturnAfterBytes = std::size_t{32} << 20;

// Hands the free pages of every arena back to the system now.
void return_free_memory();
// Counts `bytes` as just freed; once kReturnAfterBytes or more were counted since the last
// return, returns the free pages.
void note_freed_memory(std::size_t bytes);

}  // namespace qm
