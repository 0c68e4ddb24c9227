// Bodies of the surface-tile commands: rendering a tile, its source time, the tile cache's
// removals and the render metrics.
#include "render/metrics.h"
#include "render/tile_cache.h"
#include "render/tile_png.h"
#include "render/tile_renderer.h"
#include "render/tile_sources.h"
#include "shell/app_state.h"
#include "shell/commands/commands.h"

namespace qm {

// Answers asynchronously through respond once render_map_tile calls back, rather than through a
// return value. caveY is optional and is copied into the request as it stands.
void run_render_tile(CommandContext& c, BoundArgs a, Responder respond) {
    TileRequest request;
    request.world_dir = a.str("worldDir");
    request.edition = a.str("edition");
    request.dimension = a.str("dimension");
    request.tile_x = a.i32("tileX");
    request.tile_y = a.i32("tileY");
    request.zoom = a.i32("zoom");
    request.hide_water = a.flag("hideWater");
    request.cave_y = a.opt_i32("caveY");
    request.cave_scan_low = a.i32("caveScanLow");
    request.cave_scan_high = a.i32("caveScanHigh");

    const TileSources sources = world_tile_sources();
    TileRenderEnv env;
    env.runtime = &c.runtime;
    env.semaphore = &c.state.tile_semaphore;
    env.db_cache = &c.state.db_cache;
    env.java = sources.java;
    env.bedrock = sources.bedrock;
    // respond is copied into the callback, so it stays valid after this function returns.
    render_map_tile(env, std::move(request), [respond](TileAnswer answer) {
        if (answer.failed) {
            // A failure that carries no message is answered as an error whose value is null.
            return respond(answer.error ? Reply::error(*answer.error) : Reply::error_value(Json(nullptr)));
        }
        // A render that did not fail but produced no tile answers null as an ordinary value, not
        // as an error.
        if (!answer.tile) return respond(Reply::value(Json(nullptr)));
        // [path, source time, source identity]: the page's address of the tile names the files
        // it was drawn from, so that a tile drawn again from changed files is loaded anew.
        respond(Reply::value(
            Json::array({answer.tile->path, answer.tile->mtime, source_id_text(answer.tile->source_id)})));
    });
}

// Only the Java tile source is asked for the time; its error text is answered unchanged.
Reply run_tile_source_mtime(CommandContext&, const BoundArgs& a) {
    auto mtime = tile_source_mtime(*world_tile_sources().java, a.str("worldDir"), a.str("edition"), a.str("dimension"),
                                   a.i32("tileX"), a.i32("tileY"), a.i32("zoom"));
    if (!mtime) return Reply::error(mtime.error());
    return Reply::value(mtime.value());
}

// Without a cache root there is nothing to delete, and the answer is null either way.
Reply run_delete_tile_cache(CommandContext&, const BoundArgs& a) {
    if (auto root = tile_cache_root()) delete_world_tiles(*root, a.str("worldDir"));
    return Reply::value(Json(nullptr));
}

// Invalidating a world's tiles does exactly what deleting them does.
Reply run_invalidate_tile_cache(CommandContext& c, const BoundArgs& a) { return run_delete_tile_cache(c, a); }

// Biome tiles are keyed by seed rather than by world folder.
Reply run_clear_biome_tile_cache(CommandContext&, const BoundArgs& a) {
    if (auto root = tile_cache_root()) delete_biome_tiles(*root, a.seed());
    return Reply::value(Json(nullptr));
}

// Only the tiles of the listed region pairs are invalidated; the rest of the world's cache is
// kept.
Reply run_invalidate_mca_tiles(CommandContext&, const BoundArgs& a) {
    if (auto root = tile_cache_root()) invalidate_region_tiles(*root, a.str("worldDir"), a.pairs("regions"));
    return Reply::value(Json(nullptr));
}

Reply run_get_mca_metrics(CommandContext&, const BoundArgs&) { return Reply::value(mca_metrics()); }

Reply run_reset_mca_metrics(CommandContext&, const BoundArgs&) { return Reply::value(Json(nullptr)); }

}  // namespace qm
