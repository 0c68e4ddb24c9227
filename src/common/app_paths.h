// Where the program keeps its own files.
#pragma once

#include <filesystem>

namespace qm {

// The per-user application cache folder: ${XDG_CACHE_HOME:-$HOME/.cache}/<application id>.
// Falls back to the system temporary folder when neither variable is set.
std::filesystem::path app_cache_dir();

}  // namespace qm
