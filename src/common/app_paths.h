// Where the program keeps its own files: the application identifier and the per-user cache
// folder named after it. Reads the environment only; safe to call from any thread.
#pragma once

#include <filesystem>

namespace qm {

// Names the per-user cache folder; chosen once, never changed (tile caches live below it).
inline constexpr const char* kAppIdentifier = "io.quillmere.desktop";

// The per-user application cache folder: ${XDG_CACHE_HOME:-$HOME/.cache}/<application id>.
// Falls back to the system temporary folder when neither variable is set.
std::filesystem::path app_cache_dir();

}  // namespace qm
