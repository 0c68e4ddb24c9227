// Private copies ("shadows") of Bedrock database folders. LevelDB's open writes into the folder
// it opens, so a world's database is never opened in place: a shadow holds symbolic links to the
// world's immutable tables and copies of CURRENT, the manifests and the logs, and LevelDB writes
// only there. A shadow's folder name begins with the id of the process that made it, and every
// shadow is listed among the folders that a stop signal or the program's end removes
// (common/temp_file_registry.h).
//
// Ownership: the caller owns a shadow it made and removes it with drop_bedrock_shadow. Threads:
// each call works on its own folders; calls may run on any thread at once.
#pragma once

#include <filesystem>

#include "common/result.h"

namespace qm {

// Builds a fresh shadow of `db_dir` below `root` (made when missing, for the user alone),
// listed (in `slot`) among the folders that a stop removes; its path, or an error text.
Result<std::filesystem::path> make_bedrock_shadow(const std::filesystem::path& root,
                                                  const std::filesystem::path& db_dir, int& slot);

// Removes a shadow (its links, never what they name) and takes it off the list of folders a
// stop removes.
void drop_bedrock_shadow(const std::filesystem::path& shadow, int slot);

// Removes the shadows below `root` whose process has ended (a shadow's folder name begins with
// the process id that made it).
void remove_stale_bedrock_shadows(const std::filesystem::path& root);

// The default shadow root: "bedrock-db-shadows" below the application cache folder.
std::filesystem::path default_bedrock_shadow_root();

}  // namespace qm
