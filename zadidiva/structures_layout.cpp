// Layouts: the start piece, rotation, mirror, box and variant flags of a
// structure, decided by its own draws.
#include <cstring>

#include "biomes.h"
#include "rng.h"
#include "structures.h"
#include "terrain.h"

namespace {

// One draw of the layout generator in 0..3; most types use it as the rotation, while pyramids,
// huts and igloos split it into a rotation bit and a mirror bit.
int32_t rotationDraw(LcgRandom* r) { return lcgNextInt(r, 4); }

// Box placement shared by villages and bastions; X and Z are the extents at rotation 0.
void placeRotated(StructureLayout* l, int32_t version, int32_t x, int32_t z, int32_t X, int32_t Z) {
    // Before version 22, a negative block coordinate shifts the turned box start by one; from 22
    // on, the shift is always 1. For example, with rotation 1, Z = 9 and x = -5, the start is 1 -
    // 9 = -8, while x = 5 gives 0 - 9 = -9 in the older versions.
    const int32_t xn = x < 0 ? 1 : 0, zn = z < 0 ? 1 : 0;
    const bool modern = version >= 22;
    // Rotations 1 and 3 swap the extents, so X lies along z. Rotations 1, 2 and 3 pull the start
    // back so the box lies on the negative side of the block position.
    switch (l->rotation) {
        case 0: l->xStart = 0; l->zStart = 0; l->xSize = int16_t(X); l->zSize = int16_t(Z); break;
        case 1:
            l->xStart = int16_t(modern ? 1 - Z : xn - Z);
            l->zStart = 0;
            l->xSize = int16_t(Z);
            l->zSize = int16_t(X);
            break;
        case 2:
            l->xStart = int16_t(modern ? 1 - X : xn - X);
            l->zStart = int16_t(modern ? 1 - Z : zn - Z);
            l->xSize = int16_t(X);
            l->zSize = int16_t(Z);
            break;
        default:
            l->xStart = 0;
            l->zStart = int16_t(modern ? 1 - X : zn - X);
            l->xSize = int16_t(Z);
            l->zSize = int16_t(X);
            break;
    }
}

// A row of a cumulative weight table; a draw k picks the first row whose upTo is at least k.
struct VillageRow {
    int32_t upTo;  // last r of the row
    int8_t variant, zombie, X, Y, Z;
};

// The plains draw is 0..203. Values up to 199 give the normal houses, and 200..203 give their
// zombie forms. For example, k = 150 falls into the 199 row: variant 3, size 11 x 9 x 11.
const VillageRow kPlains[] = {{49, 0, 0, 9, 4, 9},   {99, 1, 0, 10, 7, 10}, {149, 2, 0, 8, 5, 15},
                              {199, 3, 0, 11, 9, 11}, {200, 0, 1, 9, 4, 9},  {201, 1, 1, 10, 7, 10},
                              {202, 2, 1, 8, 5, 15},  {203, 3, 1, 11, 9, 11}};
const VillageRow kDesert[] = {{97, 1, 0, 17, 6, 9},  {195, 2, 0, 12, 6, 12}, {244, 3, 0, 15, 6, 15},
                              {246, 1, 1, 17, 6, 9}, {248, 2, 1, 12, 6, 12}, {249, 3, 1, 15, 6, 15}};
const VillageRow kSavanna[] = {{99, 1, 0, 14, 5, 12}, {149, 2, 0, 11, 6, 11}, {299, 3, 0, 9, 6, 11},
                               {449, 4, 0, 9, 6, 9},  {451, 1, 1, 14, 5, 12}, {452, 2, 1, 11, 6, 11},
                               {455, 3, 1, 9, 6, 11}, {458, 4, 1, 9, 6, 9}};
const VillageRow kTaiga[] = {{48, 1, 0, 22, 3, 18}, {97, 2, 0, 9, 7, 9}, {98, 1, 1, 22, 3, 18}, {99, 2, 1, 9, 7, 9}};
const VillageRow kSnowy[] = {{99, 1, 0, 12, 8, 8},  {149, 2, 0, 11, 5, 9}, {299, 3, 0, 7, 7, 7},
                             {301, 1, 1, 12, 8, 8}, {302, 2, 1, 11, 5, 9}, {305, 3, 1, 7, 7, 7}};

template <size_t N>
const VillageRow& pickRow(const VillageRow (&rows)[N], LcgRandom* r) {
    // The bound is the last upTo plus one, so every draw lands in some row of an ascending table;
    // the final return is only a fallback.
    const int32_t k = lcgNextInt(r, rows[N - 1].upTo + 1);
    for (const VillageRow& row : rows)
        if (k <= row.upTo) return row;
    return rows[N - 1];
}

// Versions up to 12 give no layout. Versions 13..16 only skip draws and roll a 1 in 50 zombie
// chance, without a box. From 17 on, the draws follow a fixed order: rotation first, then the
// weighted row.
int32_t villageLayout(StructureLayout* l, int32_t v, LcgRandom* r, int32_t x, int32_t z, int32_t biome) {
    if (v <= 12 || !isViableFeatureBiome(v, 5, biome)) return 0;
    if (v <= 16) {
        lcgSkip(r, v == 16 ? 10 : 11);
        l->zombie = lcgNextInt(r, 50) == 0;
        return 1;
    }
    // Meadow uses the plains table; the default branch serves snowy villages and any other viable
    // biome.
    if (biome == meadow) biome = plains;
    l->biome = int16_t(biome);
    l->rotation = uint8_t(rotationDraw(r));
    const VillageRow* row;
    switch (biome) {
        case plains: row = &pickRow(kPlains, r); break;
        case desert: row = &pickRow(kDesert, r); break;
        case savanna: row = &pickRow(kSavanna, r); break;
        case taiga: row = &pickRow(kTaiga, r); break;
        default: row = &pickRow(kSnowy, r); break;
    }
    l->variant = row->variant;
    l->zombie = uint8_t(row->zombie);
    l->ySize = row->Y;
    placeRotated(l, v, x, z, row->X, row->Z);
    return 1;
}

// Sorts a biome into a ruined portal kind. A category among ocean, desert, swamp, nether_wastes
// and jungle is answered as is. The listed mountain-like biomes give mountains, mangrove swamp
// gives swamp, and everything else gives plains.
int32_t portalKind(int32_t v, int32_t biome) {
    const int32_t c = biomeCategoryOf(v, biome);
    if (c == ocean || c == desert || c == swamp || c == nether_wastes || c == jungle) return c;
    switch (biome) {
        case mountains: case mountain_edge: case stone_shore: case wooded_mountains: case savanna_plateau:
        case badlands: case wooded_badlands_plateau: case gravelly_mountains: case taiga_mountains:
        case snowy_taiga_mountains: case modified_gravelly_mountains: case shattered_savanna:
        case shattered_savanna_plateau: case eroded_badlands: case modified_wooded_badlands_plateau:
        case modified_badlands_plateau: case meadow: case snowy_slopes: case jagged_peaks: case frozen_peaks:
        case stony_peaks:
            return mountains;
        case mangrove_swamp: return swamp;
    }
    return plains;
}

// The draw order must stay as written: underground and air pocket (plains and mountains), or air
// pocket alone (jungle; only up to version 34), then giant, variant, rotation and mirror. An extra
// or missing draw shifts every later value.
int32_t portalLayout(StructureLayout* l, int32_t v, LcgRandom* r, int32_t biome) {
    const int32_t kind = portalKind(v, biome);
    l->biome = int16_t(kind);
    if (kind == plains || kind == mountains) {
        l->underground = lcgNextFloat(r) < 0.5f;
        if (l->underground)
            l->airPocket = 1;
        else
            l->airPocket = v <= 34 ? lcgNextFloat(r) < 0.5f : 0;
    } else if (kind == jungle) {
        l->airPocket = v <= 34 ? lcgNextFloat(r) < 0.5f : 0;
    }
    l->giant = lcgNextFloat(r) < 0.05f;
    l->variant = int8_t(l->giant ? lcgNextInt(r, 3) + 1 : lcgNextInt(r, 10) + 1);
    l->rotation = uint8_t(rotationDraw(r));
    l->mirror = lcgNextFloat(r) >= 0.5f;
    static const int8_t kNormalA[10] = {6, 9, 8, 8, 10, 5, 9, 14, 10, 12};
    static const int8_t kNormalB[10] = {6, 9, 9, 9, 7, 7, 9, 9, 9, 10};
    int32_t A, B;
    // Giant portals have variants 1..3, with 11 or 16 by 16 footprints; normal ones read variants
    // 1..10 from the two tables at index variant - 1.
    if (l->giant) {
        A = l->variant == 3 ? 16 : 11;
        B = 16;
    } else {
        A = kNormalA[l->variant - 1];
        B = kNormalB[l->variant - 1];
    }
    // a and b are half extents. The sizes may be negative, which means the box runs toward lower
    // coordinates from its start, and s flips the x extent when mirrored. For example, with
    // rotation 1 and A = B = 6, a = b = 3 gives start (6, 0) and size (-6, ±6).
    const int32_t a = A >> 1, b = B >> 1, s = l->mirror ? -1 : 1;
    switch (l->rotation) {
        case 0: l->xStart = 0; l->zStart = 0; l->xSize = int16_t(s * A); l->zSize = int16_t(B); break;
        case 1: l->xStart = int16_t(a + b); l->zStart = int16_t(b - a); l->xSize = int16_t(-B); l->zSize = int16_t(s * A); break;
        case 2: l->xStart = int16_t(2 * a); l->zStart = int16_t(2 * b); l->xSize = int16_t(-s * A); l->zSize = int16_t(-B); break;
        default: l->xStart = int16_t(a - b); l->zStart = int16_t(a + b); l->xSize = int16_t(B); l->zSize = int16_t(-s * A); break;
    }
    return 1;
}

// Seeds a generator from the population seed of the chunk corner plus the placement salt. It uses
// the older generator up to version 21 and the xoroshiro one after that, and fails the rarity roll
// with 0.
int32_t geodeLayout(StructureLayout* l, int32_t v, uint64_t seed, int32_t x, int32_t z) {
    // The chance comes from the hook whatever it answers; a hook that refuses
    // without writing the record leaves a zero chance, never stack garbage.
    StructurePlacement p{};
    lookupStructurePlacement(ST_GEODE, v, &p);
    // x & ~15 is the block x of the chunk corner; for example, x = 37 gives 32.
    const uint64_t s = populationSeed(v, int64_t(seed), x & ~15, z & ~15) + uint64_t(int64_t(p.salt));
    int32_t dx, dz, y;
    if (v <= 21) {
        LcgRandom r = lcgSetSeed(s);
        if (!(lcgNextFloat(&r) < p.rarity)) return 0;
        dx = lcgNextInt(&r, 16);
        dz = lcgNextInt(&r, 16);
        // The depth range is 11..51 here and -53..35 in the later branch (nextInt(89) - 53).
        y = lcgNextInt(&r, 41) + 11;
        l->count = uint8_t(3 + lcgNextInt(&r, 2));
        // These two draws are discarded only to keep the crack roll at its place in the sequence.
        lcgNextBits(&r, 32);
        lcgNextBits(&r, 32);
        l->cracked = double(lcgNextFloat(&r)) < 0.95;
    } else {
        XoroshiroRandom r = xoroshiroFromSeed(s);
        if (!(xNextFloat(&r) < p.rarity)) return 0;
        dx = xNextIntJava(&r, 16);
        dz = xNextIntJava(&r, 16);
        y = xNextIntJava(&r, 89) - 53;
        l->count = uint8_t(3 + xNextIntJava(&r, 2));
        xNextLong(&r);
        xNextLong(&r);
        l->cracked = double(xNextFloat(&r)) < 0.95;
    }
    // The start is the chunk corner plus the draw plus 5, made relative to the block position. For
    // example, x = 37 and dx = 3 give 5 - 5 + 3 = 3, so the start is block 40.
    l->xStart = int16_t(5 - (x & 15) + dx);
    l->zStart = int16_t(5 - (z & 15) + dz);
    l->yStart = int16_t(y);
    return 1;
}

}  // namespace

// Zeros every flag. Variant and biome -1 mark them as unset, and yStart 320 marks a layout without
// a height; dropLayoutToSurface searches from 127 in that case.
void initStructureLayout(StructureLayout* out) {
    std::memset(out, 0, sizeof *out);
    out->variant = -1;
    out->biome = -1;
    out->yStart = 320;
}

// Starts from the initial record and one generator seeded by the large feature seed of the block's
// chunk. Each case then draws in its own fixed order. A type without a case answers 0 and keeps
// the initial values.
int32_t computeStructureLayout(StructureLayout* l, int32_t type, int32_t v, uint64_t seed, int32_t x, int32_t z,
                               int32_t biome) {
    initStructureLayout(l);
    const int32_t cx = x >> 4, cz = z >> 4;
    LcgRandom r = lcgSetSeed(uint64_t(largeFeatureSeed(int64_t(seed), cx, cz)));
    switch (type) {
        case ST_DESERT_PYRAMID: case ST_JUNGLE_PYRAMID: case ST_SWAMP_HUT: {
            static const int16_t ext[3][3] = {{21, 15, 21}, {12, 10, 15}, {7, 7, 9}};
            // Indexes by type - 1, so the three types must carry the numbers 1, 2 and 3 in the
            // order of the table rows.
            const int16_t* e = ext[type - 1];
            l->xSize = e[0];
            l->ySize = e[1];
            l->zSize = e[2];
            // From version 25 on, a single draw decides both values: bit 0 is a quarter turn that
            // swaps the x and z extents, and bit 1 is the mirror. Before that there is no draw and
            // the box stays unturned.
            if (v >= 25) {
                const int32_t k = rotationDraw(&r);
                l->rotation = uint8_t(k & 1);
                l->mirror = uint8_t(k >> 1);
                if (l->rotation) {
                    l->xSize = e[2];
                    l->zSize = e[0];
                }
            }
            return 1;
        }
        case ST_IGLOO: {
            // Up to version 15, igloos reseed from the older chunk formula. Two longs from the
            // world seed are forced odd and multiplied by the chunk coordinates minus one, and the
            // sum is xored with the seed.
            if (v <= 15) {
                LcgRandom w = lcgSetSeed(seed);
                int64_t a = lcgNextLong(&w), b = lcgNextLong(&w);
                // The division truncates toward zero, so -5 becomes -4 + 1 = -3 and 6 becomes 7;
                // the result is odd either way.
                a = (a / 2) * 2 + 1;
                b = (b / 2) * 2 + 1;
                r = lcgSetSeed((uint64_t(a) * uint64_t(int64_t(cx - 1)) + uint64_t(b) * uint64_t(int64_t(cz - 1))) ^
                               seed);
            }
            const int32_t k = rotationDraw(&r);
            l->basement = lcgNextDouble(&r) < 0.5;
            // The count ranges over 4..11.
            l->count = uint8_t(lcgNextInt(&r, 8) + 4);
            l->ySize = 5;
            l->rotation = uint8_t(k & 1);
            l->mirror = uint8_t(k >> 1);
            l->xSize = l->rotation ? 8 : 7;
            l->zSize = l->rotation ? 7 : 8;
            return 1;
        }
        case ST_VILLAGE: return villageLayout(l, v, &r, x, z, biome);
        case ST_SHIPWRECK: {
            // Per rotation offsets of the wreck's start. The variant is drawn from 20 in ocean
            // biomes and from 11 elsewhere, so the draw bound depends on the biome passed in.
            static const int16_t xs[4] = {0, 19, 8, -11}, zs[4] = {0, 11, 30, 19};
            l->biome = int16_t(biome);
            l->rotation = uint8_t(rotationDraw(&r));
            l->variant = int8_t(lcgNextInt(&r, isOceanBiome(biome) ? 20 : 11));
            l->xStart = xs[l->rotation];
            l->zStart = zs[l->rotation];
            return 1;
        }
        // A fixed 58 by 58 box centred on the position, with no draws.
        case ST_MONUMENT:
            l->xStart = -29;
            l->zStart = -29;
            l->xSize = 58;
            l->zSize = 58;
            return 1;
        case ST_OUTPOST: l->rotation = uint8_t(rotationDraw(&r)); return 1;
        case ST_RUINED_PORTAL: case ST_RUINED_PORTAL_NETHER: return portalLayout(l, v, &r, biome);
        case ST_ANCIENT_CITY: {
            const int32_t k = rotationDraw(&r);
            l->rotation = uint8_t(k);
            l->variant = int8_t(lcgNextInt(&r, 3) + 1);
            l->yStart = -27;
            l->ySize = 31;
            // Each rotation's start moves by one depending on the coordinate's sign. For example,
            // with rotation 0, x = 10 gives -14, while x = 0 or x = -10 gives -13.
            const int32_t xp = x > 0, zp = z > 0, xn = x < 0, zn = z < 0;
            switch (k) {
                case 0: l->xStart = int16_t(-13 - xp); l->zStart = int16_t(-20 - zp); l->xSize = 18; l->zSize = 41; break;
                case 1: l->xStart = int16_t(xn - 21); l->zStart = int16_t(-13 - zp); l->xSize = 41; l->zSize = 18; break;
                case 2: l->xStart = int16_t(xn - 5); l->zStart = int16_t(zn - 21); l->xSize = 18; l->zSize = 41; break;
                default: l->xStart = int16_t(-20 - xp); l->zStart = int16_t(zn - 5); l->xSize = 41; l->zSize = 18; break;
            }
            return 1;
        }
        case ST_GEODE: return geodeLayout(l, v, seed, x, z);
        case ST_BASTION: {
            // Both draws are always made; version 19 takes the first as the variant, and other
            // versions take it as the rotation. The variant 0..3 indexes the X, Y and Z tables.
            const int32_t a = rotationDraw(&r), b = rotationDraw(&r);
            l->variant = int8_t(v == 19 ? a : b);
            l->rotation = uint8_t(v == 19 ? b : a);
            static const int16_t X[4] = {46, 30, 38, 16}, Y[4] = {24, 24, 48, 32}, Z[4] = {46, 48, 38, 32};
            l->ySize = Y[l->variant];
            placeRotated(l, v, x, z, X[l->variant], Z[l->variant]);
            return 1;
        }
        case ST_NETHER_FOSSIL: {
            static const int8_t sz[14][3] = {{4, 4, 5}, {5, 1, 5}, {3, 4, 2}, {3, 4, 1}, {2, 5, 1},
                                             {7, 5, 5}, {4, 6, 5}, {3, 5, 1}, {3, 5, 5}, {3, 7, 1},
                                             {5, 5, 7}, {4, 4, 3}, {4, 5, 6}, {7, 7, 6}};
            // Offsets 0..15 within the chunk, height 32..125 and variant 0..13, which indexes the
            // size table.
            l->xStart = int16_t(lcgNextInt(&r, 16));
            l->zStart = int16_t(lcgNextInt(&r, 16));
            l->yStart = int16_t(32 + lcgNextInt(&r, 94));
            l->rotation = uint8_t(rotationDraw(&r));
            l->variant = int8_t(lcgNextInt(&r, 14));
            l->xSize = sz[l->variant][0];
            l->ySize = sz[l->variant][1];
            l->zSize = sz[l->variant][2];
            return 1;
        }
        case ST_TRIAL_CHAMBERS: {
            static const int16_t xs[4] = {0, -18, -18, 0}, zs[4] = {0, 0, -18, -18};
            // The start height ranges over -40..-20. The per-rotation offsets keep the 19-wide box
            // on the negative side after turning.
            l->yStart = int16_t(lcgNextInt(&r, 21) - 40);
            l->xSize = 19;
            l->ySize = 20;
            l->zSize = 19;
            l->rotation = uint8_t(rotationDraw(&r));
            l->variant = int8_t(lcgNextInt(&r, 2));
            l->xStart = xs[l->rotation];
            l->zStart = zs[l->rotation];
            return 1;
        }
        case ST_ABANDONED_CAMP:
            l->biome = int16_t(biome);
            l->rotation = uint8_t(rotationDraw(&r));
            // Camps only draw a rotation and a variant 1..10.
            l->variant = int8_t(lcgNextInt(&r, 10) + 1);
            return 1;
    }
    return 0;
}

// Interpolates terrain density at the four 1:4 cell corners around the start block, for cells
// 4..16 (blocks 32..128 in steps of 8), into a 96-entry solid column indexed by y - 32. It then
// scans down for air above solid ground.
int32_t dropLayoutToSurface(int32_t chunkX, int32_t chunkZ, StructureLayout* l, const TerrainNoise* t,
                            int32_t version) {
    const int32_t x = chunkX * 16 + l->xStart, z = chunkZ * 16 + l->zStart;
    constexpr int32_t kLow = 4, kHigh = 16, kStep = 8, kBottom = kLow * kStep, kTop = kHigh * kStep - 1;
    double c[4][kHigh - kLow + 1];
    const int32_t cx = x >> 2, cz = z >> 2;
    terrainDensityColumn(&t->blended, cx, cz, kLow, kHigh, c[0]);
    terrainDensityColumn(&t->blended, cx, cz + 1, kLow, kHigh, c[1]);
    terrainDensityColumn(&t->blended, cx + 1, cz, kLow, kHigh, c[2]);
    terrainDensityColumn(&t->blended, cx + 1, cz + 1, kLow, kHigh, c[3]);
    uint8_t solid[(kHigh - kLow) * kStep];
    fillSolidColumn(solid, c[0], c[1], c[2], c[3], kLow, kHigh, kStep, (x & 3) * 0.25, (z & 3) * 0.25,
                    version >= 22 ? 1 : 0, 0, 0);
    // Clamping keeps y - kBottom at 95 or below, inside the column. A start of 32 or lower skips
    // the loop and answers 0.
    const int32_t start = l->yStart > kTop ? kTop : l->yStart;
    for (int32_t y = start; y > kBottom; y--) {
        // For example, if block 70 is air and block 69 is solid, yStart becomes 69. A surface
        // found only at 32 counts as none.
        if (!solid[y - kBottom] && solid[y - 1 - kBottom]) {
            if (y - 1 == kBottom) return 0;
            l->yStart = int16_t(y - 1);
            return 1;
        }
    }
    return 0;
}
