// Terrain density, the 1.18+ surface estimate and the climate heights.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "section_chunks.h"
#include "zadidiva/surface_heights.h"
#include "zadidiva/terrain.h"

namespace terrain_test {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using TerrainPtr = std::unique_ptr<TerrainNoise, FreeDeleter>;

TerrainPtr terrain(int32_t version, uint64_t seed, int32_t dimension) {
    TerrainPtr t(static_cast<TerrainNoise*>(std::calloc(1, sizeof(TerrainNoise))));
    prepareTerrainNoise(t.get(), version, 0);
    EXPECT_EQ(initTerrainNoise(t.get(), seed, dimension), 0);
    return t;
}

constexpr int64_t kSeed118 = 8611159317257361621LL;

TEST(Terrain, NetherDensitySlides) {
    auto t = terrain(22, 5, -1);
    const double d = (2.5 - 1.5625) * 0.64;
    for (int x : {0, 17, -300}) {
        EXPECT_DOUBLE_EQ(terrainDensityAt(&t->blended, x, 128, 9), 0.5 * d - (0.041666666666666664 * d) * (d * d));
        EXPECT_DOUBLE_EQ(terrainDensityAt(&t->blended, x, -8, 9), 0.5 - 0.041666666666666664);
    }
    double column[3];
    terrainDensityColumn(&t->blended, 1, 2, 15, 17, column);
    EXPECT_DOUBLE_EQ(column[1], terrainDensityAt(&t->blended, 4, 128, 8));
}

TEST(Terrain, SurfaceYStaysInItsRange) {
    auto t = terrain(35, 12345, 0);
    for (int k = 0; k < 200; k++) {
        const int32_t y = approxSurfaceY(t.get(), k * 997 - 100000, k * -613 + 5000);
        EXPECT_GE(y, -64);
        EXPECT_LE(y, 255);
        EXPECT_EQ((y + 64) % 8, 0);
    }
}

TEST(Terrain, SolidColumnInterpolation) {
    // Levels 0..3: solid, solid, air, air; a level holds 8 blocks.
    const double col[4] = {1, 1, -1, -1};
    std::vector<uint8_t> mask(3 * 8, 9);
    EXPECT_EQ(fillSolidColumn(mask.data(), col, col, col, col, 0, 3, 8, 0.25, 0.5, 1, -64, 0), -64);
    for (int k = 0; k < 24; k++) EXPECT_EQ(mask[size_t(k)], k < 12 ? 1 : 0) << k;  // the zero crossing at 1.5 levels
    EXPECT_EQ(fillSolidColumn(nullptr, col, col, col, col, 0, 3, 8, 0.25, 0.5, 1, -64, 1), -64 + 12);
    EXPECT_EQ(fillSolidColumn(nullptr, col, col, col, col, 0, 3, 8, 0.25, 0.5, 0, 0, 1), 12);
}

TEST(Terrain, CaveTermsAtTheirEdges) {
    auto t = terrain(22, 99, 0);
    for (int x : {0, 123, -77}) {
        EXPECT_EQ(noodleDensity(t.get(), x, -61, 5), 64.0);
        EXPECT_EQ(noodleDensity(t.get(), x, 321, 5), 64.0);
        // Above the surface the underground terms are not consulted.
        const double n = noodleDensity(t.get(), x, 100, 5);
        const double g = 1.5624 - 0.1171875;
        const double o = 1.0, d = std::min(std::max((0.1171875 + o * g) * 0.64, -1.0), 1.0);
        const double s = 0.5 * d - (0.041666666666666664 * d) * (d * d);
        EXPECT_DOUBLE_EQ(finalTerrainDensity(t.get(), x, 100, 5, 0, 100, 1.5624), std::min(s, n));
        EXPECT_NE(finalTerrainDensity(t.get(), x, 100, 5, 0, 100, 1.5625), std::min(s, n));
    }
}

TEST(Terrain, ClimateHeightsAreTheDepthTimesAConstant) {
    auto t = terrain(22, 7, 0);
    BiomeGenerator* g = &t->generator;
    float h[6];
    int32_t ids[6];
    ASSERT_EQ(approxSurfaceHeights(h, ids, g, nullptr, -3, 4, 3, 2), 0);
    for (int k = 0; k < 6; k++) {
        int64_t s[6];
        const int32_t id = sampleClimate(&g->climate, s, -3 + k % 3, 0, 4 + k / 3, nullptr, 0);
        EXPECT_EQ(h[k], float(double(s[4]) * 0.013157894736842105));
        EXPECT_EQ(ids[k], id);
    }
    // A record that samples one other parameter cannot give heights.
    setClimateParamSeed(&g->climate, 7, 0, ZD_CLIMATE_TEMPERATURE, 0);
    EXPECT_EQ(approxSurfaceHeights(h, nullptr, g, nullptr, 0, 0, 1, 1), 1);
}

// The density terrain of the 1.18 world, without trees or other features:
// its top solid block lines up with the saved OCEAN_FLOOR heightmap (highest
// solid block) wherever the game added nothing on top.
TEST(Terrain, DensityTerrainMatchesTheSavedGround) {
    auto chunks = readSectionChunks(std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default/region");
    auto t = terrain(22, uint64_t(kSeed118), 0);
    size_t columns = 0, exact = 0, near = 0, above = 0, used = 0;
    std::vector<int32_t> heights(256);
    for (const SectionChunk& c : chunks) {
        if (c.status != "full" || c.oceanFloor.size() != 256) continue;
        if (used++ % 8) continue;  // every 8th chunk keeps the test quick
        ASSERT_EQ(mapTerrainArea(t.get(), c.x, c.z, 1, 1, nullptr, 0, 48, heights.data(), 1), 0);
        for (int x = 0; x < 16; x++)
            for (int z = 0; z < 16; z++) {
                const int32_t predicted = heights[size_t(x * 16 + z)], saved = c.oceanFloor[size_t(z * 16 + x)];
                columns++;
                exact += predicted == saved;
                near += std::abs(predicted - saved) <= 2;
                above += predicted > saved + 2;
            }
    }
    std::printf("density terrain vs OCEAN_FLOOR: %zu columns, %.1f%% exact, %.1f%% within 2 blocks\n", columns,
                100.0 * double(exact) / double(columns), 100.0 * double(near) / double(columns));
    ASSERT_GT(columns, 10000u);
    // Misses lie below the saved ground (trees stand on it); the terrain
    // never rises through what the game saved.
    EXPECT_GT(double(exact) / double(columns), 0.4);
    EXPECT_LT(double(above) / double(columns), 0.01);
}

}  // namespace
