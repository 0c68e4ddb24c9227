// The game's saved biomes, asked for through the biome query command's job.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "../zadidiva/fixture_chunks.h"
#include "seedmap/biome_queries.h"
#include "../support/case_name.h"

namespace qm {
namespace fixture_bridge_test {

// seed is the world's signed 64-bit seed; version is the generator's version number passed to
// setup_generator_job.
struct World {
    const char* folder;
    int64_t seed;
    int32_t version;
    bool columns;  // Biomes int[256] per column (scale 1) or int[1024] 4x4x4 cells (scale 4)
};

void PrintTo(const World& w, std::ostream* os) { *os << w.folder; }

class SavedBiomesThroughCommands : public ::testing::TestWithParam<World> {};

TEST_P(SavedBiomesThroughCommands, BiomesAtEqualEveryStoredBiome) {
    const World w = GetParam();
    {
        // The slots are reset under the lock so that each world's setup starts from empty slots.
        std::lock_guard<std::mutex> hold(generator_lock());
        bridge_reset_slots();
    }
    // Casting through uint64_t and uint32_t splits the seed into its low and high 32 bits without
    // right-shifting a negative value.
    const int32_t low = int32_t(uint32_t(uint64_t(w.seed))), high = int32_t(uint32_t(uint64_t(w.seed) >> 32));
    const int32_t slot = setup_generator_job(low, high, w.version, 0, 0);
    const GeneratorKey key = make_generator_key(low, high, 0, 0, w.version);
    auto chunks = readFolderBiomes(std::string(QM_SHARED_DIR) + "/fixtures/java/" + w.folder + "/region");
    size_t full = 0, mismatched = 0;
    for (const SavedChunk& c : chunks) {
        if (!isFullChunk(c)) continue;
        full++;
        // Column worlds ask for 16 by 16 blocks at scale 1. Cell worlds ask for 4 by 4 cells at
        // scale 4, which gives 16 ids.
        auto grid = w.columns ? biomes_at_job(slot, key, c.x * 16, c.z * 16, 16, 16, 1, 64)
                              : biomes_at_job(slot, key, c.x * 4, c.z * 4, 4, 4, 4, 16);
        ASSERT_TRUE(grid) << c.x << "," << c.z;
        const std::vector<int32_t>& ids = grid->biomes;
        // A cell world saves 1024 ids, 64 layers of 16. Indexing with k % 16 compares every layer
        // with the single queried layer.
        for (size_t k = 0; k < c.biomes.size(); k++) mismatched += ids[w.columns ? k : k % 16] != c.biomes[k];
    }
    // More than 100 full chunks confirms the region folder was actually read, so the zero-mismatch
    // check means something.
    EXPECT_GT(full, 100u);
    EXPECT_EQ(mismatched, 0u);
}

INSTANTIATE_TEST_SUITE_P(Worlds, SavedBiomesThroughCommands,
                         ::testing::Values(World{"1.14.4-default", -6294533577792563404LL, 17, true},
                                           World{"1.16.5-default", 7097794920999894490LL, 20, false},
                                           World{"1.17.1-default", -8047332492303886382LL, 21, false}),
                         [](const auto& info) { return test::case_name(info.param.folder); });

}  // namespace
}  // namespace qm
