/*
 * Bundles the two process-wide world readers into one TileSources value.
 */
#include "render/tile_sources.h"

namespace qm {

TileSources world_tile_sources() {
    TileSources sources;
    sources.java = &java_world_chunk_reader();
    sources.bedrock = &bedrock_world_tile_source();
    return sources;
}

}  // namespace qm
