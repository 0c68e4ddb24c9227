// "Beta 1.7" biomes: the climate lookup and the sea-level terrain test.
// Ownership: the noise records are plain data owned by the caller; every
// buffer and array passed in belongs to the caller. Nothing here allocates.
// Thread-safety: seeding and initialising write the record passed in; every
// other function only reads its records, so a seeded record may be shared
// between threads that each use their own output buffers.
#pragma once

#include <cstdint>

#include "noise.h"
#include "scaled_range.h"

struct BetaClimateNoise {
    PerlinOctaves temperature;
    PerlinOctaves humidity;
    PerlinOctaves detail;
    PerlinLattice lattices[10];
    int32_t mode;  // -1 biome mode; 0 and 1 single-value answers
    int32_t version;
};

struct BetaSurfaceNoise {
    PerlinOctaves minLimit, maxLimit, main, scale, depth;
    PerlinLattice lattices[66];
};

// Seeds the three climate octave sets and sets biome mode. No result.
void seedBetaNoise(BetaClimateNoise* climate, uint64_t seed);
// Sum of the set's 2-D simplex octaves at block (x, z).
double sampleBetaSimplexOctaves(const PerlinOctaves* octaves, double x, double z);
// Biome mode: the biome id at block (x, z), with temperature and humidity
// written to pair (may be null). Modes 0 and 1: temperature x 10000, or
// temperature x humidity x 10000, and pair untouched.
int32_t betaClimateAt(const BetaClimateNoise* climate, double pair[2], int32_t x, int32_t z);
// The same answer widened to 64 bits; params (may be null) is cleared to two
// zeros in modes 0 and 1.
int64_t sampleBetaClimate(const BetaClimateNoise* climate, int64_t* params, double* pair, int32_t x, int32_t z);
// Seeds the sea-level terrain noise. No result.
void initBetaSurfaceNoise(BetaSurfaceNoise* surface, uint64_t seed);
// Writes the eight noise values of the column at (x, z), in units of four
// blocks, into column. No result.
void sampleBetaSurfaceColumn(const BetaSurfaceNoise* surface, double column[8], double x, double z);
// Writes the set's sums at the two lowest levels of a column into pair. No result.
void sampleBetaColumnOctaves(const PerlinOctaves* octaves, double pair[2], double x, double z, int isMain,
                             double lacunarityCap);
// Writes the densities of the two levels around sea level into densities,
// from a column and the climate pair. No result.
void betaColumnDensity(double densities[2], const double column[8], const double pair[2]);
// Interpolated terrain height near sea level at block (x, z).
double betaSurfaceHeight(const BetaClimateNoise* climate, const BetaSurfaceNoise* surface, int32_t x, int32_t z);
// Fills range (one level) into out, caller-owned, which must hold the result
// plus the room getMinCacheSize gives behind it. surface null: climate only,
// no ocean test. Always 0.
int32_t fillBetaBiomes(const BetaClimateNoise* climate, const BetaSurfaceNoise* surface, int32_t* out,
                       ScaledRange range);
