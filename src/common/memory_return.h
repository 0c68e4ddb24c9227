// Giving freed heap memory back to the system. The C library's allocator keeps what a thread
// frees in that thread's arena for later use, and a burst of large answers built on several
// pool threads leaves each arena at its peak: the process stays at its largest size long
// after the answers are gone. Here the free pages of every arena are handed back after large
// amounts were freed (large answers, cache evictions).
//
// The return walks every arena's free blocks, each arena locked while it is walked, so every
// thread that allocates meanwhile waits for it: it runs on a thread of its own, never on the
// thread that freed (a worker answering a call, or the thread that dispatches light calls), and
// at most once per kReturnInterval however much is freed, so that a steady stream of large
// answers costs one walk now and then instead of one per answer.
// Thread-safety: callable from any thread; one return runs at a time.
#pragma once

#include <chrono>
#include <cstddef>

namespace qm {

// Freed bytes that make a return worth its cost (a walk over the arenas' free blocks).
inline constexpr std::size_t kReturnAfterBytes = std::size_t{32} << 20;
// The shortest time between two returns.
inline constexpr auto kReturnInterval = std::chrono::milliseconds(1000);

// Asks for the free pages of every arena to be handed back to the system soon (on the return's
// own thread, kReturnInterval after the one before at the earliest); does not wait for it.
void return_free_memory();
// Counts `bytes` as just freed; once kReturnAfterBytes or more were counted since the last
// return, asks for one.
void note_freed_memory(std::size_t bytes);

}  // namespace qm
