// Bodies of the four dialog commands: each asks the window for one native dialog and answers
// the chosen path as text, or null. Without a window (the page served to a browser) there is
// no dialog to show: the answer is then {"unavailable": reason}, so that the page can offer
// another way (typing the path) instead of taking it for a cancelled dialog.
#include "common/utf8.h"
#include "shell/commands/commands.h"
#include "shell/dialogs.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// A chosen path in its display form: names that are not valid UTF-8 get replacement characters.
Json path_text(const fs::path& p) { return Json(sanitize_utf8(p.native())); }

Json no_dialog() {
    return Json{{"unavailable", "There is no file dialog outside the Quillmere window: type or paste the path instead"}};
}

std::optional<fs::path> ask(CommandContext& ctx, const DialogRequest& request) { return ctx.dialogs(request); }

}  // namespace

Reply run_select_level_dat(CommandContext& c, const BoundArgs&) {
    if (!c.dialogs) return Reply::value(no_dialog());
    auto chosen = ask(c, level_dat_dialog());
    return Reply::value(chosen ? path_text(*chosen) : Json(nullptr));
}

Reply run_select_world_dir(CommandContext& c, const BoundArgs&) {
    if (!c.dialogs) return Reply::value(no_dialog());
    auto chosen = ask(c, world_dir_dialog());
    return Reply::value(chosen ? world_dir_answer(*chosen) : Json(nullptr));
}

Reply run_select_export_path(CommandContext& c, const BoundArgs& a) {
    if (!c.dialogs) return Reply::value(no_dialog());
    auto chosen = ask(c, export_path_dialog(a.str("defaultName")));
    return Reply::value(chosen ? path_text(*chosen) : Json(nullptr));
}

Reply run_select_export_dir(CommandContext& c, const BoundArgs& a) {
    if (!c.dialogs) return Reply::value(no_dialog());
    auto chosen = ask(c, export_dir_dialog(a.opt_str("defaultPath")));
    return Reply::value(chosen ? path_text(*chosen) : Json(nullptr));
}

}  // namespace qm
