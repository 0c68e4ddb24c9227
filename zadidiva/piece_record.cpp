/*
 * Shares the piece helpers: quarter-turn rotation of offsets, the version-chosen chest random, and
 * chest seeding where all chests in one chunk draw from one random seeded by that chunk's
 * population seed plus the structure salt.
 */
#include "zadidiva/piece_record.h"

#include "zadidiva/rng.h"

namespace {

// Rounds a block coordinate down to its chunk origin: -5 & ~15 is -16.
constexpr int32_t kLow4 = ~15;

}  // namespace

BlockPos2 rotateOffset(int32_t dx, int32_t dz, int32_t rotation) {
    switch (rotation) {
        case 0: return BlockPos2{dx, dz};
        case 1: return BlockPos2{-dz, dx};
        case 2: return BlockPos2{-dx, -dz};
        default: return BlockPos2{dz, -dx};
    }
}

int32_t chestRandomKind(int32_t version) { return version >= 22 ? VR_XOROSHIRO_JAVA : VR_JAVA; }

VersionedRandom chestRandom(int32_t version, uint64_t seed) {
    VersionedRandom r{chestRandomKind(version), 0, 0};
    seedVersionedRandom(&r, seed);
    return r;
}

uint64_t chestChunkSeed(int32_t version, uint64_t worldSeed, StructureSaltConfig config, int32_t x, int32_t z) {
    return populationSeed(version, int64_t(worldSeed), x & kLow4, z & kLow4) + uint64_t(structureSalt(config));
}

void seedChestsByChunk(StructurePiece* p, int32_t version, uint64_t worldSeed, StructureSaltConfig config,
                       bool extraDraw) {
    // Clamped to the four slots; a negative count seeds nothing.
    const int32_t n = p->chestCount < 0 ? 0 : (p->chestCount > 4 ? 4 : p->chestCount);
    bool done[4] = {false, false, false, false};
    for (int32_t i = 0; i < n; i++) {
        if (done[i]) continue;
        const int32_t cx = p->chestPos[i].x >> 4, cz = p->chestPos[i].z >> 4;
        int32_t group[4], k = 0;
        for (int32_t j = i; j < n; j++) {
            if (!done[j] && (p->chestPos[j].x >> 4) == cx && (p->chestPos[j].z >> 4) == cz) {
                group[k++] = j;
                done[j] = true;
            }
        }
        VersionedRandom r = chestRandom(version, chestChunkSeed(version, worldSeed, config, cx * 16, cz * 16));
        if (extraDraw) versionedNextInt(&r, 3);
        // With two chests in one chunk, longs one and two are discarded and the chests get longs
        // three and four, in slot order.
        for (int32_t j = 0; j < k; j++) versionedNextLong(&r);
        for (int32_t j = 0; j < k; j++) p->lootSeed[group[j]] = uint64_t(versionedNextLong(&r));
    }
}
