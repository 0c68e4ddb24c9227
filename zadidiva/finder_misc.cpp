// Feature-seed draws, nether fossil footprint points and ore placement origins.
#include "finder_misc.h"

#include <algorithm>

namespace {

// Per variant: the count of cells, then (a, b) pairs of the listed cells.
struct FossilCells {
    int32_t count;
    int32_t cells[10][2];
};

// Indexed by layout->variant. Each pair is an offset from the footprint origin (X, Z), and
// fossilRandomPoint flips its signs by rotation. Only the first count pairs of a row are read; the
// slots after them stay zero.
const FossilCells kFossilCells[14] = {
    {5, {{0, 0}, {0, 2}, {0, 4}, {3, 0}, {3, 2}}},
    {10, {{0, 4}, {1, 2}, {1, 4}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {2, 4}, {3, 4}, {4, 4}}},
    {2, {{0, 0}, {0, 1}}},
    {2, {{0, 0}, {2, 0}}},
    {1, {{0, 0}}},
    {6, {{0, 2}, {0, 4}, {2, 0}, {4, 0}, {6, 2}, {6, 4}}},
    {3, {{0, 2}, {0, 4}, {1, 0}}},
    {1, {{2, 0}}},
    {3, {{0, 0}, {0, 2}, {0, 4}}},
    {1, {{2, 0}}},
    {6, {{0, 0}, {0, 3}, {0, 6}, {4, 0}, {4, 3}, {4, 6}}},
    {4, {{0, 0}, {0, 2}, {3, 0}, {3, 2}}},
    {3, {{0, 0}, {1, 3}, {2, 5}}},
    {6, {{0, 0}, {0, 3}, {1, 5}, {5, 5}, {6, 0}, {6, 3}}},
};

}  // namespace

// The nine draws are taken in a fixed order from one random stream, so each value depends on every
// draw before it. Draw k lies in kAdd[k] .. kAdd[k] + kBound[k] - 1. For example, k = 3 gives
// nextInt(4) + 2, which is 2..5.
void featureSeedDraws(FeatureSeedDraws* out, uint64_t worldSeed, int32_t chunkX, int32_t chunkZ) {
    static const int32_t kBound[9] = {3, 2, 3, 4, 3, 4, 3, 2, 4};
    static const int32_t kAdd[9] = {2, 0, 0, 2, 0, 1, 2, 0, 0};
    LcgRandom r = lcgSetSeed(uint64_t(largeFeatureSeed(int64_t(worldSeed), chunkX, chunkZ)));
    // The first 32-bit output is discarded, so the draws start with the second output. Removing
    // this line would shift all nine values.
    lcgNextBits(&r, 32);
    for (int k = 0; k < 9; k++) out->values[k] = lcgNextInt(&r, kBound[k]) + kAdd[k];
}

int32_t fossilRandomPoint(int32_t chunkX, int32_t chunkZ, uint64_t worldSeed, const StructureLayout* layout) {
    if (layout->variant < 0 || layout->variant >= 14) return 0;
    // Masking with 3 sends any rotation value, including a negative one, to one of the four cases
    // below.
    const int32_t w = layout->xSize, d = layout->zSize, rot = layout->rotation & 3;
    const int32_t X = chunkX * 16 + layout->xStart, Z = chunkZ * 16 + layout->zStart;
    int32_t X2, Z2;
    // (X2, Z2) is the corner opposite (X, Z). Rotations 1 and 3 swap width and depth. For rot 0
    // with w = 5, d = 3 and X = 100, X2 is 104 and Z2 is Z + 2.
    switch (rot) {
        case 0: X2 = X + w - 1; Z2 = Z + d - 1; break;
        case 1: X2 = X - d + 1; Z2 = Z + w - 1; break;
        case 2: X2 = X - w + 1; Z2 = Z - d + 1; break;
        default: X2 = X + d - 1; Z2 = Z - w + 1; break;
    }
    // C++ division rounds toward zero, so a negative sum rounds up. For example, (-5 + -2) / 2
    // gives -3.
    const int32_t cx = (X + X2) / 2, cz = (Z + Z2) / 2;
    const int32_t cy = (2 * layout->yStart + layout->ySize - 1) / 2;

    // The cx product wraps in 32 bits before it is sign-extended. The other terms are computed in
    // 64 bits.
    int64_t l = int64_t(int32_t(uint32_t(cx) * 3129871u)) ^ (int64_t(cz) * 116129781) ^ int64_t(cy);
    l = int64_t(uint64_t(l) * (uint64_t(l) * 42317861u + 11u));
    // The shift is arithmetic, so a negative l keeps its sign.
    const int64_t positionSeed = l >> 16;

    LcgRandom world = lcgSetSeed(worldSeed);
    const int64_t n = lcgNextLong(&world);
    // The position seed is mixed with the first nextLong of the world-seeded stream.
    LcgRandom r = lcgSetSeed(uint64_t(positionSeed ^ n));
    // Half of the positions return 0 here, before any cell is drawn.
    if (lcgNextFloat(&r) >= 0.5f) return 0;
    int32_t dx, dz;
    // The draws use the rotated extents, so dx always spans the X-axis length of the box.
    if (rot == 1 || rot == 3) {
        dx = lcgNextInt(&r, d);
        dz = lcgNextInt(&r, w);
    } else {
        dx = lcgNextInt(&r, w);
        dz = lcgNextInt(&r, d);
    }
    // px is in [min(X, X2), min(X, X2) + extent - 1], and pz likewise.
    const int32_t px = std::min(X, X2) + dx, pz = std::min(Z, Z2) + dz;

    const FossilCells& listed = kFossilCells[layout->variant];
    // For rotation 2, a listed cell (3, 2) lands at (X - 3, Z - 2).
    static const int32_t kSign[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int32_t k = 0; k < listed.count; k++) {
        const int32_t lx = X + kSign[rot][0] * listed.cells[k][0], lz = Z + kSign[rot][1] * listed.cells[k][1];
        if (px == lx && pz == lz) return 0;
    }
    return 1;
}

void oreFeatureOrigin(Pos3* out, int32_t version, const OreFeatureConfig* config, int32_t chunkX, int32_t chunkZ,
                      VersionedRandom* rng) {
    // The multiplication is done in unsigned arithmetic, so large chunk coordinates wrap instead
    // of overflowing a signed value.
    const int32_t x0 = int32_t(uint32_t(chunkX) * 16u), z0 = int32_t(uint32_t(chunkZ) * 16u);
    const int32_t type = config->oreType;
    // In these cases the origin is the chunk corner at y 0, and rng is left untouched.
    if ((type == ORE_EMERALD && version <= 21) || (type == ORE_GOLD_LOWER && version <= 35)) {
        *out = Pos3{x0, 0, z0};
        return;
    }
    // heightRule draws from the same rng, so its draws interleave with the x and z draws.
    auto height = [&] { return config->heightRule(rng, config->heightA, config->heightB, config->heightC); };
    out->x = x0 + versionedNextInt(rng, 16);
    // Up to version 17 the draws run x, y, z; later versions run x, z, y. Swapping them would put
    // each draw into another coordinate.
    if (version <= 17) {
        out->y = height();
        out->z = z0 + versionedNextInt(rng, 16);
    } else {
        out->z = z0 + versionedNextInt(rng, 16);
        out->y = height();
    }
}
