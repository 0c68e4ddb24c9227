// Bodies of the seed-map commands: the slime-chunk test and grid, cancelling a world-generation
// request, the structure search with its disk cache, and the seed's spawn and End gateways.
#include "render/tile_cache.h"
#include "seedmap/cancel_requests.h"
#include "seedmap/seed_points.h"
#include "seedmap/slime.h"
#include "seedmap/structure_cache.h"
#include "seedmap/structure_search.h"
#include "shell/commands/commands.h"

namespace qm {

Reply run_is_slime_chunk(CommandContext&, const BoundArgs& a) {
    return Reply::value(slime_chunk_test(static_cast<uint64_t>(a.seed()), a.i32("cx"), a.i32("cz")));
}

Reply run_get_slime_chunks(CommandContext&, const BoundArgs& a) {
    auto grid = slime_chunk_grid(a.i32("seedLow"), a.i32("seedHigh"), a.i32("cx0"), a.i32("cz0"), a.i32("cx1"),
                                 a.i32("cz1"));
    Json out = Json::array();
    for (bool b : grid) out.push_back(b);
    return Reply::value(std::move(out));
}

Reply run_zadidiva_cancel_request(CommandContext&, const BoundArgs& a) {
    cancel_request(a.u64("reqId"));
    return Reply::value(Json(nullptr));
}

// The structure search keeps its answers beside the tiles; without a cache folder it finds nothing.
Reply run_zadidiva_find_all_structures(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json::array(), [&] {
        auto root = tile_cache_root();
        if (!root) return Json::array();
        return structure_hits_json(find_all_structures_job(
            *root, uint64_t(a.seed()), a.i32("mcVersion"), structure_dimension_number(a.str("dimension")),
            a.i32("worldFlags"), a.i32("bx0"), a.i32("bz0"), a.i32("bx1"), a.i32("bz1"), a.strings("enabled")));
    });
}

Reply run_clear_structure_cache(CommandContext&, const BoundArgs& a) {
    if (auto root = tile_cache_root()) clear_structure_cache(*root, uint64_t(a.seed()));
    return Reply::value(Json(nullptr));
}

namespace {

GeneratorKey key_of(const BoundArgs& a) {
    return make_generator_key(a.i32("seedLow"), a.i32("seedHigh"), a.i32("dimension"), a.i32("worldFlags"),
                              a.i32("mcVersion"));
}

}  // namespace

Reply run_zadidiva_get_spawn(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json(nullptr), [&] {
        auto spawn = spawn_job(a.i32("slot"), key_of(a));
        return spawn ? Json::array({spawn->first, spawn->second}) : Json(nullptr);
    });
}

Reply run_zadidiva_get_end_gateway_links(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json::array(), [&] {
        Json out = Json::array();
        for (const GatewayLink& l : end_gateway_links_job(a.i32("slot"), key_of(a))) {
            Json o = Json::object();
            o["src_x"] = l.src_x;
            o["src_z"] = l.src_z;
            o["dst_x"] = l.dst_x;
            o["dst_z"] = l.dst_z;
            out.push_back(std::move(o));
        }
        return out;
    });
}

}  // namespace qm
