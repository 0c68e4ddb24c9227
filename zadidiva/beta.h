// "Beta 1.7" biomes: the climate lookup and the sea-level terrain test.
#pragma once

#include <cstdint>

#include "layers.h"
#include "noise.h"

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

void seedBetaNoise(BetaClimateNoise* climate, uint64_t seed);
double sampleBetaSimplexOctaves(const PerlinOctaves* octaves, double x, double z);
int32_t betaClimateAt(const BetaClimateNoise* climate, double pair[2], int32_t x, int32_t z);
int64_t sampleBetaClimate(const BetaClimateNoise* climate, int64_t* params, double* pair, int32_t x, int32_t z);
void initBetaSurfaceNoise(BetaSurfaceNoise* surface, uint64_t seed);
void sampleBetaSurfaceColumn(const BetaSurfaceNoise* surface, double column[8], double x, double z);
void sampleBetaColumnOctaves(const PerlinOctaves* octaves, double pair[2], double x, double z, int isMain,
                             double lacunarityCap);
void betaColumnDensity(double densities[2], const double column[8], const double pair[2]);
double betaSurfaceHeight(const BetaClimateNoise* climate, const BetaSurfaceNoise* surface, int32_t x, int32_t z);
// out must hold the result plus the room getMinCacheSize gives behind it.
int32_t fillBetaBiomes(const BetaClimateNoise* climate, const BetaSurfaceNoise* surface, int32_t* out,
                       ScaledRange range);
