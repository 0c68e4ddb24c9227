// Where the exports may write. Both exports take their output path from the page; before any
// work starts they refuse a path that is empty or relative (it would resolve against whatever
// folder the program runs in) and an output inside the world folder that they read. Paths are
// compared after resolving: made absolute, links along their existing part followed, "." and
// ".." removed, so a link or a "../" does not hide the world folder. Once an export has opened
// its output folder it checks the open folder's real place again, and from then on writes only
// relative to that open folder (common/dir_handle.h), so a path swapped after the checks does
// not redirect a write.
//
// Pure functions over the file system's current state; safe from any thread.
#pragma once

#include <filesystem>
#include <string>

namespace qm {

// `path` made absolute against the working folder, with the links of its existing part
// resolved and "." and ".." removed.
std::filesystem::path resolved_path(const std::filesystem::path& path);

// Whether `path` is `folder` or lies below it, both resolved. False when `folder` is empty.
bool lies_within(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace qm
