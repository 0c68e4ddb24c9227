/*
 * Tests the area finders (largestBiomeRectangle, areaBiomeCheck and biomeCentres) by rebuilding
 * each answer from a plain fillBiomeRange of the same range and comparing. Generators are zeroed
 * with calloc, set up for a version and then seeded, and freed through FreeDeleter; the biome
 * buffers are released the same way. The rectangle search is checked against fixed grids that pin
 * its tie rules and against a brute force on random grids. The area check is compared with a
 * set-based verdict over several seeds, and the centre search with a flood fill of the filled
 * grid. Error routes are checked by the exact text captured from stderr.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "zadidiva/biomes.h"
#include "zadidiva/finder_area.h"
#include "zadidiva/generator.h"
#include "zadidiva/rng.h"
#include "zadidiva/strongholds.h"

namespace finder_area_test {

// Every pointer held in these tests comes from calloc, malloc or newBiomeBuffer, and each is
// released with std::free through this deleter.
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using GenPtr = std::unique_ptr<BiomeGenerator, FreeDeleter>;

// calloc zeroes the generator before setup, and setup has to come before seedGenerator, which
// needs a generator already prepared for the version.
GenPtr makeGenerator(int32_t version, int32_t dimension, uint64_t seed) {
    GenPtr g(static_cast<BiomeGenerator*>(std::calloc(1, sizeof(BiomeGenerator))));
    setupBiomeGenerator(g.get(), version, 0);
    seedGenerator(g.get(), dimension, seed);
    return g;
}

// Copies only sx * sz values, in row order with index j * sx + i, so it reads one y layer. The
// count is widened to int64_t before multiplying. If the allocation fails, the test is marked
// failed and an empty vector is returned.
std::vector<int32_t> fill(const BiomeGenerator* g, ScaledRange r) {
    std::unique_ptr<int32_t, FreeDeleter> buf(newBiomeBuffer(g, &r));
    EXPECT_TRUE(buf);
    if (!buf) return {};
    EXPECT_EQ(fillBiomeRange(g, buf.get(), &r), 0);
    return std::vector<int32_t>(buf.get(), buf.get() + int64_t(r.sx) * r.sz);
}

// ---------------------------------------------------------------------------
// largestBiomeRectangle

int32_t bruteForceRectangle(int32_t id, const std::vector<int32_t>& g, int32_t sx, int32_t sz) {
    int32_t best = 0;
    for (int32_t i0 = 0; i0 < sx; i0++)
        for (int32_t j0 = 0; j0 < sz; j0++)
            for (int32_t i1 = i0; i1 < sx; i1++)
                for (int32_t j1 = j0; j1 < sz; j1++) {
                    bool all = true;
                    // The `&& all` in both loop conditions stops scanning a candidate at its first
                    // mismatching cell.
                    for (int32_t j = j0; j <= j1 && all; j++)
                        for (int32_t i = i0; i <= i1 && all; i++) all = g[size_t(j * sx + i)] == id;
                    if (all) best = std::max(best, (i1 - i0 + 1) * (j1 - j0 + 1));
                }
    return best;
}

// grid is row-major with sx columns and sz rows. first and last are inclusive corners, x being the
// column and z the row.
struct RectangleRow {
    const char* name;
    int32_t sx, sz;
    std::vector<int32_t> grid;
    int32_t area;
    BlockPos2 first, last;
};

class RectangleExamples : public testing::TestWithParam<RectangleRow> {};

TEST_P(RectangleExamples, AreaAndCorners) {
    const RectangleRow& r = GetParam();
    // The corners start at -99 so that the no-match row can show that an area of 0 leaves them
    // untouched.
    BlockPos2 first{-99, -99}, last{-99, -99};
    EXPECT_EQ(largestBiomeRectangle(7, r.grid.data(), r.sx, r.sz, &first, &last), r.area);
    EXPECT_EQ(first.x, r.first.x);
    EXPECT_EQ(first.z, r.first.z);
    EXPECT_EQ(last.x, r.last.x);
    EXPECT_EQ(last.z, r.last.z);
}

// The expected corners pin the tie rules. In "TieGoesToTheLaterLeftColumn", the single cells at x
// 0 and x 2 tie, and x 2 is chosen. In "EqualAreasLaterLeftColumnFirst", row 0 (columns 0 to 3)
// and the 2 by 2 block at columns 1 to 2, rows 0 to 1, both have area 4, and the block with left
// column 1 wins. In "WideBeatsTall", row 0 (area 4) beats column 1 over rows 0 to 2 (area 3).
INSTANTIATE_TEST_SUITE_P(
    Grids, RectangleExamples,
    testing::Values(RectangleRow{"FullThreeByThree", 3, 3, {7, 7, 7, 7, 7, 7, 7, 7, 7}, 9, {0, 0}, {2, 2}},
                    RectangleRow{"LowerRightTwoByTwo", 3, 3, {0, 0, 0, 0, 7, 7, 0, 7, 7}, 4, {1, 1}, {2, 2}},
                    RectangleRow{"TieGoesToTheLaterLeftColumn", 4, 1, {7, 0, 7, 0}, 1, {2, 0}, {2, 0}},
                    RectangleRow{"TieGoesToTheEarlierRow", 1, 3, {7, 0, 7}, 1, {0, 0}, {0, 0}},
                    RectangleRow{"NoMatchLeavesCornersAlone", 2, 2, {1, 2, 3, 4}, 0, {-99, -99}, {-99, -99}},
                    RectangleRow{"WideBeatsTall", 4, 3, {7, 7, 7, 7, 0, 7, 0, 0, 0, 7, 0, 0}, 4, {0, 0}, {3, 0}},
                    RectangleRow{"EqualAreasLaterLeftColumnFirst", 4, 3, {7, 7, 7, 7, 0, 7, 7, 0, 0, 7, 0, 0}, 4, {1, 0}, {2, 1}}),
    [](const testing::TestParamInfo<RectangleRow>& i) { return std::string(i.param.name); });

// The densities keep at least one 7 in every grid, so area > 0 is asserted. Beyond matching the
// brute force, the returned corners must span exactly that area, and every cell inside must be 7.
// Tie rules are not checked here.
TEST(LargestBiomeRectangle, AgreesWithBruteForceOnRandomGrids) {
    struct Row {
        int32_t sx, sz;
        double density;
        uint32_t seed;
    } rows[] = {{9, 7, 0.5, 1}, {12, 12, 0.75, 2}, {16, 5, 0.9, 3}, {5, 16, 0.6, 4}, {13, 11, 0.85, 5}};
    for (const Row& r : rows) {
        std::mt19937 rng(r.seed);
        std::bernoulli_distribution hit(r.density);
        std::vector<int32_t> grid(size_t(r.sx * r.sz));
        for (auto& v : grid) v = hit(rng) ? 7 : 3;
        BlockPos2 first{}, last{};
        const int32_t area = largestBiomeRectangle(7, grid.data(), r.sx, r.sz, &first, &last);
        EXPECT_EQ(area, bruteForceRectangle(7, grid, r.sx, r.sz)) << "seed " << r.seed;
        ASSERT_GT(area, 0);
        EXPECT_EQ((last.x - first.x + 1) * (last.z - first.z + 1), area);
        for (int32_t j = first.z; j <= last.z; j++)
            for (int32_t i = first.x; i <= last.x; i++) EXPECT_EQ(grid[size_t(j * r.sx + i)], 7);
    }
}

// ---------------------------------------------------------------------------
// areaBiomeCheck against a full fill of the same range.

struct Want {
    // required: every id must be present. excluded: none may be present. anyOf: at least one must
    // be present, unless the list is empty.
    std::vector<int32_t> required, excluded, anyOf;
};

// Exclusions are checked first, then requirements, then anyOf. Example: for ids {forest, plains},
// with taiga excluded and anyOf {forest, plains}, no taiga is found, nothing is required, and
// forest matches, so the verdict is 1.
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

BiomeFilter filterOf(int32_t version, const Want& w) {
    BiomeFilter f;
    setupBiomeFilter(&f, version, 0, w.required.data(), int32_t(w.required.size()), w.excluded.data(),
                     int32_t(w.excluded.size()), w.anyOf.data(), int32_t(w.anyOf.size()));
    return f;
}

struct CheckRow {
    const char* name;
    int32_t version, dimension;
    ScaledRange range;
    Want want;
};

class AreaCheckAgainstFill : public testing::TestWithParam<CheckRow> {};

// For each seed, the expected verdict comes from a full fill. The check itself runs on a second
// generator seeded for another dimension and seed + 1, so areaBiomeCheck must bring it to the
// requested dimension and seed itself. Requiring both yes and no outcomes makes each row exercise
// both verdicts.
TEST_P(AreaCheckAgainstFill, SameVerdictAsTheFilledRange) {
    const CheckRow& r = GetParam();
    int yes = 0, no = 0;
    // Eight seeds: 11, then 11 + k * 104729 for k from 1 to 7.
    for (uint64_t seed = 11; seed < 11 + 8 * 104729; seed += 104729) {
        GenPtr g = makeGenerator(r.version, r.dimension, seed);
        const std::vector<int32_t> ids = fill(g.get(), r.range);
        const int32_t expected = expectedVerdict(ids, r.want);
        const BiomeFilter f = filterOf(r.version, r.want);
        // A generator seeded elsewhere is brought to the dimension and seed asked for.
        GenPtr other = makeGenerator(r.version, r.dimension == 0 ? -1 : 0, seed + 1);
        // A copy is passed because areaBiomeCheck takes a writable range and may change it (see
        // the sy write-back below).
        ScaledRange range = r.range;
        EXPECT_EQ(areaBiomeCheck(other.get(), nullptr, &range, r.dimension, seed, &f, nullptr), expected)
            << "seed " << seed;
        (expected ? yes : no)++;
    }
    EXPECT_GT(yes, 0);
    EXPECT_GT(no, 0);
}

// The ranges are {scale, x, z, sx, sz, …, sy}. The rows span version 1, the layered versions 12
// and 21, the versions 22 to 24 that take a y value, and the Nether with version 20, at scales 4
// and 16.
INSTANTIATE_TEST_SUITE_P(
    Routes, AreaCheckAgainstFill,
    testing::Values(
        CheckRow{"BetaDesert", 1, 0, {4, -20, 8, 24, 24, 0, 1}, {{desert}, {}, {}}},
        CheckRow{"BetaNoTaigaWithForestOrPlains", 1, 0, {16, 0, 0, 12, 12, 0, 1}, {{}, {taiga}, {forest, plains}}},
        CheckRow{"LayeredForestAt4", 21, 0, {4, -40, 24, 64, 48, 0, 1}, {{forest}, {}, {}}},
        CheckRow{"LayeredNoForestAt16", 12, 0, {16, 5, -9, 6, 6, 0, 1}, {{}, {forest}, {}}},
        CheckRow{"ModernForestLandAt4", 22, 0, {4, 100, -60, 8, 8, 16, 1}, {{}, {}, {forest, plains, taiga, birch_forest, dark_forest}}},
        CheckRow{"ModernNoRiverAt16", 24, 0, {16, -30, 12, 6, 6, 4, 1}, {{}, {river}, {}}},
        CheckRow{"ModernLargeAreaLedByClimate", 22, 0, {4, -200, 340, 24, 20, 12, 1}, {{river}, {}, {}}},
        CheckRow{"ModernLargeAreaWithExclusion", 23, 0, {4, 64, 64, 16, 16, 15, 1}, {{}, {forest, plains}, {}}},
        CheckRow{"NetherCrimsonForest", 20, -1, {4, 0, 0, 10, 6, 0, 1}, {{crimson_forest}, {}, {}}}),
    [](const testing::TestParamInfo<CheckRow>& i) { return std::string(i.param.name); });

// Only mushroom_fields is excluded, and the expected verdict is 1, so nothing ends the search
// early; every cell reaches the cache. The comparison then expects the cache to hold the same 7 *
// 6 ids as a fill of the same range with sy of 1.
TEST(AreaBiomeCheck, SamplingCacheReceivesEveryIdWhenNothingEndsTheSearch) {
    GenPtr g = makeGenerator(22, 0, 99);
    ScaledRange r{4, 40, 40, 7, 6, 16, 0};
    const std::vector<int32_t> ids = fill(g.get(), ScaledRange{4, 40, 40, 7, 6, 16, 1});
    const Want w{{}, {mushroom_fields}, {}};
    const BiomeFilter f = filterOf(22, w);
    // The cache is sized by newBiomeBuffer for the range while its sy is still 0.
    std::unique_ptr<int32_t, FreeDeleter> cache(newBiomeBuffer(g.get(), &r));
    EXPECT_EQ(areaBiomeCheck(g.get(), cache.get(), &r, 0, 99, &f, nullptr), 1);
    EXPECT_EQ(r.sy, 1) << "a size y of 0 is written back as 1";
    EXPECT_EQ(std::vector<int32_t>(cache.get(), cache.get() + ids.size()), ids);
}

// The rows cover version 1, version 16, version 22, and version 18 in dimension 1, with one filter
// built for version 21. The checks are: an empty filter holds (1); a set stop flag gives 0; a
// range with sx of 0 satisfies the empty filter but not one requiring river.
TEST(AreaBiomeCheck, EmptyFilterHoldsOnEveryRouteAndStopFlagGivesZero) {
    const BiomeFilter none = filterOf(21, Want{});
    struct Row {
        int32_t version, dimension;
        ScaledRange range;
    } rows[] = {{1, 0, {4, 0, 0, 8, 8, 0, 1}}, {16, 0, {16, 0, 0, 8, 8, 0, 1}}, {22, 0, {4, 0, 0, 4, 4, 0, 1}},
                {18, 1, {4, 0, 0, 4, 4, 0, 1}}};
    for (const Row& r : rows) {
        GenPtr g = makeGenerator(r.version, r.dimension, 5);
        ScaledRange range = r.range;
        EXPECT_EQ(areaBiomeCheck(g.get(), nullptr, &range, r.dimension, 5, &none, nullptr), 1) << r.version;
        // The flag is read through a pointer; any nonzero value asks the check to stop.
        const volatile char stop = 1;
        EXPECT_EQ(areaBiomeCheck(g.get(), nullptr, &range, r.dimension, 5, &none, &stop), 0) << r.version;
        ScaledRange empty = r.range;
        empty.sx = 0;
        EXPECT_EQ(areaBiomeCheck(g.get(), nullptr, &empty, r.dimension, 5, &none, nullptr), 1) << r.version;
        const BiomeFilter wantsRiver = filterOf(21, Want{{river}, {}, {}});
        EXPECT_EQ(areaBiomeCheck(g.get(), nullptr, &empty, r.dimension, 5, &wantsRiver, nullptr), 0) << r.version;
    }
}

// For a version 16 generator, scales 8, 2, 0 and 1024 have no entry layer. Each must return
// ZD_AREA_ERROR and print exactly this one line.
TEST(AreaBiomeCheck, ScaleWithoutEntryLayerIsAnError) {
    GenPtr g = makeGenerator(16, 0, 5);
    const BiomeFilter none = filterOf(16, Want{});
    for (int32_t scale : {8, 2, 0, 1024}) {
        ScaledRange range{scale, 0, 0, 4, 4, 0, 1};
        testing::internal::CaptureStderr();
        EXPECT_EQ(areaBiomeCheck(g.get(), nullptr, &range, 0, 5, &none, nullptr), ZD_AREA_ERROR) << scale;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("ERR areaBiomeCheck(): no entry layer for scale ") + std::to_string(scale) + "\n");
    }
}

// The stronghold biome search counts the cells of a mask around a position;
// the area check over the same cells must agree on whether any is there.
TEST(AreaBiomeCheck, AgreesWithTheBiomeSearchInRadius) {
    struct Row {
        int32_t version;
        int32_t biome;
        int32_t radius;
    } rows[] = {{16, desert, 112}, {18, jungle, 112}, {21, swamp, 96}, {22, forest, 12}, {23, plains, 48}, {24, river, 40}};
    for (const Row& r : rows) {
        int yes = 0, no = 0;
        for (uint64_t seed = 1; seed <= 10; seed++) {
            GenPtr g = makeGenerator(r.version, 0, seed * 31337);
            const int32_t x = int32_t(seed * 377) - 1500, z = 700 - int32_t(seed * 211);
            int32_t matches = -1;
            LcgRandom rnd = lcgSetSeed(seed);
            // Biome ids of 64 or more do not fit a 64-bit mask, so for them the mask is left 0.
            const uint64_t base = r.biome < 64 ? 1ULL << r.biome : 0;
            searchBiomeInRadius(g.get(), x, 0, z, r.radius, base, 0, &rnd, &matches);
            ScaledRange range;
            // Before version 22, the range covers every scale-4 cell that the block square [x -
            // radius, x + radius] touches, using floor shifts. Seed 1 gives x = -1123 and radius
            // 112: x0 = -1235 >> 2 = -309, and the width is (-1011 >> 2) - (-309) + 1 = -253 + 309
            // + 1 = 57. From 22 on, the range is a square of 2c + 1 cells centred on x >> 2; for
            // example, radius 12 gives c = 3 and a width of 7.
            if (r.version < 22) {
                const int32_t x0 = (x - r.radius) >> 2, z0 = (z - r.radius) >> 2;
                range = {4, x0, z0, ((x + r.radius) >> 2) - x0 + 1, ((z + r.radius) >> 2) - z0 + 1, 0, 1};
            } else {
                const int32_t c = r.radius >> 2;
                range = {4, (x >> 2) - c, (z >> 2) - c, 2 * c + 1, 2 * c + 1, 0, 1};
            }
            const BiomeFilter f = filterOf(r.version, Want{{}, {}, {r.biome}});
            // matches starts at -1, so only a positive count from the search turns into the
            // verdict 1.
            EXPECT_EQ(areaBiomeCheck(g.get(), nullptr, &range, 0, seed * 31337, &f, nullptr), matches > 0 ? 1 : 0)
                << "version " << r.version << " seed " << seed * 31337;
            (matches > 0 ? yes : no)++;
        }
        EXPECT_GT(yes + no, 0);
    }
}

// ---------------------------------------------------------------------------
// biomeCentres

struct Region {
    // centre is in block coordinates; size is the number of cells.
    BlockPos2 centre;
    int32_t size;
};

// Connected regions (4-neighbours) of id in a filled grid, in scan order.
std::vector<Region> regionsOf(const std::vector<int32_t>& ids, const ScaledRange& r, int32_t id, int32_t minSize) {
    // Cells are scanned row by row, and each unseen matching cell starts a depth-first fill with
    // an explicit stack. A cell is marked seen when pushed, so it is counted once. A region
    // smaller than minSize is dropped, but its cells stay seen and never start another region.
    std::vector<char> seen(ids.size(), 0);
    std::vector<Region> out;
    for (int32_t j0 = 0; j0 < r.sz; j0++)
        for (int32_t i0 = 0; i0 < r.sx; i0++) {
            if (seen[size_t(j0 * r.sx + i0)] || ids[size_t(j0 * r.sx + i0)] != id) continue;
            std::vector<std::pair<int32_t, int32_t>> todo{{i0, j0}};
            seen[size_t(j0 * r.sx + i0)] = 1;
            // The coordinate sums are int64_t so large ranges and offsets cannot overflow.
            int64_t n = 0, sx = 0, sz = 0;
            while (!todo.empty()) {
                auto [i, j] = todo.back();
                todo.pop_back();
                n++;
                sx += r.x + i;
                sz += r.z + j;
                const int32_t d[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
                for (auto& s : d) {
                    const int32_t a = i + s[0], b = j + s[1];
                    if (a < 0 || b < 0 || a >= r.sx || b >= r.sz) continue;
                    const size_t k = size_t(b * r.sx + a);
                    if (seen[k] || ids[k] != id) continue;
                    seen[k] = 1;
                    todo.push_back({a, b});
                }
            }
            // The centre is the mean cell coordinate, shifted by half a cell to the cell's middle,
            // times the scale, and rounded with lround. Example: a lone cell at (10, -3) with
            // scale 4 gives (10.5 * 4, -2.5 * 4) = (42, -10).
            if (n >= minSize)
                out.push_back({{int32_t(std::lround((double(sx) / n + 0.5) * r.scale)),
                                int32_t(std::lround((double(sz) / n + 0.5) * r.scale))},
                               int32_t(n)});
        }
    return out;
}

struct CentreRow {
    const char* name;
    int32_t version;
    ScaledRange range;
    // minSize is the smallest region, counted in cells, that is reported.
    int32_t id, minSize;
    // From "1.18" on cells are ruled out by climate limits sampled without
    // the coordinate shift, so a small region can be missed: the centres
    // found are then a subset of the regions.
    bool exact;
};

class CentresAgainstFill : public testing::TestWithParam<CentreRow> {};

// Over three seeds, exact rows must reproduce the flood-fill regions in count, order, sizes and
// centres; with room for only one centre and no size array, the first region must come back.
// Inexact rows may report fewer regions, but each reported one must equal some region of the fill.
// The total across seeds must be positive so no row passes empty.
TEST_P(CentresAgainstFill, RegionsOfTheFilledGrid) {
    const CentreRow& r = GetParam();
    int total = 0;
    for (uint64_t seed : {5ULL, 606ULL, 70707ULL}) {
        GenPtr g = makeGenerator(r.version, 0, seed);
        const std::vector<Region> expected = regionsOf(fill(g.get(), r.range), r.range, r.id, r.minSize);
        GenPtr before = makeGenerator(r.version, 0, seed);
        // A byte copy taken before the search; the memcmp afterwards requires biomeCentres to
        // leave the generator exactly as it was.
        std::memcpy(before.get(), g.get(), sizeof(BiomeGenerator));
        std::vector<BlockPos2> centres(64);
        std::vector<int32_t> sizes(64);
        // Arguments after the id: minSize, a tolerance of 1 (the setting the tolerance test treats
        // as none), and no stop flag.
        const int32_t n =
            biomeCentres(centres.data(), sizes.data(), 64, g.get(), &r.range, r.id, r.minSize, 1, nullptr);
        EXPECT_EQ(std::memcmp(before.get(), g.get(), sizeof(BiomeGenerator)), 0);
        total += n;
        if (r.exact) {
            ASSERT_EQ(n, int32_t(expected.size())) << "seed " << seed;
            for (int32_t k = 0; k < n; k++) {
                EXPECT_EQ(sizes[size_t(k)], expected[size_t(k)].size) << k;
                EXPECT_EQ(centres[size_t(k)].x, expected[size_t(k)].centre.x) << k;
                EXPECT_EQ(centres[size_t(k)].z, expected[size_t(k)].centre.z) << k;
            }
            if (n > 0) {
                std::vector<BlockPos2> one(1);
                EXPECT_EQ(biomeCentres(one.data(), nullptr, 1, g.get(), &r.range, r.id, r.minSize, 1, nullptr), 1);
                EXPECT_EQ(one[0].x, expected[0].centre.x);
                EXPECT_EQ(one[0].z, expected[0].centre.z);
            }
            continue;
        }
        ASSERT_LE(n, int32_t(expected.size())) << "seed " << seed;
        for (int32_t k = 0; k < n; k++) {
            const bool known = std::any_of(expected.begin(), expected.end(), [&](const Region& e) {
                return e.size == sizes[size_t(k)] && e.centre.x == centres[size_t(k)].x &&
                       e.centre.z == centres[size_t(k)].z;
            });
            EXPECT_TRUE(known) << "seed " << seed << " centre " << k << " is no region of the fill";
        }
    }
    EXPECT_GT(total, 0);
}

// The rows cover layered versions at scales 4 and 16, a minimum size of 12, a range smaller than
// one tile, and versions 22 and 24, which are marked inexact per the field's comment.
INSTANTIATE_TEST_SUITE_P(
    Versions, CentresAgainstFill,
    testing::Values(CentreRow{"ForestRegionsAt4", 21, {4, -48, -16, 64, 40, 0, 1}, forest, 1, true},
                    CentreRow{"LargeRiverStretchesAt4", 16, {4, 30, 30, 48, 48, 0, 1}, river, 12, true},
                    CentreRow{"ModernRiverAt4", 22, {4, -20, 60, 24, 24, 16, 1}, river, 1, false},
                    CentreRow{"ModernForestAt16", 24, {16, 3, -7, 10, 12, 4, 1}, forest, 2, false},
                    CentreRow{"RangeSmallerThanATile", 21, {4, -3, 2, 3, 4, 0, 1}, desert, 1, true},
                    CentreRow{"OceanSmallRangeAt16", 12, {16, -6, 3, 10, 9, 0, 1}, ocean, 1, true}),
    [](const testing::TestParamInfo<CentreRow>& i) { return std::string(i.param.name); });

// With a 20 by 20 range, scales 0, 64 and 256 leave no usable tile edge, and each must be refused
// with ZD_AREA_ERROR and this exact message before any division.
TEST(BiomeCentres, TileEdgeOfZeroIsRefusedBeforeDividing) {
    GenPtr g = makeGenerator(16, 0, 1);
    for (int32_t scale : {0, 64, 256}) {
        ScaledRange r{scale, 0, 0, 20, 20, 0, 1};
        BlockPos2 c[4];
        testing::internal::CaptureStderr();
        EXPECT_EQ(biomeCentres(c, nullptr, 4, g.get(), &r, plains, 1, 1, nullptr), ZD_AREA_ERROR) << scale;
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  std::string("ERR biomeCentres(): scale ") + std::to_string(scale) + " gives no tile for the search\n");
    }
    // A small range uses tiles of 8 cells whatever the scale.
    ScaledRange small{64, 0, 0, 10, 10, 0, 1};
    BlockPos2 c[4];
    EXPECT_GE(biomeCentres(c, nullptr, 4, g.get(), &small, plains, 1, 1, nullptr), 0);
}

// pale_garden has no climate-limit row in version 22 (see biomeClimateLimits in the climate
// tests), so the search cannot rule out cells and reports an error.
TEST(BiomeCentres, BiomeWithoutClimateLimitsIsAnError) {
    GenPtr g = makeGenerator(22, 0, 1);
    ScaledRange r{4, 0, 0, 8, 8, 16, 1};
    BlockPos2 c[4];
    testing::internal::CaptureStderr();
    EXPECT_EQ(biomeCentres(c, nullptr, 4, g.get(), &r, pale_garden, 1, 1, nullptr), ZD_AREA_ERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERR biomeCentres(): biome 186 has no climate limits in version 22\n");
}

// The same range is searched once on the overworld generator and once after reseeding it for the
// Nether. The counts and every centre must agree, and the generator must end in dimension 0. Each
// centre pair is compared as the single number x * 100000 + z.
TEST(BiomeCentres, ModernGeneratorSeededForTheNetherIsBroughtBackToTheOverworld) {
    GenPtr g = makeGenerator(22, 0, 4242);
    ScaledRange r{4, -20, 60, 24, 24, 16, 1};
    BlockPos2 a[16], b[16];
    const int32_t n = biomeCentres(a, nullptr, 16, g.get(), &r, river, 1, 1, nullptr);
    seedGenerator(g.get(), -1, 4242);
    ASSERT_EQ(biomeCentres(b, nullptr, 16, g.get(), &r, river, 1, 1, nullptr), n);
    EXPECT_EQ(g->dimension, 0);
    for (int32_t k = 0; k < n; k++) EXPECT_EQ(a[k].x * 100000 + a[k].z, b[k].x * 100000 + b[k].z) << k;
}

TEST(BiomeCentres, ToleranceLetsARegionGrowThroughOtherBiomes) {
    GenPtr g = makeGenerator(21, 0, 31);
    // Start the range on a forest cell: with a tolerance longer than any path
    // through the range, the one region seeded there takes in every forest cell.
    const std::vector<int32_t> wide = fill(g.get(), ScaledRange{4, 0, 0, 64, 64, 0, 1});
    const auto first = std::find(wide.begin(), wide.end(), int32_t(forest));
    ASSERT_NE(first, wide.end());
    // k is a row-major index in the 64-wide fill, so the new range starts at column k % 64 and row
    // k / 64, which puts a forest cell at its first cell.
    const int32_t k = int32_t(first - wide.begin());
    const ScaledRange r{4, k % 64, k / 64, 20, 20, 0, 1};
    const std::vector<int32_t> ids = fill(g.get(), r);
    // Counts and sums every forest cell of the range, connected or not, to give the one expected
    // region.
    int64_t n = 0, sx = 0, sz = 0;
    for (int32_t j = 0; j < r.sz; j++)
        for (int32_t i = 0; i < r.sx; i++)
            if (ids[size_t(j * r.sx + i)] == forest) {
                n++;
                sx += r.x + i;
                sz += r.z + j;
            }
    BlockPos2 c[4];
    int32_t sizes[4];
    // A tolerance of 1000 exceeds any path inside a 20 by 20 range, so exactly one centre is
    // expected, holding all n forest cells.
    ASSERT_EQ(biomeCentres(c, sizes, 4, g.get(), &r, forest, 1, 1000, nullptr), 1);
    EXPECT_EQ(sizes[0], n);
    EXPECT_EQ(c[0].x, int32_t(std::lround((double(sx) / n + 0.5) * 4)));
    EXPECT_EQ(c[0].z, int32_t(std::lround((double(sz) / n + 0.5) * 4)));
    // Without tolerance the same range splits into its connected regions.
    EXPECT_EQ(biomeCentres(c, sizes, 4, g.get(), &r, forest, 1, 1, nullptr),
              std::min<int32_t>(4, int32_t(regionsOf(ids, r, forest, 1).size())));
}

// With the flag already set, the search must return 0 found centres.
TEST(BiomeCentres, StopFlagEndsWithoutCentres) {
    GenPtr g = makeGenerator(21, 0, 5);
    ScaledRange r{4, -48, -16, 64, 40, 0, 1};
    BlockPos2 c[8];
    const volatile char stop = 1;
    EXPECT_EQ(biomeCentres(c, nullptr, 8, g.get(), &r, forest, 1, 1, &stop), 0);
}

}  // namespace
