#include "markers/region_markers.h"

#include "markers/block_entity_parser.h"
#include "markers/block_entity_reader.h"
#include "markers/entity_parser.h"
#include "markers/entity_reader.h"
#include "markers/poi_reader.h"

namespace qm {

Json get_poi_command(const MarkerRequest& r, BedrockDbCache& db, MarkerCache<PoiRecord>& cache) {
    return poi_records_json(
        load_poi_markers(r.world_dir, r.edition, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz, db, cache));
}

Json get_entities_command(const MarkerRequest& r, BedrockDbCache& db, MarkerCache<GameEntity>& cache) {
    return game_entities_json(load_entity_markers(r.world_dir, r.edition, r.dimension, r.min_cx, r.min_cz, r.max_cx,
                                                  r.max_cz, db, cache));
}

Json get_block_entities_command(const MarkerRequest& r, BedrockDbCache& db, MarkerCache<BlockEntity>& cache) {
    return block_entities_json(load_block_entity_markers(r.world_dir, r.edition, r.dimension, r.min_cx, r.min_cz,
                                                         r.max_cx, r.max_cz, db, cache));
}

Json get_region_markers_command(const MarkerRequest& r, BedrockDbCache& db, MarkerCache<BlockEntity>& be_cache,
                                MarkerCache<GameEntity>& entity_cache, MarkerCache<PoiRecord>& poi_cache) {
    std::vector<BlockEntity> block_entities;
    std::vector<GameEntity> entities;
    std::vector<PoiRecord> poi;
    if (r.edition == "bedrock") {
        with_db(db, r.world_dir, [&](BedrockDb& open) {
            const BedrockValueGetter get = bedrock_db_getter(open.handle());
            const BedrockChunkIndex* index = &open.chunk_index();
            block_entities = read_bedrock_block_entities(get, r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx,
                                                         r.max_cz, be_cache, index);
            entities = read_bedrock_entities(get, r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz,
                                             entity_cache, index);
            poi = read_bedrock_poi(get, r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz, poi_cache,
                                   index);
        });
    } else {
        block_entities =
            read_block_entity_markers(r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz, be_cache);
        entities = read_entity_markers(r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz, entity_cache);
        poi = read_poi_markers(r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz, poi_cache);
    }
    Json out = Json::object();
    out["blockEntities"] = block_entities_json(block_entities);
    out["entities"] = game_entities_json(entities);
    out["poi"] = poi_records_json(poi);
    return out;
}

}  // namespace qm
