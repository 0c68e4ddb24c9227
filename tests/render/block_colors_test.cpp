/*
 * Pins the map colours of block names and biome ids. block_map_color is checked through four
 * parameter sets: water shaded by y, names held directly in the table, names that borrow a colour
 * through suffix and prefix rules, and names that fall through to a grey taken from a hash of the
 * name. Further tests bound that grey, fix the table's size and distinct colour count, check
 * biome_color against its 0x505050 default, and show that rgb() stores red in the low byte.
 */
#include "render/block_colors.h"

#include <string>

#include <gtest/gtest.h>
#include "../support/case_name.h"

namespace qm {
namespace {

// One parameter: a block name, the y it sits at and the expected colour written as 0xRRGGBB.
struct NameCase {
    std::string name;
    int32_t y;
    uint32_t rrggbb;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class BlockMapColor : public ::testing::TestWithParam<NameCase> {};

// The y joins the test name only when it is non-zero, so the water cases at different depths get
// distinct names.
std::string name_case_name(const ::testing::TestParamInfo<NameCase>& info) {
    return test::case_name(info.param.name + (info.param.y != 0 ? " at y " + std::to_string(info.param.y) : ""));
}

TEST_P(BlockMapColor, GivesTheColour) {
    const auto& c = GetParam();
    EXPECT_EQ(block_map_color(c.name, c.y), rgb(c.rrggbb)) << c.name << " at y " << c.y;
}

// Water darkens with depth. Y 63 and above give 0x3F76FF, 62 gives 0x3D72F9, 50 gives 0x2546A3,
// and 40 and below all give 0x132360. INT32_MIN and INT32_MAX land on the two ends.
INSTANTIATE_TEST_SUITE_P(
    WaterByDepth, BlockMapColor,
    ::testing::Values(NameCase{"water", 62, 0x3D72F9}, NameCase{"water", 50, 0x2546A3},
                      NameCase{"water", 41, 0x142563}, NameCase{"water", 40, 0x132360},
                      NameCase{"water", 0, 0x132360}, NameCase{"water", -64, 0x132360},
                      NameCase{"water", 63, 0x3F76FF}, NameCase{"water", 200, 0x3F76FF},
                      NameCase{"water", INT32_MIN, 0x132360}, NameCase{"water", INT32_MAX, 0x3F76FF}),
    name_case_name);

INSTANTIATE_TEST_SUITE_P(
    TableEntries, BlockMapColor,
    ::testing::Values(NameCase{"grass_block", 0, 0x5F9F35}, NameCase{"short_grass", 0, 0x5FA232},
                      NameCase{"oak_leaves", 0, 0x3A5F24}, NameCase{"stone", 0, 0x707070},
                      NameCase{"air", 0, 0x000000}, NameCase{"cave_air", 0, 0x000000},
                      NameCase{"black_concrete", 0, 0x080A0F}, NameCase{"light_gray_terracotta", 0, 0x876B62},
                      NameCase{"magenta_wool", 0, 0xBD44B3}, NameCase{"stripped_cherry_log", 0, 0xDE9C9B},
                      NameCase{"pale_oak_planks", 0, 0xDED6C5}, NameCase{"yellow_poplar_leaves", 0, 0xCAA42C},
                      NameCase{"polished_cinnabar_wall", 0, 0xB0302A}, NameCase{"lava", 5, 0xC4500A},
                      NameCase{"terracotta", 0, 0x985E43}),
    name_case_name);

// Stairs, fence gates, buttons, trapdoors and doors take their wood's plank colour: oak gives
// 0xA2824E, and pale oak gives the 0xDED6C5 of pale_oak_planks. Dyed forms share one colour, e.g.
// red_concrete_powder, red_stained_glass_pane and red_carpet all give 0xA22623.
INSTANTIATE_TEST_SUITE_P(
    SuffixAndPrefixRules, BlockMapColor,
    ::testing::Values(
        NameCase{"oak_stairs", 0, 0xA2824E}, NameCase{"oak_fence_gate", 0, 0xA2824E},
        NameCase{"oak_button", 0, 0xA2824E}, NameCase{"oak_trapdoor", 0, 0xA2824E},
        NameCase{"birch_door", 0, 0xC4B37B}, NameCase{"crimson_stairs", 0, 0x653046},
        NameCase{"pale_oak_door", 0, 0xDED6C5}, NameCase{"iron_door", 0, 0xD8D8D8},
        NameCase{"iron_bars", 0, 0xD8D8D8}, NameCase{"copper_bulb", 0, 0xC47F5F},
        NameCase{"exposed_copper_grate", 0, 0xA17D67}, NameCase{"waxed_oxidized_copper_door", 0, 0x52A284},
        NameCase{"waxed_weathered_cut_copper_stairs", 0, 0x6C996E}, NameCase{"stone_brick_wall", 0, 0x737373},
        NameCase{"chiseled_stone_bricks", 0, 0x737373}, NameCase{"stone_stairs", 0, 0x707070},
        NameCase{"deepslate_brick_stairs", 0, 0x5C5C5E}, NameCase{"polished_blackstone_brick_slab", 0, 0x35303C},
        NameCase{"polished_blackstone_wall", 0, 0x302A37}, NameCase{"cut_sandstone", 0, 0xDCC894},
        NameCase{"cut_red_sandstone_slab", 0, 0xB3612A}, NameCase{"smooth_quartz_slab", 0, 0xE4E0DA},
        NameCase{"red_concrete_powder", 0, 0xA22623}, NameCase{"red_stained_glass_pane", 0, 0xA22623},
        NameCase{"red_carpet", 0, 0xA22623}, NameCase{"white_bed", 0, 0xE9ECEC},
        NameCase{"glass_pane", 0, 0xC8D8DE}, NameCase{"bamboo_fence", 0, 0x559620},
        NameCase{"waxed_copper_block", 0, 0xC47F5F}),
    name_case_name);

// Names with no entry and no rule get a hashed grey. "minecraft:stone" is among them, so no
// namespace is stripped here, and both "" and "waxed_" give 0x505050.
INSTANTIATE_TEST_SUITE_P(
    HashGreys, BlockMapColor,
    ::testing::Values(NameCase{"cherry_wood", 0, 0x7D7D7D}, NameCase{"tuff_bricks", 0, 0x707070},
                      NameCase{"white_candle", 0, 0x8D8D8D}, NameCase{"_wall", 0, 0x898989},
                      NameCase{"minecraft:stone", 0, 0x787878}, NameCase{"waxed_", 0, 0x505050},
                      NameCase{"", 0, 0x505050}),
    name_case_name);

TEST(BlockMapColor, GreysStayInTheirRangeAndWaterIsCaseSensitive) {
    // "Water" is not water: it gets a grey, whatever y says.
    const PackedColor c = block_map_color("Water", 62);
    EXPECT_EQ(red_of(c), green_of(c));
    EXPECT_EQ(red_of(c), blue_of(c));
    EXPECT_EQ(block_map_color("Water", 62), block_map_color("Water", -30));
    // A name whose hash is INT32_MIN still yields a grey in 50..9F; try many names.
    for (int i = 0; i < 5000; ++i) {
        const PackedColor g = block_map_color("unknown_block_" + std::to_string(i), 0);
        EXPECT_GE(red_of(g), 0x50);
        EXPECT_LE(red_of(g), 0x9F);
    }
}

TEST(BlockColorTable, HoldsEveryNameAndColour) {
    // 379 names share 260 colours. cherry_wood and stripped_oak_wood have no entry although
    // oak_wood does, which is why cherry_wood takes a hashed grey above.
    EXPECT_EQ(block_color_table_size(), 379u);
    EXPECT_EQ(block_color_distinct_colors(), 260u);
    EXPECT_FALSE(block_color_lookup("cherry_wood").has_value());
    EXPECT_FALSE(block_color_lookup("stripped_oak_wood").has_value());
    EXPECT_EQ(block_color_lookup("oak_wood"), rgb(0x8F7748));
    EXPECT_FALSE(block_color_lookup("minecraft:stone").has_value());
}

TEST(BiomeColor, TableAndDefaults) {
    // Negative ids, INT32_MIN, 189 and gaps such as 51, 127, 128 and 176 all give the 0x505050
    // default.
    const std::pair<int32_t, uint32_t> cases[] = {
        {0, 0x000070},  {188, 0xEB9234}, {189, 0x505050}, {-1, 0x505050}, {51, 0x505050},
        {127, 0x505050}, {1, 0x8DB360},  {50, 0x181870},  {129, 0xB6D052}, {161, 0x596651},
        {187, 0xC8B43C}, {INT32_MIN, 0x505050}, {176, 0x505050}, {128, 0x505050},
    };
    for (auto [id, color] : cases) EXPECT_EQ(biome_color(id), rgb(color)) << id;
    int own = 0;
    // Of the ids below kBiomeColorCount, exactly 92 have their own colour.
    for (int id = 0; id < kBiomeColorCount; ++id) own += biome_color(id) != rgb(0x505050);
    EXPECT_EQ(own, 92);
}

// 0x3F76FF read as RRGGBB packs with red in the low byte and blue in the third, giving 0xFF763F.
TEST(PackedColor, RedIsTheLowByte) { EXPECT_EQ(rgb(0x3F76FF), 0xFF763Fu); }

}  // namespace
}  // namespace qm
