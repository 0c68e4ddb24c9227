// Bodies of the export commands that exist so far: cancelling the TIFF and the site export.
#include "shell/app_state.h"
#include "shell/commands/commands.h"

namespace qm {

Reply run_cancel_export(CommandContext& c, const BoundArgs&) {
    c.state.export_cancel.cancel();
    return Reply::value(Json(nullptr));
}

Reply run_cancel_static_export(CommandContext& c, const BoundArgs&) {
    c.state.static_export_cancel.cancel();
    return Reply::value(Json(nullptr));
}

}  // namespace qm
