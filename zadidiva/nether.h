// Nether biomes: one biome before "1.16.1", a five-point climate rule after.
#pragma once

#include <cstdint>

#include "layers.h"
#include "noise.h"

struct NetherBiomeNoise {
    DualOctaveNoise temperature;
    DualOctaveNoise humidity;
    PerlinLattice lattices[8];
};

void seedNetherNoise(NetherBiomeNoise* noise, uint64_t seed);
int32_t netherBiomeAt(const NetherBiomeNoise* noise, int32_t x, int32_t z, float* delta);
int32_t netherBiomeAtXYZ(const NetherBiomeNoise* noise, int32_t x, int32_t y, int32_t z, float* delta);
void fillConfidenceSphere(int32_t* out, int32_t x, int32_t y, int32_t z, int32_t sizeX, int32_t sizeY,
                          int32_t sizeZ, int32_t id, float radius);
int32_t mapNether3D(const NetherBiomeNoise* noise, int32_t* out, ScaledRange range, float confidence);
int32_t mapNetherPlane(const NetherBiomeNoise* noise, int32_t* out, int32_t x, int32_t z, int32_t width,
                       int32_t height);
int32_t fillNetherBiomes(const NetherBiomeNoise* noise, int32_t* out, ScaledRange range, int32_t version,
                         uint64_t zoomSeedHash);
