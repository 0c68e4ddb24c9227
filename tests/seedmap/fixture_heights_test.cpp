// The 1.18.1 world's saved biomes and heightmaps, asked for through the
// command jobs: biomes exactly, heights within what an estimate can do.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <tuple>

#include "../zadidiva/section_chunks.h"
#include "seedmap/biome_queries.h"
#include "seedmap/height_region.h"
#include "shell/commands/seedmap.h"
#include "zadidiva/biomes.h"

namespace qm {
namespace {

const std::string kRegion = std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default/region";
constexpr int64_t kSeed = 8611159317257361621LL;

class Fixture118 : public ::testing::Test {
protected:
    // The saved chunks are read once for the suite; every test only reads them.
    static std::vector<SectionChunk>& saved() {
        static std::vector<SectionChunk> full;
        return full;
    }
    static void SetUpTestSuite() {
        for (SectionChunk& c : readSectionChunks(kRegion))
            if (c.status == "full") saved().push_back(std::move(c));
    }
    static void TearDownTestSuite() { saved() = {}; }

    void SetUp() override {
        {
            std::lock_guard<std::mutex> hold(generator_lock());
            bridge_reset_slots();
        }
        low = int32_t(uint32_t(uint64_t(kSeed)));
        high = int32_t(uint32_t(uint64_t(kSeed) >> 32));
        slot = setup_generator_job(low, high, 22, 0, 0);
        key = make_generator_key(low, high, 0, 0, 22);
        ASSERT_EQ(chunks.size(), 593u);
    }
    int32_t low = 0, high = 0, slot = 0;
    GeneratorKey key;
    const std::vector<SectionChunk>& chunks = saved();
};

TEST_F(Fixture118, BiomesAtEqualEverySavedCell) {
    // Cells whose depth sits exactly on a step of the x10000 quantization,
    // where this world rounded down (see the library's fixture test).
    const std::set<std::tuple<int, int, int>> depthStep = {
        {-6 * 4 + 3, 3 * 4 + 1, -13 * 4 + 1}, {-6 * 4 + 2, 3 * 4 + 1, -13 * 4 + 2},
        {-11 * 4 + 0, 2 * 4 + 3, -8 * 4 + 1}, {-9 * 4 + 1, 2 * 4 + 3, -8 * 4 + 2}};
    size_t cells = 0, mismatched = 0;
    for (const SectionChunk& c : chunks)
        for (const SectionBiomes& s : c.sections)
            for (int y = 0; y < 4; y++) {
                auto grid = biomes_at_job(slot, key, c.x * 4, c.z * 4, 4, 4, 4, s.y * 4 + y);
                ASSERT_TRUE(grid);
                for (int k = 0; k < 16; k++) {
                    const char* name = biomeNameForVersion(22, grid->biomes[size_t(k)]);
                    cells++;
                    const std::string& saved = s.names[size_t(y * 16 + k)];
                    if (name && saved == name) continue;
                    if (depthStep.count({c.x * 4 + k % 4, s.y * 4 + y, c.z * 4 + k / 4})) continue;
                    ADD_FAILURE() << "cell " << c.x * 4 + k % 4 << "," << s.y * 4 + y << "," << c.z * 4 + k / 4
                                  << ": saved " << saved << " predicted " << (name ? name : "?");
                    if (++mismatched > 10) return;
                }
            }
    EXPECT_EQ(cells, 593u * 24 * 64);
}

// The heights are estimates from the climate splines alone (no 3-D terrain):
// the saved WORLD_SURFACE heights (top block + 1, trees and water included)
// are followed on average to within a few blocks.
TEST_F(Fixture118, HeightRegionFollowsTheSavedHeightmaps) {
    double sum = 0, worst = 0;
    size_t n = 0;
    for (const SectionChunk& c : chunks) {
        ASSERT_EQ(c.worldSurface.size(), 256u);
        auto h = height_region_job(slot, key, c.x * 4, c.z * 4, 4, 4);
        ASSERT_TRUE(h);
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++) {
                double saved = 0;
                for (int dz = 0; dz < 4; dz++)
                    for (int dx = 0; dx < 4; dx++) saved += c.worldSurface[size_t((4 * j + dz) * 16 + 4 * i + dx)];
                saved /= 16;
                const double e = std::fabs(double((*h)[size_t(j * 4 + i)]) - saved);
                sum += e;
                worst = std::max(worst, e);
                n++;
            }
    }
    const double mean = sum / double(n);
    std::printf("height region vs WORLD_SURFACE: %zu cells, mean |error| %.2f, largest %.2f blocks\n", n, mean, worst);
    RecordProperty("meanAbsError", std::to_string(mean));
    RecordProperty("largestAbsError", std::to_string(worst));
    EXPECT_LT(mean, 8.0);
    EXPECT_LT(worst, 64.0);
}

TEST_F(Fixture118, HeightGridFollowsTheSavedHeightmaps) {
    double sum = 0, worst = 0, signedSum = 0;
    size_t n = 0;
    for (const SectionChunk& c : chunks) {
        int32_t* grid;
        {
            std::lock_guard<std::mutex> hold(generator_lock());
            grid = bridgeHeightGrid(slot, c.x * 16, c.z * 16, 4, 4, 4);
        }
        ASSERT_NE(grid, nullptr);
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++) {
                const double e = std::fabs(double(grid[j * 4 + i]) - c.worldSurface[size_t(4 * j * 16 + 4 * i)]);
                signedSum += double(grid[j * 4 + i]) - c.worldSurface[size_t(4 * j * 16 + 4 * i)];
                sum += e;
                worst = std::max(worst, e);
                n++;
            }
        bridgeFree(grid);
    }
    const double mean = sum / double(n);
    std::printf("height grid vs WORLD_SURFACE: %zu blocks, mean |error| %.2f, mean error %.2f, largest %.2f blocks\n", n, mean, signedSum / double(n), worst);
    // The grid answers the 8-block level where the terrain density turns
    // solid, so it lies below the saved surface: by the level's rounding, by
    // trees, and over water by the depth of the sea.
    EXPECT_LT(mean, 24.0);
    EXPECT_LT(signedSum / double(n), 0.0);
}

TEST(HeightRegionJson, ShortestFloatsAndNullForNonFinite) {
    const float nan = std::nanf("");
    Json j = height_region_json({65.8f, nan, -64.0f, INFINITY, 0.1f});
    EXPECT_EQ(j.dump(), "[65.8,null,-64.0,null,0.1]");
}

}  // namespace
}  // namespace qm
