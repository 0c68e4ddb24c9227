// End biomes and End terrain heights.
// Ownership: EndIslandNoise is a plain record owned by the caller; output
// buffers, columns and height maps belong to the caller. Working storage
// that a call allocates is freed before it returns. Allocation failures are
// reported with an "ERR " line.
// Thread-safety: seeding writes the record; everything else only reads it,
// so a seeded record may be shared between threads with their own buffers.
#pragma once

#include <cstdint>

#include "end_islands.h"
#include "noise.h"
#include "scaled_range.h"
#include "surface_noise.h"

struct EndIslandNoise {
    PerlinLattice lattice;
    int32_t version;
};

// Seeds the island noise for a version. No result.
void seedEndNoise(EndIslandNoise* noise, int32_t version, uint64_t seed);
// Island height value at 8-block cell (x, z) over a window of points (0: 12).
float endIslandHeight(const EndIslandNoise* noise, int32_t x, int32_t z, int32_t window);
// Biome ids of width x height chunks or 1:4 cells into out (caller-owned,
// width x height). 0, or ZD_ERR_NOMEM (with an "ERR " line) for a failed
// working allocation.
int32_t mapEndChunkBiomes(const EndIslandNoise* noise, int32_t* out, int32_t chunkX, int32_t chunkZ, int32_t width,
                          int32_t height);
int32_t mapEndCellBiomes(const EndIslandNoise* noise, int32_t* out, int32_t x, int32_t z, int32_t width,
                         int32_t height);
// Fills a range at any scale into out (caller-owned, getMinCacheSize entries).
// 0; 1 for a version below 3 (out untouched); ZD_ERR_NOMEM as above.
int32_t fillEndBiomes(const EndIslandNoise* noise, int32_t* out, ScaledRange range, int32_t version,
                      uint64_t zoomSeedHash);

// Density of the levels levelMin .. levelMax of the column at cell (x, z) into
// column (caller-owned, index level - levelMin; NaN where the coordinates
// overflow from version 17). The full form takes levels 0 .. 32. No result.
void endDensityColumn(double* column, const SurfaceHeightNoise* surfaceNoise, const EndIslandNoise* noise,
                      int32_t x, int32_t z, int32_t levelMin, int32_t levelMax);
void endDensityColumnFull(double* column, const SurfaceHeightNoise* surfaceNoise, const EndIslandNoise* noise,
                          int32_t x, int32_t z);
// Height in blocks (level x blocksPerLevel + step) of the highest point with
// positive density interpolated from four columns; 0 when there is none.
int32_t topSolidFromColumns(const double* c00, const double* c01, const double* c10, const double* c11,
                            int32_t levelMin, int32_t levelMax, int32_t blocksPerLevel, double fx, double fz);
int32_t topSolidFromEndColumns(const double* c00, const double* c01, const double* c10, const double* c11,
                               int32_t levelMin, int32_t levelMax, double fx, double fz);
// Surface heights of width x height cells of scale 1, 2, 4 or 8 blocks into out
// (caller-owned). 0; 1 for another scale; ZD_ERR_NOMEM for a failed
// working allocation.
int32_t endSurfaceHeights(float* out, const EndIslandNoise* noise, const SurfaceHeightNoise* surfaceNoise,
                          int32_t x, int32_t z, int32_t width, int32_t height, int32_t scale, int32_t minY);
// Surface heights at the points (x + i * step, z + j * step) of a width x height grid into out
// (caller-owned, row-major), each exactly the height endSurfaceHeights gives for the single 1:4
// cell of that block (scale 4, minY 0). Columns share one table of island values, so a grid
// costs far less than its points one by one. 0, or ZD_ERR_NOMEM (with an "ERR " line).
int32_t endSurfaceHeightGrid(int32_t* out, const EndIslandNoise* noise, const SurfaceHeightNoise* surfaceNoise,
                             int32_t x, int32_t z, int32_t width, int32_t height, int32_t step);
// Surface height of one block from the seed alone; 0 when none is solid or the
// noise cannot be allocated.
int32_t endSurfaceHeightAt(int32_t version, uint64_t seed, int32_t x, int32_t z);
// Terrain heights with the small islands raised in, width x height blocks into
// heights (caller-owned): the one-block form of endIslandHeightMapScaled. No
// result; on a failed allocation (an "ERR " line) or a failed biome map
// heights are left as they were.
void endIslandHeightMap(float* heights, const EndIslandNoise* noise, uint64_t seed, int32_t x, int32_t z,
                        int32_t width, int32_t height);
// The same on a map of cells of `scale` blocks (scale dividing 16; another
// scale writes nothing).
void endIslandHeightMapScaled(float* heights, const EndIslandNoise* noise, uint64_t seed, int32_t x, int32_t z,
                              int32_t width, int32_t height, int32_t scale);
