/*
 * Holds the structure placement table and the atomic hook that every placement lookup goes
 * through. defaultStructurePlacement fills a record from the type and version.
 * lookupStructurePlacement forwards to whichever function the hook holds, and
 * setStructurePlacementHook swaps that function, falling back to the table on null. The hook is
 * the only shared mutable state here. Stores use release and loads use acquire, so a thread that
 * sees a new hook also sees what its installer wrote before storing it.
 */
#include "structure_placement.h"

#include <atomic>
#include <cstring>

namespace {

// The placement hook: the table from program start (constant-initialised, so
// no reader can see it unset).
std::atomic<StructurePlacementFn> gPlacementHook{&defaultStructurePlacement};

}  // namespace

int32_t defaultStructurePlacement(int32_t type, int32_t v, StructurePlacement* out) {
    // Zeroing first means a type outside 0..26 leaves an all-zero record alongside the answer 0.
    std::memset(out, 0, sizeof *out);
    if (type < 0 || type > 26) return 0;
    auto set = [&](int32_t salt, int32_t region, int32_t range, int32_t dim, float rarity, bool exists) {
        out->salt = salt;
        out->regionSize = int8_t(region);
        out->chunkRange = int8_t(range);
        out->structureType = uint8_t(type);
        out->dimension = int8_t(dim);
        out->rarity = rarity;
        return exists ? 1 : 0;
    };
    // Before version 16 the pyramids, swamp hut and igloo share type 0's salt; from 16 on each
    // draws with its own.
    const bool legacyFeature = v < 16;
    switch (type) {
        case 0: return set(14357617, 32, 24, 0, 0, v <= 15);
        case 1: return set(14357617, 32, 24, 0, 0, v >= 6);
        case 2: return set(legacyFeature ? 14357617 : 14357619, 32, 24, 0, 0, v >= 6);
        case 3: return set(legacyFeature ? 14357617 : 14357620, 32, 24, 0, 0, v >= 7);
        case 4: return set(legacyFeature ? 14357617 : 14357618, 32, 24, 0, 0, v >= 12);
        case 5: return set(10387312, v < 22 ? 32 : 34, v < 22 ? 24 : 26, 0, 0, v >= 2);
        case 6: return set(14357621, v < 19 ? 16 : 20, v < 19 ? 8 : 12, 0, 0, v >= 16);
        case 7: return set(165745295, v < 19 ? 16 : 24, v < 19 ? 8 : 20, 0, 0, v >= 16);
        case 8: return set(10387313, 32, 27, 0, 0, v >= 11);
        case 9: return set(10387319, 80, 60, 0, 0, v >= 14);
        case 10: return set(165745296, 32, 24, 0, 0, v >= 17);
        case 11: return set(34222645, 40, 25, 0, 0, v >= 19);
        case 12: return set(34222645, v < 22 ? 25 : 40, v < 22 ? 15 : 25, -1, 0, v >= 19);
        case 13: return set(20083232, 24, 16, 0, 0, v >= 23);
        case 14: return set(10387320, 1, 1, 0, 0, v >= 16);
        case 15: return set(0, 1, 1, 0, 0, v >= 2);
        // Per-chunk features keep region size and range at 1. A rarity below 1 is a per-chunk
        // probability; a rarity of 1 or more is N in a one-in-N draw, as read by getStructurePos.
        case 16: return set(v < 19 ? 30010 : v <= 21 ? 40013 : 40002, 1, 1, 0, 0.001f, v >= 16);
        case 17: return set(v < 22 ? 20000 : 20002, 1, 1, 0, 1.0f / 24.0f, v >= 21);
        case 18: return set(v < 19 ? 0 : 30084232, v < 19 ? 16 : 27, v < 19 ? 8 : 23, -1, 0, v >= 3);
        case 19: return set(30084232, 27, 23, -1, 0, v >= 19);
        case 20: return set(14357921, 2, 1, -1, 0, v >= 19);
        case 21: return set(10387313, 20, 9, 1, 0, v >= 12);
        case 22:
            // The gateway's rarity switches from 700 (one in 700) before version 21 to 1/700 (a
            // probability) from 21 on, matching the draw paths in getStructurePos.
            return set(v < 19 ? 30000 : v <= 21 ? 40013 : 40000, 1, 1, 1, v < 21 ? 700.0f : 1.0f / 700.0f, v >= 16);
        case 23: return set(0, 1, 1, 1, v < 21 ? 14.0f : 1.0f / 14.0f, v >= 16);
        case 24: return set(83469867, 34, 26, 0, 0, v >= 25);
        case 25: return set(94251327, 34, 22, 0, 0, v >= 26);
        case 26: return set(91231127, 37, 29, 0, 0, v >= 35);
    }
    return 0;
}

int32_t lookupStructurePlacement(int32_t type, int32_t version, StructurePlacement* out) {
    return gPlacementHook.load(std::memory_order_acquire)(type, version, out);
}

StructurePlacementFn setStructurePlacementHook(StructurePlacementFn fn) {
    // A null fn reinstalls the table, so the hook never holds null and lookups call it without a
    // check.
    gPlacementHook.store(fn ? fn : &defaultStructurePlacement, std::memory_order_release);
    return &defaultStructurePlacement;
}
