// The biome generator: set-up for a version and flags, seeding for a
// dimension and world seed, buffer sizing and the dispatch of area requests.
//
// Ownership: the caller owns the BiomeGenerator record (it points into itself,
// so it is never copied or moved after set-up) and every buffer it passes.
// Thread-safety: set-up and seeding write the record and need it to be the
// caller's alone; everything else reads it through a const pointer and keeps
// its working state per call, so once seeded any number of threads fill from
// one generator at once.
#pragma once

#include <cstdint>

#include "beta.h"
#include "climate.h"
#include "end.h"
#include "layers.h"
#include "nether.h"

enum {
    ZD_DIM_NETHER = -1,
    ZD_DIM_OVERWORLD = 0,
    ZD_DIM_END = 1,
    ZD_DIM_UNSEEDED = 1000,
};

enum {
    ZD_FLAG_LARGE_BIOMES = 1,
    ZD_FLAG_BETA_NO_OCEANS = 2,
    ZD_FLAG_FORCE_OCEAN_VARIANTS = 4,
};

// Upper bounds of a request; anything larger is refused rather than served.
enum : int64_t {
    ZD_MAX_BUFFER_ENTRIES = int64_t(1) << 26,
    ZD_MAX_COORDINATE = int64_t(1) << 30,
};

// Each generation path keeps its own state, so seeding one dimension never
// disturbs the state another dimension needs.
struct BiomeGenerator {
    int32_t version;
    int32_t dimension;
    uint32_t flags;
    int64_t seed;
    uint64_t zoomSeedHash;
    BiomeLayerStack layerStack;
    BiomeLayer spare[5];
    BiomeLayer* custom;
    BetaClimateNoise beta;
    BiomeNoise climate;
    NetherBiomeNoise nether;
    EndIslandNoise end;
};

void setupBiomeGenerator(BiomeGenerator* g, int32_t version, uint32_t flags);
void seedGenerator(BiomeGenerator* g, int32_t dimension, uint64_t seed);

// The entry layer of a layered generator for scale 1, 4, 16, 64, 256, or its
// custom entry for scale 0; null for other scales and other versions.
const BiomeLayer* entryLayerForScale(const BiomeGenerator* g, int32_t scale);
int64_t getMinCacheSize(const BiomeGenerator* g, int32_t scale, int32_t sizeX, int32_t sizeY, int32_t sizeZ);
int32_t* newBiomeBuffer(const BiomeGenerator* g, const ScaledRange* range);
int32_t fillBiomeRange(const BiomeGenerator* g, int32_t* out, const ScaledRange* range);
int32_t fillBiomeRange2D(const BiomeGenerator* g, int32_t* out, const ScaledRange* range);
int32_t sampleBiomeAt(const BiomeGenerator* g, int32_t scale, int32_t x, int32_t y, int32_t z);
int32_t sampleBiomeAtChunk(const BiomeGenerator* g, int32_t chunkX, int32_t chunkZ, int32_t y);

const char* versionText(int32_t index);
int32_t versionFromText(const char* text);
