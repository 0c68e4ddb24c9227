// The native dialogs the four dialog commands ask for (the page's only way to obtain a path from
// the user): one request record per dialog, and the answer for a chosen world folder. The
// bodies (shell/commands/dialogs.cpp) wait while the window shows the dialog and answer the
// chosen path as text or null (cancelled, no window, or a world folder without level.dat).
// Plain records and pure functions; safe to call from any thread.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"

namespace qm {

struct FileFilter {
    std::string name;                     // "Minecraft Level"
    std::vector<std::string> extensions;  // without the dot: "dat"
};

struct DialogRequest {
    enum class Kind { OpenFile, PickFolder, SaveFile };
    Kind kind = Kind::OpenFile;
    std::string title;                               // empty: the toolkit's own
    std::vector<FileFilter> filters;
    std::string proposed_name;                       // SaveFile only
    std::optional<std::filesystem::path> start_dir;  // empty: the system's default place
};

DialogRequest level_dat_dialog();
DialogRequest world_dir_dialog();
DialogRequest export_path_dialog(const std::string& default_name);
// Starts in `default_path` only when it names an existing folder.
DialogRequest export_dir_dialog(const std::optional<std::string>& default_path);

// The answer of select_world_dir for a chosen folder: the folder joined with "level.dat" when
// that entry exists (whatever its kind), else null.
Json world_dir_answer(const std::filesystem::path& folder);

}  // namespace qm
