// The marker commands: the records of one kind, or of all three kinds at once, for a chunk
// rectangle of one dimension, as the page's JSON. What cannot be read answers empty arrays.
// Records past a budget (marker_budget.h) lose their listed contents, not their place; the
// errors are a region, chunk or answer whose records would pass it even without contents, and a
// world folder deleted or replaced while the request read it (common/world_path.h:
// WorldFolderWatch): its records would be those of part of the world, or of two worlds.
// Each request looks its world folder up once and keys the caches by the folder's canonical
// form (common/world_path.h); the memory of large answers is handed back to the system.
// Thread-safety: callable from any thread; the readers take the locks they need.
#pragma once

#include <cstdint>
#include <string>

#include "bedrock/db_cache.h"
#include "common/json.h"
#include "common/result.h"
#include "markers/marker_cache.h"

namespace qm {

struct MarkerRequest {
    std::string world_dir;
    std::string edition;
    std::string dimension;
    std::int32_t min_cx = 0;
    std::int32_t min_cz = 0;
    std::int32_t max_cx = 0;
    std::int32_t max_cz = 0;
};

Result<Json> get_poi_command(const MarkerRequest& r, BedrockDbCache& db, MarkerCache<PoiRecord>& cache);
Result<Json> get_entities_command(const MarkerRequest& r, BedrockDbCache& db, MarkerCache<GameEntity>& cache);
Result<Json> get_block_entities_command(const MarkerRequest& r, BedrockDbCache& db, MarkerCache<BlockEntity>& cache);
// {"blockEntities": [...], "entities": [...], "poi": [...]}; the Bedrock path reads all three
// under one hold of the database lock.
Result<Json> get_region_markers_command(const MarkerRequest& r, BedrockDbCache& db, MarkerCache<BlockEntity>& be_cache,
                                MarkerCache<GameEntity>& entity_cache, MarkerCache<PoiRecord>& poi_cache);

}  // namespace qm
