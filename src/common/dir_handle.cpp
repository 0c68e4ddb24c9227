/*
 * Implements folder handles with POSIX calls that work relative to an open descriptor. The final
 * part of each name is opened with O_NOFOLLOW, so a link in place of a folder is refused and never
 * followed. subfolder walks a relative path one name at a time and keeps only the latest
 * descriptor. remove_tree empties a folder recursively through descriptors before removing it.
 * entries reads through a second descriptor, so the handle's own is not touched. Errors come back
 * as the system's message text, and a link where a folder was expected comes back as kLinkInPlace.
 */
#include "common/dir_handle.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace qm {

namespace fs = std::filesystem;

namespace {

// The generic category gives the system's text, for example "No such file or directory" for
// ENOENT.
std::string dir_error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The link itself is examined, not its target. Any failure of the call, a permission error
// included, counts as Missing.
DirHandle::Kind kind_at(int dir, const char* name) {
    struct stat st {};
    if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return DirHandle::Kind::Missing;
    if (S_ISLNK(st.st_mode)) return DirHandle::Kind::Link;
    if (S_ISDIR(st.st_mode)) return DirHandle::Kind::Folder;
    if (S_ISREG(st.st_mode)) return DirHandle::Kind::File;
    return DirHandle::Kind::Other;
}

// Opens the folder `name` in `dir` without following a link: a link answers kLinkInPlace.
Result<int> open_folder_at(int dir, const char* name, int* error_number = nullptr) {
    const int fd = ::openat(dir, name, kFolderFlags | O_NOFOLLOW);
    if (fd >= 0) return fd;
    int error = errno;
    // O_NOFOLLOW on a link answers ELOOP, or ENOTDIR together with O_DIRECTORY.
    const bool link = (error == ELOOP || error == ENOTDIR) && kind_at(dir, name) == DirHandle::Kind::Link;
    // Callers that ask for the error number always see ELOOP for a link, whichever of the two
    // errors the system gave.
    if (link) error = ELOOP;
    if (error_number) *error_number = error;
    if (link) return fail(kLinkInPlace);
    return fail(dir_error_text(error));
}

// Removes everything in the open folder `dir`, which it closes. Answers 0 or the first error.
int clear_folder(int dir) {
    // On success fdopendir takes over the descriptor and closedir closes it later. On failure it
    // must be closed here.
    DIR* listing = ::fdopendir(dir);
    if (!listing) {
        const int error = errno;
        ::close(dir);
        return error;
    }
    // Removal continues past errors and keeps only the first, so as much as possible is removed.
    int first_error = 0;
    auto note = [&first_error](int error) {
        if (!first_error) first_error = error;
    };
    while (dirent* e = ::readdir(listing)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // Only real folders are entered. Files, links and other entries are unlinked as single
        // entries, ignoring ENOENT for one already gone, so a link to a folder elsewhere loses
        // only the link.
        if (kind_at(dir, name.c_str()) == DirHandle::Kind::Folder) {
            // O_NOFOLLOW refuses a link swapped in after the kind was checked.
            const int sub = ::openat(dir, name.c_str(), kFolderFlags | O_NOFOLLOW);
            if (sub < 0) {
                note(errno);
                continue;
            }
            // The recursive call closes sub on every path, so it is not closed here.
            if (const int error = clear_folder(sub)) {
                note(error);
                continue;
            }
            // The folder can be removed only after it has been emptied.
            if (::unlinkat(dir, name.c_str(), AT_REMOVEDIR) != 0) note(errno);
        } else if (::unlinkat(dir, name.c_str(), 0) != 0 && errno != ENOENT) {
            note(errno);
        }
    }
    ::closedir(listing);
    return first_error;
}

}  // namespace

Result<DirHandle> DirHandle::open(const fs::path& path) {
    // Links in the parent folders are followed; O_NOFOLLOW applies only to the last part of the
    // path.
    const int fd = ::open(path.c_str(), kFolderFlags | O_NOFOLLOW);
    if (fd >= 0) return DirHandle(fd, path);
    const int error = errno;
    // These errors can come from other causes too, so lstat confirms that a link stands at the
    // path before kLinkInPlace is reported.
    if (error == ELOOP || error == ENOTDIR) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return fail(kLinkInPlace);
    }
    return fail(dir_error_text(error));
}

Result<DirHandle> DirHandle::open_following(const fs::path& path) {
    // Without O_NOFOLLOW, a link at the path leads to its target folder.
    const int fd = ::open(path.c_str(), kFolderFlags);
    if (fd < 0) return fail(dir_error_text(errno));
    return DirHandle(fd, path);
}

DirHandle& DirHandle::operator=(DirHandle&& other) noexcept {
    // Without this check, a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

DirHandle::~DirHandle() {
    if (fd_ >= 0) ::close(fd_);
}

Result<DirHandle> DirHandle::subfolder(const fs::path& rel, bool create, int* error_number) const {
    auto failed = [error_number](int error) -> Error {
        if (error_number) *error_number = error;
        return fail(dir_error_text(error));
    };
    if (fd_ < 0) return failed(EBADF);
    if (rel.is_absolute()) return failed(EINVAL);
    // The duplicate gives out its own descriptor, so this handle stays open. An empty rel returns
    // that duplicate unchanged.
    int current = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    if (current < 0) return failed(errno);
    DirHandle out(current, path_);
    for (const fs::path& part : rel) {
        const std::string name = part.string();
        // A path such as "a/b/" iterates as "a", "b" and an empty last part.
        if (name.empty()) continue;  // a trailing separator
        // Refusing ".." keeps the walk inside this folder.
        if (name == "." || name == "..") return failed(EINVAL);
        // An existing entry is left for open_folder_at to judge: a file there gives "Not a
        // directory" and a link gives kLinkInPlace.
        if (create && ::mkdirat(out.fd_, name.c_str(), 0755) != 0 && errno != EEXIST) return failed(errno);
        auto next = open_folder_at(out.fd_, name.c_str(), error_number);
        // open_folder_at has already set error_number.
        if (!next) return Error{next.error()};
        // The move assignment closes the previous step's descriptor, so only one is held at a
        // time. For "a/b", a is opened inside this folder, then b inside a, and the kept path
        // grows to path/a/b.
        out = DirHandle(*next, out.path_ / name);
    }
    return out;
}

DirHandle::Kind DirHandle::kind_of(const std::string& name) const { return kind_at(fd_, name.c_str()); }

Result<std::vector<std::pair<std::string, DirHandle::Kind>>> DirHandle::entries() const {
    // Reopening "." gives an independent descriptor with its own read position, which fdopendir
    // and closedir may take over and close.
    const int copy = ::openat(fd_, ".", kFolderFlags);
    if (copy < 0) return fail(dir_error_text(errno));
    DIR* listing = ::fdopendir(copy);
    if (!listing) {
        const int error = errno;
        ::close(copy);
        return fail(dir_error_text(error));
    }
    std::vector<std::pair<std::string, Kind>> out;
    while (dirent* e = ::readdir(listing)) {
        const std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        // Kinds are looked up through the handle's descriptor, a link not followed.
        out.emplace_back(name, kind_at(fd_, name.c_str()));
    }
    ::closedir(listing);
    return out;
}

// A folder at name makes this fail; remove_tree handles folders.
Status DirHandle::remove_file(const std::string& name) const {
    if (::unlinkat(fd_, name.c_str(), 0) != 0 && errno != ENOENT) return fail(dir_error_text(errno));
    return ok_status();
}

Status DirHandle::remove_tree(const std::string& name) const {
    const Kind kind = kind_of(name);
    if (kind == Kind::Missing) return ok_status();
    // Files, links and other entries are unlinked as single entries, a link never followed.
    if (kind != Kind::Folder) return remove_file(name);
    // Opening without following means a link swapped in after kind_of gives kLinkInPlace instead
    // of emptying the link's target.
    auto sub = open_folder_at(fd_, name.c_str());
    if (!sub) return Error{sub.error()};
    // clear_folder closes the descriptor itself.
    if (const int error = clear_folder(*sub)) return fail(dir_error_text(error));
    if (::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) != 0) return fail(dir_error_text(errno));
    return ok_status();
}

Status DirHandle::rename(const std::string& from, const std::string& to) const {
    if (::renameat(fd_, from.c_str(), fd_, to.c_str()) != 0) return fail(dir_error_text(errno));
    return ok_status();
}

fs::path DirHandle::current_path_of(int fd) {
    std::error_code ec;
    // On Linux the /proc entry for the descriptor names the folder's present path. Anything
    // unreadable or not absolute gives the empty path.
    fs::path where = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (ec || where.empty() || !where.is_absolute()) return {};
    return where;
}

}  // namespace qm
