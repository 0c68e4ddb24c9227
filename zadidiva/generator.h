// The biome generator: set-up for a version and flags, seeding for a
// dimension and world seed, buffer sizing and the dispatch of area requests.
//
// Ownership: the caller owns the BiomeGenerator record (it points into itself,
// so it is never copied or moved after set-up) and every buffer it passes.
// The record holds all its state inline: set-up and seeding allocate nothing
// and there is nothing to release. The one buffer the library hands out is
// newBiomeBuffer's, which the caller frees with free(). Texts and layers
// answered by pointer belong to the library or the record and are never freed.
//
// Status codes (report.h): every fill answers 0 (ZD_OK) or one of the codes
// listed at it; an "ERR " line on standard error comes with the codes marked
// so. On a non-zero answer the output buffer holds no usable result.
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

// Prepares g for a version index (versionFromText) and ZD_FLAG_* flags, leaving
// it unseeded (dimension ZD_DIM_UNSEEDED). No result, no allocation.
void setupBiomeGenerator(BiomeGenerator* g, int32_t version, uint32_t flags);
// Seeds the path of one dimension (ZD_DIM_*) with the world seed; any other
// dimension number leaves g seeded for no path. No result, no allocation.
void seedGenerator(BiomeGenerator* g, int32_t dimension, uint64_t seed);

// The entry layer of a layered generator for scale 1, 4, 16, 64, 256, or its
// custom entry for scale 0; null for other scales and other versions. The
// layer lives inside g: never freed, valid as long as g.
const BiomeLayer* entryLayerForScale(const BiomeGenerator* g, int32_t scale);
// Entries an output buffer needs for a fill of sizeX x sizeY x sizeZ at the
// scale (sizeY 0 counts as 1): the result plus the scratch room the path
// uses behind it. 0 (with an "ERR " line) for a negative or oversized side,
// for a layered overworld generator without an entry at that scale, or when
// the total passes ZD_MAX_BUFFER_ENTRIES.
int64_t getMinCacheSize(const BiomeGenerator* g, int32_t scale, int32_t sizeX, int32_t sizeY, int32_t sizeZ);
// A zeroed buffer of getMinCacheSize entries for the range, allocated with
// calloc: the caller owns it and frees it with free(). Null when
// getMinCacheSize answers 0 (with its "ERR " line) or the allocation fails
// (no line).
int32_t* newBiomeBuffer(const BiomeGenerator* g, const ScaledRange* range);
// Fills the range (sx x sz per level, levels y .. y + sy - 1, sy 0 counts as
// 1) into out, which holds at least getMinCacheSize entries for it. Answers:
//   0                   the range is filled;
//   ZD_ERR_RANGE (4)    "ERR": a side or coordinate past ZD_MAX_BUFFER_ENTRIES /
//                       ZD_MAX_COORDINATE, or (from "1.18") a cell outside
//                       32-bit coordinates;
//   ZD_NOT_SEEDED (1)   g is seeded for no dimension (or never seeded); also
//                       the End before "1.0", and "ERR": the Nether from
//                       "1.16.1" at scale 2 or 3;
//   ZD_NO_ENTRY (-1)    layered overworld ("Beta 1.8" .. "1.17") at a scale
//                       without an entry layer (see entryLayerForScale);
//   ZD_ERR_CHAIN (2)    "ERR": a layer chain wired against its rules;
//   ZD_ERR_NOMEM (3)    "ERR": a working allocation failed (layer chain, End
//                       islands, Beta surface noise).
// ZD_ERR_UNSUPPORTED is never answered here.
int32_t fillBiomeRange(const BiomeGenerator* g, int32_t* out, const ScaledRange* range);
// As fillBiomeRange with the same answers, but the layered and Beta paths,
// which compute one level, write only level 0 (fillBiomeRange copies it to
// every level); the Nether, End and "1.18"+ paths fill every level alike.
int32_t fillBiomeRange2D(const BiomeGenerator* g, int32_t* out, const ScaledRange* range);
// The biome id at one cell of the scale, or -1 where getMinCacheSize refuses
// the scale, the scratch allocation fails, or the fill answers non-zero.
// Allocates and frees its own scratch.
int32_t sampleBiomeAt(const BiomeGenerator* g, int32_t scale, int32_t x, int32_t y, int32_t z);
// The biome the game tests for a chunk (its centre block up to "1.15", its
// centre 1:4 cell after, at level y >> 2 from "1.18"); -1 as sampleBiomeAt.
int32_t sampleBiomeAtChunk(const BiomeGenerator* g, int32_t chunkX, int32_t chunkZ, int32_t y);

// The version's name ("1.18" ...), or "?" for an unknown index: a static text
// of the library, never freed.
const char* versionText(int32_t index);
// The version index of a name or its alias ("1.18.2"), 0 for null or an unknown text.
int32_t versionFromText(const char* text);
