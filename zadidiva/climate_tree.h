// The nearest-box biome search of the climate versions ("1.18" and later):
// one compiled-in search tree per band of versions over the game's overworld
// biome parameter boxes, and the branch-and-bound lookup with its leaf cache.
#pragma once

#include <cstdint>

// A search tree. Node (uint64): bytes 0-5 index the range table, one per
// climate parameter (temperature, humidity, continentalness, erosion, depth,
// weirdness); an inner node keeps the index of its first child in bits 48-63,
// a leaf its biome id in byte 6 and 0xFF in byte 7. Nodes are in pre-order;
// the children of a node at depth d lie steps[d] apart.
struct ClimateTree {
    int32_t firstVersion;   // lowest version index the band serves
    uint32_t steps[8];      // 0-terminated
    const int32_t (*ranges)[2];
    const uint64_t* nodes;
    uint32_t order;
    uint32_t length;
};

enum { ZD_CLIMATE_TREE_COUNT = 8 };
extern const ClimateTree kClimateTrees[ZD_CLIMATE_TREE_COUNT];

// The tree serving a version index (anything below 23 uses the first band).
const ClimateTree* climateTreeFor(int32_t version);

// Biome id of the leaf nearest to the sample (six values x 10000). cache, when
// given, holds the node index of the previous result for the same version and
// receives the new one; a value that is not a leaf of this band's tree is
// ignored, so 0 starts a fresh search.
int32_t climateTreeLookup(int32_t version, const int64_t sample[6], uint64_t* cache);

// Node index of the nearest leaf and its squared distance, found from start
// (a leaf of this band, or 0 for none) with the same search as the lookup.
uint64_t climateTreeNearest(const ClimateTree* tree, const int64_t sample[6], uint64_t start, uint64_t* distance);
// The same nearest leaf in one pass that also tells whether another leaf lies
// exactly as near (then the leaf answered is one of them, not necessarily the
// one the lookup's order would keep).
uint64_t climateTreeNearestTie(const ClimateTree* tree, const int64_t sample[6], uint64_t start, bool* tie);
