// Inverse error function, Wilson interval and sampled coverage estimates.
#include "zadidiva/finder_coverage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>

namespace finder_coverage_test {

// Gives each parameterized instance the case's own name as its test name, so the names in a table
// must be unique and made only of letters, digits and underscores.
struct ByName {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        return info.param.name;
    }
};

// The z 0 case below compares with EXPECT_EQ, so this must equal the margin estimateAreaCoverage's
// interval code adds, bit for bit, not just approximately.
constexpr double kEps = 0x1.0p-23;

TEST(InverseErf, InvertsErf) {
    EXPECT_EQ(inverseErf(0), 0);
    // Round trip through std::erf up to |r| = 3.1, where erf is already close to 1, with an
    // absolute tolerance of 1e-6.
    for (double r : {0.001, 0.3, -0.7, 1.2, -2.5, 3.1}) EXPECT_NEAR(inverseErf(std::erf(r)), r, 1e-6) << r;
    // The usual z values of two-sided confidence levels.
    EXPECT_NEAR(std::sqrt(2.0) * inverseErf(0.95), 1.959964, 1e-5);
    // sqrt(2) * inverseErf(p) is the normal quantile z with P(|Z| < z) = p, because erf(z / sqrt
    // 2) gives that two-sided probability.
    EXPECT_NEAR(std::sqrt(2.0) * inverseErf(0.99), 2.575829, 1e-5);
}

TEST(InverseErf, NoRootOutsideTheUnitInterval) {
    // Arguments above 1, below -1 or NaN have no real inverse, and the result must be NaN.
    EXPECT_TRUE(std::isnan(inverseErf(1.5)));
    EXPECT_TRUE(std::isnan(inverseErf(-1.0001)));
    EXPECT_TRUE(std::isnan(inverseErf(std::nan(""))));
    // 1 itself ends where erf reaches 1 in double precision.
    EXPECT_GT(inverseErf(1.0), 5.0);
}

TEST(WilsonInterval, KnownIntervals) {
    double lo = 0, hi = 0;
    // z 0: a point interval widened by 2^-23 on each side.
    EXPECT_EQ(wilsonInterval(40, 0.25, 0, &lo, &hi), 0.25 - kEps);
    // The return value is the low end, the same value written through lo.
    EXPECT_EQ(lo, 0.25 - kEps);
    EXPECT_EQ(hi, 0.25 + kEps);
    // 50 of 100 at 1.96: the textbook interval 0.4038 .. 0.5962.
    wilsonInterval(100, 0.5, 1.96, &lo, &hi);
    EXPECT_NEAR(lo, 0.40383, 1e-4);
    EXPECT_NEAR(hi, 0.59617, 1e-4);
    // 0 of 10: the low end lies just below 0, the high end well above.
    wilsonInterval(10, 0, 1.96, &lo, &hi);
    // With 0 successes the unwidened low end is exactly 0, so widening puts it at -kEps.
    EXPECT_NEAR(lo, -kEps, 1e-12);
    EXPECT_NEAR(hi, 0.27753, 1e-4);
    // Null output pointers are accepted and the low end is still returned.
    EXPECT_EQ(wilsonInterval(10, 0, 1.96, nullptr, nullptr), lo);
}

// ---- estimates ----

struct Probe {
    int32_t answer = 1;    // fixed answer, or -100 for the share rule below
    double share = 0;      // covered share of positions under the share rule
    // Every callback, counting repeats of one position.
    int64_t calls = 0;
    // Calls per distinct position, so seen.size() below calls shows that some position was probed
    // twice.
    std::map<std::tuple<int32_t, int32_t, int32_t>, int> seen;
    // Scale passed on the latest call.
    int32_t scale = -1;
    // Bounds of every probed position; the start values make the first call set them.
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN, minZ = INT32_MAX,
            maxZ = INT32_MIN;
};

// Hashes a position to 32 bits so the share rule gives the same answer each time a position is
// probed.
uint32_t mix(int32_t x, int32_t y, int32_t z) {
    uint64_t h = uint64_t(uint32_t(x)) * 0x9E3779B97F4A7C15ULL ^ uint64_t(uint32_t(z)) * 0xC2B2AE3D27D4EB4FULL ^
                 uint64_t(uint32_t(y)) * 0x165667B19E3779F9ULL;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 32;
    return uint32_t(h);
}

// Callback handed to estimateAreaCoverage: it records the position, then returns the fixed answer
// or the share-rule answer.
int32_t probe(void* subject, int32_t scale, int32_t x, int32_t y, int32_t z, void* data) {
    auto* p = static_cast<Probe*>(subject);
    // Every call here passes nullptr as data, so anything else means the pointer was not forwarded
    // as given.
    EXPECT_EQ(data, nullptr);
    p->calls++;
    p->seen[{x, y, z}]++;
    p->scale = scale;
    p->minX = std::min(p->minX, x), p->maxX = std::max(p->maxX, x);
    p->minY = std::min(p->minY, y), p->maxY = std::max(p->maxY, y);
    p->minZ = std::min(p->minZ, z), p->maxZ = std::max(p->maxZ, z);
    if (p->answer != -100) return p->answer;
    // Covered when the hash is below share * 2^32; with share 0.6 the threshold is about 2.58e9,
    // so roughly 60 percent of positions answer 1.
    return mix(x, y, z) < p->share * 4294967296.0 ? 1 : 0;
}

struct EstimateCase {
    const char* name;
    // Fields in order scale, x, z, sx, sz, y, sy, as the bound checks below read them.
    ScaledRange range;
    double coverage, confidence;
    int32_t answer;  // the test's fixed answer, or -100 for the share rule
    double share;
    int32_t expected;
    int64_t maxCalls;  // the estimate must stop within this many calls
};
// gtest prints a case by its name in failure messages instead of dumping its bytes.
void PrintTo(const EstimateCase& c, std::ostream* os) { *os << c.name; }

class CoverageEstimate : public ::testing::TestWithParam<EstimateCase> {};

// Checks the verdict, the call budget, and that every probe used the range's scale and stayed
// inside it.
TEST_P(CoverageEstimate, Decides) {
    const auto& p = GetParam();
    Probe probeState;
    probeState.answer = p.answer;
    probeState.share = p.share;
    // A fixed seed makes the draws, and so the call counts, repeatable.
    LcgRandom rng = lcgSetSeed(20240611);
    EXPECT_EQ(estimateAreaCoverage(&probeState, &p.range, &rng, p.coverage, p.confidence, probe, nullptr),
              p.expected);
    EXPECT_LE(probeState.calls, p.maxCalls);
    // With no call the bounds still hold their start values, so the checks would fail for no
    // reason.
    if (probeState.calls > 0) {
        // A range with sy 0 is treated as one level.
        const int32_t sy = p.range.sy == 0 ? 1 : p.range.sy;
        EXPECT_EQ(probeState.scale, p.range.scale);
        EXPECT_GE(probeState.minX, p.range.x);
        EXPECT_LT(probeState.maxX, p.range.x + p.range.sx);
        EXPECT_GE(probeState.minY, p.range.y);
        EXPECT_LT(probeState.maxY, p.range.y + sy);
        EXPECT_GE(probeState.minZ, p.range.z);
        EXPECT_LT(probeState.maxZ, p.range.z + p.range.sz);
    }
}

// empty_x and empty_z expect 1 with no call even when the answer is 0, so an empty range returns 1
// without probing; the refused cases expect 0 with no call, and an answer of 2 ends the estimate
// with 0 after one call.
INSTANTIATE_TEST_SUITE_P(
    Estimates, CoverageEstimate,
    ::testing::Values(
        EstimateCase{"all_covered", {4, -100, 50, 300, 300, 16, 0}, 0.9, 0.99, 1, 0, 1, 2000},
        EstimateCase{"none_covered", {4, -100, 50, 300, 300, 16, 0}, 0.1, 0.99, 0, 0, 0, 2000},
        EstimateCase{"share_well_above", {1, 1000, -2000, 1000, 1000, 0, 0}, 0.3, 0.99, -100, 0.6, 1, 3000},
        EstimateCase{"share_well_below", {1, 1000, -2000, 1000, 1000, 0, 0}, 0.8, 0.99, -100, 0.6, 0, 3000},
        EstimateCase{"share_in_3d", {4, 7, 9, 200, 200, -16, 20}, 0.4, 0.95, -100, 0.55, 1, 5000},
        EstimateCase{"all_ignored_uses_every_draw", {16, 0, 0, 30, 40, 0, 2}, 0.5, 0.9, -1, 0, 1, 2400},
        EstimateCase{"empty_x", {4, 0, 0, 0, 10, 0, 0}, 0.5, 0.9, 1, 0, 1, 0},
        EstimateCase{"empty_z", {4, 0, 0, 10, 0, 0, 3}, 0.5, 0.9, 0, 0, 1, 0},
        EstimateCase{"other_answer_ends_with_0", {4, 0, 0, 100, 100, 0, 0}, 0.1, 0.9, 2, 0, 0, 1},
        EstimateCase{"negative_size_refused", {4, 0, 0, -5, -5, 0, 0}, 0.1, 0.9, 1, 0, 0, 0},
        EstimateCase{"confidence_above_1_refused", {4, 0, 0, 100, 100, 0, 0}, 0.1, 1.5, 1, 0, 0, 0}), ByName());

TEST(CoverageEstimate, IgnoredPositionsAreAllDrawn) {
    // 2400 positions at confidence 0.9 are drawn with replacement: every draw
    // is used and some positions come twice.
    Probe p;
    // -1 counts as neither covered nor uncovered, so no early decision ends the sampling.
    p.answer = -1;
    LcgRandom rng = lcgSetSeed(3);
    // 30 * 40 * 2 = 2400 positions, the same count as the draws made at confidence 0.9.
    const ScaledRange r{16, 0, 0, 30, 40, 0, 2};
    EXPECT_EQ(estimateAreaCoverage(&p, &r, &rng, 0.5, 0.9, probe, nullptr), 1);
    EXPECT_EQ(p.calls, 2400);
    // 2400 calls on fewer than 2400 distinct positions means at least one position was drawn
    // again.
    EXPECT_LT(p.seen.size(), 2400u);
}

struct ListCase {
    const char* name;
    ScaledRange range;
    double confidence;
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << c.name; }

class CoverageList : public ::testing::TestWithParam<ListCase> {};

// Ranges smaller than 16 z^2 are drawn from a list: every position once.
TEST_P(CoverageList, NoPositionTwice) {
    const auto& c = GetParam();
    Probe p;
    p.answer = -1;
    LcgRandom rng = lcgSetSeed(99);
    EXPECT_EQ(estimateAreaCoverage(&p, &c.range, &rng, 0.5, c.confidence, probe, nullptr), 1);
    // For levels_3_by_4_by_5 this is 3 * 4 * 5 = 60, under 16 * 1.96^2 ≈ 61.5 at 0.95; at 0.99 the
    // 100 positions of flat_10_by_10 are under 16 * 2.576^2 ≈ 106.
    const int64_t n = int64_t(c.range.sx) * c.range.sz * (c.range.sy == 0 ? 1 : c.range.sy);
    EXPECT_EQ(p.calls, n);
    EXPECT_EQ(int64_t(p.seen.size()), n);
}

INSTANTIATE_TEST_SUITE_P(Lists, CoverageList,
                         ::testing::Values(ListCase{"flat_10_by_10", {4, -5, -5, 10, 10, 0, 0}, 0.99},
                                           ListCase{"levels_3_by_4_by_5", {1, 100, 200, 3, 4, 64, 5}, 0.95},
                                           ListCase{"single_position", {4, 0, 0, 1, 1, 0, 1}, 0.9}), ByName());

TEST(CoverageEstimate, DrawsXThenYThenZ) {
    Probe p;
    p.answer = 2;  // stop after the first position
    // copy starts from the same state, so it can replay the draws the estimate made.
    LcgRandom rng = lcgSetSeed(12345), copy = rng;
    const ScaledRange r{4, 10, 20, 1000, 900, 30, 7};
    EXPECT_EQ(estimateAreaCoverage(&p, &r, &rng, 0.5, 0.9, probe, nullptr), 0);
    // The replay draws x from sx, then y from sy, then z from sz, and the probed position must
    // match that order.
    const int32_t dx = lcgNextInt(&copy, 1000), dy = lcgNextInt(&copy, 7), dz = lcgNextInt(&copy, 900);
    ASSERT_EQ(p.seen.size(), 1u);
    EXPECT_EQ(p.seen.begin()->first, std::make_tuple(10 + dx, 30 + dy, 20 + dz));
    // Equal states afterwards mean the estimate used exactly these three draws.
    EXPECT_EQ(rng, copy);
}

}  // namespace
