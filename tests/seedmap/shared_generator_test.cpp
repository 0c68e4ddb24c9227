// Generators shared by reference: a slot reused while a fill runs leaves that
// fill alone, callers with their own key take no slot from the page, lazily
// built noises are built once, and concurrent set-ups, fills and slot reuse
// answer exactly what one thread alone answers (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../support/temp_dir.h"
#include "render/biome_tiles.h"
#include "seedmap/biome_queries.h"
#include "seedmap/generator_bridge.h"

namespace qm {
namespace {

class SharedGenerators : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> hold(generator_lock());
        bridge_reset_slots();
    }
};

GeneratorKey key(int32_t seed, int32_t dimension, int32_t version) {
    return make_generator_key(seed, 0, dimension, 0, version);
}

int32_t setUp(const GeneratorKey& k) {
    return setup_generator_job(int32_t(k.seedLow), int32_t(k.seedHigh), k.mcVersion, k.dimension,
                               int32_t(k.worldFlags));
}

// Expected answers computed by a generator of one's own, one thread alone.
struct Expected {
    GeneratorKey key;
    std::vector<int32_t> biomes;
    std::vector<float> heights;
    std::vector<int32_t> line;
};

const std::vector<SamplePoint> kLine = {{0, 0}, {-700, 1300}, {2500, -90}, {-1, -1}, {40000, 40000}};

Expected expectedFor(const GeneratorKey& k) {
    const SharedGenerator g(k);
    Expected e{k, {}, {}, {}};
    e.biomes = g.biomes(-64, 32, 48, 40, 4, 16).value();
    e.heights = g.surface_heights(-20, 9, 12, 10).value();
    for (const SamplePoint& p : kLine) e.line.push_back(surface_biome_at(g, p.x, p.z, SurfaceCaves::Drop));
    return e;
}

TEST_F(SharedGenerators, AFillKeepsItsGeneratorWhenTheSlotIsSetUpAnew) {
    const GeneratorKey page = key(11, 0, 35);
    const int32_t slot = setUp(page);
    const GeneratorRef held = slot_generator(slot, page);
    ASSERT_TRUE(held);
    // Four other keys take every shared slot, the page's included.
    for (int32_t s = 1; s <= 4; s++) setUp(key(100 + s, 0, 35));
    EXPECT_FALSE(slot_generator(slot, page));
    EXPECT_FALSE(gen_biomes_2d_in_slot(slot, page, 0, 0, 4, 4, 4));
    EXPECT_EQ(hover_biome_job(slot, page, 10, 10, "surface"), -1);
    EXPECT_EQ(biomes_along_line_job(slot, page, kLine), std::vector<int32_t>(kLine.size(), -1));
    // The reference taken before still answers for its own key.
    EXPECT_EQ(held->key(), page);
    EXPECT_EQ(held->biomes(-64, 32, 48, 40, 4, 16).value(), expectedFor(page).biomes);
}

TEST_F(SharedGenerators, OwnKeyGeneratorsLeaveThePageSlotsAlone) {
    const GeneratorKey pageKeys[4] = {key(1, 0, 35), key(2, -1, 35), key(3, 1, 35), key(4, 0, 21)};
    for (int32_t s = 0; s < 4; s++) ASSERT_EQ(setUp(pageKeys[s]), s);

    // A key a slot holds is shared, not rebuilt.
    EXPECT_EQ(generator_for_key(pageKeys[2]), slot_generator(2, pageKeys[2]));
    // Other keys come from the cache beside the slots; the same key twice is one generator.
    const GeneratorRef own = generator_for_key(key(77, 0, 35));
    EXPECT_EQ(generator_for_key(key(77, 0, 35)), own);
    for (int32_t k = 0; k < 6; k++) EXPECT_TRUE(generator_for_key(key(200 + k, 0, 22)));
    EXPECT_EQ(own->key(), key(77, 0, 35));  // still usable after leaving the cache

    // The world-map export's underlay with a fifth key.
    std::vector<uint8_t> rgba(32 * 32 * 4);
    fill_biome_underlay(555, 0, 35, 0, "overworld", 0, 0, 4.0, 32, rgba.data());
    EXPECT_NE(rgba[0] | rgba[1] | rgba[2], 80) << "the underlay fell back to grey";

    for (int32_t s = 0; s < 4; s++) EXPECT_TRUE(slot_generator(s, pageKeys[s])) << "slot " << s;
    // The round robin did not move either: the next new key takes slot 0.
    EXPECT_EQ(setUp(key(9, 0, 35)), 0);
}

TEST_F(SharedGenerators, ExportSlotStaysTheExportsOwn) {
    const GeneratorKey k = key(31, 0, 35);
    {
        std::lock_guard<std::mutex> hold(generator_lock());
        EXPECT_EQ(bridgeSetupExportGenerator(31, 0, 35, 0, 0), kExportSlot);
    }
    EXPECT_TRUE(slot_generator(kExportSlot, k));
    EXPECT_EQ(generator_for_key(k), slot_generator(kExportSlot, k));
    for (int32_t s = 0; s < 5; s++) setUp(key(40 + s, 0, 35));
    EXPECT_TRUE(slot_generator(kExportSlot, k));
}

// Surface noises of the End and of old overworlds are built on first use; many
// first uses at once build them once and answer like a single thread.
TEST_F(SharedGenerators, LazyNoisesAreBuiltOnceUnderConcurrentFirstUse) {
    const struct {
        const char* name;
        GeneratorKey key;
    } cases[] = {{"end_v35", key(8, 1, 35)}, {"overworld_v15", key(8, 0, 15)}, {"end_v12", key(8, 1, 12)}};
    for (const auto& c : cases) {
        const std::vector<float> alone = SharedGenerator(c.key).surface_heights(-8, -8, 6, 6).value();
        const SharedGenerator shared(c.key);
        std::vector<std::vector<float>> got(6);
        std::vector<std::thread> threads;
        for (size_t t = 0; t < got.size(); t++)
            threads.emplace_back(
                [&, t] { got[t] = shared.surface_heights(-8, -8, 6, 6).value_or(std::vector<float>{}); });
        for (std::thread& t : threads) t.join();
        for (const auto& g : got) EXPECT_EQ(g, alone) << c.name;
    }
}

// Set-ups that keep reusing the four shared slots, against fills, hovers,
// lines, tiles and own-key generators on other threads. A fill answers either
// nothing (its key left the slot before it looked) or exactly the answer of a
// generator alone.
TEST_F(SharedGenerators, ConcurrentSetUpsFillsAndSlotReuseAnswerAsAlone) {
    const GeneratorKey keys[] = {key(1, 0, 35), key(2, 0, 35), key(3, 1, 35), key(4, -1, 35),
                                 key(5, 0, 21), key(6, 0, 15), key(7, 1, 15), key(8, 0, 22)};
    std::vector<Expected> expected;
    for (const GeneratorKey& k : keys) expected.push_back(expectedFor(k));

    test::TempDir dir;
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0}, mismatches{0};
    std::mutex failLock;
    std::string firstFailure;
    auto fail = [&](const std::string& what) {
        mismatches++;
        std::lock_guard<std::mutex> hold(failLock);
        if (firstFailure.empty()) firstFailure = what;
    };

    auto filler = [&](int seedOffset) {
        for (int round = 0; round < 12; round++) {
            const Expected& e = expected[size_t(round + seedOffset) % expected.size()];
            const int32_t slot = setUp(e.key);
            if (auto b = gen_biomes_3d_in_slot(slot, e.key, -64, 32, 48, 40, 4, 16)) {
                answered++;
                if (*b != e.biomes) fail("biomes of seed " + std::to_string(e.key.seedLow));
            }
            if (auto h = surface_heights_in_slot(slot, e.key, -20, 9, 12, 10)) {
                answered++;
                if (*h != e.heights) fail("heights of seed " + std::to_string(e.key.seedLow));
            }
            const std::vector<int32_t> line = biomes_along_line_job(slot, e.key, kLine);
            if (line != std::vector<int32_t>(kLine.size(), -1) && line != e.line)
                fail("line of seed " + std::to_string(e.key.seedLow));
            if (GeneratorRef own = generator_for_key(e.key); own->biomes(-64, 32, 48, 40, 4, 16) != e.biomes)
                fail("own-key biomes of seed " + std::to_string(e.key.seedLow));
        }
    };
    auto tiles = [&] {
        BiomeTileRequest r;
        r.seed_low = 1;
        r.mc_version = 35;
        r.dimension = "overworld";
        for (int k = 0; k < 4; k++) {
            r.slot = setUp(keys[0]);
            r.tile_x = k;
            render_biome_tile_task(dir.path(), r);
            render_underground_tile_task(dir.path(), r);
        }
    };
    auto churn = [&] {
        for (int32_t s = 0; !stop; s++) setUp(key(1000 + s % 9, s % 3 - 1, 35));
    };

    std::vector<std::thread> threads;
    threads.emplace_back(churn);
    for (int t = 0; t < 4; t++) threads.emplace_back(filler, t * 3);
    threads.emplace_back(tiles);
    for (size_t t = 1; t < threads.size(); t++) threads[t].join();
    stop = true;
    threads[0].join();

    EXPECT_EQ(mismatches, 0) << firstFailure;
    EXPECT_GT(answered, 0);
}

}  // namespace
}  // namespace qm
