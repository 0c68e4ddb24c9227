// Files below the application cache folder, as the page may load them (tile images):
// a requested path is served only when its real path lies below the real cache folder.
// Free functions without shared state; safe to call from any thread.
#pragma once

#include <filesystem>
#include <string>

namespace qm {

struct CacheFileLookup {
    enum class Status { Found, Missing, Outside };
    Status status = Status::Missing;
    std::filesystem::path real_path;  // set when Found
};

// Resolves `requested` (symbolic links and "..") and accepts it only when it is a regular file
// whose real path lies strictly below the real path of `cache_dir`. A missing cache folder or
// file gives Missing; anything that resolves outside gives Outside.
CacheFileLookup find_cache_file(const std::filesystem::path& cache_dir, const std::string& requested);

// The content type the page gets for a cache file, by its extension.
const char* cache_file_mime(const std::filesystem::path& file);

}  // namespace qm
