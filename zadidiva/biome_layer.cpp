/*
 * Shared machinery of a layer chain: turning small salts into layer salts, seeding every layer
 * from a world seed, passing scale down to the parents, and sizing the working area a request
 * needs. All walks follow the p and p2 links, so each must reach a finite set of layers.
 */
#include "biome_layer.h"

#include <cstdio>
#include <cstring>

#include "hashes.h"
#include "report.h"

using std::int64_t;

// Any other salt is stepped three times with itself as the addend.
uint64_t layerSaltOf(int64_t smallSalt) {
    if (smallSalt == 0 || smallSalt == -1) return uint64_t(smallSalt);
    uint64_t n = uint64_t(smallSalt);
    return layerStep(layerStep(layerStep(n, n), n), n);
}

void propagateLayerScale(BiomeLayer* layer, int32_t scale) {
    layer->scale = scale;
    // Parents work on a coarser grid: scale 1 at zoom 4 gives a parent scale of 4.
    if (layer->p) propagateLayerScale(layer->p, int32_t(int64_t(scale) * layer->zoom));
    if (layer->p2) propagateLayerScale(layer->p2, int32_t(int64_t(scale) * layer->zoom));
}

// Parents are seeded first, p2 before p, so the whole chain is ready. A lattice is seeded from the
// world seed directly. Salt 0 zeroes both seeds; an all-ones salt (small salt -1) takes its start
// salt from the hashed seed instead.
void seedLayerChain(BiomeLayer* layer, uint64_t seed) {
    if (layer->p2) seedLayerChain(layer->p2, seed);
    if (layer->p) seedLayerChain(layer->p, seed);
    if (layer->noise) {
        LcgRandom r = lcgSetSeed(seed);
        latticeInit(layer->noise, &r);
    }
    uint64_t L = layer->layerSalt;
    if (L == 0) {
        layer->startSalt = 0;
        layer->startSeed = 0;
    } else if (L == ~0ULL) {
        layer->startSalt = hashSeedSha256(seed);
        layer->startSeed = 0;
    } else {
        uint64_t s = layerStep(layerStep(layerStep(seed, L), L), L);
        layer->startSalt = s;
        layer->startSeed = layerStep(s, 0);
    }
}

void initBiomeLayer(BiomeLayer* layer, AreaFunction fn, int version, int zoom, int edge, int64_t smallSalt,
                    BiomeLayer* parent, BiomeLayer* parent2) {
    std::memset(layer, 0, sizeof *layer);
    layer->getMap = fn;
    layer->version = int8_t(version);
    layer->zoom = int8_t(zoom);
    layer->edge = int8_t(edge);
    layer->layerSalt = layerSaltOf(smallSalt);
    layer->p = parent;
    layer->p2 = parent2;
}

void layerChainArea(const BiomeLayer* layer, int64_t width, int64_t depth, int64_t* maxWidth,
                    int64_t* maxDepth, int64_t* sum) {
    while (layer) {
        width += layer->edge;
        depth += layer->edge;
        // Only layers with a second parent or a zoom add their area to the sum. Example: width 16,
        // edge 2, zoom 2 adds 18 * depth and passes 9 on.
        if (layer->p2 || layer->zoom != 1) *sum += width * depth;
        if (width > *maxWidth) *maxWidth = width;
        if (depth > *maxDepth) *maxDepth = depth;
        if (layer->zoom == 2) {
            width >>= 1;
            depth >>= 1;
        } else if (layer->zoom == 4) {
            width >>= 2;
            depth >>= 2;
        }
        layerChainArea(layer->p, width, depth, maxWidth, maxDepth, sum);
        layer = layer->p2;
    }
}

int32_t missingParentError(const char* function) {
    char msg[128];
    std::snprintf(msg, sizeof msg, "%s() requires a parent layer", function);
    zdReportError(msg);
    return ZD_ERR_CHAIN;
}
