// The game's saved worlds of both editions on this computer, newest first.
// Free functions without shared state; safe to call from any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "common/json.h"

namespace qm {

struct SavedWorld {
    std::string name;            // the world folder's own name
    std::string level_dat_path;  // folder / "level.dat"
    uint64_t modified_secs = 0;  // level.dat's time, 0 when unknown or before 1970
    std::string edition;         // "java" or "bedrock"
};

// Appends every world found directly inside `saves` (a folder with a level.dat); never fails.
void list_world_folders(const std::filesystem::path& saves, std::vector<SavedWorld>& out);

struct SavesFolders {
    std::optional<std::filesystem::path> java;
    std::optional<std::filesystem::path> bedrock;
};

// Java: $APPDATA/.minecraft/saves, with $HOME standing in for APPDATA where it is unset.
// Bedrock: $LOCALAPPDATA/Packages/Microsoft.MinecraftUWP_8wekyb3d8bbwe/LocalState/games/com.mojang/
// minecraftWorlds, skipped when LOCALAPPDATA is unset.
SavesFolders saves_folders_from_environment();

// Both folders listed, Java first, then sorted stably by time, newest first; as a JSON array of
// {name, levelDatPath, modifiedSecs, edition}.
Json list_saves_worlds(const SavesFolders& folders);

}  // namespace qm
