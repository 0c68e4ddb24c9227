/*
 * Picks the per-user cache folder for kAppIdentifier: XDG_CACHE_HOME when absolute, else
 * HOME/.cache when HOME is absolute, else the system temporary directory.
 */
#include "common/app_paths.h"

#include <cstdlib>

namespace qm {

std::filesystem::path app_cache_dir() {
    namespace fs = std::filesystem;
    fs::path base;
    // An unset, empty or relative variable is passed over for the next choice.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home == '/') {
        base = fs::path(home) / ".cache";
    } else {
        base = fs::temp_directory_path();
    }
    return base / kAppIdentifier;
}

}  // namespace qm
