/*
 * Builds the layered biome chain for one version and the large-biome choice. Each
 * StackBuilder::set call takes an area function from LayerFunctionTable by its FnIndex value,
 * fixes its zoom and margin, hashes its small salt and links it to one or two parent slots. Slots
 * are wired from the land seed up through the climate, biome, hill, shore, river and
 * ocean-temperature branches to the block-scale Voronoi slot; slots a version does not use stay
 * zeroed. The entry pointers then name the slot that answers each scale, and scales are pushed
 * down from the block entry.
 */
#include "layer_stack.h"

#include <cstring>

#include "layer_functions.h"
#include "voronoi.h"

// The order here must match FnIndex below, because set() indexes this table by those values;
// reordering one without the other wires slots to the wrong functions.
const LayerFunctionEntry LayerFunctionTable[29] = {
    {mapBambooJungle, nullptr},    {mapClimateBiomes, nullptr},   {mapBiomeEdges, nullptr},
    {mapContinentSeed, nullptr},   {mapWarmEdges, nullptr},       {mapDeepOceans, nullptr},
    {mapColdEdges, nullptr},       {mapHills, nullptr},           {mapAddIslands, nullptr},
    {mapSpreadLand, nullptr},      {mapSpreadLandClassic, nullptr}, {mapSpreadLandBeta, nullptr},
    {mapMushroomIslands, nullptr}, {mapRiverNoise, nullptr},      {mapOceanMix, nullptr},
    {mapOceanTemperature, nullptr}, {mapRiverEdges, nullptr},     {mapRiverMix, nullptr},
    {mapCoastBiomes, nullptr},     {mapSmoothEdges, nullptr},     {mapClimateClasses, nullptr},
    {mapSnowyLand, nullptr},       {mapSpecialClimate, nullptr},  {mapSunflowerPlains, nullptr},
    {mapSwampJungleRivers, nullptr}, {mapVoronoiHashed, nullptr}, {mapVoronoiSalted, nullptr},
    {mapZoomMajority, nullptr},    {mapZoomRandom, nullptr},
};

namespace {

enum FnIndex {
    F_BAMBOO = 0, F_CLIMATE_BIOMES, F_BIOME_EDGES, F_CONTINENT, F_WARM_EDGES, F_DEEP_OCEANS, F_COLD_EDGES,
    F_HILLS, F_ADD_ISLANDS, F_SPREAD, F_SPREAD_CLASSIC, F_SPREAD_BETA, F_MUSHROOM, F_RIVER_NOISE, F_OCEAN_MIX,
    F_OCEAN_TEMP, F_RIVER_EDGES, F_RIVER_MIX, F_COAST, F_SMOOTH, F_CLIMATE_CLASSES, F_SNOWY_LAND,
    F_SPECIAL_CLIMATE, F_SUNFLOWER, F_SWAMP_RIVERS, F_VORONOI_HASHED, F_VORONOI_SALTED, F_ZOOM_MAJ, F_ZOOM_RAND,
};

struct StackBuilder {
    BiomeLayerStack* st;
    int version;
    BiomeLayer* L(int slot) { return &st->layers[slot]; }
    // Wires one slot; parent -1 means none.
    void set(int slot, int fn, int edge, int64_t salt, int parent, int parent2 = -1) {
        // Zoom slots always get zoom 2 and the Voronoi slots zoom 4, both with margin 3, whatever
        // edge the caller passes; every other slot keeps its given edge with zoom 1.
        int zoom = 1;
        if (fn == F_ZOOM_MAJ || fn == F_ZOOM_RAND) {
            zoom = 2;
            edge = 3;
        } else if (fn == F_VORONOI_HASHED || fn == F_VORONOI_SALTED) {
            zoom = 4;
            edge = 3;
        }
        initBiomeLayer(L(slot), LayerFunctionTable[fn].fn, version, zoom, edge, salt,
                       parent >= 0 ? L(parent) : nullptr, parent2 >= 0 ? L(parent2) : nullptr);
    }
};

}  // namespace

void buildLayerStack(BiomeLayerStack* stack, int32_t version, int32_t largeBiomes) {
    // Clearing first leaves unused slots with null functions and parents, and zeroes oceanRnd
    // before slot 48 is pointed at it.
    std::memset(stack, 0, sizeof *stack);
    const int v = version;
    // Version bands: A is 2, B is 3, C is 4 to 9, D is 10 to 15, E is 16, F is 17 and G is 18 and
    // up; DG means none of A, B or C.
    const bool A = v == 2, B = v == 3, C = v >= 4 && v <= 9, D = v >= 10 && v <= 15;
    const bool E = v == 16, F = v == 17, G = v >= 18;
    const bool AB = A || B, BC = B || C, DG = !A && !B && !C, EG = E || F || G, FG = F || G;
    // Large biomes take effect only from version 6, and the extra river zooms (slots 59 and 60)
    // only up to version 10.
    const bool large = largeBiomes && v >= 6;
    const bool largeRivers = large && v <= 10;
    StackBuilder b{stack, v};
    const int Z = F_ZOOM_MAJ;

    b.set(0, F_CONTINENT, 0, 1, -1);
    if (A) {
        b.set(1, F_ZOOM_RAND, 3, 2000, 0);
        b.set(2, F_SPREAD_BETA, 2, 1, 1);
        b.set(3, Z, 3, 2001, 2);
        b.set(4, F_SPREAD_BETA, 2, 2, 3);
    } else {
        b.set(3, F_ZOOM_RAND, 3, 2000, 0);
        b.set(4, BC ? F_SPREAD_CLASSIC : F_SPREAD, 2, 1, 3);
    }
    b.set(5, Z, 3, A ? 2002 : 2001, 4);
    if (A)
        b.set(6, F_SPREAD_BETA, 2, 3, 5);
    else
        b.set(6, BC ? F_SPREAD_CLASSIC : F_SPREAD, 2, 2, 5);
    if (DG) {
        b.set(7, F_SPREAD, 2, 50, 6);
        b.set(8, F_SPREAD, 2, 70, 7);
        b.set(9, F_ADD_ISLANDS, 2, 2, 8);
        b.set(10, F_CLIMATE_CLASSES, 2, 2, 9);
        b.set(11, F_SPREAD, 2, 3, 10);
        b.set(12, F_WARM_EDGES, 2, 2, 11);
        b.set(13, F_COLD_EDGES, 2, 2, 12);
        b.set(14, F_SPECIAL_CLIMATE, 2, 3, 13);
    } else if (BC) {
        b.set(10, F_SNOWY_LAND, 2, 2, 6);
    }
    // Slot 15 reads wherever the version's land and climate steps end: slot 6 for A, the
    // snowy-land slot 10 for B and C, the special-climate slot 14 otherwise.
    b.set(15, Z, 3, A ? 2003 : 2002, A ? 6 : BC ? 10 : 14);
    if (A) b.set(16, F_SPREAD_BETA, 2, 3, 15);
    if (BC) b.set(16, F_SPREAD_CLASSIC, 2, 3, 15);
    b.set(17, Z, 3, A ? 2004 : 2003, DG ? 15 : 16);
    if (A)
        b.set(18, F_SPREAD_BETA, 2, 3, 17);
    else
        b.set(18, BC ? F_SPREAD_CLASSIC : F_SPREAD, 2, 4, 17);
    if (!A) b.set(19, F_MUSHROOM, 2, 5, 18);
    if (DG) b.set(20, F_DEEP_OCEANS, 2, 4, 19);
    const int landTop = A ? 18 : BC ? 19 : 20;
    b.set(21, F_CLIMATE_BIOMES, 0, 200, landTop);
    if (FG) b.set(22, F_BAMBOO, 0, 1001, 21);
    b.set(23, Z, 3, 1000, FG ? 22 : 21);
    b.set(24, Z, 3, 1001, 23);
    if (DG) b.set(25, F_BIOME_EDGES, 2, 1000, 24);
    b.set(26, F_RIVER_NOISE, 0, 100, landTop);
    if (!AB) {
        // Salt 0 passes through layerSaltOf unchanged, so in C and D seedLayerChain gives these
        // two zooms zero start salt and seed.
        b.set(27, Z, 3, (C || D) ? 0 : 1000, 26);
        b.set(28, Z, 3, (C || D) ? 0 : 1001, 27);
        b.set(29, F_HILLS, 2, 1000, C ? 24 : 25, 28);
    }
    if (DG) b.set(30, F_SUNFLOWER, 0, 1001, 29);
    b.set(31, Z, 3, 1000, AB ? 24 : C ? 29 : 30);
    b.set(32, A ? F_SPREAD_BETA : BC ? F_SPREAD_CLASSIC : F_SPREAD, 2, 3, 31);
    // For A and B the coast pass (34) runs on 32 before zoom 33 reads it; later versions zoom
    // first.
    b.set(33, Z, 3, 1001, AB ? 34 : 32);
    b.set(34, F_COAST, 2, 1000, AB ? 32 : 33);
    if (C) b.set(35, F_SWAMP_RIVERS, 0, 1000, 34);
    b.set(36, Z, 3, 1002, AB ? 33 : C ? 35 : 34);
    b.set(37, Z, 3, 1003, 36);
    b.set(38, F_SMOOTH, 2, 1000, large ? 58 : 37);
    b.set(39, Z, 3, 1000, 26);
    b.set(40, Z, 3, 1001, 39);
    const bool AC = A || B || C;
    b.set(41, Z, 3, AC ? 1002 : 1000, 40);
    b.set(42, Z, 3, AC ? 1003 : 1001, 41);
    b.set(43, Z, 3, AC ? 1004 : 1002, 42);
    b.set(44, Z, 3, AC ? 1005 : 1003, 43);
    b.set(45, F_RIVER_EDGES, 2, 1, largeRivers ? 60 : 44);
    b.set(46, F_SMOOTH, 2, 1000, 45);
    b.set(47, F_RIVER_MIX, 0, 100, 38, 46);
    if (EG) {
        b.set(48, F_OCEAN_TEMP, 0, 2, -1);
        // The ocean-temperature slot reads the stack's own lattice through this pointer, so the
        // stack must stay where it was built.
        stack->layers[48].noise = &stack->oceanRnd;
        // Six zooms with salts 2001 to 2006, each reading the slot before it, carry the
        // temperatures from scale 256 down to 4.
        for (int s = 49; s <= 54; s++) b.set(s, Z, 3, 2001 + (s - 49), s - 1);
        // Margin 17 makes layerChainArea reserve room for the land box, which can reach 8 cells
        // past each side (w + 16 wide).
        b.set(55, F_OCEAN_MIX, 17, 100, 47, 54);
    }
    // Salt -1 becomes all ones in layerSaltOf, which sends seedLayerChain down its SHA-256 path
    // for the hashed Voronoi.
    if (G)
        b.set(56, F_VORONOI_HASHED, 3, -1, 55);
    else
        b.set(56, F_VORONOI_SALTED, 3, 10, EG ? 55 : 47);
    if (large) {
        b.set(57, Z, 3, 1004, 37);
        b.set(58, Z, 3, 1005, 57);
    }
    if (largeRivers) {
        b.set(59, Z, 3, v <= 9 ? 1006 : 1004, 44);
        b.set(60, Z, 3, v <= 9 ? 1007 : 1005, 59);
    }

    // Entries per scale.
    int e4 = EG ? 55 : 47, e16, e64, e256;
    if (AB) {
        e16 = 33; e64 = 24; e256 = 21;
    } else if (C) {
        if (large) {
            e16 = 37; e64 = 35; e256 = 29;
        } else {
            e16 = 35; e64 = 29; e256 = 21;
        }
    } else if (large) {
        e16 = 37; e64 = 34; e256 = 30;
    } else {
        e16 = 34; e64 = 30; e256 = G ? 22 : 21;
    }
    stack->entry1 = b.L(56);
    stack->entry4 = b.L(e4);
    stack->entry16 = b.L(e16);
    stack->entry64 = b.L(e64);
    stack->entry256 = b.L(e256);
    // Starting from 1 at slot 56 (zoom 4), slot 55 gets 4 and each zoom below doubles it, so slot
    // 48 ends at 4 x 2^6 = 256.
    propagateLayerScale(stack->entry1, 1);
}
