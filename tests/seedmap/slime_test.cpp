/*
 * Tests slime chunk answers: the cell order of slime_chunk_grid, which rectangles it refuses, and
 * known answers of slime_chunk_test, including chunks whose squares pass the 32-bit range. The
 * grid takes the seed as low and high 32-bit halves, while slime_chunk_test takes the whole 64-bit
 * seed.
 */
#include "seedmap/slime.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(SlimeChunks, GridOrderIsRowsAlongZWithXFastest) {
    const int32_t low = 0x12345678, high = -77;
    // The grid's halves joined: high shifted up 32 bits, with low in the bottom bits.
    const uint64_t seed = (static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | 0x12345678u;
    auto grid = slime_chunk_grid(low, high, 0, 0, 1, 2);
    // Corners are inclusive: x 0..1 and z 0..2 give 2 × 3 = 6 cells.
    ASSERT_EQ(grid.size(), 6u);
    const std::pair<int, int> order[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(grid[i], slime_chunk_test(seed, order[i].first, order[i].second)) << i;
}

TEST(SlimeChunks, EmptyReversedAndOversizedRectanglesAnswerNothing) {
    struct {
        int32_t cx0, cz0, cx1, cz1;
        size_t size;
    } const cases[] = {
        {5, 5, 5, 5, 1},
        {5, 5, 4, 5, 0},
        {5, 5, 5, 4, 0},
        {10, 10, -10, -10, 0},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0},  // would be 2^64 chunks
        {0, 0, 4095, 4095, 16'777'216},                   // the largest grid served
        {0, 0, 4096, 4095, 0},
    };
    // With inclusive corners, 5..5 is one cell and any reversed axis gives none. 4096 by 4096 is
    // the largest grid served, and one more column is refused.
    for (const auto& c : cases) {
        EXPECT_EQ(slime_chunk_grid(0, 0, c.cx0, c.cz0, c.cx1, c.cz1).size(), c.size)
            << c.cx0 << "," << c.cz0 << " .. " << c.cx1 << "," << c.cz1;
    }
}

TEST(SlimeChunks, KnownChunks) {
    // Seed 0 in -3..3: exactly these four; squares beyond the 32-bit range wrap.
    EXPECT_FALSE(slime_chunk_test(0, 0, 0));
    for (auto [x, z] : {std::pair{-2, 0}, {1, -3}, {2, -3}, {2, 2}}) EXPECT_TRUE(slime_chunk_test(0, x, z));
    // Seed -4294967296: chunks whose exact squares would give the opposite answer.
    const uint64_t seed = static_cast<uint64_t>(-4294967296LL);
    struct {
        int32_t x, z;
        bool slime;
    } const wrapped[] = {{50004, -50004, false}, {50008, -50008, true}, {50022, -50022, true}, {50023, -50023, false}};
    for (const auto& c : wrapped) {
        EXPECT_EQ(slime_chunk_test(seed, c.x, c.z), c.slime) << c.x;
        // Low 0 and high -1 join to 0xffffffff00000000, the same 64-bit value as -4294967296, so
        // the grid must agree with slime_chunk_test.
        EXPECT_EQ(slime_chunk_grid(0, -1, c.x, c.z, c.x, c.z)[0], c.slime) << c.x;
    }
}

}  // namespace
}  // namespace qm
