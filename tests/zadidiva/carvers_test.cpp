/*
 * Tests the carver configuration tables per version, the height and thickness rules and the
 * ellipsoid test, then predicts carved columns for a saved world and compares them with the
 * world's stored carving masks. For that comparison, readCarvingMasks collects the mask chunks,
 * and for each one carvedCounts builds a 17 by 17 biome grid through gridFor and runs every canyon
 * and cave carver of the generator's version and dimension. A shared SampledBiomes map lets grids
 * that overlap reuse biomes already sampled. A last test checks that chunks near the edge of the
 * block range are refused.
 */
#include "zadidiva/carvers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "world/nbt.h"
#include "world/region_reader.h"
#include "zadidiva/block_range.h"
#include "zadidiva/generator.h"

namespace carvers_test {

// Root folder of the shared fixtures; the 1.16.5 region folder is found under it.
const std::string kShared = QM_SHARED_DIR;

// ---- configurations ----

struct PresenceCase {
    const char* name;
    int32_t version;
    // Flags indexed by carver type, giving the 1 or 0 that init is expected to return for that
    // version.
    bool canyon[2];
    bool cave[5];
};
// Gives gtest the readable case name when it reports a failure.
void PrintTo(const PresenceCase& c, std::ostream* os) { *os << c.name; }

class CarverPresence : public ::testing::TestWithParam<PresenceCase> {};

TEST_P(CarverPresence, TypesPresentInVersion) {
    const auto& p = GetParam();
    for (int32_t t = 0; t < kCanyonCarverTypes; t++) {
        CanyonCarverConfig c;
        // Init returns 1 only when the carver type exists in the version.
        EXPECT_EQ(initCanyonCarverConfig(t, p.version, &c), p.canyon[t] ? 1 : 0) << canyonCarverName(t);
    }
    for (int32_t t = 0; t < kCaveCarverTypes; t++) {
        CaveCarverConfig c;
        EXPECT_EQ(initCaveCarverConfig(t, p.version, 1, &c), p.cave[t] ? 1 : 0) << caveCarverName(t);
    }
}

// The lambda names each instance after its case, so failures read as, for example,
// Versions/CarverPresence.TypesPresentInVersion/v22.
INSTANTIATE_TEST_SUITE_P(Versions, CarverPresence,
                         ::testing::Values(PresenceCase{"v15_none", 15, {0, 0}, {0, 0, 0, 0, 0}},
                                           PresenceCase{"v16", 16, {1, 1}, {1, 0, 0, 1, 1}},
                                           PresenceCase{"v20", 20, {1, 1}, {1, 0, 1, 1, 1}},
                                           PresenceCase{"v21", 21, {1, 1}, {1, 0, 1, 1, 1}},
                                           PresenceCase{"v22", 22, {1, 0}, {1, 1, 0, 0, 1}},
                                           PresenceCase{"v35", 35, {1, 0}, {1, 1, 0, 0, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct CanyonFieldCase {
    const char* name;
    int32_t version;
    float probability;
    int32_t salt;
    CarverHeightFn height;
    int32_t hmin, hmax;
    bool hasDistance;
};
void PrintTo(const CanyonFieldCase& c, std::ostream* os) { *os << c.name; }

class CanyonFields : public ::testing::TestWithParam<CanyonFieldCase> {};

TEST_P(CanyonFields, MatchTable) {
    const auto& p = GetParam();
    CanyonCarverConfig c;
    initCanyonCarverConfig(CANYON_CARVER, p.version, &c);
    EXPECT_EQ(c.probability, p.probability);
    EXPECT_EQ(c.salt, p.salt);
    EXPECT_EQ(c.heightRule, p.height);
    EXPECT_EQ(c.heightMin, p.hmin);
    EXPECT_EQ(c.heightMax, p.hmax);
    // Only whether a distance rule is present is compared, not which function it is.
    EXPECT_EQ(c.distanceRule != nullptr, p.hasDistance);
    EXPECT_EQ(c.thicknessRule, trapezoidFloat);
    EXPECT_EQ(c.thicknessPlateau, 2.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Versions, CanyonFields,
    ::testing::Values(CanyonFieldCase{"v20", 20, 0.02f, 1, oldCarverHeight, 20, 67, false},
                      CanyonFieldCase{"v21", 21, 0.02f, 1, oldCarverHeight, 20, 67, true},
                      CanyonFieldCase{"v22", 22, 0.01f, 2, uniformHeight, 10, 67, true}),
    [](const auto& info) { return std::string(info.param.name); });

struct CaveChanceCase {
    const char* name;
    int32_t version;
    int32_t biome;
    float probability;
};
void PrintTo(const CaveChanceCase& c, std::ostream* os) { *os << c.name; }

class CaveChance : public ::testing::TestWithParam<CaveChanceCase> {};

TEST_P(CaveChance, DependsOnBiomeOnlyBefore118) {
    CaveCarverConfig c;
    initCaveCarverConfig(CAVE_CARVER, GetParam().version, GetParam().biome, &c);
    // At version 21 the two oceans share one chance and plains has a higher one; at version 22
    // deep ocean uses 0.15.
    EXPECT_EQ(c.probability, GetParam().probability);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaveChance,
                         ::testing::Values(CaveChanceCase{"deep_ocean_v21", 21, 24, 0.06666667f},
                                           CaveChanceCase{"frozen_ocean_v21", 21, 10, 0.06666667f},
                                           CaveChanceCase{"plains_v21", 21, 1, 0.14285715f},
                                           CaveChanceCase{"deep_ocean_v22", 22, 24, 0.15f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CarverConfig, UnknownTypeZeroesRecord) {
    CaveCarverConfig c;
    // Fields are preset to non-zero values, so the test can see that an unknown type clears the
    // whole record as well as returning 0.
    c.bound = 7;
    EXPECT_EQ(initCaveCarverConfig(5, 22, 1, &c), 0);
    EXPECT_EQ(c.bound, 0);
    EXPECT_EQ(c.heightRule, nullptr);
    CanyonCarverConfig k;
    k.range = 3;
    EXPECT_EQ(initCanyonCarverConfig(2, 22, &k), 0);
    EXPECT_EQ(k.range, 0);
}

TEST(CarverConfig, NetherCaveUsesNetherBand) {
    CaveCarverConfig c;
    // Biome -1 is passed because the nether cave config does not depend on one here, and dimension
    // -1 marks the nether.
    ASSERT_EQ(initCaveCarverConfig(NETHER_CAVE_CARVER, 22, -1, &c), 1);
    EXPECT_EQ(c.dimension, -1);
    EXPECT_EQ(c.bound, 10);
    EXPECT_EQ(c.tunnelYScale, 5.0);
    EXPECT_EQ(c.thicknessRule, netherCaveThickness);
}

TEST(CarverRules, HeightRulesStayInRange) {
    LcgRandom r = lcgSetSeed(42);
    int32_t lo = 1000, hi = -1000, ulo = 1000, uhi = -1000;
    for (int i = 0; i < 20000; i++) {
        // Over 20000 draws, the old rule with bounds 20 and 67 yields 20 to 66, so its upper bound
        // is excluded, while the uniform rule with bounds 10 and 67 reaches both ends.
        int32_t v = oldCarverHeight(&r, 20, 67, 8);
        lo = std::min(lo, v), hi = std::max(hi, v);
        int32_t u = uniformHeight(&r, 10, 67, -1);
        ulo = std::min(ulo, u), uhi = std::max(uhi, u);
    }
    EXPECT_EQ(lo, 20);
    EXPECT_EQ(hi, 66);
    EXPECT_EQ(ulo, 10);
    EXPECT_EQ(uhi, 67);
    // LcgRandom is compared whole: an empty range (5 above 4) returns its minimum without
    // advancing the generator.
    LcgRandom before = r;
    EXPECT_EQ(uniformHeight(&r, 5, 4, -1), 5);
    EXPECT_EQ(r, before);  // no draw for an empty range
}

TEST(CarverRules, ThicknessRanges) {
    LcgRandom r = lcgSetSeed(7);
    float maxCave = 0, maxNether = 0;
    for (int i = 0; i < 20000; i++) {
        float c = caveThickness(&r);
        // Cave thickness stays below 12 and nether cave thickness below 6; the maximum above 3
        // shows that the larger cave values do occur.
        float n = netherCaveThickness(&r);
        ASSERT_GE(c, 0.0f);
        ASSERT_LT(c, 12.0f);
        ASSERT_GE(n, 0.0f);
        ASSERT_LT(n, 6.0f);
        maxCave = std::max(maxCave, c), maxNether = std::max(maxNether, n);
    }
    EXPECT_GT(maxCave, 3.0f);  // the rare boost happens
}

TEST(CarverRules, EllipsoidTestHonoursFloor) {
    double floorLevel = -0.7;
    // With the floor at -0.7, a point exactly on the floor counts as outside and one just above it
    // as inside. A point at distance 1 from the centre (0.8 and 0.6 on two axes) is also outside.
    EXPECT_EQ(isOutsideCaveEllipsoid(0, -0.7, 0, 0, 0, &floorLevel), 1);
    EXPECT_EQ(isOutsideCaveEllipsoid(0, -0.6, 0, 0, 0, &floorLevel), 0);
    EXPECT_EQ(isOutsideCaveEllipsoid(0.8, 0.0, 0.6, 0, 0, &floorLevel), 1);
}

// ---- carving against the game's saved carving masks ----

struct Grid17 {
    // Biome ids for chunks cx-8 to cx+8 and cz-8 to cz+8, stored at j*17+i, so the centre chunk is
    // at index 8*17+8.
    int32_t biomes[17 * 17];
};

// The biomes already sampled, by chunk: the grids of neighbouring chunks overlap.
using SampledBiomes = std::map<std::pair<int32_t, int32_t>, int32_t>;

Grid17 gridFor(const BiomeGenerator& g, int32_t cx, int32_t cz, SampledBiomes& sampled) {
    Grid17 grid;
    for (int j = 0; j <= 16; j++)
        for (int i = 0; i <= 16; i++) {
            // try_emplace inserts only when the chunk is absent, so each chunk is sampled once and
            // overlapping grids reuse it. The sample is at scale 4, y 15, at the chunk's centre
            // block divided by 4: chunk 3 gives (48+8)>>2 = 14, chunk -1 gives (-8)>>2 = -2.
            auto [it, fresh] = sampled.try_emplace({cx - 8 + i, cz - 8 + j}, 0);
            if (fresh) it->second = sampleBiomeAt(&g, 4, ((cx - 8 + i) * 16 + 8) >> 2, 15, ((cz - 8 + j) * 16 + 8) >> 2);
            grid.biomes[j * 17 + i] = it->second;
        }
    return grid;
}

// Per column: how many blocks the version's carvers cut.
std::vector<int32_t> carvedCounts(const BiomeGenerator& g, int32_t cx, int32_t cz, SampledBiomes& sampled) {
    // One counter per column of the target chunk, at lz*16+lx; only whether a counter is above
    // zero matters later.
    std::vector<int32_t> counts(256, 0);
    Grid17 grid = gridFor(g, cx, cz, sampled);
    Pos3List list;
    EXPECT_EQ(createPos3List(&list, 1024), 1);
    auto count = [&]() {
        for (int32_t k = 0; k < list.count; k++) {
            // Positions are made chunk-local; any carved block outside the target chunk fails the
            // check and is not counted.
            int32_t lx = list.buffer[k].x - cx * 16, lz = list.buffer[k].z - cz * 16;
            EXPECT_TRUE(lx >= 0 && lx < 16 && lz >= 0 && lz < 16);
            if (lx >= 0 && lx < 16 && lz >= 0 && lz < 16) counts[size_t(lz * 16 + lx)]++;
        }
    };
    for (int32_t t = 0; t < kCanyonCarverTypes; t++) {
        CanyonCarverConfig c;
        // Types that are absent in this version or belong to another dimension are skipped.
        if (!initCanyonCarverConfig(t, g.version, &c) || c.dimension != g.dimension) continue;
        // The list is emptied before each carver, so count() tallies only the positions that
        // carver added.
        list.count = 0;
        EXPECT_EQ(carveCanyonsInChunk(uint64_t(g.seed), g.version, cx, cz, &c, t, grid.biomes, &list), 1);
        count();
    }
    for (int32_t t = 0; t < kCaveCarverTypes; t++) {
        CaveCarverConfig c;
        // The cave config takes the biome of the target chunk itself, the grid centre.
        if (!initCaveCarverConfig(t, g.version, grid.biomes[8 * 17 + 8], &c) || c.dimension != g.dimension) continue;
        list.count = 0;
        EXPECT_EQ(carveCavesInChunk(uint64_t(g.seed), g.version, cx, cz, &c, t, grid.biomes, &list), 1);
        count();
    }
    freePos3List(&list);
    return counts;
}

std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    // A file that cannot be read gives an empty byte vector instead of an error.
    return qm::read_whole_file(p).value_or(std::vector<uint8_t>{});
}

struct MaskChunk {
    int32_t x, z;
    std::vector<bool> carved;  // 256 columns, z * 16 + x
};

// A missing entry or any tag other than a byte array is ignored. Bit i*8+b is taken modulo 256, so
// each layer of 256 bits folds onto the same 256 columns; bit 300 marks column 44.
void orMask(const qm::NbtValue* v, std::vector<bool>& carved) {
    if (!v || !v->is(qm::NbtTag::ByteArray)) return;
    const auto& bytes = std::get<std::vector<int8_t>>(v->data);
    for (size_t i = 0; i < bytes.size(); i++)
        for (int b = 0; b < 8; b++)
            if (uint8_t(bytes[i]) & (1u << b)) carved[(i * 8 + size_t(b)) & 255] = true;
}

// Chunks saved after both carving stages but before the chunk was finished.
bool carvedStage(std::string_view status) {
    // Removes the 10-character "minecraft:" prefix so that both forms of the status match.
    if (status.starts_with("minecraft:")) status.remove_prefix(10);
    for (auto s : {"liquid_carvers", "features", "light", "spawn", "heightmaps"})
        if (status == s) return true;
    return false;
}

std::vector<MaskChunk> readCarvingMasks(const std::string& folder) {
    std::vector<MaskChunk> out;
    // Only files with the .mca extension are read as regions; other files in the folder are
    // skipped.
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        if (e.path().extension() != ".mca") continue;
        auto region = readFile(e.path());
        // A region holds 32 by 32 chunks; positions with no readable chunk are skipped.
        for (int lz = 0; lz < 32; lz++)
            for (int lx = 0; lx < 32; lx++) {
                auto root = qm::read_region_chunk(region, lx, lz);
                if (!root) continue;
                const auto* level = qm::nbt_child(*root, "Level");
                const auto* masks = qm::nbt_child(level, "CarvingMasks");
                auto status = qm::nbt_as_string(qm::nbt_child(level, "Status"));
                // Chunks without masks or a status, or saved before both carving stages ran, are
                // left out.
                if (!masks || !status || !carvedStage(*status)) continue;
                MaskChunk m{*qm::nbt_as_int(qm::nbt_child(level, "xPos")), *qm::nbt_as_int(qm::nbt_child(level, "zPos")),
                            std::vector<bool>(256, false)};
                // Air and liquid masks are merged, since a column counts as carved if either mask
                // marks it.
                orMask(qm::nbt_child(masks, "AIR"), m.carved);
                orMask(qm::nbt_child(masks, "LIQUID"), m.carved);
                out.push_back(std::move(m));
            }
    }
    return out;
}

TEST(CarvingFixture, ColumnsMatchSavedCarvingMasks_1_16_5) {
    auto chunks = readCarvingMasks(kShared + "/fixtures/java/1.16.5-default/region");
    // The fixture holds 173 such chunks, 173 * 256 = 44,288 columns in total.
    ASSERT_EQ(chunks.size(), 173u);
    BiomeGenerator g;
    // Version 20 is the one this test compares with the 1.16.5 world.
    setupBiomeGenerator(&g, 20, 0);
    // The world seed is written as a signed 64-bit value and reinterpreted as unsigned.
    seedGenerator(&g, 0, uint64_t(int64_t(7097794920999894490LL)));
    int64_t agree = 0, total = 0;
    std::ostringstream differ;
    // One map for the whole run, so neighbouring chunks share their sampled biomes.
    SampledBiomes sampled;
    for (const auto& m : chunks) {
        auto counts = carvedCounts(g, m.x, m.z, sampled);
        for (int i = 0; i < 256; i++) {
            total++;
            // A column agrees when "predicted carved" (count above 0) matches the saved mask bit.
            if ((counts[size_t(i)] > 0) == m.carved[size_t(i)]) agree++;
            else
                differ << " (" << m.x * 16 + (i & 15) << "," << m.z * 16 + (i >> 4) << ")"
                       << (m.carved[size_t(i)] ? "saved" : "predicted");
        }
    }
    // The prediction does not know the blocks (water the game avoids cutting
    // into, for one); a few columns differ (28 of 44,288 in this world, 27 of
    // them predicted but not saved). Any fault in the draws moves thousands.
    std::printf("carved columns agreeing with the saved masks: %lld of %lld; differing:%s\n", (long long)agree,
                (long long)total, differ.str().c_str());
    // Requires agreement on at least 99.9% of columns: for 44,288 columns, agree must be at least
    // 44,244, so up to 44 columns may differ.
    EXPECT_GE(agree * 1000, total * 999) << "columns that differ:" << differ.str();
}

}  // namespace

namespace carvers_test {

// A chunk whose carvers' reach (8 chunks) leaves the working block range is refused with -1 and
// nothing appended; the chunks just inside still carve.
TEST(CarvingEdges, ChunksReachingPastTheRangeAreRefused) {
    // The lambda lets the generator be set up once and then held as const.
    const BiomeGenerator g = [] {
        BiomeGenerator x;
        setupBiomeGenerator(&x, 20, 0);
        seedGenerator(&x, 0, 7097794920999894490ULL);
        return x;
    }();
    // With a constant biome grid, only the chunk position decides whether a carver is refused.
    std::vector<int32_t> biomes(17 * 17, 1);  // plains everywhere
    // inside is the largest chunk coordinate whose 8-chunk reach stays within ZD_BLOCK_LIMIT. The
    // cases show one more chunk refused at the positive end, while at the negative end -inside-1
    // still carves and -inside-2 is refused.
    const int32_t inside = int32_t(ZD_BLOCK_LIMIT / 16) - 9;
    const struct {
        int32_t cx, cz, answer;
    } cases[] = {{INT32_MAX, 0, -1},      {INT32_MIN, 0, -1},          {0, INT32_MAX, -1}, {0, INT32_MIN, -1},
                 {INT32_MAX, INT32_MIN, -1}, {134217727, 134217727, -1}, {inside + 1, 0, -1}, {0, -inside - 2, -1},
                 {inside, -inside - 1, 1}};
    Pos3List list;
    ASSERT_EQ(createPos3List(&list, 1024), 1);
    for (const auto& c : cases) {
        for (int32_t t = 0; t < kCanyonCarverTypes; t++) {
            CanyonCarverConfig cfg;
            // Only overworld carvers of this version are run; the rest are skipped as in
            // carvedCounts.
            if (!initCanyonCarverConfig(t, g.version, &cfg) || cfg.dimension != 0) continue;
            list.count = 0;
            EXPECT_EQ(carveCanyonsInChunk(uint64_t(g.seed), g.version, c.cx, c.cz, &cfg, t, biomes.data(), &list),
                      c.answer)
                << c.cx << ", " << c.cz;
            // A refused chunk must leave the list empty, not partly filled.
            if (c.answer < 0) {
                EXPECT_EQ(list.count, 0);
            }
        }
        for (int32_t t = 0; t < kCaveCarverTypes; t++) {
            CaveCarverConfig cfg;
            // Biome 1 matches the plains grid passed to the carver.
            if (!initCaveCarverConfig(t, g.version, 1, &cfg) || cfg.dimension != 0) continue;
            list.count = 0;
            EXPECT_EQ(carveCavesInChunk(uint64_t(g.seed), g.version, c.cx, c.cz, &cfg, t, biomes.data(), &list),
                      c.answer)
                << c.cx << ", " << c.cz;
            if (c.answer < 0) {
                EXPECT_EQ(list.count, 0);
            }
        }
    }
    // The list is freed once, after every case has reused it.
    freePos3List(&list);
}

}  // namespace
