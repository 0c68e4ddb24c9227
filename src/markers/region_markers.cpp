#include "markers/region_markers.h"

#include <functional>

#include "markers/block_entity_parser.h"
#include "markers/block_entity_reader.h"
#include "markers/entity_parser.h"
#include "markers/entity_reader.h"
#include "markers/poi_reader.h"

namespace qm {

namespace {

// The answer, or the budget's error when the request stopped at it.
Result<Json> answer_or_error(const MarkerBudget& budget, const std::function<Json()>& answer) {
    if (budget.error) return fail(*budget.error);
    return answer();
}

}  // namespace

Result<Json> get_poi_command(const MarkerRequest& r, BedrockDbCache& db, MarkerCache<PoiRecord>& cache) {
    MarkerBudget budget;
    auto records =
        load_poi_markers(r.world_dir, r.edition, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz, db, cache, &budget);
    return answer_or_error(budget, [&] { return poi_records_json(records); });
}

Result<Json> get_entities_command(const MarkerRequest& r, BedrockDbCache& db, MarkerCache<GameEntity>& cache) {
    MarkerBudget budget;
    auto records = load_entity_markers(r.world_dir, r.edition, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz,
                                       db, cache, &budget);
    return answer_or_error(budget, [&] { return game_entities_json(records); });
}

Result<Json> get_block_entities_command(const MarkerRequest& r, BedrockDbCache& db, MarkerCache<BlockEntity>& cache) {
    MarkerBudget budget;
    auto records = load_block_entity_markers(r.world_dir, r.edition, r.dimension, r.min_cx, r.min_cz, r.max_cx,
                                             r.max_cz, db, cache, &budget);
    return answer_or_error(budget, [&] { return block_entities_json(records); });
}

Result<Json> get_region_markers_command(const MarkerRequest& r, BedrockDbCache& db, MarkerCache<BlockEntity>& be_cache,
                                        MarkerCache<GameEntity>& entity_cache, MarkerCache<PoiRecord>& poi_cache) {
    // One budget across the three kinds: the answer carries them all.
    MarkerBudget budget;
    std::vector<BlockEntity> block_entities;
    std::vector<GameEntity> entities;
    std::vector<PoiRecord> poi;
    if (r.edition == "bedrock") {
        with_db(db, r.world_dir, [&](BedrockDb& open) {
            const BedrockValueGetter get = bedrock_db_getter(open);
            const BedrockChunkIndex* index = &open.chunk_index();
            block_entities = read_bedrock_block_entities(get, r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx,
                                                         r.max_cz, be_cache, index, &budget);
            if (budget.error) return;
            entities = read_bedrock_entities(get, r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz,
                                             entity_cache, index, &budget);
            if (budget.error) return;
            poi = read_bedrock_poi(get, r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz, poi_cache,
                                   index, &budget);
        });
    } else {
        block_entities = read_block_entity_markers(r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz,
                                                   be_cache, &budget);
        if (!budget.error)
            entities = read_entity_markers(r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz,
                                           entity_cache, &budget);
        if (!budget.error)
            poi = read_poi_markers(r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz, poi_cache,
                                   &budget);
    }
    if (budget.error) return fail(*budget.error);
    Json out = Json::object();
    out["blockEntities"] = block_entities_json(block_entities);
    block_entities = {};
    out["entities"] = game_entities_json(entities);
    entities = {};
    out["poi"] = poi_records_json(poi);
    return out;
}

}  // namespace qm
