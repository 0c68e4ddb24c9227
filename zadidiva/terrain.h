// Terrain density: the old-style blended 3-D noise, the nether density, the
// surface estimate of the 1.18+ overworld from its climate splines, the
// density columns of every dimension with the noise caves of 1.18+, and the
// interpolation of columns into solid masks and top heights.
// Ownership: TerrainNoise is a large plain record owned by the caller (best
// on the heap); its splines and octave sets point into the record itself, so
// it must not be copied or moved once prepared. Columns, masks and height
// buffers belong to the caller; working buffers a call allocates are freed
// before it returns. Thread-safety: preparing and seeding write the record;
// the samplers, columns and area maps only read it, so a seeded record may be
// shared between threads with their own buffers.
#pragma once

#include <cstdint>

#include "climate.h"
#include "generator.h"
#include "surface_noise.h"

struct BlendedTerrainNoise {
    double xzScale, yScale, xzFactor, yFactor, xzMultiplier, yMultiplier, smearScale, ySmear, mainYAmp;
    PerlinOctaves minLimit, maxLimit, main;
    PerlinLattice lattices[40];
};

// The named noises of the 1.18+ overworld, in seeding order.
enum TerrainNoiseId {
    ZD_NOISE_PILLAR,
    ZD_NOISE_PILLAR_RARENESS,
    ZD_NOISE_PILLAR_THICKNESS,
    ZD_NOISE_SPAGHETTI_2D,
    ZD_NOISE_SPAGHETTI_2D_ELEVATION,
    ZD_NOISE_SPAGHETTI_2D_MODULATOR,
    ZD_NOISE_SPAGHETTI_2D_THICKNESS,
    ZD_NOISE_SPAGHETTI_3D_1,
    ZD_NOISE_SPAGHETTI_3D_2,
    ZD_NOISE_SPAGHETTI_3D_RARITY,
    ZD_NOISE_SPAGHETTI_3D_THICKNESS,
    ZD_NOISE_SPAGHETTI_ROUGHNESS,
    ZD_NOISE_SPAGHETTI_ROUGHNESS_MODULATOR,
    ZD_NOISE_CAVE_ENTRANCE,
    ZD_NOISE_CAVE_LAYER,
    ZD_NOISE_CAVE_CHEESE,
    ZD_NOISE_NOODLE,
    ZD_NOISE_NOODLE_THICKNESS,
    ZD_NOISE_NOODLE_RIDGE_A,
    ZD_NOISE_NOODLE_RIDGE_B,
    ZD_NOISE_JAGGED,
    ZD_TERRAIN_NOISE_COUNT
};

struct TerrainClimate {
    ClimateSplineStack splines;
    const void* factor;
    const void* jagged;
    PerlinLattice lattices[90];
    DualOctaveNoise noises[ZD_TERRAIN_NOISE_COUNT];
};

struct TerrainNoise {
    BiomeGenerator generator;
    BlendedTerrainNoise blended;
    union {
        SurfaceHeightNoise surface;  // versions up to 21, and the End
        TerrainClimate climate;      // the 1.18+ overworld
    };
};

// Sets up the generator and, from version 22, the terrain splines. No result.
void prepareTerrainNoise(TerrainNoise* t, int32_t version, uint32_t flags);
// 0, or ZD_ERR_RANGE (with an "ERR " line) when the noises would need more
// lattices than the record holds.
int32_t initTerrainNoise(TerrainNoise* t, uint64_t seed, int32_t dimension);

// Seeds the blended noise for a dimension. No result.
void initBlendedTerrainNoise(BlendedTerrainNoise* b, uint64_t seed, int32_t dimension);
double sampleBlendedTerrainNoise(const BlendedTerrainNoise* b, int32_t x, int32_t y, int32_t z);
double terrainDensityAt(const BlendedTerrainNoise* b, int32_t x, int32_t y, int32_t z);
// Densities of levels levelMin .. levelMax of cell (cellX, cellZ) into out
// (caller-owned, index level - levelMin). No result.
void terrainDensityColumn(const BlendedTerrainNoise* b, int32_t cellX, int32_t cellZ, int32_t levelMin,
                          int32_t levelMax, double* out);

// The four spline inputs at cell (x, z) into out. No result.
void climateSplinePoint(const BiomeNoise* bn, int32_t x, int32_t z, float out[4]);
// Block y of the surface of the 1.18+ overworld at block (x, z); -64 when no level passes.
int32_t approxSurfaceY(const TerrainNoise* t, int32_t x, int32_t z);

// Writes the solid mask of one block column (mask may be null). With findTop
// it stops at the top solid block and answers base + the height just above
// it; otherwise, or when nothing is solid, it answers base.
int32_t fillSolidColumn(uint8_t* mask, const double* c00, const double* c01, const double* c10, const double* c11,
                        int32_t levelMin, int32_t levelMax, int32_t blocksPerLevel, double fx, double fz,
                        int32_t xFirst, int32_t base, int32_t findTop);

// ---- noise caves and density columns ----
double spaghettiRoughness(const TerrainNoise* t, int32_t x, int32_t y, int32_t z);
double spaghettiCaveValue(const TerrainNoise* t, int32_t x, int32_t y, int32_t z);
double spaghetti2DDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z);
double spaghetti2DThicknessModulator(const TerrainNoise* t, int32_t x, int32_t y, int32_t z);
double pillarDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z);
double noodleDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z);
double slopedCheeseDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z, double offset, double factor,
                           double jagged);
double undergroundDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z, double roughness,
                          double entrances, double slopedCheese);
double finalTerrainDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z, double roughness,
                           double entrances, double slopedCheese);
double caveCheeseDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z, double slopedCheese);
double caveEntranceDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z);
double caveLayerDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z);
double caveEntrancesDensity(const TerrainNoise* t, int32_t x, int32_t y, int32_t z, double extra);

// Density columns of one cell of the generator's dimension into out
// (caller-owned, index level - levelMin). 0, or ZD_ERR_NOMEM for a failed
// allocation (legacy columns need biomes), or a biome fill's non-zero code.
int32_t dimensionDensityColumn(const TerrainNoise* t, int32_t cellX, int32_t cellZ, int32_t levelMin,
                               int32_t levelMax, double* out);
int32_t legacyDensityColumn(const TerrainNoise* t, int32_t cellX, int32_t cellZ, int32_t levelMin,
                            int32_t levelMax, double* out);
// mask: (levelMax - levelMin) * blocksPerLevel bytes per block; heights: one
// per block, index (x - 16 chunkX) * 16 chunksZ + (z - 16 chunkZ); either may
// be null. 0; ZD_ERR_RANGE or ZD_ERR_NOMEM (with an "ERR " line) for an area
// too large or a failed allocation; a column's non-zero code unchanged.
int32_t mapTerrainArea(const TerrainNoise* t, int32_t chunkX, int32_t chunkZ, int32_t chunksX, int32_t chunksZ,
                       uint8_t* mask, int32_t levelMin, int32_t levelMax, int32_t* heights, int32_t findTop);
