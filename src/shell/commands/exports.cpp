// Bodies of the export commands: the world-map image with its progress events, and cancelling
// the world-map and the site export.
#include <string>
#include <utility>

#include "exports/world_map_export.h"
#include "render/tile_sources.h"
#include "shell/app_state.h"
#include "shell/commands/commands.h"
#include "shell/commands/export_run.h"
#include "shell/events.h"

namespace qm {

// The progress payload of one report; "unreadable" is present only when the export has text for
// it.
static Json map_export_progress_json(const MapExportProgress& p) {
    Json out = Json::object();
    out["done_biome"] = p.done_biome;
    out["done_chunk"] = p.done_chunk;
    out["total"] = p.total;
    if (p.unreadable) out["unreadable"] = *p.unreadable;
    return out;
}

// null for an image of the whole world; {"unreadable": text} when part of it could not be read.
static Json map_export_outcome_json(const MapExportOutcome& outcome) {
    // A failed export never reaches here: its error goes through run_export_command instead.
    if (!outcome.unreadable) return Json(nullptr);
    Json out = Json::object();
    out["unreadable"] = *outcome.unreadable;
    return out;
}

void run_export_world_map(CommandContext& c, BoundArgs a, Responder respond) {
    WorldMapRequest request;
    request.world_dir = a.str("worldDir");
    request.edition = a.str("edition");
    request.dimension = a.str("dimension");
    request.output_path = a.str("outputPath");
    request.hide_water = a.flag("hideWater");
    request.blocks_per_pixel = a.f64("blocksPerPixel");
    request.seed_low = a.i32("seedLow");
    request.seed_high = a.i32("seedHigh");
    request.mc_version = a.i32("mcVersion");
    request.world_flags = a.i32("worldFlags");
    // The error event is empty, so a failed world-map export only answers its error and emits no
    // event.
    static constexpr ExportCommand kCommand{"export_world_map", "A world-map export is already running.",
                                            "export:done", ""};
    // Runs later on a blocking-pool thread: the context is captured by reference, since it
    // outlives the run, and the request is moved in, since the bound arguments do not go with it.
    auto work = [&c, request = std::move(request)](const CancelToken& token) -> Result<Json> {
        EventHub& events = c.events;
        WorldMapEnv env;
        // The export gets both the slot and the token its start installed in that slot.
        env.cancel = &c.state.export_cancel;
        env.begun = token;
        env.db_cache = &c.state.db_cache;
        env.java = world_tile_sources().java;
        // Each progress report is emitted from the pool thread as it comes, before the outcome.
        env.progress = [&events](const MapExportProgress& p) {
            events.emit("export:progress", map_export_progress_json(p));
        };
        auto outcome = export_world_map(env, request);
        // A failure's text passes through unchanged, and a success becomes null or {"unreadable":
        // text}.
        if (!outcome) return Error{outcome.error()};
        return map_export_outcome_json(*outcome);
    };
    run_export_command(c, c.state.export_cancel, a.client(), kCommand, std::move(work), std::move(respond));
}

// The cancel is keyed by the caller's client, and the answer is null whatever the slot held.
Reply run_cancel_export(CommandContext& c, const BoundArgs& a) {
    c.state.export_cancel.cancel(a.client());
    return Reply::value(Json(nullptr));
}

// The same for the site export, through its own slot.
Reply run_cancel_static_export(CommandContext& c, const BoundArgs& a) {
    c.state.static_export_cancel.cancel(a.client());
    return Reply::value(Json(nullptr));
}

}  // namespace qm
