// The legacy 3-D surface noise shared by the old-version heights and the End terrain.
// Ownership: a plain record owned by the caller; nothing here allocates.
// Thread-safety: initialising writes the record; the samplers only read it,
// so a seeded record may be shared between threads.
#pragma once

#include <cstdint>

#include "noise.h"

struct SurfaceHeightNoise {
    double xzScale, yScale, xzFactor, yFactor;
    PerlinOctaves minLimit, maxLimit, main, surface, depth;
    PerlinLattice lattices[60];
};

// Seeds the noise for a dimension (the End uses other scales). No result.
void initSurfaceHeightNoise(SurfaceHeightNoise* noise, int32_t dimension, uint64_t seed);
// Noise value of cell (x, level, z).
double sampleSurfaceNoise(const SurfaceHeightNoise* noise, int32_t x, int32_t level, int32_t z);
// The same, stopping early with lowerBound or upperBound once the result can
// no longer lie between them.
double sampleSurfaceNoiseCell(const SurfaceHeightNoise* noise, int32_t x, int32_t level, int32_t z,
                              double lowerBound, double upperBound);
