/*
 * Checks the biome-potential functions in three ways: exact answers for chosen layers, versions
 * and ids; error output and untouched masks for layers a version lacks; and agreement with a real
 * generator. The helper idsOf turns the pair of 64-bit masks into one id set, base bit i as id i
 * and modified bit i as id 128 + i, so that expected values can be written as plain biome ids. The
 * generation test seeds a generator, reads its layer-21 values and joins their potentials. It then
 * requires every final 1:4 biome nearby to fall inside that union.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "zadidiva/biomes.h"
#include "zadidiva/finder_filter.h"
#include "zadidiva/finder_potential.h"
#include "zadidiva/generator.h"

namespace finder_potential_test {

// Lets unique_ptr release objects that came from malloc, such as the generator and the buffer from
// newBiomeBuffer, with free instead of delete.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

// Example: base 0b101 with modified bit 49 set gives {0, 2, 177}.
std::set<int32_t> idsOf(uint64_t base, uint64_t modified) {
    std::set<int32_t> ids;
    for (int32_t i = 0; i < 64; i++) {
        if (base >> i & 1) ids.insert(i);
        if (modified >> i & 1) ids.insert(128 + i);
    }
    return ids;
}

// Both masks start at zero, so the result holds only what genPotential adds for this one id.
std::set<int32_t> potentialOf(int32_t layer, int32_t version, uint32_t flags, int32_t id) {
    uint64_t b = 0, m = 0;
    genPotential(&b, &m, layer, version, flags, id);
    return idsOf(b, m);
}

struct PotentialRow {
    const char* name;
    int32_t layer, version;
    uint32_t flags;
    int32_t id;
    std::set<int32_t> expected;
};

class PotentialExamples : public testing::TestWithParam<PotentialRow> {};

// The comparison is on whole sets, so an extra id fails the test just as a missing one does.
TEST_P(PotentialExamples, ReachesExactlyTheseBiomes) {
    const PotentialRow& r = GetParam();
    EXPECT_EQ(potentialOf(r.layer, r.version, r.flags, r.id), r.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layers, PotentialExamples,
    testing::Values(
        PotentialRow{"RiverMixOceanSplitsIntoTemperatures", 47, 16, 0, ocean, {0, 10, 44, 45, 46}},
        PotentialRow{"RiverMixDeepOceanNeverDeepWarm", 47, 16, 0, deep_ocean, {24, 48, 49, 50}},
        PotentialRow{"RiverMixWarmOceanAddsNothing", 47, 16, 0, warm_ocean, {}},
        PotentialRow{"RiverMixBeforeOceanTemperatures", 47, 15, 0, ocean, {0}},
        PotentialRow{"FinalLayerRefusesNetherBiome", 56, 21, 0, nether_wastes, {}},
        PotentialRow{"FinalLayerSetsModifiedBit", 56, 21, 0, sunflower_plains, {sunflower_plains}},
        PotentialRow{"ShoresOfMushroomFields", 34, 12, 0, mushroom_fields, {mushroom_fields, mushroom_field_shore}},
        PotentialRow{"ShoresOfSnowyTundraFreezeTheRiver", 34, 12, 0, snowy_tundra, {snowy_tundra, frozen_river}},
        PotentialRow{"SunflowerLayerOfJungle", 30, 12, 0, jungle, {jungle, jungle_edge, beach, river}},
        PotentialRow{"UnsupportedLayerAddsNothing", 37, 12, 0, plains, {}},
        PotentialRow{"ZoomLayerBeforeHillsAndBeachesExisted", 24, 3, 0, desert, {desert, river}}),
    [](const testing::TestParamInfo<PotentialRow>& i) { return std::string(i.param.name); });

// Each row pairs a layer with a version that lacks it, plus the exact stderr text expected, which
// is the message prefixed by "ERR " and ended by one newline.
TEST(PotentialMessages, BadLayerForVersionPrintsOnceAndAddsNothing) {
    struct Row {
        int32_t layer, version;
        const char* message;
    } rows[] = {
        {14, 9, "genPotential() bad layer 14 for version"},
        {20, 5, "genPotential() bad layer 20 for version"},
        {25, 9, "canBiomeGenerate(): unsupported layer (25) or version (9)"},
        {30, 4, "canBiomeGenerate(): unsupported layer (30) or version (4)"},
    };
    for (const Row& r : rows) {
        // The masks start non-zero so the test can show that these error paths neither clear nor
        // set any bit.
        uint64_t b = 0x5, m = 0x9;
        // Captured stderr must hold exactly one message, which proves it is printed once per call.
        testing::internal::CaptureStderr();
        genPotential(&b, &m, r.layer, r.version, 0, plains);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err, std::string("ERR ") + std::string(r.message) + "\n") << r.layer << "/" << r.version;
        EXPECT_EQ(b, 0x5u);
        EXPECT_EQ(m, 0x9u);
    }
}

TEST(CanBiomeGenerate, ForcedOceanVariantsAcceptEveryOceanButDeepWarm) {
    for (int32_t layer : {21, 25, 29, 30, 34, 47, 55, 56})
        for (int32_t id : {0, 10, 24, 44, 45, 46, 47, 48, 49, 50}) {
            // With the flag, ids 47 are refused in each of these eight layers at version 16, and
            // the other nine ocean ids are accepted.
            EXPECT_EQ(canBiomeGenerate(layer, 16, ZD_FLAG_FORCE_OCEAN_VARIANTS, id), id == 47 ? 0 : 1)
                << "layer " << layer << " id " << id;
        }
    // Without the flag the same layers refuse the shallow temperature variants.
    EXPECT_EQ(canBiomeGenerate(21, 16, 0, warm_ocean), 0);
}

TEST(CanBiomeGenerate, LayerAndVersionLimits) {
    // Layer 21 refuses jungle_edge in every version from 2 to 21.
    for (int32_t v = 2; v <= 21; v++) EXPECT_EQ(canBiomeGenerate(21, v, 0, jungle_edge), 0) << v;
    // At layer 33 the answer follows biomeInOverworld for version 3, which is 1, and version 2
    // gives 0.
    EXPECT_EQ(canBiomeGenerate(33, 3, 0, mushroom_field_shore), biomeInOverworld(3, mushroom_field_shore));
    EXPECT_EQ(canBiomeGenerate(33, 3, 0, mushroom_field_shore), 1);
    EXPECT_EQ(canBiomeGenerate(33, 2, 0, mushroom_field_shore), 0);
    EXPECT_EQ(canBiomeGenerate(48, 16, 0, cold_ocean), 1);
    EXPECT_EQ(canBiomeGenerate(48, 16, 0, deep_ocean), 0);
}

TEST(AvailableBiomeMasks, OceanTemperatureLayerAndUnlayeredVersions) {
    for (int32_t v = 16; v <= 21; v++) {
        uint64_t b = 1, m = 1;
        availableBiomeMasks(&b, &m, 48, v, 0);
        // The base mask has bits 0, 10 and 44 to 46 set, the same ids the river-mix ocean row
        // expects. The masks started at 1, so the modified mask coming back as 0 shows that they
        // are overwritten rather than ORed.
        EXPECT_EQ(b, 0x700000000401ULL) << v;
        EXPECT_EQ(m, 0u) << v;
    }
    // Without a layer stack the layer is not read: any layer gives the
    // version's overworld biomes, meadow (177) among them.
    uint64_t b21 = 0, m21 = 0, b999 = 0, m999 = 0;
    // Layers 21 and 999 must give identical masks at version 22.
    availableBiomeMasks(&b21, &m21, 21, 22, 0);
    availableBiomeMasks(&b999, &m999, 999, 22, 0);
    EXPECT_EQ(b21, b999);
    EXPECT_EQ(m21, m999);
    EXPECT_TRUE(m21 >> (meadow - 128) & 1);
    EXPECT_FALSE(b21 >> nether_wastes & 1);
}

// The potential must cover what the generator really produces: every final
// 1:4 biome of an area lies in the union of the potentials of the 1:256
// values around it, and every 1:256 value lies in the layer's available set.
struct GenerationRow {
    // Only the version, flags and seed vary; the layer and the area are fixed in the test body.
    const char* name;
    int32_t version;
    uint32_t flags;
    uint64_t seed;
};

class PotentialCoversGeneration : public testing::TestWithParam<GenerationRow> {};

TEST_P(PotentialCoversGeneration, FinalBiomesWithinPotentialOfCoarseValues) {
    const GenerationRow& r = GetParam();
    // The generator is set up before it is seeded, and the FreeDeleter releases it with free on
    // every exit path, including an ASSERT failure.
    std::unique_ptr<BiomeGenerator, FreeDeleter> g(static_cast<BiomeGenerator*>(std::malloc(sizeof(BiomeGenerator))));
    setupBiomeGenerator(g.get(), r.version, r.flags);
    seedGenerator(g.get(), 0, r.seed);

    const BiomeLayer* coarse = &g->layerStack.layers[21];
    // This covers 1:256 cells -4 to 4, a 9 by 9 block two cells wider on each side than the inner
    // -2 to 2.
    const int32_t c0 = -4, cn = 9;  // 1:256 cells around the final area
    // The buffer size comes from layerAreaCacheSize; only the first 81 entries are read
    // afterwards.
    std::vector<int32_t> buf(size_t(layerAreaCacheSize(coarse, cn, cn)));
    ASSERT_EQ(runLayerArea(coarse, buf.data(), c0, c0, cn, cn), 0);
    uint64_t availBase = 0, availMod = 0;
    availableBiomeMasks(&availBase, &availMod, 21, r.version, r.flags);
    const std::set<int32_t> available = idsOf(availBase, availMod);
    uint64_t b = 0, m = 0;
    for (int32_t k = 0; k < cn * cn; k++) {
        EXPECT_TRUE(available.count(buf[k])) << "layer-21 value " << buf[k];
        // b and m are not reset inside the loop, so they collect the union of the potentials of
        // all 81 coarse values.
        genPotential(&b, &m, 21, r.version, r.flags, buf[k]);
    }
    const std::set<int32_t> potential = idsOf(b, m);

    // The final area: the inner 1:256 cells -2..2 at 1:4.
    ScaledRange range{4, -2 * 64, -2 * 64, 5 * 64, 5 * 64, 0, 1};
    std::unique_ptr<int32_t, FreeDeleter> out(newBiomeBuffer(g.get(), &range));
    ASSERT_EQ(fillBiomeRange(g.get(), out.get(), &range), 0);
    // Duplicates collapse, so each distinct final biome is checked once.
    std::set<int32_t> seen(out.get(), out.get() + range.sx * range.sz);
    for (int32_t id : seen) EXPECT_TRUE(potential.count(id)) << "final biome " << id << " not in the potential";
}

INSTANTIATE_TEST_SUITE_P(Versions, PotentialCoversGeneration,
                         testing::Values(GenerationRow{"Version10", 10, 0, 1}, GenerationRow{"Version13", 13, 0, 42},
                                         GenerationRow{"Version16", 16, 0, 7},
                                         GenerationRow{"Version17", 17, 0, 123456789},
                                         GenerationRow{"Version21", 21, 0, 0xC0FFEE},
                                         GenerationRow{"Version21ForcedOceans", 21, 4, 99}),
                         [](const testing::TestParamInfo<GenerationRow>& i) { return std::string(i.param.name); });

}  // namespace
