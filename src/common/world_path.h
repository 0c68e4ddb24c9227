// The one spelling of a world folder that the program's caches key by: `W`, `W/`, `W/.`,
// `W/./.`, `W/../W` and a link to W all name the same folder and so the same cached
// markers, tiles and open Bedrock database.
// Pure function over the file system; safe from any thread.
#pragma once

#include <string>

namespace qm {

// The folder's canonical absolute path (links resolved, "." and ".." folded, no trailing
// separator), looked up in the file system once per call. A path that does not resolve (no
// such folder, a NUL byte, an empty text) stays as it was spelled: nothing of it is cached.
std::string canonical_world_path(const std::string& world_path);

}  // namespace qm
