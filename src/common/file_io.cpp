/*
 * Reads whole files up to a size limit, and writes files through a temporary sibling that takes
 * the final name only once complete. RegularFile opens without blocking and accepts only regular
 * files within the limit. read_all then reads to the end of the file, bounded by the limit even if
 * the file grows. PendingFile creates a hidden, uniquely named temporary file relative to its own
 * folder descriptor and lists it through list_temp_file. It then either commits the file by
 * renaming it or discards it, and unlists it in both cases. write_file_atomically chains create,
 * write, close and commit.
 */
#include "common/file_io.h"

#include "common/temp_file_registry.h"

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
Result<Bytes> read_all(Result<RegularFile> file, std::uint64_t limit) {
    if (!file) return fail(file.error());
    // Filling limit + 1 bytes proves the file is over the limit without reading any further.
    const std::uint64_t cap = limit + 1;  // one byte more tells a file over the limit
    // One byte beyond the stated size lets the end of file show without resizing: a 100-byte file
    // gets 101 bytes and its second read returns 0. The buffer never starts above cap.
    Bytes bytes(static_cast<std::size_t>(std::min<std::uint64_t>(cap, std::max<std::uint64_t>(file->size() + 1, 1))));
    std::size_t done = 0;
    for (;;) {
        if (done == bytes.size()) {
            if (bytes.size() >= cap) return fail(too_large_text(limit));
            // The buffer doubles up to cap. For limit 10 and a 10-byte file that grows to 12, the
            // 11-byte buffer fills, and the check above rejects the file.
            bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap, std::uint64_t{bytes.size()} * 2)));
        }
        const ssize_t n = ::read(file->fd(), bytes.data() + done, bytes.size() - done);
        // A read interrupted by a signal is retried.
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
    // Rounds up to whole MiB: a limit of 1 MiB plus one byte reads "larger than 2 MiB".
    return "larger than " + std::to_string((limit + (std::uint64_t{1} << 20) - 1) >> 20) + " MiB";
}

Result<RegularFile> RegularFile::open(const fs::path& path, std::uint64_t limit) {
    // Non-blocking: opening a pipe or a device never waits for a writer or a carrier.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return fail(os_text(errno));
    return checked(fd, limit);
}

Result<RegularFile> RegularFile::open_in(const DirHandle& folder, const std::string& name, std::uint64_t limit) {
    // O_NOFOLLOW makes a link at name fail instead of being read.
    const int fd = ::openat(folder.fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW);
    if (fd < 0) return fail(os_text(errno));
    return checked(fd, limit);
}

Result<RegularFile> RegularFile::checked(int fd, std::uint64_t limit) {
    // The object owns the descriptor from here on, so every failed check below closes it when the
    // object is dropped.
    RegularFile file(fd, 0);
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(os_text(errno));
    if (S_ISDIR(st.st_mode)) return fail(kIsDirectory);
    if (!S_ISREG(st.st_mode)) return fail(kNotRegularFile);
    // The stated size is checked now; read_all checks again in case the file grows while it is
    // read.
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > limit) return fail(too_large_text(limit));
    file.size_ = static_cast<std::uint64_t>(st.st_size);
    return file;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0) ::close(fd_);
}

Result<std::vector<std::uint8_t>> read_file(const fs::path& path, std::uint64_t limit) {
    return read_all<std::vector<std::uint8_t>>(RegularFile::open(path, limit), limit);
}

Result<std::vector<std::uint8_t>> read_file_in(const DirHandle& folder, const std::string& name, std::uint64_t limit) {
    return read_all<std::vector<std::uint8_t>>(RegularFile::open_in(folder, name, limit), limit);
}

// The same read, with the error text dropped.
std::optional<std::vector<std::uint8_t>> read_whole_file(const fs::path& path, std::uint64_t limit) {
    auto bytes = read_all<std::vector<std::uint8_t>>(RegularFile::open(path, limit), limit);
    if (!bytes) return std::nullopt;
    return std::move(bytes).value();
}

// The buffer's new bytes are not cleared, since read overwrites them; resize(done) keeps only what
// was read.
std::optional<FileBytes> read_whole_file_uncleared(const fs::path& path, std::uint64_t limit) {
    auto bytes = read_all<FileBytes>(RegularFile::open(path, limit), limit);
    if (!bytes) return std::nullopt;
    return std::move(bytes).value();
}

Result<FileBytes> read_whole_file_or_error(const fs::path& path, std::uint64_t limit) {
    return read_all<FileBytes>(RegularFile::open(path, limit), limit);
}

std::string system_error_text(int error) { return os_text(error); }

std::string explain_file_too_large(const std::string& reason) {
    // Only the file-too-large error gets the longer explanation; every other reason passes through
    // unchanged.
    if (reason != os_text(EFBIG)) return reason;
    return reason + ": the file would pass the largest file size allowed to this program or its file system";
}

PendingFile::PendingFile(int dir_fd, fs::path folder, std::string target_name, std::string temp_name, int fd)
    : dir_fd_(dir_fd), target_name_(std::move(target_name)), temp_name_(std::move(temp_name)),
      target_(folder / target_name_), temp_(folder / temp_name_), fd_(fd) {
    // slot_ is the value that unlist later passes back to unlist_temp_file.
    slot_ = list_temp_file(dir_fd_, temp_name_.c_str());
}

Result<PendingFile> PendingFile::create(const fs::path& target) {
    const fs::path parent = target.parent_path();
    // A link named as the parent is followed; the file itself is then created relative to the
    // opened folder.
    auto folder = DirHandle::open_following(parent.empty() ? fs::path(".") : parent);
    if (!folder) return Error{folder.error()};
    auto file = create_in(*folder, target.filename().string());
    // create_in built target_ and temp_ from the folder's path; they are rewritten below.
    if (!file) return file;
    // Messages name the target as the caller gave it.
    file->target_ = target;
    file->temp_ = parent / file->temp_name_;
    return file;
}

Result<PendingFile> PendingFile::create_in(const DirHandle& folder, const std::string& name) {
    static std::atomic<std::uint64_t> counter{0};
    // The name must be exactly one path part.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) return fail(os_text(EINVAL));
    // The file keeps its own descriptor, so it can outlive the caller's DirHandle.
    const int dir_fd = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 0);
    if (dir_fd < 0) return fail(os_text(errno));
    std::string prefix = ".";
    // Temporary names look like ".<name>.<pid>.<counter>.tmp": hidden, with the process id and the
    // counter keeping simultaneous writers apart.
    prefix.append(name).append(".").append(std::to_string(::getpid())).append(".");
    // A name left by a crashed run of a process with the same id is passed over.
    for (int attempt = 0;; ++attempt) {
        std::string temp = prefix + std::to_string(counter++) + ".tmp";
        // O_EXCL and O_NOFOLLOW make sure an existing entry, a link included, is never reused or
        // followed.
        const int fd = ::openat(dir_fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) return PendingFile(dir_fd, folder.path(), name, std::move(temp), fd);
        // The loop gives up after 17 attempts or on any error other than EEXIST. No PendingFile
        // takes over dir_fd then, so it is closed here.
        if (errno != EEXIST || attempt == 16) {
            const int error = errno;
            ::close(dir_fd);
            return fail(system_error_text(error));
        }
    }
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : dir_fd_(other.dir_fd_), target_name_(std::move(other.target_name_)), temp_name_(std::move(other.temp_name_)),
      target_(std::move(other.target_)), temp_(std::move(other.temp_)), fd_(other.fd_), slot_(other.slot_),
      failed_(other.failed_), done_(other.done_) {
    // Marking the moved-from object done, with no descriptors, stops its destructor from unlinking
    // the temporary or closing descriptors the new owner holds.
    other.dir_fd_ = -1;
    other.fd_ = -1;
    other.slot_ = -1;
    other.done_ = true;
}

PendingFile::~PendingFile() {
    // A file never committed is removed when dropped.
    discard();
    if (dir_fd_ >= 0) ::close(dir_fd_);
}

void PendingFile::unlist() {
    unlist_temp_file(slot_);
    slot_ = -1;
}

void PendingFile::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    // The unlink runs only while the file is not done; after a commit the temporary name no longer
    // exists.
    if (!done_ && dir_fd_ >= 0) ::unlinkat(dir_fd_, temp_name_.c_str(), 0);
    unlist();
    done_ = true;
}

Status PendingFile::write(std::span<const std::uint8_t> bytes) {
    // After one failed write every later write is refused, so a partial file can never reach
    // commit.
    if (fd_ < 0 || failed_) return fail("the file is no longer open");
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            // A write that takes nothing without an error means the device is full.
            return fail(system_error_text(n < 0 ? errno : ENOSPC));
        }
        done += static_cast<std::size_t>(n);
    }
    return ok_status();
}

Status PendingFile::close() {
    // A failed write therefore makes close, and so commit, discard the temporary and fail.
    if (done_ || failed_) {
        discard();
        return fail("the file is no longer open");
    }
    // commit calls close again after write_file_atomically has closed the file, and gets success
    // here.
    if (fd_ < 0) return ok_status();  // closed already
    // Some file systems report a failed write only when the file is closed.
    const int closed = ::close(fd_);
    // errno is saved before discard's calls can change it.
    const int close_errno = errno;
    fd_ = -1;
    if (closed != 0) {
        discard();
        return fail(system_error_text(close_errno));
    }
    return ok_status();
}

Status PendingFile::commit(bool replace_existing) {
    if (auto st = close(); !st) return st;
    const char* from = temp_name_.c_str();
    const char* to = target_name_.c_str();
    int renamed = 0;
    if (replace_existing) {
        renamed = ::renameat(dir_fd_, from, dir_fd_, to);
    } else {
        // With RENAME_NOREPLACE the rename fails with EEXIST when the target already exists.
        renamed = ::renameat2(dir_fd_, from, dir_fd_, to, RENAME_NOREPLACE);
        if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the exclusive rename: a hard link fails as well when the
            // target exists.
            renamed = ::linkat(dir_fd_, from, dir_fd_, to, 0);
            // Both names now refer to the same file, so dropping the temporary name completes the
            // move.
            if (renamed == 0) ::unlinkat(dir_fd_, from, 0);
        }
    }
    if (renamed != 0) {
        // errno is saved before discard's calls can change it.
        const int rename_errno = errno;
        discard();
        return fail(os_text(rename_errno));
    }
    // Marking the file done stops the destructor from trying to unlink the name that has just been
    // renamed.
    done_ = true;
    unlist();
    return ok_status();
}

Status write_file_atomically(const fs::path& path, std::span<const std::uint8_t> bytes, AtomicWriteFailure* why) {
    auto failed = [&](bool renaming, const std::string& reason) -> Status {
        // why records whether the failure came at the rename step or earlier.
        if (why) *why = AtomicWriteFailure{renaming, reason};
        return fail((renaming ? "cannot rename into " : "cannot write ") + path.string() + ": " + reason);
    };
    std::error_code ec;
    // An error here is ignored; PendingFile::create then fails with the reason.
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
    // stat follows links. A failure, or a time before the epoch, gives 0.
    if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return 0;
    return static_cast<std::uint64_t>(st.st_mtim.tv_sec);
}

}  // namespace qm
