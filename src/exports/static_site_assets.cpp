#include "exports/static_site_assets.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace qm {

namespace fs = std::filesystem;

namespace {

std::string slashed(std::string_view path) {
    std::string out(path);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// Writes `bytes` to a temporary file beside `target` and renames it over `target`.
// Returns the system's text of the step that failed, or an empty text.
std::string replace_file(const fs::path& target, std::span<const std::uint8_t> bytes) {
    std::string name = ".";
    name.append(target.filename().string()).append(".").append(std::to_string(::getpid())).append(".tmp");
    const fs::path tmp = target.parent_path() / name;
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return std::strerror(errno);
    std::size_t done = 0;
    std::string why;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = n < 0 ? std::strerror(errno) : "short write";
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && why.empty()) why = std::strerror(errno);
    if (why.empty() && ::rename(tmp.c_str(), target.c_str()) != 0) why = std::strerror(errno);
    if (!why.empty()) ::unlink(tmp.c_str());
    return why;
}

}  // namespace

const ViewerAssetFile* find_viewer_asset(std::span<const ViewerAssetFile> files, std::string_view path) {
    const std::string key = slashed(path);
    const auto it = std::lower_bound(files.begin(), files.end(), key,
                                     [](const ViewerAssetFile& f, const std::string& k) { return f.path < k; });
    return it != files.end() && it->path == key ? &*it : nullptr;
}

Status write_viewer_assets(const fs::path& output_dir, const ViewerAssets& assets) {
    for (const std::string_view rel : assets.write_order) {
        const ViewerAssetFile* file = find_viewer_asset(assets.files, rel);
        if (!file) return fail("Embedded static-site asset vanished mid-extract: " + std::string(rel));
        const fs::path target = output_dir / fs::path(slashed(rel));
        const fs::path parent = target.parent_path();
        if (!parent.empty()) {
            std::error_code ec;
            fs::create_directories(parent, ec);
            if (!ec && !fs::is_directory(parent, ec)) ec = std::make_error_code(std::errc::not_a_directory);
            if (ec) return fail("Couldn't create " + parent.string() + ": " + ec.message());
        }
        const std::string why = replace_file(target, file->bytes);
        if (!why.empty()) return fail("Couldn't write " + target.string() + ": " + why);
    }
    return ok_status();
}

}  // namespace qm
