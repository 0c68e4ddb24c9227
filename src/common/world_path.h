// World folders as the program names and checks them:
// - the one spelling of a world folder that the program's caches key by: `W`, `W/`, `W/.`,
//   `W/./.`, `W/../W` and a link to W all name the same folder and so the same cached
//   markers, tiles and open Bedrock database;
// - whether a path is a world folder of an edition at all (the answer of a command that reads
//   a world named by something else);
// - WorldFolderWatch: whether a world folder is still the one a long read began on, so that a
//   read of a world deleted or replaced meanwhile answers so rather than a partial answer.
// Pure functions over the file system and a plain value; safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/result.h"

namespace qm {

// The folder's canonical absolute path (links resolved, "." and ".." folded, no trailing
// separator), looked up in the file system once per call. A path that does not resolve (no
// such folder, a NUL byte, an empty text) stays as it was spelled: nothing of it is cached.
std::string canonical_world_path(const std::string& world_path);

// "The world folder FOLDER no longer exists"
std::string world_folder_gone_text(const std::string& folder);

// Nothing is at the path any more, or a part of it is not a folder (one stat). A folder that
// cannot be looked at for another reason (no access) is not gone.
bool world_folder_is_gone(const std::string& folder);

// Why `world_dir` is no world folder of its edition, naming it as the caller spelled it; none
// for a world folder (one that holds no chunk in some dimension included). A link to a world
// folder is one. Two stats for a Bedrock world, three for a Java world (seven at most):
//   nothing at the path (or a part of it is no folder): world_folder_gone_text;
//   something that is no folder (a file, a link to one, a device):
//     "The world path PATH is not a folder";
//   a folder without the world's own files (for Java a level.dat, or while the game saves it
//   level.dat_old or level.dat_new):
//     "The folder PATH is not a Java world: it holds no level.dat" (any edition but "bedrock"),
//     "The folder PATH is not a Bedrock world: it holds no db folder" ("bedrock");
//   a Bedrock world named as a Java world (a level.dat, a db folder, and neither a region
//   folder nor a dimensions folder):
//     "The folder PATH is not a Java world: it is a Bedrock world (it holds a db folder and no
//     region folder)";
//   a path that cannot be looked at (too long, no access, ...):
//     "The world folder PATH cannot be read: REASON".
std::optional<std::string> world_folder_error(const std::string& world_dir, const std::string& edition);

// A world folder as it was when a long read began: which folder its path named (device and
// inode, links followed). `check` tells whether the path still names that folder: the read's
// answer is whole only if it does. A path that named nothing at the start is not watched
// (its reads find nothing, which is their answer).
class WorldFolderWatch {
public:
    WorldFolderWatch() = default;
    explicit WorldFolderWatch(std::string world_dir);  // one stat

    // Ok while the path names the folder it named at the start (one stat); else
    //   world_folder_gone_text (nothing there any more), or
    //   "The world folder PATH changed while it was read: another folder took its place".
    Status check() const;

private:
    std::string path_;
    bool watched_ = false;
    std::uint64_t device_ = 0;
    std::uint64_t inode_ = 0;
};

}  // namespace qm
