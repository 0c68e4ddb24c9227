#include "bedrock/bedrock_commands.h"

#include <gtest/gtest.h>

#include "bedrock_test_support.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

struct BedrockCommands : ::testing::Test {
    test::TempDir dir;
    BedrockDbCache cache;
    BedrockCommands() { cache.shadow_root = dir / "shadows"; }
};

TEST_F(BedrockCommands, ReadingLevelDatOpensTheDatabaseForTheRegionsAndBlocks) {
    const fs::path w = test::copy_fixture("flat-game-db", dir.path());
    // flat-game-db holds a database only: give it a level.dat.
    const auto nbt = test::LeBytes().root().tag(4, "RandomSeed").i64(-3).tag(3, "Generator").i32(2).end().bytes;
    test::write_file(w / "level.dat", test::LeBytes().i32(10).i32(static_cast<int32_t>(nbt.size())).append(nbt).bytes);
    const std::string world = w.string();

    // Before any level.dat read, the block lookup finds no database.
    EXPECT_TRUE(bedrock_block_at_command(cache, world, "overworld", false, std::nullopt, 0, 0).value().is_null());

    auto info = bedrock_read_level_dat_command(w / "level.dat", cache);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->seed, "-3");
    EXPECT_EQ(info->world_type, "flat");
    EXPECT_EQ(info->world_dir, world);

    EXPECT_EQ(bedrock_list_regions_command(cache, world, "overworld")->dump(), "[[-1,-1],[-1,0],[0,-1],[0,0]]");
    EXPECT_EQ(bedrock_list_regions_command(cache, world, "nether").value(), Json::array());

    // Block (-1, -1): chunk (-1, -1), column 255; the flat world's grass at y 3.
    EXPECT_EQ(bedrock_block_at_command(cache, world, "overworld", false, std::nullopt, -1, -1).value().dump(),
              R"({"blockName":"grass_block","inhabitedTime":null,"blockY":3})");
    EXPECT_EQ(bedrock_block_at_command(cache, world, "overworld", true, 1, 5, 17).value().dump(),
              R"({"blockName":"dirt","inhabitedTime":null,"blockY":1})");
    // Nothing below the floor, and no nether.
    EXPECT_EQ(bedrock_block_at_command(cache, world, "overworld", false, -5, 0, 0).value().dump(),
              R"({"blockName":null,"inhabitedTime":null})");
    EXPECT_EQ(bedrock_block_at_command(cache, world, "nether", false, std::nullopt, 0, 0).value().dump(),
              R"({"blockName":null,"inhabitedTime":null})");
    // Another spelling of the folder (a trailing separator, "/.") reaches the same open database.
    EXPECT_EQ(bedrock_list_regions_command(cache, world + "/", "overworld")->dump(), "[[-1,-1],[-1,0],[0,-1],[0,0]]");
    EXPECT_EQ(cache.db_for(world + "/./."), cache.db_for(world));
    EXPECT_FALSE(bedrock_block_at_command(cache, world, "overworld", false, std::nullopt, 0, 0).value().is_null());
}

TEST_F(BedrockCommands, AnotherWorldReplacesTheOpenOne) {
    const fs::path a = test::copy_fixture("1.16.100-example", dir.path());
    const fs::path b = test::copy_fixture("1.17.40-default", dir.path());
    const auto a_before = test::snapshot(a);
    const auto b_before = test::snapshot(b);
    ASSERT_TRUE(bedrock_read_level_dat_command(a / "level.dat", cache));
    EXPECT_EQ(bedrock_list_regions_command(cache, a.string(), "overworld")->dump(), "[[0,0],[1,0]]");
    ASSERT_TRUE(bedrock_read_level_dat_command(b / "level.dat", cache));
    EXPECT_TRUE(bedrock_block_at_command(cache, a.string(), "overworld", false, std::nullopt, 0, 0).value().is_null());
    EXPECT_EQ(bedrock_list_regions_command(cache, b.string(), "overworld")->size(), 7u);
    EXPECT_EQ(bedrock_block_at_command(cache, b.string(), "overworld", false, std::nullopt, 3, 3).value().dump(),
              R"({"blockName":"water","inhabitedTime":null,"blockY":62})");
    // Neither world changed, the one still open (whose log LevelDB replays) included.
    EXPECT_EQ(test::snapshot(a), a_before);
    EXPECT_EQ(test::snapshot(b), b_before);
    cache.release();
    EXPECT_EQ(test::snapshot(b), b_before);
    EXPECT_TRUE(fs::is_empty(dir / "shadows"));
}

TEST_F(BedrockCommands, ListingAWorldNotOpenedYetOpensItsDatabase) {
    const fs::path a = test::copy_fixture("1.16.100-example", dir.path());
    const fs::path b = test::copy_fixture("1.17.40-default", dir.path());
    const auto a_before = test::snapshot(a);
    // No level.dat was read: the list opens the world's database instead of answering [].
    EXPECT_EQ(bedrock_list_regions_command(cache, a.string(), "overworld")->dump(), "[[0,0],[1,0]]");
    ASSERT_TRUE(cache.db_for(a.string()));
    // Another world's list opens that world in its place, and back again.
    EXPECT_EQ(bedrock_list_regions_command(cache, b.string(), "overworld")->size(), 7u);
    EXPECT_FALSE(cache.db_for(a.string()));
    EXPECT_EQ(bedrock_list_regions_command(cache, a.string(), "overworld")->dump(), "[[0,0],[1,0]]");
    // A folder without a database says so, and the open world stays open.
    const fs::path none = dir / "no-world";
    fs::create_directories(none);
    auto missing = bedrock_list_regions_command(cache, none.string(), "overworld");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().find("CURRENT"), std::string::npos) << missing.error();
    EXPECT_TRUE(fs::is_empty(none));
    EXPECT_TRUE(cache.db_for(a.string()));
    cache.release();
    EXPECT_EQ(test::snapshot(a), a_before);
}

// A copy of the small fixture world whose database LevelDB cannot open, damaged one way.
struct DamagedDatabase {
    const char* name;
    void (*damage)(const fs::path& db);
};

void write_text(const fs::path& file, const std::string& text) {
    test::write_file(file, std::vector<uint8_t>(text.begin(), text.end()));
}

const DamagedDatabase kDamagedDatabases[] = {
    {"GarbageManifest",
     [](const fs::path& db) {
         std::vector<uint8_t> junk(4096);
         for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 131 + 7);
         test::write_file(db / "MANIFEST-000022", junk);
     }},
    {"TruncatedManifest",
     [](const fs::path& db) { fs::resize_file(db / "MANIFEST-000022", fs::file_size(db / "MANIFEST-000022") / 2); }},
    {"EmptyManifest", [](const fs::path& db) { fs::resize_file(db / "MANIFEST-000022", 0); }},
    {"CurrentNamesAFileOutsideTheDatabase", [](const fs::path& db) { write_text(db / "CURRENT", "../../../../etc/passwd\n"); }},
    {"CurrentNamesAFolder",
     [](const fs::path& db) {
         fs::create_directories(db / "MANIFEST-000050");
         write_text(db / "CURRENT", "MANIFEST-000050\n");
     }},
    {"CurrentNamesAMissingManifest", [](const fs::path& db) { write_text(db / "CURRENT", "MANIFEST-000009\n"); }},
    {"CurrentWithoutLineEnd", [](const fs::path& db) { write_text(db / "CURRENT", "MANIFEST-000022"); }},
};

struct BedrockDamagedDatabase : BedrockCommands, ::testing::WithParamInterface<DamagedDatabase> {};

TEST_P(BedrockDamagedDatabase, TheWorldsCommandsAnswerTheOpenError) {
    const fs::path w = test::copy_fixture("1.16.100-example", dir.path());
    GetParam().damage(w / "db");
    const auto before = test::snapshot(w);

    auto info = bedrock_read_level_dat_command(w / "level.dat", cache);
    ASSERT_FALSE(info) << "a summary for a database that cannot open";
    const std::string error = info.error();
    EXPECT_EQ(error.rfind("LevelDB open failed: ", 0), 0u) << error;
    EXPECT_GT(error.size(), std::string("LevelDB open failed: ").size());
    // The text names the world's files, never the private copy the program opened.
    EXPECT_EQ(error.find((dir / "shadows").string()), std::string::npos) << error;
    EXPECT_FALSE(cache.current());

    // The region list says why instead of an empty map, without trying the open again.
    auto regions = bedrock_list_regions_command(cache, w.string(), "overworld");
    ASSERT_FALSE(regions);
    EXPECT_EQ(regions.error(), error);

    // Nothing of the world was changed, and no private copy is left behind.
    EXPECT_EQ(test::snapshot(w), before);
    EXPECT_TRUE(!fs::exists(dir / "shadows") || fs::is_empty(dir / "shadows"));
}

INSTANTIATE_TEST_SUITE_P(Copies, BedrockDamagedDatabase, ::testing::ValuesIn(kDamagedDatabases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BedrockCommands, RepairedDatabaseOpensAndForgetsItsFailure) {
    const fs::path w = test::copy_fixture("1.16.100-example", dir.path());
    const fs::path manifest = w / "db" / "MANIFEST-000022";
    const fs::path kept = dir / "manifest-copy";
    fs::copy_file(manifest, kept);
    fs::resize_file(manifest, 0);
    ASSERT_FALSE(bedrock_read_level_dat_command(w / "level.dat", cache));
    ASSERT_FALSE(bedrock_list_regions_command(cache, w.string(), "overworld"));

    fs::copy_file(kept, manifest, fs::copy_options::overwrite_existing);
    auto info = bedrock_read_level_dat_command(w / "level.dat", cache);
    ASSERT_TRUE(info) << info.error();
    EXPECT_EQ(info->level_name, "Example World A");
    EXPECT_EQ(bedrock_list_regions_command(cache, w.string(), "overworld")->dump(), "[[0,0],[1,0]]");

    auto missing = bedrock_read_level_dat_command(dir / "nowhere" / "level.dat", cache);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().rfind("Cannot read level.dat: ", 0), 0u);
}

}  // namespace
}  // namespace qm
