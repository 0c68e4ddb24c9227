/*
 * Tests carved_columns and ore_vein_columns on rectangles of chunks given by inclusive corners. An
 * answer is a flat int32 vector whose first two entries are the width and height in chunks,
 * followed by 256 counts per chunk for carving or 512 for ore veins. Rectangles that are reversed,
 * larger than 65536 chunks, wrapping, or whose carver reach leaves the library's block range get
 * no value at all. An optional callback is polled before the work and before each chunk; once it
 * returns true, the call answers nothing.
 */
#include "seedmap/carved_columns.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <string>

#include "zadidiva/block_range.h"
#include "zadidiva/generator.h"

namespace {

// setupBiomeGenerator must run before seedGenerator. The generator is returned by value, so each
// test holds its own.
BiomeGenerator makeGenerator(int32_t version, int32_t dimension, uint64_t seed) {
    BiomeGenerator g;
    setupBiomeGenerator(&g, version, 0);
    seedGenerator(&g, dimension, seed);
    return g;
}

// The two header entries are skipped, and the sum is kept in int64 so that many counts cannot
// overflow.
int64_t sumCounts(const std::vector<int32_t>& v) { return std::accumulate(v.begin() + 2, v.end(), int64_t(0)); }

// The last chunk whose carvers' reach (8 chunks) keeps within the working block range.
constexpr int32_t kLastCarved = int32_t(ZD_BLOCK_LIMIT / 16) - 9;

// answers tells whether a value is expected; size is the expected total length including the two
// header entries.
struct RectCase {
    const char* name;
    int32_t cx0, cz0, cx1, cz1;
    bool answers;
    size_t size;
};
// gtest prints each case by its name instead of by its raw bytes.
void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

class CarvedRect : public ::testing::TestWithParam<RectCase> {};

TEST_P(CarvedRect, ShapeAndRefusals) {
    // Static, so the generator is built once and shared by every instance of the parameterized
    // test.
    static const BiomeGenerator g = makeGenerator(20, 0, 7097794920999894490ULL);
    const auto& p = GetParam();
    auto grid = qm::carved_columns(g, p.cx0, p.cz0, p.cx1, p.cz1);
    ASSERT_EQ(grid.has_value(), p.answers);
    if (!p.answers) return;
    EXPECT_EQ(grid->size(), p.size);
    // Width is cx1 - cx0 + 1. For two_by_three (0,0)..(1,2), the header is 2 and 3, followed by
    // 6*256 counts, 1538 entries in all.
    EXPECT_EQ((*grid)[0], p.cx1 - p.cx0 + 1);
    EXPECT_EQ((*grid)[1], p.cz1 - p.cz0 + 1);
}

// above_65536_chunks spans 257*256 = 65792 chunks and is refused. last_chunk_of_int32_blocks is
// chunk 134217727, whose first block is 134217727*16 = 2147483632; that chunk holds INT32_MAX, so
// reach beyond it is refused.
INSTANTIATE_TEST_SUITE_P(
    Rects, CarvedRect,
    ::testing::Values(RectCase{"single_chunk", 3, -2, 3, -2, true, 258},
                      RectCase{"two_by_three", 0, 0, 1, 2, true, 2 + 6 * 256},
                      RectCase{"reversed_z", 0, 5, 0, 4, false, 0},
                      RectCase{"reversed_x", 5, 0, 4, 0, false, 0},
                      RectCase{"above_65536_chunks", 0, 0, 256, 255, false, 0},
                      RectCase{"wrapping_span", INT32_MIN, 0, INT32_MAX, 0, false, 0},
                      // Carvers reach 8 chunks beyond the rectangle; all of them must stay in the
                      // library's working block range.
                      RectCase{"x_ends_at_int32_max", INT32_MAX - 10, 0, INT32_MAX, 0, false, 0},
                      RectCase{"x_starts_at_int32_min", INT32_MIN, 0, INT32_MIN + 10, 0, false, 0},
                      RectCase{"z_ends_at_int32_max", 0, INT32_MAX - 10, 0, INT32_MAX, false, 0},
                      RectCase{"z_starts_at_int32_min", 0, INT32_MIN, 0, INT32_MIN + 10, false, 0},
                      RectCase{"corner_max_max", INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, false, 0},
                      RectCase{"last_chunk_of_int32_blocks", 134217727, 0, 134217727, 0, false, 0},
                      RectCase{"reach_just_inside_the_range", kLastCarved, -kLastCarved, kLastCarved,
                               -kLastCarved, true, 258},
                      RectCase{"reach_just_past_the_range", kLastCarved + 1, 0, kLastCarved + 1, 0, false, 0},
                      RectCase{"reach_just_past_the_low_end", 0, -kLastCarved - 2, 0, -kLastCarved - 2, false,
                               0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CarvedColumns, VeinRectanglesShareTheLimits) {
    const BiomeGenerator g = makeGenerator(22, 0, 1);
    // Ore veins are refused for the same rectangles as carving: too many chunks, reversed corners,
    // and edges near the int32 limits.
    EXPECT_FALSE(qm::ore_vein_columns(g, 0, 0, 256, 255).has_value());
    EXPECT_FALSE(qm::ore_vein_columns(g, 0, 1, 0, 0).has_value());
    EXPECT_FALSE(qm::ore_vein_columns(g, INT32_MAX - 1, 0, INT32_MAX, 0).has_value());
    EXPECT_FALSE(qm::ore_vein_columns(g, 0, INT32_MIN, 0, INT32_MIN).has_value());
    auto one = qm::ore_vein_columns(g, 0, 0, 0, 0);
    ASSERT_TRUE(one.has_value());
    // One chunk gives the 2 header entries plus 512 vein counts.
    EXPECT_EQ(one->size(), 2u + 512u);
}

struct NoCarverCase {
    const char* name;
    int32_t version, dimension;
};
void PrintTo(const NoCarverCase& c, std::ostream* os) { *os << c.name; }

class NoCarvers : public ::testing::TestWithParam<NoCarverCase> {};

// Chunks -2..1 on each axis make 4*4 = 16 chunks, so the answer has full size, 2 + 16*256, even
// when every count is zero.
TEST_P(NoCarvers, AnswerZeroCounts) {
    const BiomeGenerator g = makeGenerator(GetParam().version, GetParam().dimension, 99);
    auto grid = qm::carved_columns(g, -2, -2, 1, 1);
    ASSERT_TRUE(grid.has_value());
    EXPECT_EQ(grid->size(), 2u + 16u * 256u);
    EXPECT_EQ(sumCounts(*grid), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NoCarvers,
                         ::testing::Values(NoCarverCase{"end_v20", 20, 1}, NoCarverCase{"overworld_v15", 15, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CarvedColumns, OverworldAndNetherCarve) {
    const BiomeGenerator over = makeGenerator(22, 0, 12345);
    const BiomeGenerator nether = makeGenerator(22, -1, 12345);
    auto a = qm::carved_columns(over, 0, 0, 3, 3);
    auto b = qm::carved_columns(nether, 0, 0, 3, 3);
    // With the same seed and version, both the overworld and the nether must carve at least one
    // column in a 4 by 4 chunk area.
    ASSERT_TRUE(a && b);
    EXPECT_GT(sumCounts(*a), 0);
    EXPECT_GT(sumCounts(*b), 0);
}

TEST(CarvedColumns, OreVeinsBefore118AreZero) {
    const BiomeGenerator g = makeGenerator(21, 0, 12345);
    auto grid = qm::ore_vein_columns(g, 0, 0, 3, 3);
    ASSERT_TRUE(grid.has_value());
    EXPECT_EQ(sumCounts(*grid), 0);
}

// A cancelled request of the largest size answers nothing, at once.
TEST(CarvedColumns, CancelledLargestRequestEndsAtOnce) {
    const BiomeGenerator g = makeGenerator(35, 0, 4242);
    int asked = 0;
    auto cancelAfterTwo = [&asked]() { return ++asked > 2; };
    // 0..255 on both axes is 256*256 = 65536 chunks, the largest rectangle that is accepted, one
    // step below above_65536_chunks.
    EXPECT_FALSE(qm::carved_columns(g, 0, 0, 255, 255, cancelAfterTwo).has_value());
    EXPECT_EQ(asked, 3);  // once before the work, then before each chunk: one chunk computed
    asked = 0;
    EXPECT_FALSE(qm::ore_vein_columns(g, 0, 0, 255, 255, cancelAfterTwo).has_value());
    EXPECT_EQ(asked, 3);
}

TEST(CarvedColumns, RequestCancelledBeforeItStartsComputesNothing) {
    const BiomeGenerator g = makeGenerator(35, 0, 4242);
    int asked = 0;
    // The callback is true from its first poll, so each call stops after that single poll, giving
    // 2 polls for the two calls.
    auto always = [&asked]() { return ++asked > 0; };
    EXPECT_FALSE(qm::carved_columns(g, 0, 0, 255, 255, always).has_value());
    EXPECT_FALSE(qm::ore_vein_columns(g, 0, 0, 255, 255, always).has_value());
    EXPECT_EQ(asked, 2);
}

}  // namespace
