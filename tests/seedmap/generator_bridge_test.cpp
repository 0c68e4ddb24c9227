/*
 * Tests the bridge that keeps biome generators in slots. Four shared slots are handed out round
 * robin to new keys, and a key already held reuses its slot; a separate export setup answers slot
 * 4. Each test starts from reset slots while holding generator_lock through the fixture's member
 * lock. The bridge* calls run under that lock and report failure as -1 or nullptr. The *_in_slot
 * wrappers are called after release(); they take a GeneratorKey and answer an empty optional when
 * the slot does not hold that key or the size is refused.
 */
#include "seedmap/generator_bridge.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "zadidiva/end.h"
#include "zadidiva/generator.h"

namespace qm {
namespace {

class GeneratorBridge : public ::testing::Test {
protected:
    void SetUp() override { bridge_reset_slots(); }
    // The lock is a member initializer, so it is taken when the fixture is constructed, before
    // SetUp resets the slots. It is held until the fixture is destroyed unless release() drops it
    // first.
    std::unique_lock<std::mutex> hold{generator_lock()};
    // Tests call this before using the *_in_slot wrappers, and take generator_lock again
    // explicitly for any bridge call made after it.
    void release() { hold.unlock(); }
};

TEST_F(GeneratorBridge, SameKeyTwiceKeepsItsSlotAndTheCounter) {
    EXPECT_EQ(bridgeSetupGenerator(1, 0, 15, 0, 0), 0);
    // The repeated key finds slot 0 and does not advance the round robin, so the next new key gets
    // slot 1 rather than 2.
    EXPECT_EQ(bridgeSetupGenerator(1, 0, 15, 0, 0), 0);
    EXPECT_EQ(bridgeSetupGenerator(2, 0, 15, 0, 0), 1);
}

TEST_F(GeneratorBridge, RoundRobinOverFourSlots) {
    const int32_t expected[5] = {0, 1, 2, 3, 0};
    // Keys 100..104 are all new. The fifth wraps to slot 0 and overwrites key 100, so slot 0 then
    // matches 104 while slot 1 still matches 101.
    for (uint32_t k = 0; k < 5; k++) EXPECT_EQ(bridgeSetupGenerator(100 + k, 7, 20, 0, 0), expected[k]);
    EXPECT_EQ(bridgeSlotMatches(0, 100, 7, 0, 0, 20), 0);
    EXPECT_EQ(bridgeSlotMatches(0, 104, 7, 0, 0, 20), 1);
    EXPECT_EQ(bridgeSlotMatches(1, 101, 7, 0, 0, 20), 1);
}

TEST_F(GeneratorBridge, ExportSlotAlwaysRebuildsAndIsNeverHandedOut) {
    EXPECT_EQ(bridgeSetupGenerator(5, 0, 15, 0, 0), 0);
    EXPECT_EQ(bridgeSetupGenerator(6, 0, 15, 0, 0), 1);
    // The export setup answers slot 4 even though slot 1 already holds this key. Afterwards the
    // shared setup still finds slot 1.
    EXPECT_EQ(bridgeSetupExportGenerator(6, 0, 15, 0, 0), 4);
    EXPECT_EQ(bridgeSlotMatches(4, 6, 0, 0, 0, 15), 1);
    EXPECT_EQ(bridgeSetupGenerator(6, 0, 15, 0, 0), 1);
}

TEST_F(GeneratorBridge, SlotChecks) {
    // Extreme inputs: both full unsigned seed halves, dimension -1 and flags 1. bridgeSlotMatches
    // takes dimension and flags before the version, unlike this call.
    bridgeSetupGenerator(0xffffffffu, 0x80000000u, 21, -1, 1);
    EXPECT_EQ(bridgeSlotMatches(0, 0xffffffffu, 0x80000000u, -1, 1, 21), 1);
    EXPECT_EQ(bridgeSlotMatches(0, 0xffffffffu, 0x80000000u, -1, 0, 21), 0);
    EXPECT_EQ(bridgeSlotMatches(0, 0xffffffffu, 0x80000000u, 0, 1, 21), 0);
    // Slot indices outside 0..4 answer 0 instead of a match.
    EXPECT_EQ(bridgeSlotMatches(5, 0xffffffffu, 0x80000000u, -1, 1, 21), 0);
    EXPECT_EQ(bridgeSlotMatches(-1, 0xffffffffu, 0x80000000u, -1, 1, 21), 0);
}

TEST_F(GeneratorBridge, NeverSetUpSlotMatchesNoKeyNotEvenZero) {
    // After a reset, every slot, the export slot included, matches no key, not even the default
    // one.
    for (int32_t slot = 0; slot < 5; slot++) EXPECT_EQ(bridgeSlotMatches(slot, 0, 0, 0, 0, 0), 0);
    int32_t id = 5;
    // On an unset slot the raw calls report failure: -1 for biome and height fills, and nullptr
    // for the height grid.
    EXPECT_EQ(bridgeGenBiomes2D(2, 0, 0, 1, 1, 4, &id), -1);
    float h = 1;
    EXPECT_EQ(bridgeSurfaceHeights(3, 0, 0, 1, 1, &h), -1);
    EXPECT_EQ(bridgeHeightGrid(4, 0, 0, 1, 1, 1), nullptr);
    release();
    EXPECT_FALSE(gen_biomes_2d_in_slot(0, GeneratorKey{}, 0, 0, 1, 1, 4));
    // Once set up with the all-zero key ("Beta 1.7" seed 0 is a real world), it matches.
    { std::lock_guard<std::mutex> again(generator_lock()); bridgeSetupGenerator(0, 0, 0, 0, 0); }
    EXPECT_TRUE(gen_biomes_2d_in_slot(0, GeneratorKey{}, 0, 0, 1, 1, 4));
}

TEST_F(GeneratorBridge, NetherHeightsAreZero) {
    int32_t slot = bridgeSetupGenerator(9, 9, 20, -1, 0);
    std::vector<float> h(12, 5.0f);
    // A 3 by 4 area fills all 12 floats. The Nether writes 0 into every cell, replacing the 5.0
    // fill.
    EXPECT_EQ(bridgeSurfaceHeights(slot, -3, 4, 3, 4, h.data()), 0);
    for (float v : h) EXPECT_EQ(v, 0.0f);
    // A zero-width request succeeds with nothing to write.
    EXPECT_EQ(bridgeSurfaceHeights(slot, 0, 0, 0, 5, h.data()), 0);
    release();
    // For a zero-size area the wrapper answers an engaged optional holding an empty vector. This
    // is distinct from the empty optional of a refusal.
    auto empty = surface_heights_in_slot(slot, GeneratorKey{9, 9, -1, 0, 20}, 0, 0, 0, 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
}

TEST_F(GeneratorBridge, TwoDimensionalRequestsSampleLevel64) {
    int32_t slot = bridgeSetupGenerator(77, 0, 18, 1, 0);  // End blocks vary with the level
    std::vector<int32_t> a(64 * 64), b(64 * 64), c(64 * 64);
    ASSERT_EQ(bridgeGenBiomes2D(slot, 1000, 1000, 64, 64, 1, a.data()), 0);
    ASSERT_EQ(bridgeGenBiomes3D(slot, 1000, 1000, 64, 64, 1, 64, b.data()), 0);
    ASSERT_EQ(bridgeGenBiomes3D(slot, 1000, 1000, 64, 64, 1, 0, c.data()), 0);
    // A 2D request equals a 3D one at y 64 and differs from one at y 0, so 2D sampling uses that
    // level.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(GeneratorBridge, HeightGridRules) {
    int32_t end = bridgeSetupGenerator(31, 0, 10, 1, 0);
    // The last argument is the cell step; 0 and -3 give the same grid as 1.
    int32_t* g0 = bridgeHeightGrid(end, -16, -16, 5, 5, 0);
    int32_t* g1 = bridgeHeightGrid(end, -16, -16, 5, 5, 1);
    int32_t* gn = bridgeHeightGrid(end, -16, -16, 5, 5, -3);
    ASSERT_TRUE(g0 && g1 && gn);
    for (int k = 0; k < 25; k++) {
        EXPECT_EQ(g0[k], g1[k]);
        EXPECT_EQ(gn[k], g1[k]);
    }
    bridgeFree(g0);
    bridgeFree(g1);
    bridgeFree(gn);
    EXPECT_EQ(bridgeHeightGrid(end, 0, 0, 0, 5, 1), nullptr);
    int32_t over = bridgeSetupGenerator(31, 0, 21, 0, 0);
    // This overworld slot at version 21 is refused with nullptr.
    EXPECT_EQ(bridgeHeightGrid(over, 0, 0, 4, 4, 16), nullptr);

    int32_t end18 = bridgeSetupGenerator(31, 0, 18, 1, 0);
    int32_t* grid = bridgeHeightGrid(end18, -16, 0, 4, 1, 16);
    ASSERT_NE(grid, nullptr);
    const BiomeGenerator* gen = bridgeSlotGenerator(end18);
    for (int i = 0; i < 4; i++) {
        float v = 0;
        // Block coordinates are divided by 4 here. Block -16 is cell -4 and the 16-block step is 4
        // cells, so i=2 at block 16 reads cell 4.
        endSurfaceHeights(&v, &gen->end, bridgeEndSurfaceNoise(end18), -4 + 4 * i, 0, 1, 1, 4, 0);
        // Each grid value is the float height truncated by the int32_t conversion.
        EXPECT_EQ(grid[i], int32_t(v));
    }
    int solid = 0;
    // At least one cell must be solid, so the comparison above cannot pass on all zeros.
    for (int i = 0; i < 4; i++) solid += grid[i] > 0;
    EXPECT_GT(solid, 0);
    bridgeFree(grid);
}

TEST_F(GeneratorBridge, WrappersRefuseWrongKeysAndUnservableSizes) {
    int32_t slot = bridgeSetupGenerator(42, 0, 16, 0, 0);
    release();
    GeneratorKey key{42, 0, 0, 0, 16};
    auto ok = gen_biomes_2d_in_slot(slot, key, -8, -8, 16, 16, 4);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->size(), 256u);
    GeneratorKey other = key;
    // A difference in any single key field is a mismatch.
    other.worldFlags = 1;
    EXPECT_FALSE(gen_biomes_2d_in_slot(slot, other, -8, -8, 16, 16, 4));
    EXPECT_FALSE(gen_biomes_2d_in_slot(slot, key, 0, 0, -4, 16, 4));
    // 65536 by 65536 is 2^32 cells, and the next case's product overflows 32 bits; both are
    // refused.
    EXPECT_FALSE(gen_biomes_2d_in_slot(slot, key, 0, 0, 65536, 65536, 4));
    EXPECT_FALSE(gen_biomes_2d_in_slot(slot, key, 0, 0, 2147483647, 2, 4));
    EXPECT_FALSE(gen_biomes_3d_in_slot(slot, key, 0, 0, 4, 4, 8, 0));  // no layer entry for scale 8
    EXPECT_FALSE(gen_biomes_2d_in_slot(7, key, 0, 0, 4, 4, 4));
    auto big = gen_biomes_2d_in_slot(slot, key, 0, 0, 2048, 2048, 1);
    ASSERT_TRUE(big);
    // 2048 by 2048 at scale 1, which is 4,194,304 cells, is still served.
    EXPECT_EQ(big->size(), size_t(2048) * 2048);
}

TEST_F(GeneratorBridge, SurfaceHeightsOfTheOverworldAndTheEnd) {
    // A 64-bit seed split into its low and high 32-bit halves.
    int32_t over = bridgeSetupGenerator(7097794920999894490ULL & 0xffffffffu, 7097794920999894490ULL >> 32, 20, 0, 0);
    int32_t end = bridgeSetupGenerator(5, 0, 20, 1, 0);
    std::vector<float> h(64);
    ASSERT_EQ(bridgeSurfaceHeights(over, 0, 0, 8, 8, h.data()), 0);
    for (float v : h) {
        EXPECT_GT(v, 20.0f);
        EXPECT_LT(v, 200.0f);
    }
    ASSERT_EQ(bridgeSurfaceHeights(end, -4, -4, 8, 8, h.data()), 0);
    for (float v : h) EXPECT_GT(v, 40.0f);  // the main island
    // Version 22 overworld heights are checked against a wider range than version 20.
    int32_t modern = bridgeSetupGenerator(5, 0, 22, 0, 0);
    ASSERT_EQ(bridgeSurfaceHeights(modern, 0, 0, 8, 8, h.data()), 0);
    for (float v : h) {
        EXPECT_GT(v, -70.0f);
        EXPECT_LT(v, 330.0f);
    }
}

}  // namespace
}  // namespace qm
