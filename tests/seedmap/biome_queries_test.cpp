/*
 * Tests the generator-slot commands. setup_generator_job hands out a slot number, and the job
 * calls then answer for that slot and a GeneratorKey built from the same seed, dimension and
 * version. A key for another seed gets null or -1 instead of an answer. Each test first resets the
 * slots, so slot numbers start over in every test. Answers are mostly checked against the in-slot
 * generators (gen_biomes_2d_in_slot, gen_biomes_3d_in_slot, surface_heights_in_slot) rather than
 * against fixed biome ids.
 */
#include "seedmap/biome_queries.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <mutex>

#include "zadidiva/generator.h"

namespace qm {
namespace {

class BiomeQueries : public ::testing::Test {
protected:
    // The reset happens under generator_lock so it cannot interleave with other users of the
    // shared slots, and it makes the first setup of each test land on slot 0.
    void SetUp() override {
        std::lock_guard<std::mutex> hold(generator_lock());
        bridge_reset_slots();
    }
};

TEST_F(BiomeQueries, SetupAnswersSlotsRoundRobin) {
    // After a reset, seed 1 gets slot 0 and seed -1 gets slot 1. The third call repeats the first
    // setup and is expected back on slot 0.
    EXPECT_EQ(setup_generator_job(1, 0, 15, 0, 0), 0);
    EXPECT_EQ(setup_generator_job(-1, -1, 15, 0, 0), 1);
    EXPECT_EQ(setup_generator_job(1, 0, 15, 0, 0), 0);
}

TEST_F(BiomeQueries, GridAnswersShapeOrNull) {
    int32_t slot = setup_generator_job(123, 0, 17, 0, 0);
    GeneratorKey key = make_generator_key(123, 0, 0, 0, 17);
    // A 5 by 4 grid at scale 16 from (-2,3) comes back as one flat vector of 5*4 = 20 ids.
    auto g = biome_grid_job(slot, key, -2, 3, 5, 4, 16);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->biomes.size(), 20u);
    EXPECT_EQ(g->width, 5);
    EXPECT_EQ(g->height, 4);
    // The slot was set up for seed 123, so a key for seed 124 answers null.
    EXPECT_FALSE(biome_grid_job(slot, make_generator_key(124, 0, 0, 0, 17), -2, 3, 5, 4, 16));
    // The same request at scale 2 answers null, while scale 16 above answers.
    EXPECT_FALSE(biome_grid_job(slot, key, 0, 0, 5, 4, 2));
    // A negative width answers null.
    EXPECT_FALSE(biomes_at_job(slot, key, 0, 0, -1, 4, 4, 0));
    auto at = biomes_at_job(slot, key, -2, 3, 5, 4, 16, 30);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->biomes, g->biomes);  // layered biomes do not vary with height
}

TEST_F(BiomeQueries, HoverModes) {
    int32_t slot = setup_generator_job(77, 0, 18, 1, 0);
    GeneratorKey key = make_generator_key(77, 0, 1, 0, 18);
    const int32_t x = 1234, z = -567;
    // Dimension 1 at version 18 must give an id in 40..43 for a mode name not listed below.
    int32_t plain = hover_biome_job(slot, key, x, z, "end");
    EXPECT_GE(plain, 40);
    EXPECT_LE(plain, 43);
    // "Surface" with a capital is expected to answer the same as the unlisted mode, so mode names
    // are compared exactly.
    EXPECT_EQ(hover_biome_job(slot, key, x, z, "Surface"), plain);
    // Surface mode: the biome one block above the rounded surface height.
    auto h = surface_heights_in_slot(slot, key, x >> 2, z >> 2, 1, 1);
    ASSERT_TRUE(h);
    int32_t yS = int32_t(std::round((*h)[0]));
    auto above = gen_biomes_3d_in_slot(slot, key, x, z, 1, 1, 1, yS + 1);
    ASSERT_TRUE(above);
    EXPECT_EQ(hover_biome_job(slot, key, x, z, "surface"), (*above)[0]);
    // In this dimension the underground mode answers -1.
    EXPECT_EQ(hover_biome_job(slot, key, x, z, "underground"), -1);
    EXPECT_EQ(hover_biome_job(slot, make_generator_key(78, 0, 1, 0, 18), x, z, "surface"), -1);
}

TEST_F(BiomeQueries, HoverUsesTheCellOfNegativeBlocks) {
    int32_t slot = setup_generator_job(5, 0, 20, 0, 0);
    GeneratorKey key = make_generator_key(5, 0, 0, 0, 20);
    auto b = gen_biomes_2d_in_slot(slot, key, -1, -1, 1, 1, 1);
    ASSERT_TRUE(b);
    // Block -1 lies in cell -1 (-1 >> 2 = -1). Truncating division would pick cell 0, so the hover
    // must floor like the 2-D query.
    EXPECT_EQ(hover_biome_job(slot, key, -1, -1, "surface"), (*b)[0]);
    EXPECT_EQ(hover_biome_job(slot, key, -1, -1, "overworld"), (*b)[0]);
}

TEST_F(BiomeQueries, BiomesAlongALine) {
    int32_t slot = setup_generator_job(9, 0, 16, 0, 0);
    GeneratorKey key = make_generator_key(9, 0, 0, 0, 16);
    EXPECT_TRUE(biomes_along_line_job(slot, key, {}).empty());
    std::vector<SamplePoint> pts = {{0, 0}, {-100, 50}, {3000, -4000}};
    // With a mismatched key every point still gets an entry, each -1.
    EXPECT_EQ(biomes_along_line_job(slot, make_generator_key(10, 0, 0, 0, 16), pts),
              (std::vector<int32_t>{-1, -1, -1}));
    auto ids = biomes_along_line_job(slot, key, pts);
    ASSERT_EQ(ids.size(), 3u);
    for (size_t k = 0; k < pts.size(); k++) EXPECT_EQ(ids[k], hover_biome_job(slot, key, pts[k].x, pts[k].z, "surface"));
}

// From 1.18 the hover looks at the surface height: the surface mode never
// answers a cave biome, the underground mode only cave biomes or nothing.
TEST_F(BiomeQueries, HoverOfClimateVersions) {
    int32_t slot = setup_generator_job(123, 0, 35, 0, 0);
    const GeneratorKey key = make_generator_key(123, 0, 0, 0, 35);
    int caves = 0;
    // The 64 points run diagonally from (-6000,3000) to (63*211-6000, 3000-63*97) = (7293,-3111).
    for (int k = 0; k < 64; k++) {
        const int32_t x = k * 211 - 6000, z = k * -97 + 3000;
        const int32_t surface = hover_biome_job(slot, key, x, z, "surface");
        EXPECT_GE(surface, 0) << k;
        EXPECT_FALSE(is_cave_biome(surface)) << k;
        const int32_t under = hover_biome_job(slot, key, x, z, "underground");
        EXPECT_TRUE(under == -1 || is_cave_biome(under)) << k;
        caves += under != -1;
    }
    // At least one point must yield a cave biome, so the underground mode cannot pass by always
    // answering -1.
    EXPECT_GT(caves, 0);
}

TEST_F(BiomeQueries, ExtremeCoordinatesAnswerWithoutFailing) {
    const int32_t lo = INT32_MIN, hi = INT32_MAX;
    struct Gen {
        int32_t version, dimension;
    } gens[] = {{1, 0}, {15, 0}, {20, 0}, {20, -1}, {18, 1}, {10, 1}, {25, 1}};
    for (const Gen& g : gens) {
        int32_t slot = setup_generator_job(3, 0, g.version, g.dimension, 0);
        GeneratorKey key = make_generator_key(3, 0, g.dimension, 0, g.version);
        // Anything written to stderr for these extreme coordinates is captured and discarded; only
        // the returned ids are checked.
        testing::internal::CaptureStderr();
        for (const char* mode : {"surface", "underground", "plain"}) {
            for (int32_t x : {lo, hi, 0}) {
                int32_t id = hover_biome_job(slot, key, x, lo, mode);
                // -1 is the no-answer value; anything else must be a biome id of 0 or more.
                EXPECT_GE(id, -1);
            }
        }
        auto ids = biomes_along_line_job(slot, key, {{lo, lo}, {hi, hi}, {lo, hi}});
        EXPECT_EQ(ids.size(), 3u);
        // A grid at (INT32_MAX, INT32_MIN) may be refused, but if it answers it must hold 16*16 =
        // 256 ids.
        auto grid = biome_grid_job(slot, key, hi, lo, 16, 16, 4);
        if (grid) {
            EXPECT_EQ(grid->biomes.size(), 256u);
        }
        testing::internal::GetCapturedStderr();
    }
}

}  // namespace
}  // namespace qm
