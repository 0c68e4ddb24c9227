// The program's temporary files that are still on their way to their place, so that a program
// asked to stop can remove them instead of leaving hidden, possibly huge files beside their
// targets. A file is known by its folder (an open descriptor that stays open while the file is
// listed) and its name in that folder.
//
// The list is fixed-size static storage without locks: listing and unlisting are safe from any
// thread; remove_listed_temp_files() only calls unlinkat and atomics, so it is safe inside a
// signal handler. A file listed while the list is full is simply not removed on a stop.
// Ownership: the caller keeps the folder descriptor open until it unlists the file.
#pragma once

#include <cstddef>

namespace qm {

inline constexpr std::size_t kTempFileSlots = 256;
inline constexpr std::size_t kTempFileNameMax = 255;

// Lists the file `name` in the folder `dir_fd`. Answers the slot to unlist it with, or -1 when
// the list is full or the name is too long.
int list_temp_file(int dir_fd, const char* name);

// Takes the file of `slot` off the list (a slot of -1 is ignored). When a stop is removing
// the file at that moment, waits until it is done.
void unlist_temp_file(int slot);

// Removes every listed file from its folder and takes it off the list. Async-signal-safe.
void remove_listed_temp_files();

}  // namespace qm
