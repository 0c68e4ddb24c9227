// Biome potential of the layered biome path ("Beta 1.8" to "1.17"): which ids
// a layer of the 61-slot stack can emit, and which final biomes one value at
// one layer can still turn into. The biome filter uses both to reject seeds
// and areas while the coarse layers are generated.
// Layer ids are the slot numbers of BiomeLayerStack (14, 19-25, 29, 30, 33-35,
// 37, 47, 48, 55, 56); flags are the generator flags, of which only
// ZD_FLAG_FORCE_OCEAN_VARIANTS is read. Masks are pairs of uint64 owned by the
// caller: bit i of the base mask for id i (0-63), bit i of the modified mask
// for id 128 + i.
// Ownership: nothing is allocated or kept. Thread-safety: pure functions over
// constant tables; safe from any thread. An unsupported layer or version
// prints one "ERR " line and adds nothing (answers 0); the caller goes on.
#pragma once

#include <cstdint>

// 1 when biome id can be present in the output of the layer, else 0.
int32_t canBiomeGenerate(int32_t layer, int32_t version, uint32_t flags, int32_t id);

// Clears both masks, then sets the bit of every id the layer can emit. For
// versions without a layer stack ("Beta 1.7", "1.18" and later) the masks hold
// the version's overworld biomes whatever the layer.
void availableBiomeMasks(uint64_t* baseMask, uint64_t* modifiedMask, int32_t layer, int32_t version,
                         uint32_t flags);

// ORs into the masks every final biome that value id at the layer can become.
// The masks are not cleared first.
void genPotential(uint64_t* baseMask, uint64_t* modifiedMask, int32_t layer, int32_t version, uint32_t flags,
                  int32_t id);
