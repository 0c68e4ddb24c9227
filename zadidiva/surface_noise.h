// The legacy 3-D surface noise shared by the old-version heights and the End terrain.
#pragma once

#include <cstdint>

#include "noise.h"

struct SurfaceHeightNoise {
    double xzScale, yScale, xzFactor, yFactor;
    PerlinOctaves minLimit, maxLimit, main, surface, depth;
    PerlinLattice lattices[60];
};

void initSurfaceHeightNoise(SurfaceHeightNoise* noise, int32_t dimension, uint64_t seed);
double sampleSurfaceNoise(const SurfaceHeightNoise* noise, int32_t x, int32_t level, int32_t z);
double sampleSurfaceNoiseCell(const SurfaceHeightNoise* noise, int32_t x, int32_t level, int32_t z,
                              double lowerBound, double upperBound);
