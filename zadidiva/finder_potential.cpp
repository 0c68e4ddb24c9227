/*
 * Answers two questions about the layered biome generator. canBiomeGenerate says whether an id can
 * appear in one layer's output: it routes the id through a chain of step functions, each of which
 * rejects ids that a later layer removes or replaces and hands the rest to the next step, ending
 * in biomeInOverworld. genPotential follows one value forward through the layers. Each branch
 * calls genPotential again through Potential::add with a later layer number, until layer 55 or 56
 * sets the bit of the final id. For layer 21 and above, each call first checks canBiomeGenerate,
 * so a branch stops as soon as its id cannot exist at that layer.
 */
#include "finder_potential.h"

#include <cstdio>
#include <initializer_list>

#include "biomes.h"
#include "report.h"

namespace {

// The last link of every chain: whether the id exists in the version's overworld at all.
int32_t finalCheck(int32_t v, int32_t id) { return biomeInOverworld(v, id); }

// deep_ocean passes, and every other deep ocean is rejected. Shallow oceans other than ocean are
// rejected, except frozen_ocean before version 10.
int32_t oceanStep(int32_t v, int32_t id) {
    if (id == deep_ocean) return finalCheck(v, id);
    if (isDeepOceanBiome(id)) return 0;
    if (isShallowOceanBiome(id) && id != ocean) return (id == frozen_ocean && v < 10) ? finalCheck(v, id) : 0;
    return finalCheck(v, id);
}

// Each of these two steps rejects one id and then falls through to the next step in the chain.
int32_t frozenRiverStep(int32_t v, int32_t id) { return id == frozen_river ? 0 : oceanStep(v, id); }

int32_t riverStep(int32_t v, int32_t id) { return id == river ? 0 : frozenRiverStep(v, id); }

// This step skips the river steps and goes straight to oceanStep after rejecting the two shore
// ids.
int32_t stoneStep(int32_t v, int32_t id) {
    if (id == stone_shore || id == snowy_beach) return 0;
    return oceanStep(v, id);
}

// The ids that the hills layer produces from other biomes.
bool hillsProduct(int32_t id) {
    // The ids are raw numbers. These twelve return true; every other id returns false.
    switch (id) {
        case 13: case 17: case 18: case 19: case 22: case 28: case 31: case 33: case 36:
        case 15: case 16: case 20:
            return true;
        default:
            return false;
    }
}

// Ids 17 and above skip the river removal and go to stoneStep.
int32_t hillsStep(int32_t v, int32_t id) {
    if (hillsProduct(id)) return 0;
    return id < 17 ? riverStep(v, id) : stoneStep(v, id);
}

// Ids 13 to 36 take the hills chain. Below that range, frozen_ocean is rejected, ids under 17 go
// through riverStep, and the rest go to oceanStep.
int32_t edgeStep(int32_t v, int32_t id) {
    if (id >= 13 && id <= 36) return hillsStep(v, id);
    if (id == frozen_ocean) return 0;
    return id < 17 ? riverStep(v, id) : oceanStep(v, id);
}

// Layer 21, and the ids 23-37 of layer 22.
int32_t climateBiomeLayer(int32_t v, int32_t id) {
    // These three ids are rejected before the range check, so they never reach the hills or edge
    // steps.
    if (id == jungle_edge || id == wooded_mountains || id == badlands) return 0;
    if (id >= 24 && id <= 36) return hillsStep(v, id);
    return edgeStep(v, id);
}

// Layer 33 before "1.7" and the tail of layers 24 and 29.
int32_t shoreZoomLayer(int32_t v, int32_t id) {
    // mushroom_field_shore survives only at version 3. Ids above 16 go through stoneStep, and the
    // rest go through riverStep.
    if (id == beach || id == mountain_edge) return 0;
    if (id > 16) return stoneStep(v, id);
    if (id == mushroom_field_shore) return v == 3 ? finalCheck(v, id) : 0;
    return riverStep(v, id);
}

void unsupportedLayer(int32_t layer, int32_t version) {
    char msg[96];
    // snprintf truncates the message to the 96-byte buffer.
    std::snprintf(msg, sizeof msg, "canBiomeGenerate(): unsupported layer (%d) or version (%d)", layer, version);
    zdReportError(msg);
}

// Only the low 6 bits of the id choose the bit. For example, id 129 sets bit 1 of the modified
// mask, and id 5 sets bit 5 of the base mask.
void setBit(uint64_t* baseMask, uint64_t* modifiedMask, int32_t id) {
    if (id > 127)
        *modifiedMask |= 1ULL << (id & 63);
    else
        *baseMask |= 1ULL << (id & 63);
}

// Carries the masks, version and flags, so the helpers below can recurse into genPotential by
// naming only a layer and an id.
struct Potential {
    uint64_t* base;
    uint64_t* modified;
    int32_t v;
    uint32_t flags;

    void add(int32_t layer, int32_t id) const { genPotential(base, modified, layer, v, flags, id); }

    // Adds at layer 29 every id the hills layer can turn this id into. The mutated form is
    // included only for non-shallow-ocean ids and only when mutatedBiomeOf returns a positive
    // value.
    void hills(int32_t id) const {
        if (!isShallowOceanBiome(id)) {
            int32_t m = mutatedBiomeOf(v, id);
            if (m > 0) add(29, m);
        }
        switch (id) {
            case ocean:
                // ocean deepens to deep_ocean only from version 10 onward.
                if (v >= 10) add(29, deep_ocean);
                break;
            case plains:
                if (v >= 10) add(29, wooded_hills);
                add(29, forest);
                add(29, mutatedBiomeOf(v, forest));
                break;
            case desert: add(29, desert_hills); break;
            case mountains:
                if (v >= 10) {
                    add(29, wooded_mountains);
                    add(29, mutatedBiomeOf(v, wooded_mountains));
                }
                break;
            case forest: add(29, wooded_hills); break;
            case taiga: add(29, taiga_hills); break;
            case snowy_tundra: add(29, snowy_mountains); break;
            case jungle: add(29, jungle_hills); break;
            case birch_forest:
                add(29, birch_forest_hills);
                add(29, mutatedBiomeOf(v, birch_forest_hills));
                break;
            case dark_forest:
                add(29, plains);
                add(29, mutatedBiomeOf(v, plains));
                break;
            case snowy_taiga: add(29, snowy_taiga_hills); break;
            case giant_tree_taiga:
                add(29, giant_tree_taiga_hills);
                add(29, mutatedBiomeOf(v, giant_tree_taiga_hills));
                break;
            case savanna:
                add(29, savanna_plateau);
                add(29, mutatedBiomeOf(v, savanna_plateau));
                break;
            case bamboo_jungle: add(29, bamboo_jungle_hills); break;
            default:
                // Ids alike to wooded_badlands_plateau feed badlands and its mutation. Deep oceans
                // feed plains, forest and their mutations.
                if (biomesAlike(v, id, wooded_badlands_plateau)) {
                    add(29, badlands);
                    add(29, mutatedBiomeOf(v, badlands));
                } else if (isDeepOceanBiome(id)) {
                    add(29, plains);
                    add(29, forest);
                    add(29, mutatedBiomeOf(v, plains));
                    add(29, mutatedBiomeOf(v, forest));
                }
                break;
        }
        // The id itself is always added, as the layer may leave it unchanged.
        add(29, id);
    }

    // Adds the shore form of the id at layer 34, then the id itself.
    void shore(int32_t id) const {
        if (id == mushroom_fields) {
            add(34, mushroom_field_shore);
        } else if (biomeCategoryOf(v, id) == jungle) {
            add(34, beach);
            add(34, jungle_edge);
        } else if (id == mountains || id == mountain_edge || id == wooded_mountains) {
            add(34, stone_shore);
        } else if (isSnowyBiome(id)) {
            add(34, snowy_beach);
        } else if (id == badlands || id == wooded_badlands_plateau) {
            add(34, desert);
        } else if (id == ocean || id == swamp || id == river || id == deep_ocean) {
        } else {
            add(34, beach);
        }
        add(34, id);
    }
};

void badLayer(int32_t layer) {
    char msg[64];
    std::snprintf(msg, sizeof msg, "genPotential() bad layer %d for version", layer);
    zdReportError(msg);
}

}  // namespace

// Version and layer checks run in order, and the first match decides the answer.
int32_t canBiomeGenerate(int32_t layer, int32_t version, uint32_t flags, int32_t id) {
    const int32_t v = version;
    if (v >= 16) {
        // From version 16, layer 48 allows only shallow oceans. With flags bit 4 set, every ocean
        // id except deep_warm_ocean is accepted at any other layer.
        if (layer == 48) return isShallowOceanBiome(id);
        if ((flags & 4) && isOceanBiome(id)) return id == deep_warm_ocean ? 0 : 1;
    }
    // Layer 21 rejects every id above 63 before the chain runs.
    if (layer == 21) return id > 63 ? 0 : climateBiomeLayer(v, id);
    // From version 17, layer 22 sends ids 23-37 through the climate chain. Above 63, only
    // bamboo_jungle passes.
    if (layer == 22 && v >= 17) {
        if (id >= 23 && id <= 37) return climateBiomeLayer(v, id);
        if (id > 63 && id != bamboo_jungle) return 0;
        return edgeStep(v, id);
    }
    if (layer == 25 && v >= 10) {
        if (id > 63 && id != bamboo_jungle) return 0;
        return edgeStep(v, id);
    }
    // Layer 24 is handled only up to version 3.
    if (layer == 24 && v <= 3) {
        if (id == mushroom_field_shore) return 0;
        return id == frozen_ocean ? 0 : shoreZoomLayer(v, id);
    }
    if (layer == 29) return id == frozen_ocean ? 0 : shoreZoomLayer(v, id);
    if (layer == 33 && v <= 9) return shoreZoomLayer(v, id);
    if (layer == 30 && v >= 10) {
        if (id == mushroom_field_shore || id == beach) return 0;
        return id > 16 ? stoneStep(v, id) : riverStep(v, id);
    }
    if (layer == 34) return riverStep(v, id);
    if (layer == 35 && v <= 9) return frozenRiverStep(v, id);
    if (layer == 47) return oceanStep(v, id);
    if ((layer == 55 && v >= 16) || layer == 56) return finalCheck(v, id);
    // Any other pairing ends here. For example, layer 22 at version 10 fails every test above.
    unsupportedLayer(layer, v);
    return 0;
}

void availableBiomeMasks(uint64_t* baseMask, uint64_t* modifiedMask, int32_t layer, int32_t version,
                         uint32_t flags) {
    *baseMask = 0;
    *modifiedMask = 0;
    // Only versions 2-21 are checked per layer. All other versions take the plain overworld list
    // below.
    if (version >= 2 && version <= 21) {
        if (layer == 48 && version >= 16) {
            *baseMask = 0x700000000401ULL;
            return;
        }
        // Bit i of the base mask is for id i, and bit i of the modified mask is for id i + 128.
        for (int32_t i = 0; i < 64; i++) {
            if (canBiomeGenerate(layer, version, flags, i)) *baseMask |= 1ULL << i;
            if (canBiomeGenerate(layer, version, flags, i + 128)) *modifiedMask |= 1ULL << i;
        }
        return;
    }
    for (int32_t i = 0; i < 64; i++) {
        if (biomeInOverworld(version, i)) *baseMask |= 1ULL << i;
        if (biomeInOverworld(version, i + 128)) *modifiedMask |= 1ULL << i;
    }
}

// The recursion always moves to a higher layer number, so it ends at layer 55 or 56, or at an
// unsupported layer.
void genPotential(uint64_t* baseMask, uint64_t* modifiedMask, int32_t layer, int32_t version, uint32_t flags,
                  int32_t id) {
    const int32_t v = version;
    // Layers 14, 19 and 20 carry climate values rather than biome ids, so they skip this check.
    if (layer >= 21 && !canBiomeGenerate(layer, v, flags, id)) return;
    const Potential p{baseMask, modifiedMask, v, flags};
    // cls drops bits 8-11, and rare is set when any of them is set. For example, id 0x102 gives
    // cls 2 with rare set, which leads to jungle at layer 20.
    const int32_t cls = id & ~0xF00;
    const bool rare = (id & 0xF00) != 0;

    switch (layer) {
        case 14:
            if (v < 10) {
                badLayer(layer);
                return;
            }
            // Value 0 may turn into mushroom_fields or stay 0. Any class above 4 adds nothing.
            if (id == 0) {
                p.add(19, mushroom_fields);
                p.add(19, 0);
                return;
            }
            if (cls > 4) return;
            p.add(19, id);
            return;
        case 19:
            // Before version 10 there is no layer 20, so the class maps straight to layer-21
            // biomes. jungle is added from version 5, and id 1 never yields snowy_tundra.
            if (v < 10) {
                if (id == 0 || id == mushroom_fields) {
                    p.add(21, id);
                    return;
                }
                for (int32_t b : {desert, forest, mountains, swamp, plains, taiga}) p.add(21, b);
                if (v >= 5) p.add(21, jungle);
                if (id == 1) return;
                p.add(21, snowy_tundra);
                return;
            }
            // From version 10, value 0 may deepen to deep_ocean at layer 20.
            if (id == 0) {
                p.add(20, deep_ocean);
                p.add(20, 0);
                return;
            }
            if (id == mushroom_fields) {
                p.add(20, mushroom_fields);
                return;
            }
            if (cls > 4) return;
            p.add(20, id);
            return;
        case 20:
            if (v < 10) {
                badLayer(layer);
                return;
            }
            switch (cls) {
                case 1:
                    if (rare) {
                        p.add(21, badlands_plateau);
                        p.add(21, wooded_badlands_plateau);
                    } else {
                        p.add(21, desert);
                        p.add(21, savanna);
                        p.add(21, plains);
                    }
                    return;
                case 2:
                    if (rare) {
                        p.add(21, jungle);
                    } else {
                        for (int32_t b : {forest, dark_forest, mountains, plains, birch_forest, swamp}) p.add(21, b);
                    }
                    return;
                case 3:
                    if (rare) {
                        p.add(21, giant_tree_taiga);
                    } else {
                        for (int32_t b : {forest, mountains, taiga, plains}) p.add(21, b);
                    }
                    return;
                case 4:
                    p.add(21, snowy_tundra);
                    p.add(21, snowy_taiga);
                    return;
                default:
                    // Any class other than 1-4 is passed to layer 21 as an id unchanged.
                    p.add(21, cls);
                    return;
            }
        case 21:
        case 22:
        case 24:
            // Before version 10, layers 21, 22 and 24 go straight to the hills result. Later
            // versions go to layer 25, adding the edge replacements first.
            if (v < 10) {
                p.hills(id);
                return;
            }
            // From version 17, jungle returns early with only bamboo_jungle and jungle.
            if (v >= 17 && id == jungle) {
                p.add(25, bamboo_jungle);
                p.add(25, jungle);
                return;
            }
            if (id == wooded_badlands_plateau || id == badlands_plateau) p.add(25, badlands);
            if (id == giant_tree_taiga) p.add(25, taiga);
            if (id == desert) p.add(25, wooded_mountains);
            if (id == swamp) {
                p.add(25, jungle_edge);
                p.add(25, plains);
            }
            p.add(25, id);
            return;
        case 25:
            p.hills(id);
            return;
        case 29:
            // Before version 10, layer 29 skips layer 30 and adds the shore forms directly at
            // layer 34.
            if (v < 10) {
                if (id == mushroom_fields)
                    p.add(34, mushroom_field_shore);
                else if (id == mountains)
                    p.add(34, mountain_edge);
                else if (id != ocean && id != swamp && id != river)
                    p.add(34, beach);
                p.add(34, id);
                return;
            }
            if (id == plains) p.add(30, sunflower_plains);
            p.add(30, id);
            return;
        case 30:
            p.shore(id);
            return;
        case 33:
            // Up to version 3, layer 33 passes the id to layer 34 unchanged.
            if (v <= 3)
                p.add(34, id);
            else
                p.shore(id);
            return;
        case 34:
        case 35:
            // snowy_tundra becomes frozen_river, and both mushroom ids become
            // mushroom_field_shore. Oceans get no river form. Every other id may become river.
            if (id == snowy_tundra)
                p.add(47, frozen_river);
            else if (id == mushroom_fields || id == mushroom_field_shore)
                p.add(47, mushroom_field_shore);
            else if (id == ocean || (v >= 10 && isOceanBiome(id)))
                ;
            else
                p.add(47, river);
            p.add(47, id);
            return;
        case 47:
            // Before version 16, and for all non-ocean ids, the id passes unchanged. Later, ocean
            // and deep_ocean fan out into their temperature variants.
            if (v <= 15 || !isOceanBiome(id)) {
                p.add(56, id);
            } else if (id == ocean) {
                for (int32_t b : {ocean, warm_ocean, lukewarm_ocean, cold_ocean, frozen_ocean}) p.add(56, b);
                p.add(56, ocean);
            } else if (id == deep_ocean) {
                for (int32_t b : {deep_ocean, deep_lukewarm_ocean, deep_cold_ocean, deep_frozen_ocean}) p.add(56, b);
                p.add(56, deep_ocean);
            }
            return;
        case 55:
        case 56:
            // Terminal layers: this is the only place in genPotential that sets a bit.
            setBit(baseMask, modifiedMask, id);
            return;
        default: {
            char msg[64];
            std::snprintf(msg, sizeof msg, "genPotential() not implemented for layer %d", layer);
            zdReportError(msg);
            return;
        }
    }
}
