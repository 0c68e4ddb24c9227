// Feature-seed draws, nether fossil footprint points and ore placement origins.
#include "zadidiva/finder_misc.h"

#include <gtest/gtest.h>

#include <string>

#include <memory>
#include <set>
#include <vector>

#include "zadidiva/biomes.h"
#include "zadidiva/generator.h"
#include "zadidiva/surface_noise.h"

namespace finder_misc_test {

struct ByName {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        return info.param.name;
    }
};

// ---- feature seed draws ----

constexpr int32_t kLow[9] = {2, 0, 0, 2, 0, 1, 2, 0, 0};
constexpr int32_t kHigh[9] = {4, 1, 2, 5, 2, 4, 4, 1, 3};

TEST(FeatureSeedDraws, FieldsCoverTheirRangesOnly) {
    std::set<int32_t> seen[9];
    for (uint64_t seed : {0ULL, 1ULL, 0xFEDCBA9876543210ULL}) {
        for (int32_t cx = -20; cx < 20; cx++) {
            for (int32_t cz = -20; cz < 20; cz++) {
                FeatureSeedDraws a, b;
                featureSeedDraws(&a, seed, cx, cz);
                featureSeedDraws(&b, seed, cx, cz);
                for (int k = 0; k < 9; k++) {
                    ASSERT_EQ(a.values[k], b.values[k]);
                    ASSERT_GE(a.values[k], kLow[k]) << "field " << k;
                    ASSERT_LE(a.values[k], kHigh[k]) << "field " << k;
                    seen[k].insert(a.values[k]);
                }
            }
        }
    }
    for (int k = 0; k < 9; k++) EXPECT_EQ(int32_t(seen[k].size()), kHigh[k] - kLow[k] + 1) << "field " << k;
}

struct DrawCase {
    const char* name;
    uint64_t seed;
    int32_t cx, cz;
    int32_t values[9];
};
void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

// Values worked out by hand from the game's random for these seeds.
class FeatureSeedPinned : public ::testing::TestWithParam<DrawCase> {};

TEST_P(FeatureSeedPinned, Values) {
    const auto& p = GetParam();
    FeatureSeedDraws d;
    featureSeedDraws(&d, p.seed, p.cx, p.cz);
    for (int k = 0; k < 9; k++) EXPECT_EQ(d.values[k], p.values[k]) << "field " << k;
}

INSTANTIATE_TEST_SUITE_P(Pinned, FeatureSeedPinned,
                         ::testing::Values(DrawCase{"seed_0_origin", 0, 0, 0, {3, 0, 2, 4, 2, 3, 2, 1, 3}},
                                           DrawCase{"seed_12345_chunk_7_m3", 12345, 7, -3, {3, 1, 2, 4, 2, 3, 4, 0, 3}}), ByName());

// ---- nether fossil points ----

StructureLayout fossil(int8_t variant, uint8_t rotation, int16_t w, int16_t d) {
    StructureLayout l;
    initStructureLayout(&l);
    l.variant = variant;
    l.rotation = rotation;
    l.xStart = 3;
    l.zStart = 9;
    l.yStart = 40;
    l.xSize = w;
    l.ySize = 4;
    l.zSize = d;
    return l;
}

struct CoveredCase {
    const char* name;
    StructureLayout layout;
};
void PrintTo(const CoveredCase& c, std::ostream* os) { *os << c.name; }

class FossilFullyListed : public ::testing::TestWithParam<CoveredCase> {};

// When every cell of the footprint is listed, no drawn cell can pass.
TEST_P(FossilFullyListed, NeverPasses) {
    const auto& p = GetParam();
    for (int32_t cx = -30; cx < 30; cx++)
        for (int32_t cz = -30; cz < 30; cz++) ASSERT_EQ(fossilRandomPoint(cx, cz, 42, &p.layout), 0);
}

INSTANTIATE_TEST_SUITE_P(Footprints, FossilFullyListed,
                         ::testing::Values(CoveredCase{"variant_4_one_cell_rot_0", fossil(4, 0, 1, 1)},
                                           CoveredCase{"variant_4_one_cell_rot_3", fossil(4, 3, 1, 1)},
                                           CoveredCase{"variant_2_two_cells_rot_0", fossil(2, 0, 1, 2)},
                                           CoveredCase{"variant_2_two_cells_rot_2", fossil(2, 2, 1, 2)}), ByName());

TEST(FossilPoint, AboutHalfTheChunksFailTheChance) {
    // Real layouts: at most about half of all fossils pass (the chance), and
    // a listed cell is hit now and then, so somewhat fewer pass.
    int32_t passed = 0, total = 0, ruledOutByCell = 0;
    for (int32_t cx = -40; cx < 40; cx++) {
        for (int32_t cz = -40; cz < 40; cz++) {
            StructureLayout l;
            ASSERT_EQ(computeStructureLayout(&l, ST_NETHER_FOSSIL, 20, 777, cx * 16, cz * 16, soul_sand_valley), 1);
            const int32_t r = fossilRandomPoint(cx, cz, 777, &l);
            passed += r;
            total++;
            // The same layout as variant 7, which lists a single cell, shows
            // that some fossils fail on a listed cell and not on the chance.
            StructureLayout open = l;
            open.variant = 7;  // lists (2, 0) only
            if (!r && fossilRandomPoint(cx, cz, 777, &open)) ruledOutByCell++;
        }
    }
    EXPECT_GT(passed, total * 35 / 100);
    EXPECT_LT(passed, total * 55 / 100);
    EXPECT_GT(ruledOutByCell, 0);
}

TEST(FossilPoint, VariantOutsideTheTableNeverPasses) {
    StructureLayout l = fossil(14, 0, 3, 3);
    StructureLayout m = fossil(-1, 0, 3, 3);
    for (int32_t cx = 0; cx < 50; cx++) {
        EXPECT_EQ(fossilRandomPoint(cx, 0, 9, &l), 0);
        EXPECT_EQ(fossilRandomPoint(cx, 0, 9, &m), 0);
    }
}

// ---- ore feature origins ----

struct Gen {
    std::unique_ptr<BiomeGenerator> g = std::make_unique<BiomeGenerator>();
    std::unique_ptr<SurfaceHeightNoise> surface = std::make_unique<SurfaceHeightNoise>();
    Gen(int32_t version, uint64_t seed) {
        setupBiomeGenerator(g.get(), version, 0);
        seedGenerator(g.get(), 0, seed);
        initSurfaceHeightNoise(surface.get(), 0, seed);
    }
};

struct Placed {
    Pos3List list{nullptr, 0, 0};
    ~Placed() { freePos3List(&list); }
};

struct OriginCase {
    const char* name;
    int32_t version, type;
    uint64_t seed;
};
void PrintTo(const OriginCase& c, std::ostream* os) { *os << c.name; }

class OreOrigin : public ::testing::TestWithParam<OriginCase> {};

// Placing a blob at every origin drawn here, from the chunk's own seeded
// random, gives exactly the positions placeOreFeature gives for the chunk.
TEST_P(OreOrigin, SameOriginsAsPlacement) {
    const auto& p = GetParam();
    Gen gen(p.version, p.seed);
    OreFeatureConfig c;
    ASSERT_EQ(initOreFeatureConfig(p.type, p.version, -1, &c), 1);
    int32_t nonEmpty = 0;
    for (int32_t cx = -3; cx < 3; cx++) {
        for (int32_t cz = -2; cz < 2; cz++) {
            Placed whole;
            ASSERT_EQ(placeOreFeature(&whole.list, gen.g.get(), gen.surface.get(), &c, cx, cz), 1);

            VersionedRandom r{};
            r.kind = p.version >= 22 ? VR_XOROSHIRO_JAVA : VR_JAVA;
            seedVersionedRandom(&r, populationSeed(p.version, int64_t(p.seed), cx * 16, cz * 16) +
                                        uint64_t(c.saltIndex) + uint64_t(c.saltStep) * 10000u);
            Placed rebuilt;
            ASSERT_EQ(createPos3List(&rebuilt.list, 64), 1);
            for (int32_t i = 0; i < c.count; i++) {
                Pos3 o;
                oreFeatureOrigin(&o, p.version, &c, cx, cz, &r);
                ASSERT_GE(o.x, cx * 16);
                ASSERT_LT(o.x, cx * 16 + 16);
                ASSERT_GE(o.z, cz * 16);
                ASSERT_LT(o.z, cz * 16 + 16);
                if (p.type == ORE_EMERALD && !isViableOreBiome(p.version, p.type,
                                                               sampleBiomeAt(gen.g.get(), 1, o.x, o.y, o.z)))
                    continue;
                ASSERT_EQ(placeOreBlobs(gen.g.get(), gen.surface.get(), &c, o, &r, &rebuilt.list), 1);
            }
            ASSERT_EQ(whole.list.count, rebuilt.list.count) << "chunk " << cx << " " << cz;
            for (int32_t k = 0; k < whole.list.count; k++) {
                EXPECT_EQ(whole.list.buffer[k].x, rebuilt.list.buffer[k].x);
                EXPECT_EQ(whole.list.buffer[k].y, rebuilt.list.buffer[k].y);
                EXPECT_EQ(whole.list.buffer[k].z, rebuilt.list.buffer[k].z);
            }
            nonEmpty += whole.list.count > 0;
        }
    }
    EXPECT_GT(nonEmpty, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Features, OreOrigin,
    ::testing::Values(OriginCase{"gold_1_16_x_y_z", 20, ORE_GOLD, 1234},
                      OriginCase{"diamond_1_13", 16, ORE_DIAMOND, 99},
                      OriginCase{"iron_1_14_last_x_y_z", 17, ORE_IRON, 5},
                      OriginCase{"iron_1_15_x_z_y", 18, ORE_IRON, 5},
                      OriginCase{"copper_1_18", 22, ORE_COPPER, 8611159317257361621ULL},
                      OriginCase{"emerald_1_18_x_z_y", 22, ORE_EMERALD, 31337},
                      OriginCase{"gold_lower_26_3_fixed", 35, ORE_GOLD_LOWER, 2}), ByName());

TEST(OreOrigin, FixedOriginsDrawNothing) {
    for (auto [version, type] : {std::pair{35, int32_t(ORE_GOLD_LOWER)}, std::pair{17, int32_t(ORE_EMERALD)}}) {
        OreFeatureConfig c;
        ASSERT_EQ(initOreFeatureConfig(type, version, -1, &c), 1);
        VersionedRandom r{};
        r.kind = version >= 22 ? VR_XOROSHIRO_JAVA : VR_JAVA;
        seedVersionedRandom(&r, 77);
        const VersionedRandom before = r;
        Pos3 o{};
        oreFeatureOrigin(&o, version, &c, -3, 5, &r);
        EXPECT_EQ(o.x, -48);
        EXPECT_EQ(o.y, 0);
        EXPECT_EQ(o.z, 80);
        EXPECT_EQ(r.word0, before.word0);
        EXPECT_EQ(r.word1, before.word1);
    }
}

}  // namespace
