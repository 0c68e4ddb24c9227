// Small decorative End islands placed chunk by chunk, and the population
// seed they are drawn from.
// Ownership: the spots array belongs to the caller; nothing here allocates.
// Thread-safety: pure functions; safe from any thread.
#pragma once

#include <cstdint>

struct EndIslandSpot {
    int32_t x, y, z, radius;
};

// The chunk population seed of a block position for a version.
uint64_t populationSeed(int32_t version, int64_t worldSeed, int32_t blockX, int32_t blockZ);

// Writes 0, 1 or 2 spots for the chunk and answers their count (always 0
// before version 16).
int32_t endIslandsInChunk(EndIslandSpot spots[2], int32_t version, int64_t seed, int32_t chunkX, int32_t chunkZ);
