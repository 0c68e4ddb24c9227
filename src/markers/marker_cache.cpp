#include "markers/marker_cache.h"

namespace qm {

void invalidate_marker_caches(const std::string& world_dir, const std::string& dimension,
                              const std::vector<RegionPair>& regions, MarkerCache<BlockEntity>& block_entities,
                              MarkerCache<GameEntity>& entities, MarkerCache<PoiRecord>& poi) {
    block_entities.invalidate(world_dir, dimension, regions);
    entities.invalidate(world_dir, dimension, regions);
    poi.invalidate(world_dir, dimension, regions);
}

}  // namespace qm
