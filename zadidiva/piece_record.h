// One structure piece record and the helpers every piece layout shares: the
// overlap test of piece boxes, the rotation of template offsets, the random
// kind, chunk seed and random of chest loot, and the chunk-grouped seeding of
// a piece's chests. The layouts (structure_pieces.h for fixed shapes, camp.h,
// fortress.h, end_city.h, stronghold_layout.h) build on this and nothing here
// knows of them.
//
// Ownership: records are plain values in arrays the caller owns; names and
// table names are static texts of the library, never owned.
// Thread-safety: pure functions; no shared state.
#pragma once

#include <cstdint>

#include "zadidiva/rng.h"
#include "zadidiva/structure_salts.h"
#include "zadidiva/structures.h"

struct StructurePiece {
    const char* name;  // template path or short piece code; static, never owned
    int32_t x, y, z;   // piece position; its meaning depends on the type
    int32_t box[6];    // inclusive x0, y0, z0, x1, y1, z1 (relative for shipwrecks)
    uint8_t rotation;  // 0..3
    int8_t depth;      // generation depth (fortress, stronghold) or End city group tag (low 8 bits)
    uint8_t kind;      // index in the generator's piece table; tent/campsite number of a camp
    int32_t chestCount;
    BlockPos2 chestPos[4];
    uint64_t lootSeed[4];
    const char* lootTable[4];
    int32_t flags;  // stronghold piece state; 0 otherwise
    StructurePiece* next;  // pending-list link of the fortress and stronghold generators
};

// Whether two inclusive boxes (x0, y0, z0, x1, y1, z1, as a piece's box)
// share at least one block.
inline bool boxesIntersect(const int32_t* a, const int32_t* b) {
    return a[3] >= b[0] && a[0] <= b[3] && a[4] >= b[1] && a[1] <= b[4] && a[5] >= b[2] && a[2] <= b[5];
}

// Rotation of an offset, clockwise in the x/z plane; rotations above 3 count as 3.
BlockPos2 rotateOffset(int32_t dx, int32_t dz, int32_t rotation);

// The random kind of chest seeds: 2 (xoroshiro128++) from version 22, 0 before.
int32_t chestRandomKind(int32_t version);
// The random of chest loot seeds: of the version's kind, seeded with seed.
VersionedRandom chestRandom(int32_t version, uint64_t seed);
// populationSeed of the chunk holding (x, z) plus the salt of config.
uint64_t chestChunkSeed(int32_t version, uint64_t worldSeed, StructureSaltConfig config, int32_t x, int32_t z);
// Chunk-grouped seeding of one piece's chests 0..chestCount-1: per chunk of k
// chests a fresh random of the chunk seed (with one extra bounded draw of 3
// first when extraDraw), k longs discarded, then k handed out in slot order.
void seedChestsByChunk(StructurePiece* piece, int32_t version, uint64_t worldSeed, StructureSaltConfig config,
                       bool extraDraw);
