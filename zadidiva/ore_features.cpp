/*
 * Describes each ore feature by type and game version and turns one chunk's share of it into a
 * list of block positions. initOreFeatureConfig picks a type's version band from kBands, or the
 * nearest band, and fills an OreFeatureConfig with its salt, count, size, height rule and
 * replaceable blocks. placeOreFeature seeds one random state from the world seed, the chunk and
 * the salt, draws an origin per placement, drops origins whose biome fails isViableOreBiome and
 * hands the rest to placeBlobs. placeBlobs either scatters single positions or lays ellipsoids
 * along a segment, which fillOreBlob walks block by block. Every position depends on the exact
 * order of draws from that one random state.
 */
#include "zadidiva/ore_features.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zadidiva/biomes.h"
#include "zadidiva/generator.h"
#include "zadidiva/surface_heights.h"

namespace {

// ---- the catalogue ----

const int32_t kStoneSet[6] = {BLOCK_STONE, BLOCK_GRANITE, BLOCK_DIORITE, BLOCK_ANDESITE, BLOCK_DEEPSLATE, BLOCK_TUFF};
// Replaceable-block lists, chosen through ListKind in initOreFeatureConfig; kStoneSet is the
// default for any list not matched there.
const int32_t kStoneOnly[1] = {BLOCK_STONE};
const int32_t kNetherrack[1] = {BLOCK_NETHERRACK};
const int32_t kNetherBase[3] = {BLOCK_NETHERRACK, BLOCK_BASALT, BLOCK_BLACKSTONE};

// STONE_ONLY_TO_20 is resolved per version: STONE_ONLY up to version 20, STONE_SET from 21 on.
enum ListKind : int8_t { STONE_SET, STONE_ONLY, NETHERRACK, NETHER_BASE, STONE_ONLY_TO_20 };
// Each kind maps to one oreHeight* function through ruleFn; the band's a, b and c are its
// arguments.
enum RuleKind : int8_t { UNIFORM, TRIANGLE, COUNT_RANGE, DEPTH_AVERAGE, EMERALD, MAGMA };

// Indexed by ore type and returned by oreFeatureName.
const char* const kFeatureNames[kOreFeatureTypes] = {
    "ore_andesite", "ore_blackstone", "ore_diamond_buried", "ore_lapis_buried", "ore_clay", "ore_coal",
    "ore_copper", "ore_deepslate", "ore_gold_deltas", "ore_quartz_deltas", "ore_diamond", "ore_diorite",
    "ore_dirt", "ore_emerald", "ore_gold_extra", "ore_gold", "ore_granite", "ore_gravel", "ore_infested",
    "ore_iron", "ore_lapis", "ore_copper_large", "ore_debris_large", "ore_diamond_large", "ore_andesite_lower",
    "ore_coal_lower", "ore_diorite_lower", "ore_gold_lower", "ore_granite_lower", "ore_redstone_lower",
    "ore_magma", "ore_diamond_medium", "ore_iron_middle", "ore_gold_nether", "ore_gravel_nether",
    "ore_quartz_nether", "ore_redstone", "ore_debris_small", "ore_iron_small", "ore_soul_sand", "ore_tuff",
    "ore_andesite_upper", "ore_coal_upper", "ore_diorite_upper", "ore_granite_upper", "ore_iron_upper",
};

// Indexed by block id and returned by oreBlockName.
const char* const kBlockNames[kOreBlocks] = {
    "ancient_debris", "andesite", "basalt", "blackstone", "clay", "coal_ore", "copper_ore", "deepslate",
    "diamond_ore", "diorite", "dirt", "emerald_ore", "gold_ore", "granite", "gravel", "infested_stone",
    "iron_ore", "lapis_ore", "magma_block", "netherrack", "nether_gold_ore", "nether_quartz_ore",
    "raw_copper_block", "raw_iron_block", "redstone_ore", "soul_sand", "stone", "tuff",
};

// The block a type places and the list of blocks it may replace; these are the same for every
// version.
struct TypeInfo {
    int32_t block;
    ListKind list;
};

// Indexed by ore type, so the rows must keep the order of kFeatureNames.
const TypeInfo kTypes[kOreFeatureTypes] = {
    {BLOCK_ANDESITE, STONE_SET},          {BLOCK_BLACKSTONE, NETHERRACK},      {BLOCK_DIAMOND_ORE, STONE_SET},
    {BLOCK_LAPIS_ORE, STONE_SET},         {BLOCK_CLAY, STONE_SET},             {BLOCK_COAL_ORE, STONE_SET},
    {BLOCK_COPPER_ORE, STONE_SET},        {BLOCK_DEEPSLATE, STONE_SET},        {BLOCK_NETHER_GOLD_ORE, NETHERRACK},
    {BLOCK_NETHER_QUARTZ_ORE, NETHERRACK}, {BLOCK_DIAMOND_ORE, STONE_SET},     {BLOCK_DIORITE, STONE_SET},
    {BLOCK_DIRT, STONE_SET},              {BLOCK_EMERALD_ORE, STONE_ONLY_TO_20}, {BLOCK_GOLD_ORE, STONE_SET},
    {BLOCK_GOLD_ORE, STONE_SET},          {BLOCK_GRANITE, STONE_SET},          {BLOCK_GRAVEL, STONE_SET},
    {BLOCK_INFESTED_STONE, STONE_SET},    {BLOCK_IRON_ORE, STONE_SET},         {BLOCK_LAPIS_ORE, STONE_SET},
    {BLOCK_COPPER_ORE, STONE_SET},        {BLOCK_ANCIENT_DEBRIS, NETHER_BASE}, {BLOCK_DIAMOND_ORE, STONE_SET},
    {BLOCK_ANDESITE, STONE_SET},          {BLOCK_COAL_ORE, STONE_SET},         {BLOCK_DIORITE, STONE_SET},
    {BLOCK_GOLD_ORE, STONE_SET},          {BLOCK_GRANITE, STONE_SET},          {BLOCK_REDSTONE_ORE, STONE_SET},
    {BLOCK_MAGMA_BLOCK, NETHERRACK},      {BLOCK_DIAMOND_ORE, STONE_SET},      {BLOCK_IRON_ORE, STONE_SET},
    {BLOCK_NETHER_GOLD_ORE, NETHERRACK},  {BLOCK_GRAVEL, NETHERRACK},          {BLOCK_NETHER_QUARTZ_ORE, NETHERRACK},
    {BLOCK_REDSTONE_ORE, STONE_SET},      {BLOCK_ANCIENT_DEBRIS, NETHER_BASE}, {BLOCK_IRON_ORE, STONE_SET},
    {BLOCK_SOUL_SAND, NETHERRACK},        {BLOCK_TUFF, STONE_SET},             {BLOCK_ANDESITE, STONE_SET},
    {BLOCK_COAL_ORE, STONE_SET},          {BLOCK_DIORITE, STONE_SET},          {BLOCK_GRANITE, STONE_SET},
    {BLOCK_IRON_ORE, STONE_SET},
};

// One version band of one type: versions vmin..vmax (99 for every later one).
struct OreBand {
    // vmin and vmax are inclusive. Bands of one type are searched in table order and the first one
    // containing the version wins, so the ranges of one type should not overlap.
    int8_t type, vmin, vmax;
    // The salt added to the population seed in placeOreFeature is saltIndex + saltStep * 10000.
    int16_t saltIndex;
    int8_t saltStep;
    // Placements per chunk, or for a rarity type the N of a 1-in-N chance of a single placement.
    int16_t count;
    // Blob size: it sets the number of ellipsoids and the segment length in placeBlobs, the draw
    // bound for debris, and the initial list capacity.
    int16_t size;
    RuleKind rule;
    // Height rule arguments; -1 marks an argument the rule ignores.
    int16_t a, b, c;
    // Only a chance strictly between 0 and 1 makes fillOreBlob take one extra draw per new
    // position; both 0 and 1 take none.
    float discard;
};

// A vmax of kLast means the band also covers every later version.
constexpr int8_t kLast = 99;

// clang-format off
const OreBand kBands[] = {
    // type, versions, salt index/step, count, size, height rule and arguments, discard chance
    {ORE_ANDESITE, 16, 18, 4, 4, 10, 33, COUNT_RANGE, 0, 0, 80, 0},
    {ORE_ANDESITE, 19, 20, 4, 6, 10, 33, COUNT_RANGE, 0, 0, 80, 0},
    {ORE_ANDESITE, 21, 21, 4, 6, 10, 33, UNIFORM, 0, 79, -1, 0},
    {ORE_BLACKSTONE, 19, 20, 12, 7, 2, 33, COUNT_RANGE, 5, 10, 37, 0},
    {ORE_BLACKSTONE, 21, 21, 12, 7, 2, 33, UNIFORM, 5, 31, -1, 0},
    {ORE_BLACKSTONE, 22, kLast, 18, 7, 2, 33, UNIFORM, 5, 31, -1, 0},
    {ORE_DIAMOND_BURIED, 22, 24, 20, 6, 4, 8, TRIANGLE, -144, 16, -1, 1},
    {ORE_DIAMOND_BURIED, 25, kLast, 21, 6, 4, 8, TRIANGLE, -144, 16, -1, 1},
    {ORE_LAPIS_BURIED, 22, 24, 22, 6, 4, 7, UNIFORM, -64, 64, -1, 1},
    {ORE_LAPIS_BURIED, 25, kLast, 23, 6, 4, 7, UNIFORM, -64, 64, -1, 1},
    {ORE_CLAY, 22, 24, 26, 6, 46, 33, UNIFORM, 0, 256, -1, 0},
    {ORE_CLAY, 25, kLast, 27, 6, 46, 33, UNIFORM, 0, 256, -1, 0},
    {ORE_COAL, 16, 18, 5, 4, 20, 17, COUNT_RANGE, 0, 0, 128, 0},
    {ORE_COAL, 19, 20, 5, 6, 20, 17, COUNT_RANGE, 0, 0, 128, 0},
    {ORE_COAL, 21, 21, 7, 6, 20, 17, UNIFORM, 0, 127, -1, 0},
    {ORE_COPPER, 21, 21, 13, 6, 6, 10, TRIANGLE, 0, 96, -1, 0},
    {ORE_COPPER, 22, 24, 24, 6, 16, 10, TRIANGLE, -16, 112, -1, 0},
    {ORE_COPPER, 25, kLast, 25, 6, 16, 10, TRIANGLE, -16, 112, -1, 0},
    {ORE_DEEPSLATE, 21, 21, 6, 6, 2, 64, UNIFORM, 0, 16, -1, 0},
    {ORE_GOLD_DELTAS, 19, 20, 13, 7, 20, 10, COUNT_RANGE, 10, 20, 128, 0},
    {ORE_GOLD_DELTAS, 21, kLast, 13, 7, 20, 10, UNIFORM, 10, 117, -1, 0},
    {ORE_QUARTZ_DELTAS, 19, 20, 14, 7, 32, 14, COUNT_RANGE, 10, 20, 128, 0},
    {ORE_QUARTZ_DELTAS, 21, kLast, 14, 7, 32, 14, UNIFORM, 10, 117, -1, 0},
    {ORE_DIAMOND, 16, 18, 9, 4, 1, 8, COUNT_RANGE, 0, 0, 16, 0},
    {ORE_DIAMOND, 19, 20, 9, 6, 1, 8, COUNT_RANGE, 0, 0, 16, 0},
    {ORE_DIAMOND, 21, 21, 11, 6, 1, 8, UNIFORM, 0, 15, -1, 0},
    {ORE_DIAMOND, 22, kLast, 18, 6, 7, 4, TRIANGLE, -144, 16, -1, 0.5f},
    {ORE_DIORITE, 16, 18, 3, 4, 10, 33, COUNT_RANGE, 0, 0, 80, 0},
    {ORE_DIORITE, 19, 20, 3, 6, 10, 33, COUNT_RANGE, 0, 0, 80, 0},
    {ORE_DIORITE, 21, 21, 3, 6, 10, 33, UNIFORM, 0, 79, -1, 0},
    {ORE_DIRT, 16, 18, 0, 4, 10, 33, COUNT_RANGE, 0, 0, 256, 0},
    {ORE_DIRT, 19, 20, 0, 6, 10, 33, COUNT_RANGE, 0, 0, 256, 0},
    {ORE_DIRT, 21, 21, 0, 6, 10, 33, UNIFORM, 0, 255, -1, 0},
    {ORE_DIRT, 22, kLast, 0, 6, 7, 33, UNIFORM, 0, 160, -1, 0},
    {ORE_EMERALD, 16, 18, 14, 4, 1, 1, EMERALD, -1, -1, -1, 0},
    {ORE_EMERALD, 19, 20, 14, 6, 1, 1, EMERALD, -1, -1, -1, 0},
    {ORE_EMERALD, 21, 21, 17, 6, 1, 1, UNIFORM, 4, 31, -1, 0},
    {ORE_EMERALD, 22, 23, 31, 6, 100, 3, TRIANGLE, -16, 480, -1, 0},
    {ORE_EMERALD, 24, 24, 32, 6, 100, 3, TRIANGLE, -16, 480, -1, 0},
    {ORE_EMERALD, 25, kLast, 33, 6, 100, 3, TRIANGLE, -16, 480, -1, 0},
    {ORE_GOLD_EXTRA, 16, 18, 11, 4, 20, 9, COUNT_RANGE, 32, 32, 80, 0},
    {ORE_GOLD_EXTRA, 19, 20, 11, 6, 20, 9, COUNT_RANGE, 32, 32, 80, 0},
    {ORE_GOLD_EXTRA, 21, 21, 14, 6, 20, 9, UNIFORM, 32, 79, -1, 0},
    {ORE_GOLD_EXTRA, 22, 24, 27, 6, 50, 9, UNIFORM, 32, 256, -1, 0.5f},
    {ORE_GOLD_EXTRA, 25, kLast, 28, 6, 50, 9, UNIFORM, 32, 256, -1, 0.5f},
    {ORE_GOLD, 16, 18, 7, 4, 2, 9, COUNT_RANGE, 0, 0, 32, 0},
    {ORE_GOLD, 19, 20, 7, 6, 2, 9, COUNT_RANGE, 0, 0, 32, 0},
    {ORE_GOLD, 21, 21, 9, 6, 2, 9, UNIFORM, 0, 31, -1, 0},
    {ORE_GOLD, 22, kLast, 14, 6, 4, 9, TRIANGLE, -64, 32, -1, 0.5f},
    {ORE_GRANITE, 16, 18, 2, 4, 10, 33, COUNT_RANGE, 0, 0, 80, 0},
    {ORE_GRANITE, 19, 20, 2, 6, 10, 33, COUNT_RANGE, 0, 0, 80, 0},
    {ORE_GRANITE, 21, 21, 2, 6, 10, 33, UNIFORM, 0, 79, -1, 0},
    {ORE_GRAVEL, 16, 18, 1, 4, 8, 33, COUNT_RANGE, 0, 0, 256, 0},
    {ORE_GRAVEL, 19, 20, 1, 6, 8, 33, COUNT_RANGE, 0, 0, 256, 0},
    {ORE_GRAVEL, 21, 21, 1, 6, 8, 33, UNIFORM, 0, 255, -1, 0},
    {ORE_GRAVEL, 22, kLast, 1, 6, 14, 33, UNIFORM, -64, 319, -1, 0},
    {ORE_INFESTED, 16, 18, 0, 5, 7, 9, COUNT_RANGE, 0, 0, 64, 0},
    {ORE_INFESTED, 19, 20, 2, 7, 7, 9, COUNT_RANGE, 0, 0, 64, 0},
    {ORE_INFESTED, 21, 21, 4, 7, 7, 9, UNIFORM, 0, 63, -1, 0},
    {ORE_INFESTED, 22, 22, 2, 7, 14, 9, UNIFORM, -64, 63, -1, 0},
    {ORE_INFESTED, 23, 33, 4, 7, 14, 9, UNIFORM, -64, 63, -1, 0},
    {ORE_INFESTED, 34, kLast, 6, 7, 14, 9, UNIFORM, -64, 63, -1, 0},
    {ORE_IRON, 16, 18, 6, 4, 20, 9, COUNT_RANGE, 0, 0, 64, 0},
    {ORE_IRON, 19, 20, 6, 6, 20, 9, COUNT_RANGE, 0, 0, 64, 0},
    {ORE_IRON, 21, 21, 8, 6, 20, 9, UNIFORM, 0, 63, -1, 0},
    {ORE_LAPIS, 16, 18, 10, 4, 1, 7, DEPTH_AVERAGE, 16, 16, -1, 0},
    {ORE_LAPIS, 19, 20, 10, 6, 1, 7, DEPTH_AVERAGE, 16, 16, -1, 0},
    {ORE_LAPIS, 21, 21, 12, 6, 1, 7, TRIANGLE, 0, 30, -1, 0},
    {ORE_LAPIS, 22, 24, 21, 6, 2, 7, TRIANGLE, -32, 32, -1, 0},
    {ORE_LAPIS, 25, kLast, 22, 6, 2, 7, TRIANGLE, -32, 32, -1, 0},
    {ORE_COPPER_LARGE, 22, 24, 23, 6, 16, 20, TRIANGLE, -16, 112, -1, 0},
    {ORE_COPPER_LARGE, 25, kLast, 24, 6, 16, 20, TRIANGLE, -16, 112, -1, 0},
    {ORE_DEBRIS_LARGE, 19, 20, 15, 7, 1, 3, DEPTH_AVERAGE, 16, 8, -1, 0},
    {ORE_DEBRIS_LARGE, 21, 21, 15, 7, 1, 3, TRIANGLE, 8, 24, -1, 0},
    {ORE_DEBRIS_LARGE, 22, kLast, 21, 7, 1, 3, TRIANGLE, 8, 24, -1, 1},
    {ORE_DIAMOND_LARGE, 22, 24, 19, 6, 9, 12, TRIANGLE, -144, 16, -1, 0.7f},
    {ORE_DIAMOND_LARGE, 25, kLast, 20, 6, 9, 12, TRIANGLE, -144, 16, -1, 0.7f},
    {ORE_ANDESITE_LOWER, 22, kLast, 7, 6, 2, 64, UNIFORM, 0, 60, -1, 0},
    {ORE_COAL_LOWER, 22, kLast, 10, 6, 20, 17, TRIANGLE, 0, 192, -1, 0.5f},
    {ORE_DIORITE_LOWER, 22, kLast, 5, 6, 2, 64, UNIFORM, 0, 60, -1, 0},
    {ORE_GOLD_LOWER, 22, kLast, 15, 6, 1, 9, UNIFORM, -64, -48, -1, 0.5f},
    {ORE_GRANITE_LOWER, 22, kLast, 3, 6, 2, 64, UNIFORM, 0, 60, -1, 0},
    {ORE_REDSTONE_LOWER, 22, kLast, 17, 6, 8, 8, TRIANGLE, -96, -32, -1, 0},
    {ORE_MAGMA, 16, 18, 8, 5, 4, 33, MAGMA, -1, -1, -1, 0},
    {ORE_MAGMA, 19, 20, 9, 7, 4, 33, MAGMA, -1, -1, -1, 0},
    {ORE_MAGMA, 21, 21, 9, 7, 4, 33, UNIFORM, 27, 36, -1, 0},
    {ORE_MAGMA, 22, kLast, 11, 7, 4, 33, UNIFORM, 27, 36, -1, 0},
    {ORE_DIAMOND_MEDIUM, 25, kLast, 19, 6, 2, 8, UNIFORM, -64, -4, -1, 0.5f},
    {ORE_IRON_MIDDLE, 22, kLast, 12, 6, 10, 9, TRIANGLE, -24, 56, -1, 0},
    {ORE_GOLD_NETHER, 19, 20, 13, 7, 10, 10, COUNT_RANGE, 10, 20, 128, 0},
    {ORE_GOLD_NETHER, 21, 21, 13, 7, 10, 10, UNIFORM, 10, 117, -1, 0},
    {ORE_GOLD_NETHER, 22, kLast, 19, 7, 10, 10, UNIFORM, 10, 117, -1, 0},
    {ORE_GRAVEL_NETHER, 19, 20, 11, 7, 2, 33, COUNT_RANGE, 5, 0, 37, 0},
    {ORE_GRAVEL_NETHER, 21, 21, 11, 7, 2, 33, UNIFORM, 5, 41, -1, 0},
    {ORE_GRAVEL_NETHER, 22, kLast, 17, 7, 2, 33, UNIFORM, 5, 41, -1, 0},
    {ORE_QUARTZ_NETHER, 16, 18, 7, 5, 16, 14, COUNT_RANGE, 10, 20, 128, 0},
    {ORE_QUARTZ_NETHER, 19, 20, 14, 7, 16, 14, COUNT_RANGE, 10, 20, 128, 0},
    {ORE_QUARTZ_NETHER, 21, 21, 14, 7, 16, 14, UNIFORM, 10, 117, -1, 0},
    {ORE_QUARTZ_NETHER, 22, kLast, 20, 7, 16, 14, UNIFORM, 10, 117, -1, 0},
    {ORE_REDSTONE, 16, 18, 8, 4, 8, 8, COUNT_RANGE, 0, 0, 16, 0},
    {ORE_REDSTONE, 19, 20, 8, 6, 8, 8, COUNT_RANGE, 0, 0, 16, 0},
    {ORE_REDSTONE, 21, 21, 10, 6, 8, 8, UNIFORM, 0, 15, -1, 0},
    {ORE_REDSTONE, 22, kLast, 16, 6, 4, 8, UNIFORM, -64, 15, -1, 0},
    {ORE_DEBRIS_SMALL, 19, 20, 16, 7, 1, 2, COUNT_RANGE, 8, 16, 128, 0},
    {ORE_DEBRIS_SMALL, 21, 21, 16, 7, 1, 2, UNIFORM, 8, 119, -1, 0},
    {ORE_DEBRIS_SMALL, 22, kLast, 22, 7, 1, 2, UNIFORM, 8, 119, -1, 1},
    {ORE_IRON_SMALL, 22, kLast, 13, 6, 10, 4, UNIFORM, -64, 72, -1, 0},
    {ORE_SOUL_SAND, 19, 20, 10, 7, 12, 12, COUNT_RANGE, 0, 0, 32, 0},
    {ORE_SOUL_SAND, 21, 21, 10, 7, 12, 12, UNIFORM, 0, 31, -1, 0},
    {ORE_SOUL_SAND, 22, kLast, 16, 7, 12, 12, UNIFORM, 0, 31, -1, 0},
    {ORE_TUFF, 21, 21, 5, 6, 1, 33, UNIFORM, 0, 16, -1, 0},
    {ORE_TUFF, 22, kLast, 8, 6, 2, 64, UNIFORM, -64, 0, -1, 0},
    {ORE_ANDESITE_UPPER, 22, kLast, 6, 6, 6, 64, UNIFORM, 64, 128, -1, 0},
    {ORE_COAL_UPPER, 22, kLast, 9, 6, 30, 17, UNIFORM, 136, 319, -1, 0},
    {ORE_DIORITE_UPPER, 22, kLast, 4, 6, 6, 64, UNIFORM, 64, 128, -1, 0},
    {ORE_GRANITE_UPPER, 22, kLast, 2, 6, 6, 64, UNIFORM, 64, 128, -1, 0},
    {ORE_IRON_UPPER, 22, kLast, 11, 6, 90, 9, TRIANGLE, 80, 384, -1, 0},
};
// clang-format on

// Salt indexes of seven nether types in versions 19 and 20, by biome: soul_sand_valley,
// crimson_forest, warped_forest, basalt_deltas.
struct NetherSalt {
    // byBiome holds the salt index for soul_sand_valley, crimson_forest, warped_forest and
    // basalt_deltas, in that order.
    int32_t type;
    int16_t byBiome[4];
};
// Used only for versions 19 and 20, and only when the version matched a band. Types absent from
// this table keep their band's salt.
const NetherSalt kNetherSalts[] = {
    {ORE_BLACKSTONE, {12, 9, 10, 12}},    {ORE_DEBRIS_LARGE, {15, 12, 13, 15}}, {ORE_MAGMA, {8, 6, 7, 11}},
    {ORE_GOLD_NETHER, {13, 10, 11, 13}},  {ORE_GRAVEL_NETHER, {11, 8, 9, 11}},  {ORE_QUARTZ_NETHER, {14, 11, 12, 14}},
    {ORE_DEBRIS_SMALL, {16, 13, 14, 16}},
};

// The switch covers every RuleKind value.
OreHeightFn ruleFn(RuleKind k) {
    switch (k) {
        case UNIFORM: return oreHeightUniform;
        case TRIANGLE: return oreHeightTriangle;
        case COUNT_RANGE: return oreHeightCountRange;
        case DEPTH_AVERAGE: return oreHeightDepthAverage;
        case EMERALD: return oreHeightEmerald;
        case MAGMA: return oreHeightMagma;
    }
    // Reached only for a value outside the enum.
    return oreHeightUniform;
}

// Types whose biome rule is the overworld membership test.
bool overworldRule(int32_t type) {
    // False for exactly the types that isViableOreBiome handles before its default case; every
    // other type gets its biomeInOverworld test. The two lists must change together.
    switch (type) {
        case ORE_BLACKSTONE: case ORE_GOLD_NETHER: case ORE_GRAVEL_NETHER: case ORE_QUARTZ_NETHER:
        case ORE_DEBRIS_LARGE: case ORE_MAGMA: case ORE_DEBRIS_SMALL: case ORE_GOLD_DELTAS: case ORE_QUARTZ_DELTAS:
        case ORE_SOUL_SAND: case ORE_CLAY: case ORE_EMERALD: case ORE_INFESTED: case ORE_GOLD_EXTRA:
        case ORE_COPPER_LARGE: return false;
        default: return true;
    }
}

// For these types count acts as a rarity: placeOreFeature makes one placement with chance 1/count
// and otherwise none. For example, ORE_ANDESITE_UPPER's count of 6 gives a 1-in-6 chance.
bool isRarityType(int32_t type) {
    return type == ORE_DIAMOND_LARGE || type == ORE_ANDESITE_UPPER || type == ORE_DIORITE_UPPER ||
           type == ORE_GRANITE_UPPER;
}

}  // namespace

// Fills out for the type and version. It answers 1 when a band covers the version, and 0 when the
// nearest band was used or the type is out of range; in the out-of-range case out stays all zero.
int32_t initOreFeatureConfig(int32_t type, int32_t version, int32_t biome, OreFeatureConfig* out) {
    // Zeroing first means an out-of-range type leaves no stale fields, including a null
    // heightRule.
    std::memset(out, 0, sizeof *out);
    if (uint32_t(type) >= uint32_t(kOreFeatureTypes)) return 0;
    // The band of the version, or else the nearest one (a record for an absent type).
    const OreBand* band = nullptr;
    const OreBand* nearest = nullptr;
    // Starts far above any real version gap, so the first band of the type always becomes nearest.
    int32_t nearestGap = 1 << 30;
    for (const OreBand& b : kBands) {
        if (b.type != type) continue;
        if (version >= b.vmin && version <= b.vmax) {
            band = &b;
            break;
        }
        // The distance from the version to the band's range. For example, ORE_COPPER at version 20
        // has a gap of 1 to band 21..21 and 2 to band 22..24, so band 21..21 is chosen and the
        // call answers 0.
        const int32_t gap = version < b.vmin ? b.vmin - version : version - b.vmax;
        // The comparison is strict, so on a tie the earlier band in the table is kept.
        if (gap < nearestGap) nearestGap = gap, nearest = &b;
    }
    const OreBand& b = band ? *band : *nearest;
    out->saltIndex = b.saltIndex;
    out->saltStep = b.saltStep;
    out->size = b.size;
    out->count = b.count;
    out->heightRule = ruleFn(b.rule);
    out->heightA = b.a;
    out->heightB = b.b;
    out->heightC = b.c;
    out->oreType = type;
    out->oreBlock = kTypes[type].block;
    out->discardChance = b.discard;
    ListKind list = kTypes[type].list;
    // Emerald may replace only stone up to version 20, and the full stone set afterwards.
    if (list == STONE_ONLY_TO_20) list = version <= 20 ? STONE_ONLY : STONE_SET;
    switch (list) {
        case STONE_ONLY: out->replaceable = kStoneOnly, out->replaceableCount = 1; break;
        case NETHERRACK: out->replaceable = kNetherrack, out->replaceableCount = 1; break;
        case NETHER_BASE: out->replaceable = kNetherBase, out->replaceableCount = 3; break;
        default: out->replaceable = kStoneSet, out->replaceableCount = 6; break;
    }
    // -1 marks a nether feature and 0 an overworld one, matching the values biomeDimension
    // answers.
    out->dimension = (list == NETHERRACK || list == NETHER_BASE) ? -1 : 0;
    // The byBiome index assumes these four biomes are consecutive in the enum, in the order of
    // NetherSalt's comment.
    if (band && (version == 19 || version == 20) && biome >= soul_sand_valley && biome <= basalt_deltas) {
        for (const NetherSalt& s : kNetherSalts)
            if (s.type == type) out->saltIndex = s.byBiome[biome - soul_sand_valley];
    }
    // A nearest-band record is still fully filled, but the 0 tells the caller the version has no
    // band of its own.
    return band ? 1 : 0;
}

// 1 for the end biomes, -1 for the nether biomes and 0 for every other biome.
int32_t biomeDimension(int32_t biome) {
    switch (biome) {
        case the_end: case small_end_islands: case end_midlands: case end_highlands: case end_barrens: return 1;
        case nether_wastes: case soul_sand_valley: case crimson_forest: case warped_forest: case basalt_deltas:
            return -1;
        default: return 0;
    }
}

// Answers 1 when the type may generate in the biome. Nether and special types test fixed biome
// sets; the remaining valid types only require an overworld biome of that version.
int32_t isViableOreBiome(int32_t version, int32_t type, int32_t biome) {
    switch (type) {
        case ORE_BLACKSTONE: case ORE_GOLD_NETHER: case ORE_GRAVEL_NETHER: case ORE_QUARTZ_NETHER:
            return biome == nether_wastes || biome == soul_sand_valley || biome == crimson_forest ||
                   biome == warped_forest;
        case ORE_DEBRIS_LARGE: case ORE_MAGMA: case ORE_DEBRIS_SMALL: return biomeDimension(biome) == -1;
        case ORE_GOLD_DELTAS: case ORE_QUARTZ_DELTAS: return biome == basalt_deltas;
        case ORE_SOUL_SAND: return biome == soul_sand_valley;
        case ORE_CLAY: return biome == lush_caves;
        case ORE_EMERALD: case ORE_INFESTED:
            switch (biome) {
                case mountains: case mountain_edge: case wooded_mountains: case gravelly_mountains:
                case modified_gravelly_mountains: case meadow: case grove: case snowy_slopes: case jagged_peaks:
                case frozen_peaks: case stony_peaks: case cherry_grove: return 1;
                default: return 0;
            }
        case ORE_GOLD_EXTRA:
            return biome == badlands || biome == wooded_badlands_plateau || biome == badlands_plateau ||
                   biome == eroded_badlands || biome == modified_wooded_badlands_plateau ||
                   biome == modified_badlands_plateau;
        // deep_dark qualifies only up to version 23.
        case ORE_COPPER_LARGE: return biome == dripstone_caves || (biome == deep_dark && version <= 23);
        default:
            // An out-of-range type reaches the default case, so it is reported here and answers 0.
            if (uint32_t(type) >= uint32_t(kOreFeatureTypes)) {
                std::fprintf(stderr, "isViableOreBiome: not implemented for ore type %d.\n", type);
                return 0;
            }
            // These are the types for which overworldRule is true.
            return biomeInOverworld(version, biome) ? 1 : 0;
    }
}

const char* oreFeatureName(int32_t type) {
    // The unsigned comparison also rejects negative values: -1 becomes 4294967295, which is far
    // past the table's end.
    return uint32_t(type) < uint32_t(kOreFeatureTypes) ? kFeatureNames[type] : nullptr;
}

const char* oreBlockName(int32_t block) {
    return uint32_t(block) < uint32_t(kOreBlocks) ? kBlockNames[block] : nullptr;
}

// ---- height rules ----

int32_t oreHeightUniform(VersionedRandom* r, int32_t a, int32_t b, int32_t) {
    // Inclusive range a..b, for example 0..79 from a + nextInt(80); when b < a the answer is a and
    // no draw is taken.
    if (b < a) return a;
    return a + versionedNextInt(r, b - a + 1);
}

int32_t oreHeightTriangle(VersionedRandom* r, int32_t a, int32_t b, int32_t) {
    if (b < a) return a;
    // A single draw is still taken, so the random stream advances even when the range is empty.
    if (b == a) {
        versionedNextInt(r, 1);
        return a;
    }
    // Two draws over the two halves of the span give a triangular spread. For example, -144..16
    // gives k = 160 and h = m = 80, so the result is -144 + (0..80) + (0..80), peaking at -64.
    const int32_t k = b - a, h = k >> 1, m = k - h;
    const int32_t first = versionedNextInt(r, m + 1);
    return a + first + versionedNextInt(r, h + 1);
}

int32_t oreHeightCountRange(VersionedRandom* r, int32_t a, int32_t b, int32_t c) {
    // The span is c - b, but the draw starts from a. Gold deltas' 10, 20, 128 gives 10 +
    // nextInt(108), which is 10..117, the same range as its version 21 uniform band.
    return a + versionedNextInt(r, c - b);
}

int32_t oreHeightDepthAverage(VersionedRandom* r, int32_t a, int32_t b, int32_t) {
    // Two draws centred on a with a half-width of b: lapis's 16, 16 gives 0 + (0..15) + (0..15),
    // which is 0..30.
    const int32_t first = versionedNextInt(r, b);
    return a - b + first + versionedNextInt(r, b);
}

// A fixed 4..31 that ignores the arguments; the version 21 uniform band uses the same range.
int32_t oreHeightEmerald(VersionedRandom* r, int32_t, int32_t, int32_t) { return 4 + versionedNextInt(r, 28); }

// A fixed 27..36 that ignores the arguments.
int32_t oreHeightMagma(VersionedRandom* r, int32_t, int32_t, int32_t) { return 27 + versionedNextInt(r, 10); }

// ---- placement ----

namespace {

int32_t drawHeight(const OreFeatureConfig* c, VersionedRandom* r) {
    // Some rules take two draws, so the call's position in the draw order matters.
    return c->heightRule(r, c->heightA, c->heightB, c->heightC);
}

// One single position at the origin's chunk: x, then y and z in the version's order.
Pos3 drawSingle(int32_t version, const OreFeatureConfig* c, VersionedRandom* r, int32_t x0, int32_t z0) {
    Pos3 p;
    p.x = x0 + versionedNextInt(r, 16);
    // Up to version 17 the height is drawn between x and z; later versions draw z before the
    // height.
    if (version <= 17) {
        p.y = drawHeight(c, r);
        p.z = z0 + versionedNextInt(r, 16);
    } else {
        p.z = z0 + versionedNextInt(r, 16);
        p.y = drawHeight(c, r);
    }
    return p;
}

// Approximate surface heights of the 1:4 cells around one chunk, each asked
// of the generator once; cells outside the window are asked every time.
struct SurfaceCells {
    // The window is 16 by 16 cells of 4 blocks. placeOreFeature starts it 6 cells before the
    // chunk, so it spans 24 blocks on either side of the chunk's 4 cells.
    static constexpr int32_t kSide = 16;
    int32_t x0 = 0, z0 = 0;
    float height[kSide * kSide];
    // Marks which cached heights are valid. It starts all false, so each cell is computed at most
    // once per chunk.
    bool known[kSide * kSide] = {};
};

// The floor of a cell's surface height; +infinity when the height cannot be
// had, which leaves the blob in rather than losing it.
float cellSurface(const BiomeGenerator* g, const SurfaceHeightNoise* surface, SurfaceCells* cells, int32_t cx,
                  int32_t cz) {
    // With no cache (cells null) the indexes are only computed; inWindow is then false and nothing
    // is stored.
    const int32_t i = cx - (cells ? cells->x0 : 0), j = cz - (cells ? cells->z0 : 0);
    const bool inWindow = cells && i >= 0 && j >= 0 && i < SurfaceCells::kSide && j < SurfaceCells::kSide;
    if (inWindow && cells->known[j * SurfaceCells::kSide + i]) return cells->height[j * SurfaceCells::kSide + i];
    float h = 0.0f;
    // A nonzero answer from approxSurfaceHeights counts as a failure, so the cell's height becomes
    // +infinity.
    h = approxSurfaceHeights(&h, nullptr, g, surface, cx, cz, 1, 1) != 0 ? HUGE_VALF : std::floor(h);
    if (inWindow) {
        cells->known[j * SurfaceCells::kSide + i] = true;
        cells->height[j * SurfaceCells::kSide + i] = h;
    }
    return h;
}

// Whether any column of the blob's box reaches minY. The test only asks
// whether one column qualifies, so each 1:4 cell is asked once.
bool boxReachesSurface(const BiomeGenerator* g, const SurfaceHeightNoise* surface, SurfaceCells* cells,
                       int32_t minX, int32_t minZ, int32_t q, int32_t minY) {
    // Outside the overworld a fixed height of 128 stands in for the surface, so only minY decides.
    if (g->dimension != 0) return 128 >= minY;
    // The cell range covers blocks minX..minX+q and minZ..minZ+q. For a size-64 blob whose origin
    // lies in the chunk, that is at most 4 cells before and 7 after the chunk's first cell, inside
    // the window.
    const int32_t cx0 = minX >> 2, cx1 = (minX + q) >> 2, cz0 = minZ >> 2, cz1 = (minZ + q) >> 2;
    for (int32_t cx = cx0; cx <= cx1; cx++)
        for (int32_t cz = cz0; cz <= cz1; cz++)
            if (cellSurface(g, surface, cells, cx, cz) >= float(minY)) return true;
    return false;
}

int32_t placeBlobs(const BiomeGenerator* g, const SurfaceHeightNoise* surface, SurfaceCells* cells,
                   const OreFeatureConfig* config, Pos3 origin, VersionedRandom* random, Pos3List* list);

// True when v - reach and v + reach both stay within int32; the check runs in 64 bits so it cannot
// overflow itself.
bool withinReach(int64_t v, int64_t reach) { return v - reach >= INT32_MIN && v + reach <= INT32_MAX; }

// The floor of a block coordinate, held within the int32 range.
int64_t blockFloor(double v) {
    const double f = std::floor(v);
    // The negated test also sends NaN to INT32_MIN.
    if (!(f > double(INT32_MIN))) return INT32_MIN;
    if (f > double(INT32_MAX)) return INT32_MAX;
    return int64_t(f);
}

}  // namespace

int32_t fillOreBlob(int32_t version, const OreFeatureConfig* config, VersionedRandom* random, double x1, double x2,
                    double z1, double z2, double y1, double y2, int32_t minX, int32_t minY, int32_t minZ, int32_t q,
                    int32_t r, Pos3List* list) {
    // World height limits by version; blocks outside [yLow, yHigh) are never appended.
    const int32_t yLow = version >= 22 ? -64 : 0, yHigh = version >= 22 ? 320 : 256;
    const int32_t n = config->size;
    // A size below 1 yields no ellipsoids and counts as success with nothing appended.
    if (n < 1) return 1;
    // The ellipsoid table and the box's de-duplication bits live on the stack
    // for every size the catalogue has (64 ellipsoids, a 26 x 14 x 26 box).
    double ellStack[64 * 4];
    std::vector<double> ellHeap;
    double* ell = ellStack;
    // Sizes above 64 move the table to the heap. Every size in kBands fits the stack array.
    if (n > 64) {
        ellHeap.resize(size_t(n) * 4);
        ell = ellHeap.data();
    }
    // The interpolation fraction is computed in float and then widened, so the centres follow
    // float rounding.
    const float step = 1.0f / float(n);
    for (int32_t i = 0; i < n; i++) {
        const float f = float(i) * step;
        const double fd = double(f);
        double* e = &ell[size_t(i) * 4];
        e[0] = x1 + fd * (x2 - x1);
        e[1] = y1 + fd * (y2 - y1);
        e[2] = z1 + fd * (z2 - z1);
        const double d = versionedNextDouble(random) * 0x1.0p53;
        // With d / 2^53 being the drawn double r, the radius is (r * (sin(f*pi) + 1) * n/16 + 1) /
        // 2. For n = 8 and i = 4, f = 0.5 and sin = 1, so the radius is (r + 1) / 2, between 0.5
        // and 1.
        e[3] = ((d * (std::sin(double(f * 3.1415927f)) + 1.0)) * (double(n) * 0.0625 * 0x1.0p-53) + 1.0) * 0.5;
    }
    // Removes every ellipsoid that lies wholly inside another by setting its radius to -1, so
    // later passes skip it.
    for (int32_t s = 0; s < n - 1; s++) {
        double* a = &ell[size_t(s) * 4];
        if (!(a[3] > 0.0)) continue;
        for (int32_t t = s + 1; t < n; t++) {
            double* b = &ell[size_t(t) * 4];
            // a is checked again because an earlier t may already have removed it.
            if (!(b[3] > 0.0) || !(a[3] > 0.0)) continue;
            const double dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
            const double dr = a[3] - b[3];
            // When the radius difference exceeds the distance between the centres (compared
            // squared), the smaller ellipsoid is contained. A positive dr means a is larger, so b
            // is removed.
            if (dr * dr > (dz * dz + dy * dy) + dx * dx) {
                if (dr > 0.0) b[3] = -1.0;
                else a[3] = -1.0;
            }
        }
    }
    // One bit per block of the q by r by q box; a non-positive product gives no bits.
    const int64_t boxBits = int64_t(q) * r * q > 0 ? int64_t(q) * r * q : 0;
    const size_t words = size_t((boxBits + 63) / 64);
    // 160 words hold 10240 bits, enough for the 26 x 14 x 26 box of size 64, which needs 9464 bits
    // in 148 words.
    uint64_t seenStack[160] = {};
    std::vector<uint64_t> seenHeap;
    uint64_t* seen = seenStack;
    if (words > std::size(seenStack)) {
        seenHeap.assign(words, 0);
        seen = seenHeap.data();
    }
    // The discard draw is only taken for a chance strictly between 0 and 1.
    const bool drawDiscard = config->discardChance > 0.0f && config->discardChance < 1.0f;
    for (int32_t i = 0; i < n; i++) {
        const double* e = &ell[size_t(i) * 4];
        const double rad = e[3];
        // Skips ellipsoids removed by the containment pass.
        if (rad < 0.0) continue;
        const double cx = e[0], cy = e[1], cz = e[2];
        // A non-finite centre or radius would make the bounds and loops meaningless, so such an
        // ellipsoid is skipped without placing anything.
        if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(cz) || !std::isfinite(rad)) continue;
        const double inv = 1.0 / rad;
        // Bounds in 64 bits and within the int32 range, so that a blob at the
        // edge of the coordinate range neither wraps nor loops without end.
        const int64_t xlo = std::max(blockFloor(cx - rad), int64_t(minX));
        const int64_t ylo = std::max(blockFloor(cy - rad), int64_t(minY));
        const int64_t zlo = std::max(blockFloor(cz - rad), int64_t(minZ));
        // Each upper bound is kept at least as high as its lower bound, so every range is
        // non-empty and has a clear end.
        const int64_t xhi = std::max(blockFloor(cx + rad), xlo);
        const int64_t yhi = std::max(blockFloor(cy + rad), ylo);
        const int64_t zhi = std::max(blockFloor(cz + rad), zlo);
        for (int64_t x = xlo; x <= xhi; x++) {
            const double tx = (double(x) + (0.5 - cx)) * inv;
            const double ex = tx * tx;
            // The x term alone already reaches 1, so no y or z in this slice can fall inside.
            if (ex >= 1.0) continue;
            for (int64_t y = ylo; y <= yhi; y++) {
                const double ty = (double(y) + (0.5 - cy)) * inv;
                const double ey = ty * ty + ex;
                // Out-of-height rows are skipped before the z loop, so they take no discard draw.
                if (ey >= 1.0 || y < yLow || y >= yHigh) continue;
                for (int64_t z = zlo; z <= zhi; z++) {
                    const double tz = (double(z) + (0.5 - cz)) * inv;
                    if (tz * tz + ey >= 1.0) continue;
                    const int64_t bx = x - minX, by = y - minY, bz = z - minZ;
                    // The lower bounds are clamped to minX, minY and minZ, so bx, by and bz are
                    // never negative; only the upper sides need a check before the bit lookup.
                    if (bx < q && by < r && bz < q) {
                        // The bit index is x-major, then y, then z: bx + by*q + bz*q*r.
                        const int64_t bit = bx + by * q + bz * int64_t(q) * r;
                        uint64_t& word = seen[size_t(bit >> 6)];
                        const uint64_t mask = uint64_t(1) << (bit & 63);
                        if (word & mask) continue;
                        word |= mask;
                    }
                    // This only advances the random state; the position is appended whether or not
                    // the discard chance would apply.
                    if (drawDiscard) versionedStep(random);
                    const Pos3 p{int32_t(x), int32_t(y), int32_t(z)};
                    // A failed append stops the fill at once and answers 0; positions appended so
                    // far stay in the list.
                    if (!appendPos3List(list, &p)) return 0;
                }
            }
        }
    }
    return 1;
}

int32_t placeOreBlobs(const BiomeGenerator* g, const SurfaceHeightNoise* surface, const OreFeatureConfig* config,
                      Pos3 origin, VersionedRandom* random, Pos3List* list) {
    // With no surface cache, every cell lookup asks the generator.
    return placeBlobs(g, surface, nullptr, config, origin, random, list);
}

namespace {

int32_t placeBlobs(const BiomeGenerator* g, const SurfaceHeightNoise* surface, SurfaceCells* cells,
                   const OreFeatureConfig* config, Pos3 origin, VersionedRandom* random, Pos3List* list) {
    const int32_t v = g->version;
    const int32_t type = config->oreType;
    // Everything a placement touches lies within this many blocks of its
    // origin; an origin closer than that to the edge of the int32 range is
    // refused rather than let its positions wrap.
    const int64_t reach = int64_t(std::ceil(double(config->size) * 0.25)) + 32;
    // reach is ceil(size / 4) + 32. For size 64 that is 48.
    if (!withinReach(origin.x, reach) || !withinReach(origin.y, reach) || !withinReach(origin.z, reach)) {
        std::fprintf(stderr, "ERR placeOreBlobs: origin (%d, %d, %d) too close to the edge of the coordinate range\n",
                     origin.x, origin.y, origin.z);
        return 0;
    }
    // Up to version 21, emerald places 3..8 single positions in the origin's chunk rather than a
    // blob.
    if (type == ORE_EMERALD && v <= 21) {
        const int32_t k = 3 + versionedNextInt(random, 6);
        for (int32_t i = 0; i < k; i++) {
            const Pos3 p = drawSingle(v, config, random, origin.x, origin.z);
            if (!appendPos3List(list, &p)) return 0;
        }
        return 1;
    }
    // An even chance of one single position and otherwise nothing; the draw is taken in both
    // cases.
    if (type == ORE_GOLD_LOWER) {
        if (versionedNextInt(random, 2) == 1) {
            const Pos3 p = drawSingle(v, config, random, origin.x, origin.z);
            if (!appendPos3List(list, &p)) return 0;
        }
        return 1;
    }
    // Debris scatters nextInt(size + 1) single positions around the origin. For ORE_DEBRIS_LARGE
    // with size 3 that is 0..3 positions.
    if (type == ORE_DEBRIS_LARGE || type == ORE_DEBRIS_SMALL) {
        const int32_t k = versionedNextInt(random, config->size + 1);
        for (int32_t i = 0; i < k; i++) {
            // The spread grows with the index up to 7, so the first position is the origin itself.
            const float t = float(i < 7 ? i : 7);
            int32_t d[3];
            for (int j = 0; j < 3; j++) {
                const float a = versionedNextFloat(random);
                const float b = versionedNextFloat(random);
                // The difference of two floats in [0,1) times t is rounded, so each offset lies in
                // -t..t.
                d[j] = int32_t(std::lround((a - b) * t));
            }
            const Pos3 p{origin.x + d[0], origin.y + d[1], origin.z + d[2]};
            if (!appendPos3List(list, &p)) return 0;
        }
        return 1;
    }
    // For size 33, g8 = 4.125, w = ceil(2.5625) = 3, cg = 5, q = 16 and r = 10, and the box starts
    // 8 blocks west and north of the origin and 5 blocks below it.
    const float g8 = float(config->size) * 0.125f;
    const int32_t w = int32_t(std::ceil((g8 + 1.0f) * 0.5f));
    // The segment's angle in [0, pi). Its endpoints lie g8 blocks either side of the origin.
    const float a = versionedNextFloat(random) * 3.1415927f;
    // Each end of the segment sits 0..2 blocks below the origin.
    const int32_t y1 = origin.y + versionedNextInt(random, 3) - 2;
    const int32_t y2 = origin.y + versionedNextInt(random, 3) - 2;
    const int32_t cg = int32_t(std::ceil(g8));
    const int32_t q = int32_t(2.0 * double(cg + w));
    // q is negative only for a negative size; that case places nothing and counts as success.
    if (q < 0) return 1;
    const int32_t minX = origin.x - w - cg, minZ = origin.z - w - cg, minY = origin.y - 2 - w;
    const int32_t r = 2 * w + 4;
    // A box lying wholly above the surface is skipped before fillOreBlob, so the ellipsoid draws
    // for it are never taken.
    if (!boxReachesSurface(g, surface, cells, minX, minZ, q, minY)) return 1;
    const double s = std::sin(double(a)), c = std::cos(double(a)), gd = double(g8);
    // The x ends use sine and the z ends cosine of the same angle, so the segment length is 2 *
    // g8.
    return fillOreBlob(v, config, random, origin.x + s * gd, origin.x - s * gd, origin.z + c * gd,
                       origin.z - c * gd, double(y1), double(y2), minX, minY, minZ, q, r, list);
}

}  // namespace

namespace {
// Blocks beyond a chunk's own that its placements may reach (the largest blob
// reaches 29).
constexpr int64_t kChunkReach = 64;
}  // namespace

int32_t placeOreFeature(Pos3List* out, const BiomeGenerator* g, const SurfaceHeightNoise* surface,
                        const OreFeatureConfig* config, int32_t chunkX, int32_t chunkZ) {
    const int32_t v = g->version;
    // The chunk's blocks and the reach of its blobs must stay inside the int32
    // range; a chunk nearer its edge is refused.
    const int64_t bx = int64_t(chunkX) * 16, bz = int64_t(chunkZ) * 16;
    // The chunk's blocks plus kChunkReach on every side must fit int32. A refused chunk leaves out
    // as an empty list and answers 0.
    if (bx - kChunkReach < INT32_MIN || bx + 15 + kChunkReach > INT32_MAX || bz - kChunkReach < INT32_MIN ||
        bz + 15 + kChunkReach > INT32_MAX) {
        *out = Pos3List{nullptr, 0, 0};
        std::fprintf(stderr, "ERR placeOreFeature: chunk (%d, %d) too close to the edge of the coordinate range\n",
                     chunkX, chunkZ);
        return 0;
    }
    const int32_t x0 = int32_t(bx), z0 = int32_t(bz);
    // The salt is added after the population seed, and wraps modulo 2^64 for negative salts.
    const uint64_t seed = populationSeed(v, g->seed, x0, z0) + uint64_t(int64_t(config->saltIndex)) +
                          uint64_t(int64_t(config->saltStep)) * 10000u;
    VersionedRandom random{};
    // Versions from 22 on use the xoroshiro generator and earlier versions the Java one.
    random.kind = v >= 22 ? VR_XOROSHIRO_JAVA : VR_JAVA;
    seedVersionedRandom(&random, seed);
    const int32_t type = config->oreType;
    // Every biome of an overworld generator belongs to the overworld, so the
    // types whose rule asks only that need no biome sample there.
    const bool anyBiomePasses = g->dimension == 0 && overworldRule(type);
    int32_t n = config->count;
    // A rarity type draws once here, before any origin, and makes at most one placement.
    if (isRarityType(type)) n = (1.0f / float(config->count)) > versionedNextFloat(&random) ? 1 : 0;
    // The initial capacity is n * (size * size / 4), at least 8 and at most 2^20. For example,
    // count 20 and size 9 give 20 * 20 = 400.
    const int64_t cap = std::max<int64_t>(8, int64_t(n) * ((int64_t(config->size) * config->size) >> 2));
    if (!createPos3List(out, int32_t(std::min<int64_t>(cap, 1 << 20)))) return 0;
    SurfaceCells cells;
    cells.x0 = (x0 >> 2) - 6;
    cells.z0 = (z0 >> 2) - 6;
    for (int32_t i = 0; i < n; i++) {
        Pos3 o;
        // These types start from the chunk's corner without drawing, because placeBlobs draws
        // their positions itself.
        if ((type == ORE_EMERALD && v <= 21) || type == ORE_GOLD_LOWER) {
            o = Pos3{x0, 0, z0};
        } else if (type == ORE_EMERALD || v >= 18) {
            // Emerald from version 22 on and every type from version 18 on draw x, z, then the
            // height.
            o.x = x0 + versionedNextInt(&random, 16);
            o.z = z0 + versionedNextInt(&random, 16);
            o.y = drawHeight(config, &random);
        } else {
            // Before version 18, the height is drawn between x and z.
            o.x = x0 + versionedNextInt(&random, 16);
            o.y = drawHeight(config, &random);
            o.z = z0 + versionedNextInt(&random, 16);
        }
        // Up to 1.14 the game decorates a chunk by the biome 8 blocks in from its
        // corner; the emeralds of saved 1.14 worlds follow that biome.
        const bool chunkBiome = type == ORE_EMERALD && v <= 17;
        // The origin's draws are taken before the biome test, so a rejected placement still
        // advances the stream exactly as an accepted one would before its blob.
        if (!anyBiomePasses && !isViableOreBiome(v, type,
                                                 chunkBiome ? sampleBiomeAt(g, 1, x0 + 8, 0, z0 + 8)
                                                            : sampleBiomeAt(g, 1, o.x, o.y, o.z)))
            continue;
        // A refused origin or a failed append ends the chunk with 0; out keeps the positions
        // gathered so far.
        if (!placeBlobs(g, surface, &cells, config, o, &random, out)) return 0;
    }
    return 1;
}
