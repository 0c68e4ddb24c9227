// Biome ids, names, per-version sets, categories, mutated variants, legacy
// depth and scale, the small predicates and the Beta 1.7 climate lookup.
// Ownership: names and tables answered are static constants that the caller
// must not free or change; colour arrays passed in belong to the caller.
// Thread-safety: pure functions over constant tables (built once on first use
// as thread-safe statics); safe from any thread.
#pragma once

#include <cstdint>

enum BiomeId : int32_t {
    ocean = 0, plains = 1, desert = 2, mountains = 3, forest = 4, taiga = 5, swamp = 6, river = 7,
    nether_wastes = 8, the_end = 9, frozen_ocean = 10, frozen_river = 11, snowy_tundra = 12,
    snowy_mountains = 13, mushroom_fields = 14, mushroom_field_shore = 15, beach = 16,
    desert_hills = 17, wooded_hills = 18, taiga_hills = 19, mountain_edge = 20, jungle = 21,
    jungle_hills = 22, jungle_edge = 23, deep_ocean = 24, stone_shore = 25, snowy_beach = 26,
    birch_forest = 27, birch_forest_hills = 28, dark_forest = 29, snowy_taiga = 30,
    snowy_taiga_hills = 31, giant_tree_taiga = 32, giant_tree_taiga_hills = 33,
    wooded_mountains = 34, savanna = 35, savanna_plateau = 36, badlands = 37,
    wooded_badlands_plateau = 38, badlands_plateau = 39, small_end_islands = 40,
    end_midlands = 41, end_highlands = 42, end_barrens = 43, warm_ocean = 44,
    lukewarm_ocean = 45, cold_ocean = 46, deep_warm_ocean = 47, deep_lukewarm_ocean = 48,
    deep_cold_ocean = 49, deep_frozen_ocean = 50, seasonal_forest = 51, rainforest = 52,
    shrubland = 53, the_void = 127, sunflower_plains = 129, desert_lakes = 130,
    gravelly_mountains = 131, flower_forest = 132, taiga_mountains = 133, swamp_hills = 134,
    ice_spikes = 140, modified_jungle = 149, modified_jungle_edge = 151, tall_birch_forest = 155,
    tall_birch_hills = 156, dark_forest_hills = 157, snowy_taiga_mountains = 158,
    giant_spruce_taiga = 160, giant_spruce_taiga_hills = 161, modified_gravelly_mountains = 162,
    shattered_savanna = 163, shattered_savanna_plateau = 164, eroded_badlands = 165,
    modified_wooded_badlands_plateau = 166, modified_badlands_plateau = 167, bamboo_jungle = 168,
    bamboo_jungle_hills = 169, soul_sand_valley = 170, crimson_forest = 171, warped_forest = 172,
    basalt_deltas = 173, dripstone_caves = 174, lush_caves = 175, meadow = 177, grove = 178,
    snowy_slopes = 179, jagged_peaks = 180, frozen_peaks = 181, stony_peaks = 182, deep_dark = 183,
    mangrove_swamp = 184, cherry_grove = 185, pale_garden = 186, sulfur_caves = 187,
    dappled_forest = 188,
};

// Static names; null for an id without one.
const char* biomeIdName(int32_t id);
const char* biomeNameForVersion(int32_t version, int32_t id);

// 1 or 0.
int32_t isBiomeInVersion(int32_t version, int32_t id);
int32_t biomeInOverworld(int32_t version, int32_t id);

// The category id (-1 for none); biomesAlike 1 or 0; mutatedBiomeOf the
// variant, or a negative value when there is none.
int32_t biomeCategoryOf(int32_t version, int32_t id);
int32_t biomesAlike(int32_t version, int32_t a, int32_t b);
int32_t mutatedBiomeOf(int32_t version, int32_t id);

// Writes the legacy depth, scale and surface-level value (each pointer may be
// null); answers 1 for an id that has them, 0 (nothing written) otherwise.
int32_t biomeDepthScale(int32_t id, double* depth, double* scale, int32_t* third);

// Predicates: 1 or 0.
int32_t isOceanBiome(int32_t id);
int32_t isDeepOceanBiome(int32_t id);
int32_t isShallowOceanBiome(int32_t id);
int32_t isBadlandsBiome(int32_t id);
int32_t isSnowyBiome(int32_t id);

int32_t betaBiomeFromClimate(float temperature, float humidity);

// Six (min, max) pairs x 10000 (a static table) or null for the layered versions.
const int32_t (*climateParameterBounds(int32_t version))[2];

// Fill a caller-owned table of 256 RGB colours. No result.
void defaultBiomeColors(unsigned char colors[256][3]);
void climateClassColors(unsigned char colors[256][3]);
