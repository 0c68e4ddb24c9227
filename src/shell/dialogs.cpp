#include "shell/dialogs.h"

#include "common/utf8.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// A chosen path in its display form: names that are not valid UTF-8 get replacement characters.
Json path_text(const fs::path& p) { return Json(sanitize_utf8(p.native())); }

std::optional<fs::path> ask(CommandContext& ctx, const DialogRequest& request) {
    if (!ctx.dialogs) return std::nullopt;
    return ctx.dialogs(request);
}

}  // namespace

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
    std::error_code ec;
    if (default_path && !default_path->empty() && fs::is_directory(*default_path, ec)) r.start_dir = *default_path;
    return r;
}

Json world_dir_answer(const fs::path& folder) {
    const fs::path level = folder / "level.dat";
    std::error_code ec;
    const fs::file_status st = fs::status(level, ec);
    if (ec || !fs::exists(st)) return Json(nullptr);
    return path_text(level);
}

Reply select_level_dat(CommandContext& ctx, const BoundArgs&) {
    auto chosen = ask(ctx, level_dat_dialog());
    return Reply::value(chosen ? path_text(*chosen) : Json(nullptr));
}

Reply select_world_dir(CommandContext& ctx, const BoundArgs&) {
    auto chosen = ask(ctx, world_dir_dialog());
    return Reply::value(chosen ? world_dir_answer(*chosen) : Json(nullptr));
}

Reply select_export_path(CommandContext& ctx, const BoundArgs& args) {
    auto chosen = ask(ctx, export_path_dialog(args.str("defaultName")));
    return Reply::value(chosen ? path_text(*chosen) : Json(nullptr));
}

Reply select_export_dir(CommandContext& ctx, const BoundArgs& args) {
    auto chosen = ask(ctx, export_dir_dialog(args.opt_str("defaultPath")));
    return Reply::value(chosen ? path_text(*chosen) : Json(nullptr));
}

}  // namespace qm
