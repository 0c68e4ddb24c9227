// Cave and canyon carvers: the configuration of each carver type per version,
// the small random rules the configurations point to, and the carving of one
// target chunk by every carver that can reach it.
// Ownership: configurations, biome grids and position lists belong to the
// caller; the carvers keep their masks and width factors in their own stack
// frame and allocate nothing but list growth.
// Thread-safety: every function is pure apart from its outputs (and the error
// lines on standard error); calls on different lists may run in parallel.
#pragma once

#include <cstdint>

#include "zadidiva/pos3_list.h"
#include "zadidiva/rng.h"

typedef int32_t (*CarverHeightFn)(LcgRandom* r, int32_t min, int32_t max, int32_t extra);
typedef float (*CarverFloatFn)(LcgRandom* r, float min, float max, float plateau);
typedef float (*CarverWidthFn)(LcgRandom* r);

enum CanyonCarverType { CANYON_CARVER = 0, UNDERWATER_CANYON_CARVER = 1 };
enum CaveCarverType {
    CAVE_CARVER = 0,
    CAVE_EXTRA_UNDERGROUND_CARVER = 1,
    OCEAN_CAVE_CARVER = 2,
    UNDERWATER_CAVE_CARVER = 3,
    NETHER_CAVE_CARVER = 4,
};
constexpr int32_t kCanyonCarverTypes = 2;
constexpr int32_t kCaveCarverTypes = 5;

struct CanyonCarverConfig {
    int32_t dimension;
    float probability;
    int32_t salt;
    int32_t range;
    CarverHeightFn heightRule;
    int32_t heightMin, heightMax, heightExtra;
    float yScale;
    CarverFloatFn pitchRule;
    float pitchMin, pitchMax;
    CarverFloatFn distanceRule;  // null up to 1.16
    float distanceMin, distanceMax;
    CarverFloatFn thicknessRule;
    float thicknessMin, thicknessMax, thicknessPlateau;
    int32_t widthSmoothness;
    CarverFloatFn horizontalRule;
    float horizontalMin, horizontalMax;
    float verticalDefaultFactor;
    float verticalCentreFactor;
};

struct CaveCarverConfig {
    int32_t dimension;
    float probability;
    int32_t salt;
    int32_t range;
    int32_t bound;
    CarverWidthFn thicknessRule;
    double tunnelYScale;
    CarverHeightFn heightRule;
    int32_t heightMin, heightMax, heightExtra;
    CarverFloatFn roomYScaleRule;
    float roomYScaleMin, roomYScaleMax;
    CarverFloatFn horizontalRule;
    float horizontalMin, horizontalMax;
    CarverFloatFn verticalRule;
    float verticalMin, verticalMax;
    CarverFloatFn floorRule;
    float floorMin, floorMax;
};

// Fill the record (always) and answer 1 when the type exists in the version.
// An unknown type prints an error line, zeroes the record and answers 0.
int32_t initCanyonCarverConfig(int32_t type, int32_t version, CanyonCarverConfig* out);
// The biome matters only for the plain cave before 1.18 (ocean chances).
int32_t initCaveCarverConfig(int32_t type, int32_t version, int32_t biome, CaveCarverConfig* out);

int32_t isViableCanyonBiome(int32_t type, int32_t biome);
int32_t isViableCaveBiome(int32_t type, int32_t biome);
const char* canyonCarverName(int32_t type);
const char* caveCarverName(int32_t type);

// The chunk start test; leaves the random as the test left it.
int32_t isCanyonStartChunk(uint64_t worldSeed, int32_t chunkX, int32_t chunkZ, const CanyonCarverConfig* c,
                           LcgRandom* out);
int32_t isCaveStartChunk(uint64_t worldSeed, int32_t chunkX, int32_t chunkZ, const CaveCarverConfig* c,
                         LcgRandom* out);
int32_t isOutsideCaveEllipsoid(double dx, double dy, double dz, double, double, const double* floorLevel);

// The seed of a large feature (carver start) in a chunk.
uint64_t carverChunkSeed(uint64_t seed, int32_t chunkX, int32_t chunkZ);

int32_t oldCarverHeight(LcgRandom* r, int32_t min, int32_t max, int32_t extra);
int32_t uniformHeight(LcgRandom* r, int32_t min, int32_t max, int32_t extra);
float uniformFloat(LcgRandom* r, float min, float max, float plateau);
float constantFloat(LcgRandom* r, float min, float max, float plateau);
float trapezoidFloat(LcgRandom* r, float min, float max, float plateau);
float caveThickness(LcgRandom* r);
float netherCaveThickness(LcgRandom* r);

// Appends the blocks of chunk (chunkX, chunkZ) that the canyons (or caves) of
// every chunk within 8 chunks carve, each block once per call, in order of
// first carving. biomeGrid holds 17 x 17 biomes, entry j * 17 + i for chunk
// (chunkX - 8 + i, chunkZ - 8 + j). Answers 1, 0 when the list could not
// grow (the list then holds what was appended before), or -1 with nothing
// appended when one of those chunks lies outside the working block range
// (block_range.h).
int32_t carveCanyonsInChunk(uint64_t worldSeed, int32_t version, int32_t chunkX, int32_t chunkZ,
                            const CanyonCarverConfig* config, int32_t type, const int32_t* biomeGrid, Pos3List* out);
int32_t carveCavesInChunk(uint64_t worldSeed, int32_t version, int32_t chunkX, int32_t chunkZ,
                          const CaveCarverConfig* config, int32_t type, const int32_t* biomeGrid, Pos3List* out);
