#include "common/world_path.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <system_error>

namespace qm {

std::string canonical_world_path(const std::string& world_path) {
    if (world_path.empty() || world_path.find('\0') != std::string::npos) return world_path;
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(world_path, ec);
    if (ec || canonical.empty()) return world_path;
    return canonical.string();
}

std::string world_folder_gone_text(const std::string& folder) {
    return "The world folder " + folder + " no longer exists";
}

bool world_folder_is_gone(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return false;
    return errno == ENOENT || errno == ENOTDIR;
}

namespace {

std::string unreadable_text(const std::string& world_dir, int error) {
    return "The world folder " + world_dir + " cannot be read: " + std::generic_category().message(error);
}

enum class Entry { Folder, Other, Absent, Unknown };

// What is at `name` inside `world_dir` (links followed): Unknown when it cannot be looked at.
Entry entry_at(const std::string& world_dir, const char* name) {
    const std::string path = (std::filesystem::path(world_dir) / name).string();
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? Entry::Folder : Entry::Other;
    return errno == ENOENT || errno == ENOTDIR ? Entry::Absent : Entry::Unknown;
}

// A Bedrock world holds a level.dat too, so a Java world is told from one by its chunk folders: a
// folder with a db folder and neither a region folder nor the newer layout's dimensions folder
// is a Bedrock world. A Java world that holds no chunks yet has no db folder and stays a world;
// so does one whose folders cannot be looked at.
bool bedrock_shaped(const std::string& world_dir) {
    if (entry_at(world_dir, "db") != Entry::Folder) return false;
    return entry_at(world_dir, "region") == Entry::Absent && entry_at(world_dir, "dimensions") == Entry::Absent;
}

}  // namespace

std::optional<std::string> world_folder_error(const std::string& world_dir, const std::string& edition) {
    if (world_dir.find('\0') != std::string::npos) return unreadable_text(world_dir, EINVAL);
    struct stat st {};
    if (::stat(world_dir.c_str(), &st) != 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) return world_folder_gone_text(world_dir);
        return unreadable_text(world_dir, error);
    }
    if (!S_ISDIR(st.st_mode)) return "The world path " + world_dir + " is not a folder";
    const bool bedrock = edition == "bedrock";
    // While the game saves a Java world, its level.dat is for a moment only level.dat_old (moved
    // aside) and level.dat_new (about to be moved in).
    static constexpr const char* kBedrockOwn[] = {"db"};
    static constexpr const char* kJavaOwn[] = {"level.dat", "level.dat_old", "level.dat_new"};
    for (const char* name : bedrock ? std::span<const char* const>(kBedrockOwn) : std::span<const char* const>(kJavaOwn)) {
        const std::string own = (std::filesystem::path(world_dir) / name).string();
        struct stat file {};
        if (::stat(own.c_str(), &file) == 0) {
            if (bedrock && S_ISDIR(file.st_mode)) return std::nullopt;
            if (!bedrock && !S_ISDIR(file.st_mode)) {
                if (!bedrock_shaped(world_dir)) return std::nullopt;
                return "The folder " + world_dir +
                       " is not a Java world: it is a Bedrock world (it holds a db folder and no region folder)";
            }
        } else if (errno != ENOENT && errno != ENOTDIR) {
            return unreadable_text(world_dir, errno);
        }
    }
    if (bedrock) return "The folder " + world_dir + " is not a Bedrock world: it holds no db folder";
    return "The folder " + world_dir + " is not a Java world: it holds no level.dat";
}

WorldFolderWatch::WorldFolderWatch(std::string world_dir) : path_(std::move(world_dir)) {
    struct stat st {};
    if (path_.empty() || path_.find('\0') != std::string::npos || ::stat(path_.c_str(), &st) != 0) return;
    watched_ = true;
    device_ = static_cast<std::uint64_t>(st.st_dev);
    inode_ = static_cast<std::uint64_t>(st.st_ino);
}

Status WorldFolderWatch::check() const {
    if (!watched_) return ok_status();
    struct stat st {};
    if (::stat(path_.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return fail(world_folder_gone_text(path_));
        return fail(unreadable_text(path_, errno));
    }
    if (static_cast<std::uint64_t>(st.st_dev) != device_ || static_cast<std::uint64_t>(st.st_ino) != inode_) {
        return fail("The world folder " + path_ + " changed while it was read: another folder took its place");
    }
    return ok_status();
}

}  // namespace qm
