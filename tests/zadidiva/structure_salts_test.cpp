/*
 * Checks the salt pair that getStructureSaltConfig chooses for a structure type, version and
 * biome, together with the value it returns. A return of 1 marks a type that exists in that
 * version. Cases named "not yet" return 0 but still expect a pair written, while the plains camp
 * returns 0 and leaves the record as it was. Unsupported types zero the record and print one error
 * line. structureSalt folds a pair into a single number, and the loot-table count reports unnamed
 * types by number.
 */
#include <gtest/gtest.h>

#include <string>

#include "../support/case_name.h"
#include "zadidiva/biomes.h"
#include "zadidiva/structure_salts.h"
#include "zadidiva/structures.h"

namespace {

// result is the expected return value; step and index are the record the call must leave behind.
struct SaltCase {
    const char* name;
    int32_t type, version, biome;
    int32_t result, step, index;
};

class SaltConfig : public testing::TestWithParam<SaltCase> {};

TEST_P(SaltConfig, TableValue) {
    const SaltCase c = GetParam();
    // The record starts at {-7, -7}, so a case can show it was left untouched, as the plains camp
    // does.
    StructureSaltConfig out{-7, -7};
    EXPECT_EQ(getStructureSaltConfig(c.type, c.version, c.biome, &out), c.result);
    EXPECT_EQ(out.step, c.step);
    EXPECT_EQ(out.index, c.index);
}

// As a worked example, the desert pyramid keeps step 4 while its index moves from 3 at version 22
// to 1 at 23 and 19 at 35. The fortress step goes from 5 at version 16 to 7 at version 24.
const SaltCase kSaltCases[] = {
    {"desert_pyramid_v22", ST_DESERT_PYRAMID, 22, desert, 1, 4, 3},
    {"desert_pyramid_v23", ST_DESERT_PYRAMID, 23, desert, 1, 4, 1},
    {"desert_pyramid_v35", ST_DESERT_PYRAMID, 35, desert, 1, 4, 19},
    {"jungle_pyramid_v15_not_yet", ST_JUNGLE_PYRAMID, 15, jungle, 0, 3, 3},
    {"shipwreck_beach_v24", ST_SHIPWRECK, 24, beach, 1, 4, 18},
    {"shipwreck_ocean_v24", ST_SHIPWRECK, 24, ocean, 1, 4, 17},
    {"shipwreck_ocean_v21_same_as_beach", ST_SHIPWRECK, 21, ocean, 1, 4, 6},
    {"outpost_v16_not_yet", ST_OUTPOST, 16, plains, 0, 3, 0},
    {"outpost_v24", ST_OUTPOST, 24, plains, 1, 4, 9},
    {"portal_deep_ocean_v22_is_other", ST_RUINED_PORTAL, 22, deep_ocean, 1, 4, 18},
    {"portal_ocean_v22", ST_RUINED_PORTAL, 22, ocean, 1, 4, 23},
    {"portal_swamp_v35", ST_RUINED_PORTAL, 35, swamp, 1, 4, 34},
    {"portal_jungle_v23", ST_RUINED_PORTAL, 23, jungle, 1, 4, 21},
    {"portal_v21", ST_RUINED_PORTAL, 21, mountains, 1, 4, 5},
    {"portal_v18_not_yet", ST_RUINED_PORTAL, 18, plains, 0, 4, 5},
    {"nether_portal_v21_not_yet", ST_RUINED_PORTAL_NETHER, 21, nether_wastes, 0, 4, 24},
    {"nether_portal_v24", ST_RUINED_PORTAL_NETHER, 24, nether_wastes, 1, 4, 14},
    {"buried_treasure_v22", ST_BURIED_TREASURE, 22, beach, 1, 3, 2},
    {"fortress_v16", ST_FORTRESS, 16, nether_wastes, 1, 5, 0},
    {"fortress_v24", ST_FORTRESS, 24, nether_wastes, 1, 7, 1},
    {"bastion_v19_not_yet", ST_BASTION, 19, nether_wastes, 0, 4, 12},
    {"bastion_v20", ST_BASTION, 20, nether_wastes, 1, 4, 12},
    {"nether_fossil_v19", ST_NETHER_FOSSIL, 19, soul_sand_valley, 1, 7, 1},
    {"end_city_midlands_v16", ST_END_CITY, 16, end_midlands, 1, 3, 0},
    {"end_city_highlands_v16", ST_END_CITY, 16, end_highlands, 1, 3, 1},
    {"end_city_highlands_v22", ST_END_CITY, 22, end_highlands, 1, 4, 11},
    {"stronghold_v21", ST_STRONGHOLD, 21, plains, 1, 5, 0},
    {"stronghold_v35", ST_STRONGHOLD, 35, plains, 1, 4, 37},
    {"camp_forest_v35", ST_ABANDONED_CAMP, 35, forest, 1, 4, 5},
    {"camp_wooded_badlands_v35", ST_ABANDONED_CAMP, 35, wooded_badlands_plateau, 1, 4, 17},
    {"camp_forest_v34_not_yet", ST_ABANDONED_CAMP, 34, forest, 0, 4, 5},
    {"camp_plains_untouched", ST_ABANDONED_CAMP, 35, plains, 0, -7, -7},
};

INSTANTIATE_TEST_SUITE_P(Table, SaltConfig, testing::ValuesIn(kSaltCases),
                         [](const testing::TestParamInfo<SaltCase>& i) { return std::string(i.param.name); });

TEST(SaltConfigErrors, UnsupportedTypesZeroTheRecordAndSaySo) {
    for (int32_t type : {0, 3, 5, 8, 13, 15, 22, 25, 28, -1}) {
        // The record starts nonzero so that zeroing it shows.
        StructureSaltConfig out{9, 9};
        testing::internal::CaptureStderr();
        EXPECT_EQ(getStructureSaltConfig(type, 22, plains, &out), 0) << type;
        const std::string err = testing::internal::GetCapturedStderr();
        // The captured stderr must be exactly this one line, including the type number and the
        // trailing newline.
        EXPECT_EQ(err, "ERR getStructureSaltConfig: unsupported structure type " + std::to_string(type) + "\n");
        EXPECT_EQ(out.step, 0);
        EXPECT_EQ(out.index, 0);
    }
}

// Worked: step 4 with index 3 gives 4 * 10000 + 3 = 40003, and step 7 with index 1 gives 70001.
TEST(SaltConfigErrors, SaltIsIndexPlusTenThousandSteps) {
    EXPECT_EQ(structureSalt({4, 3}), 40003);
    EXPECT_EQ(structureSalt({7, 1}), 70001);
}

}  // namespace

namespace {

// Types without a name are reported by number: no null text reaches the message.
TEST(LootTableCount, UnknownTypesAreReportedByNumber) {
    for (int32_t type : {0, -1, 23, 28, 1000}) {
        testing::internal::CaptureStderr();
        const int32_t n = getLootTableCountForStructure(type, 22);
        const std::string err = testing::internal::GetCapturedStderr();
        // Type 23 is the exception: it counts zero tables and prints nothing, while every other
        // listed type answers -1 with a message.
        if (type == 23) {
            EXPECT_EQ(n, 0);
            EXPECT_EQ(err, "");
            continue;
        }
        EXPECT_EQ(n, -1) << type;
        EXPECT_EQ(err.find("(null)"), std::string::npos) << err;
        EXPECT_NE(err.find(std::to_string(type)), std::string::npos) << err;
    }
}

}  // namespace
