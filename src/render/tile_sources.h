// The world readers behind the tile commands: a Java chunk reader over region files and a
// Bedrock tile source over the open world database.
#pragma once

#include "render/chunk_sampling.h"
#include "render/tile_renderer.h"

namespace qm {

struct TileSources {
    const JavaChunkReader* java = nullptr;
    BedrockTileSource* bedrock = nullptr;
};

// The process-wide readers; both are always set. Until a world reader is built in, its side
// finds no data: Java tiles see no region files, Bedrock tiles no open database.
TileSources world_tile_sources();

}  // namespace qm
