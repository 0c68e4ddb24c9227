/*
 * Tests the biome colour helpers: parsing colour text into a 256-entry RGB table, the default
 * table, drawing a grid of biome ids as scaled pixels, writing a binary PPM, and reading a list of
 * seeds from a file.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "zadidiva/biome_utils.h"
#include "zadidiva/biomes.h"

namespace {

TEST(BiomeColors, LongestContainedNameWins) {
    // The table starts zeroed, so entries the text does not set can be checked as 0.
    unsigned char c[256][3] = {};
    EXPECT_EQ(readBiomeColorText(c, "deep_ocean 1 2 3\n"), 1);
    EXPECT_EQ(c[24][0], 1);
    EXPECT_EQ(c[24][2], 3);
    EXPECT_EQ(c[0][0], 0);
    // Four lines are accepted: a name with a #RRGGBB colour after which the ';' text is ignored,
    // an id with a 0x colour, id 300, and "bad 1 2", which is read as id 1 with colour 0x000002.
    // The blank line adds nothing.
    EXPECT_EQ(readBiomeColorText(c, "Snowy_Plains #102030 ; comment 1 2 3\n\n7 0x0a0b0c\n300 4 5 6\nbad 1 2\n"), 4);
    EXPECT_EQ(c[12][0], 0x10);
    EXPECT_EQ(c[12][2], 0x30);
    EXPECT_EQ(c[7][1], 0x0b);
    // Ids are stored modulo 256, so 300 writes entry 44.
    EXPECT_EQ(c[300 % 256][2], 6);
    EXPECT_EQ(c[1][2], 2);  // "bad" names no biome: two numbers are (id, 0xRRGGBB)
}

TEST(BiomeColors, DefaultTableAndPixels) {
    unsigned char c[256][3];
    defaultBiomeColors(c);
    EXPECT_EQ(c[1][0], 0x8d);
    EXPECT_EQ(c[127][0], 0);
    const int32_t ids[2] = {1, -1};
    std::vector<unsigned char> px(2 * 2 * 2 * 3, 9);
    // With arguments 2, 1, 2, a grid of 2 by 1 cells fills 4 by 2 pixels of 3 bytes each. The
    // first cell covers px[0] and px[12], the second starts at px[6]. Id -1 is drawn from entry
    // 127 darkened, and the call returns 1, while the grid of known ids below returns 0.
    EXPECT_EQ(biomesToPixels(px.data(), c, ids, 2, 1, 2, 1), 1);
    EXPECT_EQ(px[0], 0x8d);
    EXPECT_EQ(px[6], 0);  // colour 127 darkened by 40, floored at 0
    EXPECT_EQ(px[12], 0x8d);  // second pixel row of the first cell
    const int32_t plain[1] = {2};
    EXPECT_EQ(biomesToPixels(px.data(), c, plain, 1, 1, 1, 0), 0);
}

TEST(BiomeFiles, PpmAndSeedList) {
    auto dir = std::filesystem::temp_directory_path() / "zadidiva_utils_test";
    std::filesystem::create_directories(dir);
    const unsigned char px[6] = {1, 2, 3, 4, 5, 6};
    std::string ppm = (dir / "a.ppm").string();
    EXPECT_EQ(writePpmImage(ppm.c_str(), px, 2, 1), 0);
    // The file is the text header plus 2 pixels of 3 bytes.
    EXPECT_EQ(std::filesystem::file_size(ppm), std::string("P6\n2 1\n255\n").size() + 6);
    // A folder that does not exist makes the open fail and gives -1.
    EXPECT_EQ(writePpmImage((dir / "missing" / "b.ppm").string().c_str(), px, 2, 1), -1);

    std::string list = (dir / "seeds.txt").string();
    // The line that starts with text adds nothing, not even its 99, while both numbers on the
    // first line are read, and INT64_MIN survives the parse.
    std::ofstream(list) << "12 -34\nnot a number 99\n  -9223372036854775808\n";
    // count is preset to 77 so the test shows that the call overwrites it.
    uint64_t count = 77;
    int64_t* seeds = readSeedListFile(list.c_str(), &count);
    ASSERT_NE(seeds, nullptr);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(seeds[0], 12);
    EXPECT_EQ(seeds[1], -34);
    EXPECT_EQ(seeds[2], INT64_MIN);
    // The array is released with std::free.
    std::free(seeds);
    std::ofstream(list) << "none here\n";
    // A file with no seeds gives nullptr and sets count to 0.
    EXPECT_EQ(readSeedListFile(list.c_str(), &count), nullptr);
    EXPECT_EQ(count, 0u);
    std::filesystem::remove_all(dir);
}

}  // namespace
