// The area functions of the layered biome path ("Beta 1.8" to "1.17"): the
// land seed, land growth, climate classes, biome choice, hills and variants,
// shores, rivers, ocean temperatures, the two zooms and the forced ocean mix.
// Each computes one rectangle of its layer's grid from its parents' rectangle.
// Ownership: out is the caller's buffer; besides the width x depth result it
// holds the parents' data and the working space behind it, so it must be as
// large as layerChainArea gives for the layer (getMinCacheSize does this).
// Layer records are only read. Only mapForcedOceanMix allocates, a temporary
// copy that it frees before returning.
// Thread-safety: a seeded chain may be read by several threads at once, each
// with its own buffer; nothing here writes to a layer or keeps state.
// Every function answers 0, or the first non-zero code of a parent call
// unchanged (the rest of the work is then skipped), or ZD_ERR_CHAIN with an
// "ERR " line when a parent it needs is missing (for mapOceanTemperature: its
// noise lattice).
#pragma once

#include <cstdint>

#include "biome_layer.h"

int32_t mapBambooJungle(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapClimateBiomes(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapBiomeEdges(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
// No parent: draws land and ocean itself.
int32_t mapContinentSeed(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapWarmEdges(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapDeepOceans(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapColdEdges(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
// Two parents: biomes and river noise.
int32_t mapHills(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapAddIslands(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapSpreadLand(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapSpreadLandClassic(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapSpreadLandBeta(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapMushroomIslands(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapRiverNoise(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
// Two parents: land biomes and ocean temperatures.
int32_t mapOceanMix(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
// No parent: reads the layer's noise lattice.
int32_t mapOceanTemperature(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapRiverEdges(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
// Two parents: land biomes and rivers.
int32_t mapRiverMix(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapCoastBiomes(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapSmoothEdges(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapClimateClasses(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapSnowyLand(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapSpecialClimate(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapSunflowerPlains(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapSwampJungleRivers(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapZoomMajority(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
int32_t mapZoomRandom(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
// Two parents: a biome entry and the ocean-temperature chain at the same
// scale. Also ZD_ERR_NOMEM (with an "ERR " line) when its temporary copy
// cannot be allocated.
int32_t mapForcedOceanMix(const BiomeLayer*, int32_t*, int32_t, int32_t, int32_t, int32_t);
