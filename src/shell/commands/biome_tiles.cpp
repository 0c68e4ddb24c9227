// Bodies of the biome and underground-biome tile commands: bind the request, render (or find)
// the tile in the tile cache, answer [path, time] or null. A request the page cancelled by its
// id (zadidiva_cancel_request) before it started answers null without rendering.
#include <exception>
#include <stdexcept>

#include "render/biome_tiles.h"
#include "render/tile_cache.h"
#include "seedmap/cancel_requests.h"
#include "shell/commands/commands.h"

namespace qm {

namespace {

BiomeTileRequest requestOf(const BoundArgs& a) {
    BiomeTileRequest r;
    r.slot = a.i32("slot");
    r.seed_low = a.i32("seedLow");
    r.seed_high = a.i32("seedHigh");
    r.mc_version = a.i32("mcVersion");
    r.world_flags = a.i32("worldFlags");
    r.dimension = a.str("dimension");
    r.tile_x = a.i32("tileX");
    r.tile_y = a.i32("tileY");
    r.zoom = a.i32("zoom");
    return r;
}

uint64_t request_id(const BoundArgs& a) {
    const auto id = a.opt_i64("reqId");
    return id && *id > 0 ? uint64_t(*id) : 0;
}

template <class Task>
Reply serve(const BoundArgs& a, Task task) {
    const BiomeTileRequest r = requestOf(a);
    const RequestScope request(request_id(a));  // a cancel that comes too late leaves nothing behind
    if (request.cancelled_before_start()) return Reply::value(Json(nullptr));
    BiomeTileOutcome out;
    try {
        auto root = tile_cache_root();
        if (!root) return Reply::value(Json(nullptr));
        out = task(*root, r);
    } catch (const std::logic_error&) {
        throw;  // a wiring error of the command table: let the dispatcher report it
    } catch (const std::exception&) {
        return Reply::value(Json(nullptr));
    }
    if (out.error) return Reply::error(*out.error);
    if (!out.path) return Reply::value(Json(nullptr));
    return Reply::value(Json::array({*out.path, out.mtime}));
}

}  // namespace

WorkCost cost_render_biome_tile(const BoundArgs& a) {
    const BiomeTileGeometry g = biome_tile_geometry(a.i32("tileX"), a.i32("tileY"), a.i32("zoom"), a.i32("mcVersion"));
    const uint64_t cells = uint64_t(g.side) * uint64_t(g.side);
    // The ids, the library's buffer (about as large again) and the 128 x 128 pixels with their PNG.
    return {cells * sizeof(int32_t) * 2 + 128 * 128 * 4 * 2, {}};
}

Reply run_render_biome_tile(CommandContext&, const BoundArgs& a) { return serve(a, render_biome_tile_task); }

Reply run_render_underground_biome_tile(CommandContext&, const BoundArgs& a) {
    return serve(a, render_underground_tile_task);
}

}  // namespace qm
