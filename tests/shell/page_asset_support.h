// Test support for the page's asset route (cache files the page loads by path): paths encoded
// as the page encodes them, and a cache folder holding a tile, with a secret file outside it and
// a link from inside the cache folder to that secret.
#pragma once

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace qm::test {

// As the page's encodeURIComponent.
inline std::string encode_uri_component(const std::string& in) {
    std::string out;
    char buf[4];
    for (unsigned char ch : in) {
        if (std::isalnum(ch) || std::strchr("-_.!~*'()", ch)) {
            out.push_back(static_cast<char>(ch));
        } else {
            std::snprintf(buf, sizeof buf, "%%%02X", ch);
            out += buf;
        }
    }
    return out;
}

// Writes `tile` (a file below the cache folder `cache`, its folders made as needed) and `secret`
// (a file outside it), and makes `cache`/tile-cache/link.png a link to the secret.
inline void write_asset_cache(const std::filesystem::path& cache, const std::filesystem::path& tile,
                              const std::string& tile_bytes, const std::filesystem::path& secret,
                              const std::string& secret_bytes) {
    std::filesystem::create_directories(tile.parent_path());
    std::filesystem::create_directories(cache / "tile-cache");
    std::ofstream(tile, std::ios::binary) << tile_bytes;
    std::ofstream(secret, std::ios::binary) << secret_bytes;
    std::filesystem::create_symlink(secret, cache / "tile-cache" / "link.png");
}

}  // namespace qm::test
