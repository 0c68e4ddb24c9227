// DbFolderStamp: what a Bedrock database folder holds at one moment, to tell whether it changed
// since (a game saving, a backup restored over it, another folder put in its place).
//
// Ownership: plain values. Threads: stamp_db_folder only reads the folder and may run on any
// thread at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm {

// A stamp of a database folder: its own identity and its files (all but LOCK and LevelDB's
// info logs). A file's change time and inode change whenever it is written or replaced, even
// by a copy that keeps the modification times.
struct DbFolderStamp {
    struct File {
        std::string name;
        std::uintmax_t size = 0;
        std::int64_t mtime_ns = 0;
        std::int64_t ctime_ns = 0;
        std::uint64_t inode = 0;
        bool operator==(const File&) const = default;
    };
    bool exists = false;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;  // the folder's own
    std::vector<File> files;  // sorted by name
    std::int64_t newest_mtime_ns = 0;
    bool operator==(const DbFolderStamp& o) const {
        return exists == o.exists && device == o.device && inode == o.inode && files == o.files;
    }
};

// One listing of `db_dir`; a folder that cannot be opened gives a stamp that does not exist.
DbFolderStamp stamp_db_folder(const std::filesystem::path& db_dir);

}  // namespace qm
