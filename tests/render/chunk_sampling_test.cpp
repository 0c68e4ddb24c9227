/*
 * Checks how surface columns become tile pixels. java_column_color turns a column's block, y and
 * biome into RGB, tinting grass, leaves and water by biome and otherwise using the block table;
 * height_byte gives each pixel's fourth byte. sample_java_tile_chunks runs through a fake reader
 * over region files built or written by hand, and must answer one ChunkRaster per requested chunk
 * in request order, reading each region once and telling absent chunks from torn ones.
 * sample_bedrock_tile_chunks is checked for the same pixel layout and for its dimension codes.
 */
#include "common/dimension.h"
#include "render/chunk_sampling.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "../support/temp_dir.h"
#include "fake_worlds.h"
#include "../support/case_name.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

struct ColourCase {
    std::string block;
    int32_t y;
    std::string biome;
    std::array<int, 3> rgb;
};
void PrintTo(const ColourCase& c, std::ostream* os) { *os << c.block; }

class JavaColumnColour : public ::testing::TestWithParam<ColourCase> {};

TEST_P(JavaColumnColour, TintsShadesOrLooksUp) {
    const auto& c = GetParam();
    uint8_t rgb[3] = {};
    // java_column_color fills the three bytes and reports whether the column had a block to
    // colour.
    ASSERT_TRUE(java_column_color(SurfaceColumn{c.block, c.y, c.biome}, rgb));
    EXPECT_EQ((std::array<int, 3>{rgb[0], rgb[1], rgb[2]}), c.rgb) << c.block << " in " << c.biome << " at " << c.y;
}

// Water still darkens with depth under a biome tint: at 62 in ocean it gives 61,114,249, at 30 it
// gives 19,35,96. "minecraft:" is stripped before lookup but "other:stone" is not, and falls to
// grey 155.
INSTANTIATE_TEST_SUITE_P(
    Columns, JavaColumnColour,
    ::testing::Values(
        ColourCase{"minecraft:grass_block", 70, "plains", {104, 136, 64}},
        ColourCase{"minecraft:oak_leaves", 64, "swamp", {58, 62, 31}},
        ColourCase{"water", 62, "ocean", {61, 114, 249}}, ColourCase{"water", 30, "ocean", {19, 35, 96}},
        ColourCase{"water", 63, "warm_ocean", {67, 213, 255}},
        ColourCase{"minecraft:water", -64, "frozen_river", {17, 17, 88}},
        ColourCase{"short_grass", 64, "jungle", {62, 141, 42}},
        ColourCase{"large_fern", 64, "taiga", {87, 119, 85}},
        ColourCase{"dark_oak_leaves", 64, "dark_forest", {43, 84, 23}},
        ColourCase{"acacia_leaves", 64, "savanna", {104, 98, 25}},
        // no biome: the block table, water shaded by the table's own rule
        ColourCase{"grass_block", 70, "", {0x5F, 0x9F, 0x35}}, ColourCase{"water", 62, "", {0x3D, 0x72, 0xF9}},
        // untinted leaves and namespaced names
        ColourCase{"minecraft:birch_leaves", 64, "birch_forest", {0x50, 0x6C, 0x37}},
        ColourCase{"minecraft:stone", 10, "plains", {0x70, 0x70, 0x70}},
        ColourCase{"other:stone", 10, "plains", {155, 155, 155}}),
    [](const ::testing::TestParamInfo<ColourCase>& info) {
        // The biome is part of the name, written as "no biome" when empty, so the two water-at-62
        // cases stay distinct.
        const ColourCase& c = info.param;
        return test::case_name(c.block + " at y " + std::to_string(c.y) + " in " + (c.biome.empty() ? "no biome" : c.biome));
    });

TEST(JavaColumnColour, EmptyBlockLeavesTheCellEmpty) {
    uint8_t rgb[3] = {9, 9, 9};
    // An empty block name gives false.
    EXPECT_FALSE(java_column_color(SurfaceColumn{"", 64, "plains"}, rgb));
}

TEST(HeightByte, ClampsToOneThrough255) {
    // height_byte is y + 64 clamped to 1..255: 0 gives 64 and 70 gives 134, -64 would give 0 and
    // is raised to 1, and 191 gives exactly 255. Zero stays free for empty cells, as the all-zero
    // pixel of an emptied column below shows.
    const std::pair<int32_t, int> cases[] = {{-64, 1}, {-100, 1}, {INT32_MIN, 1}, {0, 64},
                                             {191, 255}, {300, 255}, {INT32_MAX, 255}, {70, 134}};
    for (auto [y, h] : cases) EXPECT_EQ(height_byte(y), h) << y;
}

class JavaSampling : public ::testing::Test {
protected:
    test::TempDir dir;
    test::FakeJavaReader reader;
    // Region files follow region/r.<rx>.<rz>.mca under the test's own folder.
    fs::path region(int rx, int rz) const {
        return dir / ("region/r." + std::to_string(rx) + "." + std::to_string(rz) + ".mca");
    }
    std::vector<ChunkRaster> sample(std::vector<ChunkPos> chunks, SurfaceOptions options = {}) {
        return sample_java_tile_chunks(reader, dir.path().string(), "overworld", chunks, options);
    }
};

TEST_F(JavaSampling, EmptyListOpensNothing) {
    EXPECT_TRUE(sample({}).empty());
    // With no chunks requested, no region file is looked up.
    EXPECT_EQ(reader.region_lookups, 0);
}

TEST_F(JavaSampling, ReadsEachRegionOnceAndAnswersInRequestOrder) {
    reader.sets["stone"] = test::uniform_chunk("stone", 70);
    test::FakeRegionBuilder r00;
    r00.chunk(0, 0, "stone");
    r00.chunk(31, 31, "stone");
    r00.write(region(0, 0));
    test::FakeRegionBuilder rm1;
    rm1.chunk(31, 31, "stone");
    rm1.write(region(-1, -1));

    // (0,0) and (31,31) share region 0.0, (32,0) falls in region 1.0, which has no file, and
    // (-1,-1) is local (31,31) of region -1.-1. That makes three lookups for four chunks. The
    // chunk without a region file comes back absent but not torn.
    const auto out = sample({{0, 0}, {31, 31}, {32, 0}, {-1, -1}});
    EXPECT_EQ(reader.region_lookups, 3);
    ASSERT_EQ(out.size(), 4u);
    const bool present[] = {true, true, false, true};
    const ChunkPos pos[] = {{0, 0}, {31, 31}, {32, 0}, {-1, -1}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i].cx, pos[i].cx);
        EXPECT_EQ(out[i].cz, pos[i].cz);
        EXPECT_EQ(out[i].present(), present[i]) << i;
        EXPECT_FALSE(out[i].torn);
    }
    const uint8_t* cell = out[0].pixels->data();
    // A uniform stone chunk at y 70 gives the table grey 0x707070 and height byte 134.
    EXPECT_EQ((std::array<int, 4>{cell[0], cell[1], cell[2], cell[3]}), (std::array<int, 4>{0x70, 0x70, 0x70, 134}));
}

TEST_F(JavaSampling, AbsentAndTornChunks) {
    reader.sets["stone"] = test::uniform_chunk("stone", 70);
    test::FakeRegionBuilder rb;
    rb.chunk(0, 0, "stone");
    rb.chunk(1, 0, "torn");                       // inflate or NBT failure
    rb.chunk(2, 0, "unknown");                    // no columns
    rb.chunk(3, 0, "stone", 4);                   // unknown compression
    rb.chunk(4, 0, "stone", 130);
    rb.chunk_with_length(5, 0, "stone", 1);       // length below 2
    rb.chunk_with_length(6, 0, "stone", 100000);  // longer than the file
    auto bytes = rb.bytes();
    // local (7, 0): offset 5, count 0 -> absent; local (8, 0): beyond the end -> torn
    bytes[7 * 4 + 2] = 5;
    bytes[8 * 4 + 0] = 0x10;
    bytes[8 * 4 + 3] = 1;
    fs::create_directories(dir / "region");
    std::ofstream(region(0, 0), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                        static_cast<std::streamsize>(bytes.size()));

    std::vector<ChunkPos> chunks;
    for (int x = 0; x <= 9; ++x) chunks.push_back({x, 0});
    const auto out = sample(chunks);
    const bool present[] = {true, false, false, false, false, false, false, false, false, false};
    // Only chunk 0 decodes. Chunks 2 (no columns), 7 (count 0) and 9 (no entry) are absent without
    // being torn, while compression bytes 4 and 130 both count as torn.
    const bool torn[] = {false, true, false, true, true, true, true, false, true, false};
    for (size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(out[i].present(), present[i]) << "chunk " << i;
        EXPECT_EQ(out[i].torn, torn[i]) << "chunk " << i;
    }
}

TEST_F(JavaSampling, ShortFilesAndUnreadableFiles) {
    fs::create_directories(dir / "region");
    // A 4095-byte file is shorter than the 4096-byte location table, so its chunks (0,0) and (5,5)
    // are absent but not torn.
    std::ofstream(region(0, 0), std::ios::binary) << std::string(4095, '\x01');
    // a bare location table whose entry for chunk (32, 0) points to sector 2, count 1
    std::string table(4096, '\0');
    table[2] = 2;
    table[3] = 1;
    std::ofstream(region(1, 0), std::ios::binary) << table;
    fs::create_directories(region(2, 0));  // a folder where the file should be: unreadable

    // (32,0) is local 0 of region 1.0, whose entry points past the bare table, so it is torn.
    // (33,0) has no entry and stays untorn. Both chunks of the folder region 2.0 come back torn.
    const auto out = sample({{0, 0}, {5, 5}, {32, 0}, {33, 0}, {64, 0}, {65, 1}});
    const bool torn[] = {false, false, true, false, true, true};
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_FALSE(out[i].present());
        EXPECT_EQ(out[i].torn, torn[i]) << i;
    }
}

TEST_F(JavaSampling, SameChunkTwiceAnswersOnce) {
    reader.sets["stone"] = test::uniform_chunk("stone", 70);
    test::FakeRegionBuilder rb;
    rb.chunk(0, 0, "stone");
    rb.write(region(0, 0));
    // A repeated chunk is decoded once, and its second slot is neither present nor torn.
    const auto out = sample({{0, 0}, {0, 0}});
    EXPECT_TRUE(out[0].present());
    EXPECT_FALSE(out[1].present());
    EXPECT_FALSE(out[1].torn);
    EXPECT_EQ(reader.decodes, 1);
}

TEST_F(JavaSampling, OptionsReachTheColumnParserAndEmptyColumnsStayEmpty) {
    auto cols = test::uniform_chunk("stone", 70);
    // Column 17 is emptied, so its pixel must stay all zero while neighbour 16 keeps a non-zero
    // height byte.
    cols[17].block.clear();
    reader.sets["holes"] = cols;
    test::FakeRegionBuilder rb;
    rb.chunk(0, 0, "holes");
    rb.write(region(0, 0));
    // The options arrive as hide_water true, cave_y 40 and cave_scan_low -16; the single decode
    // records them once.
    const auto out = sample({{0, 0}}, SurfaceOptions{true, 40, -16, 16});
    ASSERT_TRUE(out[0].present());
    for (int i = 0; i < 4; ++i) EXPECT_EQ((*out[0].pixels)[17 * 4 + i], 0);
    EXPECT_NE((*out[0].pixels)[16 * 4 + 3], 0);
    ASSERT_EQ(reader.seen_options.size(), 1u);
    EXPECT_TRUE(reader.seen_options[0].hide_water);
    EXPECT_EQ(reader.seen_options[0].cave_y, 40);
    EXPECT_EQ(reader.seen_options[0].cave_scan_low, -16);
}

TEST(BedrockSampling, PixelsOnlyWhereColumnsHaveBlocks) {
    test::FakeBedrockReader reader;
    // Chunk (0,0) is unknown to the reader and comes back absent and not torn. In chunk (1,1) only
    // columns 5, 6 and 7 are filled, at pixel bytes 20, 24 and 28.
    auto partial = test::ChunkColumns(256);
    partial[5] = {"grass_block", -64, ""};
    partial[6] = {"water", 62, ""};
    partial[7] = {"stone", 400, ""};
    reader.chunks[{1, 1}] = partial;
    const std::vector<ChunkPos> chunks = {{0, 0}, {1, 1}};
    const auto out = sample_bedrock_tile_chunks(reader, "End", chunks, false, std::nullopt);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FALSE(out[0].present());
    EXPECT_FALSE(out[0].torn);
    ASSERT_TRUE(out[1].present());
    const auto& px = *out[1].pixels;
    // Grass at -64 gives height byte 1, and water at 62 gives 126 with the table's water colour.
    // Stone at 400 clamps to 255, and the empty column 0 stays all zero.
    EXPECT_EQ((std::array<int, 4>{px[20], px[21], px[22], px[23]}), (std::array<int, 4>{0x5F, 0x9F, 0x35, 1}));
    EXPECT_EQ((std::array<int, 4>{px[24], px[25], px[26], px[27]}), (std::array<int, 4>{0x3D, 0x72, 0xF9, 126}));
    EXPECT_EQ(px[31], 255);
    EXPECT_EQ(px[0] | px[1] | px[2] | px[3], 0);
    EXPECT_EQ(reader.dimensions_seen, (std::vector<int32_t>{0, 0}));  // "End" is not "end"
    // An unmatched name such as "End" gives 0, the same code as "overworld".
    EXPECT_EQ(bedrock_dimension_code("end"), 2);
    EXPECT_EQ(bedrock_dimension_code("nether"), 1);
    EXPECT_EQ(bedrock_dimension_code("overworld"), 0);
}

}  // namespace
}  // namespace qm
