// Cave windows on a Bedrock world saved by the game (a copy), through the commands as the page
// sends them: a window centred anywhere shows the blocks at or below its top, in the tiles and
// in the hover's block alike.
#include <cstdlib>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "../bedrock/bedrock_test_support.h"
#include "../support/command_test.h"
#include "../support/temp_dir.h"
#include "bedrock/chunk_reader.h"
#include "common/file_io.h"
#include "render/tile_cache.h"
#include "render/tile_png.h"

namespace qm {
namespace bedrock_cave_window_test {

namespace fs = std::filesystem;
using nlohmann::json;

struct Window {
    const char* what;
    std::optional<std::int32_t> cave_y;
    std::int32_t low, high;
};

class BedrockCaveWindow : public test::CommandTest {
protected:
    test::TempDir dir;
    std::optional<std::string> old_xdg;
    std::string world;

    void SetUp() override {
        if (const char* v = std::getenv("XDG_CACHE_HOME")) old_xdg = v;
        ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        world = test::copy_fixture("1.18.0-default", dir.path()).string();
        state.db_cache.shadow_root = dir / "shadows";
        const Reply opened = call("read_level_dat", {{"path", world + "/level.dat"}});
        ASSERT_TRUE(opened.ok) << opened.payload.dump();
    }
    void TearDown() override {
        CommandTest::TearDown();
        if (old_xdg) {
            ::setenv("XDG_CACHE_HOME", old_xdg->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }

    static json cave(json args, const Window& w) {
        args["caveY"] = w.cave_y ? json(*w.cave_y) : json(nullptr);
        args["caveScanLow"] = w.low;
        args["caveScanHigh"] = w.high;
        return args;
    }
    Reply block_at(const Window& w, std::int32_t x, std::int32_t z) {
        return call("get_block_at", cave({{"worldDir", world}, {"edition", "bedrock"}, {"dimension", "overworld"},
                                          {"hideWater", false}, {"blockX", x}, {"blockZ", z},
                                          {"gameDifficulty", nullptr}, {"worldTime", nullptr}},
                                         w));
    }
    // The pixels of the zoom-4 tile (x, y) seen through the window.
    std::vector<std::uint8_t> tile(const Window& w, std::int32_t x, std::int32_t y) {
        const Reply r = call("render_tile", cave({{"worldDir", world}, {"edition", "bedrock"}, {"dimension", "overworld"},
                                                  {"tileX", x}, {"tileY", y}, {"zoom", 4}, {"hideWater", false}},
                                                 w));
        EXPECT_TRUE(r.ok && r.payload.is_array()) << w.what << ": " << r.payload.dump();
        if (!r.ok || !r.payload.is_array()) return {};
        const auto bytes = read_whole_file(r.payload[0].get<std::string>());
        const auto png = bytes ? decode_png_rgba(*bytes) : std::nullopt;
        EXPECT_TRUE(png) << w.what;
        return png ? png->rgba : std::vector<std::uint8_t>{};
    }
};

// The tile (7, -1) at zoom 4 covers blocks 896..1023, -128..-1: ground of the saved world.
constexpr std::int32_t kTileX = 7, kTileY = -1, kX0 = 896, kZ0 = -128;

TEST_F(BedrockCaveWindow, EveryWindowShowsTheBlocksAtOrBelowItsTop) {
    const Window windows[] = {
        {"Near Surface preset", 0, -16, 48},
        {"Mid preset", 0, -48, -16},
        {"Above Ground preset", 0, 48, 320},
        {"window dragged around Y 30", 30, -20, 10},
        {"window reaching below its centre only", 12, -30, -2},
    };
    const std::shared_ptr<BedrockDb> open = state.db_cache.db_for(world);
    ASSERT_TRUE(open);
    for (const Window& w : windows) {
        SCOPED_TRACE(w.what);
        const std::int32_t top = *w.cave_y + w.high;
        // The hover's block is the highest block at or below the top, as the reader finds it.
        int blocks = 0;
        for (std::int32_t x = kX0; x < kX0 + 128; x += 16) {
            for (std::int32_t z = kZ0; z < kZ0 + 128; z += 16) {
                const Reply got = block_at(w, x + (x / 16 & 15), z + (z / 16 & 15));
                ASSERT_TRUE(got.ok) << got.payload.dump();
                const auto columns = read_bedrock_surface_columns(open->handle(), x >> 4, z >> 4, 0, false, top);
                const BedrockColumn& c = columns[static_cast<std::size_t>((z / 16 & 15) * 16 + (x / 16 & 15))];
                if (c.block_name.empty()) {
                    EXPECT_TRUE(got.payload["blockName"].is_null()) << got.payload.dump();
                } else {
                    EXPECT_EQ(got.payload["blockName"], c.block_name) << x << ", " << z;
                    EXPECT_EQ(got.payload["blockY"], c.y) << x << ", " << z;
                    EXPECT_LE(c.y, top);
                    ++blocks;
                }
            }
        }
        EXPECT_GT(blocks, 32) << "the window shows too little ground to tell";
        // The tile is the one of any window with the same top.
        EXPECT_EQ(tile(w, kTileX, kTileY), tile({"top alone", top, 0, 0}, kTileX, kTileY));
    }
    // So a preset frozen at Y 0 shows more than the blocks at or below Y 0.
    EXPECT_NE(tile(windows[0], kTileX, kTileY), tile({"Y 0 alone", 0, 0, 0}, kTileX, kTileY));
}

}  // namespace bedrock_cave_window_test
}  // namespace qm
