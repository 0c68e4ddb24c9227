/*
 * Finds a world's spawn in two stages. findSpawnEstimate picks a column: up to version 21 by a
 * seeded random choice among allowed biomes on a 129 by 129 grid of 4-block cells, later by two
 * ring searches for the lowest climate fitness. locateWorldSpawn then moves from the estimate to
 * an accepted column, by a random walk continuing the estimate's LCG before version 16, or by a
 * chunk spiral after.
 */
#include "spawn.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "biomes.h"
#include "generator.h"
#include "structures.h"
#include "surface_heights.h"
#include "surface_noise.h"

namespace {

constexpr double kTwoPi = 6.283185307179586;

uint64_t spawnBiomeMask(int32_t v) {
    if (v < 4) return (1ULL << forest) | (1ULL << taiga) | (1ULL << swamp);
    return (1ULL << plains) | (1ULL << forest) | (1ULL << taiga) | (1ULL << wooded_hills) | (1ULL << taiga_hills) |
           (1ULL << jungle) | (1ULL << jungle_hills);
}

// Distance from v to the range lo..hi, 0 inside; 12000 against -10000..10000 gives 2000.
int64_t rangeDistance(int64_t v, int64_t lo, int64_t hi) {
    if (v > hi) return v - hi;
    if (v < lo) return lo - v;
    return 0;
}

struct NoiseDeleter {
    void operator()(SurfaceHeightNoise* n) const { std::free(n); }
};

// Calls test(dx, dz) on the chunk spiral until it answers true; false when the spiral ends.
template <class F>
bool chunkSpiral(int32_t steps, int32_t lo, int32_t hi, F test) {
    int32_t dx = 0, dz = 0, ddx = 0, ddz = -1;
    for (int32_t i = 0; i < steps; i++) {
        if (dx >= lo && dx <= hi && dz >= lo && dz <= hi && test(dx, dz)) return true;
        // Turns at spiral corners, visiting (0,0), (1,0), (1,1), (0,1), (-1,1), (-1,0), (-1,-1),
        // ...; offsets outside lo..hi still use up steps.
        if (dx == dz || (dx < 0 && dx == -dz) || (dx > 0 && dx == 1 - dz)) {
            const int32_t t = ddx;
            ddx = -ddz;
            ddz = t;
        }
        dx += ddx;
        dz += ddz;
    }
    return false;
}

// A column passes when the biome's fourth biomeDepthScale output is positive and no higher than
// the surface height.
bool columnAccepted(float height, int32_t biome) {
    int32_t value = 0;
    biomeDepthScale(biome, nullptr, nullptr, &value);
    return value > 0 && float(value) <= height;
}

}  // namespace

uint64_t spawnClimateFitness(const BiomeGenerator* g, int32_t x, int32_t z) {
    int64_t p[6] = {0, 0, 0, 0, 0, 0};
    sampleClimate(&g->climate, p, x >> 2, 0, z >> 2, nullptr, 6);
    const int64_t dt = rangeDistance(p[0], -10000, 10000), dh = rangeDistance(p[1], -10000, 10000);
    const int64_t dc = rangeDistance(p[2], -1100, 10000), de = rangeDistance(p[3], -10000, 10000);
    // Each parameter adds its squared distance outside its range; p[4] adds its full square.
    const uint64_t base = uint64_t(dt * dt + dh * dh + dc * dc + de * de + p[4] * p[4]);
    const int64_t w1 = rangeDistance(p[5], -10000, -1600), w2 = rangeDistance(p[5], 1600, 10000);
    const uint64_t a = base + uint64_t(w1 * w1), b = base + uint64_t(w2 * w2);
    const uint64_t fit = a < b ? a : b;
    const uint64_t r = uint64_t(int64_t(x) * x + int64_t(z) * z);
    // From version 27 fitness dominates: shifted by 22 bits, one unit of fitness outweighs any
    // squared distance below 2^22, i.e. within 2048 blocks of origin.
    if (g->version >= 27) return (fit << 22) + r;
    // Earlier the penalty is (r * 1.6e-7)^2 * 1e8: at x 1000, z 0, r is 1e6 and adds 2560000.
    const double q = double(r) * 1.6e-7;
    return fit + uint64_t(q * q * 1e8);
}

uint64_t findSpawnEstimate(const BiomeGenerator* g, LcgRandom* random) {
    const int32_t v = g->version;
    if (v <= 1) return 0;
    if (v <= 21) {
        LcgRandom r = lcgSetSeed(uint64_t(g->seed));
        ScaledRange range{4, -64, -64, 129, 129, 63, 1};
        int32_t* buf = newBiomeBuffer(g, &range);
        const uint64_t mask = spawnBiomeMask(v);
        int32_t taken = 0, seen = 0;
        bool found = false;
        int32_t bx = 0, bz = 0;
        if (buf && fillBiomeRange(g, buf, &range) == 0) {
            for (int32_t i = 0; i < 129 * 129; i++) {
                const int32_t id = buf[i];
                if (id < 0 || id > 127 || !((mask >> (id & 63)) & 1)) continue;
                bool take;
                // From 16 the n-th matching cell replaces the pick with chance 1/n; before 16 the
                // bound grows only on a taken cell, so after k takes the next cell wins with
                // chance 1/(k+1).
                if (v < 16) {
                    take = taken == 0 || lcgNextInt(&r, taken + 1) == 0;
                    if (take) taken++;
                } else {
                    seen++;
                    take = seen == 1 || lcgNextInt(&r, seen) == 0;
                }
                if (take) {
                    found = true;
                    // Cell i lies at block x (i % 129) * 4 - 256; i 130 gives (-252, -252).
                    bx = (i % 129) * 4 - 256;
                    bz = (i / 129) * 4 - 256;
                }
            }
        }
        std::free(buf);
        if (!found) bx = bz = v >= 12 ? 8 : 0;
        if (random) *random = r;
        return packBlockPos2(bx, bz);
    }
    int32_t bestX = 0, bestZ = 0;
    uint64_t best = spawnClimateFitness(g, 0, 0);
    // Rings run from l0 to lEnd with angle step tStep / l, keeping samples about tStep blocks
    // apart; only strictly lower fitness replaces the best.
    auto pass = [&](int32_t cx, int32_t cz, double l0, double lEnd, double lStep, double tStep) {
        for (double l = l0; l <= lEnd; l += lStep) {
            for (double t = 0; t <= kTwoPi; t += tStep / l) {
                const int32_t x = cx + int32_t(std::sin(t) * l), z = cz + int32_t(std::cos(t) * l);
                const uint64_t f = spawnClimateFitness(g, x, z);
                if (f < best) {
                    best = f;
                    bestX = x;
                    bestZ = z;
                }
            }
        }
    };
    // Coarse rings of radius 512..2048 about origin, then fine rings of 32..512 about the coarse
    // winner; the answer is its chunk origin.
    pass(0, 0, 512, 2048, 512, 512);
    const int32_t cx = bestX, cz = bestZ;
    pass(cx, cz, 32, 512, 32, 32);
    return packBlockPos2(bestX & ~15, bestZ & ~15);
}

uint64_t locateWorldSpawn(const BiomeGenerator* g) {
    LcgRandom random = 0;
    const uint64_t estimate = findSpawnEstimate(g, &random);
    const int32_t v = g->version;
    if (v <= 1) return estimate;
    std::unique_ptr<SurfaceHeightNoise, NoiseDeleter> noise(
        static_cast<SurfaceHeightNoise*>(std::malloc(sizeof(SurfaceHeightNoise))));
    if (!noise) {
        std::fprintf(stderr, "ERR locateWorldSpawn: out of memory\n");
        return estimate;
    }
    initSurfaceHeightNoise(noise.get(), 0, uint64_t(g->seed));
    const BlockPos2 e = unpackBlockPos2(estimate);

    // Up to 1000 steps each moving x and z by -63..63 (the difference of two draws below 64); the
    // last position answers when none passes.
    if (v < 16) {
        int32_t x = e.x, z = e.z;
        for (int32_t i = 0; i < 1000; i++) {
            float h = 0;
            int32_t id = -1;
            approxSurfaceHeights(&h, &id, g, noise.get(), x >> 2, z >> 2, 1, 1);
            if (columnAccepted(h, id)) return packBlockPos2(x, z);
            x += lcgNextInt(&random, 64) - lcgNextInt(&random, 64);
            z += lcgNextInt(&random, 64) - lcgNextInt(&random, 64);
        }
        return packBlockPos2(x, z);
    }
    const int32_t x0 = e.x & ~15, z0 = e.z & ~15;
    // Default is the middle of the estimate's chunk: estimate (-5, 20) gives (-8, 24).
    uint64_t result = packBlockPos2(x0 + 8, z0 + 8);
    if (v <= 21) {
        // Chunks are tested at a 4 by 4 grid of cells, x outer; a failed height query skips the
        // chunk.
        chunkSpiral(1024, -15, 16, [&](int32_t dx, int32_t dz) {
            const int32_t cx = x0 + 16 * dx, cz = z0 + 16 * dz;
            float h[16];
            int32_t ids[16];
            if (approxSurfaceHeights(h, ids, g, noise.get(), cx >> 2, cz >> 2, 4, 4) != 0) return false;
            for (int32_t i = 0; i < 4; i++)
                for (int32_t j = 0; j < 4; j++)
                    if (columnAccepted(h[j * 4 + i], ids[j * 4 + i])) {
                        result = packBlockPos2(cx + 4 * i, cz + 4 * j);
                        return true;
                    }
            return false;
        });
        return result;
    }
    // 121 spiral steps cover exactly the 11 by 11 chunk square; the first column above 63 or in a
    // frozen water biome wins.
    chunkSpiral(121, -5, 5, [&](int32_t dx, int32_t dz) {
        const int32_t cx = x0 + 16 * dx, cz = z0 + 16 * dz;
        for (int32_t x = cx; x < cx + 16; x += 4)
            for (int32_t z = cz; z < cz + 16; z += 4) {
                float h = 0;
                int32_t id = -1;
                approxSurfaceHeights(&h, &id, g, noise.get(), x >> 2, z >> 2, 1, 1);
                if (h > 63.0f || id == frozen_ocean || id == frozen_river || id == deep_frozen_ocean) {
                    result = packBlockPos2(x, z);
                    return true;
                }
            }
        return false;
    });
    return result;
}
