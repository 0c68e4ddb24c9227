// The program's temporary files that are still on their way to their place, so that a program
// asked to stop can remove them instead of leaving hidden, possibly huge files beside their
// targets. A file is known by its folder (an open descriptor that stays open while the file is
// listed) and its name in that folder. Also the program's private working folders (the shadow
// of an open Bedrock database), known by their path: a stop removes the files directly in such
// a folder (links are removed, never followed) and then the folder.
//
// The lists are fixed-size static storage without locks: listing and unlisting are safe from
// any thread; remove_listed_temp_files() only calls open, getdents64, unlinkat, close and
// atomics, so it is safe inside a signal handler. An entry listed while its list is full is
// simply not removed on a stop.
// Ownership: the caller keeps the folder descriptor open until it unlists the file; a listed
// folder belongs to its lister, who unlists it once it removed the folder itself.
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

inline constexpr std::size_t kTempFolderSlots = 32;
inline constexpr std::size_t kTempFolderPathMax = 4095;

// Lists the folder at `path` (absolute, or relative to the working folder, which must then not
// change). Answers the slot to unlist it with, or -1 when the list is full or the path too long.
int list_temp_folder(const char* path);

// Takes the folder of `slot` off the list (-1 is ignored), waiting while a stop removes it.
void unlist_temp_folder(int slot);

// Removes every listed file from its folder and every listed folder with the files in it, and
// takes them off their lists. Async-signal-safe.
void remove_listed_temp_files();

}  // namespace qm
