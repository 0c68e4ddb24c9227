/*
 * Writes the piece records and chest records of one structure at a chunk. Each builder appends
 * records through PieceWriter, gives chests a column and loot table with setChest, and takes each
 * loot seed as a long from a random seeded by a chunk. generateStructurePieces checks the range,
 * snaps the start to its chunk corner and dispatches by type. Fortresses, end cities, camps and
 * strongholds go to their own generators. It answers the number of records written, or -1.
 */
#include "zadidiva/structure_pieces.h"

#include <cstring>

#include "zadidiva/block_range.h"
#include "zadidiva/biomes.h"
#include "zadidiva/camp.h"
#include "zadidiva/end_city.h"
#include "zadidiva/fortress.h"
#include "zadidiva/loot/skip_draws.h"
#include "zadidiva/rng.h"
#include "zadidiva/stronghold_layout.h"

namespace {

// Clearing the low four bits snaps a block coordinate down to its chunk corner, rounding toward
// negative: -1 becomes -16.
constexpr int32_t kPieceLow4 = ~15;

// Appends one record when the array has room; answers the record or null.
struct PieceWriter {
    StructurePiece* pieces;
    int32_t capacity;
    int32_t count = 0;

    // Answers null once capacity is reached, so builders stop early and return the count written
    // so far.
    StructurePiece* add(const char* name, int32_t x, int32_t y, int32_t z) {
        if (count >= capacity) return nullptr;
        StructurePiece* p = &pieces[count++];
        p->name = name;
        p->x = x;
        p->y = y;
        p->z = z;
        return p;
    }
};

// Raises chestCount to cover the slot but never lowers it.
void setChest(StructurePiece* p, int32_t slot, int32_t x, int32_t z, const char* table) {
    p->chestPos[slot] = BlockPos2{x, z};
    p->lootTable[slot] = table;
    if (p->chestCount < slot + 1) p->chestCount = slot + 1;
}

// One chest seeded from its own chunk with one long.
void seedOwnChunk(StructurePiece* p, int32_t slot, int32_t version, uint64_t worldSeed, StructureSaltConfig cfg) {
    // The random is seeded by the chunk that holds the chest, not by the structure's start chunk.
    VersionedRandom r =
        chestRandom(version, chestChunkSeed(version, worldSeed, cfg, p->chestPos[slot].x, p->chestPos[slot].z));
    p->lootSeed[slot] = uint64_t(versionedNextLong(&r));
}

const char* const kDesertTable = "chests/desert_pyramid";
const char* const kJungleDispenser = "chests/jungle_temple_dispenser";
const char* const kJungleTable = "chests/jungle_temple";

// All four chests draw from the start chunk's random. Version 22 and later first make one
// nextInt(3) draw. The longs go to the slots in order.
int32_t desertPyramid(PieceWriter& w, int32_t v, uint64_t seed, StructureSaltConfig cfg, int32_t N, int32_t O) {
    StructurePiece* p = w.add("TeDP", N, 64, O);
    if (!p) return w.count;
    static const int32_t off[4][2] = {{8, 10}, {10, 8}, {10, 12}, {12, 10}};
    for (int32_t i = 0; i < 4; i++) setChest(p, i, N + off[i][0], O + off[i][1], kDesertTable);
    VersionedRandom r = chestRandom(v, chestChunkSeed(v, seed, cfg, N, O));
    if (v >= 22) versionedNextInt(&r, 3);
    for (int32_t i = 0; i < 4; i++) p->lootSeed[i] = uint64_t(versionedNextLong(&r));
    return w.count;
}

int32_t junglePyramid(PieceWriter& w, int32_t v, uint64_t seed, StructureSaltConfig cfg, int32_t N, int32_t O) {
    StructurePiece* p = w.add("TeJP", N, 64, O);
    if (!p) return w.count;
    setChest(p, 0, N + 4, O + 2, kJungleDispenser);
    setChest(p, 1, N + 10, O + 4, kJungleDispenser);
    setChest(p, 2, N + 9, O + 4, kJungleTable);
    setChest(p, 3, N + 8, O + 11, kJungleTable);
    VersionedRandom r = chestRandom(v, chestChunkSeed(v, seed, cfg, N, O));
    // A fixed skip comes before the three chests that share the next longs; another fixed skip
    // comes before the fourth chest.
    apply_skip_draws(&r, 1511);
    for (int32_t i = 0; i < 3; i++) p->lootSeed[i] = uint64_t(versionedNextLong(&r));
    apply_skip_draws(&r, 11);
    p->lootSeed[3] = uint64_t(versionedNextLong(&r));
    return w.count;
}

int32_t igloo(PieceWriter& w, const StructureLayout* l, int32_t v, uint64_t seed, StructureSaltConfig cfg, int32_t N,
              int32_t O) {
    // Without a basement, only the top is written.
    if (!w.add("igloo/top", N, 90, O) || !l->basement) return w.count;
    const int32_t n = l->count;
    for (int32_t i = 0; i < n; i++)
        if (!w.add("igloo/middle", N + 2, 87 - 3 * i, O + 4)) return w.count;
    // Each middle sits 3 below the last one. With count 2, the middles are at y 87 and 84 and the
    // bottom at 81.
    StructurePiece* p = w.add("igloo/bottom", N, 87 - 3 * n, O - 2);
    if (!p) return w.count;
    int32_t cx, cz;
    // The chest column depends on rotation and mirror: rotation 0 unmirrored, rotation 0 mirrored,
    // rotation 1 unmirrored, then every other case.
    if (l->rotation == 0 && l->mirror == 0) {
        cx = N + 1; cz = O + 4;
    } else if (l->rotation == 0) {
        cx = N + 5; cz = O + 6;
    } else if (l->mirror == 0 && l->rotation == 1) {
        cx = N + 4; cz = O + 3;
    } else {
        cx = N + 2; cz = O + 7;
    }
    setChest(p, 0, cx, cz, "chests/igloo_chest");
    // The igloo draws from the structure's chunk, wherever the chest stands.
    VersionedRandom r = chestRandom(v, chestChunkSeed(v, seed, cfg, N, O));
    apply_skip_draws(&r, 2);
    p->lootSeed[0] = uint64_t(versionedNextLong(&r));
    return w.count;
}

int32_t bastion(PieceWriter& w, const StructureLayout* l, int32_t v, uint64_t seed, StructureSaltConfig cfg,
                int32_t N, int32_t O) {
    struct Row {
        const char* name;
        int32_t chests;
        int32_t off[2][2];
        const char* table;
    };
    static const Row kRows[4] = {
        {"bastion/units/walls/wall_base", 2, {{-6, 20}, {-6, 21}}, "chests/bastion_other"},
        {"bastion/hoglin_stable/ramparts/ramparts_3", 1, {{-4, 29}, {0, 0}}, "chests/bastion_other"},
        {"bastion/treasure/ramparts/mid_wall_main", 2, {{17, -23}, {19, -25}}, "chests/bastion_other"},
        {"bastion/bridge/starting_pieces/entrance", 1, {{9, 4}, {0, 0}}, "chests/bastion_bridge"},
    };
    // Out-of-range variants are clamped to 0 or 3.
    const int32_t variant = l->variant < 0 ? 0 : (l->variant > 3 ? 3 : l->variant);
    const Row& row = kRows[variant];
    StructurePiece* p = w.add(row.name, 0, 0, 0);
    if (!p) return w.count;
    for (int32_t i = 0; i < row.chests; i++) {
        const BlockPos2 d = rotateOffset(row.off[i][0], row.off[i][1], l->rotation);
        setChest(p, i, N + d.x, O + d.z, row.table);
    }
    // One random, seeded by the first chest's chunk, serves every chest of the row, even when a
    // second chest stands in another chunk.
    VersionedRandom r = chestRandom(v, chestChunkSeed(v, seed, cfg, p->chestPos[0].x, p->chestPos[0].z));
    for (int32_t i = 0; i < row.chests; i++) p->lootSeed[i] = uint64_t(versionedNextLong(&r));
    return w.count;
}

// ---------------------------------------------------------------- shipwrecks

struct ShipwreckTemplate {
    const char* name;
    int32_t sx, sy, sz;
    int32_t chests;
    const char* table[3];
    int32_t off[3][2];
};

#define SW_SUPPLY "chests/shipwreck_supply"
#define SW_MAP "chests/shipwreck_map"
#define SW_TREASURE "chests/shipwreck_treasure"
const ShipwreckTemplate kShipwrecks[20] = {
    {"shipwreck/with_mast", 9, 21, 28, 3, {SW_SUPPLY, SW_MAP, SW_TREASURE}, {{4, 9}, {5, 18}, {6, 24}}},
    {"shipwreck/upsidedown_full", 9, 9, 28, 3, {SW_TREASURE, SW_MAP, SW_SUPPLY}, {{2, 24}, {3, 17}, {4, 8}}},
    {"shipwreck/upsidedown_fronthalf", 9, 9, 22, 2, {SW_MAP, SW_SUPPLY, nullptr}, {{3, 17}, {4, 8}, {0, 0}}},
    {"shipwreck/upsidedown_backhalf", 9, 9, 16, 2, {SW_TREASURE, SW_MAP, nullptr}, {{2, 12}, {3, 5}, {0, 0}}},
    {"shipwreck/sideways_full", 9, 9, 28, 3, {SW_TREASURE, SW_SUPPLY, SW_MAP}, {{3, 24}, {5, 8}, {6, 19}}},
    {"shipwreck/sideways_fronthalf", 9, 9, 24, 1, {SW_SUPPLY, nullptr, nullptr}, {{5, 8}, {0, 0}, {0, 0}}},
    {"shipwreck/sideways_backhalf", 9, 9, 17, 2, {SW_TREASURE, SW_MAP, nullptr}, {{3, 13}, {6, 8}, {0, 0}}},
    {"shipwreck/rightsideup_full", 9, 9, 28, 3, {SW_SUPPLY, SW_MAP, SW_TREASURE}, {{4, 8}, {5, 18}, {6, 24}}},
    {"shipwreck/rightsideup_fronthalf", 9, 9, 24, 1, {SW_SUPPLY, nullptr, nullptr}, {{4, 8}, {0, 0}, {0, 0}}},
    {"shipwreck/rightsideup_backhalf", 9, 9, 16, 2, {SW_MAP, SW_TREASURE, nullptr}, {{5, 6}, {6, 12}, {0, 0}}},
    {"shipwreck/with_mast_degraded", 9, 21, 28, 3, {SW_SUPPLY, SW_MAP, SW_TREASURE}, {{4, 9}, {5, 18}, {6, 24}}},
    {"shipwreck/upsidedown_full_degraded", 9, 9, 28, 3, {SW_TREASURE, SW_MAP, SW_SUPPLY}, {{2, 24}, {3, 17}, {4, 8}}},
    {"shipwreck/upsidedown_fronthalf_degraded", 9, 9, 22, 2, {SW_MAP, SW_SUPPLY, nullptr}, {{3, 17}, {4, 8}, {0, 0}}},
    {"shipwreck/upsidedown_backhalf_degraded", 9, 9, 16, 2, {SW_TREASURE, SW_MAP, nullptr}, {{2, 12}, {3, 5}, {0, 0}}},
    {"shipwreck/sideways_full_degraded", 9, 9, 28, 3, {SW_TREASURE, SW_SUPPLY, SW_MAP}, {{3, 24}, {5, 8}, {6, 19}}},
    {"shipwreck/sideways_fronthalf_degraded", 9, 9, 24, 1, {SW_SUPPLY, nullptr, nullptr}, {{5, 8}, {0, 0}, {0, 0}}},
    {"shipwreck/sideways_backhalf_degraded", 9, 9, 17, 2, {SW_TREASURE, SW_MAP, nullptr}, {{3, 13}, {6, 8}, {0, 0}}},
    {"shipwreck/rightsideup_full_degraded", 9, 9, 28, 3, {SW_SUPPLY, SW_MAP, SW_TREASURE}, {{4, 8}, {5, 18}, {6, 24}}},
    {"shipwreck/rightsideup_fronthalf_degraded", 9, 9, 24, 1, {SW_SUPPLY, nullptr, nullptr}, {{4, 8}, {0, 0}, {0, 0}}},
    {"shipwreck/rightsideup_backhalf_degraded", 9, 9, 16, 2, {SW_MAP, SW_TREASURE, nullptr}, {{5, 6}, {6, 12}, {0, 0}}},
};
const int32_t kBeachedShipwrecks[11] = {0, 4, 5, 6, 7, 8, 9, 10, 17, 18, 19};

int32_t shipwreck(PieceWriter& w, const StructureLayout* l, int32_t v, uint64_t seed, StructureSaltConfig cfg,
                  int32_t N, int32_t O) {
    const bool beached = !isOceanBiome(l->biome);
    int32_t row = l->variant;
    // A beached wreck reads its variant 0 to 10 through kBeachedShipwrecks; an ocean wreck uses 0
    // to 19 directly. Variants outside these ranges write nothing.
    if (beached) {
        if (row < 0 || row > 10) return w.count;
        row = kBeachedShipwrecks[row];
    } else if (row < 0 || row > 19) {
        return w.count;
    }
    const ShipwreckTemplate& t = kShipwrecks[row];
    StructurePiece* p = w.add(t.name, N + l->xStart, 64, O + l->zStart);
    if (!p) return w.count;
    const int32_t r = l->rotation > 3 ? 3 : l->rotation;
    int32_t* b = p->box;
    // The box is relative to the piece position. It spans sx by sz, with the axes swapped on
    // rotations 1 and 3, and reaches into the negative for rotations 1 to 3 (rotation 2 spans x
    // from -sx to 0 and z from -sz to 0).
    b[1] = 0;
    b[4] = t.sy;
    switch (r) {
        case 0: b[0] = 0; b[3] = t.sx; b[2] = 0; b[5] = t.sz; break;
        case 1: b[0] = -t.sz; b[3] = 0; b[2] = 0; b[5] = t.sx; break;
        case 2: b[0] = -t.sx; b[3] = 0; b[2] = -t.sz; b[5] = 0; break;
        default: b[0] = 0; b[3] = t.sz; b[2] = -t.sx; b[5] = 0; break;
    }
    for (int32_t i = 0; i < t.chests; i++) {
        const BlockPos2 d = rotateOffset(t.off[i][0], t.off[i][1], r);
        setChest(p, i, p->x + d.x, p->z + d.z, t.table[i]);
    }
    if (t.chests == 1) {
        // A lone chest takes the first long of its chunk's random: nothing is skipped.
        VersionedRandom rr = chestRandom(v, chestChunkSeed(v, seed, cfg, p->chestPos[0].x, p->chestPos[0].z));
        if (beached) versionedNextInt(&rr, 3);
        p->lootSeed[0] = uint64_t(versionedNextLong(&rr));
    } else {
        // With two or three chests, the seeds come from seedChestsByChunk.
        seedChestsByChunk(p, v, seed, cfg, beached);
    }
    return w.count;
}

int32_t ruinedPortal(PieceWriter& w, const StructureLayout* l, int32_t v, uint64_t seed, StructureSaltConfig cfg,
                     int32_t blockX, int32_t blockZ) {
    // The layout's middle is snapped down to a chunk corner. Example: blockX 100, xStart 3 and
    // xSize 10 give 108, which snaps to 96.
    const int32_t px = (blockX + l->xStart + l->xSize / 2) & kPieceLow4;
    const int32_t pz = (blockZ + l->zStart + l->zSize / 2) & kPieceLow4;
    StructurePiece* p = w.add("RUPO", px, 0, pz);
    if (!p) return w.count;
    setChest(p, 0, px, pz, "chests/ruined_portal");
    seedOwnChunk(p, 0, v, seed, cfg);
    return w.count;
}

}  // namespace

int32_t generateStructurePieces(StructurePiece* pieces, int32_t capacity, int32_t type, StructureSaltConfig cfg,
                                const StructureLayout* l, int32_t v, uint64_t seed, int32_t blockX, int32_t blockZ) {
    // Every piece stays within a few hundred blocks of its start chunk, which must lie in the working range.
    if (!zdChunksInRange(blockX >> 4, 0) || !zdChunksInRange(blockZ >> 4, 0)) return -1;
    // N and O are the corner block of the start chunk.
    const int32_t N = blockX & kPieceLow4, O = blockZ & kPieceLow4;
    // A negative capacity is treated as 0, which lets no record be written.
    PieceWriter w{pieces, capacity < 0 ? 0 : capacity};
    switch (type) {
        case ST_DESERT_PYRAMID: return desertPyramid(w, v, seed, cfg, N, O);
        case ST_JUNGLE_PYRAMID: return junglePyramid(w, v, seed, cfg, N, O);
        // A swamp hut has no chests, only its one record.
        case ST_SWAMP_HUT: w.add("TeSH", N, 64, O); return w.count;
        case ST_IGLOO: return igloo(w, l, v, seed, cfg, N, O);
        case ST_SHIPWRECK: return shipwreck(w, l, v, seed, cfg, N, O);
        case ST_OUTPOST: {
            StructurePiece* p = w.add("pillager_outpost/watchtower", N, 64, O);
            if (!p) return w.count;
            // The outpost chest stands at offset (10, 10) rotated by the layout, and is seeded
            // from its own chunk.
            const BlockPos2 d = rotateOffset(10, 10, l->rotation);
            setChest(p, 0, N + d.x, O + d.z, "chests/pillager_outpost");
            seedOwnChunk(p, 0, v, seed, cfg);
            return w.count;
        }
        case ST_RUINED_PORTAL: case ST_RUINED_PORTAL_NETHER: return ruinedPortal(w, l, v, seed, cfg, blockX, blockZ);
        case ST_BURIED_TREASURE: {
            StructurePiece* p = w.add("BTP", N + 9, 90, O + 9);
            if (!p) return w.count;
            setChest(p, 0, N + 9, O + 9, "chests/buried_treasure");
            seedOwnChunk(p, 0, v, seed, cfg);
            return w.count;
        }
        case ST_BASTION: return bastion(w, l, v, seed, cfg, N, O);
        case ST_FORTRESS: {
            // Fortress chests are placed over the n pieces that the layout wrote.
            const int32_t n = generateFortressPieces(pieces, w.capacity, v, seed, blockX >> 4, blockZ >> 4);
            placeFortressChests(pieces, n, cfg, v, seed);
            return n;
        }
        case ST_END_CITY: {
            // An end city needs a capacity above 420; otherwise the result is -1 before any
            // generation.
            if (capacity <= 420) return -1;
            const int32_t n = generateEndCityPieces(pieces, capacity, seed, blockX >> 4, blockZ >> 4);
            placeEndCityChests(pieces, n, cfg, v, seed);
            return n;
        }
        case ST_ABANDONED_CAMP:
            return generateAbandonedCamp(pieces, w.capacity, cfg, l, v, seed, blockX >> 4, blockZ >> 4, blockX,
                                         blockZ);
        case ST_STRONGHOLD:
            return generateStrongholdPieces(pieces, w.capacity, cfg, v, int64_t(seed), blockX >> 4, blockZ >> 4);
    }
    // An unknown type answers -1.
    return -1;
}
