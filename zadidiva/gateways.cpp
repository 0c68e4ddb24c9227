/*
 * Computes where the End gateways stand and where each one leads. endGatewayOrder shuffles a fixed
 * ring of twenty columns. findEndGatewayExit takes the chunk that findGatewayExitChunk reaches
 * along the gateway's ray, judged by isEndChunkEmpty, and picks the highest column around it.
 * Noise records are only read, and scratch buffers are local vectors.
 */
#include "gateways.h"

#include <cmath>
#include <vector>

#include "biomes.h"
#include "block_range.h"
#include "end.h"
#include "end_islands.h"
#include "rng.h"
#include "surface_noise.h"

namespace {

// Twenty fixed (x, z) block columns for the gateways; endGatewayOrder only changes their order.
const int32_t kRing[20][2] = {{96, 0},    {91, 29},   {77, 56},   {56, 77},   {29, 91},  {-1, 96},  {-30, 91},
                              {-57, 77},  {-78, 56},  {-92, 29},  {-96, -1},  {-92, -30}, {-78, -57}, {-57, -78},
                              {-30, -92}, {0, -96},   {29, -92},  {56, -78},  {77, -57},  {91, -30}};

// Top factor A, bottom factor B and the noise threshold T of levels 0..17.
struct LevelFactors {
    double top, bottom, threshold;
};
// Levels 0 and 1 get bottom factor 0, so cornerSolid's product is 0 and never above 30. Levels
// 2..7 scale the bottom factor by (level - 1) / 7; for example, level 4 gives 3/7 with threshold
// 40.
LevelFactors levelFactors(int32_t level) {
    if (level < 2) return {1.0, 0.0, 1000000000.0};
    if (level <= 7) {
        static const double T[6] = {180.0, 75.0, 40.0, 22.5, 12.0, 5.0};
        return {1.0, (level - 1) / 7.0, T[level - 2]};
    }
    if (level <= 14) return {1.0, 1.0, 0.0};
    static const double A[3] = {0.984375, 0.96875, 0.953125};
    static const double T[3] = {47.61904761904762, 96.7741935483871, 147.54098360655738};
    return {A[level - 15], 1.0, T[level - 15]};
}

bool cornerSolid(const EndIslandNoise* end, const SurfaceHeightNoise* surface, int32_t cellX, int32_t cellZ,
                 int32_t level, double g) {
    const LevelFactors f = levelFactors(level);
    const double n = sampleSurfaceNoiseCell(surface, cellX, level, cellZ, f.threshold - g - 0.001,
                                            f.threshold - g + 0.001);
    (void)end;
    // With top 1 and bottom 1 (levels 8..14) this reduces to n + g > 0. For example, n = -5 and g
    // = 6 give (3001 - 2970) * 1 = 31 > 30.
    return ((n + 3000 + g) * f.top - 2970) * f.bottom > 30;
}

int32_t floorToInt(double v) { return int32_t(std::floor(v)); }

}  // namespace

// Fills order with 19..0, then swaps each slot i with a slot j in i..19 drawn by lcgNextInt(20 -
// i), so one seed always gives one permutation; the version is ignored.
void endGatewayOrder(int32_t, uint64_t seed, BlockPos2 out[20]) {
    LcgRandom r = lcgSetSeed(seed);
    int32_t order[20];
    for (int32_t k = 0; k < 20; k++) order[k] = 19 - k;
    for (int32_t i = 0; i < 20; i++) {
        const int32_t j = 19 - lcgNextInt(&r, 20 - i);
        const int32_t t = order[i];
        order[i] = order[j];
        order[j] = t;
    }
    for (int32_t i = 0; i < 20; i++) out[i] = BlockPos2{kRing[order[i]][0], kRing[order[i]][1]};
}

// Checks run in this order: island spots of the 3 x 3 chunks around, then corner noise, then the
// chunk's full height map once some corner is solid. The first hit answers 0.
int32_t isEndChunkEmpty(const EndIslandNoise* end, const SurfaceHeightNoise* surface, uint64_t seed, int32_t cx,
                        int32_t cz) {
    // Nothing generates past the working block range; its chunks count as empty.
    if (!zdChunksInRange(cx, 1) || !zdChunksInRange(cz, 1)) return 1;
    const int32_t x0 = cx * 16, z0 = cz * 16;
    for (int32_t j = cz - 1; j <= cz + 1; j++) {
        for (int32_t i = cx - 1; i <= cx + 1; i++) {
            EndIslandSpot spots[2];
            const int32_t n = endIslandsInChunk(spots, end->version, int64_t(seed), i, j);
            for (int32_t k = n - 1; k >= 0; k--) {
                const EndIslandSpot& s = spots[k];
                if (!(x0 < s.x + s.radius && z0 < s.z + s.radius && x0 + 15 >= s.x - s.radius &&
                      z0 + 15 >= s.z - s.radius))
                    continue;
                int32_t biome = -1;
                mapEndChunkBiomes(end, &biome, s.x >> 4, s.z >> 4, 1, 1);
                if (biome == small_end_islands) return 0;
            }
        }
    }
    // Island heights minus 8 at the 3 x 3 cell corners 2cx..2cx+2 (two cells per chunk axis); both
    // noise passes below share them.
    double g[3][3];
    for (int32_t i = 0; i < 3; i++)
        for (int32_t j = 0; j < 3; j++) g[i][j] = double(endIslandHeight(end, 2 * cx + i, 2 * cz + j, 0)) - 8.0;
    // Levels 8..14 only need n + g > 0 at one of the four lower corners to mark the chunk
    // non-empty without computing heights.
    for (int32_t i = 0; i < 2; i++)
        for (int32_t j = 0; j < 2; j++)
            for (int32_t level = 8; level <= 14; level++)
                if (cornerSolid(end, surface, 2 * cx + i, 2 * cz + j, level, g[i][j])) return 0;
    // Otherwise the first solid corner at any level hands the decision to the full height map: any
    // non-zero column gives 0, all zero gives 1.
    for (int32_t i = 0; i < 3; i++)
        for (int32_t j = 0; j < 3; j++)
            for (int32_t level = 2; level <= 17; level++) {
                if (!cornerSolid(end, surface, 2 * cx + i, 2 * cz + j, level, g[i][j])) continue;
                std::vector<float> h(256, 0.0f);
                endSurfaceHeights(h.data(), end, surface, x0, z0, 16, 16, 1, 0);
                for (float v : h)
                    if (v != 0) return 0;
                return 1;
            }
    return 1;
}

// Starts 1024 blocks out along the unit ray through the gateway and steps 16 blocks, at most 15
// times. For example, gateway (96, 0) starts at block (1024, 0) in chunk (64, 0), then reaches
// chunks 65, 66 and so on.
uint64_t findGatewayExitChunk(const EndIslandNoise* end, const SurfaceHeightNoise* surface, uint64_t seed,
                              uint64_t gateway, BlockPos2* block) {
    const BlockPos2 gp = unpackBlockPos2(gateway);
    const int64_t sq = int64_t(gp.x) * gp.x + int64_t(gp.z) * gp.z;
    const double s = 1.0 / std::sqrt(double(sq));
    const double dx = gp.x * s, dz = gp.z * s;
    double px = dx * 1024, pz = dz * 1024;
    const double sx = dx * 16, sz = dz * 16;
    auto blockOf = [&](double x, double z) { return BlockPos2{floorToInt(x), floorToInt(z)}; };
    auto chunkOf = [&](BlockPos2 b) { return BlockPos2{b.x >> 4, b.z >> 4}; };
    BlockPos2 b = blockOf(px, pz);
    BlockPos2 c = chunkOf(b);
    if (isEndChunkEmpty(end, surface, seed, c.x, c.z)) {
        for (int32_t i = 0; i < 15; i++) {
            px += sx;
            pz += sz;
            b = blockOf(px, pz);
            const BlockPos2 n = chunkOf(b);
            if (n.x == c.x && n.z == c.z) continue;
            c = n;
            if (!isEndChunkEmpty(end, surface, seed, c.x, c.z)) break;
        }
    } else {
        // From a non-empty start, walks inward until the first empty chunk. The returned chunk
        // stays the last non-empty one while the block moves to the empty position, so the two can
        // differ.
        for (int32_t i = 0; i < 15; i++) {
            px -= sx;
            pz -= sz;
            const BlockPos2 nb = blockOf(px, pz);
            const BlockPos2 n = chunkOf(nb);
            if (isEndChunkEmpty(end, surface, seed, n.x, n.z)) {
                b = nb;
                break;
            }
            c = n;
            b = nb;
        }
    }
    if (block) *block = b;
    return packBlockPos2(c.x, c.z);
}

uint64_t findEndGatewayExit(const EndIslandNoise* end, const SurfaceHeightNoise* surface, uint64_t seed,
                            uint64_t gateway) {
    BlockPos2 b;
    const BlockPos2 c = unpackBlockPos2(findGatewayExitChunk(end, surface, seed, gateway, &b));
    BlockPos2 centre = b;
    int32_t m = 0;
    // Up to version 20, the centre is the column above height 29 with the largest x*x + z*z + y*y,
    // and m starts at the floor of the chunk's highest column. Later versions use the chunk's
    // (+15, +15) column with m 0.
    if (end->version <= 20) {
        std::vector<float> h(256, 0.0f);
        endSurfaceHeights(h.data(), end, surface, c.x * 16, c.z * 16, 16, 16, 1, 30);
        endIslandHeightMap(h.data(), end, seed, c.x * 16, c.z * 16, 16, 16);
        uint64_t best = 0;
        float largest = 0;
        for (int32_t j = 0; j < 16; j++)
            for (int32_t i = 0; i < 16; i++) {
                const float hv = h[size_t(j * 16 + i)];
                if (hv > largest) largest = hv;
                const int32_t y = int32_t(hv);
                if (y <= 29) continue;
                const int64_t x = c.x * 16 + i, z = c.z * 16 + j;
                const uint64_t score = uint64_t(x * x) + uint64_t(z * z) + uint64_t(uint32_t(y) * uint32_t(y));
                if (score > best) {
                    best = score;
                    centre = BlockPos2{int32_t(x), int32_t(z)};
                }
            }
        m = largest > 0 ? int32_t(std::floor(largest)) : 0;
    } else {
        centre = BlockPos2{c.x * 16 + 15, c.z * 16 + 15};
    }
    // The 33 x 33 window spans centre ± 16; m is raised to the highest island floor in it before
    // the surface heights are computed with it.
    const int32_t x0 = centre.x - 16, z0 = centre.z - 16;
    std::vector<float> islands(33 * 33, 0.0f);
    endIslandHeightMap(islands.data(), end, seed, x0, z0, 33, 33);
    for (float v : islands)
        if (int32_t(std::floor(v)) > m) m = int32_t(std::floor(v));
    std::vector<float> h(33 * 33, 0.0f);
    endSurfaceHeights(h.data(), end, surface, x0, z0, 33, 33, 1, m);
    endIslandHeightMap(h.data(), end, seed, x0, z0, 33, 33);
    float best = -1.0f;
    BlockPos2 exit = centre;
    // x is the outer loop and the test is strict, so among equal heights the smallest x wins, then
    // the smallest z.
    for (int32_t i = 0; i < 33; i++)
        for (int32_t j = 0; j < 33; j++) {
            const float v = h[size_t(j * 33 + i)];
            if (v > best) {
                best = v;
                exit = BlockPos2{x0 + i, z0 + j};
            }
        }
    return packBlockPos2(exit.x, exit.z);
}
