#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace qm {

namespace fs = std::filesystem;

namespace {

std::string os_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Reads straight into a buffer sized from the file's size, growing it should the file grow
// meanwhile.
template <class Bytes>
Result<Bytes> read_all(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(os_text(errno));
    struct stat st {};
    std::size_t capacity = std::size_t{1} << 16;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
        capacity = static_cast<std::size_t>(st.st_size) + 1;
    Bytes bytes(capacity);
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            return fail(os_text(e));
        }
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    bytes.resize(done);
    return bytes;
}

}  // namespace

Result<std::vector<std::uint8_t>> read_file(const fs::path& path) { return read_all<std::vector<std::uint8_t>>(path); }

std::optional<std::vector<std::uint8_t>> read_whole_file(const fs::path& path) {
    auto bytes = read_all<std::vector<std::uint8_t>>(path);
    if (!bytes) return std::nullopt;
    return std::move(bytes).value();
}

std::optional<FileBytes> read_whole_file_uncleared(const fs::path& path) {
    auto bytes = read_all<FileBytes>(path);
    if (!bytes) return std::nullopt;
    return std::move(bytes).value();
}

Result<FileBytes> read_whole_file_or_error(const fs::path& path) { return read_all<FileBytes>(path); }

Status write_file_atomically(const fs::path& path, std::span<const std::uint8_t> bytes) {
    static std::atomic<std::uint64_t> counter{0};
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);  // a failure shows when the file is created

    std::string tmp_name = ".";
    tmp_name += path.filename().string();
    tmp_name += '.';
    tmp_name += std::to_string(::getpid());
    tmp_name += '.';
    tmp_name += std::to_string(counter++);
    tmp_name += ".tmp";
    const fs::path tmp = path.parent_path() / tmp_name;
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return fail("cannot create " + tmp.string() + ": " + std::strerror(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    // Only a whole file gets the final name. (No sync to disk: a tile cut short in a power
    // failure lacks its PNG trailer, which the tile cache's freshness test checks.)
    const bool written = done == bytes.size();
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(tmp.c_str());
        return fail("cannot write " + path.string());
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        ::unlink(tmp.c_str());
        return fail("cannot write " + path.string() + ": " + why);
    }
    return ok_status();
}

std::uint64_t file_mtime_secs(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec);
}

}  // namespace qm
