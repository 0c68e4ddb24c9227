// The tile trace log: with QUILLMERE_TILE_TRACE set (any value), tile serving, rendering and
// invalidation append lines "<unix ms> <text>" to /tmp/quillmere-tile-trace.log, which is
// emptied at the first line of each run. Every failure is silent.
// Safe to call from any thread (one lock around the log file).
#pragma once

#include <filesystem>
#include <string_view>

namespace qm {

inline constexpr const char* kTileTracePath = "/tmp/quillmere-tile-trace.log";

// Appends one line when tracing is on. Never fails.
void tile_trace(std::string_view text);

// Whether tracing is on (reads the environment at the first call of either function).
bool tile_trace_enabled();

namespace detail {
// Opens a trace file safely: no link is followed, a file of another user or anything but a
// regular file is refused, and the file is emptied. Returns the descriptor or -1.
int open_trace_file(const std::filesystem::path& path);
}  // namespace detail

}  // namespace qm
