// Surface tiles of a Bedrock world whose game appends its changes to the write-ahead log, through
// the dispatcher as the page asks for them: once the log has grown, no cache answers the picture
// drawn before, neither the program's tile cache in the same run nor in a later run on the same
// cache folder, and the answer names other source files, so the page's tile address changes.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "../support/command_test.h"
#include "../support/logged_bedrock_world.h"
#include "../support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A tile at the page's render zoom that holds chunks of the log's first third and more of its rest.
constexpr int32_t kTileX = 6, kTileY = 0, kZoom = 3;

// The managed state of one run of the program, over the fixture's runtime and page.
struct ProgramRun {
    AppState state;
    CommandContext ctx;
    ProgramRun(Runtime& runtime, EventHub& events, const AppContext& app, const LaunchOptions& launch,
               const fs::path& shadows)
        : ctx{state, runtime, events, app, launch} {
        state.db_cache.shadow_root = shadows;
        // Changed files are opened as soon as they are seen (the game has stopped writing).
        state.db_cache.change_check_interval = std::chrono::milliseconds(0);
        state.db_cache.settle_time = std::chrono::milliseconds(0);
    }
};

class BedrockLoggedTiles : public test::CommandTest {
protected:
    test::TempDir dir;
    std::optional<std::string> old_xdg;
    std::unique_ptr<ProgramRun> first;
    std::unique_ptr<ProgramRun> second;

    void SetUp() override {
        if (const char* v = std::getenv("XDG_CACHE_HOME")) old_xdg = v;
        ::setenv("XDG_CACHE_HOME", (dir / "cache-home").c_str(), 1);
        first = std::make_unique<ProgramRun>(runtime, events, app, launch, dir / "shadows");
    }
    void TearDown() override {
        CommandTest::TearDown();  // the runs' commands end before their state goes
        second.reset();
        first.reset();
        if (old_xdg) {
            ::setenv("XDG_CACHE_HOME", old_xdg->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }

    Reply call_in(ProgramRun& run, const std::string& name, json args) {
        auto [request, answer] = tracked(name, std::move(args));
        submit_command(run.ctx, std::move(request));
        return await(answer, name);
    }

    static TileRequest tile_request(const fs::path& world) {
        TileRequest r;
        r.world_dir = world.string();
        r.edition = "bedrock";
        r.dimension = "overworld";
        r.tile_x = kTileX;
        r.tile_y = kTileY;
        r.zoom = kZoom;
        return r;
    }
    static json tile_args(const fs::path& world) {
        return json{{"worldDir", world.string()}, {"edition", "bedrock"}, {"dimension", "overworld"},
                    {"tileX", kTileX},            {"tileY", kTileY},      {"zoom", kZoom},
                    {"hideWater", false},         {"caveY", nullptr},     {"caveScanLow", -40},
                    {"caveScanHigh", 40}};
    }
};

TEST_F(BedrockLoggedTiles, ALogThatGrewGetsTheTileDrawnAgainAndAnotherAddress) {
    struct Case {
        const char* what;
        std::function<ProgramRun&()> asked_after;  // the run that is asked once the log has grown
    } const cases[] = {
        {"in the same run", [&]() -> ProgramRun& { return *first; }},
        {"in a later run on the same cache folder",
         [&]() -> ProgramRun& {
             second = std::make_unique<ProgramRun>(runtime, events, app, launch, dir / "shadows");
             return *second;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::LoggedBedrockWorld world(dir / ("world-" + std::to_string(n++)));

        const Reply before = call_in(*first, "render_tile", tile_args(world.path()));
        ASSERT_TRUE(before.ok) << before.payload.dump();
        ASSERT_TRUE(before.payload.is_array() && before.payload.size() >= 2) << before.payload.dump();
        const std::vector<uint8_t> drawn_before = test::tile_pixels(before.payload[0].get<std::string>());
        // Served again from the cache while nothing changed, with the same answer.
        EXPECT_EQ(call_in(*first, "render_tile", tile_args(world.path())).payload, before.payload);

        world.append_rest();
        ProgramRun& run = c.asked_after();
        const Reply after = call_in(run, "render_tile", tile_args(world.path()));
        ASSERT_TRUE(after.ok) << after.payload.dump();
        ASSERT_TRUE(after.payload.is_array() && after.payload.size() >= 2) << after.payload.dump();
        EXPECT_EQ(after.payload[0], before.payload[0]);  // the same file, drawn again
        const std::vector<uint8_t> expected = test::FreshDrawing(dir / c.what).pixels(tile_request(world.path()));
        ASSERT_FALSE(expected.empty());
        ASSERT_NE(expected, drawn_before) << "the rest of the log changes the tile";
        EXPECT_TRUE(test::tile_pixels(after.payload[0].get<std::string>()) == expected) << "not the new picture";

        // The answer names the files drawn from: other files, so the page's address changes.
        EXPECT_EQ(before.payload.size(), 3u) << before.payload.dump();
        EXPECT_EQ(after.payload.size(), 3u) << after.payload.dump();
        if (before.payload.size() == 3 && after.payload.size() == 3) {
            EXPECT_EQ(after.payload[2].get<std::string>().size(), 16u);
            EXPECT_NE(after.payload[2], before.payload[2]);
        }

        // The page's check of a tile it holds counts the log too.
        json where = tile_args(world.path());
        for (const char* k : {"hideWater", "caveY", "caveScanLow", "caveScanHigh"}) where.erase(k);
        EXPECT_EQ(call_in(run, "tile_source_mtime", where).payload, after.payload[1]);
    }
}

}  // namespace
}  // namespace qm
