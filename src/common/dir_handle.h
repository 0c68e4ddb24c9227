// An open folder that files are read, written, renamed and removed relative to. A folder is
// looked up by its path once, when it is opened; every later step goes through the open folder
// and opens the folders below it one name at a time without following a link, so replacing a
// folder on the way by a link (or moving it) afterwards cannot redirect a single file.
//
// Ownership: a DirHandle owns its descriptor and closes it when dropped; move-only. The path it
// keeps is the one it was opened at, for messages only.
// Thread-safety: a handle is read-only after opening; any number of threads may use one at once.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "common/result.h"

namespace qm {

// The error text for a link met where a folder or file of the program's own was expected.
inline constexpr const char* kLinkInPlace = "a symbolic link stands in its place";

class DirHandle {
public:
    enum class Kind { Missing, Folder, File, Link, Other };

    // Opens the folder at `path`. Links in its parent folders are followed now; a link in place
    // of the folder itself is refused (kLinkInPlace). Error: that or the system's text.
    static Result<DirHandle> open(const std::filesystem::path& path);
    // The same, following a link in place of the folder too (a folder the user named as a parent).
    static Result<DirHandle> open_following(const std::filesystem::path& path);

    DirHandle() = default;  // no folder
    DirHandle(DirHandle&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) { other.fd_ = -1; }
    DirHandle& operator=(DirHandle&& other) noexcept;
    DirHandle(const DirHandle&) = delete;
    DirHandle& operator=(const DirHandle&) = delete;
    ~DirHandle();

    bool is_open() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    const std::filesystem::path& path() const { return path_; }

    // The folder `rel` below this one (relative, without "." or ".." parts; empty is this folder
    // again), each part opened without following a link; missing folders are created when
    // `create` (mode 0755 less the umask). Error: kLinkInPlace, "Not a directory", "No such file
    // or directory" or another system text; `error_number`, when given, receives the error's
    // number (ELOOP for a link).
    Result<DirHandle> subfolder(const std::filesystem::path& rel, bool create, int* error_number = nullptr) const;

    // What stands at `name` in this folder, a link not followed.
    Kind kind_of(const std::string& name) const;
    // The names in this folder with their kinds ("." and ".." left out).
    Result<std::vector<std::pair<std::string, Kind>>> entries() const;

    // Removes the file or link `name`; nothing there is success.
    Status remove_file(const std::string& name) const;
    // Removes `name` with everything below it; a link on the way is removed, never followed.
    // Nothing there is success.
    Status remove_tree(const std::string& name) const;
    // Renames `from` to `to` within this folder, replacing a file at `to`.
    Status rename(const std::string& from, const std::string& to) const;

    // Where the open folder is now (it may have moved since it was opened); empty when unknown.
    std::filesystem::path current_path() const { return current_path_of(fd_); }
    // The same for any open folder descriptor.
    static std::filesystem::path current_path_of(int fd);

private:
    DirHandle(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::filesystem::path path_;
};

}  // namespace qm
