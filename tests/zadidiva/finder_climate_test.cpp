// Range search over climate noises and the climate limits of biomes.
#include "zadidiva/finder_climate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cstring>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "zadidiva/biomes.h"
#include "zadidiva/climate.h"
#include "zadidiva/report.h"

namespace finder_climate_test {

// Names each instantiated case by its name field. The names used below contain only letters,
// digits and underscores, as gtest requires.
struct ByName {
    template <class T>
    std::string operator()(const ::testing::TestParamInfo<T>& info) const {
        return info.param.name;
    }
};

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using NoisePtr = std::unique_ptr<BiomeNoise, FreeDeleter>;

// The noise is zeroed by calloc, set up with 35 and then seeded; setBiomeSeed must return 0. large
// is passed through unchanged, and one case sets it to 1.
NoisePtr climateNoise(uint64_t seed, int32_t large = 0) {
    NoisePtr bn(static_cast<BiomeNoise*>(std::calloc(1, sizeof(BiomeNoise))));
    setupBiomeNoise(bn.get(), 35);
    EXPECT_EQ(setBiomeSeed(bn.get(), seed, large), 0);
    return bn;
}

// Uses the same 10000 scale as the values the range search reports, since bounds and visited
// values are compared with exact equality, not a tolerance.
double scaled(const DualOctaveNoise* n, int64_t x, int64_t z) {
    return 10000.0 * sampleDualOctave(n, double(x), 0.0, double(z));
}

// The bounds start at DBL_MAX and -DBL_MAX, so the first sample replaces both. These are also the
// values the search must leave for an empty box.
struct Exact {
    double min = DBL_MAX, max = -DBL_MAX;
};

// Offsets are added in int64_t so x + i cannot overflow near the ends of the int32_t range.
Exact bruteForce(const DualOctaveNoise* n, int32_t x, int32_t z, int32_t w, int32_t h) {
    Exact e;
    for (int32_t j = 0; j < h; j++)
        for (int32_t i = 0; i < w; i++) {
            const double v = scaled(n, int64_t(x) + i, int64_t(z) + j);
            e.min = std::min(e.min, v);
            e.max = std::max(e.max, v);
        }
    return e;
}

// Records every visited cell and checks it against the noise.
struct Visits {
    const DualOctaveNoise* noise;
    int32_t x, z, w, h;
    int64_t count = 0;
    int64_t outside = 0;
    int64_t wrongValue = 0;
    int32_t stopAt = -1;  // the visit number that refuses, -1: never
    int32_t answer = 0;
};

int32_t recordVisit(void* data, int32_t x, int32_t z, double value) {
    auto* v = static_cast<Visits*>(data);
    // The box is half-open: x must lie in [x, x + w) and z in [z, z + h).
    if (x < v->x || z < v->z || x >= v->x + v->w || z >= v->z + v->h) v->outside++;
    if (value != scaled(v->noise, x, z)) v->wrongValue++;
    // Refuses when the count of earlier calls equals stopAt, or on every call when stopAt is
    // INT32_MAX; a refusal returns answer, and otherwise 0 is returned. Example: stopAt 7 refuses
    // the eighth call.
    const bool stop = v->count == v->stopAt || v->stopAt == INT32_MAX;
    v->count++;
    return stop ? v->answer : 0;
}

// ---- range search against the exact extremes ----

struct RangeCase {
    const char* name;
    uint64_t seed;
    int32_t large;
    int32_t parameter;
    int32_t x, z, w, h;
};
void PrintTo(const RangeCase& c, std::ostream* os) { *os << c.name; }

class ClimateRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(ClimateRange, FindsTheExactExtremesOfTheBox) {
    const auto& p = GetParam();
    NoisePtr bn = climateNoise(p.seed, p.large);
    // parameter picks one of the climate noises of the seeded BiomeNoise.
    const DualOctaveNoise* n = &bn->climate[p.parameter];
    // Boxes below 1000 x the root of the largest lacunarity are sampled
    // cell by cell; the others go through the descents and the skip table.
    double finest = 0;
    // finest is the largest lacunarity among the octA lattices; the threshold between the two
    // routes depends on it.
    for (int32_t k = 0; k < n->octA.count; k++) finest = std::max(finest, n->octA.lattices[k].lacunarity);
    // Boxes are named "small" exactly when they fall under the cell-by-cell threshold, so each row
    // surely tests the route it is named for. For example, temperature_small_box covers 6 * 7 = 42
    // cells.
    ASSERT_EQ(double(p.w) * p.h >= 1000 * std::sqrt(finest), std::string(p.name).find("small") == std::string::npos);
    const Exact e = bruteForce(n, p.x, p.z, p.w, p.h);
    Visits visits{n, p.x, p.z, p.w, p.h};
    double lo = 0, hi = 0;
    // The search must return 0, give the exact extremes, and visit only cells inside the box, each
    // with its true scaled value.
    ASSERT_EQ(climateParamRange(n, &lo, &hi, p.x, p.z, p.w, p.h, &visits, recordVisit), 0);
    EXPECT_EQ(lo, e.min);
    EXPECT_EQ(hi, e.max);
    EXPECT_GT(visits.count, 0);
    EXPECT_EQ(visits.outside, 0);
    EXPECT_EQ(visits.wrongValue, 0);

    // Each bound alone is the same, and no visitor is needed.
    double only = 0;
    // A null pointer for one bound must not change the other, and a null visitor must be accepted.
    ASSERT_EQ(climateParamRange(n, &only, nullptr, p.x, p.z, p.w, p.h, nullptr, nullptr), 0);
    EXPECT_EQ(only, e.min);
    ASSERT_EQ(climateParamRange(n, nullptr, &only, p.x, p.z, p.w, p.h, nullptr, nullptr), 0);
    EXPECT_EQ(only, e.max);
}

// The rows cover all five climate parameters, a large-biomes noise on a 300 by 3 strip, odd
// origins and widths, and a negative seed.
INSTANTIATE_TEST_SUITE_P(
    Boxes, ClimateRange,
    ::testing::Values(RangeCase{"temperature_small_box", 1, 0, ZD_CLIMATE_TEMPERATURE, 10, -20, 6, 7},
                      RangeCase{"temperature_searched", 12345, 0, ZD_CLIMATE_TEMPERATURE, -40, 100, 96, 80},
                      RangeCase{"humidity_searched", 7, 0, ZD_CLIMATE_HUMIDITY, 300, -260, 120, 64},
                      RangeCase{"continentalness_searched", uint64_t(-42), 0, ZD_CLIMATE_CONTINENTALNESS, 0, 0, 100, 100},
                      RangeCase{"erosion_searched", 99, 0, ZD_CLIMATE_EROSION, -1000, -1000, 64, 128},
                      RangeCase{"weirdness_searched", 2024, 0, ZD_CLIMATE_WEIRDNESS, 5000, 5000, 128, 96},
                      RangeCase{"large_biomes_thin_strip", 3, 1, ZD_CLIMATE_TEMPERATURE, -7, 11, 300, 3},
                      RangeCase{"temperature_wide", 8675309, 0, ZD_CLIMATE_TEMPERATURE, -2000, 700, 420, 310},
                      RangeCase{"odd_edges", 5, 0, ZD_CLIMATE_CONTINENTALNESS, -123, 457, 77, 93}), ByName());

// ---- edges of the search ----

TEST(ClimateRangeEdges, EmptyRectangleLeavesTheStartBounds) {
    NoisePtr bn = climateNoise(1);
    // A width or height of 0 still sets both bounds to their start values, overwriting the zeros
    // they were initialised with.
    for (auto [w, h] : {std::pair{0, 50}, std::pair{50, 0}, std::pair{0, 0}}) {
        double lo = 0, hi = 0;
        EXPECT_EQ(climateParamRange(&bn->climate[0], &lo, &hi, 0, 0, w, h, nullptr, nullptr), 0);
        EXPECT_EQ(lo, DBL_MAX);
        EXPECT_EQ(hi, -DBL_MAX);
    }
}

// With neither bound requested, even a 500 by 500 box returns 0.
TEST(ClimateRangeEdges, NothingAskedWritesNothing) {
    NoisePtr bn = climateNoise(1);
    EXPECT_EQ(climateParamRange(&bn->climate[0], nullptr, nullptr, 0, 0, 500, 500, nullptr, nullptr), 0);
}

struct StopCase {
    const char* name;
    int32_t w, h;
    int32_t stopAt;
    int32_t answer;
};
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class ClimateRangeStop : public ::testing::TestWithParam<StopCase> {};

// A refusal at a point the search samples itself ends it with that answer; a
// refusal inside a descent only ends the descent.
TEST_P(ClimateRangeStop, RefusalEndsTheSearch) {
    const auto& p = GetParam();
    NoisePtr bn = climateNoise(77);
    const DualOctaveNoise* n = &bn->climate[ZD_CLIMATE_TEMPERATURE];
    Visits visits{n, 0, 0, p.w, p.h};
    visits.stopAt = p.stopAt;
    visits.answer = p.answer;
    double lo = 0, hi = 0;
    // The refusal's answer is what the search returns, including the negative -2.
    EXPECT_EQ(climateParamRange(n, &lo, &hi, 0, 0, p.w, p.h, &visits, recordVisit), p.answer);
    double finest = 0;
    for (int32_t k = 0; k < n->octA.count; k++) finest = std::max(finest, n->octA.lattices[k].lacunarity);
    // Small case: 5 * 5 = 25 cells are sampled in order, so stopAt 0 means one visit and stopAt 7
    // means eight.
    if (double(p.w) * p.h < 1000 * std::sqrt(finest)) {
        // Every cell is sampled in order: the first refusal returns at once.
        EXPECT_EQ(visits.count, p.stopAt + 1);
    } else {
        // Every descent refused its start, so nothing was found before the
        // first grid point of the minimum pass stopped the search.
        EXPECT_EQ(lo, DBL_MAX);
        EXPECT_EQ(hi, -DBL_MAX);
    }
}

// The 200 by 150 row, with 30000 cells, exceeds the threshold and refuses every visit, so it goes
// through the descents.
INSTANTIATE_TEST_SUITE_P(Stops, ClimateRangeStop,
                         ::testing::Values(StopCase{"small_first_call", 5, 5, 0, 3},
                                           StopCase{"small_later_call", 5, 5, 7, -2},
                                           StopCase{"searched_always_refusing", 200, 150, INT32_MAX, 9}), ByName());

TEST(ClimateRangeEdges, RefusedDescentsDoNotEndTheSearch) {
    // Refusing only the very first visit (the first coarse descent's start)
    // still finds the exact extremes.
    NoisePtr bn = climateNoise(31);
    const DualOctaveNoise* n = &bn->climate[ZD_CLIMATE_HUMIDITY];
    Visits visits{n, 0, 0, 90, 90};
    visits.stopAt = 0;
    visits.answer = 1;
    double lo = 0, hi = 0;
    // Refusing only the first visit with answer 1 still gives 0 and the exact extremes, because
    // that refusal only ends one descent.
    EXPECT_EQ(climateParamRange(n, &lo, &hi, 0, 0, 90, 90, &visits, recordVisit), 0);
    const Exact e = bruteForce(n, 0, 0, 90, 90);
    EXPECT_EQ(lo, e.min);
    EXPECT_EQ(hi, e.max);
}

TEST(ClimateRangeEdges, TooLargeSkipTableAnswersAnError) {
    // Lattices of wavelength 1 make the grid one cell wide: a table of one
    // flag per cell of a world-sized rectangle cannot be had.
    NoisePtr bn = climateNoise(5);
    // The struct is copied and its octA lattices are pointed at a local copy, so changing the
    // first lacunarity leaves the seeded noise untouched.
    DualOctaveNoise n = bn->climate[ZD_CLIMATE_TEMPERATURE];
    std::vector<PerlinLattice> lattices(n.octA.lattices, n.octA.lattices + n.octA.count);
    lattices[0].lacunarity = 1.0;
    n.octA.lattices = lattices.data();
    double lo = 0, hi = 0;
    testing::internal::CaptureStderr();
    // The search must answer ZD_ERR_NOMEM, report on stderr, and leave both bounds at their start
    // values.
    EXPECT_EQ(climateParamRange(&n, &lo, &hi, 0, 0, 2000000000, 2000000000, nullptr, nullptr), ZD_ERR_NOMEM);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERR climateParamRange"), std::string::npos);
    EXPECT_EQ(lo, DBL_MAX);
    EXPECT_EQ(hi, -DBL_MAX);
}

// ---- descent ----

TEST(ClimateDescent, EndsAtALocalMinimumInsideTheRectangle) {
    NoisePtr bn = climateNoise(11);
    const DualOctaveNoise* n = &bn->climate[ZD_CLIMATE_CONTINENTALNESS];
    const int32_t x = -300, z = 40, w = 64, h = 64;
    // A factor of +10000 or -10000 decides whether the descent seeks low or high noise. Each sign
    // is run with a jump of 0 and of 0.05, from the first corner, an inner cell, and the last
    // corner.
    for (auto [factor, jump] : {std::pair{10000.0, 0.0}, std::pair{-10000.0, 0.0}, std::pair{10000.0, 0.05},
                                std::pair{-10000.0, 0.05}}) {
        for (auto [i0, j0] : {std::pair{0, 0}, std::pair{31, 17}, std::pair{63, 63}}) {
            struct Last {
                int32_t x, z;
                double v;
            } last{};
            auto keep = [](void* d, int32_t cx, int32_t cz, double v) {
                *static_cast<Last*>(d) = Last{cx, cz, v};
                return 0;
            };
            const double v = climateDescent(n, factor, x, z, w, h, i0, j0, 1000, 1000, jump, &last, keep);
            ASSERT_FALSE(std::isnan(v));
            // v is in factored units. It may not be above the factored value at the start, so a
            // descent never ends worse than where it began.
            EXPECT_LE(v, factor * sampleDualOctave(n, x + i0, 0, z + j0));
            // The visitor sees values with the noise's sign whatever the factor.
            EXPECT_EQ(last.v, scaled(n, last.x, last.z));
            // The end is a local minimum: none of its eight neighbours inside
            // the box is lower.
            int32_t ei = -1, ej = -1;
            // Finds the first cell in the box holding exactly v; asserting one exists shows that
            // the end lies inside the rectangle. If several cells share v, only the first is
            // checked as a minimum.
            for (int32_t j = 0; j < h && ei < 0; j++)
                for (int32_t i = 0; i < w; i++)
                    if (factor * sampleDualOctave(n, x + i, 0, z + j) == v) {
                        ei = i;
                        ej = j;
                        break;
                    }
            ASSERT_GE(ei, 0);
            for (auto [di, dj] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1},
                                  std::pair{1, 1}, std::pair{-1, 1}, std::pair{1, -1}, std::pair{-1, -1}}) {
                const int32_t ni = ei + di, nj = ej + dj;
                if (ni < 0 || nj < 0 || ni >= w || nj >= h) continue;
                EXPECT_GE(factor * sampleDualOctave(n, x + ni, 0, z + nj), v);
            }
        }
    }
}

TEST(ClimateDescent, RefusedStartAnswersNaN) {
    NoisePtr bn = climateNoise(11);
    auto refuse = [](void*, int32_t, int32_t, double) { return 1; };
    // A visitor refusing the start makes the descent return NaN.
    EXPECT_TRUE(std::isnan(climateDescent(&bn->climate[0], 10000, 0, 0, 10, 10, 5, 5, 10, 10, 1, nullptr, refuse)));
    // With no steps allowed the start value is the answer.
    EXPECT_EQ(climateDescent(&bn->climate[0], -10000, 0, 0, 10, 10, 5, 5, 10, 0, 1, nullptr, nullptr),
              -scaled(&bn->climate[0], 5, 5));
}

// ---- climate limits ----

TEST(ClimateLimits, VersionRows) {
    // A null row means the biome has no climate limits in that version.
    EXPECT_EQ(biomeClimateLimits(21, ocean), nullptr);
    EXPECT_EQ(biomeClimateLimits(22, pale_garden), nullptr);
    EXPECT_EQ(biomeClimateLimits(22, deep_dark), nullptr);
    EXPECT_EQ(biomeClimateLimits(22, nether_wastes), nullptr);
    EXPECT_EQ(biomeClimateLimits(34, dappled_forest), nullptr);
    EXPECT_EQ(biomeClimateLimits(33, sulfur_caves), nullptr);

    // Each row has 12 entries, which the open limits later in this file treat as six
    // minimum/maximum pairs. The test comments tie indices 4 and 5 to continentalness and 8 and 9
    // to depth. Between versions 24 and 25, the grove row changes only at index 9.
    const int32_t* g24 = biomeClimateLimits(24, grove);
    const int32_t* g25 = biomeClimateLimits(25, grove);
    ASSERT_TRUE(g24 && g25);
    for (int k = 0; k < 12; k++) {
        if (k == 9) continue;
        EXPECT_EQ(g24[k], g25[k]) << k;
    }
    EXPECT_EQ(g24[9], 10499);
    EXPECT_EQ(g25[9], 10500);
    // Before 1.19 the grove has no depth limit at all.
    EXPECT_EQ(biomeClimateLimits(22, grove)[9], INT32_MAX);
}

struct LimitCase {
    const char* name;
    int32_t version, id;
    int32_t bounds[12];
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class ClimateLimitRows : public ::testing::TestWithParam<LimitCase> {};

// All 12 entries of the row must match; L and H stand for unbounded sides.
TEST_P(ClimateLimitRows, Bounds) {
    const auto& p = GetParam();
    const int32_t* got = biomeClimateLimits(p.version, p.id);
    ASSERT_NE(got, nullptr);
    for (int k = 0; k < 12; k++) EXPECT_EQ(got[k], p.bounds[k]) << "bound " << k;
}

constexpr int32_t L = INT32_MIN, H = INT32_MAX;

// Neighbouring versions differ in single bounds. Swamp gains an upper bound of 2000 at index 1
// from version 25. Jagged peaks move 10499 to 10500 at index 9 and -4001 to -4000 at index 11.
// Pale garden opens index 11 in version 29.
INSTANTIATE_TEST_SUITE_P(
    Rows, ClimateLimitRows,
    ::testing::Values(
        LimitCase{"ocean_1_18", 22, ocean, {-1500, 2000, L, H, -4550, -1900, L, H, L, H, L, H}},
        LimitCase{"eroded_badlands_1_18_base", 22, eroded_badlands, {5500, H, L, -1000, -1899, H, L, 500, L, H, L, H}},
        LimitCase{"eroded_badlands_26_3", 35, eroded_badlands, {5500, H, L, -1000, -1899, H, L, 500, L, H, -500, H}},
        LimitCase{"jagged_peaks_1_19", 24, jagged_peaks, {L, 2000, L, H, -1899, H, L, -3750, L, 10499, -9333, -4001}},
        LimitCase{"jagged_peaks_1_20", 25, jagged_peaks, {L, 2000, L, H, -1899, H, L, -3750, L, 10500, -9333, -4000}},
        LimitCase{"swamp_1_19_base", 24, swamp, {-4500, H, L, H, -1100, H, 5500, H, L, H, L, H}},
        LimitCase{"swamp_1_20", 25, swamp, {-4500, 2000, L, H, -1100, H, 5500, H, L, H, L, H}},
        LimitCase{"deep_dark_1_19_2", 23, deep_dark, {L, H, L, H, L, H, L, 1818, 10500, H, L, H}},
        LimitCase{"mangrove_26_3", 35, mangrove_swamp, {2000, H, L, H, -1100, H, 5500, H, L, H, L, H}},
        LimitCase{"cherry_grove_1_20", 25, cherry_grove, {-4500, 2000, L, -1000, 300, H, -7799, 500, L, H, 2666, H}},
        LimitCase{"pale_garden_1_21_4", 28, pale_garden, {-1500, 2000, 3000, H, 300, H, -7799, 500, L, H, 2666, H}},
        LimitCase{"pale_garden_1_21_5", 29, pale_garden, {-1500, 2000, 3000, H, 300, H, -7799, 500, L, H, L, H}},
        LimitCase{"sulfur_caves_26_2", 34, sulfur_caves, {L, H, L, H, L, H, L, H, 2000, 9000, L, -9500}},
        LimitCase{"dappled_forest_26_3", 35, dappled_forest, {-4500, -1500, L, -3500, -1900, H, L, H, L, H, L, H}},
        LimitCase{"stony_peaks_1_18", 22, stony_peaks, {2000, 5500, L, H, -1899, H, L, -3750, L, H, -9333, 9333}}), ByName());

// With every bound open, the flag must be exactly "in the overworld and has a row" for all 256
// ids. Version 21 has no rows, and the memset to 7 shows that every flag is written, with 0 here.
TEST(ClimateLimits, UnboundedLimitsFlagEveryOverworldBiomeWithARow) {
    const int32_t open[12] = {L, H, L, H, L, H, L, H, L, H, L, H};
    for (int32_t version : {22, 24, 28, 35}) {
        char flags[256];
        biomesForClimateLimits(flags, version, open);
        for (int32_t id = 0; id < 256; id++) {
            const bool expected = biomeInOverworld(version, id) && biomeClimateLimits(version, id) != nullptr;
            EXPECT_EQ(flags[id], expected ? 1 : 0) << "version " << version << " id " << id;
        }
    }
    char flags[256];
    std::memset(flags, 7, sizeof flags);
    biomesForClimateLimits(flags, 21, open);
    for (char f : flags) EXPECT_EQ(f, 0);
}

struct MeetCase {
    const char* name;
    int32_t version;
    int32_t limits[12];
    std::vector<int32_t> in, out;
};
void PrintTo(const MeetCase& c, std::ostream* os) { *os << c.name; }

class ClimateLimitsMeet : public ::testing::TestWithParam<MeetCase> {};

// Only the listed ids are checked; every other flag is left unexamined.
TEST_P(ClimateLimitsMeet, FlagsOverlappingBiomes) {
    const auto& p = GetParam();
    char flags[256];
    biomesForClimateLimits(flags, p.version, p.limits);
    for (int32_t id : p.in) EXPECT_EQ(flags[id], 1) << "id " << id;
    for (int32_t id : p.out) EXPECT_EQ(flags[id], 0) << "id " << id;
}

INSTANTIATE_TEST_SUITE_P(
    Overlaps, ClimateLimitsMeet,
    ::testing::Values(
        // Deep ocean continentalness only: the ocean family and mushroom fields.
        MeetCase{"deep_ocean_band", 35, {L, H, L, H, -10500, -10000, L, H, L, H, L, H},
                 {deep_ocean, warm_ocean, deep_cold_ocean, mushroom_fields, lush_caves, deep_dark},
                 {ocean, plains, beach, desert}},
        // Touching bounds meet: the ocean's upper continentalness -1900 is inclusive.
        MeetCase{"touching_bound", 22, {L, H, L, H, -1900, -1900, L, H, L, H, L, H},
                 {ocean, plains, beach, stone_shore},
                 {deep_ocean, mountains, mushroom_fields}},
        // Below the depth limits of the caves and slopes; the deep dark begins there.
        MeetCase{"below_10500_depth_1_19", 24, {L, H, L, H, 0, 0, -5000, -5000, 10600, 10600, 0, 0},
                 {deep_dark, plains},
                 {grove, snowy_slopes, lush_caves, dripstone_caves}},
        MeetCase{"hot_and_dry_1_18", 22, {7000, 7000, -5000, -5000, 0, 0, 0, 0, 0, 0, 0, 0},
                 {desert, badlands, eroded_badlands},
                 {wooded_badlands_plateau, plains, jungle, swamp}}), ByName());

}  // namespace
