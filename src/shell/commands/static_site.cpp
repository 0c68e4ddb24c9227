// Body of the site export command: binds the export's parameters, runs the export on this
// thread and reports it through "static-export:progress", "static-export:done" and
// "static-export:error".
#include <exception>
#include <string>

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
    return out;
}

// The run's cancel flag is installed for its client at once, before the run waits for a thread
// of the blocking pool, so that the client's cancel reaches it (and no other client's run).
void run_export_static_site(CommandContext& c, BoundArgs a, Responder respond) {
    auto params = parse_static_export_params(a.structured("params"));
    if (!params) return respond(Reply::error("invalid args `params` for command `export_static_site`: " + params.error()));
    const std::string client = a.client();
    const CancelToken token = c.state.static_export_cancel.install(client);
    c.runtime.spawn_blocking([&c, params = std::move(*params), client, token, respond] {
        struct Release {
            StaticExportCancel& slot;
            const std::string& client;
            const CancelToken& token;
            ~Release() { slot.release(client, token); }
        } release{c.state.static_export_cancel, client, token};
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
        env.done = [&events] { events.emit("static-export:done", Json(nullptr)); };
        env.failed = [&events](const std::string& text) { events.emit("static-export:error", Json(text)); };
        try {
            Status st = run_static_export(env, params);
            respond(st ? Reply::value(Json(nullptr)) : Reply::error(st.error()));
        } catch (const std::exception& e) {
            respond(Reply::error(std::string("command export_static_site failed: ") + e.what()));
        }
    });
}

}  // namespace qm
