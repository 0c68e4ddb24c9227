/*
 * Checks that apply_skip_draws moves a VersionedRandom of kind 0, 1 or 2 to the same state as that
 * many single versionedStep calls, for counts from 0 to 4101 that include 63 and 64. Two edge
 * tests pin that zero and negative counts change nothing. They also pin that kind 0 neither uses
 * nor changes word1, and that kinds 1 and 2 jump alike from the same seed.
 */
#include <gtest/gtest.h>

#include <string>

#include "../support/case_name.h"
#include "zadidiva/loot/skip_draws.h"

namespace {

struct SkipCase {
    int32_t kind;
    int32_t count;
};

class SkipDraws : public testing::TestWithParam<SkipCase> {};

// The jump must land exactly where that many single steps land, for every kind.
TEST_P(SkipDraws, EqualsSingleSteps) {
    const SkipCase c = GetParam();
    VersionedRandom jumped{c.kind, 0, 0};
    seedVersionedRandom(&jumped, 0x9E3779B97F4A7C15ULL);
    // Copied after seeding so both generators start from one state.
    VersionedRandom stepped = jumped;
    apply_skip_draws(&jumped, c.count);
    for (int32_t i = 0; i < c.count; i++) versionedStep(&stepped);
    EXPECT_EQ(jumped.word0, stepped.word0);
    EXPECT_EQ(jumped.word1, stepped.word1);
    // and the next draws agree as well
    EXPECT_EQ(versionedNextLong(&jumped), versionedNextLong(&stepped));
}

std::vector<SkipCase> skipCases() {
    std::vector<SkipCase> out;
    for (int32_t kind : {0, 1, 2})
        for (int32_t n : {0, 1, 2, 3, 63, 64, 100, 1000, 1511, 4096 + 5}) out.push_back({kind, n});
    return out;
}

INSTANTIATE_TEST_SUITE_P(KindsAndCounts, SkipDraws, testing::ValuesIn(skipCases()),
                         [](const testing::TestParamInfo<SkipCase>& i) {
                             return qm::test::case_name("kind" + std::to_string(i.param.kind) + "_n" +
                                                        std::to_string(i.param.count));
                         });

TEST(SkipDrawsEdges, NonPositiveCountsLeaveTheSourceAlone) {
    for (int32_t kind : {0, 1, 2}) {
        VersionedRandom r{kind, 0, 0};
        seedVersionedRandom(&r, 77);
        const VersionedRandom before = r;
        apply_skip_draws(&r, 0);
        apply_skip_draws(&r, -5);
        EXPECT_EQ(r.word0, before.word0) << kind;
        EXPECT_EQ(r.word1, before.word1) << kind;
    }
}

TEST(SkipDrawsEdges, LcgIgnoresTheSecondWordAndXoroshiroKindsMoveAlike) {
    VersionedRandom a{0, 0, 0}, b{0, 0, 0};
    seedVersionedRandom(&a, 5);
    b = a;
    // word1 gets an arbitrary value to show that it neither changes the jump of kind 0 nor is
    // changed by it.
    b.word1 = 0xDEADBEEFULL;
    apply_skip_draws(&a, 1000);
    apply_skip_draws(&b, 1000);
    EXPECT_EQ(a.word0, b.word0);
    EXPECT_EQ(b.word1, 0xDEADBEEFULL);

    VersionedRandom x1{1, 0, 0}, x2{2, 0, 0};
    seedVersionedRandom(&x1, 5);
    seedVersionedRandom(&x2, 5);
    apply_skip_draws(&x1, 777);
    apply_skip_draws(&x2, 777);
    EXPECT_EQ(x1.word0, x2.word0);
    EXPECT_EQ(x1.word1, x2.word1);
}

}  // namespace
