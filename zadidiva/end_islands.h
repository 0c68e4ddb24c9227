// Small decorative End islands placed chunk by chunk, and the population
// seed they are drawn from.
#pragma once

#include <cstdint>

struct EndIslandSpot {
    int32_t x, y, z, radius;
};

uint64_t populationSeed(int32_t version, int64_t worldSeed, int32_t blockX, int32_t blockZ);

// Writes 0, 1 or 2 spots for the chunk and answers their count.
int32_t endIslandsInChunk(EndIslandSpot spots[2], int32_t version, int64_t seed, int32_t chunkX, int32_t chunkZ);
