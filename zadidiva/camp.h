// Abandoned camps: the tent the layout chose and the campsite drawn from the
// pool of 49 templates, each with its chests and barrels, their column, loot
// table and loot seed. Camps exist only in 18 biomes; for any other biome (or
// a tent variant outside 0..10) nothing is written.
//
// Ownership: the caller owns the piece array (cleared to zero); at most
// min(2, capacity) records are written. Thread-safety: constant tables only.
#pragma once

#include <cstdint>

#include "zadidiva/piece_record.h"

// The folder word of a camp biome's own campsites, or null for other biomes.
const char* campBiomeFolder(int32_t biomeId);

// Answers 2 (the tent and the campsite), fewer when the capacity is smaller,
// 0 for a biome without camps or a chunk outside the working block range
// (block_range.h).
int32_t generateAbandonedCamp(StructurePiece* pieces, int32_t capacity, StructureSaltConfig config,
                              const StructureLayout* layout, int32_t version, uint64_t worldSeed, int32_t chunkX,
                              int32_t chunkZ, int32_t blockX, int32_t blockZ);
