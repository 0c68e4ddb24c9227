// Body of the site export command: binds the export's parameters, runs the export on this
// thread and reports it through "static-export:progress", "static-export:done" and
// "static-export:error".
#include <exception>
#include <optional>
#include <string>

#include "bedrock/db_cache.h"
#include "common/runtime.h"
#include "exports/static_site_export.h"
#include "exports/static_site_params.h"
#include "render/tile_sources.h"
#include "shell/app_state.h"
#include "shell/commands/commands.h"
#include "shell/events.h"
#include "shell/static_site_viewer_assets.h"

namespace qm {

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
    if (!outcome.unreadable) return Json(nullptr);
    Json out = Json::object();
    out["unreadable"] = *outcome.unreadable;
    return out;
}

// The run begins in its client's cancel slot at once, before it waits for a thread of the
// blocking pool, so that the client's cancel reaches it (and no other client's run). A start
// while an export runs is refused before it touches the slot: the running export keeps its flag.
void run_export_static_site(CommandContext& c, BoundArgs a, Responder respond) {
    auto params = parse_static_export_params(a.structured("params"));
    if (!params) return respond(Reply::error("invalid args `params` for command `export_static_site`: " + params.error()));
    std::optional<CancelToken> begun = c.state.static_export_cancel.try_begin(a.client());
    if (!begun) return respond(Reply::error("A site export is already running."));
    c.runtime.spawn_blocking([&c, params = std::move(*params), token = *begun, respond] {
        struct End {
            StaticExportCancel& slot;
            bool ended = false;
            void now() {
                if (!ended) slot.end();
                ended = true;
            }
            ~End() { now(); }
        } end{c.state.static_export_cancel};
        EventHub& events = c.events;
        StaticExportEnv env;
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
        env.done = [&events](const StaticExportOutcome& outcome) {
            events.emit("static-export:done", static_export_outcome_json(outcome));
        };
        env.failed = [&events](const std::string& text) { events.emit("static-export:error", Json(text)); };
        // The slot is free before the answer leaves: a caller that starts the next export as soon
        // as this one has answered is never told that one is still running.
        Reply reply = Reply::error("");
        try {
            auto outcome = run_static_export(env, params);
            reply = outcome ? Reply::value(static_export_outcome_json(*outcome)) : Reply::error(outcome.error());
        } catch (const BedrockReadFailed& e) {
            reply = Reply::error(e.what());  // the database changed under the export, in its words
        } catch (const std::exception& e) {
            reply = Reply::error(std::string("command export_static_site failed: ") + e.what());
        }
        end.now();
        respond(std::move(reply));
    });
}

}  // namespace qm
