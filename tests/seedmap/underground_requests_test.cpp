/*
 * Tests the underground requests, checking each against the same generator library called
 * directly. The ore type list keeps each type the version has, once, in the order asked. Area
 * positions come back as a flat vector of four ints per placed block (type, x, y, z), grouped by
 * type and then by chunk. The job functions answer empty when the slot does not hold the given
 * key, when the request was cancelled before it started, or when the chunk rectangle breaks the
 * shared area rule.
 */
#include "seedmap/underground_requests.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "seedmap/cancel_requests.h"
#include "seedmap/ore_features_area.h"
#include "zadidiva/ore_features.h"

namespace {

using qm::GeneratorKey;

// Builds a key with seedHigh 0 and worldFlags 0; only the low seed half, the dimension and the
// version vary between tests.
GeneratorKey key(int32_t version, int32_t dimension, int32_t seedLow = 12345) {
    return qm::make_generator_key(seedLow, 0, dimension, 0, version);
}

// Sets up a generator for the key and returns its slot; tests that use it assert the slot is not
// negative before running jobs on it.
int32_t slotFor(const GeneratorKey& k) {
    return qm::setup_generator_job(int32_t(k.seedLow), int32_t(k.seedHigh), k.mcVersion, k.dimension,
                                   int32_t(k.worldFlags));
}

// ---- the type list ----

struct TypesCase {
    const char* name;
    int32_t version;
    std::vector<int32_t> requested;
    std::vector<int32_t> placed;
};
void PrintTo(const TypesCase& c, std::ostream* os) { *os << c.name; }

class OreTypeList : public ::testing::TestWithParam<TypesCase> {};

TEST_P(OreTypeList, KeepsEachExistingTypeOnceInOrder) {
    const auto& p = GetParam();
    // The expected lists hold the numeric values of the requested enum constants, so a repeat, a
    // reordering or an unknown type shows up as a different vector.
    EXPECT_EQ(qm::ore_types_to_place(p.requested, p.version), p.placed);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, OreTypeList,
    ::testing::Values(TypesCase{"empty", 22, {}, {}},
                      TypesCase{"order_kept", 22, {ORE_IRON_UPPER, ORE_DIAMOND, ORE_GOLD}, {45, 10, 15}},
                      TypesCase{"repeats_once", 22, {ORE_DIAMOND, ORE_DIAMOND, ORE_GOLD, ORE_DIAMOND}, {10, 15}},
                      TypesCase{"outside_catalogue", 22, {-1, 46, 1 << 30, ORE_REDSTONE}, {36}},
                      TypesCase{"absent_in_version", 21, {ORE_COAL_LOWER, ORE_COAL, ORE_DIAMOND_MEDIUM}, {5}},
                      TypesCase{"nothing_before_1_13", 15, {ORE_COAL, ORE_IRON}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(OreTypeList, LongListIsBoundedByTheVersionsTypes) {
    std::vector<int32_t> many;
    // 100000 requests cycling through types 0 to 49, so every type is asked for 2000 times.
    for (int i = 0; i < 100000; i++) many.push_back(i % 50);
    for (int32_t version : {16, 21, 22, 35}) {
        int32_t existing = 0;
        for (int32_t t = 0; t < kOreFeatureTypes; t++) {
            OreFeatureConfig c;
            // initOreFeatureConfig returns 1 for a type the version has, so the sum counts those
            // types; the deduplicated list must be exactly that long.
            existing += initOreFeatureConfig(t, version, -1, &c);
        }
        EXPECT_EQ(int32_t(qm::ore_types_to_place(many, version).size()), existing) << version;
    }
}

// ---- positions over an area ----

TEST(OreFeatureArea, RecordsGroupedByTypeThenChunkXThenZ) {
    qm::SharedGenerator g(key(22, 0));
    const std::vector<int32_t> types = {ORE_IRON_SMALL, ORE_REDSTONE, ORE_IRON_SMALL};
    // Chunks -1 to 1 in x by 4 to 6 in z, which is 9 chunks; the expected loop below walks them in
    // the same type, x, z order.
    auto out = qm::ore_feature_positions(g, types, -1, 4, 1, 6);
    ASSERT_TRUE(out.has_value());
    // The same records, placed chunk by chunk in the documented order (the
    // repeated type once).
    std::vector<int32_t> expected;
    for (int32_t type : {ORE_IRON_SMALL, ORE_REDSTONE})
        for (int32_t cx = -1; cx <= 1; cx++)
            for (int32_t cz = 4; cz <= 6; cz++) {
                OreFeatureConfig c;
                ASSERT_EQ(initOreFeatureConfig(type, 22, -1, &c), 1);
                // Starts empty; placeOreFeature grows the buffer, and freePos3List releases it
                // after each chunk.
                Pos3List list{nullptr, 0, 0};
                ASSERT_EQ(placeOreFeature(&list, &g.generator(), nullptr, &c, cx, cz), 1);
                for (int32_t i = 0; i < list.count; i++)
                    expected.insert(expected.end(), {type, list.buffer[i].x, list.buffer[i].y, list.buffer[i].z});
                freePos3List(&list);
            }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(*out, expected);
}

TEST(OreFeatureArea, LimitsAndEmptyRequests) {
    qm::SharedGenerator g(key(22, 0));
    // The first rectangle is 257 x 256 chunks and the second 1 x 65537, both over the limit, so
    // neither has a value. A reversed rectangle still has a value and holds no records.
    EXPECT_FALSE(qm::ore_feature_positions(g, {ORE_DIAMOND}, 0, 0, 256, 255).has_value());
    EXPECT_FALSE(qm::ore_feature_positions(g, {ORE_DIAMOND}, 0, 0, 0, 65536).has_value());
    auto reversed = qm::ore_feature_positions(g, {ORE_DIAMOND}, 5, 0, 4, 0);
    ASSERT_TRUE(reversed.has_value());
    EXPECT_TRUE(reversed->empty());
    auto noTypes = qm::ore_feature_positions(g, {}, 0, 0, 255, 255);
    ASSERT_TRUE(noTypes.has_value());
    EXPECT_TRUE(noTypes->empty());
    int calls = 0;
    // The callback returns true from its fourth call on, which cancels the area, so no value comes
    // back; at most 5 calls shows the area stops soon after that.
    EXPECT_FALSE(qm::ore_feature_positions(g, {ORE_DIAMOND}, 0, 0, 255, 255, [&] { return ++calls > 3; }));
    EXPECT_LE(calls, 5);
}

// Ancient debris of 1.18 loses the positions that touch open nether space;
// that of 1.17 (discard chance below 1) keeps every placed position. Blocks
// below y 31 are never tested.
TEST(OreFeatureArea, DebrisTouchingOpenSpaceIsDropped) {
    for (int32_t version : {21, 22}) {
        qm::SharedGenerator g(key(version, -1, 777));
        int64_t placed = 0, placedLow = 0, keptLow = 0;
        for (int32_t cx = 0; cx < 12; cx++)
            for (int32_t cz = 0; cz < 12; cz++) {
                OreFeatureConfig c;
                ASSERT_EQ(initOreFeatureConfig(ORE_DEBRIS_SMALL, version, -1, &c), 1);
                Pos3List list{nullptr, 0, 0};
                ASSERT_EQ(placeOreFeature(&list, &g.generator(), nullptr, &c, cx, cz), 1);
                placed += list.count;
                for (int32_t i = 0; i < list.count; i++) placedLow += list.buffer[i].y <= 30;
                freePos3List(&list);
            }
        auto out = qm::ore_feature_positions(g, {ORE_DEBRIS_SMALL}, 0, 0, 11, 11);
        ASSERT_TRUE(out.has_value());
        // Each record is four ints, so the record count is size / 4 and y sits at offset 2.
        const int64_t kept = int64_t(out->size() / 4);
        for (size_t i = 0; i < out->size(); i += 4) keptLow += (*out)[i + 2] <= 30;
        ASSERT_GT(placed, 20) << version;
        EXPECT_EQ(keptLow, placedLow) << version;
        // With the 1.17 version every placed block must survive the filter; with 1.18 at least one
        // must be dropped.
        if (version == 21) {
            EXPECT_EQ(kept, placed);
        } else {
            EXPECT_LT(kept, placed);
        }
    }
}

// ---- the jobs ----

TEST(UndergroundJobs, SlotThatDoesNotHoldTheKeyAnswersEmpty) {
    const GeneratorKey k = key(22, 0, 4242);
    const int32_t slot = slotFor(k);
    ASSERT_GE(slot, 0);
    GeneratorKey other = k;
    other.mcVersion = 21;
    // The slot holds version 22, and a key asking for 21 does not match it, so every job answers
    // empty instead of using the wrong generator.
    EXPECT_TRUE(qm::carved_columns_job(slot, other, 0, 0, 0, 0, 0).empty());
    EXPECT_TRUE(qm::ore_vein_columns_job(slot, other, 0, 0, 0, 0, 0).empty());
    EXPECT_TRUE(qm::ore_vein_column_at_job(slot, other, 0, 0).empty());
    EXPECT_TRUE(qm::ore_features_job(slot, other, {ORE_DIAMOND}, 0, 0, 0, 0, 0).empty());
    EXPECT_TRUE(qm::carved_columns_job(7, k, 0, 0, 0, 0, 0).empty());
    // A single chunk gives 2 + 256 ints, the same header-plus-columns size that the area rule test
    // computes from out[0] and out[1].
    EXPECT_EQ(qm::carved_columns_job(slot, k, 0, 0, 0, 0, 0).size(), 258u);
    EXPECT_EQ(qm::ore_vein_columns_job(slot, k, 0, 0, 1, 0, 0).size(), 2u + 2 * 512);
    EXPECT_EQ(qm::ore_vein_column_at_job(slot, k, 5, -9).size(), 6u);
}

TEST(UndergroundJobs, CancelledBeforeStartAnswersEmptyOnceAndLeavesNoId) {
    const GeneratorKey k = key(22, 0, 99);
    const int32_t slot = slotFor(k);
    ASSERT_GE(slot, 0);
    // The cancel is recorded before the job starts. The job answers empty and uses up the id, so
    // take_cancelled_request finds nothing afterwards and the next call with the same id runs in
    // full.
    const uint64_t id = 0xC0FFEE01;
    qm::cancel_request(id);
    EXPECT_TRUE(qm::carved_columns_job(slot, k, 0, 0, 0, 0, id).empty());
    EXPECT_FALSE(qm::take_cancelled_request(id));
    // The id is spent: the same request runs now.
    EXPECT_EQ(qm::carved_columns_job(slot, k, 0, 0, 0, 0, id).size(), 258u);
    qm::cancel_request(id + 1);
    EXPECT_TRUE(qm::ore_features_job(slot, k, {ORE_IRON_SMALL}, 0, 0, 0, 0, id + 1).empty());
    EXPECT_FALSE(qm::ore_features_job(slot, k, {ORE_IRON_SMALL}, 0, 0, 0, 0, id + 1).empty());
}

struct AreaCase {
    const char* name;
    int32_t cx0, cz0, cx1, cz1;
    bool answers;
};
void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }

class UndergroundArea : public ::testing::TestWithParam<AreaCase> {};

// Carved columns stand for the three area requests: they share the area rule.
TEST_P(UndergroundArea, AreaRule) {
    const GeneratorKey k = key(15, 0, 5);  // no carvers before 1.13: cheap whatever the size
    const int32_t slot = slotFor(k);
    const auto& p = GetParam();
    auto out = qm::carved_columns_job(slot, k, p.cx0, p.cz0, p.cx1, p.cz1, 0);
    EXPECT_EQ(!out.empty(), p.answers);
    if (p.answers) {
        // out[0] and out[1] multiply to the chunk count, and each chunk adds 256 ints; for the 256
        // x 256 square that is 2 + 256 * 65536.
        EXPECT_EQ(int64_t(out.size()), 2 + 256 * int64_t(out[0]) * out[1]);
    }
}

// 65536 chunks pass whether square or in a strip, and one more chunk fails. Spans from INT32_MIN
// would overflow 32 bits and are refused, and a reversed rectangle is refused by the job.
INSTANTIATE_TEST_SUITE_P(Rects, UndergroundArea,
                         ::testing::Values(AreaCase{"exactly_65536_square", 0, 0, 255, 255, true},
                                           AreaCase{"exactly_65536_strip", 0, 0, 0, 65535, true},
                                           AreaCase{"one_more", 0, 0, 0, 65536, false},
                                           AreaCase{"overflowing_spans", INT32_MIN, INT32_MIN, 65535, 65535, false},
                                           AreaCase{"reversed", 1, 0, 0, 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(UndergroundJobs, VeinSummaryBeforeVeinsHasNoHeights) {
    const GeneratorKey k = key(21, 0, 8);
    const int32_t slot = slotFor(k);
    // The version 21 world has no veins, so the six-value summary carries INT32_MIN where the
    // heights would be.
    EXPECT_EQ(qm::ore_vein_column_at_job(slot, k, 100, 200),
              (std::vector<int32_t>{0, INT32_MIN, INT32_MIN, 0, INT32_MIN, INT32_MIN}));
}

}  // namespace
