// The layer stack of the layered biome path ("Beta 1.8" to "1.17"): 61 layer
// slots wired per version band and for large biomes, the entries for scales 1
// to 256, and the table of area functions the slots are built from.
// Ownership: the stack is a plain record owned by the caller (it lives inside
// the BiomeGenerator); its slots point at each other and at its own ocean
// lattice, so it must not be copied or moved after building. Nothing here
// allocates. Thread-safety: building writes the whole stack and must not
// overlap any other use of it; LayerFunctionTable is constant.
#pragma once

#include <cstdint>

#include "biome_layer.h"
#include "noise.h"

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

struct LayerFunctionEntry {
    AreaFunction fn;
    void* reserved;
};
// The 29 area functions in the stack's order (mapForcedOceanMix is not one).
extern const LayerFunctionEntry LayerFunctionTable[29];

// Clears the stack and wires it for a version (2-21) and the large-biome flag;
// scales are propagated from the block entry, the chain is left unseeded.
// No result.
void buildLayerStack(BiomeLayerStack* stack, int32_t version, int32_t largeBiomes);
