// Chunks saved before 1.18: numeric block and biome ids, palettes whose entries cross word
// boundaries before 1.16, chunk-wide biome arrays, and block queries on worlds of those
// versions.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "world/block_at.h"
#include "world/chunk_columns.h"
#include "world/legacy_ids.h"
#include "world/nbt.h"
#include "world/world_commands.h"
#include "world_test_support.h"

namespace qm {
namespace {

using test::NbtWriter;

struct BlockId {
    std::uint32_t id, data;
    const char* name;
};
void PrintTo(const BlockId& b, std::ostream* os) { *os << b.id << ":" << b.data; }

class LegacyBlockNames : public ::testing::TestWithParam<BlockId> {};

TEST_P(LegacyBlockNames, NameTheGamesBlock) {
    EXPECT_EQ(legacy_block_name(GetParam().id, GetParam().data), GetParam().name);
}

// The blocks that make up the surface of the old region files of the fixtures, and the ones
// whose data value selects the kind.
INSTANTIATE_TEST_SUITE_P(
    Table, LegacyBlockNames,
    ::testing::Values(BlockId{0, 0, "air"}, BlockId{1, 0, "stone"}, BlockId{1, 1, "granite"}, BlockId{1, 3, "diorite"},
                      BlockId{1, 5, "andesite"}, BlockId{2, 0, "grass_block"}, BlockId{3, 0, "dirt"},
                      BlockId{3, 2, "podzol"}, BlockId{7, 0, "bedrock"}, BlockId{8, 6, "water"},
                      BlockId{9, 0, "water"}, BlockId{11, 0, "lava"}, BlockId{12, 0, "sand"},
                      BlockId{12, 1, "red_sand"}, BlockId{13, 0, "gravel"}, BlockId{17, 1, "spruce_log"},
                      BlockId{17, 14, "birch_wood"}, BlockId{18, 9, "spruce_leaves"},  // decay bit set
                      BlockId{18, 10, "birch_leaves"}, BlockId{161, 1, "dark_oak_leaves"},
                      BlockId{162, 4, "acacia_log"}, BlockId{24, 0, "sandstone"}, BlockId{31, 1, "grass"},
                      BlockId{31, 2, "fern"}, BlockId{35, 14, "red_wool"}, BlockId{37, 0, "dandelion"},
                      BlockId{38, 0, "poppy"}, BlockId{38, 8, "oxeye_daisy"}, BlockId{43, 8, "smooth_stone"},
                      BlockId{44, 13, "stone_brick_slab"}, BlockId{78, 0, "snow"}, BlockId{79, 0, "ice"},
                      BlockId{80, 0, "snow_block"}, BlockId{82, 0, "clay"}, BlockId{83, 0, "sugar_cane"},
                      BlockId{86, 2, "carved_pumpkin"}, BlockId{99, 10, "mushroom_stem"},
                      BlockId{100, 14, "red_mushroom_block"}, BlockId{106, 8, "vine"}, BlockId{111, 0, "lily_pad"},
                      BlockId{159, 1, "orange_terracotta"}, BlockId{172, 0, "terracotta"},
                      BlockId{174, 0, "packed_ice"}, BlockId{175, 3, "large_fern"}, BlockId{208, 0, "dirt_path"},
                      BlockId{235, 0, "white_glazed_terracotta"}, BlockId{250, 0, "black_glazed_terracotta"},
                      BlockId{251, 15, "black_concrete"}, BlockId{253, 0, "air"}, BlockId{300, 0, "air"}),
    [](const ::testing::TestParamInfo<BlockId>& i) {
        return std::to_string(i.param.id) + "_" + std::to_string(i.param.data) + "_" + i.param.name;
    });

TEST(LegacyBiomeNames, TodaysNamesAndNoneForUnknownIds) {
    const std::pair<std::int32_t, const char*> table[] = {
        {0, "ocean"},          {1, "plains"},         {3, "windswept_hills"},      {12, "snowy_plains"},
        {16, "beach"},         {24, "deep_ocean"},    {32, "old_growth_pine_taiga"}, {130, "desert"},
        {163, "windswept_savanna"}, {175, "lush_caves"}, {51, ""}, {176, ""}, {255, ""}, {-1, ""},
    };
    for (const auto& [id, name] : table) EXPECT_EQ(legacy_biome_name(id), name) << id;
}

// ---- hand-made chunks of the older layouts ----

// Packs values of `bits` bits back to back, entries crossing word boundaries.
std::vector<std::int64_t> pack_spanning(const std::vector<std::uint64_t>& values, int bits) {
    std::vector<std::int64_t> out((values.size() * static_cast<std::size_t>(bits) + 63) / 64, 0);
    for (std::size_t i = 0; i < values.size(); ++i)
        for (int j = 0; j < bits; ++j)
            if ((values[i] >> j) & 1) {
                const std::size_t k = i * static_cast<std::size_t>(bits) + static_cast<std::size_t>(j);
                out[k / 64] = static_cast<std::int64_t>(static_cast<std::uint64_t>(out[k / 64]) | (std::uint64_t{1} << (k % 64)));
            }
    return out;
}

NbtValue parsed(const NbtWriter& w) { return parse_nbt(w.bytes).value(); }

TEST(PalettedChunks, EntriesCrossWordsBeforeTheDataVersionOf116) {
    // 17 names: 5-bit entries. Entry 12 (x 12 of the bottom row) is 16 and takes bits 60..64,
    // across the first two words.
    std::vector<std::string> names = {"minecraft:air"};
    for (int i = 1; i <= 16; ++i) names.push_back("minecraft:b" + std::to_string(i));
    std::vector<std::uint64_t> values(4096, 0);
    values[12] = 16;
    const auto words = pack_spanning(values, 5);
    struct Case {
        int data_version;
        const char* block;
    };
    // Read as whole entries per word, entry 12 is the first of the second word: 16 >> 4 = 1.
    for (const Case c : {Case{1976, "b16"}, Case{2526, "b16"}, Case{2527, "b1"}, Case{2586, "b1"}}) {
        NbtWriter w;
        w.root().int_("DataVersion", c.data_version).compound("Level").string_("Status", "full");
        w.list("Sections", 10, 1).byte_("Y", 0).list("Palette", 10, 17);
        for (const auto& n : names) w.string_("Name", n).end();
        w.long_array("BlockStates", words).end();
        w.end().end();
        const auto cols = parse_chunk_columns(parsed(w), {});
        ASSERT_EQ(cols.size(), 256u) << c.data_version;
        EXPECT_EQ(cols[12].block, c.block) << c.data_version;
        EXPECT_EQ(cols[12].y, 0) << c.data_version;  // these worlds start at y 0
        EXPECT_TRUE(cols[11].block.empty()) << c.data_version;
    }
}

TEST(PalettedChunks, HeightmapsAsStoredInEachPacking) {
    // Column 7 is 5 high (top block at y 4); a full section of stone lies below y 16.
    std::vector<std::uint64_t> heights(256, 16);
    heights[7] = 5;
    struct Case {
        int data_version;
        std::vector<std::int64_t> words;
    };
    const Case cases[] = {{1976, pack_spanning(heights, 9)}};
    for (const Case& c : cases) {
        for (bool hide : {false, true}) {
            NbtWriter w;
            w.root().int_("DataVersion", c.data_version).compound("Level");
            w.compound("Heightmaps").long_array(hide ? "OCEAN_FLOOR" : "MOTION_BLOCKING", c.words).end();
            w.list("Sections", 10, 1).byte_("Y", 0).list("Palette", 10, 1).string_("Name", "minecraft:stone").end();
            w.end().end().end();
            const auto cols = parse_chunk_columns(parsed(w), ColumnOptions{hide, false, 0, -40, 40});
            ASSERT_EQ(cols.size(), 256u);
            EXPECT_EQ(cols[7].y, 4) << c.data_version << " hide " << hide;
            EXPECT_EQ(cols[8].y, 15) << c.data_version << " hide " << hide;
        }
    }
    // 36 words are the whole map only with entries crossing words.
    NbtWriter w;
    w.root().int_("DataVersion", 2586).compound("Level");
    w.compound("Heightmaps").long_array("MOTION_BLOCKING", pack_spanning(heights, 9)).end();
    w.list("Sections", 10, 1).byte_("Y", 0).list("Palette", 10, 1).string_("Name", "minecraft:stone").end();
    w.end().end().end();
    const auto cols = parse_chunk_columns(parsed(w), {});
    ASSERT_EQ(cols.size(), 256u);
    EXPECT_EQ(cols[7].y, 15);  // not usable: the downward scan finds the section's top
}

// A chunk of numeric ids: one section per entry of `sections` (Y, and block/data per index).
struct NumericSpec {
    std::int8_t y;
    std::vector<std::pair<std::size_t, std::pair<int, int>>> blocks;  // index -> (id, data)
};

NbtValue numeric_chunk(const std::vector<NumericSpec>& sections, const std::vector<std::int8_t>& biomes) {
    NbtWriter w;
    w.root().compound("Level");
    w.list("Sections", 10, static_cast<std::int32_t>(sections.size()));
    for (const auto& s : sections) {
        std::vector<std::uint8_t> blocks(4096, 0), add(2048, 0), data(2048, 0);
        for (const auto& [i, b] : s.blocks) {
            blocks[i] = static_cast<std::uint8_t>(b.first & 255);
            const auto nib = [i](std::vector<std::uint8_t>& a, int v) {
                a[i / 2] = static_cast<std::uint8_t>(i % 2 ? (a[i / 2] & 0x0F) | (v << 4) : (a[i / 2] & 0xF0) | v);
            };
            nib(add, b.first >> 8);
            nib(data, b.second);
        }
        w.byte_("Y", s.y);
        for (const auto& [key, arr] : {std::pair{"Blocks", &blocks}, std::pair{"Add", &add}, std::pair{"Data", &data}}) {
            w.tag(7, key).i32(static_cast<std::int32_t>(arr->size()));
            w.bytes.insert(w.bytes.end(), arr->begin(), arr->end());
        }
        w.end();
    }
    if (!biomes.empty()) {
        w.tag(7, "Biomes").i32(static_cast<std::int32_t>(biomes.size()));
        for (auto b : biomes) w.u8(static_cast<std::uint8_t>(b));
    }
    w.end().end();
    return parse_nbt(w.bytes).value();
}

constexpr std::size_t at(int x, int y, int z) { return static_cast<std::size_t>((y & 15) * 256 + z * 16 + x); }

TEST(NumericChunks, BlocksDataAddAndTallPlants) {
    std::vector<std::int8_t> biomes(256, 1);
    biomes[1] = 24;
    biomes[2] = -1;  // not generated yet
    const auto root = numeric_chunk(
        {
            {4, {{at(0, 64, 0), {2, 0}},      // grass on top at y 64
                 {at(1, 64, 0), {35, 14}},    // odd index: the high nibble of its data byte
                 {at(2, 70, 0), {12, 1}},
                 {at(3, 79, 0), {175, 3}},    // large fern, lower half at the top of section 4
                 {at(4, 64, 0), {12, 0}},
                 {at(5, 76, 0), {175, 10}}}},  // an upper half with no lower half below
            {5, {{at(3, 80, 0), {175, 10}},    // its upper half at the bottom of section 5
                 {at(4, 81, 0), {0, 0}},
                 {at(4, 80, 0), {1, 0}},
                 {at(6, 80, 0), {0, 0}}}},
            {5, {{at(3, 80, 0), {175, 10}},    // the same Y again: this one counts
                 {at(4, 80, 0), {256 + 1, 0}}}},  // an id the game never had: air
        },
        biomes);
    const auto cols = parse_chunk_columns(root, {});
    ASSERT_EQ(cols.size(), 256u);
    struct Want {
        int x;
        const char* block;
        int y;
        const char* biome;
    };
    for (const Want& k : {Want{0, "grass_block", 64, "plains"}, Want{1, "red_wool", 64, "deep_ocean"},
                          Want{2, "red_sand", 70, ""}, Want{3, "large_fern", 80, "plains"},
                          Want{4, "sand", 64, "plains"}, Want{5, "tall_grass", 76, "plains"}}) {
        EXPECT_EQ(cols[static_cast<std::size_t>(k.x)].block, k.block) << k.x;
        EXPECT_EQ(cols[static_cast<std::size_t>(k.x)].y, k.y) << k.x;
        EXPECT_EQ(cols[static_cast<std::size_t>(k.x)].biome, k.biome) << k.x;
    }
    EXPECT_TRUE(cols[6].block.empty());
}

TEST(NumericChunks, ChunkWideBiomeArrays) {
    // From 1.15: 4x4x4 cells in layers of 16, from y 0; above the stored layers the top one.
    std::vector<std::int32_t> cells(1024, 1);
    cells[16 * 16 + 0] = 24;  // layer of y 64..67, cell x 0..3, z 0..3
    cells[63 * 16 + 1] = 4;   // top layer (y 252..255), cell x 4..7, z 0..3
    for (int y : {64, 255}) {
        NbtWriter w;
        w.root().int_("DataVersion", 2586).compound("Level");
        w.int_array("Biomes", cells);
        w.list("Sections", 10, 1).byte_("Y", static_cast<std::int8_t>(y >> 4)).list("Palette", 10, 1);
        w.string_("Name", "minecraft:stone").end().end().end().end();
        const auto cols = parse_chunk_columns(parsed(w), {});
        ASSERT_EQ(cols.size(), 256u);
        const int top = (y >> 4) * 16 + 15;
        EXPECT_EQ(cols[0].biome, top < 68 ? "deep_ocean" : "plains") << y;
        EXPECT_EQ(cols[5].biome, top >= 252 ? "forest" : "plains") << y;
    }
    // 1.13 and 1.14: one int per column.
    NbtWriter w;
    w.root().int_("DataVersion", 1976).compound("Level");
    std::vector<std::int32_t> columns(256, 16);
    columns[17] = 7;
    w.int_array("Biomes", columns);
    w.list("Sections", 10, 1).byte_("Y", 0).list("Palette", 10, 1).string_("Name", "minecraft:sand").end().end().end().end();
    const auto cols = parse_chunk_columns(parsed(w), {});
    ASSERT_EQ(cols.size(), 256u);
    EXPECT_EQ(cols[0].biome, "beach");
    EXPECT_EQ(cols[17].biome, "river");
}

// ---- block queries on worlds saved before 1.18 ----

TEST(BlockAtOldWorlds, AnswersTheTopBlock) {
    struct Case {
        const char* world;
        std::int32_t x, z;
        const char* block;
        int y;
        int data_version;
    };
    const Case cases[] = {
        {"1.14.4-default", 0, 0, "grass_block", 71, 1976},  // heightmap entries cross words
        {"1.14.4-default", 37, -21, "oak_leaves", 75, 1976},
        {"1.14.4-default", -100, 60, "grass_block", 67, 1976},
        {"1.16.5-default", 37, -21, "grass_block", 69, 2586},
        {"1.16.5-default", 0, 0, "bedrock", 255, 2586},
        {"1.17.1-default", 0, 0, "water", 62, 2730},
    };
    for (const Case& c : cases) {
        const auto j = get_block_at_command(test::java_fixture(c.world).string(), "java", "overworld", false,
                                            std::nullopt, -40, 40, c.x, c.z, std::nullopt, std::nullopt)
                           .value();
        EXPECT_EQ(j["blockName"], c.block) << c.world << " " << c.x << "," << c.z;
        EXPECT_EQ(j["blockY"], c.y) << c.world << " " << c.x << "," << c.z;
        EXPECT_EQ(j["dataVersion"], c.data_version) << c.world;
    }
}

}  // namespace
}  // namespace qm
