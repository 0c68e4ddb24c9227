// The world readers behind the tile commands: a Java chunk reader over region files and a
// Bedrock tile source over the open world database.
// The sources keep no state of their own; safe to share between threads (the Bedrock source is
// used under the BedrockDbCache lock).
#pragma once

#include "render/chunk_sampling.h"
#include "render/tile_renderer.h"

namespace qm {

class BedrockDb;

struct TileSources {
    const JavaChunkReader* java = nullptr;
    BedrockTileSource* bedrock = nullptr;
};

// The process-wide readers; both are always set.
TileSources world_tile_sources();

// The readers themselves: region files for Java, the open database for Bedrock.
const JavaChunkReader& java_world_chunk_reader();
BedrockTileSource& bedrock_world_tile_source();

// A chunk reader of an open Bedrock database that the caller already holds; the reader keeps
// the database open for as long as it lives.
std::unique_ptr<BedrockChunkReader> bedrock_db_chunk_reader(std::shared_ptr<BedrockDb> db);

}  // namespace qm
