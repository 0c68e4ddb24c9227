#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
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

Result<PendingFile> PendingFile::create(const fs::path& target) {
    static std::atomic<std::uint64_t> counter{0};
    std::string prefix = ".";
    prefix.append(target.filename().string()).append(".").append(std::to_string(::getpid())).append(".");
    // A name left by a crashed run of a process with the same id is passed over.
    for (int attempt = 0;; ++attempt) {
        const fs::path temp = target.parent_path() / (prefix + std::to_string(counter++) + ".tmp");
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) return PendingFile(target, temp, fd);
        if (errno != EEXIST || attempt == 16) return fail(os_text(errno));
    }
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(other.fd_), failed_(other.failed_),
      done_(other.done_) {
    other.fd_ = -1;
    other.done_ = true;
}

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!done_) ::unlink(temp_.c_str());
    done_ = true;
}

Status PendingFile::write(std::span<const std::uint8_t> bytes) {
    if (fd_ < 0 || failed_) return fail("the file is no longer open");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            // A write that takes nothing without an error means the device is full.
            return fail(os_text(n < 0 ? errno : ENOSPC));
        }
        done += static_cast<std::size_t>(n);
    }
    return ok_status();
}

Status PendingFile::close() {
    if (done_ || failed_) {
        discard();
        return fail("the file is no longer open");
    }
    if (fd_ < 0) return ok_status();  // closed already
    // Some file systems report a failed write only when the file is closed.
    const int closed = ::close(fd_);
    const int close_errno = errno;
    fd_ = -1;
    if (closed != 0) {
        discard();
        return fail(os_text(close_errno));
    }
    return ok_status();
}

Status PendingFile::commit(bool replace_existing) {
    if (auto st = close(); !st) return st;
    int renamed = 0;
    if (replace_existing) {
        renamed = ::rename(temp_.c_str(), target_.c_str());
    } else {
        renamed = ::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the exclusive rename: a hard link fails as well when the
            // target exists.
            renamed = ::link(temp_.c_str(), target_.c_str());
            if (renamed == 0) ::unlink(temp_.c_str());
        }
    }
    if (renamed != 0) {
        const int rename_errno = errno;
        discard();
        return fail(os_text(rename_errno));
    }
    done_ = true;
    return ok_status();
}

Status write_file_atomically(const fs::path& path, std::span<const std::uint8_t> bytes, AtomicWriteFailure* why) {
    auto failed = [&](bool renaming, const std::string& reason) -> Status {
        if (why) *why = AtomicWriteFailure{renaming, reason};
        return fail((renaming ? "cannot rename into " : "cannot write ") + path.string() + ": " + reason);
    };
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);  // a failure shows when the file is created
    auto file = PendingFile::create(path);
    if (!file) return failed(false, file.error());
    if (auto st = file->write(bytes); !st) return failed(false, st.error());
    if (auto st = file->close(); !st) return failed(false, st.error());
    // Only a whole file gets the final name.
    if (auto st = file->commit(); !st) return failed(true, st.error());
    return ok_status();
}

std::uint64_t file_mtime_secs(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec);
}

}  // namespace qm
