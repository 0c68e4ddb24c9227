/*
 * Checks that biome filters are built with the expected masks and error results, that layered area
 * checks and climate class checks agree with a plain fill of the same area, and that entry layers
 * are looked up by scale. Generators and biome buffers come from calloc or newBiomeBuffer and are
 * released with std::free through FreeDeleter. Several tests take a byte copy of the generator
 * before a check and compare it afterwards, so the checks must leave the shared generator
 * unchanged. One test runs checks on one generator from four threads and expects the serial
 * results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zadidiva/biomes.h"
#include "zadidiva/finder_filter.h"
#include "zadidiva/generator.h"
#include "zadidiva/report.h"

namespace finder_filter_test {

// Used both for calloc'd generators and for buffers from newBiomeBuffer, all released with
// std::free.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using GenPtr = std::unique_ptr<BiomeGenerator, FreeDeleter>;

// The generator starts zeroed, then is set up for the version and flags and seeded; callers must
// free it through GenPtr.
GenPtr makeGenerator(int32_t version, uint32_t flags, uint64_t seed) {
    GenPtr g(static_cast<BiomeGenerator*>(std::calloc(1, sizeof(BiomeGenerator))));
    setupBiomeGenerator(g.get(), version, flags);
    seedGenerator(g.get(), 0, seed);
    return g;
}

constexpr uint64_t bit(int i) { return 1ULL << i; }

// ---------------------------------------------------------------------------
// Filter set-up.

struct FilterRow {
    const char* name;
    std::vector<int32_t> required, excluded, anyOf;
    uint32_t flags;
    int32_t rare;
    BiomeFilter expected;  // only the required and any-of masks are compared
};

// Sets only the listed fields through pointers to members and leaves every other field zero, so a
// row lists just the masks it expects to be nonzero.
BiomeFilter masks(std::initializer_list<std::pair<uint64_t BiomeFilter::*, uint64_t>> set) {
    BiomeFilter f{};
    for (auto& [m, v] : set) f.*m = v;
    return f;
}

class FilterSetup : public testing::TestWithParam<FilterRow> {};

TEST_P(FilterSetup, RequiredMasks) {
    const FilterRow& r = GetParam();
    BiomeFilter f;
    // Filling with 0xAB first makes any field that setup leaves unwritten fail the comparison.
    std::memset(&f, 0xAB, sizeof f);
    const int32_t rc = setupBiomeFilter(&f, 21, r.flags, r.required.data(), int32_t(r.required.size()),
                                        r.excluded.data(), int32_t(r.excluded.size()), r.anyOf.data(),
                                        int32_t(r.anyOf.size()));
    // The return value and rareClassCount both give the number of rare classes the required ids
    // need.
    EXPECT_EQ(rc, r.rare);
    EXPECT_EQ(f.rareClassCount, r.rare);
    EXPECT_EQ(f.flags, r.flags);
    const BiomeFilter& e = r.expected;
    EXPECT_EQ(f.classesRequired, e.classesRequired);
    EXPECT_EQ(f.oceanTempsRequired, e.oceanTempsRequired);
    EXPECT_EQ(f.biomesRequired256, e.biomesRequired256);
    EXPECT_EQ(f.edgesRequired64, e.edgesRequired64);
    EXPECT_EQ(f.baseRequired64, e.baseRequired64);
    EXPECT_EQ(f.modifiedRequired64, e.modifiedRequired64);
    EXPECT_EQ(f.baseRequired16, e.baseRequired16);
    EXPECT_EQ(f.modifiedRequired16, e.modifiedRequired16);
    EXPECT_EQ(f.baseRequired4, e.baseRequired4);
    EXPECT_EQ(f.modifiedRequired4, e.modifiedRequired4);
    EXPECT_EQ(f.oceansRequired, e.oceansRequired);
    EXPECT_EQ(f.baseRequired, e.baseRequired);
    EXPECT_EQ(f.modifiedRequired, e.modifiedRequired);
    EXPECT_EQ(f.baseAnyOf, e.baseAnyOf);
    EXPECT_EQ(f.modifiedAnyOf, e.modifiedAnyOf);
    // Without exclusions the excluded, viable and reaching masks must all be written as zero, not
    // left as 0xAB.
    if (r.excluded.empty()) {
        EXPECT_EQ(f.baseExcluded | f.modifiedExcluded | f.biomesViable256 | f.classesReachingExcluded, 0u);
    }
}

using F = BiomeFilter;
// Each id shows as one bit in the expected masks; jungle, for example, appears as bit 21 in every
// mask it reaches.
INSTANTIATE_TEST_SUITE_P(
    Lists, FilterSetup,
    testing::Values(
        FilterRow{"Empty", {}, {}, {}, 1, 0, masks({})},
        FilterRow{"Jungle",
                  {jungle}, {}, {}, 0, 1,
                  masks({{&F::classesRequired, bit(7)}, {&F::biomesRequired256, bit(21)},
                         {&F::edgesRequired64, bit(21)}, {&F::baseRequired64, bit(21)},
                         {&F::baseRequired16, bit(21)}, {&F::baseRequired4, bit(21)},
                         {&F::baseRequired, bit(21)}})},
        FilterRow{"RiverOnlyAtRiverMix", {river}, {}, {}, 0, 0,
                  masks({{&F::baseRequired4, bit(7)}, {&F::baseRequired, bit(7)}})},
        FilterRow{"OceanOnlyThroughOceanMix", {ocean}, {}, {}, 0, 0,
                  masks({{&F::classesRequired, bit(0)}, {&F::oceanTempsRequired, bit(0)},
                         {&F::oceansRequired, bit(0)}, {&F::baseRequired, bit(0)}})},
        FilterRow{"DeepOceanWithForcedVariants", {deep_ocean}, {}, {}, 4, 0,
                  masks({{&F::classesRequired, bit(0)}, {&F::oceanTempsRequired, bit(0)},
                         {&F::oceansRequired, bit(24)}, {&F::baseRequired, bit(24)}})},
        FilterRow{"DeepOceanKeepsLayerBitsWithoutFlag", {deep_ocean}, {}, {}, 0, 0,
                  masks({{&F::classesRequired, bit(0)}, {&F::oceanTempsRequired, bit(0)},
                         {&F::baseRequired64, bit(24)}, {&F::baseRequired16, bit(24)},
                         {&F::baseRequired4, bit(24)}, {&F::oceansRequired, bit(24)},
                         {&F::baseRequired, bit(24)}})},
        FilterRow{"AnyOfSharingNothing", {}, {}, {desert, savanna}, 0, 0,
                  masks({{&F::baseAnyOf, bit(2) | bit(35)}})},
        FilterRow{"AnyOfKeepsWhatBothNeed", {}, {}, {jungle, jungle_hills}, 0, 1,
                  masks({{&F::classesRequired, bit(7)}, {&F::biomesRequired256, bit(21)},
                         {&F::edgesRequired64, bit(21)}, {&F::baseAnyOf, bit(21) | bit(22)}})},
        FilterRow{"ModifiedIdsAndThreeRareClasses", {bamboo_jungle, badlands, giant_spruce_taiga}, {}, {}, 0, 3,
                  masks({{&F::classesRequired, bit(6) | bit(7) | bit(8)},
                         {&F::biomesRequired256, bit(21) | bit(32)},
                         {&F::edgesRequired64, bit(40) | bit(32)},
                         {&F::baseRequired64, bit(37)}, {&F::modifiedRequired64, bit(40) | bit(32)},
                         {&F::baseRequired16, bit(37)}, {&F::modifiedRequired16, bit(40) | bit(32)},
                         {&F::baseRequired4, bit(37)}, {&F::modifiedRequired4, bit(40) | bit(32)},
                         {&F::baseRequired, bit(37)}, {&F::modifiedRequired, bit(40) | bit(32)}})}),
    [](const testing::TestParamInfo<FilterRow>& i) { return std::string(i.param.name); });

// Each row puts one unsupported id into a single list; the result is an error value with an exact
// message on stderr, and the filter is zeroed instead of keeping its 0xAB fill.
TEST(FilterSetup, UnsupportedIdIsAnErrorValueNotAnExit) {
    struct Row {
        const char* list;
        int32_t id;
    } rows[] = {{"required", 64}, {"required", 255}, {"excluded", -1}, {"anyOf", 192}, {"anyOf", 127}};
    for (const Row& r : rows) {
        const int32_t ok[1] = {plains};
        const int32_t bad[1] = {r.id};
        const std::string list = r.list;
        BiomeFilter f;
        std::memset(&f, 0xAB, sizeof f);
        testing::internal::CaptureStderr();
        // Only the list under test gets the bad id; the other two get plains, so the error can
        // come from that list alone.
        const int32_t rc = setupBiomeFilter(&f, 21, 1, list == "required" ? bad : ok, 1,
                                            list == "excluded" ? bad : ok, 1, list == "anyOf" ? bad : ok, 1);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rc, ZD_FILTER_BAD_ID) << r.list << " " << r.id;
        EXPECT_EQ(err, std::string("ERR setupBiomeFilter: biomeID=") + std::to_string(r.id) + " not supported.\n");
        const BiomeFilter zero{};
        EXPECT_EQ(std::memcmp(&f, &zero, sizeof f), 0) << "the filter is left cleared";
    }
    BiomeFilter f;
    testing::internal::CaptureStderr();
    // A null list with a nonzero count is an error too.
    EXPECT_EQ(setupBiomeFilter(&f, 21, 0, nullptr, 3, nullptr, 0, nullptr, 0), ZD_FILTER_BAD_ID);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERR setupBiomeFilter: a list of 3 biome ids is missing.\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(singleBiomeFilter(&f, 64), ZD_FILTER_BAD_ID);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERR setupBiomeFilter: biomeID=64 not supported.\n");
    // 191 is accepted where 64, 127, 192 and 255 are refused.
    EXPECT_EQ(singleBiomeFilter(&f, 191), 0);
}

// With a version of 9 only the excluded mask is set; from version 16 the viable and reaching masks
// are filled as well.
TEST(FilterSetup, ViableMasksOnlyFromVersion10WithExclusions) {
    const int32_t excluded[1] = {jungle};
    BiomeFilter f;
    setupBiomeFilter(&f, 9, 0, nullptr, 0, excluded, 1, nullptr, 0);
    EXPECT_EQ(f.baseExcluded, bit(21));
    EXPECT_EQ(f.biomesViable256 | f.baseViable4 | f.classesReachingExcluded, 0u);

    setupBiomeFilter(&f, 16, 0, nullptr, 0, excluded, 1, nullptr, 0);
    // Only the rare temperate class leads to jungle.
    EXPECT_EQ(f.classesReachingExcluded, bit(7));
    // A jungle at layer 21 can still become bamboo or a jungle edge; at layer
    // 47 nothing but jungle itself is left.
    EXPECT_TRUE(f.biomesViable256 & bit(21));
    EXPECT_FALSE(f.baseViable4 & bit(21));
    EXPECT_TRUE(f.baseViable4 & bit(plains));
}

// ---------------------------------------------------------------------------
// Filtered generation against a plain fill of the same area.

struct Want {
    std::vector<int32_t> required, excluded, anyOf;
};

// Reference verdict from a plain list of ids: any excluded id gives 0, any missing required id
// gives 0, an empty any-of list gives 1, and otherwise one any-of id must be present; for example
// {plains, desert} with swamp excluded and desert or savanna wanted gives 1.
int32_t expectedVerdict(const std::vector<int32_t>& ids, const Want& w) {
    const std::set<int32_t> present(ids.begin(), ids.end());
    for (int32_t id : w.excluded)
        if (present.count(id)) return 0;
    for (int32_t id : w.required)
        if (!present.count(id)) return 0;
    if (w.anyOf.empty()) return 1;
    for (int32_t id : w.anyOf)
        if (present.count(id)) return 1;
    return 0;
}

struct AreaRow {
    const char* name;
    int32_t version;
    ScaledRange range;
    Want want;
};

class LayeredAgainstFill : public testing::TestWithParam<AreaRow> {};

// For twelve seeds, multiples of 7919, the exact filter must match the verdict from a full fill,
// the approximate one may only turn a 1 into a 0, and neither may change the generator.
TEST_P(LayeredAgainstFill, SameVerdictAndSharedGeneratorUntouched) {
    const AreaRow& r = GetParam();
    int matches = 0, misses = 0;
    for (uint64_t seed = 1; seed <= 12; seed++) {
        GenPtr g = makeGenerator(r.version, 0, seed * 7919);
        const ScaledRange range = r.range;
        std::unique_ptr<int32_t, FreeDeleter> buf(newBiomeBuffer(g.get(), &range));
        ASSERT_EQ(fillBiomeRange(g.get(), buf.get(), &range), 0);
        // Every row has sy 1, so sx * sz ids cover the whole buffer.
        const std::vector<int32_t> ids(buf.get(), buf.get() + range.sx * range.sz);
        const int32_t expected = expectedVerdict(ids, r.want);

        GenPtr before = makeGenerator(r.version, 0, seed * 7919);
        // A byte copy of g, taken before any check, to compare with afterwards.
        std::memcpy(before.get(), g.get(), sizeof(BiomeGenerator));
        for (uint32_t flags : {0u, 1u}) {
            BiomeFilter f;
            setupBiomeFilter(&f, r.version, flags, r.want.required.data(), int32_t(r.want.required.size()),
                             r.want.excluded.data(), int32_t(r.want.excluded.size()), r.want.anyOf.data(),
                             int32_t(r.want.anyOf.size()));
            // With a null cache the check is still expected to work; it returns 1 to accept and 0
            // to reject.
            const int32_t got = layeredAreaCheck(&g->layerStack, entryLayerForScale(g.get(), range.scale), nullptr,
                                                 uint64_t(g->seed), range.x, range.z, range.sx, range.sz, &f);
            if (flags == 0)
                EXPECT_EQ(got, expected) << "seed " << seed * 7919;
            else
                EXPECT_LE(got, expected) << "approximate checks may only reject, seed " << seed * 7919;
            ASSERT_EQ(std::memcmp(before.get(), g.get(), sizeof(BiomeGenerator)), 0)
                << "the generator was changed, seed " << seed * 7919;
        }
        (expected ? matches : misses)++;
    }
    // The table is chosen so that both outcomes occur.
    EXPECT_GT(matches, 0);
    EXPECT_GT(misses, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Filters, LayeredAgainstFill,
    testing::Values(AreaRow{"ForestAt4", 21, {4, -40, 24, 96, 80, 0, 1}, {{forest}, {}, {}}},
                    AreaRow{"BeachAt16", 16, {16, -10, 6, 12, 10, 0, 1}, {{beach}, {}, {}}},
                    AreaRow{"NoOceanAt4", 13, {4, -40, 24, 96, 80, 0, 1}, {{}, {ocean, deep_ocean}, {}}},
                    AreaRow{"DesertOrSavannaWithoutSwampAt4", 21, {4, -40, 24, 96, 80, 0, 1},
                            {{}, {swamp}, {desert, savanna}}},
                    AreaRow{"NoRiverAt1", 8, {1, -160, 96, 64, 48, 0, 1}, {{}, {river}, {}}},
                    AreaRow{"WarmOceansAt4", 18, {4, -40, 24, 96, 80, 0, 1}, {{}, {}, {warm_ocean, lukewarm_ocean}}},
                    AreaRow{"SunflowerPlainsAt4", 17, {4, -128, -128, 256, 256, 0, 1}, {{sunflower_plains}, {}, {}}},
                    AreaRow{"RareJungleAt256", 14, {256, -2, -2, 4, 4, 0, 1}, {{jungle}, {}, {}}}),
    [](const testing::TestParamInfo<AreaRow>& i) { return std::string(i.param.name); });

// Sixteen seeds are checked serially, then by four threads sharing one generator and filter, each
// taking the seeds k with k mod 4 equal to its index.
TEST(LayeredAreaCheck, ConcurrentChecksOnOneGeneratorAgreeWithSerialOnes) {
    GenPtr g = makeGenerator(21, 0, 2024);
    const int32_t req[1] = {forest};
    BiomeFilter f;
    setupBiomeFilter(&f, 21, 0, req, 1, nullptr, 0, nullptr, 0);
    const BiomeLayer* entry = entryLayerForScale(g.get(), 4);
    auto run = [&](uint64_t seed) {
        return layeredAreaCheck(&g->layerStack, entry, nullptr, seed, 0, 0, 24, 24, &f);
    };
    std::vector<int32_t> serial(16), parallel(16);
    for (int k = 0; k < 16; k++) serial[size_t(k)] = run(uint64_t(k));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++)
        threads.emplace_back([&, t] {
            // Each thread writes only its own elements of parallel, so the threads never write the
            // same slot.
            for (int k = t; k < 16; k += 4) parallel[size_t(k)] = run(uint64_t(k));
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(serial, parallel);
}

// The approximate filter may refuse a 2 by 2 area at scale 256 before running any layer, but must
// accept each seed whose fill does hold mushroom fields.
TEST(LayeredAreaCheck, MushroomPreCheckRejectsWithoutGenerating) {
    const int32_t req[1] = {mushroom_fields};
    BiomeFilter approx;
    setupBiomeFilter(&approx, 12, 1, req, 1, nullptr, 0, nullptr, 0);
    int untouched = 0;
    for (uint64_t seed = 0; seed < 40; seed++) {
        GenPtr g = makeGenerator(12, 0, seed);
        const BiomeLayer* entry = entryLayerForScale(g.get(), 256);
        // Every slot starts at -7, so a cache still all -7 after a rejection shows that no layer
        // wrote to it.
        std::vector<int32_t> cache(size_t(layerAreaCacheSize(entry, 2, 2)), -7);
        const int32_t got = layeredAreaCheck(&g->layerStack, entry, cache.data(), seed, 3, -5, 2, 2, &approx);
        ScaledRange r{256, 3, -5, 2, 2, 0, 1};
        std::unique_ptr<int32_t, FreeDeleter> buf(newBiomeBuffer(g.get(), &r));
        fillBiomeRange(g.get(), buf.get(), &r);
        const bool hasMushroom = std::count(buf.get(), buf.get() + 4, int32_t(mushroom_fields)) > 0;
        if (hasMushroom) {
            EXPECT_EQ(got, 1) << seed;
        }
        if (got == 0 && std::all_of(cache.begin(), cache.end(), [](int32_t v) { return v == -7; })) untouched++;
    }
    EXPECT_GT(untouched, 0) << "some seed must be refused before any layer runs";
}

// A zero-size area holds no biome: a filter with no conditions accepts it, while one that needs
// any river rejects it.
TEST(LayeredAreaCheck, EmptyAreaSatisfiesOnlyAFilterWithoutRequirements) {
    GenPtr g = makeGenerator(21, 0, 5);
    const BiomeLayer* entry = entryLayerForScale(g.get(), 4);
    BiomeFilter none;
    setupBiomeFilter(&none, 21, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(layeredAreaCheck(&g->layerStack, entry, nullptr, 5, 0, 0, 0, 0, &none), 1);
    const int32_t any[1] = {river};
    BiomeFilter anyOf;
    setupBiomeFilter(&anyOf, 21, 0, nullptr, 0, nullptr, 0, any, 1);
    EXPECT_EQ(layeredAreaCheck(&g->layerStack, entry, nullptr, 5, 0, 0, 0, 0, &anyOf), 0);
}

TEST(LayeredAreaCheck, MissingEntryAndBadSizesAreErrors) {
    GenPtr g = makeGenerator(21, 0, 5);
    BiomeFilter f;
    setupBiomeFilter(&f, 21, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    testing::internal::CaptureStderr();
    // A null entry layer gives ZD_NO_ENTRY and a negative width gives ZD_ERR_RANGE, each with a
    // message on stderr.
    EXPECT_EQ(layeredAreaCheck(&g->layerStack, nullptr, nullptr, 5, 0, 0, 4, 4, &f), ZD_NO_ENTRY);
    EXPECT_EQ(layeredAreaCheck(&g->layerStack, entryLayerForScale(g.get(), 4), nullptr, 5, 0, 0, -1, 4, &f),
              ZD_ERR_RANGE);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("ERR layeredAreaCheck(): no layer stack"), std::string::npos) << err;
    EXPECT_NE(err.find("ERR layeredAreaCheck(): area -1 x 4"), std::string::npos) << err;
}

TEST(EntryLayerForScale, ScalesWithAndWithoutEntry) {
    GenPtr g = makeGenerator(21, 0, 1);
    // At version 21 scale 8 has no entry, scale 4 maps to layerStack.entry4, and scale 0 has none
    // without a custom entry.
    EXPECT_EQ(entryLayerForScale(g.get(), 8), nullptr);
    EXPECT_EQ(entryLayerForScale(g.get(), 4), g->layerStack.entry4);
    EXPECT_EQ(entryLayerForScale(g.get(), 0), nullptr);  // no custom entry set up
    GenPtr modern = makeGenerator(22, 0, 1);
    // At version 22 every listed scale returns nullptr.
    for (int32_t s : {0, 1, 4, 16, 64, 256}) EXPECT_EQ(entryLayerForScale(modern.get(), s), nullptr) << s;
}

// ---------------------------------------------------------------------------
// Climate classes at 1:1024.

TEST(ClimateClassCheck, CountsAgainstTheGeneratedClasses) {
    for (uint64_t seed : {3ULL, 77ULL, 1234567ULL}) {
        GenPtr g = makeGenerator(16, 0, seed);
        // At version 16 layer 14 yields the climate class values that the counts are built from.
        const BiomeLayer* classes = &g->layerStack.layers[14];
        const int32_t x = -3, z = -2, w = 6, h = 5;
        std::vector<int32_t> buf(size_t(layerAreaCacheSize(classes, w, h)));
        ASSERT_EQ(runLayerArea(classes, buf.data(), x, z, w, h), 0);
        int32_t found[9] = {};
        for (int k = 0; k < w * h; k++) {
            const int32_t v = buf[size_t(k)];
            // Values with bits in 0xF00 and a low byte other than 4 go to slot 5 plus the low
            // byte, others to the low byte itself; 0x102 goes to slot 7, 0x104 to slot 4.
            found[(v & 0xF00) && (v & 0xFF) != 4 ? 5 + (v & 0xFF) : (v & 0xFF)]++;
        }
        GenPtr before = makeGenerator(16, 0, seed);
        std::memcpy(before.get(), g.get(), sizeof(BiomeGenerator));

        int32_t counts[9] = {};
        // All-zero counts ask for nothing, so the check passes.
        EXPECT_EQ(climateClassCheck(&g->layerStack, seed, x, z, w, h, counts), 1);
        for (int k = 0; k < 9; k++) {
            int32_t c[9] = {};
            c[k] = found[k];
            // A count is a minimum: the found number passes, one more fails, and -1 demands that
            // the class be absent.
            EXPECT_EQ(climateClassCheck(&g->layerStack, seed, x, z, w, h, c), 1) << "class " << k;
            c[k] = found[k] + 1;
            EXPECT_EQ(climateClassCheck(&g->layerStack, seed, x, z, w, h, c), 0) << "class " << k;
            c[k] = -1;
            EXPECT_EQ(climateClassCheck(&g->layerStack, seed, x, z, w, h, c), found[k] ? 0 : 1) << "class " << k;
        }
        // Running all these checks must leave the generator byte for byte as it was.
        EXPECT_EQ(std::memcmp(before.get(), g.get(), sizeof(BiomeGenerator)), 0);
    }
}

TEST(ClimateClassCheck, StackWithoutClimateClassesIsAnError) {
    // A version 9 stack has no climate class layer, so the check returns ZD_NO_ENTRY and writes a
    // message.
    GenPtr g = makeGenerator(9, 0, 1);
    const int32_t counts[9] = {};
    testing::internal::CaptureStderr();
    EXPECT_EQ(climateClassCheck(&g->layerStack, 1, 0, 0, 2, 2, counts), ZD_NO_ENTRY);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERR climateClassCheck()"), std::string::npos);
}

}  // namespace
