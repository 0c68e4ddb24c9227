// The game's own saved worlds decide: the layered prediction must equal every
// biome stored in their fully generated chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "fixture_chunks.h"
#include "zadidiva/generator.h"
#include "zadidiva/surface_heights.h"

namespace {

// Fixture worlds are read from <QM_SHARED_DIR>/fixtures/java/<folder>/region.
const std::string kShared = QM_SHARED_DIR;

struct FixtureCase {
    const char* folder;
    int64_t seed;
    int32_t version;
    size_t biomesPerChunk;  // 256: per column at scale 1; 1024: 4x4x4 cells at scale 4
};

void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.folder; }

class SavedBiomes : public ::testing::TestWithParam<FixtureCase> {};

// Every full chunk is compared cell by cell, and at least 100 full chunks must be present, so an
// empty or misread fixture cannot pass.
TEST_P(SavedBiomes, PredictionEqualsEveryStoredBiome) {
    const FixtureCase fc = GetParam();
    auto chunks = readFolderBiomes(kShared + "/fixtures/java/" + fc.folder + "/region");
    BiomeGenerator* g = static_cast<BiomeGenerator*>(std::malloc(sizeof(BiomeGenerator)));
    ASSERT_NE(g, nullptr);
    setupBiomeGenerator(g, fc.version, 0);
    seedGenerator(g, ZD_DIM_OVERWORLD, uint64_t(fc.seed));

    size_t compared = 0, mismatched = 0, fullChunks = 0;
    std::ostringstream list;
    for (const SavedChunk& c : chunks) {
        // Chunks without a full status may not have final biomes, so they are skipped.
        if (!isFullChunk(c)) continue;
        ASSERT_EQ(c.biomes.size(), fc.biomesPerChunk) << "chunk " << c.x << "," << c.z;
        fullChunks++;
        const bool columns = fc.biomesPerChunk == 256;
        // In column mode the range covers the chunk's 16×16 blocks from c.x*16. Otherwise it
        // covers its 4×4 cells at scale 4 from c.x*4, in one y layer.
        ScaledRange r = columns ? ScaledRange{1, c.x * 16, c.z * 16, 16, 16, 0, 1}
                                : ScaledRange{4, c.x * 4, c.z * 4, 4, 4, 0, 1};
        int32_t* buf = newBiomeBuffer(g, &r);
        ASSERT_NE(buf, nullptr);
        ASSERT_EQ(fillBiomeRange(g, buf, &r), 0);
        for (size_t k = 0; k < c.biomes.size(); k++) {
            int32_t expected = c.biomes[k];
            // There are 1024 entries, that is 64 y layers of 16. k % 16 drops y, so every layer is
            // compared with the single predicted layer; for example, k = 37 gives 5, which is z 1,
            // x 1.
            int32_t got = columns ? buf[k] : buf[k % 16];  // index (y * 4 + z) * 4 + x
            compared++;
            if (got != expected) {
                // Only the first 20 mismatches go into the message, but every mismatch is counted.
                if (mismatched < 20)
                    list << " chunk(" << c.x << "," << c.z << ")#" << k << ": saved " << expected << " predicted "
                         << got << ";";
                mismatched++;
            }
        }
        std::free(buf);
    }
    std::free(g);
    EXPECT_GT(fullChunks, 100u);
    EXPECT_EQ(mismatched, 0u) << mismatched << " of " << compared << " cells differ:" << list.str();
}

// The approximate surface heights follow the saved OCEAN_FLOOR heightmaps
// (which include trees): most cell centres within a block or two.
TEST_P(SavedBiomes, ApproximateHeightsFollowTheSavedHeightmaps) {
    const FixtureCase fc = GetParam();
    auto chunks = readFolderBiomes(kShared + "/fixtures/java/" + fc.folder + "/region");
    BiomeGenerator* g = static_cast<BiomeGenerator*>(std::malloc(sizeof(BiomeGenerator)));
    SurfaceHeightNoise* sn = static_cast<SurfaceHeightNoise*>(std::malloc(sizeof(SurfaceHeightNoise)));
    ASSERT_TRUE(g && sn);
    setupBiomeGenerator(g, fc.version, 0);
    seedGenerator(g, ZD_DIM_OVERWORLD, uint64_t(fc.seed));
    initSurfaceHeightNoise(sn, 0, uint64_t(fc.seed));
    // Versions below 20 pack heightmap entries across word boundaries; this flag picks the
    // matching unpacking in oceanFloorAt.
    const bool spanning = fc.version < 20;
    std::vector<double> errors;
    for (const SavedChunk& c : chunks) {
        if (!isFullChunk(c) || c.oceanFloor.empty()) continue;
        float h[16];
        // This fills 4×4 cells at scale 4, which is one chunk, into h in row order j*4+i.
        ASSERT_EQ(approxSurfaceHeights(h, nullptr, g, sn, c.x * 4, c.z * 4, 4, 4), 0);
        for (int j = 0; j < 4; j++)
            for (int i = 0; i < 4; i++) {
                // Sampling block (4i+2, 4j+2) takes the centre column of each 4×4 cell.
                int32_t saved = oceanFloorAt(c, 4 * i + 2, 4 * j + 2, spanning);
                ASSERT_GT(saved, 0);
                errors.push_back(std::fabs(double(h[j * 4 + i]) - saved));
            }
    }
    std::free(g);
    std::free(sn);
    ASSERT_GT(errors.size(), 1000u);
    std::sort(errors.begin(), errors.end());
    // These are the median and the 90th percentile after sorting; for 1000 errors they are indices
    // 500 and 900.
    EXPECT_LT(errors[errors.size() / 2], 2.0);
    EXPECT_LT(errors[errors.size() * 9 / 10], 9.0);
}

INSTANTIATE_TEST_SUITE_P(Worlds, SavedBiomes,
                         ::testing::Values(FixtureCase{"1.14.4-default", -6294533577792563404LL, 17, 256},
                                           FixtureCase{"1.16.5-default", 7097794920999894490LL, 20, 1024},
                                           FixtureCase{"1.17.1-default", -8047332492303886382LL, 21, 1024}),
                         [](const auto& info) {
                             // gtest names allow only letters, digits and underscores, so
                             // "1.14.4-default" becomes "1_14_4_default".
                             std::string s = info.param.folder;
                             for (char& ch : s)
                                 if (ch == '.' || ch == '-') ch = '_';
                             return s;
                         });

}  // namespace
