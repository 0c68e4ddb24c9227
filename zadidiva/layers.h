// Layered biome generation of versions "Beta 1.8" to "1.17": the layer
// record, salts, seeding, per-cell draws, the area functions, the voronoi
// zooms and the 61-slot layer stack.
#pragma once

#include <cstdint>

#include "noise.h"

struct BiomeLayer;

// Writes width x depth cells (row by row along z) of the layer's grid into out.
typedef int32_t (*AreaFunction)(const BiomeLayer* layer, int32_t* out, int32_t x, int32_t z, int32_t width,
                                int32_t depth);

struct BiomeLayer {
    AreaFunction getMap;
    int8_t version;
    int8_t zoom;
    int8_t edge;
    int32_t scale;
    uint64_t layerSalt;
    uint64_t startSalt;
    uint64_t startSeed;
    PerlinLattice* noise;
    void* data;
    BiomeLayer* p;
    BiomeLayer* p2;
};

enum { LAYER_SLOT_COUNT = 61 };

struct BiomeLayerStack {
    BiomeLayer layers[LAYER_SLOT_COUNT];
    BiomeLayer* entry1;
    BiomeLayer* entry4;
    BiomeLayer* entry16;
    BiomeLayer* entry64;
    BiomeLayer* entry256;
    PerlinLattice oceanRnd;
};

struct ScaledRange {
    int32_t scale;
    int32_t x, z, sx, sz;
    int32_t y, sy;
};

// Seeding and draws shared by all layers.
inline uint64_t layerStep(uint64_t s, uint64_t k) {
    return s * (s * 6364136223846793005ULL + 1442695040888963407ULL) + k;
}
uint64_t layerSaltOf(int64_t smallSalt);
inline uint64_t layerCellSeed(const BiomeLayer* l, int64_t X, int64_t Z) {
    uint64_t s = l->startSeed + uint64_t(X);
    s = layerStep(s, uint64_t(Z));
    s = layerStep(s, uint64_t(X));
    s = layerStep(s, uint64_t(Z));
    return s;
}
inline int32_t layerNextInt(uint64_t v, int32_t n) {
    int64_t r = (int64_t(v) >> 24) % n;
    if (r < 0) r += n;
    return int32_t(r);
}

void propagateLayerScale(BiomeLayer* layer, int32_t scale);
void seedLayerChain(BiomeLayer* layer, uint64_t seed);
void initBiomeLayer(BiomeLayer* layer, AreaFunction fn, int version, int zoom, int edge, int64_t smallSalt,
                    BiomeLayer* parent, BiomeLayer* parent2);
void buildLayerStack(BiomeLayerStack* stack, int32_t version, int32_t largeBiomes);

// Buffer sizing walk; all sizes in 64 bits.
void layerChainArea(const BiomeLayer* layer, int64_t width, int64_t depth, int64_t* maxWidth,
                    int64_t* maxDepth, int64_t* sum);

// Area functions.
int32_t mapBambooJungle(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapClimateBiomes(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapBiomeEdges(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapContinentSeed(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapWarmEdges(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapDeepOceans(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapColdEdges(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapHills(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapAddIslands(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapSpreadLand(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapSpreadLandClassic(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapSpreadLandBeta(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapMushroomIslands(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapRiverNoise(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapOceanMix(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapOceanTemperature(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapRiverEdges(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapRiverMix(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapCoastBiomes(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapSmoothEdges(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapClimateClasses(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapSnowyLand(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapSpecialClimate(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapSunflowerPlains(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapSwampJungleRivers(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapVoronoiHashed(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapVoronoiSalted(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapZoomMajority(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapZoomRandom(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapForcedOceanMix(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);

struct LayerFunctionEntry {
    AreaFunction fn;
    void* reserved;
};
extern const LayerFunctionEntry LayerFunctionTable[29];

// Voronoi zoom helpers (3-D scheme from version 18).
void voronoiZoom3D(uint64_t zoomSeedHash, int32_t* out, const int32_t* source, int32_t x, int32_t z,
                   int32_t width, int32_t depth, int32_t y, int32_t sourceX, int32_t sourceZ,
                   int32_t sourceWidth, int32_t sourceDepth);
void voronoiCellAt(uint64_t zoomSeedHash, int32_t x, int32_t y, int32_t z, int32_t* cellX, int32_t* cellY,
                   int32_t* cellZ);
// Source range of a 1:1 range; null (with an "ERR " line) for another scale.
ScaledRange* getVoronoiSrcRange(ScaledRange* out, const ScaledRange* range);
