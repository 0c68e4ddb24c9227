// Structure types and the placement table: for each type and version, the
// salt, region size, candidate range, dimension and rarity the game places
// it with, and the placement hook through which every reader sees the table
// (structure candidates, biome viability, layouts, small End islands, the
// seed map's searches). A function of the same shape installed as the hook
// takes the table's place for all of them at once (tests install one to place
// nothing, or to place what the library cannot).
//
// Ownership: the placement record belongs to the caller.
// Thread-safety: the table is constant data. The hook is the library's one
// piece of shared mutable state: every reader loads it atomically, so any
// number of threads may read placements at once. Swapping it while another
// thread places structures changes that thread's answers midway, so install a
// hook only while no other call into the library runs (the program never
// installs one).
#pragma once

#include <cstdint>

enum StructureType : int32_t {
    ST_FEATURE = 0,  // placement only (versions up to "1.12"), shared by types 1..4 there
    ST_DESERT_PYRAMID = 1,
    ST_JUNGLE_PYRAMID = 2,
    ST_SWAMP_HUT = 3,
    ST_IGLOO = 4,
    ST_VILLAGE = 5,
    ST_OCEAN_RUIN = 6,
    ST_SHIPWRECK = 7,
    ST_MONUMENT = 8,
    ST_MANSION = 9,
    ST_OUTPOST = 10,
    ST_RUINED_PORTAL = 11,
    ST_RUINED_PORTAL_NETHER = 12,
    ST_ANCIENT_CITY = 13,
    ST_BURIED_TREASURE = 14,
    ST_MINESHAFT = 15,
    ST_DESERT_WELL = 16,
    ST_GEODE = 17,
    ST_FORTRESS = 18,
    ST_BASTION = 19,
    ST_NETHER_FOSSIL = 20,
    ST_END_CITY = 21,
    ST_END_GATEWAY = 22,
    ST_END_ISLAND = 23,
    ST_TRAIL_RUINS = 24,
    ST_TRIAL_CHAMBERS = 25,
    ST_ABANDONED_CAMP = 26,
    ST_STRONGHOLD = 27,
};

struct StructurePlacement {
    int32_t salt;
    int8_t regionSize;     // side of the placement region in chunks
    int8_t chunkRange;     // candidate offsets are drawn from [0, chunkRange)
    uint8_t structureType;
    int8_t dimension;      // 0 overworld, -1 nether, 1 End
    float rarity;          // per-chunk features: below 1 a probability, else one in N
};

typedef int32_t (*StructurePlacementFn)(int32_t structureType, int32_t version, StructurePlacement* out);

// Fills out for types 0..26 and answers 1 when the type generates in that
// version; type 27 and unknown numbers zero the record and answer 0. The hook
// holds this function from program start.
int32_t defaultStructurePlacement(int32_t structureType, int32_t version, StructurePlacement* out);
// The placement as the current hook answers it; every reader of a placement
// in the library asks here.
int32_t lookupStructurePlacement(int32_t structureType, int32_t version, StructurePlacement* out);
// Installs fn as the placement hook, or the table again when fn is null, and
// answers the table's address (defaultStructurePlacement), whatever was
// installed before.
StructurePlacementFn setStructurePlacementHook(StructurePlacementFn fn);
