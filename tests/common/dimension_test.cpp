/*
 * Checks that every dimension converts to each of its names and codes and back, and what each
 * converter returns for text or numbers naming no dimension. The first test walks kRows by index
 * beside kAllDimensions, so both must list dimensions in the same order. The second test shows the
 * fallbacks differ: parse_dimension and dimension_of_folder give nullopt, while the others give
 * Overworld or code 0.
 */
#include "common/dimension.h"

#include <gtest/gtest.h>

#include <optional>
#include <string_view>

namespace qm {
namespace {

// Every name and number of each dimension, as commands, files, the game, the Bedrock database
// and the world-generation library write them.
struct DimensionRow {
    Dimension dimension;
    std::string_view name;
    std::string_view game_id;
    std::string_view folder;
    std::string_view legacy_folder;
    // The two numbering schemes differ: Nether is 1 here but -1 as a generator code, and End is 2
    // against 1.
    std::int32_t bedrock_code;
    std::int32_t generator_code;
};

// Row order must match kAllDimensions, since the test compares them position by position.
constexpr DimensionRow kRows[] = {
    {Dimension::Overworld, "overworld", "minecraft:overworld", "overworld", "", 0, 0},
    {Dimension::Nether, "nether", "minecraft:the_nether", "the_nether", "DIM-1", 1, -1},
    {Dimension::End, "end", "minecraft:the_end", "the_end", "DIM1", 2, 1},
};

TEST(Dimension, EveryMappingOfEveryDimensionGoesThereAndBack) {
    ASSERT_EQ(std::size(kAllDimensions), std::size(kRows));
    for (std::size_t i = 0; i < std::size(kRows); ++i) {
        const DimensionRow& r = kRows[i];
        SCOPED_TRACE(r.name);
        EXPECT_EQ(kAllDimensions[i], r.dimension);

        EXPECT_EQ(dimension_name(r.dimension), r.name);
        EXPECT_EQ(parse_dimension(r.name), r.dimension);
        EXPECT_EQ(dimension_or_overworld(r.name), r.dimension);

        EXPECT_EQ(dimension_game_id(r.dimension), r.game_id);
        EXPECT_EQ(dimension_of_game_id(r.game_id), r.dimension);
        // Ten is the length of the "minecraft:" prefix, so "minecraft:the_end" becomes "the_end".
        EXPECT_EQ(dimension_of_game_id(r.game_id.substr(10)), r.dimension);  // without "minecraft:"

        EXPECT_EQ(dimension_folder(r.dimension), r.folder);
        EXPECT_EQ(legacy_dimension_folder(r.dimension), r.legacy_folder);
        // Overworld has an empty legacy folder, and its folder name "overworld" maps to nullopt,
        // so folder lookups are checked only for the other two.
        if (r.dimension != Dimension::Overworld) {
            EXPECT_EQ(dimension_of_folder(r.folder), r.dimension);
            EXPECT_EQ(dimension_of_folder(r.legacy_folder), r.dimension);
        }

        EXPECT_EQ(bedrock_dimension_code(r.dimension), r.bedrock_code);
        EXPECT_EQ(bedrock_dimension_code(r.name), r.bedrock_code);
        EXPECT_EQ(dimension_of_bedrock_code(r.bedrock_code), r.dimension);

        EXPECT_EQ(generator_dimension_code(r.dimension), r.generator_code);
        EXPECT_EQ(generator_dimension_code(r.name), r.generator_code);
        EXPECT_EQ(dimension_of_generator_code(r.generator_code), r.dimension);
        // Java dimension numbers are expected to equal the generator codes.
        EXPECT_EQ(dimension_of_java_dimension_number(r.generator_code), r.dimension);
        EXPECT_EQ(game_id_of_java_dimension_number(r.generator_code), r.game_id);
    }
}

// What each reader makes of a name or number that stands for no dimension.
TEST(Dimension, UnknownNamesAndNumbersFallBackAsEachReaderExpects) {
    // Each entry is a near miss: wrong case, a folder name, a namespaced id, a trailing space and
    // a legacy folder, none of them a command name.
    for (std::string_view text : {"", "Nether", "the_nether", "minecraft:nether", "overworld ", "DIM-1"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parse_dimension(text), std::nullopt);
        EXPECT_EQ(dimension_or_overworld(text), Dimension::Overworld);
        // Code 0 is Overworld's in both numbering schemes, so an unknown name reads as the
        // Overworld.
        EXPECT_EQ(bedrock_dimension_code(text), 0);
        EXPECT_EQ(generator_dimension_code(text), 0);
    }
    // Another namespace, or a folder name, is no game id of the nether or the end.
    for (std::string_view id : {"other:the_nether", "DIM1", "nether", "minecraft:", "the_end_"}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(dimension_of_game_id(id), Dimension::Overworld);
    }
    EXPECT_EQ(dimension_of_folder("overworld"), std::nullopt);
    EXPECT_EQ(dimension_of_folder("DIM2"), std::nullopt);
    // -2 and 2 lie just outside the generator range of -1 to 1.
    for (std::int32_t n : {-2, 2, 3, 100, -100}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(dimension_of_generator_code(n), Dimension::Overworld);
        EXPECT_EQ(dimension_of_java_dimension_number(n), Dimension::Overworld);
        EXPECT_EQ(game_id_of_java_dimension_number(n), "minecraft:overworld");
    }
    // -1 and 3 lie just outside Bedrock's range of 0 to 2.
    EXPECT_EQ(dimension_of_bedrock_code(-1), Dimension::Overworld);
    EXPECT_EQ(dimension_of_bedrock_code(3), Dimension::Overworld);
}

}  // namespace
}  // namespace qm
