/*
 * Tests the Bedrock level.dat reader on three levels: real game worlds through
 * read_bedrock_level_dat, file-level errors by path, and damaged NBT plus per-field rules through
 * parse_bedrock_level_dat on bytes built in memory. The helpers assemble a file as two
 * little-endian int32 header fields, a version and the NBT length, followed by an NBT root written
 * with LeBytes. root_with always opens the root with a long RandomSeed of 7, so each field case
 * can add tags without tripping the missing-seed error. Every test loops over a table of cases and
 * tags each failure with the case's name or path.
 */
#include "bedrock/level_dat.h"

#include <gtest/gtest.h>

#include <functional>

#include "bedrock_test_support.h"

namespace qm {
namespace {

using test::LeBytes;

// A level.dat: header version 10, the NBT length, the NBT.
std::vector<uint8_t> level_dat(const std::vector<uint8_t>& nbt, std::optional<int32_t> declared = std::nullopt) {
    // When `declared` is given, it replaces the real NBT size in the header. This lets cases claim
    // a negative length, a short length or a length longer than the bytes that follow.
    return LeBytes().i32(10).i32(declared.value_or(static_cast<int32_t>(nbt.size()))).append(nbt).bytes;
}

// Parses in memory with "w" as the world folder, which is the value the defaults case expects for
// world_dir.
Result<LevelInfo> parse(const std::vector<uint8_t>& file) {
    return parse_bedrock_level_dat(std::string_view(reinterpret_cast<const char*>(file.data()), file.size()), "w");
}

// A root compound with RandomSeed 7 and whatever `more` adds.
std::vector<uint8_t> root_with(const std::function<void(LeBytes&)>& more) {
    LeBytes b;
    // Tag id 4 is an NBT long, so the seed is numeric and the parse can succeed.
    b.root().tag(4, "RandomSeed").i64(7);
    more(b);
    // The end tag comes after `more` runs, so every tag that `more` writes lands inside the root
    // compound.
    b.end();
    return b.bytes;
}

TEST(BedrockLevelDat, ReadsTheGamesFiles) {
    struct Case {
        const char* world;
        const char* seed;
        const char* name;
        int spawn_x, spawn_z;
        const char* version;
        int64_t time;
    };
    // Expected values are taken from the game-written fixture worlds.
    const Case cases[] = {
        {"1.18.0-default", "2221503403", "1.18.0", 0, 0, "1.18.0", 6310},
        {"1.17.40-default", "936959279", "1.17.40", 1664, 12, "1.17.40", 1004},
        {"1.16.100-example", "1918065584", "Example World A", 504, 32, "1.16.100", 2485},
    };
    for (const auto& c : cases) {
        // The folder is snapshotted before the read and compared after it, to prove that reading
        // level.dat changes nothing in the world.
        const auto before = test::snapshot(test::bedrock_fixture(c.world));
        auto info = read_bedrock_level_dat(test::bedrock_fixture(c.world) / "level.dat");
        ASSERT_TRUE(info) << info.error();
        EXPECT_EQ(info->seed, c.seed);
        EXPECT_EQ(info->level_name, c.name);
        EXPECT_EQ(info->spawn_x, c.spawn_x);
        EXPECT_EQ(info->spawn_z, c.spawn_z);
        EXPECT_EQ(info->version_name, c.version);
        EXPECT_EQ(info->world_type, "default") << c.world;  // game-written, Generator 1
        EXPECT_EQ(info->world_time, c.time);
        // Day time is world time modulo 24000, so 6310 stays 6310 here.
        EXPECT_EQ(info->day_time, c.time % 24000);
        EXPECT_EQ(info->difficulty, 2);
        EXPECT_TRUE(info->difficulty_saved);
        EXPECT_EQ(info->allow_commands, true);
        EXPECT_FALSE(info->player_x);  // these worlds keep their player in the database
        EXPECT_EQ(info->edition, Edition::Bedrock);
        EXPECT_EQ(info->data_version, 0);
        EXPECT_EQ(info->border_size, 60000000.0);
        // world_dir is the folder that holds level.dat, not the file itself.
        EXPECT_EQ(info->world_dir, test::bedrock_fixture(c.world).string());
        EXPECT_EQ(test::snapshot(test::bedrock_fixture(c.world)), before);
    }
}

TEST(BedrockLevelDat, FileErrors) {
    test::TempDir dir;
    const auto seven = dir / "seven/level.dat";
    // Seven bytes are one short of the 8-byte header, so the read fails before any NBT is reached.
    test::write_file(seven, {1, 2, 3, 4, 5, 6, 7});
    const auto eight = dir / "eight/level.dat";
    // The header is complete and declares a length of 0, so reading the root compound finds no
    // bytes.
    test::write_file(eight, {8, 0, 0, 0, 0, 0, 0, 0});
    struct Case {
        std::filesystem::path path;
        std::string error;
    };
    const Case cases[] = {
        {"", "level.dat has no parent"},
        {"/", "level.dat has no parent"},
        {dir / "missing/level.dat", "Cannot read level.dat: No such file or directory"},
        {seven, "Bedrock level.dat too short"},
        {eight, "failed to fill whole buffer"},
    };
    for (const auto& c : cases) {
        auto info = read_bedrock_level_dat(c.path);
        ASSERT_FALSE(info) << c.path;
        EXPECT_EQ(info.error(), c.error) << c.path;
    }
}

TEST(BedrockLevelDat, DamagedNbt) {
    const auto good = root_with([](LeBytes&) {});
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        std::string error;
    };
    const Case cases[] = {
        {"negative length", level_dat(good, -1), "failed to fill whole buffer"},
        {"length cuts the root", level_dat(good, static_cast<int32_t>(good.size()) - 1),
         "failed to fill whole buffer"},
        {"not a compound", level_dat(LeBytes().u8(9).str("").u8(1).i32(0).bytes),
         "Expected root TAG_Compound (10), got 9"},
        {"unknown tag", level_dat(LeBytes().root().tag(99, "x").end().bytes), "Unknown NBT tag id: 99"},
        {"empty root", level_dat(LeBytes().root().end().bytes), "Missing RandomSeed in Bedrock level.dat"},
        {"seed as text", level_dat(LeBytes().root().tag(8, "RandomSeed").str("5").end().bytes),
         "Missing RandomSeed in Bedrock level.dat"},
    };
    for (const auto& c : cases) {
        auto info = parse(c.file);
        ASSERT_FALSE(info) << c.what;
        EXPECT_EQ(info.error(), c.error) << c.what;
    }
    // A declared length past the end of the file reads up to the end.
    EXPECT_TRUE(parse(level_dat(good, 100000)));
}

TEST(BedrockLevelDat, FieldRules) {
    struct Case {
        const char* what;
        std::function<void(LeBytes&)> more;
        std::function<void(const LevelInfo&)> check;
    };
    // Each case adds tags after the seed. For example, a long Time of 50000 gives day_time 2000,
    // and an int Time of -25000 gives day_time -1000 because the remainder keeps its sign.
    const std::vector<Case> cases = {
        {"defaults", [](LeBytes&) {},
         [](const LevelInfo& i) {
             EXPECT_EQ(i.seed, "7");
             EXPECT_EQ(i.level_name, "Unknown World");
             EXPECT_EQ(i.difficulty, 2);
             EXPECT_FALSE(i.difficulty_saved);  // the default, not the save's
             // With no version list, version_name falls back to the storage version, which
             // defaults to 0.
             EXPECT_EQ(i.version_name, "Bedrock (storage v0)");
             EXPECT_EQ(i.world_type, "default");
             EXPECT_FALSE(i.world_time);
             EXPECT_FALSE(i.day_time);
             EXPECT_FALSE(i.allow_commands);
             EXPECT_FALSE(i.player_dimension);
             EXPECT_EQ(i.world_dir, "w");
         }},
        {"version list of five", [](LeBytes& b) { b.tag(9, "lastOpenedWithVersion").u8(3).i32(5).i32(1).i32(21).i32(50).i32(7).i32(0); },
         [](const LevelInfo& i) { EXPECT_EQ(i.version_name, "1.21.50"); }},
        {"short version list", [](LeBytes& b) {
             // A list of only two ints is too short to name a version, so StorageVersion 10
             // decides the name instead.
             b.tag(9, "lastOpenedWithVersion").u8(3).i32(2).i32(1).i32(21);
             b.tag(3, "StorageVersion").i32(10);
         },
         [](const LevelInfo& i) { EXPECT_EQ(i.version_name, "Bedrock (storage v10)"); }},
        {"limited", [](LeBytes& b) { b.tag(8, "FlatWorldLayers").str("").tag(10, "limitedWorldOriginPoint").end(); },
         [](const LevelInfo& i) { EXPECT_EQ(i.world_type, "limited"); }},
        {"flat layers without a generator", [](LeBytes& b) { b.tag(8, "FlatWorldLayers").str("x").tag(3, "limitedWorldOriginPoint").i32(0); },
         [](const LevelInfo& i) { EXPECT_EQ(i.world_type, "flat"); }},
        {"generator decides", [](LeBytes& b) { b.tag(8, "FlatWorldLayers").str("null\n").tag(3, "Generator").i32(1); },
         [](const LevelInfo& i) { EXPECT_EQ(i.world_type, "default"); }},
        {"flat generator", [](LeBytes& b) { b.tag(3, "Generator").i32(2); },
         [](const LevelInfo& i) { EXPECT_EQ(i.world_type, "flat"); }},
        {"player", [](LeBytes& b) {
             // Pos is a list of floats (element tag 5) holding three entries, and DimensionId 1
             // maps to the nether.
             b.tag(10, "Player").tag(9, "Pos").u8(5).i32(3).f32(1.5f).f32(64.0f).f32(-2.25f).tag(3, "DimensionId").i32(1).end();
         },
         [](const LevelInfo& i) {
             EXPECT_EQ(i.player_x, 1.5);
             EXPECT_EQ(i.player_y, 64.0);
             EXPECT_EQ(i.player_z, -2.25);
             EXPECT_EQ(i.player_dimension, "minecraft:the_nether");
         }},
        {"player with two coordinates", [](LeBytes& b) { b.tag(10, "Player").tag(9, "Pos").u8(5).i32(2).f32(1).f32(2).end(); },
         [](const LevelInfo& i) { EXPECT_FALSE(i.player_x); EXPECT_FALSE(i.player_dimension); }},
        {"player in the end by Dimension", [](LeBytes& b) {
             // Pos is a list of ints (element tag 3): the coordinates come out as 0.0, while the
             // byte Dimension of 2 still names the end.
             b.tag(10, "Player").tag(9, "Pos").u8(3).i32(3).i32(1).i32(2).i32(3).tag(1, "Dimension").u8(2).end();
         },
         [](const LevelInfo& i) {
             EXPECT_EQ(i.player_x, 0.0);  // not Floats
             EXPECT_EQ(i.player_dimension, "minecraft:the_end");
         }},
        {"time", [](LeBytes& b) { b.tag(4, "Time").i64(50000); },
         [](const LevelInfo& i) { EXPECT_EQ(i.day_time, 2000); EXPECT_EQ(i.world_time, 50000); }},
        {"negative time", [](LeBytes& b) { b.tag(3, "Time").i32(-25000); },
         [](const LevelInfo& i) { EXPECT_EQ(i.day_time, -1000); }},
        {"commands as byte 0", [](LeBytes& b) { b.tag(1, "commandsEnabled").u8(0); },
         [](const LevelInfo& i) { EXPECT_EQ(i.allow_commands, false); }},
        {"commands as long", [](LeBytes& b) { b.tag(4, "commandsEnabled").i64(1); },
         [](const LevelInfo& i) { EXPECT_FALSE(i.allow_commands); }},
        {"spawn as long is ignored", [](LeBytes& b) { b.tag(4, "SpawnX").i64(5).tag(2, "SpawnZ").i16(-9).tag(1, "Difficulty").u8(3); },
         [](const LevelInfo& i) {
             // SpawnX given as a long is ignored and stays 0, while SpawnZ given as a short is
             // accepted.
             EXPECT_EQ(i.spawn_x, 0);
             EXPECT_EQ(i.spawn_z, -9);
             EXPECT_EQ(i.difficulty, 3);
             // Any saved Difficulty marks difficulty_saved, unlike the defaults case.
             EXPECT_TRUE(i.difficulty_saved);
         }},
    };
    for (const auto& c : cases) {
        auto info = parse(level_dat(root_with(c.more)));
        ASSERT_TRUE(info) << c.what << ": " << info.error();
        // The trace is set up before `check` runs, so failures inside the check lambda name their
        // case.
        SCOPED_TRACE(c.what);
        c.check(*info);
    }
    // A seed stored as an int is printed as a signed decimal.
    auto negative = parse(level_dat(LeBytes().root().tag(3, "RandomSeed").i32(-5).end().bytes));
    ASSERT_TRUE(negative);
    EXPECT_EQ(negative->seed, "-5");
}

}  // namespace
}  // namespace qm
