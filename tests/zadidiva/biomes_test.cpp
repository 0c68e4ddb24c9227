/*
 * Tests the biome tables against fixed cases: names by version, mutation and similarity relations,
 * membership and existence by version, ocean, snow and badlands predicates, depth and scale
 * values, the beta climate lookup and the climate bound tables. Each check compares one function's
 * result with a value written into the test, often in loops over every id from 0 to 255, or beyond
 * that range on both sides.
 */
#include <gtest/gtest.h>

#include <string>

#include "zadidiva/biomes.h"

namespace {

TEST(BiomeNames, NamesAndLaterNames) {
    struct Case {
        int version, id;
        const char* name;
    } cases[] = {
        {21, 12, "snowy_tundra"}, {22, 12, "snowy_plains"}, {21, 3, "mountains"}, {22, 3, "windswept_hills"},
        {22, 163, "windswept_savanna"}, {35, 188, "dappled_forest"}, {1, 0, "ocean"}, {22, 0, "ocean"},
    };
    // Some ids get a later name from version 22 on (12 and 3 here), while ocean keeps its name at
    // every version tried.
    for (const Case& c : cases) {
        const char* n = biomeNameForVersion(c.version, c.id);
        ASSERT_NE(n, nullptr) << c.id;
        EXPECT_EQ(std::string(n), c.name);
    }
    // Negative ids, ids above the table and gaps in it (54, 128, 176, 189) give nullptr rather
    // than a name.
    for (int id : {176, 189, -1, 54, 128, 1000}) EXPECT_EQ(biomeIdName(id), nullptr) << id;
}

TEST(BiomeRelations, SpecTable) {
    // The result depends on the version as well as the id, and -1 means there is no mutated form.
    EXPECT_EQ(mutatedBiomeOf(12, 27), 156);
    EXPECT_EQ(mutatedBiomeOf(14, 27), 155);
    EXPECT_EQ(mutatedBiomeOf(13, 28), -1);
    EXPECT_EQ(mutatedBiomeOf(14, 28), 156);
    EXPECT_EQ(mutatedBiomeOf(20, 0), -1);
    struct Alike {
        int v, a, b, expected;
    } alike[] = {
        {18, 38, 37, 0}, {18, 37, 38, 1}, {19, 38, 39, 1}, {19, 37, 38, 0}, {22, 177, 178, 1},
        {10, 4, 18, 1},  {10, 4, 5, 0},   {18, 39, 38, 1}, {18, 38, 38, 1},
    };
    // biomesAlike is not symmetric: at version 18, (38, 37) gives 0 while (37, 38) gives 1. An id
    // is always alike with itself.
    for (const Alike& c : alike) EXPECT_EQ(biomesAlike(c.v, c.a, c.b), c.expected) << c.v << " " << c.a << " " << c.b;
    // The category of a biome can move between versions: 38 is in 37 at version 18 and in 39 at
    // version 19. -1 means no category.
    EXPECT_EQ(biomeCategoryOf(18, 38), 37);
    EXPECT_EQ(biomeCategoryOf(19, 38), 39);
    EXPECT_EQ(biomeCategoryOf(20, 168), 21);
    EXPECT_EQ(biomeCategoryOf(20, 40), -1);
}

TEST(BiomeSets, OverworldMembershipByVersion) {
    struct Case {
        int v, id, expected;
    } cases[] = {
        {12, 155, 0}, {14, 155, 1}, {15, 10, 0}, {16, 10, 1}, {21, 174, 0}, {22, 174, 1}, {22, 183, 0},
        {23, 183, 1}, {35, 47, 0},  {9, 20, 1},  {10, 20, 0}, {2, 8, 0},    {2, 7, 1},    {1, 53, 1},
        {0, 53, 1},   {35, -1, 0},  {35, 100, 0}, {35, 300, 0},
    };
    // Ids added in later versions only count from their version on, and ids 100, 300 and -1 never
    // do.
    for (const Case& c : cases) EXPECT_EQ(biomeInOverworld(c.v, c.id), c.expected) << c.v << " " << c.id;

    int count = 0;
    // Summing the 0/1 results over every id from 0 to 255 counts the overworld set for version 22:
    // 50 biomes.
    for (int id = 0; id < 256; id++) count += biomeInOverworld(22, id);
    EXPECT_EQ(count, 50);
}

TEST(BiomeSets, ExistenceByVersion) {
    int count = 0;
    // At version 35, 67 of the ids from 0 to 255 exist.
    for (int id = 0; id < 256; id++) count += isBiomeInVersion(35, id);
    EXPECT_EQ(count, 67);
    for (int id = 0; id <= 8; id++) EXPECT_EQ(isBiomeInVersion(2, id), 1);
    EXPECT_EQ(isBiomeInVersion(2, 9), 0);
    EXPECT_EQ(isBiomeInVersion(21, 175), 1);
    EXPECT_EQ(isBiomeInVersion(22, 13), 0);
    EXPECT_EQ(isBiomeInVersion(12, 127), 1);
    EXPECT_EQ(isBiomeInVersion(22, 127), 0);
}

TEST(BiomePredicates, OceansSnowAndBadlands) {
    // The range runs past 0 to 255 on both sides so that out-of-range ids are also checked to be
    // rejected. Shallow ocean is defined as ocean and not deep.
    for (int id = -5; id < 260; id++) {
        bool ocean = id == 0 || id == 10 || id == 24 || (id >= 44 && id <= 50);
        bool deep = id == 24 || (id >= 47 && id <= 50);
        EXPECT_EQ(isOceanBiome(id), ocean ? 1 : 0) << id;
        EXPECT_EQ(isDeepOceanBiome(id), deep ? 1 : 0) << id;
        EXPECT_EQ(isShallowOceanBiome(id), (ocean && !deep) ? 1 : 0) << id;
    }
    EXPECT_EQ(isSnowyBiome(158), 1);
    EXPECT_EQ(isSnowyBiome(14), 0);
    EXPECT_EQ(isBadlandsBiome(167), 1);
    EXPECT_EQ(isBadlandsBiome(36), 0);
}

TEST(BiomeDepthScale, KnownAndUnknownIds) {
    double d = 9, s = 9;
    int32_t t = 9;
    // For a known id the call returns 1 and fills every output it is given.
    EXPECT_EQ(biomeDepthScale(7, &d, &s, &t), 1);
    EXPECT_EQ(d, -0.5);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(t, 60);
    // Null output pointers are allowed for the values not wanted.
    EXPECT_EQ(biomeDepthScale(164, &d, nullptr, nullptr), 1);
    EXPECT_EQ(d, 1.05);
    d = 9;
    // An id without data returns 0 and leaves the output untouched, so d keeps the 9.
    EXPECT_EQ(biomeDepthScale(8, &d, &s, &t), 0);
    EXPECT_EQ(d, 9);
}

TEST(BetaClimate, LookupCorners) {
    // The two inputs run from 0 to 1; with the first at 0, every value of the second in the loop
    // below still gives 12.
    EXPECT_EQ(betaBiomeFromClimate(0, 0), 12);
    EXPECT_EQ(betaBiomeFromClimate(1, 1), 52);
    EXPECT_EQ(betaBiomeFromClimate(1, 0), 2);
    for (int j = 0; j < 64; j++) EXPECT_EQ(betaBiomeFromClimate(0, j / 63.0f), 12);
}

TEST(ClimateBounds, ByVersionBand) {
    // Version 15 has no table and gives nullptr. The others return a table read by row and then by
    // column.
    EXPECT_EQ(climateParameterBounds(15), nullptr);
    ASSERT_NE(climateParameterBounds(1), nullptr);
    EXPECT_EQ(climateParameterBounds(1)[1][1], 10000);
    ASSERT_NE(climateParameterBounds(22), nullptr);
    EXPECT_EQ(climateParameterBounds(30)[2][0], -10500);
}

}  // namespace
