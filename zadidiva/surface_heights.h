// Approximate surface heights of a grid of 1:4 cells for every dimension and
// the versions up to "1.17" (the climate versions come with the climate noise).
#pragma once

#include <cstdint>

#include "generator.h"
#include "surface_noise.h"

// heights: float[width * height]; ids (optional): int32[width * height].
// 0 success; 127 for the nether (nothing written); 1 unsupported.
int32_t approxSurfaceHeights(float* heights, int32_t* ids, const BiomeGenerator* g, const SurfaceHeightNoise* noise,
                             int32_t x, int32_t z, int32_t width, int32_t height);
