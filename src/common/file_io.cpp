#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace qm {

namespace fs = std::filesystem;

namespace {

std::string os_text(int error) { return std::error_code(error, std::generic_category()).message(); }

// Reads the open file straight into a buffer sized from its size, growing it should the file
// grow meanwhile, but never past the limit.
template <class Bytes>
Result<Bytes> read_all(const fs::path& path, std::uint64_t limit) {
    auto file = RegularFile::open(path, limit);
    if (!file) return fail(file.error());
    const std::uint64_t cap = limit + 1;  // one byte more tells a file over the limit
    Bytes bytes(static_cast<std::size_t>(std::min<std::uint64_t>(cap, std::max<std::uint64_t>(file->size() + 1, 1))));
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() >= cap) return fail(too_large_text(limit));
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap, std::uint64_t{bytes.size()} * 2)));
        }
        const ssize_t n = ::read(file->fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(os_text(errno));
        if (n == 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done > limit) return fail(too_large_text(limit));
    bytes.resize(done);
    return bytes;
}

}  // namespace

std::string too_large_text(std::uint64_t limit) {
    return "larger than " + std::to_string((limit + (std::uint64_t{1} << 20) - 1) >> 20) + " MiB";
}

Result<RegularFile> RegularFile::open(const fs::path& path, std::uint64_t limit) {
    // Non-blocking: opening a pipe or a device never waits for a writer or a carrier.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(os_text(errno));
    RegularFile file(fd, 0);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(os_text(errno));
    if (S_ISDIR(st.st_mode)) return fail(kIsDirectory);
    if (!S_ISREG(st.st_mode)) return fail(kNotRegularFile);
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > limit) return fail(too_large_text(limit));
    file.size_ = static_cast<std::uint64_t>(st.st_size);
    return file;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<std::vector<std::uint8_t>> read_file(const fs::path& path, std::uint64_t limit) {
    return read_all<std::vector<std::uint8_t>>(path, limit);
}

std::optional<std::vector<std::uint8_t>> read_whole_file(const fs::path& path, std::uint64_t limit) {
    auto bytes = read_all<std::vector<std::uint8_t>>(path, limit);
    if (!bytes) return std::nullopt;
    return std::move(bytes).value();
}

std::optional<FileBytes> read_whole_file_uncleared(const fs::path& path, std::uint64_t limit) {
    auto bytes = read_all<FileBytes>(path, limit);
    if (!bytes) return std::nullopt;
    return std::move(bytes).value();
}

Result<FileBytes> read_whole_file_or_error(const fs::path& path, std::uint64_t limit) {
    return read_all<FileBytes>(path, limit);
}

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
