// Body of the site export command: binds the export's parameters, runs the export on the
// blocking pool (export_run.h) and reports it through "static-export:progress",
// "static-export:done" and "static-export:error".
#include <string>
#include <utility>

#include "exports/static_site_export.h"
#include "exports/static_site_params.h"
#include "render/tile_sources.h"
#include "shell/app_state.h"
#include "shell/commands/commands.h"
#include "shell/commands/export_run.h"
#include "shell/events.h"
#include "shell/static_site_viewer_assets.h"

namespace qm {

// Payload of each "static-export:progress" event. A missing dimension is sent as null, while
// "unreadable" is left out entirely unless the export reported it.
static Json static_export_progress_json(const StaticExportProgress& p) {
    Json out = Json::object();
    out["stage"] = p.stage;
    out["dimension"] = p.dimension ? Json(*p.dimension) : Json(nullptr);
    out["done"] = p.done;
    out["total"] = p.total;
    if (p.unreadable) out["unreadable"] = *p.unreadable;
    return out;
}

// null for a site of the whole world; {"unreadable": text} when part of it could not be read.
static Json static_export_outcome_json(const StaticExportOutcome& outcome) {
    // A complete site answers null, so the done event's payload tells at once whether any part was
    // skipped.
    if (!outcome.unreadable) return Json(nullptr);
    Json out = Json::object();
    out["unreadable"] = *outcome.unreadable;
    return out;
}

void run_export_static_site(CommandContext& c, BoundArgs a, Responder respond) {
    auto params = parse_static_export_params(a.structured("params"));
    // Bad params are refused before any work is queued, with the parser's own text appended to the
    // message.
    if (!params) return respond(Reply::error("invalid args `params` for command `export_static_site`: " + params.error()));
    // The command's name, the text answered while another site export is running, and the done and
    // error event names, all handed to run_export_command.
    static constexpr ExportCommand kCommand{"export_static_site", "A site export is already running.",
                                            "static-export:done", "static-export:error"};
    // c is captured by reference and the events reference points into it, so the context has to
    // outlive the work. The params are moved into the closure so that it owns them.
    auto work = [&c, params = std::move(*params)](const CancelToken& token) -> Result<Json> {
        EventHub& events = c.events;
        StaticExportEnv env;
        // This is the same cancel flag that is passed to run_export_command below, so a cancel
        // through either one reaches the running export.
        env.cancel = &c.state.static_export_cancel;
        env.token = token;
        env.db_cache = &c.state.db_cache;
        env.semaphore = &c.state.tile_semaphore;
        env.block_entity_cache = &c.state.block_entity_cache;
        env.entity_cache = &c.state.entity_cache;
        env.poi_cache = &c.state.poi_cache;
        env.java = world_tile_sources().java;
        env.viewer = static_site_viewer_assets();
        env.progress = [&events](const StaticExportProgress& p) {
            events.emit("static-export:progress", static_export_progress_json(p));
        };
        auto outcome = run_static_export(env, params);
        // A failed export hands its error text back unchanged as the work's Error.
        if (!outcome) return Error{outcome.error()};
        return static_export_outcome_json(*outcome);
    };
    run_export_command(c, c.state.static_export_cancel, a.client(), kCommand, std::move(work), std::move(respond));
}

}  // namespace qm
