// Structure placement, candidates, biome lists, viability and layouts; the
// saved structure starts of the game's worlds decide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "saved_structures.h"
#include "zadidiva/biomes.h"
#include "zadidiva/end_islands.h"
#include "zadidiva/generator.h"
#include "zadidiva/rng.h"
#include "zadidiva/structures.h"
#include "zadidiva/terrain.h"

namespace structures_test {

// Root directory for the saved fixture worlds, taken from the QM_SHARED_DIR macro at build time.
const std::string kShared = QM_SHARED_DIR;

// The generator is allocated with malloc, so it is released with free and no destructor runs.
struct GenDeleter {
    void operator()(BiomeGenerator* g) const { std::free(g); }
};
using GenPtr = std::unique_ptr<BiomeGenerator, GenDeleter>;

// Setup must come before seeding. The version and a flag of 0 configure the generator, and the
// seed is then applied for the given dimension (0 or -1 in these tests).
GenPtr makeGenerator(int32_t version, int32_t dimension, uint64_t seed) {
    GenPtr g(static_cast<BiomeGenerator*>(std::malloc(sizeof(BiomeGenerator))));
    setupBiomeGenerator(g.get(), version, 0);
    seedGenerator(g.get(), dimension, seed);
    return g;
}

// Rounds toward minus infinity for a positive b, so negative chunks fall into the right region.
// floorDiv(-1, 32) is -1 and floorDiv(-33, 32) is -2, where plain division would give 0 and -1.
int32_t floorDiv(int32_t a, int32_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// ---------------------------------------------------------------- random sources

TEST(VersionedRandom, KindsFollowTheirSources) {
    // With the same seed the three kinds give three different bounded streams, and each is pinned
    // by its first five draws of versionedNextInt(…, 10).
    VersionedRandom j{VR_JAVA, 0, 0};
    seedVersionedRandom(&j, 42);
    for (int e : {0, 3, 8, 4, 0}) EXPECT_EQ(versionedNextInt(&j, 10), e);

    VersionedRandom x1{VR_XOROSHIRO, 0, 0};
    seedVersionedRandom(&x1, 0);
    for (int e : {9, 1, 1, 3, 8}) EXPECT_EQ(versionedNextInt(&x1, 10), e);

    VersionedRandom x2{VR_XOROSHIRO_JAVA, 0, 0};
    seedVersionedRandom(&x2, 0);
    for (int e : {8, 5, 8, 6, 7}) EXPECT_EQ(versionedNextInt(&x2, 10), e);

    VersionedRandom l{VR_XOROSHIRO_JAVA, 0, 0};
    seedVersionedRandom(&l, 0);
    EXPECT_EQ(versionedNextLong(&l), 3038984751730664151LL);

    VersionedRandom j0{VR_JAVA, 0, 0};
    seedVersionedRandom(&j0, 0);
    EXPECT_EQ(versionedNextLong(&j0), -4962768465676381896LL);
}

// Kind VR_XOROSHIRO_JAVA builds a double from two outputs: the top 26 bits of the first (o1 >> 38)
// shifted left by 27, plus the top 27 bits of the second (o2 >> 37). That is 53 bits, scaled by
// 2^-53.
TEST(VersionedRandom, DoubleOfKindTwoComposesTopBitsOfTwoOutputs) {
    XoroshiroRandom a = xoroshiroFromSeed(7);
    uint64_t o1 = xNextLong(&a), o2 = xNextLong(&a);
    const double expected = double(((o1 >> 38) << 27) + (o2 >> 37)) * 0x1.0p-53;
    VersionedRandom r{VR_XOROSHIRO_JAVA, 0, 0};
    seedVersionedRandom(&r, 7);
    EXPECT_EQ(versionedNextDouble(&r), expected);
    // kind 1 takes one output per double, so its second draw is the other output
    VersionedRandom k1{VR_XOROSHIRO, 0, 0};
    seedVersionedRandom(&k1, 7);
    // The step consumes the first output, so the double comes from the second output's top 53 bits
    // (o2 >> 11).
    versionedStep(&k1);
    EXPECT_EQ(versionedNextDouble(&k1), double(o2 >> 11) * 0x1.0p-53);
}

TEST(LargeFeatureSeed, PublishedValue) { EXPECT_EQ(largeFeatureSeed(2, 1, 2), 8549794829607503828LL); }

// ---------------------------------------------------------------- placement

struct PlacementCase {
    // exists is the expected return value. The other fields are the record the call must fill, and
    // they are checked even when the type does not exist in that version.
    const char* name;
    int32_t type, version, exists, salt, region, range, dim;
    float rarity;
};

// gtest prints a failing case by its name instead of dumping its raw bytes.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class Placement : public ::testing::TestWithParam<PlacementCase> {};

// Every field is compared whatever exists says. The camp at version 34 answers 0 yet still has
// salt 91231127, region 37 and range 29, while the stronghold record is all zeros.
TEST_P(Placement, RecordPerVersionBand) {
    const PlacementCase& c = GetParam();
    StructurePlacement p;
    EXPECT_EQ(defaultStructurePlacement(c.type, c.version, &p), c.exists);
    EXPECT_EQ(p.salt, c.salt);
    EXPECT_EQ(p.regionSize, c.region);
    EXPECT_EQ(p.chunkRange, c.range);
    EXPECT_EQ(p.dimension, c.dim);
    // Rarity is compared exactly as a float; the gateway's rarity is 700 at version 20 and 1/700
    // at version 21.
    EXPECT_EQ(p.rarity, c.rarity);
}

// The cases come in pairs across a version boundary. The village region and range are 32 and 24 at
// version 21 but 34 and 26 at 22, and the ocean ruin's are 16 and 8 at version 18 but 20 and 12 at
// 19 and 20.
INSTANTIATE_TEST_SUITE_P(
    Bands, Placement,
    ::testing::Values(PlacementCase{"village_1_17", 5, 21, 1, 10387312, 32, 24, 0, 0},
                      PlacementCase{"village_1_18", 5, 22, 1, 10387312, 34, 26, 0, 0},
                      PlacementCase{"fortress_1_15", 18, 18, 1, 0, 16, 8, -1, 0},
                      PlacementCase{"fortress_beta_1_8", 18, 2, 0, 0, 16, 8, -1, 0},
                      PlacementCase{"camp_26_2", 26, 34, 0, 91231127, 37, 29, 0, 0},
                      PlacementCase{"stronghold", 27, 30, 0, 0, 0, 0, 0, 0},
                      PlacementCase{"gateway_1_16", 22, 20, 1, 40013, 1, 1, 1, 700.0f},
                      PlacementCase{"gateway_1_17", 22, 21, 1, 40013, 1, 1, 1, 1.0f / 700.0f},
                      PlacementCase{"ocean_ruin_1_16_1", 6, 19, 1, 14357621, 20, 12, 0, 0},
                      PlacementCase{"ocean_ruin_1_16", 6, 20, 1, 14357621, 20, 12, 0, 0},
                      PlacementCase{"ocean_ruin_1_15", 6, 18, 1, 14357621, 16, 8, 0, 0},
                      PlacementCase{"nether_portal_1_17", 12, 21, 1, 34222645, 25, 15, -1, 0},
                      PlacementCase{"feature_version_0", 0, 0, 1, 14357617, 32, 24, 0, 0},
                      PlacementCase{"igloo_version_0", 4, 0, 0, 14357617, 32, 24, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Placement, Names) {
    // Type 23 has no name, so structureTypeName answers null.
    EXPECT_EQ(structureTypeName(23), nullptr);
    EXPECT_STREQ(structureTypeName(27), "stronghold");
    EXPECT_STREQ(structureTypeName(19), "bastion_remnant");
}

// ---------------------------------------------------------------- the placement hook

// Installs a placement hook for the guard's life and puts the table back after,
// also when an assertion ends the test early.
struct HookGuard {
    // Installs the hook when constructed and installs nullptr when destroyed. That brings the
    // default table back even if an ASSERT leaves the test early.
    explicit HookGuard(StructurePlacementFn fn) : answered(setStructurePlacementHook(fn)) {}
    ~HookGuard() { setStructurePlacementHook(nullptr); }
    // Whatever the install call returned; the tests expect this to be defaultStructurePlacement.
    StructurePlacementFn answered;
};

// Zeroes the record and reports that the type does not exist, so every lookup through the hook
// fails.
int32_t refuseEveryType(int32_t, int32_t, StructurePlacement* out) {
    std::memset(out, 0, sizeof *out);
    return 0;
}

// The table with every salt moved by one: the same types exist, in other places.
int32_t tableWithSaltsMoved(int32_t type, int32_t version, StructurePlacement* out) {
    const int32_t exists = defaultStructurePlacement(type, version, out);
    // Shifting only the salt keeps every type's existence and region shape but moves its
    // candidates.
    out->salt += 1;
    return exists;
}

// Pairs of existence flag and salt for types 0 to 26 at version 22, read through the installed
// hook.
std::vector<int64_t> lookupAnswers() {
    std::vector<int64_t> a;
    for (int32_t type = 0; type <= 26; type++) {
        StructurePlacement p;
        a.push_back(lookupStructurePlacement(type, 22, &p));
        a.push_back(p.salt);
    }
    return a;
}

// For six types, sixteen regions along x at rz 1 with seed 5. A miss records zeros, so only hits
// and their positions can differ between two runs.
std::vector<int64_t> candidateAnswers() {
    std::vector<int64_t> a;
    for (int32_t type : {ST_VILLAGE, ST_MONUMENT, ST_OUTPOST, ST_BURIED_TREASURE, ST_DESERT_WELL, ST_BASTION})
        for (int32_t rx = 0; rx < 16; rx++) {
            BlockPos2 p{0, 0};
            const int32_t r = getStructurePos(type, 22, 5, rx, 1, &p);
            a.insert(a.end(), {r, r == 1 ? p.x : 0, r == 1 ? p.z : 0});
        }
    return a;
}

// Whether the fortress (not the bastion) takes each nether position.
std::vector<int64_t> fortressAnswers() {
    // An 8 by 8 grid of nether positions 432 blocks apart, offset by 40, on a version-22 nether
    // generator with seed 5.
    GenPtr n = makeGenerator(22, -1, 5);
    std::vector<int64_t> a;
    for (int32_t rx = -4; rx < 4; rx++)
        for (int32_t rz = -4; rz < 4; rz++)
            a.push_back(isViableStructurePos(ST_FORTRESS, n.get(), rx * 432 + 40, rz * 432 + 40, 0));
    return a;
}

// Outposts give way to villages nearby, whose places come from the village placement.
std::vector<int64_t> outpostAnswers() {
    // A 24 by 24 grid of positions 256 blocks apart, offset by 8, on a version-22 overworld
    // generator with seed 5.
    GenPtr g = makeGenerator(22, 0, 5);
    std::vector<int64_t> a;
    for (int32_t i = -12; i < 12; i++)
        for (int32_t j = -12; j < 12; j++)
            a.push_back(isViableStructurePos(ST_OUTPOST, g.get(), i * 256 + 8, j * 256 + 8, 0));
    return a;
}

// The geode layout result for 200 chunks along x at block z 48, with biome -1 and seed 5.
std::vector<int64_t> geodeAnswers() {
    std::vector<int64_t> a;
    for (int32_t cx = 0; cx < 200; cx++) {
        StructureLayout l;
        a.push_back(computeStructureLayout(&l, ST_GEODE, 22, 5, cx * 16, 48, -1));
    }
    return a;
}

// Up to two island spots per chunk fit in the buffer; the count and the first spot are recorded
// for chunks 0 to 199 at chunk z 3.
std::vector<int64_t> endIslandAnswers() {
    std::vector<int64_t> a;
    for (int32_t cx = 0; cx < 200; cx++) {
        EndIslandSpot spots[2];
        const int32_t n = endIslandsInChunk(spots, 22, 5, cx, 3);
        a.insert(a.end(), {n, n > 0 ? spots[0].x : 0, n > 0 ? spots[0].z : 0});
    }
    return a;
}

bool allZero(const std::vector<int64_t>& a) {
    return std::all_of(a.begin(), a.end(), [](int64_t v) { return v == 0; });
}

// A reader name for messages and a function that recomputes its answers under whatever hook is
// installed at the time.
struct HookReader {
    const char* name;
    std::vector<int64_t> (*answers)();
};
void PrintTo(const HookReader& c, std::ostream* os) { *os << c.name; }

class PlacementHook : public ::testing::TestWithParam<HookReader> {};

// The baseline under the default table must place something, or a change could not show. Salts
// moved by one must then change the answers, and installing nullptr must bring back exactly the
// baseline.
TEST_P(PlacementHook, InstalledHookChangesTheAnswerAndNullRestoresTheTable) {
    const HookReader& reader = GetParam();
    const std::vector<int64_t> table = reader.answers();
    ASSERT_FALSE(allZero(table)) << "nothing placed";
    HookGuard hook(&tableWithSaltsMoved);
    EXPECT_EQ(hook.answered, &defaultStructurePlacement);
    EXPECT_NE(reader.answers(), table);
    // Installing nullptr here is expected to return the default table too, and the guard's
    // destructor installs nullptr once more.
    EXPECT_EQ(setStructurePlacementHook(nullptr), &defaultStructurePlacement);
    EXPECT_EQ(reader.answers(), table);
}

INSTANTIATE_TEST_SUITE_P(Readers, PlacementHook,
                         ::testing::Values(HookReader{"lookup", &lookupAnswers},
                                           HookReader{"candidates", &candidateAnswers},
                                           HookReader{"fortress_or_bastion", &fortressAnswers},
                                           HookReader{"outpost_near_villages", &outpostAnswers},
                                           HookReader{"geode_layout", &geodeAnswers},
                                           HookReader{"small_end_islands", &endIslandAnswers}),
                         [](const auto& info) { return std::string(info.param.name); });

// A hook that refuses every type must silence all six readers, including viability, layouts and
// End islands. That shows each of them goes through the hook rather than the built-in table.
TEST(PlacementHook, RefusedTypesPlaceNothing) {
    HookGuard hook(&refuseEveryType);
    EXPECT_EQ(hook.answered, &defaultStructurePlacement);
    EXPECT_TRUE(allZero(lookupAnswers())) << "lookup";
    EXPECT_TRUE(allZero(candidateAnswers())) << "candidates";
    EXPECT_TRUE(allZero(fortressAnswers())) << "fortress";
    EXPECT_TRUE(allZero(outpostAnswers())) << "outposts";
    EXPECT_TRUE(allZero(geodeAnswers())) << "geodes";
    EXPECT_TRUE(allZero(endIslandAnswers())) << "small End islands";
}

// A hook may accept a type that the library cannot place: getStructurePos must answer -1 and print
// an error line instead of ending the process.
TEST(Placement, UnsupportedTypesAnswerErrorValuesWithoutEndingTheProcess) {
    // A hook that accepts a type the library cannot place.
    BlockPos2 pos{7, 7};
    int32_t r = 0;
    std::string err;
    {
        // A captureless lambda converts to the plain function pointer the hook takes; it accepts
        // type 40 and fills in a record for it.
        HookGuard hook([](int32_t t, int32_t, StructurePlacement* out) -> int32_t {
            *out = StructurePlacement{1, 4, 4, uint8_t(t), 0, 0};
            return 1;
        });
        testing::internal::CaptureStderr();
        r = getStructurePos(40, 22, 1, 0, 0, &pos);
        err = testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(r, -1);
    // rfind(prefix, 0) == 0 checks that the message starts with the prefix.
    EXPECT_EQ(err.rfind("ERR getStructurePos", 0), 0u) << err;

    // Each of these types is refused by isViableFeatureBiome with 0 and an error line.
    for (int32_t t : {0, 17, 23, 27}) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(isViableFeatureBiome(22, t, plains), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("ERR isViableFeatureBiome", 0), 0u) << t;
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(getLootTableCountForStructure(0, 22), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("ERR ", 0), 0u);
}

// ---------------------------------------------------------------- candidates

TEST(Candidates, EdgeRules) {
    BlockPos2 p;
    // nether fossils sit at their region's first block
    EXPECT_EQ(getStructurePos(ST_NETHER_FOSSIL, 22, 99, -1, 2, &p), 1);
    // Region (-1, 2) starts at block (-32, 64), so each fossil region spans 32 blocks on each
    // axis.
    EXPECT_EQ(p.x, -32);
    EXPECT_EQ(p.z, 64);
    // buried treasure is 9 blocks into its chunk, hit or miss
    for (int32_t rx = -3; rx <= 3; rx++) {
        // The return is ignored because the position is written whether or not a treasure is
        // placed. Each region is a single chunk, and the position is 9 blocks into it on both
        // axes.
        getStructurePos(ST_BURIED_TREASURE, 20, 123, rx, 5, &p);
        EXPECT_EQ(p.x, rx * 16 + 9);
        EXPECT_EQ(p.z, 5 * 16 + 9);
    }
    // fortress and bastion share positions and split the regions between them in 1.16
    int fortresses = 0, bastions = 0;
    for (int32_t rx = -20; rx < 20; rx++) {
        BlockPos2 f, b;
        int32_t a = getStructurePos(ST_FORTRESS, 20, 77, rx, 3, &f);
        int32_t c = getStructurePos(ST_BASTION, 20, 77, rx, 3, &b);
        EXPECT_EQ(f.x, b.x);
        EXPECT_EQ(f.z, b.z);
        // For every region exactly one of the two types claims the shared position. The counts
        // below require at least one fortress and more bastions than fortresses over the 40
        // regions.
        EXPECT_EQ(a + c, 1) << rx;
        fortresses += a;
        bastions += c;
    }
    EXPECT_GT(fortresses, 0);
    EXPECT_GT(bastions, fortresses);
}

TEST(Candidates, EndCitiesStayOutsideTheCentralIsland) {
    for (int32_t v : {12, 20, 22, 35})
        for (int32_t rx = -3; rx <= 2; rx++)
            for (int32_t rz = -3; rz <= 2; rz++) {
                BlockPos2 p;
                if (getStructurePos(ST_END_CITY, v, 4242, rx, rz, &p) == 1) {
                    // The squared distance is computed in 64 bits, since squaring a large int32
                    // coordinate would overflow.
                    EXPECT_GT(int64_t(p.x) * p.x + int64_t(p.z) * p.z, 1016063);
                }
            }
}

struct RegionCase {
    const char* name;
    int32_t type, version;
};
void PrintTo(const RegionCase& c, std::ostream* os) { *os << c.name; }
class CandidateRegion : public ::testing::TestWithParam<RegionCase> {};

// Every candidate lies inside its placement region, within the chunk range.
TEST_P(CandidateRegion, EveryCandidateInsideItsRegion) {
    const RegionCase& c = GetParam();
    StructurePlacement p;
    ASSERT_EQ(defaultStructurePlacement(c.type, c.version, &p), 1);
    int hits = 0;
    // Three seeds, the last one a negative value cast to uint64_t, each over a 13 by 13 block of
    // regions.
    for (uint64_t seed : std::vector<uint64_t>{1ULL, 0xfeedfaceULL, uint64_t(-77LL)})
        for (int32_t rx = -6; rx <= 6; rx++)
            for (int32_t rz = -6; rz <= 6; rz++) {
                BlockPos2 pos;
                if (getStructurePos(c.type, c.version, seed, rx, rz, &pos) != 1) continue;
                hits++;
                // >> 4 floors, so negative blocks map to the chunk that really contains them.
                const int32_t cx = pos.x >> 4, cz = pos.z >> 4;
                int32_t region = p.regionSize, range = p.chunkRange;
                // The fortress at version 18 or lower ignores the record's region shape and must
                // fall into chunks 4 to 11 of each 16-chunk cell.
                if (c.type == ST_FORTRESS && c.version <= 18) {
                    EXPECT_GE(cx, rx * 16 + 4);
                    EXPECT_LT(cx, rx * 16 + 12);
                    continue;
                }
                EXPECT_GE(cx, rx * region);
                EXPECT_LT(cx, rx * region + range);
                EXPECT_GE(cz, rz * region);
                EXPECT_LT(cz, rz * region + range);
            }
    // At least one hit is required, so the bounds are not checked vacuously.
    EXPECT_GT(hits, 0);
}

INSTANTIATE_TEST_SUITE_P(Types, CandidateRegion,
                         ::testing::Values(RegionCase{"village_1_17", 5, 21}, RegionCase{"village_1_18", 5, 22},
                                           RegionCase{"monument", 8, 20}, RegionCase{"mansion", 9, 35},
                                           RegionCase{"outpost", 10, 22}, RegionCase{"ocean_ruin_1_13", 6, 16},
                                           RegionCase{"shipwreck_1_16", 7, 20},
                                           RegionCase{"ancient_city", 13, 23}, RegionCase{"fortress_1_12", 18, 15},
                                           RegionCase{"bastion_1_18", 19, 22}, RegionCase{"trial_chambers", 25, 35},
                                           RegionCase{"camp", 26, 35}, RegionCase{"portal_nether_1_16", 12, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Candidates, MineshaftScanCountsBeyondCapacity) {
    // The scan answers the total it found even when the capacity is 0; with capacity 2 it writes
    // two positions and still answers the full total.
    int32_t total = scanMineshaftChunks(20, 99, -40, -40, 40, 40, nullptr, 0);
    ASSERT_GT(total, 3);
    BlockPos2 out[2];
    EXPECT_EQ(scanMineshaftChunks(20, 99, -40, -40, 40, 40, out, 2), total);
    BlockPos2 one;
    // The first scanned position must agree with getStructurePos for its own chunk, since region
    // and chunk coordinates coincide here.
    EXPECT_EQ(getStructurePos(ST_MINESHAFT, 20, 99, out[0].x >> 4, out[0].z >> 4, &one), 1);
    EXPECT_EQ(one.x, out[0].x);
    // A range whose minimum x (5) is above its maximum (4) is empty and counts 0.
    EXPECT_EQ(scanMineshaftChunks(20, 99, 5, 0, 4, 0, nullptr, 0), 0);
}

// ---------------------------------------------------------------- biome lists

struct BiomeCase {
    // expected is isViableFeatureBiome's answer for the version, type and biome.
    const char* name;
    int32_t version, type, biome, expected;
};
void PrintTo(const BiomeCase& c, std::ostream* os) { *os << c.name; }
class FeatureBiome : public ::testing::TestWithParam<BiomeCase> {};
TEST_P(FeatureBiome, ListPerVersion) {
    const BiomeCase& c = GetParam();
    EXPECT_EQ(isViableFeatureBiome(c.version, c.type, c.biome), c.expected);
}
// Most cases are pairs that straddle a version boundary, where a biome joins or leaves a type's
// list.
INSTANTIATE_TEST_SUITE_P(
    Lists, FeatureBiome,
    ::testing::Values(BiomeCase{"village_meadow_1_17", 21, 5, meadow, 0},
                      BiomeCase{"village_meadow_1_18", 22, 5, meadow, 1},
                      BiomeCase{"igloo_tundra_1_8", 11, 4, snowy_tundra, 0},
                      BiomeCase{"igloo_tundra_1_9", 12, 4, snowy_tundra, 1},
                      BiomeCase{"trial_chambers_plains", 26, 25, plains, 1},
                      BiomeCase{"trial_chambers_deep_dark", 26, 25, deep_dark, 0},
                      BiomeCase{"mansion_pale_garden_1_21_4", 28, 9, pale_garden, 0},
                      BiomeCase{"mansion_pale_garden_1_21_5", 29, 9, pale_garden, 1},
                      BiomeCase{"shipwreck_beach", 16, 7, beach, 1},
                      BiomeCase{"bastion_basalt", 22, 19, basalt_deltas, 0},
                      BiomeCase{"fortress_basalt", 22, 18, basalt_deltas, 1},
                      // the version labels 19 "1.16.1" and 20 "1.16" are keyed by index
                      BiomeCase{"fossil_1_16_1", 19, 20, soul_sand_valley, 1},
                      BiomeCase{"fossil_1_15", 18, 20, soul_sand_valley, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- layouts

TEST(Layouts, RuleEdges) {
    StructureLayout l;
    // At version 24 the desert pyramid has rotation 0, no mirror and an xSize of 21.
    EXPECT_EQ(computeStructureLayout(&l, ST_DESERT_PYRAMID, 24, 5, 100, 100, -1), 1);
    EXPECT_EQ(l.rotation, 0);
    EXPECT_EQ(l.mirror, 0);
    EXPECT_EQ(l.xSize, 21);
    // A version-17 village in swamp is refused, and the layout keeps its defaults: variant -1 and
    // yStart 320.
    EXPECT_EQ(computeStructureLayout(&l, ST_VILLAGE, 17, 5, 0, 0, swamp), 0);
    EXPECT_EQ(l.variant, -1);
    EXPECT_EQ(l.yStart, 320);
    EXPECT_EQ(computeStructureLayout(&l, ST_VILLAGE, 22, 5, 0, 0, meadow), 1);
    // A version-22 village in meadow is laid out as a plains village.
    EXPECT_EQ(l.biome, plains);
    EXPECT_EQ(computeStructureLayout(&l, ST_MONUMENT, 22, 5, 0, 0, -1), 1);
    // The monument box is 58 wide and starts 29 blocks before the position.
    EXPECT_EQ(l.xStart, -29);
    EXPECT_EQ(l.xSize, 58);
    EXPECT_EQ(computeStructureLayout(&l, ST_MANSION, 22, 5, 0, 0, -1), 0);
    // an ocean portal makes no placement draw before the giant draw
    for (uint64_t seed = 0; seed < 50; seed++) {
        // Block 64 is chunk 4, and the giant decision must equal the first float of a fresh random
        // seeded for chunk (4, 4). That shows no placement draw comes first for a deep-ocean
        // portal, which is also reported as ocean and not underground.
        computeStructureLayout(&l, ST_RUINED_PORTAL, 20, seed, 64, 64, deep_ocean);
        EXPECT_EQ(l.biome, ocean);
        EXPECT_EQ(l.underground, 0);
        LcgRandom r = lcgSetSeed(uint64_t(largeFeatureSeed(int64_t(seed), 4, 4)));
        EXPECT_EQ(l.giant, lcgNextFloat(&r) < 0.05f);
    }
    // A badlands plateau portal is reported with the plains biome.
    computeStructureLayout(&l, ST_RUINED_PORTAL, 20, 1, 0, 0, badlands_plateau);
    EXPECT_EQ(l.biome, plains);
}

// At version 20 the bastion takes rotation from its first draw and variant from its second; at
// version 19 the two are swapped.
TEST(Layouts, BastionDrawsSwapInOneSixteenOne) {
    // Find a chunk whose first two rotation draws are 2 and 3.
    for (int32_t cx = 0; cx < 4000; cx++) {
        // Searches chunks (cx, 0) for a random whose first two draws below 4 are 2 and 3; the
        // layout is then computed at that chunk's block cx * 16.
        LcgRandom r = lcgSetSeed(uint64_t(largeFeatureSeed(11, cx, 0)));
        if (lcgNextInt(&r, 4) != 2 || lcgNextInt(&r, 4) != 3) continue;
        StructureLayout l;
        computeStructureLayout(&l, ST_BASTION, 20, 11, cx * 16, 0, -1);
        EXPECT_EQ(l.rotation, 2);
        EXPECT_EQ(l.variant, 3);
        // With rotation 2 the box starts at (-16, -32) from the position.
        EXPECT_EQ(l.xStart, -16);
        EXPECT_EQ(l.zStart, -32);
        computeStructureLayout(&l, ST_BASTION, 19, 11, cx * 16, 0, -1);
        EXPECT_EQ(l.variant, 2);
        EXPECT_EQ(l.rotation, 3);
        return;
    }
    // Reached only if no chunk in the search has the wanted draws.
    FAIL() << "no chunk with draws 2, 3";
}

// Searches for a non-giant variant-8 portal with rotation 1 and a mirror, then pins its box. Both
// sizes are negative here, so the box's extent depends on sign as well as magnitude.
TEST(Layouts, PortalBoxOfVariantEightRotatedAndMirrored) {
    for (int32_t cx = 0; cx < 200000; cx++) {
        StructureLayout l;
        computeStructureLayout(&l, ST_RUINED_PORTAL, 22, 3, cx * 16, 0, plains);
        if (l.giant || l.variant != 8 || l.rotation != 1 || !l.mirror) continue;
        EXPECT_EQ(l.xStart, 11);
        EXPECT_EQ(l.zStart, -3);
        EXPECT_EQ(l.xSize, -9);
        EXPECT_EQ(l.zSize, -14);
        return;
    }
    FAIL() << "no such portal";
}


TEST(Layouts, DropToSurfaceFromAboveTheMaskStartsAtItsTop) {
    // The noise object comes from malloc and is released with free through the deleter.
    std::unique_ptr<TerrainNoise, void (*)(void*)> t(static_cast<TerrainNoise*>(std::malloc(sizeof(TerrainNoise))),
                                                     std::free);
    for (int32_t v : {18, 22}) {
        // prepareTerrainNoise must run before initTerrainNoise, and 0 from init means success.
        prepareTerrainNoise(t.get(), v, 0);
        ASSERT_EQ(initTerrainNoise(t.get(), 31337, 0), 0);
        int dropped = 0;
        for (int32_t cx = 0; cx < 8; cx++) {
            StructureLayout high, top;
            initStructureLayout(&high);  // y start 320: no height of its own
            initStructureLayout(&top);
            top.yStart = 127;
            // Starting at yStart 320 or at 127 must give the same answer and, when something
            // drops, the same height, strictly between 32 and 127.
            const int32_t a = dropLayoutToSurface(cx, 3, &high, t.get(), v);
            const int32_t b = dropLayoutToSurface(cx, 3, &top, t.get(), v);
            EXPECT_EQ(a, b);
            if (a) {
                EXPECT_EQ(high.yStart, top.yStart);
                dropped++;
                EXPECT_GT(high.yStart, 32);
                EXPECT_LT(high.yStart, 127);
            }
        }
        EXPECT_GT(dropped, 0) << v;
    }
}

// ---------------------------------------------------------------- viability

TEST(Viability, LayeredChecksLeaveTheGeneratorUnchanged) {
    // Snapshots the generator's bytes, runs viability checks on many candidates, then requires
    // identical bytes: the checks must leave no state in the generator.
    for (int32_t v : {12, 16, 18, 20, 21}) {
        GenPtr g = makeGenerator(v, 0, 1234567);
        std::vector<unsigned char> before(sizeof(BiomeGenerator));
        std::memcpy(before.data(), g.get(), sizeof(BiomeGenerator));
        for (int32_t type : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 16})
            for (int32_t rx = -2; rx <= 2; rx++) {
                BlockPos2 p;
                // Only real candidates are checked, since viability is defined for positions
                // getStructurePos yields.
                if (getStructurePos(type, v, 1234567, rx, 1, &p) == 1) isViableStructurePos(type, g.get(), p.x, p.z, 0);
            }
        EXPECT_EQ(std::memcmp(before.data(), g.get(), sizeof(BiomeGenerator)), 0) << v;
    }
}

TEST(Viability, FilteredAnswersEqualUnfilteredBiomes) {
    // The layer filters only cut work short: a candidate is viable exactly when
    // the plain biome sample accepts it.
    const int32_t v = 16;
    GenPtr g = makeGenerator(v, 0, 987654321);
    int viable = 0;
    for (int32_t type : {1, 2, 3, 4, 6, 7}) {
        for (int32_t rx = -8; rx <= 8; rx++)
            for (int32_t rz = -8; rz <= 8; rz++) {
                BlockPos2 p;
                if (getStructurePos(type, v, 987654321, rx, rz, &p) != 1) continue;
                const int32_t cx = p.x >> 4, cz = p.z >> 4;
                // The reference biome is sampled at scale 1, y 0, and 9 blocks into the
                // candidate's chunk on both axes.
                const int32_t id = sampleBiomeAt(g.get(), 1, cx * 16 + 9, 0, cz * 16 + 9);
                const int32_t got = isViableStructurePos(type, g.get(), p.x, p.z, 0);
                // Compared as truth values only, because the two calls may return different
                // nonzero numbers.
                EXPECT_EQ(got != 0, isViableFeatureBiome(v, type, id) != 0) << type << " " << rx << " " << rz;
                viable += got != 0;
            }
    }
    EXPECT_GT(viable, 0);
}

// Nether types are viable on a nether generator. The overworld portal is viable at version 19 but
// not at 18, and asking for a fortress on an overworld generator answers 0 with an error line.
TEST(Viability, NetherAndUnconditionalTypes) {
    GenPtr n = makeGenerator(20, -1, 55);
    EXPECT_EQ(isViableStructurePos(ST_FORTRESS, n.get(), 100, 100, 0), 1);
    EXPECT_EQ(isViableStructurePos(ST_RUINED_PORTAL_NETHER, n.get(), 100, 100, 0), 1);
    GenPtr o = makeGenerator(19, 0, 55);
    EXPECT_EQ(isViableStructurePos(ST_RUINED_PORTAL, o.get(), 100, 100, 0), 1);
    GenPtr old = makeGenerator(18, 0, 55);
    EXPECT_EQ(isViableStructurePos(ST_RUINED_PORTAL, old.get(), 100, 100, 0), 0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(isViableStructurePos(ST_FORTRESS, o.get(), 0, 0, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("ERR isViableStructurePos", 0), 0u);
}

// ---------------------------------------------------------------- the game's saved starts

struct SavedWorld {
    // minimumStarts is a lower bound both on the starts read and on the starts whose ids map to a
    // type.
    const char* folder;
    int64_t seed;
    int32_t version;
    size_t minimumStarts;
};
void PrintTo(const SavedWorld& c, std::ostream* os) { *os << c.folder; }

// Maps a saved id to a type by prefix; rfind(prefix, 0) == 0 is a starts-with test. Unknown ids
// answer -1 and the caller skips them.
int32_t typeOfSavedId(const std::string& id) {
    struct Pair {
        const char* prefix;
        int32_t type;
    };
    static const Pair kPairs[] = {
        {"village", 5},          {"desert_pyramid", 1}, {"jungle_pyramid", 2},  {"swamp_hut", 3},
        {"igloo", 4},            {"ocean_ruin", 6},     {"shipwreck", 7},       {"monument", 8},
        {"mansion", 9},          {"pillager_outpost", 10}, {"ruined_portal", 11}, {"ancient_city", 13},
        {"buried_treasure", 14}, {"mineshaft", 15},     {"trail_ruins", 24},    {"trial_chambers", 25},
    };
    for (const Pair& p : kPairs)
        if (id.rfind(p.prefix, 0) == 0) return p.type;
    return -1;
}

class SavedStarts : public ::testing::TestWithParam<SavedWorld> {};

// Each saved start must be the candidate of its region, landing in the same chunk, and must then
// pass both the viability and terrain checks. Misses are collected, so one run reports every
// failing start.
TEST_P(SavedStarts, EveryStartIsAViableCandidate) {
    const SavedWorld w = GetParam();
    const auto starts = readSavedStarts(kShared + "/fixtures/java/" + w.folder + "/region");
    EXPECT_GE(starts.size(), w.minimumStarts);
    GenPtr g = makeGenerator(w.version, 0, uint64_t(w.seed));
    std::ostringstream misses;
    size_t checked = 0;
    for (const SavedStart& s : starts) {
        const int32_t type = typeOfSavedId(s.id);
        if (type < 0) continue;
        checked++;
        StructurePlacement p;
        // ASSERT stops the test if a recognised id has no placement, since its region size would
        // be meaningless.
        ASSERT_EQ(lookupStructurePlacement(type, w.version, &p), 1) << s.id;
        BlockPos2 pos;
        // floorDiv keeps negative chunks in the right region: chunk -1 with region size 32 is
        // region -1, not 0.
        const int32_t rx = floorDiv(s.chunkX, p.regionSize), rz = floorDiv(s.chunkZ, p.regionSize);
        const bool candidate = getStructurePos(type, w.version, uint64_t(w.seed), rx, rz, &pos) == 1 &&
                               (pos.x >> 4) == s.chunkX && (pos.z >> 4) == s.chunkZ;
        const bool viable = candidate && isViableStructurePos(type, g.get(), pos.x, pos.z, 0) != 0 &&
                            structureTerrainFits(type, g.get(), pos.x, pos.z);
        if (!viable)
            misses << s.id << " at chunk (" << s.chunkX << ", " << s.chunkZ << ")"
                   << (candidate ? " not viable" : " not a candidate") << "\n";
    }
    // checked counts only starts with recognised ids, so a fixture made of other structures cannot
    // pass by skipping them all.
    EXPECT_GE(checked, w.minimumStarts);
    EXPECT_TRUE(misses.str().empty()) << w.folder << ":\n" << misses.str();
}

// A minimum of 0 lets a world with no recognised starts pass while still checking every start it
// does have.
INSTANTIATE_TEST_SUITE_P(Fixtures, SavedStarts,
                         ::testing::Values(SavedWorld{"1.16.5-default", 7097794920999894490LL, 20, 14},
                                           SavedWorld{"1.17.1-default", -8047332492303886382LL, 21, 4},
                                           SavedWorld{"1.14.4-default", -6294533577792563404LL, 17, 0},
                                           SavedWorld{"1.18.1-default", 8611159317257361621LL, 22, 0}),
                         [](const auto& info) {
                             // gtest names allow only letters, digits and underscores, so
                             // "1.16.5-default" becomes "1_16_5_default".
                             std::string n = info.param.folder;
                             for (char& c : n)
                                 if (c == '.' || c == '-') c = '_';
                             return n;
                         });

}  // namespace
