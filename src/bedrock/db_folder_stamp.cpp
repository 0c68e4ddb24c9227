/*
 * Takes one listing of a database folder. It records the folder's device and inode from the open
 * directory handle, then every regular file except LOCK, LOG and LOG.old with its size, nanosecond
 * times and inode. The files are sorted by name so two stamps compare entry by entry.
 */
#include "bedrock/db_folder_stamp.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

namespace qm {

DbFolderStamp stamp_db_folder(const std::filesystem::path& db_dir) {
    DbFolderStamp stamp;
    DIR* dir = ::opendir(db_dir.c_str());
    if (!dir) return stamp;
    struct stat self {};
    // When fstat fails, the stamp keeps exists false even though its files are still listed, so it
    // differs from any stamp whose folder did exist.
    if (::fstat(::dirfd(dir), &self) == 0) {
        stamp.exists = true;
        stamp.device = static_cast<std::uint64_t>(self.st_dev);
        stamp.inode = static_cast<std::uint64_t>(self.st_ino);
    }
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name == "." || name == ".." || name == "LOCK" || name == "LOG" || name == "LOG.old") continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode)) continue;
        const std::int64_t mtime = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
        const std::int64_t ctime = std::int64_t{st.st_ctim.tv_sec} * 1'000'000'000 + st.st_ctim.tv_nsec;
        stamp.files.push_back(
            {name, static_cast<std::uintmax_t>(st.st_size), mtime, ctime, static_cast<std::uint64_t>(st.st_ino)});
        stamp.newest_mtime_ns = std::max(stamp.newest_mtime_ns, mtime);
    }
    ::closedir(dir);
    std::sort(stamp.files.begin(), stamp.files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return stamp;
}

}  // namespace qm
