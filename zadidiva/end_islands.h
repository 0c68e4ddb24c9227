// Small decorative End islands placed chunk by chunk; their placement is read
// through the placement hook (structure_placement.h).
// Ownership: the spots array belongs to the caller; nothing here allocates.
// Thread-safety: no state of its own; the placement hook is read atomically
// (see structure_placement.h for when it may be swapped).
#pragma once

#include <cstdint>

#include "rng.h"

struct EndIslandSpot {
    int32_t x, y, z, radius;
};

// Writes 0, 1 or 2 spots for the chunk and answers their count (always 0
// where the placement refuses the small island type, as before version 16).
int32_t endIslandsInChunk(EndIslandSpot spots[2], int32_t version, int64_t seed, int32_t chunkX, int32_t chunkZ);
