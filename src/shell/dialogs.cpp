/*
 * Builds the request records for the native open-file, save-file and folder dialogs, and turns a
 * chosen world folder into the text of its level.dat path. Each builder fills only the fields its
 * own dialog uses and leaves the rest at their defaults.
 */
#include "shell/dialogs.h"

#include "common/utf8.h"

namespace qm {

namespace fs = std::filesystem;

// Only files ending in .dat are offered; the title stays empty, so the toolkit's own is shown.
DialogRequest level_dat_dialog() {
    DialogRequest r;
    r.kind = DialogRequest::Kind::OpenFile;
    r.filters = {{"Minecraft Level", {"dat"}}};
    return r;
}

DialogRequest world_dir_dialog() {
    DialogRequest r;
    r.kind = DialogRequest::Kind::PickFolder;
    r.title = "Select Minecraft World Folder";
    return r;
}

DialogRequest export_path_dialog(const std::string& default_name) {
    DialogRequest r;
    r.kind = DialogRequest::Kind::SaveFile;
    r.filters = {{"TIFF Image", {"tif", "tiff"}}};
    r.proposed_name = default_name;
    return r;
}

DialogRequest export_dir_dialog(const std::optional<std::string>& default_path) {
    DialogRequest r;
    r.kind = DialogRequest::Kind::PickFolder;
    r.title = "Choose Export Folder";
    // The error_code overload makes a missing or unreadable path yield false instead of throwing,
    // so start_dir simply stays unset.
    std::error_code ec;
    if (default_path && !default_path->empty() && fs::is_directory(*default_path, ec)) r.start_dir = *default_path;
    return r;
}

// Any entry named level.dat counts, whatever its kind, and a failed status call answers null like
// a missing one. The path's native text is passed through sanitize_utf8 before it is answered: a
// folder "/w" gives "/w/level.dat".
Json world_dir_answer(const fs::path& folder) {
    const fs::path level = folder / "level.dat";
    std::error_code ec;
    const fs::file_status st = fs::status(level, ec);
    if (ec || !fs::exists(st)) return Json(nullptr);
    return Json(sanitize_utf8(level.native()));
}

}  // namespace qm
