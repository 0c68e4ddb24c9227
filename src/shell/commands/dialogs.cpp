// Bodies of the four dialog commands: each asks the window for one native dialog and answers
// the chosen path as text, or null.
#include "common/utf8.h"
#include "shell/commands/commands.h"
#include "shell/dialogs.h"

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

Reply run_select_level_dat(CommandContext& c, const BoundArgs&) {
    auto chosen = ask(c, level_dat_dialog());
    return Reply::value(chosen ? path_text(*chosen) : Json(nullptr));
}

Reply run_select_world_dir(CommandContext& c, const BoundArgs&) {
    auto chosen = ask(c, world_dir_dialog());
    return Reply::value(chosen ? world_dir_answer(*chosen) : Json(nullptr));
}

Reply run_select_export_path(CommandContext& c, const BoundArgs& a) {
    auto chosen = ask(c, export_path_dialog(a.str("defaultName")));
    return Reply::value(chosen ? path_text(*chosen) : Json(nullptr));
}

Reply run_select_export_dir(CommandContext& c, const BoundArgs& a) {
    auto chosen = ask(c, export_dir_dialog(a.opt_str("defaultPath")));
    return Reply::value(chosen ? path_text(*chosen) : Json(nullptr));
}

}  // namespace qm
