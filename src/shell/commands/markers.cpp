// Bodies of the marker commands (entities, block entities, points of interest per chunk
// rectangle), the marker caches' invalidation and the item search's cancel.
#include "markers/marker_cache.h"
#include "markers/region_markers.h"
#include "shell/app_state.h"
#include "shell/commands/commands.h"

namespace qm {

namespace {

MarkerRequest marker_request(const BoundArgs& a) {
    return MarkerRequest{a.str("worldDir"), a.str("edition"), a.str("dimension"), a.i32("minCx"),
                         a.i32("minCz"),    a.i32("maxCx"),   a.i32("maxCz")};
}

}  // namespace

// The marker commands have no error of their own: a read that cannot finish answers empty arrays.
Reply run_get_block_entities_cmd(CommandContext& c, const BoundArgs& a) {
    return reply_or_empty(Json::array(), [&] {
        return get_block_entities_command(marker_request(a), c.state.db_cache, c.state.block_entity_cache);
    });
}

Reply run_get_entities_cmd(CommandContext& c, const BoundArgs& a) {
    return reply_or_empty(Json::array(),
                          [&] { return get_entities_command(marker_request(a), c.state.db_cache, c.state.entity_cache); });
}

Reply run_get_poi_cmd(CommandContext& c, const BoundArgs& a) {
    return reply_or_empty(Json::array(),
                          [&] { return get_poi_command(marker_request(a), c.state.db_cache, c.state.poi_cache); });
}

Reply run_get_region_markers_cmd(CommandContext& c, const BoundArgs& a) {
    Json empty = Json::object();
    empty["blockEntities"] = Json::array();
    empty["entities"] = Json::array();
    empty["poi"] = Json::array();
    return reply_or_empty(std::move(empty), [&] {
        return get_region_markers_command(marker_request(a), c.state.db_cache, c.state.block_entity_cache,
                                          c.state.entity_cache, c.state.poi_cache);
    });
}

Reply run_invalidate_marker_cache(CommandContext& c, const BoundArgs& a) {
    invalidate_marker_caches(a.str("worldDir"), a.str("dimension"), a.pairs("regions"), c.state.block_entity_cache,
                             c.state.entity_cache, c.state.poi_cache);
    return Reply::value(Json(nullptr));
}

Reply run_cancel_find_cmd(CommandContext& c, const BoundArgs&) {
    c.state.find_cancel.cancel();
    return Reply::value(Json(nullptr));
}

}  // namespace qm
