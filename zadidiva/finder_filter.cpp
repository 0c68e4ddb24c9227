/*
 * Builds biome filters from id lists and uses them to decide whether an area of a layer stack can
 * hold, must lack, or holds some of given biomes. setupBiomeFilter folds each required id through
 * applyRow into per-layer masks, and deriveMasks then fills the derived masks. layeredAreaCheck
 * first tries seed-only estimates, then copies the entry's layer chain. It swaps the area
 * functions at nine stack slots for callbacks that run the saved function and stop generation with
 * 1 once that layer's output lacks a required bit. Each callback finds the filter and saved
 * function through the FilterLayerData in its layer's data slot, so the callbacks must be
 * installed on the copy before it is generated.
 */
#include "finder_filter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "biomes.h"
#include "finder_potential.h"
#include "generator.h"
#include "report.h"

namespace {

// Only the low six bits of the id pick the bit, so a modified id 128 + i lands on bit i;
// filterBit(130) is bit 2.
constexpr uint64_t filterBit(int32_t i) { return 1ULL << (i & 63); }

// ~0xBF keeps bits 6 and 8 and up, so only 0-63 and 128-191 pass: 130 (0x82) passes, 64 (0x40) and
// 192 (0xC0) fail.
bool validId(int32_t id) { return (id & ~0xBF) == 0; }

void badId(int32_t id) {
    char msg[80];
    std::snprintf(msg, sizeof msg, "setupBiomeFilter: biomeID=%d not supported.", id);
    zdReportError(msg);
}

// The requirements one biome adds, ORed into the filter. Layers 34 and 47 are
// both written to the layer-47 masks; the layer-34 masks are derived later.
void applyRow(BiomeFilter* f, int32_t id, uint32_t flags) {
    const uint64_t own = filterBit(id);
    // The modified flag routes layer-30 and layer-47 bits into the modified masks; class, edge and
    // ocean masks take both kinds.
    const bool modified = id > 127;
    auto layer30 = [&](uint64_t b) { (modified ? f->modifiedRequired64 : f->baseRequired64) |= b; };
    auto layer47 = [&](uint64_t b) { (modified ? f->modifiedRequired4 : f->baseRequired4) |= b; };
    // Most land ids require themselves at both layer 30 and layer 47.
    auto landOwn = [&] {
        layer30(own);
        layer47(own);
    };
    // A deep ocean needs the ocean class. Unless flag 4 is set, it also needs deep_ocean at layers
    // 30 and 47. A temp of -1 adds no temperature requirement.
    auto deep = [&](int32_t temp, int32_t oceanBit) {
        f->classesRequired |= filterBit(0);
        if (!(flags & 4)) {
            f->baseRequired64 |= filterBit(deep_ocean);
            f->baseRequired4 |= filterBit(deep_ocean);
        }
        if (temp >= 0) f->oceanTempsRequired |= filterBit(temp);
        f->oceansRequired |= filterBit(oceanBit);
    };
    // Bits 6, 7 and 8 are the rare variants of classes 1, 2 and 3 (bit 5 + c).
    const uint64_t rare1 = filterBit(6), rare2 = filterBit(7), rare3 = filterBit(8);
    switch (id) {
        case ocean: case frozen_ocean: case warm_ocean:
            f->classesRequired |= filterBit(0);
            f->oceanTempsRequired |= own;
            f->oceansRequired |= own;
            break;
        case lukewarm_ocean: case cold_ocean:
            f->classesRequired |= filterBit(0);
            f->oceansRequired |= own;
            break;
        case deep_ocean: deep(0, deep_ocean); break;
        case deep_warm_ocean: deep(44, deep_warm_ocean); break;
        case deep_lukewarm_ocean: case deep_cold_ocean: deep(-1, id); break;
        case deep_frozen_ocean: deep(10, deep_frozen_ocean); break;
        case plains: case forest: case wooded_hills: case wooded_mountains: case sunflower_plains:
        case flower_forest: case modified_gravelly_mountains:
            landOwn();
            break;
        case mountains: case gravelly_mountains:
            f->biomesRequired256 |= filterBit(mountains);
            landOwn();
            break;
        case taiga: case taiga_hills: case taiga_mountains:
            f->edgesRequired64 |= filterBit(taiga);
            landOwn();
            break;
        case swamp: case swamp_hills:
            f->classesRequired |= filterBit(2);
            f->biomesRequired256 |= filterBit(swamp);
            f->edgesRequired64 |= filterBit(swamp);
            landOwn();
            break;
        // Rivers are required only at layer 47; deriveMasks also strips them from the layer-34
        // mask.
        case river: layer47(own); break;
        case frozen_river:
            f->classesRequired |= filterBit(4);
            f->edgesRequired64 |= filterBit(snowy_tundra);
            f->baseRequired64 |= filterBit(snowy_tundra);
            layer47(own);
            break;
        case snowy_tundra: case snowy_mountains: case ice_spikes:
            f->classesRequired |= filterBit(4);
            f->edgesRequired64 |= filterBit(snowy_tundra);
            landOwn();
            break;
        case mushroom_fields:
            f->classesRequired |= filterBit(0);
            f->biomesRequired256 |= filterBit(mushroom_fields);
            landOwn();
            break;
        case mushroom_field_shore:
            f->classesRequired |= filterBit(0);
            f->biomesRequired256 |= filterBit(mushroom_fields);
            layer47(own);
            break;
        case desert_hills: case desert_lakes:
            f->classesRequired |= filterBit(1);
            f->biomesRequired256 |= filterBit(desert);
            f->edgesRequired64 |= filterBit(desert);
            landOwn();
            break;
        case jungle: case jungle_hills: case modified_jungle:
            f->classesRequired |= rare2;
            f->biomesRequired256 |= filterBit(jungle);
            f->edgesRequired64 |= filterBit(jungle);
            landOwn();
            break;
        case jungle_edge:
            f->classesRequired |= rare2;
            f->biomesRequired256 |= filterBit(jungle);
            layer47(own);
            break;
        case modified_jungle_edge:
            f->classesRequired |= rare2;
            f->biomesRequired256 |= filterBit(jungle);
            f->edgesRequired64 |= filterBit(jungle_edge);
            landOwn();
            break;
        case bamboo_jungle: case bamboo_jungle_hills:
            f->classesRequired |= rare2;
            f->biomesRequired256 |= filterBit(jungle);
            f->edgesRequired64 |= filterBit(bamboo_jungle);
            landOwn();
            break;
        case snowy_beach:
            f->classesRequired |= filterBit(4);
            layer47(own);
            break;
        case birch_forest: case birch_forest_hills: case tall_birch_forest: case tall_birch_hills:
            f->classesRequired |= filterBit(2);
            f->biomesRequired256 |= filterBit(birch_forest);
            f->edgesRequired64 |= filterBit(birch_forest);
            landOwn();
            break;
        case dark_forest: case dark_forest_hills:
            f->classesRequired |= filterBit(2);
            f->biomesRequired256 |= filterBit(dark_forest);
            f->edgesRequired64 |= filterBit(dark_forest);
            landOwn();
            break;
        case snowy_taiga: case snowy_taiga_hills: case snowy_taiga_mountains:
            f->classesRequired |= filterBit(4);
            f->edgesRequired64 |= filterBit(snowy_taiga);
            landOwn();
            break;
        case giant_tree_taiga: case giant_tree_taiga_hills: case giant_spruce_taiga: case giant_spruce_taiga_hills:
            f->classesRequired |= rare3;
            f->biomesRequired256 |= filterBit(giant_tree_taiga);
            f->edgesRequired64 |= filterBit(giant_tree_taiga);
            landOwn();
            break;
        case savanna: case savanna_plateau: case shattered_savanna: case shattered_savanna_plateau:
            f->classesRequired |= filterBit(1);
            f->biomesRequired256 |= filterBit(savanna);
            f->edgesRequired64 |= filterBit(savanna);
            landOwn();
            break;
        case badlands: case eroded_badlands:
            f->classesRequired |= rare1;
            landOwn();
            break;
        case wooded_badlands_plateau: case modified_wooded_badlands_plateau:
            f->classesRequired |= rare1;
            f->biomesRequired256 |= filterBit(wooded_badlands_plateau);
            landOwn();
            break;
        case badlands_plateau: case modified_badlands_plateau:
            f->classesRequired |= rare1;
            f->biomesRequired256 |= filterBit(badlands_plateau);
            landOwn();
            break;
        // Ids without their own row are required only at layer 47, which also gives them layer 34
        // through deriveMasks.
        default: layer47(own); break;
    }
}

void deriveMasks(BiomeFilter* f) {
    // Layer 34 inherits layer 47 without the two river bits. The final base mask drops ocean and
    // deep_ocean and takes oceansRequired instead. Example: classesRequired with bits 0 and 7
    // gives rareClassCount 1.
    f->baseRequired16 = f->baseRequired4 & ~(filterBit(river) | filterBit(frozen_river));
    f->modifiedRequired16 = f->modifiedRequired4;
    f->baseRequired = (f->baseRequired4 & ~(filterBit(ocean) | filterBit(deep_ocean))) | f->oceansRequired;
    f->modifiedRequired = f->modifiedRequired4;
    f->rareClassCount = int32_t(((f->classesRequired >> 6) & 1) + ((f->classesRequired >> 7) & 1) +
                                ((f->classesRequired >> 8) & 1));
}

// Reports the first bad id of a list, or a list that is missing; false when
// the list is fine.
bool listRefused(const int32_t* ids, int32_t count) {
    // A list with no positive count is never read, so a null pointer is accepted there.
    if (count <= 0) return false;
    if (!ids) {
        char msg[80];
        std::snprintf(msg, sizeof msg, "setupBiomeFilter: a list of %d biome ids is missing.", count);
        zdReportError(msg);
        return true;
    }
    for (int32_t k = 0; k < count; k++)
        if (!validId(ids[k])) {
            badId(ids[k]);
            return true;
        }
    return false;
}

// Whether a potential holds a biome that is not excluded.
bool reachesAllowed(const BiomeFilter* f, uint64_t b, uint64_t m) {
    // True when either mask holds a bit the filter does not exclude.
    return (b & ~f->baseExcluded) || (m & ~f->modifiedExcluded);
}

// Marks each of the ten layer-14 classes whose potential includes an excluded id. Classes 5-9 are
// passed as class (i - 5) with the 0xF00 marker. It then marks, per layer, each overworld id that
// can still lead to a non-excluded biome. Modified ids share edgesViable64 at bit j & 63.
void computeViable(BiomeFilter* f, int32_t version, uint32_t flags) {
    for (int32_t i = 0; i < 10; i++) {
        uint64_t b = 0, m = 0;
        genPotential(&b, &m, 14, version, flags, i < 5 ? i : ((i - 5) | 0xF00));
        if ((b & f->baseExcluded) || (m & f->modifiedExcluded)) f->classesReachingExcluded |= filterBit(i);
    }
    const int32_t baseLayers[5] = {21, 25, 30, 34, 47};
    uint64_t* baseViable[5] = {&f->biomesViable256, &f->edgesViable64, &f->baseViable64, &f->baseViable16,
                               &f->baseViable4};
    for (int32_t j = 0; j < 128; j++) {
        if (!biomeInOverworld(version, j)) continue;
        for (int k = 0; k < 5; k++) {
            uint64_t b = 0, m = 0;
            genPotential(&b, &m, baseLayers[k], version, flags, j);
            if (reachesAllowed(f, b, m)) *baseViable[k] |= filterBit(j);
        }
    }
    const int32_t modLayers[4] = {25, 30, 34, 47};
    uint64_t* modViable[4] = {&f->edgesViable64, &f->modifiedViable64, &f->modifiedViable16, &f->modifiedViable4};
    for (int32_t j = 128; j < 256; j++) {
        if (!biomeInOverworld(version, j)) continue;
        for (int k = 0; k < 4; k++) {
            uint64_t b = 0, m = 0;
            genPotential(&b, &m, modLayers[k], version, flags, j);
            if (reachesAllowed(f, b, m)) *modViable[k] |= filterBit(j);
        }
    }
}

// ---------------------------------------------------------------------------
// Private copies of a layer chain.

// Every layer reachable from an entry, copied with its links and lattices
// redirected into the copy.
class ChainCopy {
public:
    // Copies every reachable layer and points p, p2 and noise at the copies. layers_ and lattices_
    // are sized before any address is taken, so those pointers stay valid. data is cleared so no
    // caller slot is carried over. Answers false for a null entry.
    bool build(const BiomeLayer* entry) {
        collect(entry);
        layers_.resize(originals_.size());
        size_t lattices = 0;
        for (const BiomeLayer* l : originals_)
            if (l->noise) lattices++;
        lattices_.resize(lattices);
        size_t nextLattice = 0;
        for (size_t k = 0; k < originals_.size(); k++) {
            layers_[k] = *originals_[k];
            layers_[k].p = find(originals_[k]->p);
            layers_[k].p2 = find(originals_[k]->p2);
            layers_[k].data = nullptr;
            if (originals_[k]->noise) {
                lattices_[nextLattice] = *originals_[k]->noise;
                layers_[k].noise = &lattices_[nextLattice++];
            }
        }
        return !layers_.empty();
    }
    // Linear search by original address; null for a layer outside the chain, which
    // layeredAreaCheck uses to skip slots the entry never reaches.
    BiomeLayer* find(const BiomeLayer* original) {
        if (!original) return nullptr;
        for (size_t k = 0; k < originals_.size(); k++)
            if (originals_[k] == original) return &layers_[k];
        return nullptr;
    }

private:
    // The duplicate check keeps a layer reached through both p and p2 to a single copy and ends
    // the recursion on shared ancestors.
    void collect(const BiomeLayer* l) {
        if (!l) return;
        for (const BiomeLayer* o : originals_)
            if (o == l) return;
        originals_.push_back(l);
        collect(l->p);
        collect(l->p2);
    }
    std::vector<const BiomeLayer*> originals_;
    std::vector<BiomeLayer> layers_;
    std::vector<PerlinLattice> lattices_;
};

// ---------------------------------------------------------------------------
// Cell values of a layer computed from the world seed alone.

uint64_t startSeedOf(uint64_t seed, uint64_t salt) {
    // Three salted steps, then one with 0, give the layer's start seed from the world seed alone,
    // without a generator.
    uint64_t s = layerStep(layerStep(layerStep(seed, salt), salt), salt);
    return layerStep(s, 0);
}

// Mixes the cell coordinates into the start seed. The arithmetic shift of the signed result keeps
// its sign, so callers must handle negative remainders.
int64_t cellValue(uint64_t startSeed, int64_t X, int64_t Z) {
    uint64_t s = startSeed + uint64_t(X);
    s = layerStep(s, uint64_t(Z));
    s = layerStep(s, uint64_t(X));
    s = layerStep(s, uint64_t(Z));
    return int64_t(s) >> 24;
}

int64_t layerValue(const BiomeLayer* l, int64_t X, int64_t Z) { return int64_t(layerCellSeed(l, X, Z)) >> 24; }

// The cells of a coarser layer that cover an area of the entry (inclusive).
struct CellSpan {
    int64_t x0, x1, z0, z1;
};

// Integer division truncates toward zero, so one cell is added on the side that truncation may
// lose. Example: x = 5, w = 10, entry scale 4, coarse scale 256 gives cells 20/256 = 0 to 60/256 +
// 1 = 1, inclusive.
int64_t coarseFrom(int64_t p, int64_t e, int64_t s) { return p * e / s - (p < 0 ? 1 : 0); }
int64_t coarseTo(int64_t p, int64_t e, int64_t s) { return p * e / s + (p >= 0 ? 1 : 0); }

CellSpan spanOf(int64_t x, int64_t z, int64_t w, int64_t h, int64_t entryScale, int64_t coarseScale) {
    return {coarseFrom(x, entryScale, coarseScale), coarseTo(x + w, entryScale, coarseScale),
            coarseFrom(z, entryScale, coarseScale), coarseTo(z + h, entryScale, coarseScale)};
}

// 0 when an approximate check proves the filter cannot be met, else 1.
int32_t approximateChecks(const BiomeLayerStack* stack, const BiomeLayer* entry, uint64_t seed, int32_t x,
                          int32_t z, int32_t w, int32_t h, const BiomeFilter* f) {
    // Each test answers 0 only when no cell of the covering span can yield what the filter needs.
    // The span is widened, so a pass proves nothing.
    const int64_t e = entry->scale;
    const BiomeLayer& classes = stack->layers[14];
    // Needs rareClassCount cells whose layer-14 value is a multiple of 13, counted over the span.
    // Counting stops as soon as enough are found.
    if (f->rareClassCount > 0 && classes.getMap && classes.scale > 0) {
        const CellSpan c = spanOf(x, z, w, h, e, classes.scale);
        const uint64_t start = startSeedOf(seed, classes.layerSalt);
        int64_t left = f->rareClassCount;
        for (int64_t j = c.z0; j <= c.z1 && left > 0; j++)
            for (int64_t i = c.x0; i <= c.x1 && left > 0; i++)
                if (cellValue(start, i, j) % 13 == 0) left--;
        if (left > 0) return 0;
    }
    const BiomeLayer& mushroom = stack->layers[19];
    const BiomeLayer& biomes = stack->layers[21];
    if (!biomes.getMap || biomes.scale <= 0) return 1;
    const CellSpan c = spanOf(x, z, w, h, e, biomes.scale);
    // Mushroom chances are counted with layer 19's salt but over the layer-21 span.
    if ((f->biomesRequired256 & filterBit(mushroom_fields)) && mushroom.getMap) {
        const uint64_t start = startSeedOf(seed, mushroom.layerSalt);
        bool found = false;
        for (int64_t j = c.z0; j <= c.z1 && !found; j++)
            for (int64_t i = c.x0; i <= c.x1 && !found; i++)
                if (cellValue(start, i, j) % 100 == 0) found = true;
        if (!found) return 0;
    }
    // Only required ids inside this mask are tested; the others are left to the full generation.
    const uint64_t choiceIds = 0xC82800005EULL;
    const uint64_t wanted = f->biomesRequired256 & choiceIds;
    if (wanted) {
        static const int32_t pairs[6][2] = {{desert, forest},   {desert, dark_forest}, {desert, mountains},
                                            {plains, savanna},  {birch_forest, savanna}, {plains, swamp}};
        const uint64_t start = startSeedOf(seed, biomes.layerSalt);
        // Each cell adds the pair chosen by its value mod 6, one badlands plateau by mod 3, and
        // one snowy biome by mod 4. The loops end once every wanted id is possible.
        uint64_t possible = 0;
        for (int64_t j = c.z0; j <= c.z1 && (wanted & ~possible); j++)
            for (int64_t i = c.x0; i <= c.x1 && (wanted & ~possible); i++) {
                const int64_t v = cellValue(start, i, j);
                // C++ remainders keep the sign, so they are shifted into 0..5 and 0..3 before
                // indexing. Example: v = -7 gives -1, then 5.
                const int64_t m6 = ((v % 6) + 6) % 6, m4 = ((v % 4) + 4) % 4;
                possible |= filterBit(pairs[m6][0]) | filterBit(pairs[m6][1]);
                possible |= filterBit(v % 3 == 0 ? wooded_badlands_plateau : badlands_plateau);
                possible |= filterBit(m4 == 3 ? snowy_taiga : snowy_tundra);
            }
        if (wanted & ~possible) return 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// Filter callbacks.

const FilterLayerData* filterData(const BiomeLayer* l) { return static_cast<const FilterLayerData*>(l->data); }

struct Present {
    uint64_t base = 0, modified = 0, low = 0;  // low: bit (value & 63) of every value
};

// Sizes of zero or less give an empty result. low merges base and modified ids by their low six
// bits, so 2 and 130 both set bit 2.
Present presentIn(const int32_t* out, int32_t w, int32_t h) {
    Present p;
    const int64_t n = (w > 0 && h > 0) ? int64_t(w) * h : 0;
    for (int64_t k = 0; k < n; k++) {
        const int32_t v = out[k];
        p.low |= filterBit(v);
        if (v > 127)
            p.modified |= filterBit(v);
        else
            p.base |= filterBit(v);
    }
    return p;
}

bool missing(uint64_t required, uint64_t present) { return (required & ~present) != 0; }

// Returns 1, which stops the generation, when there are fewer cells with a rare chance than
// rareClassCount, before running the saved function. Rare variants carry the 0xF00 marker: 0xF02
// sets bit 7, while 0xF04 stays bit 4 because class 4 has no rare bit.
int32_t filterClasses(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    const FilterLayerData* d = filterData(l);
    const BiomeFilter* f = d->filter;
    if (f->rareClassCount > 0) {
        if (h <= 0) return 1;
        int64_t left = f->rareClassCount;
        for (int64_t j = 0; j < h && left > 0; j++)
            for (int64_t i = 0; i < w && left > 0; i++)
                if (layerValue(l, x + i, z + j) % 13 == 0) left--;
        if (left > 0) return 1;
    }
    if (int32_t err = d->saved(l, out, x, z, w, h)) return err;
    uint64_t classes = 0;
    const int64_t n = (w > 0 && h > 0) ? int64_t(w) * h : 0;
    for (int64_t k = 0; k < n; k++) {
        const int32_t v = out[k];
        const int32_t cls = v & ~0xF00;
        classes |= ((v & 0xF00) && cls != 4) ? filterBit(cls + 5) : filterBit(cls);
    }
    return missing(f->classesRequired, classes) ? 1 : 0;
}

// The chance pre-check runs only for areas under 100 cells; larger areas are generated directly.
int32_t filterMushroom(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    const FilterLayerData* d = filterData(l);
    const bool wantMushroom = d->filter->biomesRequired256 & filterBit(mushroom_fields);
    if (wantMushroom && int64_t(w) * h < 100) {
        if (w <= 0 || h <= 0) return 1;
        bool chance = false;
        for (int64_t j = 0; j < h && !chance; j++)
            for (int64_t i = 0; i < w && !chance; i++)
                if (layerValue(l, x + i, z + j) % 100 == 0) chance = true;
        if (!chance) return 1;
    }
    if (int32_t err = d->saved(l, out, x, z, w, h)) return err;
    if (wantMushroom) return (presentIn(out, w, h).low & filterBit(mushroom_fields)) ? 0 : 1;
    return 0;
}

// Compares on low bits, so a mask such as edgesRequired64 can hold modified ids at id & 63.
template <uint64_t BiomeFilter::*Mask>
int32_t filterLow(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    const FilterLayerData* d = filterData(l);
    if (int32_t err = d->saved(l, out, x, z, w, h)) return err;
    return missing(d->filter->*Mask, presentIn(out, w, h).low) ? 1 : 0;
}

template <uint64_t BiomeFilter::*Base, uint64_t BiomeFilter::*Modified>
int32_t filterPair(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    const FilterLayerData* d = filterData(l);
    if (int32_t err = d->saved(l, out, x, z, w, h)) return err;
    const Present p = presentIn(out, w, h);
    return (missing(d->filter->*Base, p.base) || missing(d->filter->*Modified, p.modified)) ? 1 : 0;
}

// With a layer-47 requirement and a parent, the parent's area function writes out before the saved
// function runs over the same buffer.
int32_t filterOceans(const BiomeLayer* l, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    const FilterLayerData* d = filterData(l);
    if (d->filter->baseRequired4 && l->p) {
        if (int32_t err = l->p->getMap(l->p, out, x, z, w, h)) return err;
    }
    if (int32_t err = d->saved(l, out, x, z, w, h)) return err;
    return missing(d->filter->oceansRequired, presentIn(out, w, h).base) ? 1 : 0;
}

struct FilterSlot {
    int32_t slot;
    AreaFunction fn;
};

// Slot numbers match the layer ids named in BiomeFilter. A slot that is missing from the copied
// chain or has no area function keeps its original function.
const FilterSlot kFilterSlots[9] = {
    {55, filterOceans},
    {47, filterPair<&BiomeFilter::baseRequired4, &BiomeFilter::modifiedRequired4>},
    {34, filterPair<&BiomeFilter::baseRequired16, &BiomeFilter::modifiedRequired16>},
    {30, filterPair<&BiomeFilter::baseRequired64, &BiomeFilter::modifiedRequired64>},
    {25, filterLow<&BiomeFilter::edgesRequired64>},
    {48, filterLow<&BiomeFilter::oceanTempsRequired>},
    {21, filterLow<&BiomeFilter::biomesRequired256>},
    {19, filterMushroom},
    {14, filterClasses},
};

// Zero widths and heights pass; the product is formed in 64 bits so large sizes cannot overflow.
bool areaOk(const char* function, int32_t w, int32_t h) {
    if (w >= 0 && h >= 0 && int64_t(w) * h <= ZD_MAX_BUFFER_ENTRIES) return true;
    char msg[96];
    std::snprintf(msg, sizeof msg, "%s(): area %d x %d outside the supported sizes", function, w, h);
    zdReportError(msg);
    return false;
}

// A zeroed working buffer of n entries, or null (with an "ERR " line).
std::unique_ptr<int32_t, decltype(&std::free)> newCache(const char* function, int64_t n) {
    // Sizes outside 1..ZD_MAX_BUFFER_ENTRIES are refused like a failed calloc. The deleter is
    // std::free to match calloc.
    int32_t* p = nullptr;
    if (n > 0 && n <= ZD_MAX_BUFFER_ENTRIES) p = static_cast<int32_t*>(std::calloc(size_t(n), sizeof(int32_t)));
    if (!p) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "%s(): cannot allocate %lld working entries", function, (long long)n);
        zdReportError(msg);
    }
    return {p, &std::free};
}

bool excludedId(const BiomeFilter* f, int32_t id) {
    return id > 127 ? (f->modifiedExcluded & filterBit(id)) != 0 : (f->baseExcluded & filterBit(id)) != 0;
}

}  // namespace

int32_t singleBiomeFilter(BiomeFilter* filter, int32_t id) {
    // Clearing first means a refused id still leaves an all-zero filter.
    std::memset(filter, 0, sizeof *filter);
    if (!validId(id)) {
        badId(id);
        return ZD_FILTER_BAD_ID;
    }
    applyRow(filter, id, 0);
    deriveMasks(filter);
    return 0;
}

int32_t setupBiomeFilter(BiomeFilter* filter, int32_t version, uint32_t flags, const int32_t* required,
                         int32_t requiredCount, const int32_t* excluded, int32_t excludedCount,
                         const int32_t* anyOf, int32_t anyOfCount) {
    std::memset(filter, 0, sizeof *filter);
    // Lists are checked any-of, excluded, required, stopping at the first refusal, so only one
    // "ERR " line is printed.
    if (listRefused(anyOf, anyOfCount) || listRefused(excluded, excludedCount) ||
        listRefused(required, requiredCount))
        return ZD_FILTER_BAD_ID;
    BiomeFilter* f = filter;
    f->flags = flags;

    // Each any-of id's masks are intersected, so a layer requirement survives only when every
    // listed id has it. Example: jungle and bamboo_jungle both set jungle at layer 21 and class
    // bit 7, so those stay. Their edge bits are ANDed. The ids were validated above, so
    // singleBiomeFilter cannot refuse here.
    for (int32_t k = 0; k < anyOfCount; k++) {
        const int32_t id = anyOf[k];
        if (id > 127)
            f->modifiedAnyOf |= filterBit(id);
        else
            f->baseAnyOf |= filterBit(id);
        BiomeFilter one;
        singleBiomeFilter(&one, id);
        uint64_t BiomeFilter::*masks[11] = {
            &BiomeFilter::classesRequired, &BiomeFilter::oceanTempsRequired, &BiomeFilter::biomesRequired256,
            &BiomeFilter::edgesRequired64, &BiomeFilter::baseRequired64,     &BiomeFilter::modifiedRequired64,
            &BiomeFilter::baseRequired16,  &BiomeFilter::modifiedRequired16, &BiomeFilter::baseRequired4,
            &BiomeFilter::modifiedRequired4, &BiomeFilter::oceansRequired};
        // The first id copies its masks; each later id ANDs into them.
        for (auto m : masks) f->*m = k == 0 ? one.*m : (f->*m & one.*m);
    }
    for (int32_t k = 0; k < excludedCount; k++) {
        const int32_t id = excluded[k];
        if (id > 127)
            f->modifiedExcluded |= filterBit(id);
        else
            f->baseExcluded |= filterBit(id);
    }
    // Viable masks are filled only with excluded ids and version 10 or later.
    if (excludedCount > 0 && version >= 10) computeViable(f, version, flags);
    // Required rows are ORed on top of the any-of intersection, so they only add requirements.
    for (int32_t k = 0; k < requiredCount; k++) applyRow(f, required[k], flags);
    deriveMasks(f);
    return f->rareClassCount;
}

int32_t runLayerArea(const BiomeLayer* layer, int32_t* out, int32_t x, int32_t z, int32_t w, int32_t h) {
    if (!layer || !layer->getMap) {
        zdReportError("runLayerArea(): the layer has no area function");
        return ZD_NO_ENTRY;
    }
    // Only w x h entries are cleared; the rest of a larger cache keeps its contents.
    if (w > 0 && h > 0) std::memset(out, 0, size_t(int64_t(w) * h) * sizeof(int32_t));
    return layer->getMap(layer, out, x, z, w, h);
}

int64_t layerAreaCacheSize(const BiomeLayer* layer, int32_t w, int32_t h) {
    int64_t maxW = w, maxH = h, sum = 0;
    layerChainArea(layer, w, h, &maxW, &maxH, &sum);
    // Starting from the requested size, layerChainArea raises the widest area and adds to sum.
    return maxW * maxH + sum;
}

int32_t layeredAreaCheck(const BiomeLayerStack* stack, const BiomeLayer* entry, int32_t* cache, uint64_t seed,
                         int32_t x, int32_t z, int32_t w, int32_t h, const BiomeFilter* filter) {
    if (!stack || !entry || !filter || !entry->getMap) {
        zdReportError("layeredAreaCheck(): no layer stack, entry layer or filter");
        return ZD_NO_ENTRY;
    }
    if (!areaOk("layeredAreaCheck", w, h)) return ZD_ERR_RANGE;
    const BiomeFilter* f = filter;
    // Flag 1 allows the seed-only estimates; their 0 answers without any generation.
    if ((f->flags & 1) && !approximateChecks(stack, entry, seed, x, z, w, h, f)) return 0;

    // Seeding and rewiring happen only on this copy; the original entry is used just for sizing.
    ChainCopy chain;
    if (!chain.build(entry)) return ZD_NO_ENTRY;
    BiomeLayer* own = chain.find(entry);

    const int64_t full = layerAreaCacheSize(entry, w, h);
    std::unique_ptr<int32_t, decltype(&std::free)> allocated(nullptr, &std::free);
    if (!cache) {
        allocated = newCache("layeredAreaCheck", full);
        if (!allocated) return ZD_ERR_NOMEM;
        cache = allocated.get();
    }

    // For areas of two or more cells, sample points are tried when a 1x1 generation costs under
    // half the full one. The centre is tried first, and the four corners too when the full cost
    // exceeds five single ones. Example: single 10, full 100 tests all five. A hit on an excluded
    // id answers 0.
    if ((f->baseExcluded || f->modifiedExcluded) && int64_t(w) * h >= 2) {
        const int64_t single = layerAreaCacheSize(entry, 1, 1);
        if (2 * single < full) {
            seedLayerChain(own, seed);
            auto excludedAt = [&](int32_t cx, int32_t cz) {
                return own->getMap(own, cache, cx, cz, 1, 1) == 0 && excludedId(f, cache[0]);
            };
            if (excludedAt(x + w / 2, z + h / 2)) return 0;
            if (full > 5 * single) {
                if (excludedAt(x, z) || excludedAt(x + w - 1, z + h - 1) || excludedAt(x, z + h - 1) ||
                    excludedAt(x + w - 1, z))
                    return 0;
            }
        }
    }

    // data lives on this frame, and the callbacks that read it run only inside the generation
    // below.
    FilterLayerData data[9];
    for (int k = 0; k < 9; k++) {
        BiomeLayer* l = chain.find(&stack->layers[kFilterSlots[k].slot]);
        if (!l || !l->getMap) continue;
        data[k] = FilterLayerData{f, l->getMap};
        l->data = &data[k];
        l->getMap = kFilterSlots[k].fn;
    }
    // Seeds unconditionally, since the sample-point branch may not have run.
    seedLayerChain(own, seed);
    const int32_t err = own->getMap(own, cache, x, z, w, h);
    // A callback's 1 means the filter cannot be met and becomes 0; 2 passes through; any other
    // nonzero also answers 0.
    if (err) return err == 2 ? 2 : 0;

    // The full-resolution ids then get the exact checks: no excluded id, at least one any-of id if
    // any are listed, and every required id.
    const Present p = presentIn(cache, w, h);
    if ((p.base & f->baseExcluded) || (p.modified & f->modifiedExcluded)) return 0;
    if ((f->baseAnyOf || f->modifiedAnyOf) && !(p.base & f->baseAnyOf) && !(p.modified & f->modifiedAnyOf))
        return 0;
    if (missing(f->baseRequired, p.base) || missing(f->modifiedRequired, p.modified)) return 0;
    return 1;
}

int32_t climateClassCheck(const BiomeLayerStack* stack, uint64_t seed, int32_t x, int32_t z, int32_t w, int32_t h,
                          const int32_t counts[9]) {
    const BiomeLayer* classes = stack ? &stack->layers[14] : nullptr;
    if (!classes || !classes->getMap) {
        zdReportError("climateClassCheck(): the layer stack has no climate-class layer");
        return ZD_NO_ENTRY;
    }
    if (!areaOk("climateClassCheck", w, h)) return ZD_ERR_RANGE;
    // Adds the positive counts of indices 6-8 only. A zero-sized area answers 0 here, and the
    // 1:1024 coordinates are used directly as cells.
    if (counts[6] >= 1 || counts[7] >= 1 || counts[8] >= 1) {
        int64_t left = 0;
        for (int k = 6; k <= 8; k++)
            if (counts[k] > 0) left += counts[k];
        if (w <= 0 || h <= 0) return 0;
        const uint64_t start = startSeedOf(seed, classes->layerSalt);
        for (int64_t j = z; j < int64_t(z) + h && left >= 1; j++)
            for (int64_t i = x; i < int64_t(x) + w && left >= 1; i++)
                if (cellValue(start, i, j) % 13 == 0) left--;
        if (left >= 1) return 0;
    }
    ChainCopy chain;
    if (!chain.build(classes)) return ZD_NO_ENTRY;
    BiomeLayer* own = chain.find(classes);
    auto buffer = newCache("climateClassCheck", layerAreaCacheSize(classes, w, h));
    if (!buffer) return ZD_ERR_NOMEM;
    seedLayerChain(own, seed);
    runLayerArea(own, buffer.get(), x, z, w, h);

    int64_t found[9] = {};
    const int64_t n = int64_t(w) * h;
    for (int64_t k = 0; k < n; k++) {
        const int32_t v = buffer.get()[k];
        // Marked values above 255 map to 5 + class unless the class is 4: 0xF01 gives index 6,
        // 0xF04 gives 4. Indices outside 0-8 are not counted.
        const int32_t index = (v > 255 && (v & 255) != 4) ? 5 + (v & 255) : (v & 255);
        if (index >= 0 && index < 9) found[index]++;
    }
    // A positive count is a minimum; a negative one demands no cells. Since found is never
    // negative, the first test never fails for counts of 0 or less.
    for (int k = 0; k < 9; k++) {
        if (found[k] < counts[k]) return 0;
        if (counts[k] < 0 && found[k] != 0) return 0;
    }
    return 1;
}
