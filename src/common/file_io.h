// Reading and writing the program's files: a whole file into memory, a file replaced
// atomically (a temporary file renamed into place), and a file's modification time. Every
// module reads and writes files through these. Files are opened non-blocking, so a named pipe
// in place of a world file reads as empty instead of stalling the reader.
// Free functions without shared state; safe to call from any thread (concurrent atomic writes
// of one path leave one whole file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "common/bytes.h"
#include "common/result.h"

namespace qm {

// Reads a whole file. Error: the operating system's text for the open or read that failed
// (a folder in place of the file included).
Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path);

// The same without the reason: none when the file cannot be opened or read.
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path);
// The same for large files read often (region files): the buffer is not cleared before the
// file is read into it.
std::optional<FileBytes> read_whole_file_uncleared(const std::filesystem::path& path);
// The same (uncleared) with the operating system's text ("Permission denied", "Is a directory")
// when the file cannot be opened or read.
Result<FileBytes> read_whole_file_or_error(const std::filesystem::path& path);

// Writes `bytes` to a new file beside `path` and renames it into place, so readers see either
// the old file or the whole new one. Creates missing parent folders.
Status write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// Last modification in whole Unix seconds (following links); 0 when unreadable or before 1970.
std::uint64_t file_mtime_secs(const std::filesystem::path& path);

}  // namespace qm
