// Reading and writing the program's files: a whole file into memory, a file replaced
// atomically (a temporary file renamed into place), and a file's modification time. Every
// module reads and writes files through these; this is the program's one atomic write. Only regular files are read: a file is opened
// non-blocking and checked after it is open, so a named pipe, a device, a folder or a link
// loop in place of a world file answers an error at once instead of stalling or flooding the
// reader, and every read stops at a size limit that fits the file's kind.
// Free functions without shared state apart from the list of temporary files to remove on a
// stop (lock-free); safe to call from any thread (concurrent atomic writes of one path leave one
// whole file).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "common/dir_handle.h"
#include "common/result.h"

namespace qm {

// Size limits of the files the program reads whole.
// Small files of a world: level.dat, its side files, player files, ticket files, usercache.json.
inline constexpr std::uint64_t kSmallFileLimit = std::uint64_t{8} << 20;
// The largest region file the format addresses: the two 4096-byte tables and 1024 chunks of
// at most 255 sectors of 4096 bytes. Also the limit of the program's own files.
inline constexpr std::uint64_t kRegionFileLimit = 8192 + std::uint64_t{1024} * 255 * 4096;

// The error texts of the checks made after opening.
inline constexpr const char* kNotRegularFile = "not a regular file";
inline constexpr const char* kIsDirectory = "Is a directory";
// "larger than N MiB" (N rounded up).
std::string too_large_text(std::uint64_t limit);

// An open regular file, closed when dropped. Error: the operating system's text for an open
// that failed ("No such file or directory", "Too many levels of symbolic links"),
// "Is a directory", "not a regular file" (pipes, devices, sockets) or too_large_text(limit).
// Never blocks on a pipe or device.
class RegularFile {
public:
    static Result<RegularFile> open(const std::filesystem::path& path, std::uint64_t limit);
    // The file `name` in the open folder `folder`; a link there is not followed ("Too many
    // levels of symbolic links").
    static Result<RegularFile> open_in(const DirHandle& folder, const std::string& name, std::uint64_t limit);
    RegularFile(RegularFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }
    RegularFile& operator=(RegularFile&&) = delete;
    ~RegularFile();
    int fd() const { return fd_; }
    std::uint64_t size() const { return size_; }  // when it was opened

private:
    RegularFile(int fd, std::uint64_t size) : fd_(fd), size_(size) {}
    static Result<RegularFile> checked(int fd, std::uint64_t limit);
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

// Reads a whole regular file of at most `limit` bytes. Error: as RegularFile::open, the
// operating system's text for a read that failed, or too_large_text(limit) when the file grew
// past the limit while it was read.
Result<std::vector<std::uint8_t>> read_file(const std::filesystem::path& path, std::uint64_t limit);
// The same for the file `name` in the open folder `folder`, a link there not followed.
Result<std::vector<std::uint8_t>> read_file_in(const DirHandle& folder, const std::string& name, std::uint64_t limit);

// The same without the reason: none when the file cannot be opened or read.
std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path,
                                                         std::uint64_t limit = kRegionFileLimit);
// The same for large files read often (region files): the buffer is not cleared before the
// file is read into it.
std::optional<FileBytes> read_whole_file_uncleared(const std::filesystem::path& path,
                                                   std::uint64_t limit = kRegionFileLimit);
// The same (uncleared) with the error text.
Result<FileBytes> read_whole_file_or_error(const std::filesystem::path& path, std::uint64_t limit = kRegionFileLimit);

// A file on its way to its place: written under a temporary name beside its target and then
// renamed into place, so readers see either what stood at the target before or the whole new
// file. The temporary name is unique (a dot, the target's name, the process id, a counter and
// ".tmp") and the file is created exclusively and without following a link (O_CREAT | O_EXCL |
// O_NOFOLLOW), mode 0644 less the umask: a file or link planted at a temporary name is never
// written through. The target's folder is opened once, when the file is created; the file is
// created, renamed and removed relative to that open folder, so a folder on the way that is
// replaced by a link meanwhile cannot carry the file elsewhere. Every failure, and dropping a
// file that was not put in place, removes the temporary file; while it exists it is listed for
// removal when the program is asked to stop (common/temp_file_registry.h). Errors are the
// operating system's texts ("No space left on device"), see system_error_text.
// One owner at a time; move-only.
class PendingFile {
public:
    // In the folder of `target` (its parent path, links followed when it is opened).
    static Result<PendingFile> create(const std::filesystem::path& target);
    // As `name` in the open folder `folder` (which may be dropped afterwards).
    static Result<PendingFile> create_in(const DirHandle& folder, const std::string& name);
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&&) = delete;
    ~PendingFile();

    // Appends all of `bytes`. After a failure the file takes no more writes.
    Status write(std::span<const std::uint8_t> bytes);
    // Closes the file (some file systems report a failed write only then); commit closes it
    // when this was not called.
    Status close();
    // Closes the file and renames it to the target: over whatever stands there when
    // `replace_existing`, else only when nothing does ("File exists" otherwise).
    Status commit(bool replace_existing = true);
    // Removes the temporary file now.
    void discard();

    int fd() const { return fd_; }
    // The open folder that holds the temporary file and the target.
    int folder_fd() const { return dir_fd_; }
    const std::string& target_name() const { return target_name_; }
    const std::filesystem::path& temporary_path() const { return temp_; }
    const std::filesystem::path& target() const { return target_; }

private:
    PendingFile(int dir_fd, std::filesystem::path folder, std::string target_name, std::string temp_name, int fd);
    void unlist();
    int dir_fd_ = -1;
    std::string target_name_;
    std::string temp_name_;
    std::filesystem::path target_;
    std::filesystem::path temp_;
    int fd_ = -1;
    int slot_ = -1;  // in the stop list
    bool failed_ = false;
    bool done_ = false;  // renamed into place or removed
};

// The operating system's text for an error number.
std::string system_error_text(int error);
// `reason` with the cause spelled out when it is the system's text for EFBIG ("File too
// large": a write past the process's file-size limit or the file system's largest file);
// other texts as they are. For messages that reach the user.
std::string explain_file_too_large(const std::string& reason);

// Which step of an atomic write failed, and the operating system's text for it.
struct AtomicWriteFailure {
    bool renaming = false;  // false: the temporary file could not be created or written
    std::string reason;
};

// Writes `bytes` through a PendingFile and renames it over `path`. Creates missing parent
// folders. Error: "cannot write PATH: REASON" or "cannot rename into PATH: REASON"; `why`, when
// given, receives the step and the bare reason. No temporary file is left behind on failure.
// Not synced to disk: a file cut short by a power failure is possible (the tile cache checks
// its PNG trailer).
Status write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> bytes,
                             AtomicWriteFailure* why = nullptr);

// Last modification in whole Unix seconds (following links); 0 when unreadable or before 1970.
std::uint64_t file_mtime_secs(const std::filesystem::path& path);

}  // namespace qm
