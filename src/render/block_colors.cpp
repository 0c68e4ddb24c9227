/*
 * Maps block names and biome ids to packed map colours, using constexpr tables checked at compile
 * time and no mutable state. A block name is first looked up exactly: a per-length index narrows
 * the search to names of the same length, and a binary search runs among them. If that fails, a
 * known suffix is stripped and the base is retried with a few variant endings. block_map_color
 * also drops "waxed_" and one known prefix, shades water by depth, and falls back to a stable grey
 * derived from a hash of the name. Biome colours come from a dense table built from a sparse list,
 * with 505050 for every id the list omits.
 */
#include "render/block_colors.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace qm {

namespace {

// One table entry. The name is a view of a string literal, so the whole table can stay constexpr
// and needs no allocation.
struct NamedColor {
    std::string_view name;
    PackedColor color;
};

// The block colour table, sorted by name length and then by name, so a lookup only
// compares names of the right length.
constexpr NamedColor kBlockColors[] = {
    {"air", rgb(0x000000)},
    {"ice", rgb(0xA0B4FF)},
    {"mud", rgb(0x5F5854)},
    {"bell", rgb(0xFAD250)},
    {"bush", rgb(0x466E28)},
    {"clay", rgb(0xA4A8B8)},
    {"dirt", rgb(0x976D4D)},
    {"fern", rgb(0x5A9437)},
    {"kelp", rgb(0x3C8C3C)},
    {"lava", rgb(0xC4500A)},
    {"sand", rgb(0xDBCFA3)},
    {"snow", rgb(0xF9FEFE)},
    {"tuff", rgb(0x6F7061)},
    {"vine", rgb(0x417323)},
    {"chest", rgb(0x8C693C)},
    {"glass", rgb(0xC8D8DE)},
    {"grass", rgb(0x5FA232)},
    {"melon", rgb(0x649622)},
    {"poppy", rgb(0xDA2C2C)},
    {"sculk", rgb(0x0C242E)},
    {"stone", rgb(0x707070)},
    {"wheat", rgb(0xC3B950)},
    {"allium", rgb(0xB455C8)},
    {"azalea", rgb(0x5A7D37)},
    {"bamboo", rgb(0x559620)},
    {"barrel", rgb(0x8C693C)},
    {"basalt", rgb(0x4E4E52)},
    {"bricks", rgb(0x945E4A)},
    {"cactus", rgb(0x508232)},
    {"gravel", rgb(0xA29B9B)},
    {"podzol", rgb(0x815631)},
    {"sponge", rgb(0xC6C63E)},
    {"sulfur", rgb(0xE0CE4E)},
    {"bedrock", rgb(0x4B4B4B)},
    {"calcite", rgb(0xC6C7C2)},
    {"carrots", rgb(0xDC7823)},
    {"diorite", rgb(0xC8C8C8)},
    {"granite", rgb(0x995D4B)},
    {"oak_log", rgb(0x8F7748)},
    {"pumpkin", rgb(0xC67618)},
    {"andesite", rgb(0x888888)},
    {"blue_ice", rgb(0x6E96FF)},
    {"campfire", rgb(0x966432)},
    {"cauldron", rgb(0x46464A)},
    {"cave_air", rgb(0x000000)},
    {"cinnabar", rgb(0xB0302A)},
    {"coal_ore", rgb(0x555555)},
    {"farmland", rgb(0x8B6440)},
    {"gold_ore", rgb(0xD2C066)},
    {"iron_ore", rgb(0xAF948C)},
    {"lily_pad", rgb(0x347D34)},
    {"mycelium", rgb(0x8E768E)},
    {"oak_wood", rgb(0x8F7748)},
    {"obsidian", rgb(0x140F1E)},
    {"potatoes", rgb(0x509B3C)},
    {"red_sand", rgb(0xBB6525)},
    {"red_wool", rgb(0xA22623)},
    {"seagrass", rgb(0x328250)},
    {"void_air", rgb(0x000000)},
    {"beetroots", rgb(0x5A7832)},
    {"birch_log", rgb(0xC4BA88)},
    {"blue_wool", rgb(0x35399D)},
    {"bookshelf", rgb(0x96784B)},
    {"composter", rgb(0x825A32)},
    {"cyan_wool", rgb(0x158991)},
    {"dandelion", rgb(0xE6D200)},
    {"dead_bush", rgb(0xA8823A)},
    {"deepslate", rgb(0x646464)},
    {"dirt_path", rgb(0x9B7D4B)},
    {"end_stone", rgb(0xDCDEA5)},
    {"glowstone", rgb(0xF4D382)},
    {"gray_wool", rgb(0x3E4447)},
    {"hay_block", rgb(0xA58E12)},
    {"lapis_ore", rgb(0x4A80F0)},
    {"lime_wool", rgb(0x70B919)},
    {"pink_wool", rgb(0xED8DAC)},
    {"red_shrub", rgb(0x963422)},
    {"sandstone", rgb(0xDCC894)},
    {"soul_sand", rgb(0x6C5444)},
    {"soul_soil", rgb(0x604B3C)},
    {"straw_bed", rgb(0xBEA53C)},
    {"sunflower", rgb(0xFFD200)},
    {"acacia_log", rgb(0xA85C32)},
    {"birch_wood", rgb(0xC4BA88)},
    {"black_wool", rgb(0x141519)},
    {"blackstone", rgb(0x302A37)},
    {"bone_block", rgb(0xD2CEB2)},
    {"brown_wool", rgb(0x724728)},
    {"cave_vines", rgb(0x5A7832)},
    {"cherry_log", rgb(0xDE9C9B)},
    {"coal_block", rgb(0x121212)},
    {"copper_ore", rgb(0x7C9494)},
    {"cornflower", rgb(0x5064F0)},
    {"cut_copper", rgb(0xC47F5F)},
    {"fire_coral", rgb(0xA3232E)},
    {"gold_block", rgb(0xF4D230)},
    {"green_wool", rgb(0x546D1B)},
    {"horn_coral", rgb(0xD8C742)},
    {"iron_block", rgb(0xD8D8D8)},
    {"jungle_log", rgb(0x938559)},
    {"kelp_plant", rgb(0x3C8C3C)},
    {"large_fern", rgb(0x5A9437)},
    {"moss_block", rgb(0x5A7734)},
    {"mud_bricks", rgb(0x826448)},
    {"netherrack", rgb(0x6C1212)},
    {"oak_leaves", rgb(0x3A5F24)},
    {"oak_planks", rgb(0xA2824E)},
    {"packed_ice", rgb(0x8CA5F5)},
    {"packed_mud", rgb(0x785F42)},
    {"poplar_log", rgb(0xB2AC96)},
    {"prismarine", rgb(0x63AB9E)},
    {"sculk_vein", rgb(0x0C242E)},
    {"snow_block", rgb(0xF9FEFE)},
    {"spruce_log", rgb(0x553F26)},
    {"sugar_cane", rgb(0x5FA232)},
    {"tall_grass", rgb(0x5A9B2D)},
    {"terracotta", rgb(0x985E43)},
    {"tube_coral", rgb(0x3157CE)},
    {"white_wool", rgb(0xE9ECEC)},
    {"acacia_wood", rgb(0xA85C32)},
    {"blue_orchid", rgb(0x32BCE2)},
    {"brain_coral", rgb(0xCF5B9F)},
    {"coarse_dirt", rgb(0x846145)},
    {"cobblestone", rgb(0x767676)},
    {"diamond_ore", rgb(0x64DCD4)},
    {"emerald_ore", rgb(0x2DBE64)},
    {"frosted_ice", rgb(0x96AFFF)},
    {"glow_lichen", rgb(0x6E9682)},
    {"grass_block", rgb(0x5F9F35)},
    {"jungle_wood", rgb(0x938559)},
    {"lapis_block", rgb(0x2660B4)},
    {"leaf_litter", rgb(0x966E41)},
    {"magma_block", rgb(0xA4480E)},
    {"moss_carpet", rgb(0x5A7734)},
    {"orange_wool", rgb(0xF07613)},
    {"pink_petals", rgb(0xF5B2CD)},
    {"poplar_wood", rgb(0xB2AC96)},
    {"powder_snow", rgb(0xE4F0FC)},
    {"purple_wool", rgb(0x792AAC)},
    {"resin_block", rgb(0xE6781E)},
    {"resin_clump", rgb(0xE6781E)},
    {"rooted_dirt", rgb(0x8E6448)},
    {"sea_lantern", rgb(0xACDECF)},
    {"short_grass", rgb(0x5FA232)},
    {"shroomlight", rgb(0xF2AE4A)},
    {"spruce_wood", rgb(0x553F26)},
    {"sulfur_slab", rgb(0xE0CE4E)},
    {"sulfur_wall", rgb(0xE0CE4E)},
    {"torchflower", rgb(0xFFA514)},
    {"warped_stem", rgb(0x3A8E8C)},
    {"wildflowers", rgb(0xD2B45A)},
    {"yellow_wool", rgb(0xF8C527)},
    {"big_dripleaf", rgb(0x5F8C3C)},
    {"birch_leaves", rgb(0x506C37)},
    {"birch_planks", rgb(0xC4B37B)},
    {"bubble_coral", rgb(0xA1199F)},
    {"chorus_plant", rgb(0x5C3C5C)},
    {"copper_block", rgb(0xC47F5F)},
    {"copper_chest", rgb(0xC47F5F)},
    {"crimson_stem", rgb(0x943C5F)},
    {"dark_oak_log", rgb(0x4C3223)},
    {"firefly_bush", rgb(0x50732D)},
    {"magenta_wool", rgb(0xBD44B3)},
    {"mangrove_log", rgb(0x78352C)},
    {"pale_oak_log", rgb(0xBEBEAF)},
    {"purpur_block", rgb(0xA876A8)},
    {"quartz_block", rgb(0xE4E0DA)},
    {"red_concrete", rgb(0x8E2121)},
    {"red_mushroom", rgb(0xC83C32)},
    {"redstone_ore", rgb(0xC35050)},
    {"resin_bricks", rgb(0xE16E19)},
    {"smooth_stone", rgb(0x737373)},
    {"stone_bricks", rgb(0x737373)},
    {"sulfur_spike", rgb(0xD6C040)},
    {"tinted_glass", rgb(0xC8D8DE)},
    {"acacia_leaves", rgb(0x64801C)},
    {"acacia_planks", rgb(0xA85A32)},
    {"azalea_leaves", rgb(0x64803C)},
    {"bamboo_mosaic", rgb(0xC1AD52)},
    {"bamboo_planks", rgb(0xC1AD52)},
    {"blue_concrete", rgb(0x2D2F8F)},
    {"cactus_flower", rgb(0xE68296)},
    {"cherry_leaves", rgb(0xF8AAC8)},
    {"cherry_planks", rgb(0xE29B91)},
    {"chorus_flower", rgb(0x946994)},
    {"cinnabar_slab", rgb(0xB0302A)},
    {"cinnabar_wall", rgb(0xB0302A)},
    {"cyan_concrete", rgb(0x157788)},
    {"dark_oak_wood", rgb(0x4C3223)},
    {"diamond_block", rgb(0x60DEDA)},
    {"emerald_block", rgb(0x30C86C)},
    {"gray_concrete", rgb(0x373A3E)},
    {"jungle_leaves", rgb(0x307016)},
    {"jungle_planks", rgb(0xA07346)},
    {"lava_cauldron", rgb(0x46464A)},
    {"lime_concrete", rgb(0x5EA818)},
    {"mushroom_stem", rgb(0xC6C0AF)},
    {"nether_bricks", rgb(0x4E1216)},
    {"nether_portal", rgb(0x5A28B4)},
    {"pink_concrete", rgb(0xD5658E)},
    {"poplar_planks", rgb(0xD4C8A5)},
    {"potent_sulfur", rgb(0xECC628)},
    {"purpur_pillar", rgb(0xA876A8)},
    {"quartz_bricks", rgb(0xE4E0DA)},
    {"quartz_pillar", rgb(0xE4E0DA)},
    {"red_sandstone", rgb(0xB3612A)},
    {"smooth_basalt", rgb(0x4E4E52)},
    {"smooth_quartz", rgb(0xE4E0DA)},
    {"soul_campfire", rgb(0x966432)},
    {"spore_blossom", rgb(0xC86E8C)},
    {"spruce_leaves", rgb(0x284A28)},
    {"spruce_planks", rgb(0x735430)},
    {"sulfur_bricks", rgb(0xE0CE4E)},
    {"sulfur_stairs", rgb(0xE0CE4E)},
    {"tall_seagrass", rgb(0x328250)},
    {"trapped_chest", rgb(0x8C693C)},
    {"warped_hyphae", rgb(0x562C3E)},
    {"warped_nylium", rgb(0x167E86)},
    {"warped_planks", rgb(0x2B6863)},
    {"amethyst_block", rgb(0x9464C6)},
    {"ancient_debris", rgb(0x64443C)},
    {"black_concrete", rgb(0x080A0F)},
    {"brown_concrete", rgb(0x603B1F)},
    {"brown_mushroom", rgb(0x9B734B)},
    {"carved_pumpkin", rgb(0xC67618)},
    {"crafting_table", rgb(0x7D5F3C)},
    {"crimson_hyphae", rgb(0x5C181C)},
    {"crimson_nylium", rgb(0xC02A30)},
    {"crimson_planks", rgb(0x653046)},
    {"exposed_copper", rgb(0xA17D67)},
    {"fire_coral_fan", rgb(0xA3232E)},
    {"green_concrete", rgb(0x495B24)},
    {"horn_coral_fan", rgb(0xD8C742)},
    {"mangrove_roots", rgb(0x58442D)},
    {"poplar_sapling", rgb(0x963422)},
    {"raw_gold_block", rgb(0xDCB450)},
    {"raw_iron_block", rgb(0xC4A28A)},
    {"red_terracotta", rgb(0x903E30)},
    {"redstone_block", rgb(0xAA1A0A)},
    {"sculk_catalyst", rgb(0x14323C)},
    {"shelf_mushroom", rgb(0xCC8C48)},
    {"small_dripleaf", rgb(0x5F8C3C)},
    {"tall_dry_grass", rgb(0xBCA05A)},
    {"tube_coral_fan", rgb(0x3157CE)},
    {"water_cauldron", rgb(0x46464A)},
    {"white_concrete", rgb(0xCFD5D6)},
    {"blue_terracotta", rgb(0x4A3E5C)},
    {"brain_coral_fan", rgb(0xCF5B9F)},
    {"chiseled_copper", rgb(0xC47F5F)},
    {"chiseled_sulfur", rgb(0xE0CE4E)},
    {"cinnabar_bricks", rgb(0xB0302A)},
    {"cinnabar_stairs", rgb(0xB0302A)},
    {"crying_obsidian", rgb(0x260E42)},
    {"cyan_terracotta", rgb(0x585D5D)},
    {"dark_oak_leaves", rgb(0x285514)},
    {"dark_oak_planks", rgb(0x664426)},
    {"dark_prismarine", rgb(0x335B4B)},
    {"deepslate_tiles", rgb(0x5C5C5E)},
    {"dripstone_block", rgb(0x82736C)},
    {"gray_terracotta", rgb(0x3A2A24)},
    {"light_blue_wool", rgb(0x3AAFD9)},
    {"light_gray_wool", rgb(0x8E8E86)},
    {"lime_terracotta", rgb(0x667634)},
    {"mangrove_leaves", rgb(0x3C6C14)},
    {"mangrove_planks", rgb(0x8A3E37)},
    {"nether_gold_ore", rgb(0x8C4623)},
    {"netherite_block", rgb(0x403A41)},
    {"open_eyeblossom", rgb(0xE1DCA0)},
    {"orange_concrete", rgb(0xE06100)},
    {"oxidized_copper", rgb(0x52A284)},
    {"pale_moss_block", rgb(0xA0A596)},
    {"pale_oak_leaves", rgb(0xB2B6A6)},
    {"pale_oak_planks", rgb(0xDED6C5)},
    {"pink_terracotta", rgb(0xA14E4E)},
    {"polished_basalt", rgb(0x4E4E52)},
    {"polished_sulfur", rgb(0xE0CE4E)},
    {"purple_concrete", rgb(0x641F9C)},
    {"short_dry_grass", rgb(0xBCA05A)},
    {"yellow_concrete", rgb(0xF1AF15)},
    {"amethyst_cluster", rgb(0x9464C6)},
    {"black_terracotta", rgb(0x261610)},
    {"brown_terracotta", rgb(0x4E3424)},
    {"bubble_coral_fan", rgb(0xA1199F)},
    {"budding_amethyst", rgb(0x9464C6)},
    {"cave_vines_plant", rgb(0x5A7832)},
    {"deepslate_bricks", rgb(0x5C5C5E)},
    {"end_stone_bricks", rgb(0xDCDEA5)},
    {"fire_coral_block", rgb(0xA3232E)},
    {"flowering_azalea", rgb(0x6E8246)},
    {"green_terracotta", rgb(0x4C532A)},
    {"horn_coral_block", rgb(0xD8C742)},
    {"magenta_concrete", rgb(0xA9309F)},
    {"pale_moss_carpet", rgb(0xA0A596)},
    {"polished_diorite", rgb(0xC8C8C8)},
    {"polished_granite", rgb(0x995D4B)},
    {"raw_copper_block", rgb(0xBE6E50)},
    {"stripped_oak_log", rgb(0x8F7748)},
    {"sweet_berry_bush", rgb(0x3C5A2D)},
    {"tube_coral_block", rgb(0x3157CE)},
    {"weathered_copper", rgb(0x6C996E)},
    {"white_terracotta", rgb(0xD1B1A1)},
    {"big_dripleaf_stem", rgb(0x5F8C3C)},
    {"brain_coral_block", rgb(0xCF5B9F)},
    {"chiseled_cinnabar", rgb(0xB0302A)},
    {"closed_eyeblossom", rgb(0xBEBEB4)},
    {"cobbled_deepslate", rgb(0x646464)},
    {"gilded_blackstone", rgb(0x443A28)},
    {"mossy_cobblestone", rgb(0x6C7D5F)},
    {"nether_quartz_ore", rgb(0x843E34)},
    {"nether_wart_block", rgb(0x8A1414)},
    {"orange_terracotta", rgb(0xA25426)},
    {"pale_hanging_moss", rgb(0xA0A596)},
    {"pointed_dripstone", rgb(0x82736C)},
    {"polished_andesite", rgb(0x888888)},
    {"polished_cinnabar", rgb(0xB0302A)},
    {"prismarine_bricks", rgb(0x639C97)},
    {"purple_terracotta", rgb(0x7A4A58)},
    {"red_nether_bricks", rgb(0x60191E)},
    {"red_poplar_leaves", rgb(0x9E3820)},
    {"sulfur_brick_slab", rgb(0xE0CE4E)},
    {"sulfur_brick_wall", rgb(0xE0CE4E)},
    {"warped_wart_block", rgb(0x14B284)},
    {"yellow_terracotta", rgb(0xBC8523)},
    {"bubble_coral_block", rgb(0xA1199F)},
    {"chiseled_bookshelf", rgb(0x96784B)},
    {"deepslate_coal_ore", rgb(0x555555)},
    {"deepslate_gold_ore", rgb(0xD2C066)},
    {"deepslate_iron_ore", rgb(0xAF948C)},
    {"exposed_cut_copper", rgb(0xA17D67)},
    {"lily_of_the_valley", rgb(0xF0F5F0)},
    {"magenta_terracotta", rgb(0x96586C)},
    {"mossy_stone_bricks", rgb(0x6C7D5F)},
    {"red_mushroom_block", rgb(0xC33030)},
    {"stripped_birch_log", rgb(0xC4BA88)},
    {"cinnabar_brick_slab", rgb(0xB0302A)},
    {"cinnabar_brick_wall", rgb(0xB0302A)},
    {"deepslate_lapis_ore", rgb(0x4A80F0)},
    {"light_blue_concrete", rgb(0x2489C7)},
    {"light_gray_concrete", rgb(0x7D7D73)},
    {"oxidized_cut_copper", rgb(0x52A284)},
    {"stripped_acacia_log", rgb(0xA85C32)},
    {"stripped_cherry_log", rgb(0xDE9C9B)},
    {"stripped_jungle_log", rgb(0x938559)},
    {"stripped_poplar_log", rgb(0xB2AC96)},
    {"stripped_spruce_log", rgb(0x553F26)},
    {"sulfur_brick_stairs", rgb(0xE0CE4E)},
    {"brown_mushroom_block", rgb(0x947048)},
    {"deepslate_copper_ore", rgb(0x7C9494)},
    {"exposed_copper_chest", rgb(0xA17D67)},
    {"muddy_mangrove_roots", rgb(0x463A30)},
    {"orange_poplar_leaves", rgb(0xC06A1E)},
    {"polished_sulfur_slab", rgb(0xE0CE4E)},
    {"polished_sulfur_wall", rgb(0xE0CE4E)},
    {"powder_snow_cauldron", rgb(0x46464A)},
    {"reinforced_deepslate", rgb(0x58625A)},
    {"weathered_cut_copper", rgb(0x6C996E)},
    {"yellow_poplar_leaves", rgb(0xCAA42C)},
    {"chiseled_resin_bricks", rgb(0xE16E19)},
    {"cinnabar_brick_stairs", rgb(0xB0302A)},
    {"deepslate_diamond_ore", rgb(0x64DCD4)},
    {"deepslate_emerald_ore", rgb(0x2DBE64)},
    {"light_blue_terracotta", rgb(0x706C8A)},
    {"light_gray_terracotta", rgb(0x876B62)},
    {"oxidized_copper_chest", rgb(0x52A284)},
    {"stripped_dark_oak_log", rgb(0x4C3223)},
    {"stripped_mangrove_log", rgb(0x78352C)},
    {"deepslate_redstone_ore", rgb(0xC35050)},
    {"polished_cinnabar_slab", rgb(0xB0302A)},
    {"polished_cinnabar_wall", rgb(0xB0302A)},
    {"polished_sulfur_stairs", rgb(0xE0CE4E)},
    {"weathered_copper_chest", rgb(0x6C996E)},
    {"exposed_chiseled_copper", rgb(0xA17D67)},
    {"flowering_azalea_leaves", rgb(0x788A46)},
    {"oxidized_chiseled_copper", rgb(0x52A284)},
    {"polished_cinnabar_stairs", rgb(0xB0302A)},
    {"weathered_chiseled_copper", rgb(0x6C996E)},
    {"polished_blackstone_bricks", rgb(0x35303C)},
    {"chiseled_polished_blackstone", rgb(0x35303C)},
    {"cracked_polished_blackstone_bricks", rgb(0x35303C)},
};

// The static_assert pins the entry count, so adding or removing a name also means updating the
// number it checks.
constexpr size_t kBlockColorCount = std::size(kBlockColors);
static_assert(kBlockColorCount == 379);

// Checks at compile time that each entry is strictly after its predecessor in (length, name)
// order. Because !(a < b) also holds when a equals b, a duplicated name fails the build as well as
// a misplaced one.
constexpr bool sorted_by_length_then_name() {
    for (size_t i = 1; i < kBlockColorCount; ++i) {
        const auto& a = kBlockColors[i - 1].name;
        const auto& b = kBlockColors[i].name;
        if (a.size() > b.size() || (a.size() == b.size() && !(a < b))) return false;
    }
    return true;
}
static_assert(sorted_by_length_then_name());

// The longest table name has 34 characters. Lookups reject anything longer than this limit at
// once, and the index built below needs the limit plus two slots.
constexpr size_t kMaxNameLength = 40;

// For each name length, where its names begin in the table.
constexpr std::array<uint16_t, kMaxNameLength + 2> make_length_index() {
    // index[L] becomes the position of the first entry whose name has at least L characters, so
    // names of length L occupy [index[L], index[L+1]). For example, the three-letter names sit at
    // positions 0 to 2, so index[3] is 0 and index[4] is 3, while index[0] to index[2] are also 0.
    // Every position fits in uint16_t because the table has 379 entries.
    std::array<uint16_t, kMaxNameLength + 2> index{};
    size_t i = 0;
    // The loop runs one past kMaxNameLength, so a 40-character lookup still has an index[41] to
    // mark the end of its range.
    for (size_t len = 0; len <= kMaxNameLength + 1; ++len) {
        while (i < kBlockColorCount && kBlockColors[i].name.size() < len) ++i;
        index[len] = static_cast<uint16_t>(i);
    }
    return index;
}
constexpr auto kLengthIndex = make_length_index();
// If any name were longer than kMaxNameLength, entries would remain after index[41], this
// assertion would fail, and lookups of that name would read past the index.
static_assert(kLengthIndex[kMaxNameLength + 1] == kBlockColorCount, "a name is longer than kMaxNameLength");

std::optional<PackedColor> table_color(std::string_view name) {
    // This guard keeps name.size() + 1 within the index's 42 slots.
    if (name.size() > kMaxNameLength) return std::nullopt;
    const NamedColor* first = kBlockColors + kLengthIndex[name.size()];
    const NamedColor* last = kBlockColors + kLengthIndex[name.size() + 1];
    // The binary search is valid only within one length bucket, where names are in plain
    // lexicographic order. Across the whole table, the order is by length first.
    const NamedColor* it =
        std::lower_bound(first, last, name, [](const NamedColor& e, std::string_view n) { return e.name < n; });
    // lower_bound gives the first entry not less than the name, so an exact hit must still be
    // confirmed by equality. An empty range, such as a zero-length name, gives nullopt.
    if (it != last && it->name == name) return it->color;
    return std::nullopt;
}

// Only the first suffix the name ends with is ever tried, so a suffix must come before any shorter
// one it ends with. "_stained_glass_pane" has to precede "_pane", or "red_stained_glass_pane"
// would be cut to "red_stained_glass" and miss.
constexpr std::string_view kSuffixes[] = {
    "_stained_glass_pane", "_stained_glass", "_concrete_powder", "_stairs", "_slab", "_fence_gate",
    "_fence", "_wall", "_trapdoor", "_door", "_button", "_pressure_plate", "_grate", "_bulb",
    "_bars", "_carpet", "_bed", "_pane",
};
// The empty ending retries the stripped base itself before the longer forms. For example,
// "oak_stairs" has base "oak", which misses as "oak" and "oaks" and then hits as "oak_planks".
constexpr std::string_view kVariantEndings[] = {"", "s", "_planks", "_block", "_wool", "_concrete"};
// block_map_color strips at most one of these, and only before a name that missed on its own.
constexpr std::string_view kPrefixes[] = {"polished_", "smooth_", "cracked_", "chiseled_", "cut_"};

// Rounds half away from zero and clamps to a byte.
uint8_t to_channel(float v) {
    // std::round sends 31.5 to 32 and -0.5 to -1. Clamping before the cast keeps the float in the
    // byte's range, because converting an out-of-range float to an integer is undefined.
    const float r = std::round(v);
    return static_cast<uint8_t>(std::clamp(r, 0.0f, 255.0f));
}

// A stable grey for names the table does not reach: a Java-style string hash of the name.
PackedColor hash_grey(std::string_view name) {
    uint32_t h = 0;  // the signed hash, computed in wrapping unsigned arithmetic
    for (unsigned char c : name) h = h * 31u + c;
    // This takes the absolute value of the hash read as a signed 32-bit number. Doing it in
    // unsigned arithmetic means the most negative value maps to 0x80000000 without overflowing.
    const uint32_t magnitude = (h & 0x80000000u) ? 0u - h : h;
    // The grey level always falls in 80 to 159. For example, "ab" hashes to 97 * 31 + 98 = 3105,
    // and 3105 % 80 = 65 gives 145, which is 0x919191.
    const uint32_t g = 80u + magnitude % 80u;
    // Writing the same byte into the three lowest bytes gives a grey whatever the channel order of
    // PackedColor.
    return g | (g << 8) | (g << 16);
}

}  // namespace

// The colour keeps full strength at y 63 and above. Each block below that darkens it by 1/32, down
// to a floor of 0.3 that applies from y 40 downward, and blue is lifted by 28 after scaling. For
// example, 0x4080C0 at y 47 has d 16 and f 0.5, which gives red 32, green 64 and blue 96 + 28 =
// 124.
PackedColor water_map_color(uint32_t rrggbb, int32_t y) {
    const int64_t d = y < 63 ? int64_t{63} - y : 0;  // 64 bits: no overflow for the lowest y
    float f = static_cast<float>(d) * -0.03125f + 1.0f;
    // Without this floor, f would reach zero at d 32 and turn negative below it, and deep water
    // would become black.
    f = std::max(f, 0.3f);
    const uint8_t r = to_channel(static_cast<float>((rrggbb >> 16) & 0xFF) * f);
    const uint8_t g = to_channel(static_cast<float>((rrggbb >> 8) & 0xFF) * f);
    // Because the +28 is added after scaling, blue stays at least 28, and a bright blue channel
    // near the surface is clamped at 255.
    const uint8_t b = to_channel(static_cast<float>(rrggbb & 0xFF) * f + 28.0f);
    // The result stores red in the lowest byte and blue in the third, which reverses the byte
    // order of the rrggbb input.
    return PackedColor{r} | (PackedColor{g} << 8) | (PackedColor{b} << 16);
}

// Returns nullopt when neither the exact name nor any suffix variant is in the table. The caller
// decides the fallback.
std::optional<PackedColor> block_color_lookup(std::string_view name) {
    if (auto c = table_color(name)) return c;
    for (std::string_view suffix : kSuffixes) {
        if (!name.ends_with(suffix)) continue;
        // base keeps everything before the suffix, so "red_stained_glass_pane" gives "red", which
        // then hits as "red_wool".
        const std::string_view base = name.substr(0, name.size() - suffix.size());
        // 56 bytes are more than enough, because the checks below never let base plus ending
        // exceed 40 characters.
        std::array<char, kMaxNameLength + 16> buf;
        // Every ending adds zero or more characters, so a base that is already too long cannot
        // match any table name.
        if (base.size() > kMaxNameLength) return std::nullopt;  // no variant can be in the table
        std::copy(base.begin(), base.end(), buf.begin());
        for (std::string_view ending : kVariantEndings) {
            // A candidate longer than the table's longest name is skipped rather than looked up,
            // because table_color would reject it anyway.
            if (base.size() + ending.size() > kMaxNameLength) continue;
            std::copy(ending.begin(), ending.end(), buf.begin() + base.size());
            if (auto c = table_color(std::string_view(buf.data(), base.size() + ending.size()))) return c;
        }
        // Once a suffix matches, the search stops even when no variant is found. A name is never
        // retried with a later, shorter suffix.
        return std::nullopt;
    }
    return std::nullopt;
}

// The checks run in a fixed order: water, then "waxed_", then the full lookup, then one prefix,
// then the grey. Each step runs only when the earlier ones gave nothing.
PackedColor block_map_color(std::string_view name, int32_t y) {
    // Water is handled by name before any table lookup, and its colour depends on y. Every other
    // block ignores y.
    if (name == "water") return water_map_color(kWaterColor, y);
    // Only one leading "waxed_" is removed. Because the stripped name is also what the grey
    // fallback hashes, "waxed_x" and "x" always get the same colour.
    if (name.starts_with("waxed_")) name.remove_prefix(6);
    if (auto c = block_color_lookup(name)) return *c;
    // The remainder after a prefix goes through the full lookup again, suffixes included. For
    // example, "polished_deepslate_stairs" misses directly, because the base "polished_deepslate"
    // has no variant in the table. It then hits through "deepslate_stairs", whose base "deepslate"
    // is 646464.
    for (std::string_view prefix : kPrefixes) {
        if (name.starts_with(prefix)) {
            if (auto c = block_color_lookup(name.substr(prefix.size()))) return *c;
            break;  // the prefixes exclude one another
        }
    }
    // Names the tables cannot reach still get a colour that stays the same from run to run.
    return hash_grey(name);
}

namespace {

// A sparse entry of the biome list, expanded into the dense table below.
struct BiomeColor {
    int32_t id;
    PackedColor color;
};

// The biome ids with a colour of their own; every other id up to 188 is 505050.
constexpr BiomeColor kBiomeColors[] = {
    {0, rgb(0x000070)},  // ocean
    {1, rgb(0x8DB360)},  // plains
    {2, rgb(0xFA9418)},  // desert
    {3, rgb(0x606060)},  // mountains
    {4, rgb(0x056621)},  // forest
    {5, rgb(0x0B6659)},  // taiga
    {6, rgb(0x6B752F)},  // swamp
    {7, rgb(0x3C64F0)},  // river
    {8, rgb(0xB41E1E)},  // nether_wastes
    {9, rgb(0x8080FF)},  // the_end
    {10, rgb(0x0000AC)},  // frozen_ocean
    {11, rgb(0x64B4FF)},  // frozen_river
    {12, rgb(0xFFFFFF)},  // snowy_tundra
    {13, rgb(0xA0A0A0)},  // snowy_mountains
    {14, rgb(0x9650B4)},  // mushroom_fields
    {15, rgb(0x783C96)},  // mushroom_field_shore
    {16, rgb(0xFADE55)},  // beach
    {17, rgb(0xD25F12)},  // desert_hills
    {18, rgb(0x22551C)},  // wooded_hills
    {19, rgb(0x167062)},  // taiga_hills
    {20, rgb(0x72789A)},  // mountain_edge
    {21, rgb(0x537B09)},  // jungle
    {22, rgb(0x446607)},  // jungle_hills
    {23, rgb(0x304C05)},  // jungle_edge
    {24, rgb(0x070891)},  // deep_ocean
    {25, rgb(0x828282)},  // stone_shore
    {26, rgb(0xFAFAF5)},  // snowy_beach
    {27, rgb(0x22551C)},  // birch_forest
    {28, rgb(0x3B6435)},  // birch_forest_hills
    {29, rgb(0x1D4A18)},  // dark_forest
    {30, rgb(0x3A5C50)},  // snowy_taiga
    {31, rgb(0x24352F)},  // snowy_taiga_hills
    {32, rgb(0x596651)},  // giant_tree_taiga
    {33, rgb(0x454F3E)},  // giant_tree_taiga_hills
    {34, rgb(0x484848)},  // wooded_mountains
    {35, rgb(0xBDB25F)},  // savanna
    {36, rgb(0xA79D64)},  // savanna_plateau
    {37, rgb(0xD94515)},  // badlands
    {38, rgb(0xB09765)},  // wooded_badlands_plateau
    {39, rgb(0x401109)},  // badlands_plateau
    {40, rgb(0xAAAAFF)},  // small_end_islands
    {41, rgb(0x64C864)},  // end_midlands
    {42, rgb(0x3C963C)},  // end_highlands
    {43, rgb(0x505096)},  // end_barrens
    {44, rgb(0x0000C8)},  // warm_ocean
    {45, rgb(0x0000B4)},  // lukewarm_ocean
    {46, rgb(0x181898)},  // cold_ocean
    {47, rgb(0x00328C)},  // deep_warm_ocean
    {48, rgb(0x000078)},  // deep_lukewarm_ocean
    {49, rgb(0x0A0A55)},  // deep_cold_ocean
    {50, rgb(0x181870)},  // deep_frozen_ocean
    {129, rgb(0xB6D052)},  // sunflower_plains
    {130, rgb(0xD27812)},  // desert_lakes
    {131, rgb(0x507050)},  // gravelly_mountains
    {132, rgb(0x78AA3C)},  // flower_forest
    {133, rgb(0x004D36)},  // taiga_mountains
    {134, rgb(0x606A25)},  // swamp_hills
    {140, rgb(0xB0C0C0)},  // ice_spikes
    {149, rgb(0x446607)},  // modified_jungle
    {151, rgb(0x304C05)},  // modified_jungle_edge
    {155, rgb(0x31622C)},  // tall_birch_forest
    {156, rgb(0x457341)},  // tall_birch_hills
    {157, rgb(0x40511A)},  // dark_forest_hills
    {158, rgb(0x24352F)},  // snowy_taiga_mountains
    {160, rgb(0x596651)},  // giant_spruce_taiga
    {161, rgb(0x596651)},  // giant_spruce_taiga_hills
    {162, rgb(0x505046)},  // modified_gravelly_mountains
    {163, rgb(0xA79D64)},  // shattered_savanna
    {164, rgb(0xA79D64)},  // shattered_savanna_plateau
    {165, rgb(0xD94515)},  // eroded_badlands
    {166, rgb(0xB09765)},  // modified_wooded_badlands_plateau
    {167, rgb(0x401109)},  // modified_badlands_plateau
    {168, rgb(0x537B09)},  // bamboo_jungle
    {169, rgb(0x386407)},  // bamboo_jungle_hills
    {170, rgb(0x506482)},  // soul_sand_valley
    {171, rgb(0xBE3232)},  // crimson_forest
    {172, rgb(0x1AA09D)},  // warped_forest
    {173, rgb(0x525252)},  // basalt_deltas
    {174, rgb(0x785A3C)},  // dripstone_caves
    {175, rgb(0x50A050)},  // lush_caves
    {177, rgb(0xA9C770)},  // meadow
    {178, rgb(0x326446)},  // grove
    {179, rgb(0xD2EBE1)},  // snowy_slopes
    {180, rgb(0x64646E)},  // jagged_peaks
    {181, rgb(0xAAC8D7)},  // frozen_peaks
    {182, rgb(0x6E5F50)},  // stony_peaks
    {183, rgb(0x080E18)},  // deep_dark
    {184, rgb(0x38855A)},  // mangrove_swamp
    {185, rgb(0xE164A0)},  // cherry_grove
    {186, rgb(0xC3CDB4)},  // pale_garden
    {187, rgb(0xC8B43C)},  // sulfur_caves
    {188, rgb(0xEB9234)},  // dappled_forest
};

// The table is filled with 505050 first, so every id missing from the list keeps that grey. Each
// listed id then overwrites its own slot, and a later entry for the same id would win.
constexpr std::array<PackedColor, kBiomeColorCount> make_biome_table() {
    std::array<PackedColor, kBiomeColorCount> table{};
    table.fill(rgb(0x505050));
    for (const BiomeColor& e : kBiomeColors) table[static_cast<size_t>(e.id)] = e.color;
    return table;
}
constexpr auto kBiomeTable = make_biome_table();

}  // namespace

// The cast to unsigned lets one comparison reject both large and negative ids. For example, -1
// becomes 0xFFFFFFFF, which gets the same 505050 as an unlisted id.
PackedColor biome_color(int32_t id) {
    const uint32_t i = static_cast<uint32_t>(id);
    if (i >= kBiomeColorCount) return rgb(0x505050);
    return kBiomeTable[i];
}

// Reports the number of named entries, 379, which is the count the static_assert above pins.
size_t block_color_table_size() { return kBlockColorCount; }

// Counts distinct colour values, so names that share a colour, such as "oak_log" and "oak_wood",
// count once. A fresh set is built on every call.
size_t block_color_distinct_colors() {
    std::set<PackedColor> colors;
    for (const auto& e : kBlockColors) colors.insert(e.color);
    return colors.size();
}

}  // namespace qm
