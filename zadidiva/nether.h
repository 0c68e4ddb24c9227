// Nether biomes: one biome before "1.16.1", a five-point climate rule after.
// Ownership: NetherBiomeNoise is a plain record owned by the caller; output
// buffers belong to the caller. Nothing here allocates.
// Thread-safety: seeding writes the record; everything else only reads it,
// so a seeded record may be shared between threads with their own buffers.
#pragma once

#include <cstdint>

#include "noise.h"
#include "scaled_range.h"

struct NetherBiomeNoise {
    DualOctaveNoise temperature;
    DualOctaveNoise humidity;
    PerlinLattice lattices[8];
};

// Seeds the temperature and humidity noises. No result.
void seedNetherNoise(NetherBiomeNoise* noise, uint64_t seed);
// Biome id of 1:4 cell (x, z); delta (may be null) receives how far the
// nearest biome point leads the second nearest.
int32_t netherBiomeAt(const NetherBiomeNoise* noise, int32_t x, int32_t z, float* delta);
int32_t netherBiomeAtXYZ(const NetherBiomeNoise* noise, int32_t x, int32_t y, int32_t z, float* delta);
// Writes id into every cell of out within radius of (x, y, z), clipped to the
// sizeX x sizeY x sizeZ buffer (caller-owned). No result.
void fillConfidenceSphere(int32_t* out, int32_t x, int32_t y, int32_t z, int32_t sizeX, int32_t sizeY,
                          int32_t sizeZ, int32_t id, float radius);
// Scale 4 and coarser into out (caller-owned, sizeX x sizeZ x levels). 0, or 1
// (with an "ERR " line) for a finer scale.
int32_t mapNether3D(const NetherBiomeNoise* noise, int32_t* out, ScaledRange range, float confidence);
// One plane of 1:4 cells into out (caller-owned, width x height). Always 0.
int32_t mapNetherPlane(const NetherBiomeNoise* noise, int32_t* out, int32_t x, int32_t z, int32_t width,
                       int32_t height);
// Fills a range at any scale into out (caller-owned, getMinCacheSize entries;
// scale 0 counts as 4). 0, or mapNether3D's 1 for scales 2 and 3.
int32_t fillNetherBiomes(const NetherBiomeNoise* noise, int32_t* out, ScaledRange range, int32_t version,
                         uint64_t zoomSeedHash);
