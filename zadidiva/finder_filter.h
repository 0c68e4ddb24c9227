// Biome filters of the layered biome path ("Beta 1.8" to "1.17") and the
// filtered generation that checks an area against one: a filter says which
// biomes an area must hold (all of them), must not hold, and of which it must
// hold at least one, and what each coarse layer of the stack must show on the
// way down so that a generation can be abandoned as soon as a layer proves
// the final biomes cannot satisfy it. Also the counts of climate classes at
// 1:1024 and three small layer utilities.
//
// Ownership: BiomeFilter is a plain record owned by the caller. The stack and
// entry passed in are only read: the filtered generation seeds and rewires a
// private copy of the entry's layer chain, so a generator that others share
// is never changed, and nothing needs restoring afterwards. Buffers passed in
// belong to the caller; the ones allocated here are freed before returning.
// Thread-safety: every function touches only its arguments and its own
// copies, so calls may run on several threads at once, also over one stack.
// Errors: an unsupported biome id, a missing layer or a bad size prints one
// "ERR " line and answers the negative or ZD_ status documented per function.
#pragma once

#include <cstdint>

#include "biome_layer.h"
#include "layer_stack.h"

struct BiomeGenerator;

// Masks of base ids use bit i for id i (0-63), masks of modified ids bit i for
// id 128 + i. Layer ids are the stack's slot numbers.
struct BiomeFilter {
    uint64_t classesRequired;     // layer 14: bit c for class c, bit 5 + c for the rare variant
    uint64_t oceanTempsRequired;  // layer 48: 0, 10, 44
    uint64_t biomesRequired256;   // layer 21; bit 14 also tested at layer 19
    uint64_t edgesRequired64;     // layer 25 (modified ids at bit id & 63)
    uint64_t baseRequired64, modifiedRequired64;  // layer 30
    uint64_t baseRequired16, modifiedRequired16;  // layer 34
    uint64_t baseRequired4, modifiedRequired4;    // layer 47
    uint64_t oceansRequired;                      // layer 55
    int32_t rareClassCount;                       // bits 6, 7, 8 set in classesRequired
    uint32_t flags;  // 1: approximate early checks allowed; 4: forced ocean variants
    uint64_t classesReachingExcluded;
    uint64_t biomesViable256;
    uint64_t edgesViable64;
    uint64_t baseViable64, modifiedViable64;
    uint64_t baseViable16, modifiedViable16;
    uint64_t baseViable4, modifiedViable4;
    uint64_t baseExcluded, modifiedExcluded;
    uint64_t baseRequired, modifiedRequired;
    uint64_t baseAnyOf, modifiedAnyOf;
};

enum { ZD_FILTER_BAD_ID = -1 };

// Fills the filter from three id lists (a list may be null when its count is
// 0) and answers rareClassCount. An id outside 0-63 and 128-191 in any list
// answers ZD_FILTER_BAD_ID with an "ERR setupBiomeFilter: biomeID=<id> not
// supported." line (a null list with a positive count likewise, with its own
// line) and leaves the filter cleared.
int32_t setupBiomeFilter(BiomeFilter* filter, int32_t version, uint32_t flags, const int32_t* required,
                         int32_t requiredCount, const int32_t* excluded, int32_t excludedCount,
                         const int32_t* anyOf, int32_t anyOfCount);
// The requirements of the one biome id alone (flags 0); no any-of, excluded
// or viable bits. 0, or ZD_FILTER_BAD_ID as above with the filter cleared.
int32_t singleBiomeFilter(BiomeFilter* filter, int32_t id);

// What a filter callback finds in its layer's data slot while installed.
struct FilterLayerData {
    const BiomeFilter* filter;
    AreaFunction saved;
};

// Whether the w x h area at (x, z), in the entry layer's cells, satisfies the
// filter: 1 yes, 0 no, 2 when a layer's generation stopped with 2. cache may
// be null; a given cache must hold layerAreaCacheSize(entry, w, h) entries and
// receives the ids generated. The generation runs on a private copy of the
// entry's chain seeded with seed. ZD_NO_ENTRY for a null stack, entry or
// filter, ZD_ERR_RANGE for a negative or oversized area, ZD_ERR_NOMEM when
// working memory cannot be had (each with an "ERR " line).
int32_t layeredAreaCheck(const BiomeLayerStack* stack, const BiomeLayer* entry, int32_t* cache, uint64_t seed,
                         int32_t x, int32_t z, int32_t w, int32_t h, const BiomeFilter* filter);

// Whether the 1:1024 area holds the climate classes counts asks for (index 0
// ocean, 1 warm, 2 temperate, 3 cold, 4 freezing, 5-8 the rare variants of
// 0-3; n > 0 at least n cells, 0 anything, n < 0 none): 1 or 0. ZD_NO_ENTRY
// for a stack without the climate-class layer (before "1.7"), ZD_ERR_RANGE or
// ZD_ERR_NOMEM as above.
int32_t climateClassCheck(const BiomeLayerStack* stack, uint64_t seed, int32_t x, int32_t z, int32_t w, int32_t h,
                          const int32_t counts[9]);

// Zeroes the first w x h entries of out and answers the layer's area function
// for the area. ZD_NO_ENTRY for a layer without one.
int32_t runLayerArea(const BiomeLayer* layer, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h);
// Entries a generation of a w x h area from this layer needs.
int64_t layerAreaCacheSize(const BiomeLayer* layer, int32_t w, int32_t h);
