// Approximate surface heights of a grid of 1:4 cells for every dimension and
// the versions up to "1.17" (the climate versions come with the climate noise).
// Ownership: heights and ids belong to the caller; working buffers a call
// allocates are freed before it returns. Thread-safety: reads the generator
// and noise only, so seeded records may be shared between threads.
#pragma once

#include <cstdint>

#include "generator.h"
#include "surface_noise.h"

// heights: float[width * height]; ids (optional): int32[width * height].
// 0 success; 127 for the nether (nothing written); 1 unsupported (the End
// before version 12, a climate noise seeded for one other parameter, or no
// noise where one is needed); ZD_ERR_RANGE for a request over
// ZD_MAX_BUFFER_ENTRIES cells and ZD_ERR_NOMEM for a failed allocation (both
// with an "ERR " line); a biome fill's own non-zero code unchanged.
int32_t approxSurfaceHeights(float* heights, int32_t* ids, const BiomeGenerator* g, const SurfaceHeightNoise* noise,
                             int32_t x, int32_t z, int32_t width, int32_t height);
