// Bodies of the export commands: the world-map image with its progress events, and cancelling
// the world-map and the site export.
#include <exception>
#include <optional>
#include <string>

#include "bedrock/db_cache.h"
#include "common/runtime.h"
#include "exports/world_map_export.h"
#include "render/tile_sources.h"
#include "shell/app_state.h"
#include "shell/commands/commands.h"
#include "shell/events.h"

namespace qm {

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
    if (!outcome.unreadable) return Json(nullptr);
    Json out = Json::object();
    out["unreadable"] = *outcome.unreadable;
    return out;
}

// Begins the export in its client's cancel slot at once, before it waits for a thread of the
// blocking pool, so that the client's cancel reaches it (and no other client's export) from then on.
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

    std::optional<CancelToken> token = c.state.export_cancel.try_begin(a.client());
    if (!token) return respond(Reply::error("A world-map export is already running."));
    c.runtime.spawn_blocking([&c, request = std::move(request), token = *token, respond] {
        struct End {
            ExportCancel& slot;
            bool ended = false;
            void now() {
                if (!ended) slot.end();
                ended = true;
            }
            ~End() { now(); }
        } end{c.state.export_cancel};
        EventHub& events = c.events;
        WorldMapEnv env;
        env.cancel = &c.state.export_cancel;
        env.begun = token;
        env.db_cache = &c.state.db_cache;
        env.java = world_tile_sources().java;
        env.progress = [&events](const MapExportProgress& p) {
            events.emit("export:progress", map_export_progress_json(p));
        };
        env.done = [&events](const MapExportOutcome& outcome) {
            events.emit("export:done", map_export_outcome_json(outcome));
        };
        // The slot is free before the answer leaves: a caller that starts the next export as soon
        // as this one has answered is never told that one is still running.
        Reply reply = Reply::error("");
        try {
            auto outcome = export_world_map(env, request);
            reply = outcome ? Reply::value(map_export_outcome_json(*outcome)) : Reply::error(outcome.error());
        } catch (const BedrockReadFailed& e) {
            reply = Reply::error(e.what());  // the database changed under the export, in its words
        } catch (const std::exception& e) {
            reply = Reply::error(std::string("command export_world_map failed: ") + e.what());
        }
        end.now();
        respond(std::move(reply));
    });
}

Reply run_cancel_export(CommandContext& c, const BoundArgs& a) {
    c.state.export_cancel.cancel(a.client());
    return Reply::value(Json(nullptr));
}

Reply run_cancel_static_export(CommandContext& c, const BoundArgs& a) {
    c.state.static_export_cancel.cancel(a.client());
    return Reply::value(Json(nullptr));
}

}  // namespace qm
