// The site export of a Bedrock world whose game appended to its write-ahead log after the
// program had drawn its tiles: the site draws its surface tiles through the program's tile cache,
// and holds the world as it is now, never the pictures drawn before the log grew.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/command_test.h"
#include "../support/logged_bedrock_world.h"
#include "../support/site_export_args.h"
#include "../support/static_export_env.h"
#include "../support/temp_dir.h"
#include "exports/static_site_export.h"
#include "shell/app_state.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class BedrockLoggedSite : public test::CommandTest {
protected:
    test::TempDir dir;
    std::optional<std::string> old_xdg;

    void SetUp() override {
        if (const char* v = std::getenv("XDG_CACHE_HOME")) old_xdg = v;
        ::setenv("XDG_CACHE_HOME", (dir / "cache-home").c_str(), 1);
        state.db_cache.shadow_root = dir / "shadows";
        // Changed files are opened as soon as they are seen (the game has stopped writing).
        state.db_cache.change_check_interval = std::chrono::milliseconds(0);
        state.db_cache.settle_time = std::chrono::milliseconds(0);
    }
    void TearDown() override {
        CommandTest::TearDown();
        if (old_xdg) {
            ::setenv("XDG_CACHE_HOME", old_xdg->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }

    static json params(const fs::path& world, const fs::path& out) {
        json p = test::small_site_params(world.string(), out);
        p["edition"] = "bedrock";
        p["includeChunkTiles"] = true;
        return p;
    }
    // The surface tiles of a site (its "chunk" layer of the overworld): file below the layer, pixels.
    using SiteTiles = std::map<std::string, std::vector<uint8_t>>;
    static SiteTiles tiles_of(const fs::path& out) {
        SiteTiles tiles;
        const fs::path layer = out / "1" / "tiles" / "overworld" / "chunk";
        if (!fs::is_directory(layer)) return tiles;
        for (const auto& e : fs::recursive_directory_iterator(layer)) {
            if (e.is_regular_file()) tiles[fs::relative(e.path(), layer).string()] = test::tile_pixels(e.path());
        }
        return tiles;
    }
    // The site as this program exports it.
    SiteTiles export_tiles(const fs::path& world, const fs::path& out) {
        const Reply r = call("export_static_site", {{"params", params(world, out)}}, std::chrono::seconds(600));
        EXPECT_TRUE(r.ok) << r.payload.dump();
        return tiles_of(out);
    }
    // The site as a program that opens the world only now exports it, with a tile cache of its own.
    SiteTiles fresh_export_tiles(const fs::path& world, const fs::path& out) {
        AppState fresh;
        fresh.db_cache.shadow_root = dir / "fresh-shadows";
        StaticExportEnv env = test::static_export_env_of(fresh);
        env.cache_root = dir / "fresh-cache";
        const auto p = parse_static_export_params(params(world, out));
        EXPECT_TRUE(p.ok());
        if (!p.ok()) return {};
        const auto run = run_static_export(env, *p);
        EXPECT_TRUE(run.ok()) << (run.ok() ? "" : run.error());
        return tiles_of(out);
    }
};

TEST_F(BedrockLoggedSite, ASiteExportedAfterTheLogGrewHoldsTheNewChunks) {
    const test::LoggedBedrockWorld world(dir / "world");
    const SiteTiles before = export_tiles(world.path(), dir / "before");
    ASSERT_FALSE(before.empty());

    world.append_rest();
    const SiteTiles after = export_tiles(world.path(), dir / "after");
    const SiteTiles expected = fresh_export_tiles(world.path(), dir / "expected");
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(after.size(), expected.size());
    bool changed = false;
    for (const auto& [file, pixels] : expected) {
        const auto got = after.find(file);
        EXPECT_TRUE(got != after.end() && got->second == pixels) << file << " is not the world as it is";
        const auto old = before.find(file);
        changed = changed || (old != before.end() && old->second != pixels);
    }
    EXPECT_TRUE(changed) << "no tile of the first site shows the chunks of the rest of the log";
}

}  // namespace
}  // namespace qm
