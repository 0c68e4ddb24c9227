/*
 * Serves cache files to the page. find_cache_file resolves both the folder and the request with
 * realpath and accepts only a regular file strictly below the folder. cache_file_mime picks the
 * content type from the extension.
 */
#include "shell/cache_files.h"

#include <climits>
#include <cstdlib>

namespace qm {

namespace fs = std::filesystem;

CacheFileLookup find_cache_file(const fs::path& cache_dir, const std::string& requested) {
    CacheFileLookup out;
    if (requested.empty() || requested.find('\0') != std::string::npos) return out;
    char root_buf[PATH_MAX];
    char file_buf[PATH_MAX];
    if (!::realpath(cache_dir.c_str(), root_buf)) return out;
    if (!::realpath(requested.c_str(), file_buf)) return out;
    std::string root = root_buf;
    // The trailing slash keeps a sibling such as /cache-old from passing the prefix test for
    // /cache.
    if (root.empty() || root.back() != '/') root += '/';
    const std::string file = file_buf;
    // A size not larger than the root's also rejects the cache folder itself.
    if (file.size() <= root.size() || file.compare(0, root.size(), root) != 0) {
        out.status = CacheFileLookup::Status::Outside;
        return out;
    }
    std::error_code ec;
    // A directory below the cache gives Missing, not Found.
    if (!fs::is_regular_file(file, ec)) return out;
    out.status = CacheFileLookup::Status::Found;
    out.real_path = file;
    return out;
}

const char* cache_file_mime(const fs::path& p) {
    const std::string ext = p.extension().string();
    if (ext == ".png") return "image/png";
    if (ext == ".json") return "application/json";
    if (ext == ".tif" || ext == ".tiff") return "image/tiff";
    if (ext == ".jpg" || ext == ".jpeg") return "image/jpeg";
    if (ext == ".webp") return "image/webp";
    return "application/octet-stream";
}

}  // namespace qm
