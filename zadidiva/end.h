// End biomes and End terrain heights.
#pragma once

#include <cstdint>

#include "end_islands.h"
#include "layers.h"
#include "noise.h"
#include "surface_noise.h"

struct EndIslandNoise {
    PerlinLattice lattice;
    int32_t version;
};

void seedEndNoise(EndIslandNoise* noise, int32_t version, uint64_t seed);
float endIslandHeight(const EndIslandNoise* noise, int32_t x, int32_t z, int32_t window);
int32_t mapEndChunkBiomes(const EndIslandNoise* noise, int32_t* out, int32_t chunkX, int32_t chunkZ, int32_t width,
                          int32_t height);
int32_t mapEndCellBiomes(const EndIslandNoise* noise, int32_t* out, int32_t x, int32_t z, int32_t width,
                         int32_t height);
int32_t fillEndBiomes(const EndIslandNoise* noise, int32_t* out, ScaledRange range, int32_t version,
                      uint64_t zoomSeedHash);

void endDensityColumn(double* column, const SurfaceHeightNoise* surfaceNoise, const EndIslandNoise* noise,
                      int32_t x, int32_t z, int32_t levelMin, int32_t levelMax);
void endDensityColumnFull(double* column, const SurfaceHeightNoise* surfaceNoise, const EndIslandNoise* noise,
                          int32_t x, int32_t z);
int32_t topSolidFromColumns(const double* c00, const double* c01, const double* c10, const double* c11,
                            int32_t levelMin, int32_t levelMax, int32_t blocksPerLevel, double fx, double fz);
int32_t topSolidFromEndColumns(const double* c00, const double* c01, const double* c10, const double* c11,
                               int32_t levelMin, int32_t levelMax, double fx, double fz);
int32_t endSurfaceHeights(float* out, const EndIslandNoise* noise, const SurfaceHeightNoise* surfaceNoise,
                          int32_t x, int32_t z, int32_t width, int32_t height, int32_t scale, int32_t minY);
int32_t endSurfaceHeightAt(int32_t version, uint64_t seed, int32_t x, int32_t z);
void endIslandHeightMap(float* heights, const EndIslandNoise* noise, uint64_t seed, int32_t x, int32_t z,
                        int32_t width, int32_t height);
// The same on a map of cells of `scale` blocks (scale dividing 16).
void endIslandHeightMapScaled(float* heights, const EndIslandNoise* noise, uint64_t seed, int32_t x, int32_t z,
                              int32_t width, int32_t height, int32_t scale);
