/*
 * Tests the reading of a Java world's level.dat into a LevelInfo summary and into JSON. Fixture
 * worlds are compared with stored JSON files. Hand-made worlds, written as gzip NBT into a
 * temporary folder, cover the DataVersion bands in which seed, spawn, day time, game rules and
 * players come from different tags or from side files under data/minecraft, players/data and
 * playerdata. Further tests pin the error texts, the version-name and world-type tables, small NBT
 * and text helpers, the auto-load argument and command, and the seam that hands Bedrock worlds to
 * a separate branch.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <sstream>

#include "world/format_guard.h"
#include "world/java_level_dat.h"
#include "world/world_commands.h"
#include "world_test_support.h"
#include "../support/case_name.h"

namespace qm {
namespace {

using test::Bytes;
using test::NbtWriter;
using test::TempDir;
namespace fs = std::filesystem;

// Reads level_<version>.json from the test data folder. Trailing newlines are stripped because
// dump() ends without one. The first @WORLD@ (seven characters) is then replaced with the world
// folder, since worldDir is an absolute path that differs between checkouts. Only the first
// occurrence is replaced.
std::string expected_json(const std::string& version, const fs::path& world) {
    std::ifstream in(fs::path(QM_WORLD_TEST_DATA) / ("level_" + version + ".json"));
    std::stringstream ss;
    ss << in.rdbuf();
    std::string text = ss.str();
    while (!text.empty() && text.back() == '\n') text.pop_back();
    const auto at = text.find("@WORLD@");
    if (at != std::string::npos) text.replace(at, 7, world.string());
    return text;
}

class FixtureSummary : public ::testing::TestWithParam<const char*> {};

TEST_P(FixtureSummary, ExactJson) {
    const fs::path world = test::java_fixture(std::string(GetParam()) + "-default");
    auto r = read_level_dat_command((world / "level.dat").string());
    ASSERT_TRUE(r.ok()) << r.error();
    // Each fixture summary must match its stored JSON exactly, including key order and number
    // forms.
    EXPECT_EQ(r.value().dump(), expected_json(GetParam(), world));
}

INSTANTIATE_TEST_SUITE_P(Worlds, FixtureSummary, ::testing::Values("1.14.4", "1.16.5", "1.17.1", "1.18.1"),
                         [](const auto& info) { return test::case_name(std::string("java ") + info.param); });

TEST(FixtureSummary, KnownValuesOf118) {
    auto r = read_java_level_dat(test::java_fixture("1.18.1-default") / "level.dat");
    ASSERT_TRUE(r.ok()) << r.error();
    // The seed is kept as text, so the full signed 64-bit range survives.
    const LevelInfo& i = r.value();
    EXPECT_EQ(i.seed, "8611159317257361621");
    EXPECT_EQ(i.data_version, 2865);
    EXPECT_EQ(i.version_name, "1.18.1");
    EXPECT_EQ(i.level_name, "World");
    EXPECT_EQ(i.world_type, "default");
    EXPECT_EQ(i.border_size, 59999968.0);
    ASSERT_EQ(i.players.size(), 1u);
    EXPECT_EQ(i.players[0].uuid, "58f6356e-b30c-4811-8bfc-d72a9ee99e73");
}

// --- Hand-made worlds of each DataVersion band -------------------------------

struct World {
    TempDir dir;
    fs::path level() const { return dir / "level.dat"; }
    void put(const std::string& rel, const NbtWriter& w) const { test::write_gzip_nbt(dir / rel, w.bytes); }
};

// pos becomes the player's Pos double list. extra is optional, and the default empty function is
// skipped by the if.
NbtWriter player_file(std::vector<double> pos, const std::function<void(NbtWriter&)>& extra = {}) {
    NbtWriter w;
    w.root().double_list("Pos", pos);
    if (extra) extra(w);
    w.end();
    return w;
}

TEST(JavaLevelDat, OldBandSeedAndGeneratorInData) {
    World w;
    NbtWriter l;
    l.root()
        .compound("Data")
        .int_("DataVersion", 1343)
        .int_("RandomSeed", -1)  // an Int seed is sign-extended
        .string_("generatorName", "flat")
        .int_("SpawnX", 10)
        .int_("SpawnZ", -20)
        .long_("DayTime", 30000)
        .long_("Time", 999)
        .compound("GameRules")
        .string_("doFireTick", "false")
        .byte_("ignored", 1)
        .end()
        .compound("Player")
        .double_list("Pos", {1.5, 64, -2.5})
        .int_("Dimension", -1)
        .int_("SpawnX", 7)
        .int_("SpawnY", 70)
        .int_("SpawnZ", 8)
        .end()
        .end()
        .end();
    w.put("level.dat", l);
    auto r = read_java_level_dat(w.level());
    ASSERT_TRUE(r.ok()) << r.error();
    // DataVersion 1343 gives "pre-1.16". The Int seed -1 gives "-1". With no LevelName the name is
    // "Unknown World". DayTime 30000 becomes 6000 (30000 - 24000). Dimension -1 becomes the
    // nether. The Player compound becomes the only, host, player with an empty uuid. The Byte game
    // rule is dropped, and with no Difficulty tag the difficulty is 2 and difficultySaved is
    // false.
    const std::string expect =
        R"({"seed":"-1","dataVersion":1343,"versionName":"pre-1.16","levelName":"Unknown World","worldType":"flat",)"
        R"("spawnX":10,"spawnZ":-20,"spawnChunkRadius":null,"playerX":1.5,"playerY":64.0,"playerZ":-2.5,)"
        R"("playerDimension":"minecraft:the_nether","dayTime":6000,"worldDir":")" +
        w.dir.path().string() +
        R"(","difficulty":2,"worldTime":999,"edition":"java","players":[{"uuid":"","name":"","x":1.5,"y":64.0,)"
        R"("z":-2.5,"dimension":"minecraft:the_nether","isHost":true,"respawnX":7,"respawnY":70,"respawnZ":8}],)"
        R"("serverBrands":[],"borderCenterX":0.0,"borderCenterZ":0.0,"borderSize":60000000.0,)"
        R"("gameRules":{"doFireTick":"false"},"difficultySaved":false})";
    std::string out;
    // write_level_info_json appends to out and produces the same text as dump() of the command
    // result.
    write_level_info_json(r.value(), out);
    EXPECT_EQ(out, expect);
}

TEST(JavaLevelDat, MiddleBandWorldGenSettings) {
    World w;
    NbtWriter l;
    // 4334 is the last DataVersion in this file that takes its seed from WorldGenSettings inside
    // level.dat; from 4335 a side file is required.
    l.root()
        .compound("Data")
        .int_("DataVersion", 4334)
        .string_("LevelName", "Mid")
        .compound("WorldGenSettings")
        .long_("seed", 123456789012345LL)
        .compound("dimensions")
        .compound("minecraft:overworld")
        .compound("generator")
        .compound("settings")
        .end()
        .end()
        .end()
        .end()
        .end()
        .compound("spawn")
        .int_array("pos", {5, 70, 6})
        .end()
        .int_("SpawnX", 100)
        .int_("SpawnZ", 100)
        .int_("singleplayer_uuid", 0)  // not an int array: no host
        .byte_("allowCommands", 1)
        .byte_("Difficulty", 3)
        .tag(9, "ServerBrands")
        .u8(8)
        .i32(2)
        .str("vanilla")
        .str("fabric")
        .double_("BorderCenterX", 12.5)
        .float_("BorderSize", 1000.0f)
        .compound("Version")
        .string_("Name", "Custom Name")
        .end()
        .end()
        .end();
    w.put("level.dat", l);
    auto r = read_level_dat_command(w.level().string());
    ASSERT_TRUE(r.ok()) << r.error();
    // spawn.pos wins over SpawnX/SpawnZ; a Compound generator setting is
    // "custom"; "Version"."Name" wins over the table; the float border size
    // is widened; no day time source, no host; a saved difficulty adds no "difficultySaved".
    const std::string expect =
        R"({"seed":"123456789012345","dataVersion":4334,"versionName":"Custom Name","levelName":"Mid",)"
        R"("worldType":"custom","spawnX":5,"spawnZ":6,"spawnChunkRadius":null,"playerX":null,"playerY":null,)"
        R"("playerZ":null,"playerDimension":null,"dayTime":null,"worldDir":")" +
        w.dir.path().string() +
        R"(","difficulty":3,"worldTime":null,"edition":"java","players":[],"serverBrands":["vanilla","fabric"],)"
        R"("borderCenterX":12.5,"borderCenterZ":0.0,"borderSize":1000.0,"gameRules":{},"allowCommands":true})";
    EXPECT_EQ(r.value().dump(), expect);
}

TEST(JavaLevelDat, NewestBandSideFiles) {
    World w;
    // Host UUID 00000001-0000-0002-0000-0003ffffffff.
    NbtWriter l;
    // From 4335 the seed, game rules and day time come from files under data/minecraft, and the
    // host's position comes from its own player file.
    l.root()
        .compound("Data")
        .int_("DataVersion", 4335)
        .string_("LevelName", "New")
        .int_array("singleplayer_uuid", {1, 2, 3, -1})
        .long_("DayTime", 5)
        .long_("Time", 77)
        .compound("spawn")
        .int_array("pos", {-3, 64, 9})
        .end()
        .compound("Player")
        .double_list("Pos", {9, 9, 9})
        .end()  // ignored from 4335 on
        .end()
        .end();
    w.put("level.dat", l);
    NbtWriter wgs;
    wgs.root()
        .compound("data")
        .long_("seed", -42)
        .compound("dimensions")
        .compound("minecraft:overworld")
        .compound("generator")
        .string_("settings", "minecraft:amplified")
        .end()
        .end()
        .end()
        .end()
        .end();
    w.put("data/minecraft/world_gen_settings.dat", wgs);
    NbtWriter clocks;
    // A total_ticks of -1 yields dayTime 23999, so world_clocks.dat wins over the DayTime of 5 in
    // level.dat. worldTime still comes from Time.
    clocks.root().compound("data").compound("minecraft:overworld").long_("total_ticks", -1).end().end().end();
    w.put("data/minecraft/world_clocks.dat", clocks);
    NbtWriter rules;
    rules.root()
        .compound("data")
        .byte_("minecraft:keepInventory", 1)
        .byte_("minecraft:doDaylightCycle", 0)
        .int_("minecraft:spawnChunkRadius", 4)
        .string_("custom", "x")
        .double_("skipped", 1.0)
        .end()
        .end();
    w.put("data/minecraft/game_rules.dat", rules);
    w.put("players/data/00000001-0000-0002-0000-0003ffffffff.dat", player_file({1, 2, 3}, [](NbtWriter& p) {
              p.string_("Dimension", "the_end");
              p.compound("respawn").int_array("pos", {4, 5, 6}).string_("dimension", "minecraft:overworld").end();
          }));
    auto r = read_level_dat_command(w.level().string());
    ASSERT_TRUE(r.ok()) << r.error();
    // The "minecraft:" prefix is stripped from rule keys. Bytes become "true" or "false", the Int
    // becomes "4" and also sets spawnChunkRadius, and the Double rule is dropped. The host's bare
    // "the_end" gains the minecraft: prefix. 4335 falls in the 1.21.4 band of the version table.
    const std::string expect =
        R"({"seed":"-42","dataVersion":4335,"versionName":"1.21.4","levelName":"New","worldType":"amplified",)"
        R"("spawnX":-3,"spawnZ":9,"spawnChunkRadius":4,"playerX":1.0,"playerY":2.0,"playerZ":3.0,)"
        R"("playerDimension":"minecraft:the_end","dayTime":23999,"worldDir":")" +
        w.dir.path().string() +
        R"(","difficulty":2,"worldTime":77,"edition":"java","players":[{"uuid":"00000001-0000-0002-0000-0003ffffffff",)"
        R"("name":"","x":1.0,"y":2.0,"z":3.0,"dimension":"minecraft:the_end","isHost":true,"respawnX":4,)"
        R"("respawnY":5,"respawnZ":6,"respawnDimension":"minecraft:overworld"}],"serverBrands":[],)"
        R"("borderCenterX":0.0,"borderCenterZ":0.0,"borderSize":60000000.0,"gameRules":{"custom":"x",)"
        R"("doDaylightCycle":"false","keepInventory":"true","spawnChunkRadius":"4"},"difficultySaved":false})";
    EXPECT_EQ(r.value().dump(), expect);
}

TEST(JavaLevelDat, ErrorTexts) {
    World w;
    auto level_with = [&](const std::function<void(NbtWriter&)>& data) {
        NbtWriter l;
        l.root().compound("Data");
        data(l);
        l.end().end();
        w.put("level.dat", l);
    };
    auto error = [&]() {
        auto r = read_java_level_dat(w.level());
        return r.ok() ? std::string("(ok)") : r.error();
    };
    // DataVersion 2565 and below need RandomSeed; a lower-case seed does not count.
    level_with([](NbtWriter& l) { l.int_("DataVersion", 2565).long_("seed", 1); });
    EXPECT_EQ(error(), "Missing RandomSeed");
    // From 2566 the seed must come from WorldGenSettings.seed; RandomSeed alone is rejected.
    level_with([](NbtWriter& l) { l.int_("DataVersion", 2566).long_("RandomSeed", 1); });
    EXPECT_EQ(error(), "Missing WorldGenSettings.seed");
    level_with([](NbtWriter& l) { l.int_("DataVersion", 4334).compound("WorldGenSettings").long_("seed", 3).end(); });
    EXPECT_EQ(error(), "(ok)");
    level_with([](NbtWriter& l) { l.int_("DataVersion", 4335).compound("WorldGenSettings").long_("seed", 3).end(); });
    const std::string wgs = (w.dir / "data/minecraft/world_gen_settings.dat").string();
    // Only the prefix is checked with rfind(..., 0) == 0, because the tail is the system's error
    // text.
    EXPECT_EQ(error().rfind("Cannot read world_gen_settings.dat: Cannot open " + wgs + ": ", 0), 0u) << error();
    NbtWriter empty;
    empty.root().compound("data").int_("seed", 1).end().end();  // an Int is a long too
    w.put("data/minecraft/world_gen_settings.dat", empty);
    EXPECT_EQ(error(), "(ok)");
    NbtWriter noseed;
    noseed.root().compound("data").end().end();
    w.put("data/minecraft/world_gen_settings.dat", noseed);
    EXPECT_EQ(error(), "seed not found in world_gen_settings.dat");
    // Three bytes that are not gzip give the decoder's error, wrapped with the side file's name.
    test::write_file(w.dir / "data/minecraft/world_gen_settings.dat", Bytes{1, 2, 3});
    EXPECT_EQ(error(), "Cannot read world_gen_settings.dat: GZ decode error for " + wgs +
                           " (corrupt, or larger than 64 MiB when decompressed)");

    // A lower-case "data" compound is not "Data".
    NbtWriter nodata;
    nodata.root().compound("data").end().end();
    w.put("level.dat", nodata);
    EXPECT_EQ(error(), "Missing Data tag in level.dat");
    // A root that is a list rather than a compound gets the same message.
    NbtWriter listroot;
    listroot.tag(9, "").u8(0).i32(0);
    w.put("level.dat", listroot);
    EXPECT_EQ(error(), "Missing Data tag in level.dat");
    // A gzip header with no body fails to decode.
    test::write_file(w.level(), Bytes{0x1f, 0x8b, 8, 0});
    EXPECT_EQ(error(),
              "GZ decode error for " + w.level().string() + " (corrupt, or larger than 64 MiB when decompressed)");

    // Neither the empty path nor the root path has a folder above it to serve as the world folder.
    for (const char* p : {"", "/"}) {
        auto r = read_level_dat_command(p);
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), "level.dat has no parent directory");
    }
    auto missing = read_level_dat_command((w.dir / "nothing/level.dat").string());
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().rfind("Cannot open " + (w.dir / "nothing/level.dat").string() + ": ", 0), 0u);
}

TEST(JavaLevelDat, VersionNames) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "pre-1.16"}, {2565, "pre-1.16"}, {2566, "1.16"},   {2723, "1.16"},   {2724, "1.17"},   {2730, "1.17"},
        {2860, "1.18"},  {2865, "1.18"},     {3218, "1.19.3"}, {3337, "1.19.4"}, {3465, "1.20.1"}, {3700, "1.20.4"},
        {3953, "1.21"},  {4080, "1.21.2"},   {4189, "1.21.4"}, {4785, "1.21.4"}, {4786, "26.1"},   {4787, "26.x"},
        {4903, "26.2"},  {4998, "26.3"},     {99999, "26.3"},
    };
    for (auto [dv, name] : cases) EXPECT_EQ(version_name_of(dv), name) << dv;
}

TEST(JavaLevelDat, DayTimeSources) {
    struct Case {
        const char* what;
        std::function<void(NbtWriter&)> data;
        std::optional<std::int32_t> day;
    };
    // Day time is reduced into 0..23999: 30000 gives 6000 and -1 gives 23999. Time is used only
    // when DayTime is absent (48001 gives 1). An Int DayTime is accepted (24001 gives 1). A
    // DayTime of the wrong type gives no day time, and Time is not consulted.
    const Case cases[] = {
        {"DayTime 30000", [](NbtWriter& l) { l.long_("DayTime", 30000); }, 6000},
        {"DayTime -1", [](NbtWriter& l) { l.long_("DayTime", -1); }, 23999},
        {"String DayTime hides Time", [](NbtWriter& l) { l.string_("DayTime", "5").long_("Time", 100); }, std::nullopt},
        {"Time alone", [](NbtWriter& l) { l.long_("Time", 48001); }, 1},
        {"Int DayTime", [](NbtWriter& l) { l.int_("DayTime", 24001); }, 1},
        {"nothing", [](NbtWriter&) {}, std::nullopt},
    };
    for (const Case& c : cases) {
        World w;
        NbtWriter l;
        l.root().compound("Data").long_("RandomSeed", 1).int_("SpawnX", 0).int_("SpawnZ", 0);
        c.data(l);
        l.end().end();
        w.put("level.dat", l);
        auto r = read_java_level_dat(w.level());
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value().day_time, c.day) << c.what;
    }
}

// A missing SpawnZ falls back to 0 and records a format warning under the key "level.dat spawn".
TEST(JavaLevelDat, SpawnFallbackWarnsOnce) {
    World w;
    NbtWriter l;
    l.root().compound("Data").long_("RandomSeed", 1).int_("SpawnX", 100).end().end();
    w.put("level.dat", l);
    auto r = read_java_level_dat(w.level());
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().spawn_x, 100);
    EXPECT_EQ(r.value().spawn_z, 0);
    EXPECT_TRUE(format_warning_reported("level.dat spawn"));
}

TEST(JavaLevelDat, WorldTypes) {
    // The "minecraft:" prefix is optional, and largeBiomes maps to large_biomes. Matching is
    // case-sensitive, so "Default" and any unknown generator give "custom".
    const std::pair<const char*, const char*> cases[] = {
        {"default", "default"},
        {"minecraft:overworld", "default"},
        {"flat", "flat"},
        {"minecraft:flat", "flat"},
        {"amplified", "amplified"},
        {"minecraft:amplified", "amplified"},
        {"largeBiomes", "large_biomes"},
        {"minecraft:large_biomes", "large_biomes"},
        {"minecraft:single_biome", "single_biome"},
        {"Default", "custom"},
        {"buffet", "custom"},
    };
    for (auto [in, out] : cases) EXPECT_EQ(world_type_of_generator(in), out) << in;
}

TEST(JavaLevelDat, SmallHelpers) {
    // Four ints print as 32 hex digits grouped 8-4-4-4-12. Any other count gives an empty string.
    EXPECT_EQ(uuid_text_of_ints({0x58f6356e, static_cast<std::int32_t>(0xb30c4811),
                                 static_cast<std::int32_t>(0x8bfcd72a), static_cast<std::int32_t>(0x9ee99e73)}),
              "58f6356e-b30c-4811-8bfc-d72a9ee99e73");
    EXPECT_EQ(uuid_text_of_ints({1, 2, 3}), "");

    NbtWriter w;
    w.root()
        .int_("a", -1)
        .int_("b", 1)
        .int_("c", 0)
        .string_("d", "x:y")
        .string_("e", "the_end")
        .long_("f", 1)
        .double_list("g", {1, 2})
        .list("h", 0, 0)
        .tag(9, "i")
        .u8(5)
        .i32(1)
        .f32(1.0f)
        .end();
    const NbtValue v = parse_nbt(w.bytes).value();
    // Int -1 is the nether, 1 the end and 0 the overworld. A namespaced string is kept, and a bare
    // string gains minecraft:. Other tag types and a null pointer give the overworld.
    EXPECT_EQ(dimension_id_of(nbt_child(v, "a")), "minecraft:the_nether");
    EXPECT_EQ(dimension_id_of(nbt_child(v, "b")), "minecraft:the_end");
    EXPECT_EQ(dimension_id_of(nbt_child(v, "c")), "minecraft:overworld");
    EXPECT_EQ(dimension_id_of(nbt_child(v, "d")), "x:y");
    EXPECT_EQ(dimension_id_of(nbt_child(v, "e")), "minecraft:the_end");
    EXPECT_EQ(dimension_id_of(nbt_child(v, "f")), "minecraft:overworld");
    EXPECT_EQ(dimension_id_of(nullptr), "minecraft:overworld");
    EXPECT_EQ(nbt_double_list(nbt_child(v, "g")), (std::vector<double>{1, 2}));
    // An empty list (element type 0) reads as an empty vector.
    EXPECT_EQ(nbt_double_list(nbt_child(v, "h")), std::vector<double>{});
    // A Float list or a non-list gives no value.
    EXPECT_FALSE(nbt_double_list(nbt_child(v, "i")));  // floats are not doubles here
    EXPECT_FALSE(nbt_double_list(nbt_child(v, "a")));

    // A leading '+' and the full int32 range are accepted. Overflow, trailing characters, empty
    // text and a lone sign are rejected.
    EXPECT_EQ(parse_decimal_i32("+12"), 12);
    EXPECT_EQ(parse_decimal_i32("-2147483648"), std::numeric_limits<std::int32_t>::min());
    EXPECT_FALSE(parse_decimal_i32("2147483648"));
    EXPECT_FALSE(parse_decimal_i32("1 "));
    EXPECT_FALSE(parse_decimal_i32(""));
    EXPECT_FALSE(parse_decimal_i32("-"));

    EXPECT_FALSE(parent_folder(""));
    EXPECT_FALSE(parent_folder("/"));
    // A bare file name has an empty parent. That empty parent means the current folder, not a
    // failure.
    EXPECT_EQ(parent_folder("level.dat"), fs::path(""));
    EXPECT_EQ(parent_folder("/level.dat"), fs::path("/"));
    EXPECT_EQ(parent_folder("/a/b/level.dat"), fs::path("/a/b"));
}

TEST(JavaLevelDat, GameRulesFileOnlyWhenLevelDatHasNoTextRules) {
    World w;
    NbtWriter l;
    l.root()
        .compound("Data")
        .long_("RandomSeed", 1)
        .int_("SpawnX", 0)
        .int_("SpawnZ", 0)
        .compound("GameRules")
        .byte_("keepInventory", 0)
        .end()
        .end()
        .end();
    w.put("level.dat", l);
    NbtWriter rules;
    rules.root()
        .compound("data")
        .byte_("minecraft:keepInventory", 1)
        .string_("minecraft:", "short key kept")
        .string_("spawnChunkRadius", "x")
        .end()
        .end();
    w.put("data/minecraft/game_rules.dat", rules);
    auto r = read_java_level_dat(w.level());
    ASSERT_TRUE(r.ok());
    // level.dat's GameRules holds no String rule, so game_rules.dat is read instead. Its
    // "minecraft:" key becomes the empty key, and an unprefixed key is kept as it is. The
    // non-numeric spawnChunkRadius stays a rule but sets no radius.
    EXPECT_EQ(r.value().game_rules, (std::map<std::string, std::string>{
                                        {"", "short key kept"}, {"keepInventory", "true"}, {"spawnChunkRadius", "x"}}));
    EXPECT_FALSE(r.value().spawn_chunk_radius);
}

TEST(JavaLevelDat, PlayersFromBothFolders) {
    World w;
    const std::string host = "0000000a-0000-000b-0000-000c0000000d";
    NbtWriter l;
    l.root()
        .compound("Data")
        .int_("DataVersion", 3000)
        .compound("WorldGenSettings")
        .long_("seed", 1)
        .end()
        .int_("SpawnX", 0)
        .int_("SpawnZ", 0)
        .int_array("singleplayer_uuid", {10, 11, 12, 13})
        .end()
        .end();
    // The int array {10, 11, 12, 13} is the host UUID in the string host.
    w.put("level.dat", l);
    // Host file in upper case: listed in lower case and matched as the host.
    w.put("playerdata/0000000A-0000-000B-0000-000C0000000D.dat", player_file({1, 2, 3}, [](NbtWriter& p) {
              p.compound("RootVehicle")
                  .compound("Entity")
                  .string_("id", "minecraft:horse")
                  .string_("CustomName", R"({"text":"Bella"})")
                  .end()
                  .end();
          }));
    // A file without usable Pos in playerdata hides the same UUID in players/data.
    const std::string hidden = "11111111-2222-3333-4444-555555555555";
    // A two-element Pos makes the playerdata file unusable. Its UUID is still taken, so the
    // players/data copy is skipped and that player is not listed.
    w.put("playerdata/" + hidden + ".dat", player_file({1, 2}));
    w.put("players/data/" + hidden + ".dat", player_file({1, 2, 3}));
    // respawn compound with a two-element pos: no respawn fields at all.
    w.put(
        "players/data/22222222-2222-3333-4444-555555555555.dat", player_file({4, 5, 6}, [](NbtWriter& p) {
            p.compound("respawn").int_array("pos", {1, 2}).end().int_("SpawnX", 1).int_("SpawnY", 2).int_("SpawnZ", 3);
            p.compound("RootVehicle")
                .compound("Entity")
                .string_("id", "boat")
                .string_("CustomName", R"({"text":""})")
                .end()
                .end();
        }));
    w.put("players/data/33333333-2222-3333-4444-555555555555.dat", player_file({7, 8, 9}, [](NbtWriter& p) {
              p.int_("SpawnX", 1).int_("SpawnZ", 3).string_("SpawnDimension", "minecraft:the_nether");
          }));
    // Names that are not player files.
    w.put("players/data/44444444-2222-3333-4444-555555555555.dat_old", player_file({0, 0, 0}));
    w.put("players/data/not-a-uuid.dat", player_file({0, 0, 0}));
    test::write_file(w.dir / "players/data/55555555-2222-3333-4444-555555555555.dat", Bytes{1, 2});  // unreadable
    auto r = read_java_level_dat(w.level());
    ASSERT_TRUE(r.ok()) << r.error();
    const auto& p = r.value().players;
    // The listing holds the host and the 2222… and 3333… players. The .dat_old name, the name that
    // is not a UUID, the hidden UUID and the two-byte file are all left out.
    ASSERT_EQ(p.size(), 3u);
    EXPECT_EQ(p[0].uuid, host);
    EXPECT_TRUE(p[0].is_host);
    EXPECT_EQ(p[0].mount_type, "horse");
    // The mount type loses its "minecraft:" namespace, and the name is the text of the JSON
    // CustomName.
    EXPECT_EQ(p[0].mount_name, "Bella");
    // The host file is looked up under the lower-case name only, and there
    // is no "Player" compound: no host position.
    EXPECT_FALSE(r.value().player_x);
    const auto json1 = player_info_to_json(p[1]).dump();
    const auto json2 = player_info_to_json(p[2]).dump();
    // Non-hosts sorted by name (all empty here): scan order is kept, so check
    // by content.
    const std::string two = R"({"uuid":"22222222-2222-3333-4444-555555555555","name":"","x":4.0,"y":5.0,"z":6.0,)"
                            R"("dimension":"minecraft:overworld","isHost":false,"mountType":"boat"})";
    // SpawnX and SpawnZ without SpawnY give respawnX and respawnZ only, plus respawnDimension from
    // SpawnDimension.
    const std::string three = R"({"uuid":"33333333-2222-3333-4444-555555555555","name":"","x":7.0,"y":8.0,"z":9.0,)"
                              R"("dimension":"minecraft:overworld","isHost":false,"respawnX":1,"respawnZ":3,)"
                              R"("respawnDimension":"minecraft:the_nether"})";
    EXPECT_TRUE((json1 == two && json2 == three) || (json1 == three && json2 == two)) << json1 << "\n" << json2;
}

TEST(JavaLevelDat, UsercacheNamesAndSortOrder) {
    TempDir outer;
    const fs::path world = outer.path() / "saves" / "w";
    const auto put = [&](const std::string& rel, const NbtWriter& n) { test::write_gzip_nbt(world / rel, n.bytes); };
    NbtWriter l;
    l.root()
        .compound("Data")
        .long_("RandomSeed", 1)
        .int_("SpawnX", 0)
        .int_("SpawnZ", 0)
        .int_array("singleplayer_uuid", {0, 0, 0, 3})
        .end()
        .end();
    put("level.dat", l);
    const char* ids[] = {"00000000-0000-0000-0000-000000000001", "00000000-0000-0000-0000-000000000002",
                         "00000000-0000-0000-0000-000000000003", "00000000-0000-0000-0000-000000000004"};
    for (const char* id : ids) put(std::string("playerdata/") + id + ".dat", player_file({0, 0, 0}));
    // Nothing usable one folder above; names two folders above.
    test::write_text(outer.path() / "saves" / "usercache.json", R"({"not":"an array"})");
    // Entries that are not objects, or have no string name, are skipped. The remaining ones give
    // names by UUID.
    test::write_text(outer.path() / "usercache.json",
                     R"([{"name":"zed","uuid":"00000000-0000-0000-0000-000000000001"},)"
                     R"({"name":"Al","uuid":"00000000-0000-0000-0000-000000000002"},)"
                     R"({"name":"Alice","uuid":"00000000-0000-0000-0000-000000000004"},)"
                     R"({"name":"Host","uuid":"00000000-0000-0000-0000-000000000003"}, 5, {"name":1}])");
    auto r = read_java_level_dat(world / "level.dat");
    ASSERT_TRUE(r.ok()) << r.error();
    std::vector<std::string> names;
    for (const auto& p : r.value().players) names.push_back(p.name);
    // Host first, then byte order: "Al" before "Alice" before "zed".
    EXPECT_EQ(names, (std::vector<std::string>{"Host", "Al", "Alice", "zed"}));
}

// --- JSON of the summary ------------------------------------------------------

TEST(LevelInfoJson, OptionalMembersAndValueForms) {
    LevelInfo i;
    i.seed = "-9223372036854775808";
    i.level_name = "q\"b\\t\tn\nc\x01/\xC3\xA9";
    i.world_dir = "/w";
    i.border_center_x = std::nan("");
    i.border_size = 60000000.0;
    std::string out;
    write_level_info_json(i, out);
    EXPECT_EQ(out,
              R"({"seed":"-9223372036854775808","dataVersion":0,"versionName":"",)"
              R"("levelName":"q\"b\\t\tn\nc\u0001/)"
              "\xC3\xA9"
              R"(","worldType":"","spawnX":0,"spawnZ":0,)"
              R"("spawnChunkRadius":null,"playerX":null,"playerY":null,"playerZ":null,"playerDimension":null,)"
              R"("dayTime":null,"worldDir":"/w","difficulty":2,"worldTime":null,"edition":"java","players":[],)"
              R"("serverBrands":[],"borderCenterX":null,"borderCenterZ":0.0,"borderSize":60000000.0,"gameRules":{}})");
    // allowCommands appears only once it has been set; the default output above has no such key.
    i.allow_commands = false;
    i.edition = Edition::Bedrock;
    PlayerInfo p;
    p.uuid = "u";
    p.dimension = "minecraft:overworld";
    p.y = std::numeric_limits<double>::infinity();
    i.players.push_back(p);
    out.clear();
    write_level_info_json(i, out);
    EXPECT_NE(out.find(R"("edition":"bedrock")"), std::string::npos);
    // An infinite coordinate is written as null, like NaN.
    EXPECT_NE(out.find(R"("players":[{"uuid":"u","name":"","x":0.0,"y":null,"z":0.0,)"
                       R"("dimension":"minecraft:overworld","isHost":false}])"),
              std::string::npos)
        << out;
    EXPECT_TRUE(out.ends_with(R"("gameRules":{},"allowCommands":false})")) << out;
}

// --- get_auto_load_data -----------------------------------------------------

TEST(AutoLoad, FirstLevelDatArgument) {
    EXPECT_FALSE(find_level_dat_argument({"/usr/bin/quillmere", "--other"}));
    // The first --level-dat= argument wins, and argv[0] is searched like any other argument.
    EXPECT_EQ(find_level_dat_argument({"--level-dat=/a/level.dat", "--level-dat=/b/level.dat"}), "/a/level.dat");
    // An empty value is returned as "", not as absent.
    EXPECT_EQ(find_level_dat_argument({"prog", "--level-dat="}), "");
    // A single dash, or the flag without '=', does not match.
    EXPECT_FALSE(find_level_dat_argument({"prog", "-level-dat=/x", "--level-dat"}));
}

TEST(AutoLoad, AnswersNullWithoutAPathAndPathAndSummaryWhenItReads) {
    auto none = get_auto_load_data_command(std::nullopt);
    ASSERT_TRUE(none.ok());
    // Both no path and an empty path answer null, meaning that no world was given.
    EXPECT_TRUE(none.value().is_null());
    auto empty = get_auto_load_data_command(std::string(""));
    ASSERT_TRUE(empty.ok());
    EXPECT_TRUE(empty.value().is_null());
    const std::string path = (test::java_fixture("1.18.1-default") / "level.dat").string();
    auto j = get_auto_load_data_command(path);
    ASSERT_TRUE(j.ok()) << j.error();
    ASSERT_TRUE(j.value().is_array());
    // A readable world answers a pair: the path as given, then the summary.
    ASSERT_EQ(j.value().size(), 2u);
    EXPECT_EQ(j.value()[0], path);
    EXPECT_EQ(j.value()[1]["seed"], "8611159317257361621");
}

// A world named on the command line that cannot be read is reported with the
// reader's text (the page shows it), never taken for "no world given".
struct BadStartWorld {
    const char* name;
    // make builds the bad input in the given temporary folder and returns the path to hand to the
    // command.
    std::string (*make)(const fs::path& dir);
    const char* error_part;
};

class AutoLoadFailure : public ::testing::TestWithParam<BadStartWorld> {};

TEST_P(AutoLoadFailure, AnswersTheReadersError) {
    test::TempDir dir;
    const std::string path = GetParam().make(dir.path());
    auto r = get_auto_load_data_command(path);
    ASSERT_FALSE(r.ok()) << r.value().dump();
    EXPECT_NE(r.error().find(GetParam().error_part), std::string::npos) << r.error();
    // read_level_dat gives the same text for the same path.
    auto direct = read_level_dat_command(path);
    ASSERT_FALSE(direct.ok());
    // Auto-load must not reword the reader's error; it passes on the same text.
    EXPECT_EQ(direct.error(), r.error());
}

// One instance per kind of bad path: a missing file, a junk file and a folder.
INSTANTIATE_TEST_SUITE_P(
    BadPaths, AutoLoadFailure,
    ::testing::Values(
        BadStartWorld{"MissingFile", [](const fs::path& d) { return (d / "level.dat").string(); },
                      "is not a Java world: it holds no level.dat"},
        BadStartWorld{"JunkFile",
                      [](const fs::path& d) {
                          test::write_text(d / "level.dat", "this is not a level.dat");
                          return (d / "level.dat").string();
                      },
                      "level.dat"},
        BadStartWorld{"Folder",
                      [](const fs::path& d) {
                          fs::create_directories(d / "world");
                          return (d / "world").string();
                      },
                      "is a folder, not a level.dat file"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoLoad, BareFileNameReadsFromTheCurrentFolder) {
    World w;
    NbtWriter l;
    l.root().compound("Data").long_("RandomSeed", 5).int_("SpawnX", 0).int_("SpawnZ", 0).end().end();
    w.put("level.dat", l);
    const fs::path before = fs::current_path();
    // The bare name "level.dat" resolves against the current folder. The folder is restored before
    // any ASSERT so that a failure cannot leave the process inside the temporary folder.
    fs::current_path(w.dir.path());
    auto r = read_level_dat_command("level.dat");
    fs::current_path(before);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(r.value()["seed"], "5");
    // The parent of a bare file name is empty, so worldDir is "".
    EXPECT_EQ(r.value()["worldDir"], "");
}

TEST(BedrockSeam, BedrockWorldsGoToTheBedrockBranch) {
    World w;
    test::write_text(w.dir / "db/CURRENT", "MANIFEST-000001\n");
    test::write_file(w.level(), Bytes(12, 0));
    // A world with db/CURRENT and a 12-byte zeroed level.dat goes to the Bedrock branch. With the
    // default branches, that branch answers this error.
    auto r = read_level_dat_command(w.level().string());
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "Bedrock worlds are not available yet");
    BedrockBranches seam = bedrock_not_available();
    seam.read_level_dat = [](const fs::path&) -> Result<LevelInfo> {
        LevelInfo i;
        i.seed = "7";
        i.edition = Edition::Bedrock;
        return i;
    };
    // With read_level_dat replaced, the command serialises whatever LevelInfo the branch returns.
    auto ok = read_level_dat_command(w.level().string(), seam);
    ASSERT_TRUE(ok.ok());
    EXPECT_EQ(ok.value()["edition"], "bedrock");
}

}  // namespace
}  // namespace qm
