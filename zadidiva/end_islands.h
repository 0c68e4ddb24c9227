// Small decorative End islands placed chunk by chunk; their placement is read
// from the placement table (structure_placement.h) or from one the caller passes.
// Ownership: the spots array belongs to the caller; nothing here allocates.
// Thread-safety: pure functions; safe from any thread.
#pragma once

#include <cstdint>

#include "rng.h"
#include "structure_placement.h"

struct EndIslandSpot {
    int32_t x, y, z, radius;
};

// Writes 0, 1 or 2 spots for the chunk and answers their count (always 0
// where the placement refuses the small island type, as before version 16).
int32_t endIslandsInChunk(EndIslandSpot spots[2], int32_t version, int64_t seed, int32_t chunkX, int32_t chunkZ,
                          StructurePlacementFn placementOf = &defaultStructurePlacement);
