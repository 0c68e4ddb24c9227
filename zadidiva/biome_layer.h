// The layer record of the layered biome path ("Beta 1.8" to "1.17") and what
// every layer shares: the area-function signature, layer salts, seeding a
// chain from a world seed, the per-cell random draws, the scale bookkeeping
// and the walk that sizes a chain's working buffer.
// Ownership: layer records are plain data owned by the caller; a layer points
// at its parents and at its optional noise lattice without owning them, and
// nothing here allocates. Thread-safety: seeding and scale propagation write
// every record of the chain and must not overlap any other use of it; the
// salt, step and draw helpers are pure, and the size walk only reads.
#pragma once

#include <cstdint>

#include "noise.h"

struct BiomeLayer;

// Writes width x depth cells (row by row along z) of the layer's grid into out
// (caller-owned, at least the size the chain walk gives). 0, or the first
// non-zero code of a parent, or ZD_ERR_CHAIN / ZD_ERR_NOMEM (with an "ERR "
// line) for a chain wired against its rules or a failed working allocation.
typedef int32_t (*AreaFunction)(const BiomeLayer* layer, int32_t* out, int32_t x, int32_t z, int32_t width,
                                int32_t depth);

struct BiomeLayer {
    AreaFunction getMap;
    int8_t version;
    int8_t zoom;  // 1 same grid as the parent, 2 each parent cell becomes 2 x 2, 4 voronoi
    int8_t edge;  // cells the working area grows over the request
    int32_t scale;
    uint64_t layerSalt;
    uint64_t startSalt;
    uint64_t startSeed;
    PerlinLattice* noise;  // not owned; only the ocean-temperature layer has one
    void* data;            // not owned; for callers that install filter functions
    BiomeLayer* p;         // not owned
    BiomeLayer* p2;        // not owned
};

// The step of every layer draw, modulo 2^64.
inline uint64_t layerStep(uint64_t s, uint64_t k) {
    return s * (s * 6364136223846793005ULL + 1442695040888963407ULL) + k;
}
// Layer salt of a small salt; 0 and -1 are kept as they are.
uint64_t layerSaltOf(int64_t smallSalt);
// The first draw of cell (X, Z) of the layer's own grid; further draws step it
// with the start salt.
inline uint64_t layerCellSeed(const BiomeLayer* l, int64_t X, int64_t Z) {
    uint64_t s = l->startSeed + uint64_t(X);
    s = layerStep(s, uint64_t(Z));
    s = layerStep(s, uint64_t(X));
    s = layerStep(s, uint64_t(Z));
    return s;
}
// A draw bounded to 0 .. n-1 (n > 0).
inline int32_t layerNextInt(uint64_t v, int32_t n) {
    int64_t r = (int64_t(v) >> 24) % n;
    if (r < 0) r += n;
    return int32_t(r);
}

// Sets the layer's scale and, multiplied by each zoom, its parents'. No result.
void propagateLayerScale(BiomeLayer* layer, int32_t scale);
// Seeds the layer and every layer it reaches (salts and the noise lattice) for
// a world seed. No result.
void seedLayerChain(BiomeLayer* layer, uint64_t seed);
// Fills one record as the stack builder does: scale 0, salt derived, seeds,
// noise and data cleared. No result.
void initBiomeLayer(BiomeLayer* layer, AreaFunction fn, int version, int zoom, int edge, int64_t smallSalt,
                    BiomeLayer* parent, BiomeLayer* parent2);

// Buffer sizing walk from a layer towards its sources; widens *maxWidth and
// *maxDepth and adds the working areas to *sum (all 64-bit, caller-owned).
void layerChainArea(const BiomeLayer* layer, int64_t width, int64_t depth, int64_t* maxWidth,
                    int64_t* maxDepth, int64_t* sum);

// Prints "ERR <function>() requires a parent layer" and answers ZD_ERR_CHAIN;
// the common refusal of area functions called on an incomplete chain.
int32_t missingParentError(const char* function);
