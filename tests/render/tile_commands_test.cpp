// The tile commands as the page calls them, through the dispatcher.
#include <chrono>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "../support/command_test.h"
#include "../support/temp_dir.h"
#include "render/tile_cache.h"
#include "render/tile_png.h"
#include "common/file_io.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Points XDG_CACHE_HOME at a temporary home so the cache root lies inside it, and restores the old
// value in TearDown.
class TileCommands : public test::CommandTest {
protected:
    test::TempDir home;
    std::optional<std::string> old_xdg;
    fs::path root;

    void SetUp() override {
        if (const char* v = std::getenv("XDG_CACHE_HOME")) old_xdg = v;
        ::setenv("XDG_CACHE_HOME", home.path().c_str(), 1);
        root = tile_cache_root().value();
    }
    void TearDown() override {
        // The variable is restored only after the base teardown has finished.
        CommandTest::TearDown();  // the commands use the cache folder until they end
        if (old_xdg) {
            ::setenv("XDG_CACHE_HOME", old_xdg->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }

    Reply call(const std::string& name, json args) {
        // Every command gets up to 120 seconds.
        return CommandTest::call(name, std::move(args), std::chrono::seconds(120));
    }

    void touch(const fs::path& p) {
        fs::create_directories(p.parent_path());
        std::ofstream(p) << "png";
    }
};

TEST_F(TileCommands, CacheCommandsRemoveWhatTheyName) {
    const fs::path w1 = root / world_cache_key("/worlds/one");
    const fs::path w2 = root / world_cache_key("/worlds/two");
    touch(w1 / "overworld_hw0" / "4" / "4_0.png");
    touch(w1 / "overworld_hw0" / "4" / "8_0.png");
    touch(w2 / "nether_hw0" / "3" / "0_0.png");
    touch(root / "biome" / "ffffffff00000005" / "1" / "0_0.png");
    touch(root / "underground" / "ffffffff00000005" / "1" / "0_0.png");

    // Region (1, 0) removes zoom-4 tile 4_0, which lies inside it, but keeps 8_0, which lies
    // outside it. The command answers null.
    Reply r = call("invalidate_mca_tiles", {{"worldDir", "/worlds/one"}, {"regions", json::array({{1, 0}})}});
    ASSERT_TRUE(r.ok) << r.payload.dump();
    EXPECT_TRUE(r.payload.is_null());
    EXPECT_FALSE(fs::exists(w1 / "overworld_hw0" / "4" / "4_0.png"));
    EXPECT_TRUE(fs::exists(w1 / "overworld_hw0" / "4" / "8_0.png"));

    // delete_tile_cache and invalidate_tile_cache each remove the whole world folder. A world
    // never cached still succeeds.
    EXPECT_TRUE(call("delete_tile_cache", {{"worldDir", "/worlds/one"}}).ok);
    EXPECT_FALSE(fs::exists(w1));
    EXPECT_TRUE(call("invalidate_tile_cache", {{"worldDir", "/worlds/two"}}).ok);
    EXPECT_FALSE(fs::exists(w2));
    EXPECT_TRUE(call("delete_tile_cache", {{"worldDir", "/never/cached"}}).ok);

    // The two halves combine into the seed ffffffff00000005, and its folders under biome and
    // underground are removed.
    EXPECT_TRUE(call("clear_biome_tile_cache", {{"seedLow", 5}, {"seedHigh", -1}}).ok);
    EXPECT_FALSE(fs::exists(root / "biome" / "ffffffff00000005"));
    EXPECT_FALSE(fs::exists(root / "underground" / "ffffffff00000005"));

    // A region given as a single number is rejected.
    Reply bad = call("invalidate_mca_tiles", {{"worldDir", "/w"}, {"regions", json::array({{1}})}});
    EXPECT_FALSE(bad.ok);
}

TEST_F(TileCommands, SourceTimeAndRenderOfAWorldWithoutData) {
    test::TempDir world;
    std::ofstream(world / "level.dat") << "x";  // a Java world without chunks
    Reply t = call("tile_source_mtime", {{"worldDir", world.path().string()},
                                         {"edition", "java"},
                                         {"dimension", "overworld"},
                                         {"tileX", 0},
                                         {"tileY", 0},
                                         {"zoom", 4}});
    ASSERT_TRUE(t.ok) << t.payload.dump();
    // A world with no chunks reports source time 0 and renders to a null payload, with no tile.
    EXPECT_EQ(t.payload, json(0));

    json args = {{"worldDir", world.path().string()},
                 {"edition", "java"},
                 {"dimension", "overworld"},
                 {"tileX", 0},
                 {"tileY", 0},
                 {"zoom", 4},
                 {"hideWater", false},
                 {"caveY", nullptr},
                 {"caveScanLow", -40},
                 {"caveScanHigh", 40}};
    Reply r = call("render_tile", args);
    ASSERT_TRUE(r.ok) << r.payload.dump();
    EXPECT_TRUE(r.payload.is_null());
    // A Bedrock world without a database says so instead of showing an empty map.
    fs::create_directories(world / "db");
    args["edition"] = "bedrock";
    r = call("render_tile", args);
    ASSERT_FALSE(r.ok);
    // The LevelDB error text is passed through to the page.
    EXPECT_EQ(r.payload, "LevelDB open failed: Invalid argument: " + world.path().string() +
                             "/db/CURRENT: does not exist (create_if_missing is false)");
    // All four tile permits are back after the failed render, so a failure does not hold one.
    EXPECT_EQ(state.tile_semaphore.available(), 4);
}

TEST_F(TileCommands, RenderTileAnswersPathAndTimeAndServesTheCacheNext) {
    const std::string world = std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default";
    json args = {{"worldDir", world},  {"edition", "java"}, {"dimension", "overworld"}, {"tileX", 0},
                 {"tileY", 0},         {"zoom", 3},         {"hideWater", false},      {"caveScanLow", -40},
                 {"caveScanHigh", 40}};
    Reply first = call("render_tile", args);
    ASSERT_TRUE(first.ok) << first.payload.dump();
    ASSERT_TRUE(first.payload.is_array());
    // The answer is the tile path, its source time and its source identity.
    ASSERT_EQ(first.payload.size(), 3u);
    const std::string path = first.payload[0].get<std::string>();
    // The third element is the source identity written into the tile.
    const auto png = read_whole_file(path);
    ASSERT_TRUE(png);
    std::string written_id;
    for (const PngText& t : read_png_texts(*png).value_or(std::vector<PngText>{})) {
        if (t.first == "source-id") written_id = t.second;
    }
    EXPECT_EQ(written_id.size(), 16u);
    EXPECT_EQ(first.payload[2], written_id);
    // Keyed by the folder's canonical form (the fixture's path passes through "..").
    EXPECT_EQ(fs::path(path), root / world_cache_key(fs::canonical(world).string()) / "overworld_hw0" / "3" / "0_0.png");
    EXPECT_GT(first.payload[1].get<uint64_t>(), 0u);
    const auto written = fs::last_write_time(path);

    Reply second = call("render_tile", args);
    ASSERT_TRUE(second.ok);
    EXPECT_EQ(second.payload, first.payload);
    // The second call gives the same answer and leaves the file's time unchanged, so the tile came
    // from the cache.
    EXPECT_EQ(fs::last_write_time(path), written);  // served, not rendered again

    Reply t = call("tile_source_mtime", {{"worldDir", world}, {"edition", "java"}, {"dimension", "overworld"},
                                         {"tileX", 0}, {"tileY", 0}, {"zoom", 3}});
    // tile_source_mtime answers the same time that render_tile gave.
    EXPECT_EQ(t.payload, first.payload[1]);
}

}  // namespace
}  // namespace qm
