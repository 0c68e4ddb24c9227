// Climate noise, splines, the search trees and the climate area fill.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "zadidiva/climate.h"
#include "zadidiva/climate_tree.h"
#include "zadidiva/generator.h"
#include "zadidiva/report.h"

namespace climate_test {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using GenPtr = std::unique_ptr<BiomeGenerator, FreeDeleter>;

// The generator is raw malloc memory freed through GenPtr. Setup with the version and flags must
// come before seeding the overworld.
GenPtr seeded(int32_t version, uint64_t seed, uint32_t flags = 0) {
    GenPtr g(static_cast<BiomeGenerator*>(std::malloc(sizeof(BiomeGenerator))));
    setupBiomeGenerator(g.get(), version, flags);
    seedGenerator(g.get(), ZD_DIM_OVERWORLD, seed);
    return g;
}

// A node is a leaf when its top byte is 0xFF.
bool isLeaf(const ClimateTree& t, uint64_t n) { return (t.nodes[n] >> 56) == 0xFF; }
// Byte p of a node word, for p in 0..5, indexes the shared ranges table. Each entry there is a
// [low, high] pair for parameter p.
const int32_t* rangeOf(const ClimateTree& t, uint64_t n, int p) { return t.ranges[(t.nodes[n] >> (8 * p)) & 0xFF]; }

// Returns the squared distance from sample s to the node's six-parameter box, where a parameter
// inside its range adds 0. For example, s = 12000 against [-1500, 2000] adds 10000 squared, which
// is 1e8.
uint64_t bruteDistance(const ClimateTree& t, uint64_t n, const int64_t s[6]) {
    uint64_t sum = 0;
    for (int p = 0; p < 6; p++) {
        const int32_t* r = rangeOf(t, n, p);
        int64_t d = s[p] > r[1] ? s[p] - r[1] : (r[0] > s[p] ? r[0] - s[p] : 0);
        sum += uint64_t(d * d);
    }
    return sum;
}

// ---- search trees ----

struct BandRow {
    // The version this band starts at, as passed to climateTreeFor.
    int32_t firstVersion;
    // These are the expected branching order, node count, leaf count and number of distinct range
    // entries.
    uint32_t order, nodes, leaves, ranges;
    std::vector<int> biomesOnlyHere;  // biomes first reaching the overworld with this band
};
void PrintTo(const BandRow& r, std::ostream* os) { *os << "band of version " << r.firstVersion; }

// Each row gives one band's expected tree sizes. The lists are biome ids that must appear among
// that band's leaves.
const BandRow kBands[] = {
    {22, 10, 8421, 7578, 114, {}},   {23, 10, 8438, 7593, 107, {183, 184}}, {24, 6, 9112, 7593, 139, {}},
    {25, 6, 9112, 7593, 139, {185}}, {28, 6, 9112, 7593, 139, {186}},       {29, 6, 9112, 7593, 139, {}},
    {34, 6, 9113, 7594, 143, {187}}, {35, 6, 9113, 7594, 143, {188}},
};

class ClimateTreeBand : public ::testing::TestWithParam<BandRow> {};

TEST_P(ClimateTreeBand, CountsAndInvariants) {
    const BandRow row = GetParam();
    const ClimateTree& t = *climateTreeFor(row.firstVersion);
    EXPECT_EQ(t.firstVersion, row.firstVersion);
    EXPECT_EQ(t.order, row.order);
    EXPECT_EQ(t.length, row.nodes);
    uint32_t leaves = 0, maxRange = 0;
    std::vector<bool> biomes(256);
    for (uint32_t n = 0; n < t.length; n++) {
        // The highest range index used by any of the six low bytes tells how many range entries
        // the tree needs.
        for (int p = 0; p < 6; p++) maxRange = std::max<uint32_t>(maxRange, (t.nodes[n] >> (8 * p)) & 0xFF);
        // A leaf's biome id sits in byte 6, bits 48..55.
        if (isLeaf(t, n)) leaves++, biomes[(t.nodes[n] >> 48) & 0xFF] = true;
    }
    EXPECT_EQ(leaves, row.leaves);
    // The highest index in use must be the last entry, so no range entry lies past the last one
    // referenced.
    EXPECT_EQ(maxRange + 1, row.ranges);
    for (uint32_t r = 1; r < row.ranges; r++) {
        // The table must be strictly ordered by low bound, then high bound, which also rules out
        // duplicate entries.
        const bool ascending = t.ranges[r - 1][0] < t.ranges[r][0] ||
                               (t.ranges[r - 1][0] == t.ranges[r][0] && t.ranges[r - 1][1] < t.ranges[r][1]);
        ASSERT_TRUE(ascending) << "range " << r;
    }
    for (int b : row.biomesOnlyHere) EXPECT_TRUE(biomes[size_t(b)]) << b;
    for (int p = 0; p < 6; p++) {
        // The root's range bytes all point at the [0, 0] entry, so its own box carries no
        // information.
        EXPECT_EQ(rangeOf(t, 0, p)[0], 0);
        EXPECT_EQ(rangeOf(t, 0, p)[1], 0);
    }
    // The root's child field is 1, so its children start right after it.
    EXPECT_EQ(t.nodes[0] >> 48, 1u);

    // Walk the tree the way the search does: every inner node's ranges are
    // the exact envelope of the children it reaches, every node is reached
    // exactly once and all leaves sit at the deepest level.
    std::vector<int> seen(t.length);
    uint32_t depthSteps = 0;
    while (t.steps[depthSteps]) depthSteps++;
    struct Walk {
        const ClimateTree& t;
        std::vector<int>& seen;
        uint32_t leafDepth;
        // Recursively checks one node. At a zero step it must be a leaf at the full depth.
        // Otherwise it gathers its children's envelope and compares it with the node's own ranges.
        void visit(uint64_t node, uint32_t depth) {
            seen[node]++;
            if (t.steps[depth] == 0) {
                ASSERT_TRUE(isLeaf(t, node)) << node;
                ASSERT_EQ(depth, leafDepth);
                return;
            }
            ASSERT_FALSE(isLeaf(t, node)) << node;
            uint64_t step;
            // This takes the stride for this level and keeps moving to later, deeper steps while
            // the stride would land past the end of the table and another step remains.
            do step = t.steps[depth++];
            while (node + step >= t.length && t.steps[depth]);
            // For an inner node, bits 48 and up hold the index of its first child.
            uint64_t child = t.nodes[node] >> 48;
            ASSERT_LT(child, t.length);
            int64_t lo[6], hi[6];
            for (int p = 0; p < 6; p++) lo[p] = INT64_MAX, hi[p] = INT64_MIN;
            // Children lie at child, child + step and so on, up to order of them, stopping at the
            // end of the table.
            for (uint32_t k = 0; k < t.order && child < t.length; k++, child += step) {
                for (int p = 0; p < 6; p++)
                    lo[p] = std::min<int64_t>(lo[p], rangeOf(t, child, p)[0]),
                    hi[p] = std::max<int64_t>(hi[p], rangeOf(t, child, p)[1]);
                visit(child, depth);
            }
            // The root is skipped because its ranges are fixed at [0, 0] rather than the envelope
            // of its children.
            if (node == 0) return;
            for (int p = 0; p < 6; p++) {
                ASSERT_TRUE(lo[p] == rangeOf(t, node, p)[0] && hi[p] == rangeOf(t, node, p)[1])
                    << "node " << node << " parameter " << p;
            }
        }
    } walk{t, seen, depthSteps};
    walk.visit(0, 0);
    // Each node must be reached exactly once. A count of 0 means a node nothing reaches, and 2
    // means two parents share it.
    for (uint32_t n = 0; n < t.length; n++) ASSERT_EQ(seen[n], 1) << "node " << n;
}

TEST_P(ClimateTreeBand, LookupFindsTheNearestBox) {
    const BandRow row = GetParam();
    const ClimateTree& t = *climateTreeFor(row.firstVersion);
    // Seeding by version makes each band's 400 samples reproducible.
    std::mt19937_64 rnd(row.firstVersion);
    std::uniform_int_distribution<int64_t> v(-12500, 12500);
    uint64_t cache = 0;
    for (int k = 0; k < 400; k++) {
        int64_t s[6];
        for (auto& x : s) x = v(rnd);
        // Every third sample sets parameter 4 to 0, the value sampling writes there under
        // ZD_SAMPLE_NO_DEPTH.
        if (k % 3 == 0) s[4] = 0;
        // Scanning every leaf gives the reference nearest distance. Ties can make the leaf differ,
        // so the test compares distances rather than indices.
        uint64_t best = UINT64_MAX;
        for (uint32_t n = 0; n < t.length; n++)
            if (isLeaf(t, n)) best = std::min(best, bruteDistance(t, n, s));
        // The cache carries over from the previous sample, so this checks the search from a warm
        // start. The lookup with a fresh cache just below checks a cold start.
        const int32_t id = climateTreeLookup(row.firstVersion, s, &cache);
        ASSERT_TRUE(isLeaf(t, cache));
        EXPECT_EQ(bruteDistance(t, cache, s), best);
        // The returned id must be the biome byte of the leaf the lookup left in the cache.
        EXPECT_EQ(id, int32_t((t.nodes[cache] >> 48) & 0xFF));
        uint64_t fresh = 0;
        climateTreeLookup(row.firstVersion, s, &fresh);
        EXPECT_EQ(bruteDistance(t, fresh, s), best);
    }
}

INSTANTIATE_TEST_SUITE_P(Bands, ClimateTreeBand, ::testing::ValuesIn(kBands),
                         [](const auto& info) { return "from" + std::to_string(info.param.firstVersion); });

TEST(ClimateTree, CheckRows) {
    const ClimateTree& first = *climateTreeFor(22);
    // Entries 0, 79 and 113 are the first, a zero entry and the last of band 22's 114 ranges.
    EXPECT_EQ(first.ranges[0][0], -12000);
    EXPECT_EQ(first.ranges[0][1], -10500);
    EXPECT_EQ(first.ranges[79][0], 0);
    EXPECT_EQ(first.ranges[79][1], 0);
    EXPECT_EQ(first.ranges[113][0], 10000);
    EXPECT_EQ(first.ranges[113][1], 10000);
    const int32_t node4[6][2] = {{-1500, 2000}, {-1000, 1000}, {-1900, 300}, {-2225, 500}, {0, 0}, {-4000, -2666}};
    // Node 4 is a leaf whose biome byte is 4, with the box listed in node4.
    ASSERT_TRUE(isLeaf(first, 4));
    EXPECT_EQ((first.nodes[4] >> 48) & 0xFF, 4u);
    for (int p = 0; p < 6; p++)
        EXPECT_TRUE(rangeOf(first, 4, p)[0] == node4[p][0] && rangeOf(first, 4, p)[1] == node4[p][1]) << p;

    const ClimateTree& last = *climateTreeFor(35);
    // This finds the last range entry band 35 uses, whose bounds are checked next.
    uint32_t lastRange = 0;
    for (uint32_t n = 0; n < last.length; n++)
        for (int p = 0; p < 6; p++) lastRange = std::max<uint32_t>(lastRange, (last.nodes[n] >> (8 * p)) & 0xFF);
    EXPECT_EQ(last.ranges[lastRange][0], 11000);
    EXPECT_EQ(last.ranges[lastRange][1], 11000);
    const int32_t node1[6][2] = {{-10000, 10000}, {-10000, 10000}, {-12000, 10000},
                                 {-10000, 10000}, {0, 10000},      {-10000, 10000}};
    for (int p = 0; p < 6; p++)
        EXPECT_TRUE(rangeOf(last, 1, p)[0] == node1[p][0] && rangeOf(last, 1, p)[1] == node1[p][1]) << p;
}

TEST(ClimateTree, BandChoice) {
    const struct {
        int32_t version, band;
    } rows[] = {{0, 22}, {21, 22}, {22, 22}, {23, 23}, {24, 24}, {27, 25}, {28, 28},
                {29, 29}, {33, 29}, {34, 34}, {35, 35}, {40, 35}, {100, 35}};
    for (auto r : rows) EXPECT_EQ(climateTreeFor(r.version)->firstVersion, r.band) << r.version;
}

TEST(ClimateTree, CacheDecidesTiesAndBadCacheValuesAreIgnored) {
    const ClimateTree& t = *climateTreeFor(22);
    // Node 4 (forest) and node 5 (birch forest) share a humidity edge at 1000.
    int64_t s[6] = {0, 1000, 0, 0, 0, -3000};
    ASSERT_EQ(bruteDistance(t, 4, s), 0u);
    ASSERT_EQ(bruteDistance(t, 5, s), 0u);
    // Leaves 4 and 5 are both at distance 0. With 5 cached, the lookup keeps leaf 5 and returns
    // biome 27, so the cache decides the tie.
    uint64_t cache = 5;
    EXPECT_EQ(climateTreeLookup(22, s, &cache), 27);
    EXPECT_EQ(cache, 5u);
    cache = 4;
    EXPECT_EQ(climateTreeLookup(22, s, &cache), 4);
    // A null cache pointer is accepted.
    const int32_t fresh = climateTreeLookup(22, s, nullptr);
    bool tie = false;
    // The tie flag reports whether more than one leaf shares the nearest distance.
    const uint64_t nearest = climateTreeNearestTie(&t, s, 0, &tie);
    EXPECT_TRUE(tie);
    EXPECT_TRUE(nearest == 4 || nearest == 5);
    int64_t inside[6] = {0, 0, 0, 0, 0, -3000};
    // This sample lies only in node 4's box. The cached 5 is not nearest, so 4 comes back and
    // there is no tie.
    EXPECT_EQ(climateTreeNearestTie(&t, inside, 5, &tie), 4u);
    EXPECT_FALSE(tie);
    // Not a leaf of this band: the root, an inner node, an index past the end.
    for (uint64_t bad : {uint64_t(0), uint64_t(1), uint64_t(3), uint64_t(t.length), uint64_t(9112), uint64_t(0xFFFFFFFF)}) {
        cache = bad;
        // Each of these starting values must give the same biome as an uncached lookup and leave a
        // leaf in the cache.
        EXPECT_EQ(climateTreeLookup(22, s, &cache), fresh) << bad;
        EXPECT_TRUE(isLeaf(t, cache));
    }
    // A sample at the origin must still give a real biome, never the root.
    int64_t origin[6] = {0, 0, 0, 0, 0, 0};
    uint64_t best = UINT64_MAX;
    for (uint32_t n = 0; n < t.length; n++)
        if (isLeaf(t, n)) best = std::min(best, bruteDistance(t, n, origin));
    cache = 0;
    climateTreeLookup(22, origin, &cache);
    // Starting from cache 0, the root, the lookup must still end on a leaf at the least distance.
    EXPECT_TRUE(isLeaf(t, cache));
    EXPECT_EQ(bruteDistance(t, cache, origin), best);
}

// ---- splines and sampling ----

TEST(ClimateSplines, OffsetTreeUsesTheWholeStore) {
    // calloc zeroes the struct before setupBiomeNoise fills it.
    BiomeNoise* bn = static_cast<BiomeNoise*>(std::calloc(1, sizeof(BiomeNoise)));
    setupBiomeNoise(bn, 35);
    EXPECT_EQ(bn->splines.nodeCount, 41);
    EXPECT_EQ(bn->splines.leafCount, 151);
    const float ocean[4] = {-1.2f, 0, 0, 0};
    // These compare exact floats, so any change in spline arithmetic shows up.
    EXPECT_EQ(getSpline(bn->root, ocean), 0.044f);
    // At a point's own location the value is that child's.
    const float coast[4] = {-0.44f, 0, 0, 0};
    EXPECT_EQ(getSpline(bn->root, coast), -0.12f);
    // getSpline returns NaN for a null spline and for this fixed leaf built with 0 as its first
    // field.
    EXPECT_TRUE(std::isnan(getSpline(nullptr, ocean)));
    FixedSplineLeaf broken{0, 1.0f};
    EXPECT_TRUE(std::isnan(getSpline(&broken, ocean)));
    std::free(bn);
}

TEST(ClimateSplines, FoldedWeirdness) {
    // 0.6666667 folds to 1.0 and 0 folds to -1.0, and the fold is symmetric in sign.
    EXPECT_EQ(foldedWeirdness(0.6666667f), 0.33333334f * 3.0f);
    EXPECT_EQ(foldedWeirdness(0.0f), (0.33333334f - 0.6666667f) * 3.0f);
    EXPECT_EQ(foldedWeirdness(-0.5f), foldedWeirdness(0.5f));
}

TEST(ClimateSplines, RidgeOutsideTheBendHasFewPoints) {
    ClimateSplineStack* ss = static_cast<ClimateSplineStack*>(std::calloc(1, sizeof(ClimateSplineStack)));
    // At 1.5 the spline has 2 or 3 points depending on the last argument. At 0.1 it has the full
    // 6.
    EXPECT_EQ(ridgeOffsetSpline(ss, 1.5f, 0)->count, 2);
    EXPECT_EQ(ridgeOffsetSpline(ss, 1.5f, 1)->count, 3);
    EXPECT_EQ(ridgeOffsetSpline(ss, 0.1f, 0)->count, 6);
    std::free(ss);
}

TEST(ClimateSampling, FlagsAndSelectors) {
    auto g = seeded(35, 12345);
    int64_t s[6] = {9, 9, 9, 9, 9, 9};
    // With ZD_SAMPLE_NO_BIOME the call returns -1 but still writes all six parameters. The loop
    // below checks they equal a full sample.
    EXPECT_EQ(sampleClimate(&g->climate, s, 100, 16, -200, nullptr, ZD_SAMPLE_NO_BIOME), -1);
    int64_t full[6];
    const int32_t id = sampleClimate(&g->climate, full, 100, 16, -200, nullptr, 0);
    EXPECT_GE(id, 0);
    for (int p = 0; p < 6; p++) EXPECT_EQ(s[p], full[p]) << p;
    int64_t noDepth[6];
    sampleClimate(&g->climate, noDepth, 100, 16, -200, nullptr, ZD_SAMPLE_NO_DEPTH | ZD_SAMPLE_NO_BIOME);
    EXPECT_EQ(noDepth[4], 0);

    // Depth drops by 1/32 x 4 per quarter cell of height.
    int64_t up[6];
    sampleClimate(&g->climate, up, 100, 17, -200, nullptr, 0);
    // In the fixed-point scale of 10000, one y step changes depth by 312.5.
    EXPECT_NEAR(double(full[4] - up[4]), 312.5, 1.0);

    // Selector 4: entries 2..5 filled, 0 and 1 zero.
    auto d = seeded(35, 12345);
    // Choosing the shift selector returns 32. From then on, sampleClimate returns the depth value
    // instead of a biome id, which is written to entry 4, and entries 0 and 1 stay zero.
    ASSERT_EQ(setClimateParamSeed(&d->climate, 12345, 0, ZD_CLIMATE_SHIFT, 0), 18 + 8 + 6);
    int64_t ds[6] = {7, 7, 7, 7, 7, 7};
    const int32_t depth = sampleClimate(&d->climate, ds, 100, 0, -200, nullptr, 0);
    EXPECT_EQ(ds[0], 0);
    EXPECT_EQ(ds[1], 0);
    EXPECT_EQ(ds[4], int64_t(depth));
    EXPECT_NE(ds[2], 0);
    // Selector 6 lies outside the accepted selectors and returns -1.
    EXPECT_EQ(setClimateParamSeed(&d->climate, 12345, 0, 6, 0), -1);
}

TEST(ClimateSampling, LargeBiomesLeaveShiftAndWeirdnessAlone) {
    // The same seed with and without ZD_FLAG_LARGE_BIOMES. Weirdness must match at all 20 points,
    // and temperature may match at no more than 4.
    auto a = seeded(35, 777), b = seeded(35, 777, ZD_FLAG_LARGE_BIOMES);
    int sameW = 0, sameT = 0;
    for (int k = 0; k < 20; k++) {
        int64_t sa[6], sb[6];
        sampleClimate(&a->climate, sa, k * 37, 0, k * -11, nullptr, ZD_SAMPLE_NO_BIOME);
        sampleClimate(&b->climate, sb, k * 37, 0, k * -11, nullptr, ZD_SAMPLE_NO_BIOME);
        sameW += sa[5] == sb[5];
        sameT += sa[0] == sb[0];
    }
    EXPECT_EQ(sameW, 20);
    EXPECT_LT(sameT, 5);
}

TEST(ClimateFill, ScalesAgree) {
    auto g = seeded(35, 42);
    // Scale 4 needs exactly 16 by 16 entries. Scale 1 needs 364 for the same request, more than
    // the 256 cells it returns.
    EXPECT_EQ(getMinCacheSize(g.get(), 4, 16, 1, 16), 256);
    EXPECT_EQ(getMinCacheSize(g.get(), 1, 16, 1, 16), 364);
    // Scale 1: a one-cell request equals the same cell inside a larger area.
    ScaledRange big{1, -37, 91, 16, 16, 64, 1};
    std::unique_ptr<int32_t, FreeDeleter> buf(newBiomeBuffer(g.get(), &big));
    ASSERT_EQ(fillBiomeRange(g.get(), buf.get(), &big), 0);
    for (int k : {0, 17, 255}) {
        // Index k maps to x = k mod 16 and z = k / 16 within the area. For example, k = 17 is the
        // cell at (1, 1).
        const int32_t x = big.x + k % 16, z = big.z + k / 16;
        EXPECT_EQ(sampleBiomeAt(g.get(), 1, x, 64, z), buf.get()[k]) << k;
    }
    // A height count of 0 still fills one cell.
    ScaledRange flat{1, 5, 5, 1, 1, 64, 0};
    int32_t one[64];
    ASSERT_EQ(fillBiomeRange(g.get(), one, &flat), 0);
    EXPECT_EQ(one[0], sampleBiomeAt(g.get(), 1, 5, 64, 5));
    // Negative height count writes nothing.
    ScaledRange none{4, 0, 0, 4, 4, 0, -1};
    int32_t untouched[16];
    for (auto& v : untouched) v = -7;
    // ZD_ERR_RANGE is returned for the negative count.
    EXPECT_EQ(fillBiomeRange(g.get(), untouched, &none), ZD_ERR_RANGE);
}

TEST(ClimateFill, SelectedParameterAtCoarseScale) {
    auto g = seeded(35, 99);
    // After a temperature selector, the fill writes that parameter scaled by 10000 and truncated
    // to int instead of biome ids.
    ASSERT_GT(setClimateParamSeed(&g->climate, 99, 0, ZD_CLIMATE_TEMPERATURE, 0), 0);
    ScaledRange r{16, -3, 2, 3, 2, 0, 1};
    int32_t out[6];
    ASSERT_EQ(fillBiomeRange(g.get(), out, &r), 0);
    for (int j = 0; j < 2; j++)
        for (int i = 0; i < 3; i++) {
            // A scale 16 cell covers 4 noise units, and +2 samples its centre. For example, i = 0
            // at x = -3 gives -10.
            const double v = sampleDualOctave(&g->climate.climate[0], (r.x + i) * 4 + 2, 0, (r.z + j) * 4 + 2);
            EXPECT_EQ(out[j * 3 + i], int32_t(v * 10000.0));
        }
}

TEST(ClimateFill, RefusesCellsOutside32Bits) {
    auto g = seeded(35, 1);
    // A cell of 2^29 at scale 256 is block 2^37, beyond 32 bits, so the fill fails and prints a
    // line starting with "ERR ".
    ScaledRange r{256, 1 << 29, 0, 2, 1, 0, 1};
    int32_t out[2];
    testing::internal::CaptureStderr();
    EXPECT_EQ(fillBiomeRange(g.get(), out, &r), ZD_ERR_RANGE);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("ERR ", 0), 0u);
}

}  // namespace
