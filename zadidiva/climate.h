// Climate noise of "1.18" and later: six climate parameters sampled from dual
// octave noise, the spline tree that turns continentalness, erosion and
// weirdness into the terrain's base height ("depth"), the climate samplers
// and the area fill of the overworld biomes.
// Ownership: BiomeNoise and ClimateSplineStack are plain records owned by the
// caller; spline nodes point into their own stack, so a record must not be
// copied or moved once set up. Samples, caches and output buffers belong to
// the caller. Nothing here allocates.
// Thread-safety: set-up, seeding and the spline builders write the record;
// the samplers and fills only read it (the leaf caches are the caller's), so
// a seeded record may be shared between threads with their own buffers.
#pragma once

#include <cstdint>

#include "noise.h"
#include "scaled_range.h"

enum ClimateParameter {
    ZD_CLIMATE_TEMPERATURE = 0,
    ZD_CLIMATE_HUMIDITY = 1,
    ZD_CLIMATE_CONTINENTALNESS = 2,
    ZD_CLIMATE_EROSION = 3,
    ZD_CLIMATE_SHIFT = 4,  // as a selector and in a sample: depth
    ZD_CLIMATE_WEIRDNESS = 5,
};

// Spline inputs.
enum { ZD_SPLINE_CONTINENTALNESS = 0, ZD_SPLINE_EROSION = 1, ZD_SPLINE_FOLDED = 2, ZD_SPLINE_WEIRDNESS = 3 };

// A fixed value in place of a spline node; count is always 1.
struct FixedSplineLeaf {
    int32_t count;
    float value;
};

// One spline node: count points (2..11) over one input. child[i] points to a
// ClimateSpline or a FixedSplineLeaf; the count tells them apart.
struct ClimateSpline {
    int32_t count;
    int32_t input;
    float location[12];
    float derivative[12];
    const void* child[12];
};

enum { ZD_SPLINE_NODES = 42, ZD_SPLINE_LEAVES = 151 };

struct ClimateSplineStack {
    ClimateSpline nodes[ZD_SPLINE_NODES];
    FixedSplineLeaf leaves[ZD_SPLINE_LEAVES];
    int32_t nodeCount;
    int32_t leafCount;
};

struct BiomeNoise {
    DualOctaveNoise climate[6];
    PerlinLattice lattices[46];
    const ClimateSpline* root;
    ClimateSplineStack splines;
    int32_t selector;  // -1: all parameters seeded; 0..5: only that one
    int32_t version;
};

// Builds the depth spline tree and stores the version. No result.
void setupBiomeNoise(BiomeNoise* bn, int32_t version);
// 0, or ZD_ERR_RANGE (with an "ERR " line) when the noise would need more
// lattices than the record holds.
int32_t setBiomeSeed(BiomeNoise* bn, uint64_t seed, int32_t large);
// Lattices used, or -1 (with an "ERR " line) for an unknown parameter.
int32_t setClimateParamSeed(BiomeNoise* bn, uint64_t seed, int32_t large, int32_t parameter, int32_t latticeLimit);

// Flags of the samplers.
enum { ZD_SAMPLE_NO_SHIFT = 1, ZD_SAMPLE_NO_DEPTH = 2, ZD_SAMPLE_NO_BIOME = 4 };

// x, y, z are quarter-block cells. Biome id, -1, or the selected parameter x 10000.
int32_t sampleClimate(const BiomeNoise* bn, int64_t* sample, int32_t x, int32_t y, int32_t z, uint64_t* leafCache,
                      uint32_t flags);
int32_t sampleClimateFull(const BiomeNoise* bn, int64_t* sample, int32_t x, int32_t y, int32_t z,
                          uint64_t* leafCache, uint32_t flags);
// Biome of a cell as the game's chunk generation stores it: the nearest box,
// and where several boxes lie equally near, the one the game's search keeps
// (it starts from the leaf of the cell it generated just before). hint (0 or
// a previous result, may be null) only speeds up the search. -1 when the
// sample cannot be computed.
int32_t climateBiomeAt(const BiomeNoise* bn, int32_t x, int32_t y, int32_t z, uint64_t* hint);
// The depth at cell (x, z) of level 0, or the selected parameter (the depth
// when the shift is selected); sample (may be null) receives the values x
// 10000 that were computed. sampleClimateParam answers NaN (with an "ERR "
// line) when no parameter is selected.
double sampleClimateDepth(const BiomeNoise* bn, int64_t* sample, double x, double z);
double sampleClimateParam(const BiomeNoise* bn, int64_t* sample, double x, double z);

// Evaluates a spline node or fixed leaf at inputs {continentalness, erosion,
// folded weirdness, weirdness}. NaN (with an "ERR " line) for a null or
// malformed node.
float getSpline(const void* node, const float inputs[4]);
float foldedWeirdness(float w);

// Spline builders; each takes the next free record of the stack and answers
// it (a pointer into the stack, owned by it).
ClimateSpline* addSplinePoint(ClimateSplineStack* ss, ClimateSpline* node, float location, const void* child,
                              float derivative);
const FixedSplineLeaf* fixedSplineLeaf(ClimateSplineStack* ss, float value);
ClimateSpline* flatOffsetSpline(ClimateSplineStack* ss, float q1, float q2, float q3, float q4, float q5,
                                float minSlope);
ClimateSpline* ridgeOffsetSpline(ClimateSplineStack* ss, float c, int extended);
ClimateSpline* landOffsetSpline(ClimateSplineStack* ss, float p1, float p2, float p3, float p4, float p5, float p6,
                                int extended);
ClimateSpline* erosionFactorSpline(ClimateSplineStack* ss, float v, int extended);
const void* ridgeJaggednessSpline(ClimateSplineStack* ss, float a, float b);
ClimateSpline* erosionJaggednessSpline(ClimateSplineStack* ss, float a, float b);

// Fills a range with biome ids (or the selected parameter's values) in y, z, x
// order. Scale 1 uses the area behind the output as scratch. 0, or
// ZD_ERR_RANGE (with an "ERR " line) for cells outside 32-bit coordinates.
int32_t fillClimateBiomes(const BiomeNoise* bn, int32_t* out, ScaledRange range, uint64_t zoomHash);
// The 4 x 4 x 4 cells of one chunk section; out[i][j][k] = cell (4cx+i, 4cy+j, 4cz+k).
// No result.
void sampleChunkSectionBiomes(const BiomeNoise* bn, int32_t out[4][4][4], int32_t chunkX, int32_t sectionY,
                              int32_t chunkZ, uint64_t* leafCache);
