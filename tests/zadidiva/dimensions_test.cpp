// Nether, End and "Beta 1.7" generation paths.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zadidiva/biomes.h"
#include "zadidiva/end.h"
#include "zadidiva/end_islands.h"
#include "zadidiva/generator.h"
#include "zadidiva/surface_noise.h"

namespace dimensions_test {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using GenPtr = std::unique_ptr<BiomeGenerator, FreeDeleter>;

// The dimension is -1 for the Nether, 1 for the End and 0 for the overworld, going by how these
// tests use it.
GenPtr makeGenerator(int32_t version, uint32_t flags, int32_t dimension, uint64_t seed) {
    GenPtr g(static_cast<BiomeGenerator*>(std::malloc(sizeof(BiomeGenerator))));
    setupBiomeGenerator(g.get(), version, flags);
    seedGenerator(g.get(), dimension, seed);
    return g;
}

// Returns an empty vector when the fill fails and reports the code through rc, or -100 if no
// buffer was allocated. On success it holds sx times sz times the levels, where a height count of
// 0 or less counts as one level.
std::vector<int32_t> fill(const BiomeGenerator* g, ScaledRange r, int32_t* rc = nullptr) {
    std::unique_ptr<int32_t, FreeDeleter> buf(newBiomeBuffer(g, &r));
    std::vector<int32_t> result;
    int32_t code = buf ? fillBiomeRange(g, buf.get(), &r) : -100;
    if (rc) *rc = code;
    if (code == 0) result.assign(buf.get(), buf.get() + int64_t(r.sx) * r.sz * (r.sy > 0 ? r.sy : 1));
    return result;
}

// ---------------------------------------------------------------- nether

TEST(Nether, BeforeVersion19EverythingIsNetherWastes) {
    // Version 18 must give nether_wastes at every scale and every level.
    auto g = makeGenerator(18, 0, -1, 123);
    for (int32_t scale : {1, 2, 3, 4, 16, 256}) {
        int32_t rc = -9;
        auto v = fill(g.get(), ScaledRange{scale, -7, 5, 9, 6, 30, 2}, &rc);
        EXPECT_EQ(rc, 0) << scale;
        for (int32_t id : v) EXPECT_EQ(id, nether_wastes);
    }
}

TEST(Nether, ScaleTwoIsRefusedWithAMessage) {
    auto g = makeGenerator(19, 0, -1, 123);
    std::vector<int32_t> buf(1024, -3);
    ScaledRange r{2, 0, 0, 4, 4, 0, 1};
    testing::internal::CaptureStderr();
    // Scale 2 returns 1 with a message, and the buffer is left unwritten.
    EXPECT_EQ(fillBiomeRange(g.get(), buf.data(), &r), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERR mapNether3D() invalid scale for this function\n");
    EXPECT_EQ(buf[0], -3);
}

TEST(Nether, ScaleZeroIsScaleFourAndLevelsRepeat) {
    auto g = makeGenerator(20, 0, -1, 9876);
    auto a = fill(g.get(), ScaledRange{0, -30, -30, 60, 60, 0, 1});
    auto b = fill(g.get(), ScaledRange{4, -30, -30, 60, 60, 0, 1});
    EXPECT_EQ(a, b);
    std::set<int32_t> kinds(b.begin(), b.end());
    EXPECT_GE(kinds.size(), 3u);
    // Only id 8 and ids 170..173 appear, and at least 3 kinds must show up in the 60 by 60 area.
    for (int32_t id : kinds) EXPECT_TRUE(id == 8 || (id >= 170 && id <= 173)) << id;
    auto levels = fill(g.get(), ScaledRange{4, -30, -30, 20, 20, 0, 3});
    // With 3 levels of 20 by 20, each later level of 400 cells repeats the first.
    for (int k = 0; k < 400; k++) {
        EXPECT_EQ(levels[size_t(400 + k)], levels[size_t(k)]);
        EXPECT_EQ(levels[size_t(800 + k)], levels[size_t(k)]);
    }
}

TEST(Nether, ConfidenceFillAgreesWithDirectSampling) {
    auto g = makeGenerator(20, 0, -1, 4321);
    auto area = fill(g.get(), ScaledRange{4, -64, -64, 128, 128, 0, 1});
    size_t differ = 0;
    for (int j = 0; j < 128; j++)
        for (int i = 0; i < 128; i++)
            differ += area[size_t(i + j * 128)] != netherBiomeAt(&g->nether, -64 + i, -64 + j, nullptr);
    // The bound 128 * 128 / 200 allows at most 81 differing cells.
    EXPECT_LE(differ, 128u * 128u / 200u);  // the fill only guesses inside safe spheres
}

TEST(Nether, SingleBlockEqualsTheSameBlockOfALargerRequest) {
    auto g = makeGenerator(21, 0, -1, 55);
    ScaledRange big{1, -40, -24, 48, 40, 70, 1};
    auto all = fill(g.get(), big);
    for (int j = 0; j < 40; j += 7)
        for (int i = 0; i < 48; i += 5) {
            // A single-block request at the same block must give the same biome as the larger
            // request.
            auto one = fill(g.get(), ScaledRange{1, big.x + i, big.z + j, 1, 1, 70, 1});
            ASSERT_EQ(one.size(), 1u);
            EXPECT_EQ(one[0], all[size_t(i + j * 48)]);
        }
}

TEST(Nether, ConfidenceSphereStaysInsideTheBuffer) {
    // There are 60 cells of a 3 by 4 by 5 box plus two -1 guards that must survive.
    std::vector<int32_t> buf(3 * 4 * 5 + 2, 0);
    buf.back() = -1;
    buf[buf.size() - 2] = -1;
    fillConfidenceSphere(buf.data(), 0, 0, 0, 3, 4, 5, 170, 0.9f);  // radius below one writes nothing
    for (size_t k = 0; k < 60; k++) EXPECT_EQ(buf[k], 0);
    // Radius 50 from the far corner (2, 3, 4) covers the whole box and nothing beyond it.
    fillConfidenceSphere(buf.data(), 2, 3, 4, 3, 4, 5, 170, 50.0f);
    for (size_t k = 0; k < 60; k++) EXPECT_EQ(buf[k], 170);
    EXPECT_EQ(buf[60], -1);
    EXPECT_EQ(buf[61], -1);
}

// ---------------------------------------------------------------- End

TEST(End, MainIslandBoundaryAtChunk64) {
    auto g = makeGenerator(16, 0, 1, 1);
    // Two scale 16 cells at chunk 64 and 65: the first is still the main island, the second is
    // not.
    auto v = fill(g.get(), ScaledRange{16, 64, 0, 2, 1, 0, 1});
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0], the_end);
    EXPECT_NE(v[1], the_end);
    auto far = fill(g.get(), ScaledRange{64, 16, 0, 2, 1, 0, 1});  // 8-block cells 128 and 136
    EXPECT_EQ(far[0], the_end);
    EXPECT_NE(far[1], the_end);
}

TEST(End, VersionBands) {
    int32_t rc = 0;
    auto old = makeGenerator(2, 0, 1, 1);
    std::vector<int32_t> buf(64, -4);
    ScaledRange r{4, 500, 500, 2, 2, 0, 1};
    // End version 2 refuses the fill with 1 and leaves the buffer untouched. Version 11 gives
    // the_end everywhere.
    EXPECT_EQ(fillBiomeRange(old.get(), buf.data(), &r), 1);
    EXPECT_EQ(buf[0], -4);
    auto v3 = makeGenerator(11, 0, 1, 1);
    auto all = fill(v3.get(), ScaledRange{16, 1000, 1000, 4, 4, 0, 2}, &rc);
    EXPECT_EQ(rc, 0);
    for (int32_t id : all) EXPECT_EQ(id, the_end);
}

TEST(End, FarCoordinatesOverflowToBarrensFrom17) {
    auto g16 = makeGenerator(16, 0, 1, 3), g17 = makeGenerator(17, 0, 1, 3);
    // (2x + 1)^2 + (2z + 1)^2 leaves the 32-bit range here.
    ScaledRange r{16, 23170, 0, 8, 1, 0, 1};
    auto a = fill(g16.get(), r), b = fill(g17.get(), r);
    // From version 17 every cell is end_barrens, while version 16 must differ in at least one
    // cell.
    for (int32_t id : b) EXPECT_EQ(id, end_barrens);
    bool differs = false;
    for (size_t k = 0; k < a.size(); k++) differs = differs || a[k] != b[k];
    EXPECT_TRUE(differs);
}

TEST(End, BlockScaleTakesOneOfTheNeighbouringCells) {
    for (int32_t v : {12, 17, 18, 21}) {
        auto g = makeGenerator(v, 0, 1, 1234567);
        ScaledRange cells{4, 240, 240, 40, 40, 0, 1};  // around chunk 60..70 (main island edge)
        auto c = fill(g.get(), cells);
        ScaledRange blocks{1, 970, 970, 100, 100, 64, 1};
        auto b = fill(g.get(), blocks);
        ASSERT_EQ(b.size(), 10000u);
        for (int j = 0; j < 100; j++)
            for (int i = 0; i < 100; i++) {
                int X = 970 + i, Z = 970 + j;
                // Block X belongs between cells (X - 2) >> 2 and the next one. For example, X =
                // 970 gives 968 >> 2 = 242, which is index 2. The block may take any of the four
                // surrounding cells.
                int ci = ((X - 2) >> 2) - 240, cj = ((Z - 2) >> 2) - 240;
                std::set<int32_t> near = {c[size_t(ci + cj * 40)], c[size_t(ci + 1 + cj * 40)],
                                          c[size_t(ci + (cj + 1) * 40)], c[size_t(ci + 1 + (cj + 1) * 40)]};
                EXPECT_TRUE(near.count(b[size_t(i + j * 100)])) << "v" << v << " block " << X << "," << Z;
            }
    }
}

TEST(End, SaltedZoomDoesNotDependOnTheSeedBeforeVersion18) {
    // Near the origin the 1:4 map is the main island for every seed.
    auto a = makeGenerator(15, 0, 1, 1), b = makeGenerator(15, 0, 1, 2);
    ScaledRange r{1, -50, -50, 100, 100, 0, 1};
    EXPECT_EQ(fill(a.get(), r), fill(b.get(), r));
}

TEST(End, IslandsInChunks) {
    EndIslandSpot s[2];
    // Version 15 places no small islands in any chunk.
    for (int32_t cx = -50; cx < 50; cx++) EXPECT_EQ(endIslandsInChunk(s, 15, 42, cx, 7), 0);
    for (int32_t v : {16, 20, 21, 22, 30}) {
        int chunks = 0, islands = 0, pairs = 0;
        for (int32_t cz = -40; cz < 40; cz++)
            for (int32_t cx = -40; cx < 40; cx++) {
                int32_t n = endIslandsInChunk(s, v, 987654321, cx, cz);
                ASSERT_GE(n, 0);
                ASSERT_LE(n, 2);
                chunks++;
                islands += n > 0;
                pairs += n == 2;
                for (int k = 0; k < n; k++) {
                    EXPECT_GE(s[k].x, cx * 16);
                    EXPECT_LE(s[k].x, cx * 16 + 15);
                    EXPECT_GE(s[k].z, cz * 16);
                    EXPECT_LE(s[k].z, cz * 16 + 15);
                    EXPECT_GE(s[k].y, 55);
                    EXPECT_LE(s[k].y, 70);
                    EXPECT_GE(s[k].radius, 4);
                    EXPECT_LE(s[k].radius, 6);
                }
            }
        double rate = double(islands) / chunks;
        // About one chunk in 14 has an island, within 0.02. Pairs must occur, but in fewer than
        // half the island chunks.
        EXPECT_NEAR(rate, 1.0 / 14, 0.02) << v;
        EXPECT_GT(pairs, 0) << v;
        EXPECT_LT(pairs, islands / 2) << v;
    }
}

TEST(End, PopulationSeedOfPublishedCases) {
    EXPECT_EQ(int64_t(populationSeed(15, 2, 16, 32)), -8399259944838790478LL);
    EXPECT_EQ(int64_t(populationSeed(16, 2, 16, 32)), -8399259944838790542LL);
    EXPECT_EQ(int64_t(populationSeed(22, 2, 16, 32)), 5009001338373656018LL);
    // With chunk coordinates (0, 0) the population seed is the world seed itself.
    for (int32_t v : {10, 16, 22}) EXPECT_EQ(populationSeed(v, 777, 0, 0), 777u);
}

TEST(End, SurfaceHeightsScalesAndRange) {
    auto g = makeGenerator(18, 0, 1, 2024);
    std::unique_ptr<SurfaceHeightNoise, FreeDeleter> sn(
        static_cast<SurfaceHeightNoise*>(std::malloc(sizeof(SurfaceHeightNoise))));
    initSurfaceHeightNoise(sn.get(), 1, 2024);
    std::vector<float> h(16 * 16, -5);
    // Scale 3 is refused with 1, and the output is left at its fill value.
    EXPECT_EQ(endSurfaceHeights(h.data(), &g->end, sn.get(), 0, 0, 16, 16, 3, 0), 1);
    EXPECT_EQ(h[0], -5);
    // At scale 4 the 16 by 16 area around the origin must hold heights in [0, 72), and more than
    // 200 of them must be raised.
    ASSERT_EQ(endSurfaceHeights(h.data(), &g->end, sn.get(), -8, -8, 16, 16, 4, 0), 0);
    int solid = 0;
    for (float v : h) {
        EXPECT_GE(v, 0);
        EXPECT_LT(v, 72);
        solid += v > 0;
    }
    EXPECT_GT(solid, 200);  // the main island around the origin
    // Scale 1 at a block agrees with the single-position helper.
    std::vector<float> b(4 * 4);
    ASSERT_EQ(endSurfaceHeights(b.data(), &g->end, sn.get(), 3, 5, 4, 4, 1, 0), 0);
    // The scale 1 height at block (3, 5) equals the integer single-position helper converted to
    // float.
    EXPECT_EQ(b[0], float(endSurfaceHeightAt(18, 2024, 3, 5)));
}

// The relief grid of End biome tiles: every point equals the single-cell height it stands for,
// over the main island, the void, the outer islands (with the island noise) and negative
// coordinates, for the tile steps the renderer uses.
struct EndGridCase {
    const char* name;
    int32_t x, z, width, height, step;
};

class EndHeightGrid : public ::testing::TestWithParam<EndGridCase> {};

TEST_P(EndHeightGrid, EqualsTheHeightOfEachPointsCell) {
    const EndGridCase c = GetParam();
    auto g = makeGenerator(35, 0, 1, 2024);
    std::unique_ptr<SurfaceHeightNoise, FreeDeleter> sn(
        static_cast<SurfaceHeightNoise*>(std::malloc(sizeof(SurfaceHeightNoise))));
    initSurfaceHeightNoise(sn.get(), 1, 2024);
    // Starting at -1 shows any point the grid call leaves unwritten.
    std::vector<int32_t> grid(size_t(c.width) * size_t(c.height), -1);
    ASSERT_EQ(endSurfaceHeightGrid(grid.data(), &g->end, sn.get(), c.x, c.z, c.width, c.height, c.step), 0);
    int solid = 0;
    for (int32_t j = 0; j < c.height; j++)
        for (int32_t i = 0; i < c.width; i++) {
            // 64-bit coordinates keep i times step safe even for the 1024 step at -40000.
            const int64_t bx = int64_t(c.x) + int64_t(i) * c.step, bz = int64_t(c.z) + int64_t(j) * c.step;
            float one = -1;
            // The arithmetic shift takes the scale 4 cell containing the point, rounding toward
            // negative. For example, -131 gives -33.
            ASSERT_EQ(endSurfaceHeights(&one, &g->end, sn.get(), int32_t(bx >> 2), int32_t(bz >> 2), 1, 1, 4, 0), 0);
            ASSERT_EQ(grid[size_t(j) * size_t(c.width) + size_t(i)], int32_t(one)) << "point " << i << ", " << j;
            solid += one > 0;
        }
    // Only the Void case may have no raised point at all.
    if (std::string(c.name) != "Void") {
        EXPECT_GT(solid, 0) << "the case should meet land";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Grids, EndHeightGrid,
    ::testing::Values(EndGridCase{"MainIslandStep16", -272, -272, 36, 36, 16},
                      EndGridCase{"MainIslandOddOrigin", -131, -77, 40, 30, 5},
                      EndGridCase{"OuterIslandsStep16", 1008, -2064, 48, 48, 16},
                      EndGridCase{"OuterIslandsNegative", -3088, 1296, 40, 32, 16},
                      EndGridCase{"Void", 400, 560, 12, 12, 16},
                      EndGridCase{"WideStep", -40000, 30000, 20, 20, 1024}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SurfaceNoise, EarlyExitSamplerMatchesTheFullSampler) {
    std::unique_ptr<SurfaceHeightNoise, FreeDeleter> sn(
        static_cast<SurfaceHeightNoise*>(std::malloc(sizeof(SurfaceHeightNoise))));
    for (int32_t dim : {0, 1}) {
        initSurfaceHeightNoise(sn.get(), dim, 31);
        for (int x = -20; x < 20; x += 7)
            for (int y = 0; y < 33; y += 4) {
                double full = sampleSurfaceNoise(sn.get(), x, y, 3 - x);
                // With bounds far outside any value, the early-exit sampler must match the full
                // sampler to a relative 1e-9.
                double cell = sampleSurfaceNoiseCell(sn.get(), x, y, 3 - x, -1e9, 1e9);
                EXPECT_NEAR(full, cell, 1e-9 * (1 + std::fabs(full)));
                double clipped = sampleSurfaceNoiseCell(sn.get(), x, y, 3 - x, -1, 1);
                // With bounds [-1, 1] it may stop early, but a value past a bound must stay past
                // it.
                if (full > 1) {
                    EXPECT_GT(clipped, 1 - 1e-9);
                }
                if (full < -1) {
                    EXPECT_LT(clipped, -1 + 1e-9);
                }
            }
    }
}

// ---------------------------------------------------------------- Beta 1.7

TEST(Beta, WithoutTheSurfaceNoiseThereIsNoOcean) {
    // Flag 2 leaves out ids 0 and 10 entirely, while at least 4 overworld biomes of version 1
    // still appear.
    auto g = makeGenerator(1, 2, 0, 42);
    auto v = fill(g.get(), ScaledRange{4, -100, -100, 200, 200, 0, 1});
    std::set<int32_t> kinds(v.begin(), v.end());
    EXPECT_FALSE(kinds.count(0));
    EXPECT_FALSE(kinds.count(10));
    EXPECT_GE(kinds.size(), 4u);
    for (int32_t id : kinds) EXPECT_TRUE(biomeInOverworld(1, id)) << id;
}

TEST(Beta, OceanPathDoesNotDependOnRequestOrigin) {
    auto g = makeGenerator(1, 0, 0, 42);
    ScaledRange big{1, -37, -21, 61, 45, 0, 1};
    auto all = fill(g.get(), big);
    ASSERT_EQ(all.size(), size_t(61 * 45));
    std::set<int32_t> kinds(all.begin(), all.end());
    // Each row is an x offset, z offset, width and height inside the big area. Each sub-request
    // must match the big one cell for cell.
    const int subs[4][4] = {{3, 0, 2, 1}, {0, 0, 1, 1}, {10, 7, 30, 3}, {40, 20, 5, 25}};
    for (const auto& s : subs) {
        auto part = fill(g.get(), ScaledRange{1, big.x + s[0], big.z + s[1], s[2], s[3], 0, 1});
        for (int j = 0; j < s[3]; j++)
            for (int i = 0; i < s[2]; i++)
                ASSERT_EQ(part[size_t(i + j * s[2])], all[size_t(s[0] + i + (s[1] + j) * 61)]);
    }
}

TEST(Beta, OceansAppearAtBothScales) {
    auto g = makeGenerator(1, 0, 0, 3);
    for (int32_t scale : {1, 16}) {
        // Scale 1 spans 256 blocks and scale 16 spans 128 cells. Each must show some ocean and
        // some land.
        int span = scale == 1 ? 256 : 128;
        auto v = fill(g.get(), ScaledRange{scale, -span / 2, -span / 2, span, span, 0, 1});
        size_t sea = 0;
        for (int32_t id : v) sea += id == 0 || id == 10;
        EXPECT_GT(sea, 0u) << scale;
        EXPECT_LT(sea, v.size()) << scale;
    }
}

TEST(Beta, SingleValueModesLeaveThePairAlone) {
    auto g = makeGenerator(1, 0, 0, 3);
    // A copy lets the mode change without touching the generator's own noise.
    BetaClimateNoise c = g->beta;
    double pair[2] = {-1, -1};
    c.mode = 0;
    // Mode 0 returns a single value in 0..10000.
    int32_t t = betaClimateAt(&c, pair, 10, 10);
    EXPECT_GE(t, 0);
    EXPECT_LE(t, 10000);
    c.mode = 1;
    // Mode 1 leaves the pair at its -1 values.
    betaClimateAt(&c, pair, 10, 10);
    EXPECT_EQ(pair[0], -1);
    EXPECT_EQ(pair[1], -1);
    c.mode = -1;
    // Mode -1 writes the pair.
    betaClimateAt(&c, pair, 10, 10);
    EXPECT_GE(pair[0], 0);
    EXPECT_LE(pair[1], 1);
}

}  // namespace

namespace dimensions_test {

// A small island raises the blocks of its square that lie within (radius + 1)^2.
TEST(End, SmallIslandsRaiseTheHeightMap) {
    const int32_t version = 20;
    const uint64_t seed = 6789;
    auto g = makeGenerator(version, 0, 1, seed);
    bool checked = false;
    // Searches chunks 80..199 for one with exactly one island, biome small_end_islands and no
    // island in the eight neighbouring chunks, so no other island can raise the checked blocks.
    for (int32_t cz = 80; cz < 200 && !checked; cz++) {
        for (int32_t cx = 80; cx < 200 && !checked; cx++) {
            EndIslandSpot s[2];
            if (endIslandsInChunk(s, version, int64_t(seed), cx, cz) != 1) continue;
            int32_t biome = 0;
            mapEndChunkBiomes(&g->end, &biome, cx, cz, 1, 1);
            if (biome != small_end_islands) continue;
            bool alone = true;  // no other island in the surrounding chunks
            for (int dz = -1; dz <= 1; dz++)
                for (int dx = -1; dx <= 1; dx++) {
                    EndIslandSpot o[2];
                    if ((dx || dz) && endIslandsInChunk(o, version, int64_t(seed), cx + dx, cz + dz)) alone = false;
                }
            if (!alone) continue;
            const EndIslandSpot& sp = s[0];
            // A 17 by 17 window runs from 8 blocks before to 8 blocks after the island centre on
            // each axis.
            const int32_t x0 = sp.x - 8, z0 = sp.z - 8;
            std::vector<float> h(17 * 17, 0.0f);
            endIslandHeightMap(h.data(), &g->end, seed, x0, z0, 17, 17);
            auto at = [&](int dx, int dz) { return h[size_t((sp.z + dz - z0) * 17 + (sp.x + dx - x0))]; };
            const int r = sp.radius;
            EXPECT_EQ(at(0, 0), float(sp.y));
            EXPECT_EQ(at(r, 0), float(sp.y));
            EXPECT_EQ(at(r + 1, 0), 0.0f);  // outside the square
            // The corner is raised only if 2r² fits within (r + 1)². For r = 4 that is 32 against
            // 25, so it stays 0.
            EXPECT_EQ(at(-r, r), (r * r + r * r <= (r + 1) * (r + 1)) ? float(sp.y) : 0.0f);
            if (r == 4) {
                // For r = 4, (4, 3) gives 16 + 9 = 25, which is exactly (r + 1)², so it is raised.
                // (4, 4) gives 32 and is not.
                EXPECT_EQ(at(4, 3), float(sp.y));
                EXPECT_EQ(at(4, 4), 0.0f);
            }
            checked = true;
        }
    }
    EXPECT_TRUE(checked);
}

TEST(End, ScaledIslandMapAtScaleOneEqualsTheBlockMap) {
    const uint64_t seed = 424242;
    auto g = makeGenerator(21, 0, 1, seed);
    int32_t ox = 0, oz = 0;
    bool found = false;
    for (int32_t cz = 100; cz < 300 && !found; cz++)
        for (int32_t cx = 100; cx < 300 && !found; cx++) {
            EndIslandSpot s[2];
            int32_t biome = 0;
            mapEndChunkBiomes(&g->end, &biome, cx, cz, 1, 1);
            if (biome == small_end_islands && endIslandsInChunk(s, 21, int64_t(seed), cx, cz) > 0) {
                // The window starts 40 blocks before the corner of the first small-island chunk
                // that has an island.
                ox = cx * 16 - 40;
                oz = cz * 16 - 40;
                found = true;
            }
        }
    ASSERT_TRUE(found);
    std::vector<float> a(96 * 96, 0.0f), b(96 * 96, 0.0f);
    endIslandHeightMap(a.data(), &g->end, seed, ox, oz, 96, 96);
    // At scale 1 the scaled map must equal the block map exactly.
    endIslandHeightMapScaled(b.data(), &g->end, seed, ox, oz, 96, 96, 1);
    EXPECT_EQ(a, b);
    int raised = 0;
    for (float v : a) raised += v > 0;
    EXPECT_GT(raised, 0);
    std::vector<float> c(24 * 24, 0.0f);
    // 24 scale 4 cells cover the same 96 blocks, since the origin is positive and divides cleanly
    // here.
    endIslandHeightMapScaled(c.data(), &g->end, seed, ox / 4, oz / 4, 24, 24, 4);
    for (int j = 0; j < 24; j++)
        for (int i = 0; i < 24; i++) {
            // A raised 4-block cell takes the top of an island whose circle covers its corner block.
            if (c[size_t(j * 24 + i)] > 0) {
                // The floor of 55 is the lowest island top that endIslandsInChunk produced in the
                // island test above.
                EXPECT_GE(c[size_t(j * 24 + i)], 55.0f);
            }
        }
}

}  // namespace
