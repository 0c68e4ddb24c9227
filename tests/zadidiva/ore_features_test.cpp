/*
 * Tests the ore-feature library: how configurations are looked up by type, version and biome, how
 * many draws each height rule takes and what range it returns, and how placement behaves per chunk
 * (size, bounds, repeat runs, rarity, discard draws, the edges of the int32 range). It ends by
 * checking recall against ore blocks read from the game's saved worlds. A configuration from
 * initOreFeatureConfig is passed to placeOreFeature with the biome generator and surface noise
 * that Gen bundles, and positions come back in a Pos3List owned by Placed. The saved-world check
 * packs positions into 64-bit keys and predicts ore for the 3×3 neighbourhood of each fully
 * generated chunk. It removes vein ore before counting.
 */
#include "zadidiva/ore_features.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <set>
#include <tuple>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "saved_blocks.h"
#include "zadidiva/biomes.h"
#include "zadidiva/generator.h"
#include "zadidiva/ore_veins.h"
#include "zadidiva/surface_noise.h"

namespace ore_features_test {

// Root directory of the shared data, taken from the QM_SHARED_DIR macro; the saved-world region
// folders are read from below it.
const std::string kShared = QM_SHARED_DIR;

// ---- configurations ----

struct ConfigCase {
    const char* name;
    int32_t type, version, biome;
    // Expected return value of initOreFeatureConfig. Cases written with only the first five fields
    // leave the rest zeroed, and the test returns before it checks them.
    int32_t exists;
    int32_t saltIndex, saltStep, size, count;
    // Compared by function-pointer identity, so a case names the exact height rule that the config
    // must hold.
    OreHeightFn rule;
    int32_t a, b, c;
    float discard;
    // Uses the same numbering that biomeDimension returns below: 0 for overworld entries, -1 for
    // nether ones.
    int32_t dimension;
};
// Makes gtest print a failing case by its name instead of by its raw bytes.
void PrintTo(const ConfigCase& c, std::ostream* os) { *os << c.name; }

class OreConfig : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(OreConfig, MatchesCatalogue) {
    const auto& p = GetParam();
    OreFeatureConfig c;
    // This is an ASSERT, so a lookup that fails or succeeds unexpectedly stops the test before it
    // reads config fields that may not be set.
    ASSERT_EQ(initOreFeatureConfig(p.type, p.version, p.biome, &c), p.exists);
    if (!p.exists) return;
    EXPECT_EQ(c.saltIndex, p.saltIndex);
    EXPECT_EQ(c.saltStep, p.saltStep);
    EXPECT_EQ(c.size, p.size);
    EXPECT_EQ(c.count, p.count);
    EXPECT_EQ(c.heightRule, p.rule);
    EXPECT_EQ(c.heightA, p.a);
    EXPECT_EQ(c.heightB, p.b);
    EXPECT_EQ(c.heightC, p.c);
    // An exact float comparison holds here because the catalogue values 0, 0.5 and 1.0 are exact
    // in binary.
    EXPECT_EQ(c.discardChance, p.discard);
    EXPECT_EQ(c.dimension, p.dimension);
    EXPECT_EQ(c.oreType, p.type);
}

// Each case becomes a test named by its name field, so these names must stay unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Catalogue, OreConfig,
    ::testing::Values(
        ConfigCase{"none_before_1_13", ORE_DIAMOND, 15, -1, 0},
        ConfigCase{"diamond_1_13", ORE_DIAMOND, 16, -1, 1, 9, 4, 8, 1, oreHeightCountRange, 0, 0, 16, 0, 0},
        ConfigCase{"diamond_1_17", ORE_DIAMOND, 21, -1, 1, 11, 6, 8, 1, oreHeightUniform, 0, 15, -1, 0, 0},
        ConfigCase{"diamond_1_18", ORE_DIAMOND, 22, -1, 1, 18, 6, 4, 7, oreHeightTriangle, -144, 16, -1, 0.5f, 0},
        ConfigCase{"tuff_absent_1_16", ORE_TUFF, 20, -1, 0},
        ConfigCase{"tuff_1_17", ORE_TUFF, 21, -1, 1, 5, 6, 33, 1, oreHeightUniform, 0, 16, -1, 0, 0},
        ConfigCase{"tuff_1_18", ORE_TUFF, 22, -1, 1, 8, 6, 64, 2, oreHeightUniform, -64, 0, -1, 0, 0},
        ConfigCase{"diamond_medium_absent_1_19", ORE_DIAMOND_MEDIUM, 24, -1, 0},
        ConfigCase{"diamond_medium_1_20", ORE_DIAMOND_MEDIUM, 25, -1, 1, 19, 6, 8, 2, oreHeightUniform, -64, -4, -1,
                   0.5f, 0},
        ConfigCase{"deepslate_only_1_17", ORE_DEEPSLATE, 22, -1, 0},
        ConfigCase{"coal_gone_1_18", ORE_COAL, 22, -1, 0},
        ConfigCase{"coal_lower_absent_1_17", ORE_COAL_LOWER, 21, -1, 0},
        ConfigCase{"emerald_1_14", ORE_EMERALD, 17, -1, 1, 14, 4, 1, 1, oreHeightEmerald, -1, -1, -1, 0, 0},
        ConfigCase{"emerald_1_19", ORE_EMERALD, 24, -1, 1, 32, 6, 3, 100, oreHeightTriangle, -16, 480, -1, 0, 0},
        ConfigCase{"infested_1_21_11", ORE_INFESTED, 33, -1, 1, 4, 7, 9, 14, oreHeightUniform, -64, 63, -1, 0, 0},
        ConfigCase{"infested_26_2", ORE_INFESTED, 34, -1, 1, 6, 7, 9, 14, oreHeightUniform, -64, 63, -1, 0, 0},
        ConfigCase{"magma_1_16_deltas", ORE_MAGMA, 19, basalt_deltas, 1, 11, 7, 33, 4, oreHeightMagma, -1, -1, -1, 0,
                   -1},
        ConfigCase{"magma_1_16_any", ORE_MAGMA, 19, -1, 1, 9, 7, 33, 4, oreHeightMagma, -1, -1, -1, 0, -1},
        ConfigCase{"magma_1_17_biome_ignored", ORE_MAGMA, 21, basalt_deltas, 1, 9, 7, 33, 4, oreHeightUniform, 27, 36,
                   -1, 0, -1},
        ConfigCase{"debris_small_1_16_crimson", ORE_DEBRIS_SMALL, 20, crimson_forest, 1, 13, 7, 2, 1,
                   oreHeightCountRange, 8, 16, 128, 0, -1},
        ConfigCase{"debris_large_1_18", ORE_DEBRIS_LARGE, 22, -1, 1, 21, 7, 3, 1, oreHeightTriangle, 8, 24, -1, 1.0f,
                   -1},
        ConfigCase{"gravel_nether_1_16", ORE_GRAVEL_NETHER, 20, -1, 1, 11, 7, 33, 2, oreHeightCountRange, 5, 0, 37, 0,
                   -1},
        ConfigCase{"iron_upper_26_3", ORE_IRON_UPPER, 35, -1, 1, 11, 6, 9, 90, oreHeightTriangle, 80, 384, -1, 0, 0},
        ConfigCase{"type_46", 46, 22, -1, 0}, ConfigCase{"type_minus_1", -1, 22, -1, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks that the replaceable-block list grows between versions, with emerald going from stone
// alone at 20 to six entries at 21. It also checks that the name lookups return null for a type or
// block index past the end of their tables.
TEST(OreConfig, ReplaceableListsAndNames) {
    OreFeatureConfig c;
    initOreFeatureConfig(ORE_EMERALD, 20, -1, &c);
    EXPECT_EQ(c.replaceableCount, 1);
    EXPECT_EQ(c.replaceable[0], BLOCK_STONE);
    initOreFeatureConfig(ORE_EMERALD, 21, -1, &c);
    EXPECT_EQ(c.replaceableCount, 6);
    initOreFeatureConfig(ORE_DEBRIS_SMALL, 22, -1, &c);
    EXPECT_EQ(c.replaceableCount, 3);
    EXPECT_EQ(c.oreBlock, BLOCK_ANCIENT_DEBRIS);
    EXPECT_STREQ(oreFeatureName(ORE_GOLD_LOWER), "ore_gold_lower");
    EXPECT_STREQ(oreBlockName(BLOCK_TUFF), "tuff");
    EXPECT_EQ(oreFeatureName(46), nullptr);
    EXPECT_EQ(oreBlockName(28), nullptr);
    // Every type that exists in some version has a rule and a list.
    for (int32_t t = 0; t < kOreFeatureTypes; t++)
        for (int32_t v = 16; v <= 35; v++)
            if (initOreFeatureConfig(t, v, -1, &c)) {
                // Sweeps every type over versions 16 to 35. Any config that reports existence must
                // carry a height rule and at least one replaceable block, otherwise placement
                // would have nothing to call or nothing to replace.
                EXPECT_NE(c.heightRule, nullptr) << t << " " << v;
                EXPECT_GT(c.replaceableCount, 0) << t << " " << v;
            }
}

struct BiomeCase {
    const char* name;
    // viable is the expected 0 or 1 from isViableOreBiome for that version, type and biome.
    int32_t version, type, biome, viable;
};
void PrintTo(const BiomeCase& c, std::ostream* os) { *os << c.name; }

class OreBiome : public ::testing::TestWithParam<BiomeCase> {};

TEST_P(OreBiome, Rule) {
    const auto& p = GetParam();
    EXPECT_EQ(isViableOreBiome(p.version, p.type, p.biome), p.viable);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, OreBiome,
    ::testing::Values(BiomeCase{"copper_large_deep_dark_1_19", 24, ORE_COPPER_LARGE, deep_dark, 0},
                      BiomeCase{"copper_large_deep_dark_1_19_2", 23, ORE_COPPER_LARGE, deep_dark, 1},
                      BiomeCase{"copper_large_dripstone", 35, ORE_COPPER_LARGE, dripstone_caves, 1},
                      BiomeCase{"copper_large_plains", 35, ORE_COPPER_LARGE, plains, 0},
                      BiomeCase{"coal_plains", 20, ORE_COAL, plains, 1},
                      BiomeCase{"coal_nether", 20, ORE_COAL, nether_wastes, 0},
                      BiomeCase{"emerald_cherry", 25, ORE_EMERALD, cherry_grove, 1},
                      BiomeCase{"emerald_plains", 25, ORE_EMERALD, plains, 0},
                      BiomeCase{"gold_extra_eroded", 20, ORE_GOLD_EXTRA, eroded_badlands, 1},
                      BiomeCase{"clay_lush", 22, ORE_CLAY, lush_caves, 1},
                      BiomeCase{"blackstone_deltas", 20, ORE_BLACKSTONE, basalt_deltas, 0},
                      BiomeCase{"debris_deltas", 20, ORE_DEBRIS_LARGE, basalt_deltas, 1},
                      BiomeCase{"quartz_deltas_only_deltas", 20, ORE_QUARTZ_DELTAS, nether_wastes, 0},
                      BiomeCase{"soul_sand_valley", 20, ORE_SOUL_SAND, soul_sand_valley, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Placement skips the biome sample for types that only need an overworld
// biome when the generator is an overworld one; that holds only while every
// biome an overworld generator yields passes the overworld test.
TEST(OreBiome, OverworldGeneratorsYieldOnlyOverworldBiomes) {
    // Each version gets its own seed (31337 plus the version), so the layouts differ between runs
    // while each run still gives the same results.
    for (int32_t version : {16, 17, 18, 20, 21, 22, 24, 25, 35}) {
        auto g = std::make_unique<BiomeGenerator>();
        setupBiomeGenerator(g.get(), version, 0);
        seedGenerator(g.get(), 0, 31337 + uint64_t(version));
        // These strides of 173 and 211 blocks sample a grid of about 47 by 38 columns at five
        // heights per version, reaching the deep and high layers as well as the surface.
        for (int32_t x = -4000; x < 4000; x += 173)
            for (int32_t z = -4000; z < 4000; z += 211)
                for (int32_t y : {-60, -20, 10, 60, 200}) {
                    const int32_t b = sampleBiomeAt(g.get(), 1, x, y, z);
                    ASSERT_EQ(biomeInOverworld(version, b), 1) << version << " " << b << " at " << x << "," << y << "," << z;
                }
    }
}

TEST(OreBiome, DimensionOfBiome) {
    EXPECT_EQ(biomeDimension(end_barrens), 1);
    EXPECT_EQ(biomeDimension(basalt_deltas), -1);
    EXPECT_EQ(biomeDimension(plains), 0);
    // A negative biome id reports the overworld dimension rather than failing.
    EXPECT_EQ(biomeDimension(-1), 0);
}

// ---- height rules ----

VersionedRandom seeded(int32_t kind, uint64_t seed) {
    // The state is zeroed first, then kind is set before seeding, because the seeding depends on
    // which generator kind is selected.
    VersionedRandom r{};
    r.kind = kind;
    seedVersionedRandom(&r, seed);
    return r;
}

// Two generators started the same way agree on both state words only after the same number of
// draws, and the tests use this to count draws.
bool sameState(const VersionedRandom& a, const VersionedRandom& b) { return a.word0 == b.word0 && a.word1 == b.word1; }

TEST(OreHeight, RulesDrawAsDocumented) {
    for (int32_t kind : {VR_JAVA, VR_XOROSHIRO_JAVA}) {
        VersionedRandom r = seeded(kind, 99), before = r;
        EXPECT_EQ(oreHeightUniform(&r, 5, 4, -1), 5);
        EXPECT_TRUE(sameState(r, before)) << "uniform with b < a draws nothing";
        // When b is below a, the rule returns a without drawing; the state comparison after it
        // confirms that no draw was taken.
        EXPECT_EQ(oreHeightTriangle(&r, 7, 3, -1), 7);
        EXPECT_TRUE(sameState(r, before)) << "triangle with b < a draws nothing";
        // one is a copy advanced by a single nextInt(1). Matching it proves that a triangle with a
        // equal to b takes exactly one draw.
        VersionedRandom one = before;
        versionedNextInt(&one, 1);
        EXPECT_EQ(oreHeightTriangle(&r, 9, 9, -1), 9);
        EXPECT_TRUE(sameState(r, one)) << "triangle with a = b draws once";
        // The sentinels start far outside any height, so the first draw replaces both of them.
        int32_t lo = 1 << 30, hi = -(1 << 30);
        for (int i = 0; i < 20000; i++) {
            const int32_t y = oreHeightTriangle(&r, -144, 16, -1);
            lo = std::min(lo, y), hi = std::max(hi, y);
        }
        // Over 20000 draws the triangle from -144 to 16 reaches both ends, which shows both bounds
        // are inclusive.
        EXPECT_EQ(lo, -144);
        EXPECT_EQ(hi, 16);
        for (int i = 0; i < 2000; i++) {
            // The bounds checked run from a up to a + (c - b), exclusive: with 10, 20 and 128 that
            // is 10 up to 118.
            const int32_t y = oreHeightCountRange(&r, 10, 20, 128);
            ASSERT_TRUE(y >= 10 && y < 118) << y;
            const int32_t d = oreHeightDepthAverage(&r, 16, 16, -1);
            ASSERT_TRUE(d >= 0 && d <= 30) << d;
            // The emerald and magma rules ignore their three arguments (all -1 here) and stay
            // within fixed ranges, 4..31 and 27..36.
            const int32_t e = oreHeightEmerald(&r, -1, -1, -1);
            ASSERT_TRUE(e >= 4 && e <= 31) << e;
            const int32_t m = oreHeightMagma(&r, -1, -1, -1);
            ASSERT_TRUE(m >= 27 && m <= 36) << m;
        }
    }
}

// ---- placement ----

struct Gen {
    // Both parts are held on the heap through unique_ptr, so Gen can be moved and the generator
    // stays at a fixed address.
    std::unique_ptr<BiomeGenerator> g = std::make_unique<BiomeGenerator>();
    std::unique_ptr<SurfaceHeightNoise> surface = std::make_unique<SurfaceHeightNoise>();
    Gen(int32_t version, uint64_t seed, int32_t dimension = 0) {
        setupBiomeGenerator(g.get(), version, 0);
        seedGenerator(g.get(), dimension, seed);
        // The surface noise is seeded with the world seed but always with 0 as its first argument,
        // whatever dimension the generator uses.
        initSurfaceHeightNoise(surface.get(), 0, seed);
    }
};

struct Placed {
    // Starts empty, with a null buffer and zero count and capacity. The list is freed when Placed
    // goes out of scope, so an early continue or a failed assertion leaves nothing allocated.
    Pos3List list{nullptr, 0, 0};
    ~Placed() { freePos3List(&list); }
};

// Looks up the config for the generator's own version with no biome, places it in one chunk, and
// copies the positions into a vector before Placed frees the list.
std::vector<Pos3> place(const Gen& gen, int32_t type, int32_t cx, int32_t cz) {
    OreFeatureConfig c;
    EXPECT_EQ(initOreFeatureConfig(type, gen.g->version, -1, &c), 1);
    Placed p;
    EXPECT_EQ(placeOreFeature(&p.list, gen.g.get(), gen.surface.get(), &c, cx, cz), 1);
    return std::vector<Pos3>(p.list.buffer, p.list.buffer + p.list.count);
}

// Over 256 chunks, each chunk gets at most one deep gold block, at y -64..-48. That block lies in
// the chunk itself (x>>4 equal to cx), and at least one chunk gets a block.
TEST(OrePlacement, GoldLowerIsAtMostOneBlock) {
    Gen gen(22, 8611159317257361621ULL);
    int withBlock = 0;
    for (int32_t cx = -8; cx < 8; cx++)
        for (int32_t cz = -8; cz < 8; cz++) {
            auto pos = place(gen, ORE_GOLD_LOWER, cx, cz);
            ASSERT_LE(pos.size(), 1u);
            for (const Pos3& p : pos) {
                EXPECT_TRUE(p.y >= -64 && p.y <= -48) << p.y;
                EXPECT_EQ(p.x >> 4, cx);
                EXPECT_EQ(p.z >> 4, cz);
            }
            withBlock += int(pos.size());
        }
    EXPECT_GT(withBlock, 0);
}

TEST(OrePlacement, OldEmeraldIsThreeToEightSingles) {
    // 1.17 with a seed whose chunks near the origin lie partly in mountains.
    Gen gen(21, 1);
    int chunksWithEmerald = 0;
    for (int32_t cx = -24; cx < 24; cx += 3)
        for (int32_t cz = -24; cz < 24; cz += 3) {
            auto pos = place(gen, ORE_EMERALD, cx, cz);
            // The biome is sampled at the chunk's corner at y 0. A chunk whose biome fails the
            // emerald rule must produce nothing, and every other chunk gets 3 to 8 single blocks
            // at y 4..31.
            const int32_t biome = sampleBiomeAt(gen.g.get(), 1, cx * 16, 0, cz * 16);
            if (!isViableOreBiome(21, ORE_EMERALD, biome)) {
                EXPECT_TRUE(pos.empty());
                continue;
            }
            chunksWithEmerald++;
            EXPECT_GE(pos.size(), 3u);
            EXPECT_LE(pos.size(), 8u);
            for (const Pos3& p : pos) EXPECT_TRUE(p.y >= 4 && p.y <= 31) << p.y;
        }
    // Samples every third chunk across a 48 by 48 chunk area, and needs at least one of them to be
    // viable.
    EXPECT_GT(chunksWithEmerald, 0) << "pick a seed with mountains near the origin";
}

TEST(OrePlacement, BlobsStayInsideBuildHeightAndHoldNoDuplicates) {
    struct Case {
        int32_t version, type, yLow, yHigh;
    };
    // These cases cover the newer build range (-64 to 320) and the older one (0 to 256). The upper
    // bound is exclusive.
    for (const Case& k : {Case{22, ORE_GRAVEL, -64, 320}, Case{22, ORE_DIAMOND_BURIED, -64, 320},
                          Case{20, ORE_DIRT, 0, 256}, Case{17, ORE_GRAVEL, 0, 256}}) {
        Gen gen(k.version, 424242);
        size_t total = 0;
        for (int32_t cx = 0; cx < 6; cx++) {
            auto pos = place(gen, k.type, cx, 2);
            total += pos.size();
            std::set<std::tuple<int32_t, int32_t, int32_t>> distinct;
            for (const Pos3& p : pos) {
                EXPECT_TRUE(p.y >= k.yLow && p.y < k.yHigh) << p.y;
                distinct.insert({p.x, p.y, p.z});
            }
            // Two blobs of one chunk may overlap; one blob never repeats a block,
            // so the share of repeats stays small.
            EXPECT_GE(distinct.size() * 10, pos.size() * 9);
        }
        // Requires each type to place something across its six chunks, so the bounds checks above
        // are never passed by an empty list.
        EXPECT_GT(total, 0u) << k.version << " " << k.type;
    }
}

TEST(OrePlacement, SameInputsSameOutput) {
    // Two generators built separately from the same version and seed must give the same positions
    // in the same order.
    Gen a(35, 77), b(35, 77);
    auto p = place(a, ORE_IRON_UPPER, 3, -5), q = place(b, ORE_IRON_UPPER, 3, -5);
    ASSERT_EQ(p.size(), q.size());
    for (size_t i = 0; i < p.size(); i++) {
        EXPECT_EQ(p[i].x, q[i].x);
        EXPECT_EQ(p[i].y, q[i].y);
        EXPECT_EQ(p[i].z, q[i].z);
    }
}

TEST(OrePlacement, FailedRarityDrawLeavesEmptyList) {
    Gen gen(22, 5);
    OreFeatureConfig c;
    ASSERT_EQ(initOreFeatureConfig(ORE_DIAMOND_LARGE, 22, -1, &c), 1);
    int failed = 0, passed = 0;
    for (int32_t cx = 0; cx < 40; cx++) {
        Placed p;
        // A failed rarity draw still returns 1. Success and placement are told apart by the list
        // capacity, not by the return value.
        ASSERT_EQ(placeOreFeature(&p.list, gen.g.get(), gen.surface.get(), &c, cx, 0), 1);
        // A failed draw sizes the list for no placement (8); a passed one for one
        // blob of 12 ellipsoids (36), even when the blob finds nothing to fill.
        if (p.list.capacity == 8) {
            EXPECT_EQ(p.list.count, 0);
            failed++;
        } else {
            EXPECT_EQ(p.list.capacity, 36);
            passed++;
        }
    }
    // The rarity is 1 in 9.
    EXPECT_GT(failed, 20);
    // Out of 40 chunks, more than 20 must fail the draw and at least one must pass.
    EXPECT_GT(passed, 0);
}

// A blob draws one step per block it appends when its discard chance lies
// strictly between 0 and 1, none otherwise: the same blob with chance 0 and
// 0.5 gives the same blocks while the random ends apart by exactly that many
// draws.
TEST(OrePlacement, DiscardDrawsOnePerBlock) {
    OreFeatureConfig c;
    ASSERT_EQ(initOreFeatureConfig(ORE_DIAMOND, 22, -1, &c), 1);
    // Compares chance 0 and chance 1 with 0.5. Neither end of the range draws, so both must end
    // exactly count draws behind the 0.5 run.
    for (float chance : {0.0f, 1.0f}) {
        OreFeatureConfig plain = c, drawing = c;
        plain.discardChance = chance;
        drawing.discardChance = 0.5f;
        VersionedRandom r1 = seeded(VR_XOROSHIRO_JAVA, 31), r2 = r1;
        Placed a, b;
        createPos3List(&a.list, 8);
        createPos3List(&b.list, 8);
        // Both calls use the same blob arguments and random seed, so the only difference between
        // them is the discard chance.
        ASSERT_EQ(fillOreBlob(22, &plain, &r1, 10.3, 13.1, 5.5, 2.2, -10, -9, 6, -14, 0, 10, 10, &a.list), 1);
        ASSERT_EQ(fillOreBlob(22, &drawing, &r2, 10.3, 13.1, 5.5, 2.2, -10, -9, 6, -14, 0, 10, 10, &b.list), 1);
        ASSERT_EQ(a.list.count, b.list.count);
        ASSERT_GT(a.list.count, 0);
        // Advancing the non-drawing generator once per appended block must bring it to the state
        // of the drawing one.
        for (int32_t i = 0; i < a.list.count; i++) versionedStep(&r1);
        EXPECT_TRUE(sameState(r1, r2));
    }
}

TEST(OrePlacement, NetherBlobsPassTheSurfaceTest) {
    // Dimension -1 seeds the generator for the nether. Eight chunks of nether quartz must keep at
    // least one block after the surface test.
    Gen gen(22, 1234, -1);
    size_t total = 0;
    for (int32_t cx = 0; cx < 8; cx++) total += place(gen, ORE_QUARTZ_NETHER, cx, 0).size();
    EXPECT_GT(total, 0u);
}

// ---- the edges of the int32 range ----

// A chunk whose blocks, with the reach of its blobs, would leave the int32
// range is refused with an empty list; the last chunks inside place their
// blocks around themselves, none wrapped to the far side.
TEST(OrePlacement, Int32EdgeChunks) {
    Gen gen(22, 8611159317257361621ULL);
    const struct {
        int32_t cx, cz;
        int32_t answer;
    } cases[] = {
        {134217728, 0, 0},         {-134217729, 0, 0},   {0, 134217728, 0},       {INT32_MAX, INT32_MAX, 0},
        {INT32_MIN, INT32_MIN, 0}, {INT32_MAX, INT32_MIN, 0}, {134217724, 0, 0},  {-134217725, 0, 0},
        {134217723, 134217723, 1}, {-134217724, -134217724, 1}, {134217723, -134217724, 1},
    };
    for (const auto& k : cases) {
        for (int32_t type : {ORE_TUFF, ORE_IRON_MIDDLE, ORE_GOLD_LOWER, ORE_DIAMOND_LARGE}) {
            OreFeatureConfig c;
            ASSERT_EQ(initOreFeatureConfig(type, 22, -1, &c), 1);
            Placed p;
            // A refused chunk returns 0 and must leave the list with no buffer and no count.
            ASSERT_EQ(placeOreFeature(&p.list, gen.g.get(), gen.surface.get(), &c, k.cx, k.cz), k.answer)
                << k.cx << "," << k.cz << " type " << type;
            if (!k.answer) {
                EXPECT_EQ(p.list.buffer, nullptr);
                EXPECT_EQ(p.list.count, 0);
                continue;
            }
            // The bounds are computed in 64 bits, since chunk × 16 plus 48 overflows int32 for the
            // accepted edge chunks.
            const int64_t x0 = int64_t(k.cx) * 16, z0 = int64_t(k.cz) * 16;
            for (int32_t i = 0; i < p.list.count; i++) {
                const Pos3& q = p.list.buffer[i];
                // Accepted blocks must lie within 32 blocks below and 47 above the chunk's origin
                // on each axis. A block that wrapped to the other end of the range would fail this
                // check.
                EXPECT_TRUE(q.x >= x0 - 32 && q.x < x0 + 48 && q.z >= z0 - 32 && q.z < z0 + 48)
                    << "(" << q.x << "," << q.y << "," << q.z << ") for chunk " << k.cx << "," << k.cz;
            }
        }
    }
}

TEST(OrePlacement, Int32EdgeBlobs) {
    Gen gen(22, 8611159317257361621ULL);
    OreFeatureConfig c;
    ASSERT_EQ(initOreFeatureConfig(ORE_TUFF, 22, -1, &c), 1);
    // Origins at the corners of the range are refused.
    for (const Pos3 o : {Pos3{INT32_MAX, 0, 0}, Pos3{INT32_MIN, 0, INT32_MIN}, Pos3{0, INT32_MAX, 0},
                         Pos3{0, 0, INT32_MAX - 20}}) {
        VersionedRandom r = seeded(VR_XOROSHIRO_JAVA, 5);
        Placed p;
        createPos3List(&p.list, 8);
        EXPECT_EQ(placeOreBlobs(gen.g.get(), gen.surface.get(), &c, o, &r, &p.list), 0);
        EXPECT_EQ(p.list.count, 0);
    }
    // A blob whose ellipsoids reach past the last block keeps to the blocks
    // that exist, and ends.
    for (const bool top : {true, false}) {
        // The blob centres sit one block inside each end of the range. minX puts the fill box at
        // its last ten blocks (top) or its first ones (bottom).
        const double e = top ? 2147483646.0 : -2147483647.0;
        const int32_t minX = top ? INT32_MAX - 9 : INT32_MIN;
        VersionedRandom r = seeded(VR_XOROSHIRO_JAVA, 7);
        Placed p;
        createPos3List(&p.list, 8);
        ASSERT_EQ(fillOreBlob(22, &c, &r, e, e, e, e, 10.0, 12.0, minX, 0, minX, 20, 10, &p.list), 1);
        ASSERT_GT(p.list.count, 0);
        for (int32_t i = 0; i < p.list.count; i++) {
            const Pos3& q = p.list.buffer[i];
            // The offset is taken in 64 bits, because a wrapped position minus e would overflow
            // int32.
            const int64_t dx = int64_t(q.x) - int64_t(e), dz = int64_t(q.z) - int64_t(e);
            EXPECT_TRUE(dx >= -12 && dx <= 12 && dz >= -12 && dz <= 12) << q.x << "," << q.z;
        }
    }
}

// ---- the game's saved chunks ----

struct Kind {
    const char* name;
    int32_t block;
};
// Eight kinds; compareWithSaved lists two saved names for each, and relies on this order.
const Kind kKinds[] = {{"diamond", BLOCK_DIAMOND_ORE}, {"gold", BLOCK_GOLD_ORE},   {"lapis", BLOCK_LAPIS_ORE},
                       {"redstone", BLOCK_REDSTONE_ORE}, {"emerald", BLOCK_EMERALD_ORE}, {"coal", BLOCK_COAL_ORE},
                       {"iron", BLOCK_IRON_ORE},         {"copper", BLOCK_COPPER_ORE}};

struct FixtureCase {
    const char* name;
    const char* folder;
    int32_t version;
    uint64_t seed;
    // The least recall per kind, in thousandths; kinds not listed must be found whole.
    std::map<std::string, int64_t> leastRecall;
};
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

int64_t packPos(int32_t x, int32_t y, int32_t z) {
    // x and z each keep their low 26 bits in two's complement, and y is shifted up by 2048 into
    // the top 12 bits. For example, x = -1 stores as 0x3FFFFFF and is read back by the sign
    // extension used in compareWithSaved.
    return (int64_t(x) & 0x3FFFFFF) | ((int64_t(z) & 0x3FFFFFF) << 26) | ((int64_t(y + 2048) & 0xFFF) << 52);
}

struct KindFigures {
    // saved and found give recall over saved blocks. predicted and hit give precision over
    // predicted blocks that fall in fully generated chunks.
    int64_t saved = 0, found = 0, predicted = 0, hit = 0;
};

// Every ore block of the game's fully generated chunks (vein blocks apart) is
// compared with the positions the ore features of its kind predict; the
// figures per kind are printed.
std::map<std::string, KindFigures> compareWithSaved(const FixtureCase& f, std::string& misses) {
    std::vector<std::string> names;
    for (const Kind& k : kKinds) {
        const std::string base = oreBlockName(k.block);
        names.push_back("minecraft:" + base);
        // Each kind adds a plain name and a deepslate name, so the saved-name index divided by 2
        // gives the kind index.
        names.push_back("minecraft:deepslate_" + base);
    }
    const SavedBlocks saved = findSavedBlocks(kShared + "/fixtures/java/" + f.folder + "/region", names);
    EXPECT_FALSE(saved.fullChunks.empty());
    Gen gen(f.version, f.seed);
    OreVeinParameters veins;
    // When the vein noise cannot be set up, no saved block is excluded as vein ore.
    const bool hasVeins = initOreVeinNoise(&veins, f.seed, f.version) == 1;

    std::set<std::pair<int32_t, int32_t>> around;
    // Ore placed from a neighbouring chunk can land in a saved chunk, so prediction runs for each
    // saved chunk and its eight neighbours. The set means a shared neighbour is placed only once.
    for (const auto& [cx, cz] : saved.fullChunks)
        for (int dz = -1; dz <= 1; dz++)
            for (int dx = -1; dx <= 1; dx++) around.insert({cx + dx, cz + dz});

    std::map<std::string, KindFigures> figures;
    for (size_t k = 0; k < std::size(kKinds); k++) {
        KindFigures& fig = figures[kKinds[k].name];
        std::unordered_set<int64_t> predicted;
        for (int32_t t = 0; t < kOreFeatureTypes; t++) {
            OreFeatureConfig c;
            // Only types that exist in this version, place this kind's block and belong to the
            // overworld contribute predictions.
            if (!initOreFeatureConfig(t, f.version, -1, &c) || c.oreBlock != kKinds[k].block || c.dimension != 0)
                continue;
            for (const auto& [cx, cz] : around) {
                Placed p;
                EXPECT_EQ(placeOreFeature(&p.list, gen.g.get(), gen.surface.get(), &c, cx, cz), 1);
                for (int32_t i = 0; i < p.list.count; i++) {
                    const Pos3& q = p.list.buffer[i];
                    predicted.insert(packPos(q.x, q.y, q.z));
                }
            }
        }
        std::unordered_set<int64_t> savedHere;
        for (const SavedBlock& b : saved.blocks) {
            if (size_t(b.name) / 2 != k) continue;
            if (hasVeins) {
                const int32_t v = oreVeinBlockAt(b.x, b.y, b.z, &veins);
                // A saved block that the vein noise would turn into this same ore at this spot
                // counts as vein ore, and it is left out of both saved and found.
                if (v == kKinds[k].block) continue;  // a vein's ore
            }
            savedHere.insert(packPos(b.x, b.y, b.z));
            fig.saved++;
            if (predicted.count(packPos(b.x, b.y, b.z))) {
                fig.found++;
            } else if (misses.size() < 2000) {
                misses += std::string(" ") + kKinds[k].name + "@(" + std::to_string(b.x) + "," + std::to_string(b.y) +
                          "," + std::to_string(b.z) + ")";
            }
        }
        for (int64_t p : predicted) {
            // Shifting left and then right by 38 sign-extends the low 26 bits back to x. Shifting
            // by 12 first does the same for z, from bits 26..51.
            const int32_t x = int32_t(p << 38 >> 38), z = int32_t(p << 12 >> 38);
            // Precision is counted only inside fully generated chunks, because elsewhere the saved
            // world cannot confirm a prediction.
            if (!saved.fullChunks.count({x >> 4, z >> 4})) continue;
            fig.predicted++;
            fig.hit += savedHere.count(p) > 0;
        }
    }
    return figures;
}

class OreFixture : public ::testing::TestWithParam<FixtureCase> {};

TEST_P(OreFixture, SavedOreBlocksArePredicted) {
    const auto& f = GetParam();
    std::string misses;
    const auto figures = compareWithSaved(f, misses);
    std::printf("%-8s %-9s %8s %8s %8s %10s %10s\n", "version", "kind", "saved", "found", "recall", "predicted",
                "precision");
    for (const auto& [kind, fig] : figures) {
        // A kind with nothing saved reports full recall, and one with nothing predicted reports
        // zero precision.
        const double recall = fig.saved ? 100.0 * double(fig.found) / double(fig.saved) : 100.0;
        const double precision = fig.predicted ? 100.0 * double(fig.hit) / double(fig.predicted) : 0.0;
        std::printf("%-8s %-9s %8lld %8lld %7.2f%% %10lld %9.2f%%\n", f.name, kind.c_str(), (long long)fig.saved,
                    (long long)fig.found, recall, (long long)fig.predicted, precision);
        // Writes the integer recall in thousandths to the test's recorded output, next to the
        // printed table.
        RecordProperty(kind + "_recall_permille", int(fig.saved ? 1000 * fig.found / fig.saved : 1000));
        const auto least = f.leastRecall.find(kind);
        const int64_t permille = least == f.leastRecall.end() ? 1000 : least->second;
        // Checked by cross-multiplication: with 2000 saved blocks and a floor of 948, at least
        // 1896 must be found.
        EXPECT_GE(fig.found * 1000, permille * fig.saved) << kind;
    }
    std::printf("first misses:%s\n", misses.substr(0, 600).c_str());
}

INSTANTIATE_TEST_SUITE_P(
    SavedWorlds, OreFixture,
    // Where recall falls short: coal of fossils and of blobs near the surface
    // that the approximate surface test drops; from 1.18 ore placement draws
    // its air-exposure chance only for blocks it may replace, which the library
    // cannot know (coal, gold and diamond). The 1.18 copper still missing
    // (10529 blocks) is not vein ore: two thirds of it lies in whole blobs
    // with no predicted copper within 3 blocks, at y 16..63 under forest and
    // taiga, spread over 351 chunks whose other blobs are predicted.
    ::testing::Values(FixtureCase{"1_14_4", "1.14.4-default", 17, uint64_t(-6294533577792563404LL),
                                  {{"coal", 948}, {"iron", 999}}},
                      FixtureCase{"1_16_5", "1.16.5-default", 20, 7097794920999894490ULL,
                                  {{"coal", 960}, {"iron", 998}}},
                      FixtureCase{"1_17_1", "1.17.1-default", 21, uint64_t(-8047332492303886382LL),
                                  {{"coal", 959}, {"copper", 977}, {"iron", 990}}},
                      FixtureCase{"1_18_1", "1.18.1-default", 22, 8611159317257361621ULL,
                                  {{"coal", 384}, {"copper", 841}, {"diamond", 936}, {"gold", 661}, {"iron", 989},
                                   {"lapis", 999}}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
