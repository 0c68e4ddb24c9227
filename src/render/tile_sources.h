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

// The readers themselves, defined only when their module is built in
// (QM_HAVE_JAVA_WORLD_READER, QM_HAVE_BEDROCK_WORLD_READER).
const JavaChunkReader& java_world_chunk_reader();
BedrockTileSource& bedrock_world_tile_source();

}  // namespace qm
