// Stronghold positions: the rings around the origin in the game's order, each
// slot moved onto a suitable biome by a biome search.
//
// The search record belongs to the caller and holds no heap memory; the
// generator is only read, so searches on one shared generator may run on
// several threads at once.
#pragma once

#include <cstdint>

#include "rng.h"
#include "structures.h"

struct BiomeGenerator;

struct StrongholdSearch {
    BlockPos2 position;        // the stronghold of the last advance
    BlockPos2 nextApproximate; // chunk * 16 + 8 on each axis
    int32_t index;             // strongholds located so far
    int32_t ringNumber;
    int32_t ringSize;
    int32_t ringIndex;
    double angle;
    double distance;  // chunks
    LcgRandom random;
    int32_t version;
};

// Fills the record (search may be null) and answers the first approximate
// position packed (x low, z high).
uint64_t startStrongholdSearch(StrongholdSearch* search, int32_t version, uint64_t seed);
// Locates the next stronghold into search->position and answers how many are
// left counting it; 0 or less ends the search. g may be null from "1.19" on.
int32_t advanceStrongholdSearch(StrongholdSearch* search, const BiomeGenerator* g);
// The biome search around a block position; answers the packed result (the
// position itself, no match, when the circle reaches past the working block
// range of block_range.h).
uint64_t searchStrongholdBiome(const BiomeGenerator* g, int32_t x, int32_t z, uint64_t baseMask,
                               uint64_t modifiedMask, LcgRandom* random);
uint64_t searchBiomeInRadius(const BiomeGenerator* g, int32_t x, int32_t y, int32_t z, int32_t radius,
                             uint64_t baseMask, uint64_t modifiedMask, LcgRandom* random, int32_t* matches);
// The accepted stronghold biomes of a version as two masks (ids 0-63, 128-191).
void strongholdBiomeMasks(int32_t version, uint64_t* baseMask, uint64_t* modifiedMask);
