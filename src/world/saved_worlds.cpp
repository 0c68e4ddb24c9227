/*
 * Finds the saved worlds in the Java and Bedrock saves folders and returns them as one JSON array,
 * newest first. saves_folders_from_environment derives the two folders from environment variables.
 * list_saves_worlds scans each folder that is present with list_world_folders, which appends one
 * SavedWorld for each subfolder that holds a level.dat. It then sorts the worlds by level.dat's
 * modification time and builds the JSON entries.
 */
#include "world/saved_worlds.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

#include "common/utf8.h"
#include "world/edition.h"

namespace qm {

namespace fs = std::filesystem;

void list_world_folders(const fs::path& saves, std::vector<SavedWorld>& out) {
    std::error_code ec;
    fs::directory_iterator it(saves, ec);
    // A saves folder that is missing or cannot be opened adds nothing and reports no error; worlds
    // already in `out` stay.
    if (ec) return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error while advancing ends the scan, but the worlds appended so far are kept.
        if (ec) break;
        const fs::path folder = it->path();
        std::error_code kind_ec;
        if (!fs::is_directory(folder, kind_ec)) continue;  // follows links
        const fs::path level_dat = folder / "level.dat";
        struct stat st {};
        // One stat call both tests that level.dat exists and supplies the modification time; a
        // subfolder without a level.dat is skipped.
        if (::stat(level_dat.c_str(), &st) != 0) continue;
        const std::string name = folder.filename().string();
        if (name.empty()) continue;
        SavedWorld w;
        w.name = sanitize_utf8(name);
        w.level_dat_path = sanitize_utf8(level_dat.string());
        // A time before 1970 (negative seconds) becomes 0 so that it does not wrap in the unsigned
        // field: -5 gives 0, not a huge number.
        w.modified_secs = st.st_mtim.tv_sec > 0 ? static_cast<uint64_t>(st.st_mtim.tv_sec) : 0;
        // The edition is decided for each folder on its own, so a Bedrock world placed in the Java
        // folder is still labelled "bedrock".
        w.edition = is_bedrock_world(folder) ? "bedrock" : "java";
        out.push_back(std::move(w));
    }
}

SavesFolders saves_folders_from_environment() {
    SavesFolders f;
    const char* appdata = std::getenv("APPDATA");
    // HOME is used when APPDATA is unset or empty.
    if (!appdata || !*appdata) appdata = std::getenv("HOME");
    if (appdata && *appdata) f.java = fs::path(appdata) / ".minecraft" / "saves";
    if (const char* local = std::getenv("LOCALAPPDATA"); local && *local) {
        f.bedrock = fs::path(local) / "Packages" / "Microsoft.MinecraftUWP_8wekyb3d8bbwe" / "LocalState" / "games" /
                    "com.mojang" / "minecraftWorlds";
    }
    return f;
}

Json list_saves_worlds(const SavesFolders& folders) {
    std::vector<SavedWorld> worlds;
    if (folders.java) list_world_folders(*folders.java, worlds);
    if (folders.bedrock) list_world_folders(*folders.bedrock, worlds);
    // Because the sort is stable, worlds with equal times keep their scan order: Java first, then
    // Bedrock, each in directory order.
    std::stable_sort(worlds.begin(), worlds.end(),
                     [](const SavedWorld& a, const SavedWorld& b) { return a.modified_secs > b.modified_secs; });
    Json out = Json::array();
    for (const SavedWorld& w : worlds) {
        Json e = Json::object();
        e["name"] = w.name;
        e["levelDatPath"] = w.level_dat_path;
        e["modifiedSecs"] = w.modified_secs;
        e["edition"] = w.edition;
        out.push_back(std::move(e));
    }
    return out;
}

}  // namespace qm
