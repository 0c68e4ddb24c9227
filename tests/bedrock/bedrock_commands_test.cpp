#include "bedrock/bedrock_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

#include <leveldb/db.h>
#include <leveldb/options.h>
#include <leveldb/write_batch.h>
#include <leveldb/zlib_compressor.h>

#include "../support/damaged_files.h"
#include "bedrock_test_support.h"
#include "markers/region_markers.h"
#include "render/chunk_sampling.h"
#include "render/tile_sources.h"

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

    // Before any level.dat read, the block lookup opens the world's database.
    EXPECT_EQ(bedrock_block_at_command(cache, world, "overworld", false, std::nullopt, -1, -1).value().dump(),
              R"({"blockName":"grass_block","inhabitedTime":null,"blockY":3})");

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
    // No cave floor in the solid ground under the grass, nothing below the world, and no nether.
    EXPECT_EQ(bedrock_block_at_command(cache, world, "overworld", true, CaveWindow{1, -10, 10}, 5, 17).value().dump(),
              R"({"blockName":null,"inhabitedTime":null})");
    EXPECT_EQ(bedrock_block_at_command(cache, world, "overworld", false, CaveWindow{-5, -10, 2}, 0, 0).value().dump(),
              R"({"blockName":null,"inhabitedTime":null})");
    EXPECT_EQ(bedrock_block_at_command(cache, world, "nether", false, std::nullopt, 0, 0).value().dump(),
              R"({"blockName":null,"inhabitedTime":null})");
    // Another spelling of the folder (a trailing separator, "/.") reaches the same open database.
    EXPECT_EQ(bedrock_list_regions_command(cache, world + "/", "overworld")->dump(), "[[-1,-1],[-1,0],[0,-1],[0,0]]");
    EXPECT_EQ(cache.db_for(world + "/./."), cache.db_for(world));
    EXPECT_FALSE(bedrock_block_at_command(cache, world, "overworld", false, std::nullopt, 0, 0).value().is_null());
}

TEST_F(BedrockCommands, AnotherWorldOpensBesideTheOpenOne) {
    const fs::path a = test::copy_fixture("1.16.100-example", dir.path());
    const fs::path b = test::copy_fixture("1.17.40-default", dir.path());
    const auto a_before = test::snapshot(a);
    const auto b_before = test::snapshot(b);
    ASSERT_TRUE(bedrock_read_level_dat_command(a / "level.dat", cache));
    EXPECT_EQ(bedrock_list_regions_command(cache, a.string(), "overworld")->dump(), "[[0,0],[1,0]]");
    ASSERT_TRUE(bedrock_read_level_dat_command(b / "level.dat", cache));
    // The first world is still answered, from its own database.
    EXPECT_EQ(bedrock_list_regions_command(cache, a.string(), "overworld")->dump(), "[[0,0],[1,0]]");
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
    // Another world's list opens that world beside it, and back again.
    EXPECT_EQ(bedrock_list_regions_command(cache, b.string(), "overworld")->size(), 7u);
    EXPECT_EQ(cache.open_worlds(), (std::vector<std::string>{b.string(), a.string()}));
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

// What the page asks of one Bedrock world, each command answered as text: the answer's JSON,
// or "error: " and its text.
struct WorldRequests {
    BedrockDbCache& cache;
    MarkerCache<PoiRecord> poi;
    MarkerCache<BlockEntity> block_entities;
    MarkerCache<GameEntity> entities;

    template <class Answer>
    static std::string text(const Answer& a) {
        return a ? a.value().dump() : "error: " + a.error();
    }
    static MarkerRequest rect(const fs::path& w) { return {w.string(), "bedrock", "overworld", -64, -64, 63, 63}; }

    std::string regions(const fs::path& w) { return text(bedrock_list_regions_command(cache, w.string(), "overworld")); }
    std::string block_at(const fs::path& w, int32_t x, int32_t z) {
        return text(bedrock_block_at_command(cache, w.string(), "overworld", false, std::nullopt, x, z));
    }
    std::string block_entity_markers(const fs::path& w) { return text(get_block_entities_command(rect(w), cache, block_entities)); }
    std::string entity_markers(const fs::path& w) { return text(get_entities_command(rect(w), cache, entities)); }
    std::string poi_markers(const fs::path& w) { return text(get_poi_command(rect(w), cache, poi)); }
    std::string region_markers(const fs::path& w) {
        return text(get_region_markers_command(rect(w), cache, block_entities, entities, poi));
    }
    // The surface of one chunk as a tile reads it: the top block names, or the error.
    std::string tile_chunk(const fs::path& w, int32_t cx, int32_t cz) {
        auto reader = bedrock_world_tile_source().reader_for(cache, w.string());
        if (!reader) return "error: " + reader.error();
        if (!*reader) return "<no reader>";
        std::string names;
        try {
            (*reader)->surface_columns(0, cx, cz, false, std::nullopt, [&](std::span<const SurfaceColumn> columns) {
                for (const SurfaceColumn& c : columns) names += std::string(c.block) + ",";
            });
        } catch (const BedrockReadFailed& e) {
            return std::string("error: ") + e.what();
        }
        return names;
    }

    // Every command of the world, by name.
    std::vector<std::pair<std::string, std::string>> all(const fs::path& w) {
        return {{"list_regions", regions(w)},
                {"get_block_at", block_at(w, 8, 8)},
                {"render_tile", tile_chunk(w, 0, 0)},
                {"get_block_entities_cmd", block_entity_markers(w)},
                {"get_entities_cmd", entity_markers(w)},
                {"get_poi_cmd", poi_markers(w)},
                {"get_region_markers_cmd", region_markers(w)}};
    }
};

size_t records(const std::string& answer) {
    const Json j = Json::parse(answer, nullptr, false);
    return j.is_array() ? j.size() : 0;
}

// Copies a world folder as a backup tool restores it: new files that keep the modification
// times of the ones they copy.
void copy_keeping_times(const fs::path& from, const fs::path& to) {
    fs::copy(from, to, fs::copy_options::recursive);
    for (const auto& e : fs::recursive_directory_iterator(from)) {
        const fs::path target = to / fs::relative(e.path(), from);
        fs::permissions(target, fs::perms::owner_write, fs::perm_options::add);
        if (e.is_regular_file()) fs::last_write_time(target, e.last_write_time());
    }
}

// Two worlds asked for in turn, as two pages do: each is answered from its own database, a
// marker request before any region list included, and neither is opened again per request.
TEST_F(BedrockCommands, TwoWorldsAreAnsweredSideBySide) {
    const fs::path a = test::copy_fixture("1.16.100-example", dir.path());
    const fs::path b = test::copy_fixture("1.17.40-default", dir.path());
    WorldRequests page{cache};

    // A fresh program: the marker request comes first and opens the world.
    const std::string a_markers = page.block_entity_markers(a);
    ASSERT_GT(records(a_markers), 0u) << a_markers;
    const BedrockChunkRef top = cache.db_for(a.string())->chunk_index().chunks_in(0, -99, -99, 99, 99).front();
    const int32_t x = top.cx * 16 + 8, z = top.cz * 16 + 8;
    const std::string a_block = page.block_at(a, x, z);
    ASSERT_NE(a_block.find("\"blockName\":\""), std::string::npos) << a_block;
    const std::string a_regions = page.regions(a);
    const std::uint64_t a_id = cache.db_for(a.string())->id();

    const std::string b_markers = page.block_entity_markers(b);
    ASSERT_GT(records(b_markers), 0u) << b_markers;
    EXPECT_NE(b_markers, a_markers);
    const std::string b_regions = page.regions(b);
    const std::uint64_t b_id = cache.db_for(b.string())->id();

    for (int turn = 0; turn < 3; ++turn) {
        EXPECT_EQ(page.block_entity_markers(a), a_markers);
        EXPECT_EQ(page.block_at(a, x, z), a_block);
        EXPECT_EQ(page.regions(a), a_regions);
        EXPECT_EQ(page.block_entity_markers(b), b_markers);
        EXPECT_EQ(page.regions(b), b_regions);
    }
    EXPECT_EQ(cache.db_for(a.string())->id(), a_id);  // both stayed open
    EXPECT_EQ(cache.db_for(b.string())->id(), b_id);

    // Past the bound the least recently used world closes, and is opened again when asked.
    cache.max_open = 2;
    const fs::path c = test::copy_fixture("flat-game-db", dir.path());
    EXPECT_EQ(page.regions(c), "[[-1,-1],[-1,0],[0,-1],[0,0]]");
    EXPECT_EQ(cache.open_worlds(), (std::vector<std::string>{c.string(), b.string()}));
    EXPECT_EQ(page.block_entity_markers(a), a_markers);
    EXPECT_EQ(page.block_at(a, x, z), a_block);
    EXPECT_EQ(cache.open_worlds(), (std::vector<std::string>{a.string(), c.string()}));
    EXPECT_EQ(page.regions(b), b_regions);
}

// One damaged block of one table: the chunks stored in it are missing, everything else of the
// world reads as before, and the region list says how much could not be read.
TEST_F(BedrockCommands, ADamagedBlockHidesOnlyItsOwnChunks) {
    const fs::path w = test::copy_fixture("1.18.0-default", dir.path());
    std::set<std::pair<int32_t, int32_t>> whole_regions;
    size_t whole_chunks = 0;
    std::string whole_markers;
    {
        BedrockDbCache whole;
        whole.shadow_root = dir / "shadows";
        WorldRequests intact{whole};
        const Json listed = Json::parse(intact.regions(w));
        ASSERT_TRUE(listed.is_array()) << listed.dump();
        for (const Json& r : listed) whole_regions.insert({r[0].get<int32_t>(), r[1].get<int32_t>()});
        whole_chunks = whole.db_for(w.string())->chunk_index().size();
        whole_markers = intact.block_entity_markers(w);
    }
    test::flip_middle_byte(w / "db" / "000288.ldb");
    const auto before = test::snapshot(w);
    cache.change_check_interval = std::chrono::milliseconds(0);
    cache.settle_time = std::chrono::milliseconds(0);

    WorldRequests page{cache};
    const Json listed = Json::parse(page.regions(w), nullptr, false);
    ASSERT_TRUE(listed.is_object()) << listed.dump();
    const Json& unreadable = listed["unreadable"];
    EXPECT_EQ(unreadable["tables"], 1);
    EXPECT_EQ(unreadable["ofTables"], 8);
    const std::string message = unreadable["message"].get<std::string>();
    EXPECT_EQ(message, "1 of the 8 tables of the database in " + (w / "db").string() + " could not be read whole (" +
                           (w / "db" / "000288.ldb").string() +
                           ": Corruption: block checksum mismatch); the chunks stored in its damaged parts are "
                           "missing from the map");
    ASSERT_GT(listed["regions"].size(), 0u);
    for (const Json& r : listed["regions"]) {
        EXPECT_TRUE(whole_regions.count({r[0].get<int32_t>(), r[1].get<int32_t>()})) << r.dump();
    }
    // Only the damaged block's chunks are gone.
    const size_t chunks = cache.db_for(w.string())->chunk_index().size();
    EXPECT_LT(chunks, whole_chunks);
    EXPECT_GT(chunks, whole_chunks * 9 / 10);

    // Every other command answers what could be read.
    for (const auto& [command, answer] : page.all(w)) {
        EXPECT_EQ(answer.rfind("error", 0), std::string::npos) << command << ": " << answer;
    }
    const std::string markers = page.block_entity_markers(w);
    EXPECT_GT(records(markers), 0u);
    EXPECT_LE(records(markers), records(whole_markers));
    // The readable chunks show their blocks.
    size_t shown = 0;
    for (const BedrockChunkRef& c : cache.db_for(w.string())->chunk_index().chunks_in(0, -8, -8, 7, 7)) {
        const std::string block = page.block_at(w, c.cx * 16 + 8, c.cz * 16 + 8);
        ASSERT_EQ(block.rfind("error", 0), std::string::npos) << block;
        shown += block.find("\"blockName\":\"") != std::string::npos ? 1 : 0;
    }
    EXPECT_GT(shown, 100u);
    EXPECT_EQ(test::snapshot(w), before);

    // The table restored from a backup: the world is read whole again.
    fs::copy_file(test::bedrock_fixture("1.18.0-default") / "db" / "000288.ldb", w / "db" / "000288.ldb",
                  fs::copy_options::overwrite_existing);
    const Json restored = Json::parse(page.regions(w), nullptr, false);
    ASSERT_TRUE(restored.is_array()) << restored.dump();
    EXPECT_EQ(restored.size(), whole_regions.size());
    EXPECT_EQ(page.block_entity_markers(w), whole_markers);
}

// Damage in the write-ahead log, where the small fixture world keeps all its data: records
// that fail their check and a log that ends inside a record are said as damaged tables are
// (the region list's notice), and every command answers what the rest of the log holds.
TEST_F(BedrockCommands, DamageInTheWriteAheadLogIsSaidAndTheRestIsRead) {
    const std::string log_name = "000003.log";
    std::set<std::pair<int32_t, int32_t>> whole_regions;
    std::string whole_markers;
    {
        BedrockDbCache whole;
        whole.shadow_root = dir / "shadows";
        WorldRequests intact{whole};
        const fs::path w = test::copy_fixture("1.17.40-default", dir / "whole");
        const Json listed = Json::parse(intact.regions(w));
        ASSERT_TRUE(listed.is_array()) << listed.dump();
        for (const Json& r : listed) whole_regions.insert({r[0].get<int32_t>(), r[1].get<int32_t>()});
        whole_markers = intact.block_entity_markers(w);
        ASSERT_GT(records(whole_markers), 0u);
    }
    const struct {
        const char* name;
        std::function<void(const fs::path& log)> damage;
        std::string said;  // what the notice says after "The log of the database in <db> "
    } cases[] = {
        {"one byte flipped", [](const fs::path& log) { test::flip_middle_byte(log); },
         "could not be read whole (<log>: Corruption: checksum mismatch); the changes stored in its damaged records "
         "are missing from the map"},
        {"cut at 1.8 MB", [](const fs::path& log) { fs::resize_file(log, 1800000); },
         "ends inside a record (<log>: Corruption: the log ends inside a record (cut short)); the changes logged last "
         "are missing from the map"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path w = test::copy_fixture("1.17.40-default", dir / c.name);
        c.damage(w / "db" / log_name);
        const auto before = test::snapshot(w);
        WorldRequests page{cache};
        const Json listed = Json::parse(page.regions(w), nullptr, false);
        ASSERT_TRUE(listed.is_object()) << listed.dump();
        const Json& unreadable = listed["unreadable"];
        std::string said = c.said;
        said.replace(said.find("<log>"), 5, (w / "db" / log_name).string());
        EXPECT_EQ(unreadable["message"], "The log of the database in " + (w / "db").string() + " " + said);
        EXPECT_EQ(unreadable["logs"], 1);
        EXPECT_EQ(unreadable["tables"], 0);
        // What the rest of the log holds is read as before.
        ASSERT_GT(listed["regions"].size(), 0u);
        for (const Json& r : listed["regions"]) {
            EXPECT_TRUE(whole_regions.count({r[0].get<int32_t>(), r[1].get<int32_t>()})) << r.dump();
        }
        for (const auto& [command, answer] : page.all(w)) {
            EXPECT_EQ(answer.rfind("error", 0), std::string::npos) << command << ": " << answer;
        }
        EXPECT_LE(records(page.block_entity_markers(w)), records(whole_markers));
        EXPECT_EQ(test::snapshot(w), before);
    }
}

// A table that the manifest names and the folder lacks, or holds as something that cannot be
// opened as a file: the world opens, that table counts as damaged (its chunks are missing and
// the notice says so), everything else reads as before, and the table put back from a backup
// brings the world back whole.
TEST_F(BedrockCommands, AMissingTableIsADamagedTable) {
    const std::string table = "000288.ldb";
    size_t whole_chunks = 0;
    std::string whole_regions;
    {
        BedrockDbCache whole;
        whole.shadow_root = dir / "shadows";
        WorldRequests intact{whole};
        const fs::path w = test::copy_fixture("1.18.0-default", dir / "whole");
        whole_regions = intact.regions(w);
        whole_chunks = whole.db_for(w.string())->chunk_index().size();
    }
    const struct {
        const char* name;
        std::function<void(const fs::path& file)> take_away;
    } cases[] = {
        {"deleted", [](const fs::path& file) { fs::remove(file); }},
        {"a folder in its place",
         [](const fs::path& file) {
             fs::remove(file);
             fs::create_directory(file);
         }},
    };
    cache.change_check_interval = std::chrono::milliseconds(0);
    cache.settle_time = std::chrono::milliseconds(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path w = test::copy_fixture("1.18.0-default", dir / c.name);
        c.take_away(w / "db" / table);
        const auto before = test::snapshot(w);
        WorldRequests page{cache};
        const Json listed = Json::parse(page.regions(w), nullptr, false);
        ASSERT_TRUE(listed.is_object()) << listed.dump();
        const Json& unreadable = listed["unreadable"];
        EXPECT_EQ(unreadable["message"], "1 of the 8 tables of the database in " + (w / "db").string() +
                                             " is missing or cannot be opened (NotFound: " +
                                             (w / "db" / table).string() +
                                             ": No such file or directory); the chunks stored in it are missing "
                                             "from the map");
        EXPECT_EQ(unreadable["tables"], 1);
        EXPECT_EQ(unreadable["missingTables"], 1);
        EXPECT_EQ(unreadable["ofTables"], 8);
        EXPECT_GT(listed["regions"].size(), 0u);
        const size_t chunks = cache.db_for(w.string())->chunk_index().size();
        EXPECT_LT(chunks, whole_chunks);
        EXPECT_GT(chunks, whole_chunks / 2);
        for (const auto& [command, answer] : page.all(w)) {
            EXPECT_EQ(answer.rfind("error", 0), std::string::npos) << command << ": " << answer;
        }
        EXPECT_GT(records(page.block_entity_markers(w)), 0u);
        EXPECT_EQ(test::snapshot(w), before);

        // The table put back: the world is read whole again.
        fs::remove(w / "db" / table);
        fs::copy_file(test::bedrock_fixture("1.18.0-default") / "db" / table, w / "db" / table);
        EXPECT_EQ(page.regions(w), whole_regions);
        EXPECT_EQ(cache.db_for(w.string())->chunk_index().size(), whole_chunks);
    }
}

// Writes the first and the last key of a world's database again through LevelDB (the game's
// own kind of save) and has LevelDB move them into a table of their own, which then spans the
// whole key range above the older tables: every get passes through it. Returns that table.
fs::path table_over_every_key(const fs::path& db_dir) {
    leveldb::ZlibCompressorRaw raw;
    leveldb::ZlibCompressor zlib;
    leveldb::Options options;
    options.compressors[0] = &raw;
    options.compressors[1] = &zlib;
    const auto before = [&] {
        std::set<fs::path> tables;
        for (const auto& e : fs::directory_iterator(db_dir)) {
            if (e.path().extension() == ".ldb") tables.insert(e.path());
        }
        return tables;
    };
    const std::set<fs::path> old_tables = before();
    for (int pass = 0; pass < 2; ++pass) {  // the second open writes the logged keys into a table
        leveldb::DB* opened = nullptr;
        EXPECT_TRUE(leveldb::DB::Open(options, db_dir.string(), &opened).ok());
        if (!opened) return {};
        std::unique_ptr<leveldb::DB> db(opened);
        if (pass == 1) break;
        std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
        leveldb::WriteBatch batch;
        it->SeekToFirst();
        batch.Put(it->key(), it->value());
        it->SeekToLast();
        batch.Put(it->key(), it->value());
        it.reset();
        EXPECT_TRUE(db->Write(leveldb::WriteOptions(), &batch).ok());
    }
    fs::path added;
    for (const fs::path& t : before()) {
        if (!old_tables.count(t)) added = t;
    }
    return added;
}

// Reads that meet a damaged table do not each list the world's db folder to see whether it
// changed: one look stands for the reads of a pause. (Here every get meets the damage: the
// missing table spans every key.)
TEST_F(BedrockCommands, ReadsThatMeetDamageLookAtTheFolderOncePerPause) {
    const fs::path w = test::copy_fixture("1.18.0-default", dir.path());
    const fs::path spanning = table_over_every_key(w / "db");
    ASSERT_FALSE(spanning.empty());
    fs::remove(spanning);
    cache.change_check_interval = std::chrono::hours(1);
    cache.failure_look_pause = std::chrono::hours(1);
    WorldRequests page{cache};
    const Json listed = Json::parse(page.regions(w));
    ASSERT_TRUE(listed.is_object()) << listed.dump();
    EXPECT_EQ(listed["unreadable"]["missingTables"], 1);
    const std::shared_ptr<BedrockDb> db = cache.db_for(w.string());
    // The scan that met the damage looked once.
    EXPECT_EQ(db->folder_looks(), 1u);
    for (const BedrockChunkRef& c : db->chunk_index().chunks_in(0, -8, -8, 7, 7)) {
        const std::string block = page.block_at(w, c.cx * 16 + 8, c.cz * 16 + 8);
        ASSERT_EQ(block.rfind("error", 0), std::string::npos) << block;
    }
    ASSERT_GT(db->damaged_reads(), 50u);
    EXPECT_EQ(db->folder_looks(), 1u);
}

// A database that can no longer be opened (its manifest overwritten, CURRENT deleted) while
// the world is open: every command answers the open's error, none answers "nothing"; and once
// an intact copy is put back, the next requests read it.
struct UnreadableDatabase {
    const char* name;
    std::function<void(const fs::path& db)> damage;
};

const UnreadableDatabase kUnreadable[] = {
    {"ManifestOverwritten",
     [](const fs::path& db) {
         std::vector<uint8_t> junk(512);
         for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<uint8_t>(i * 151 + 13);
         for (const auto& e : fs::directory_iterator(db)) {
             if (e.path().filename().string().rfind("MANIFEST-", 0) == 0) test::write_file(e.path(), junk);
         }
     }},
    {"CurrentDeleted", [](const fs::path& db) { fs::remove(db / "CURRENT"); }},
};

struct BedrockUnreadableDatabase : BedrockCommands, ::testing::WithParamInterface<UnreadableDatabase> {};

TEST_P(BedrockUnreadableDatabase, EveryCommandAnswersTheErrorUntilTheWorldIsRestored) {
    const fs::path w = test::copy_fixture("1.16.100-example", dir.path());
    cache.change_check_interval = std::chrono::milliseconds(0);
    cache.settle_time = std::chrono::milliseconds(0);
    WorldRequests page{cache};
    const auto intact = page.all(w);
    for (const auto& [command, answer] : intact) {
        ASSERT_EQ(answer.rfind("error", 0), std::string::npos) << command << ": " << answer;
    }
    ASSERT_GT(records(page.block_entity_markers(w)), 0u);

    GetParam().damage(w / "db");
    for (int again = 0; again < 2; ++again) {
        for (const auto& [command, answer] : page.all(w)) {
            EXPECT_EQ(answer.rfind("error: LevelDB open failed: ", 0), 0u) << command << ": " << answer;
        }
    }

    // The damaged folder deleted and an intact copy put back at the same path.
    fs::remove_all(w / "db");
    copy_keeping_times(test::bedrock_fixture("1.16.100-example") / "db", w / "db");
    EXPECT_EQ(page.all(w), intact);
}

INSTANTIATE_TEST_SUITE_P(Copies, BedrockUnreadableDatabase, ::testing::ValuesIn(kUnreadable),
                         [](const auto& info) { return std::string(info.param.name); });

// Swaps the block-entity values of the first two chunks that hold one, writing through LevelDB
// (the game's own kind of save).
void swap_block_entities_of_two_chunks(const fs::path& db_dir) {
    leveldb::ZlibCompressorRaw raw;
    leveldb::ZlibCompressor zlib;
    leveldb::Options options;
    options.compressors[0] = &raw;
    options.compressors[1] = &zlib;
    leveldb::DB* opened = nullptr;
    ASSERT_TRUE(leveldb::DB::Open(options, db_dir.string(), &opened).ok());
    std::unique_ptr<leveldb::DB> db(opened);
    std::vector<std::pair<std::string, std::string>> chunks;
    std::unique_ptr<leveldb::Iterator> it(db->NewIterator(leveldb::ReadOptions()));
    for (it->SeekToFirst(); it->Valid() && chunks.size() < 2; it->Next()) {
        if (it->key().size() == 9 && it->key()[8] == 49) chunks.emplace_back(it->key().ToString(), it->value().ToString());
    }
    it.reset();
    ASSERT_EQ(chunks.size(), 2u);
    ASSERT_NE(chunks[0].second, chunks[1].second);
    leveldb::WriteBatch swap;
    swap.Put(chunks[0].first, chunks[1].second);
    swap.Put(chunks[1].first, chunks[0].second);
    ASSERT_TRUE(db->Write(leveldb::WriteOptions(), &swap).ok());
}

// Another world copied into the folder of the open one, file times kept: its markers, blocks
// and tiles are read from the new files, never answered from what the old world left cached.
// The new world here is the old one with two chunks' block entities swapped: the same keys
// hold other records.
TEST_F(BedrockCommands, AWorldCopiedIntoTheFolderOfAnotherIsReadAfresh) {
    const fs::path c = dir / "c";
    copy_keeping_times(test::bedrock_fixture("1.16.100-example"), c);
    const fs::path other = test::copy_fixture("1.16.100-example", dir / "other");
    swap_block_entities_of_two_chunks(other / "db");
    cache.change_check_interval = std::chrono::milliseconds(0);
    cache.settle_time = std::chrono::milliseconds(0);  // the swapped world's files were written just now
    WorldRequests page{cache};
    const auto first = page.all(c);
    ASSERT_GT(records(page.block_entity_markers(c)), 0u);

    fs::rename(c, dir / "moved-away");
    copy_keeping_times(other, c);
    BedrockDbCache fresh;
    fresh.shadow_root = dir / "shadows";
    WorldRequests reader{fresh};
    const auto expected = reader.all(c);
    EXPECT_NE(expected, first);
    const auto answered = page.all(c);
    ASSERT_EQ(answered.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_TRUE(answered[i] == expected[i]) << expected[i].first;
}

}  // namespace
}  // namespace qm
