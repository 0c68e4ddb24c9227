// Cave windows on Bedrock worlds. The floor rule on columns of a database written here (the roof,
// cave floors near the anchor, windows outside the heights the world has), and on a copy of a
// world saved by the game, through the commands as the page sends them: a Nether preset shows the
// cave floors of the Nether, and the hover names the block its tile shows.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <leveldb/db.h>
#include <leveldb/options.h>
#include <leveldb/write_batch.h>

#include "../bedrock/bedrock_test_support.h"
#include "../support/command_test.h"
#include "../support/temp_dir.h"
#include "bedrock/chunk_reader.h"
#include "bedrock/world_db.h"
#include "common/file_io.h"
#include "render/block_colors.h"
#include "render/tile_png.h"
#include "render/tile_renderer.h"

namespace qm {
namespace bedrock_cave_window_test {

namespace fs = std::filesystem;
using nlohmann::json;

// ---- the floor rule on written columns ----

// Blocks from..to (inclusive) of one kind; every other height of the column is air.
struct Run {
    int32_t from, to;
    const char* block;
};
using Profile = std::vector<Run>;

const char* block_of(const Profile& p, int32_t y) {
    for (const Run& r : p)
        if (y >= r.from && y <= r.to) return r.block;
    return "air";
}

// A version-8 sub-chunk value with one 4-bit storage in which every column holds `p`.
std::string subchunk_value(const Profile& p, int index) {
    std::vector<std::string> palette = {"minecraft:air"};
    std::vector<uint32_t> ids(16);
    for (int ly = 0; ly < 16; ++ly) {
        const std::string name = std::string("minecraft:") + block_of(p, index * 16 + ly);
        auto it = std::find(palette.begin(), palette.end(), name);
        if (it == palette.end()) it = palette.insert(palette.end(), name);
        ids[static_cast<size_t>(ly)] = static_cast<uint32_t>(it - palette.begin());
    }
    if (palette.size() == 1) return {};  // all air: not stored
    test::LeBytes b;
    b.u8(8).u8(1).u8(4 << 1);
    for (int w = 0; w < 512; ++w) {  // 8 indices of 4 bits per word, y varying fastest
        uint32_t word = 0;
        for (int k = 0; k < 8; ++k) word |= ids[static_cast<size_t>((w * 8 + k) % 16)] << (4 * k);
        b.i32(static_cast<int32_t>(word));
    }
    b.i32(static_cast<int32_t>(palette.size()));
    for (const std::string& name : palette) b.root().tag(8, "name").str(name).tag(10, "states").end().end();
    return {b.bytes.begin(), b.bytes.end()};
}

// A database whose chunk (0, 0) of `dimension` holds `p` in every column, sub-chunks `low`..`high`.
WorldDb* write_chunk(const fs::path& dir, int32_t dimension, int low, int high, const Profile& p) {
    fs::create_directories(dir);
    leveldb::Options o;
    o.create_if_missing = true;
    leveldb::DB* db = nullptr;
    EXPECT_TRUE(leveldb::DB::Open(o, dir.string(), &db).ok());
    if (db == nullptr) return nullptr;
    leveldb::WriteBatch batch;
    for (int i = low; i <= high; ++i) {
        const std::string value = subchunk_value(p, i);
        if (value.empty()) continue;
        const auto key = bedrock_subchunk_key(0, 0, dimension, static_cast<int8_t>(i));
        batch.Put(std::string(key.begin(), key.end()), value);
    }
    EXPECT_TRUE(db->Write(leveldb::WriteOptions(), &batch).ok());
    delete db;
    return worldDbOpen(dir.c_str(), nullptr, 0);
}

// A Nether column: a lava sea under netherrack caves, below the bedrock roof.
const Profile kNether = {{0, 0, "bedrock"},     {1, 30, "netherrack"},    {31, 31, "lava"},
                         {45, 70, "netherrack"}, {71, 71, "crimson_nylium"}, {80, 100, "netherrack"},
                         {101, 101, "basalt"},   {121, 126, "netherrack"}, {127, 127, "bedrock"}};
// An overworld column of a world from Y 0: caves at 13..14 and 26..28 in stone under grass at 70.
const Profile kOld = {{0, 0, "bedrock"},  {1, 11, "stone"}, {12, 12, "gravel"},     {15, 24, "stone"},
                      {25, 25, "dirt"},   {29, 69, "stone"}, {70, 70, "grass_block"}};
// The same ground in a world from Y -64, with a cave at -40 in deepslate.
const Profile kNew = {{-64, -64, "bedrock"}, {-63, -41, "deepslate"}, {-30, -1, "deepslate"}, {0, 69, "stone"},
                      {70, 70, "grass_block"}};

struct FloorCase {
    const char* what;
    int32_t dimension;
    int low_subchunk, high_subchunk;
    const Profile* column;
    CaveWindow window;
    const char* block;  // nullptr: the column shows nothing
    int32_t y;
};

TEST(BedrockCaveFloors, EachColumnShowsTheFloorNearestTheAnchorBelowTheSurface) {
    const FloorCase cases[] = {
        // The Nether's top preset shows the highest cave floor under the roof, not the roof.
        {"Upper Nether", 1, 0, 7, &kNether, {0, 96, 127}, "basalt", 101},
        {"Mid Nether", 1, 0, 7, &kNether, {0, 32, 95}, "crimson_nylium", 71},
        {"Lava Sea", 1, 0, 7, &kNether, {0, 0, 31}, "lava", 31},
        {"a Nether window dragged to 100..118", 1, 0, 7, &kNether, {0, 100, 118}, "basalt", 101},
        {"a Nether window above the roof", 1, 0, 7, &kNether, {0, 130, 200}, nullptr, 0},
        // From the anchor downwards first, then upwards.
        {"anchor above a floor", 0, -4, 20, &kOld, {30, -20, 10}, "dirt", 25},
        {"anchor between two floors", 0, -4, 20, &kOld, {18, -10, 10}, "gravel", 12},
        {"anchor under every floor of the window", 0, -4, 20, &kOld, {0, 20, 40}, "dirt", 25},
        {"Near Surface on a world from Y 0", 0, -4, 20, &kOld, {0, -16, 48}, "gravel", 12},
        // Solid ground up to the surface holds no floor: the surface itself is never shown.
        {"a window over the ground's top", 0, -4, 20, &kOld, {60, 0, 100}, nullptr, 0},
        // Wholly below a world that begins at Y 0: nothing at all.
        {"Deepslate on a world from Y 0", 0, 0, 15, &kOld, {0, -64, -48}, nullptr, 0},
        {"Mid on a world from Y 0", 0, 0, 15, &kOld, {0, -48, -16}, nullptr, 0},
        {"Mid on a world from Y -64", 0, -4, 20, &kNew, {0, -48, -16}, "deepslate", -41},
    };
    test::TempDir dir;
    int n = 0;
    for (const FloorCase& c : cases) {
        SCOPED_TRACE(c.what);
        WorldDb* db = write_chunk(dir / std::to_string(n++), c.dimension, c.low_subchunk, c.high_subchunk, *c.column);
        ASSERT_NE(db, nullptr);
        for (bool hide_water : {false, true}) {
            const auto columns = read_bedrock_surface_columns(db, 0, 0, c.dimension, hide_water, c.window);
            ASSERT_EQ(columns.size(), 256u);
            for (const BedrockColumn& col : columns) {
                EXPECT_EQ(col.block_name, c.block ? c.block : "");
                EXPECT_EQ(col.y, c.y);
            }
        }
        worldDbClose(db);
    }
}

// ---- a world saved by the game, through the commands ----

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
    json block_at(const std::string& dimension, const Window& w, std::int32_t x, std::int32_t z) {
        const Reply r = call("get_block_at", cave({{"worldDir", world}, {"edition", "bedrock"}, {"dimension", dimension},
                                                   {"hideWater", false}, {"blockX", x}, {"blockZ", z},
                                                   {"gameDifficulty", nullptr}, {"worldTime", nullptr}},
                                                  w));
        EXPECT_TRUE(r.ok) << r.payload.dump();
        return r.payload;
    }
    // The pixels of the zoom-4 tile (x, y) seen through the window.
    std::vector<std::uint8_t> tile(const std::string& dimension, const Window& w, std::int32_t x, std::int32_t y) {
        const Reply r = call("render_tile", cave({{"worldDir", world}, {"edition", "bedrock"}, {"dimension", dimension},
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

// The pixel a block shows as, shaded against the block to its north as the tile shades it.
std::array<int, 3> shaded(const std::string& block, std::int32_t y, std::int32_t north_y) {
    const PackedColor c = block_map_color(block, y);
    const double f = y > north_y ? 1.0 : y == north_y ? 220.0 / 255.0 : 180.0 / 255.0;
    auto ch = [&](std::uint8_t v) { return static_cast<int>(std::lround(v * f)); };
    return {ch(red_of(c)), ch(green_of(c)), ch(blue_of(c))};
}

TEST_F(BedrockCaveWindow, PresetsShowCaveFloorsAndTheHoverNamesTheBlockOfTheTile) {
    struct Case {
        const char* dimension;
        Window window;
        std::int32_t tile_x, tile_y;  // zoom 4: 128 blocks a side
    };
    const Case cases[] = {
        {"nether", {"Upper Nether", 0, 96, 127}, -1, -1},
        {"nether", {"Mid Nether", 0, 32, 95}, -1, -1},
        {"overworld", {"Near Surface", 0, -16, 48}, 7, -1},
        {"overworld", {"a window dragged around Y 30", 30, -20, 10}, 7, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window.what);
        const std::vector<std::uint8_t> px = tile(c.dimension, c.window, c.tile_x, c.tile_y);
        ASSERT_EQ(px.size(), 128u * 128u * 4u);
        std::set<std::string> kinds;
        int shown = 0;
        // Every 9th block of the tile, and the block north of it for the shade.
        for (int pz = 1; pz < 128; pz += 9) {
            for (int pxl = 0; pxl < 128; pxl += 9) {
                const std::int32_t x = c.tile_x * 128 + pxl, z = c.tile_y * 128 + pz;
                const json here = block_at(c.dimension, c.window, x, z);
                const json north = block_at(c.dimension, c.window, x, z - 1);
                const std::uint8_t* p = px.data() + 4 * (pz * 128 + pxl);
                if (here["blockName"].is_null()) {
                    // Nothing: transparent where the whole chunk shows nothing, else the tile's
                    // colour for no data.
                    EXPECT_TRUE(p[3] == 0 || (std::array<int, 4>{p[0], p[1], p[2], p[3]}) ==
                                                 (std::array<int, 4>{20, 20, 28, 255}))
                        << "no block at " << x << ", " << z << " but a pixel " << int{p[0]} << ", " << int{p[1]}
                        << ", " << int{p[2]} << ", " << int{p[3]};
                    continue;
                }
                ++shown;
                const std::string name = here["blockName"];
                const std::int32_t y = here["blockY"];
                kinds.insert(name);
                EXPECT_GE(y, *c.window.cave_y + c.window.low);
                EXPECT_LE(y, *c.window.cave_y + c.window.high);
                EXPECT_NE(y, 127) << "the Nether's roof";
                EXPECT_EQ(p[3], 255) << x << ", " << z;
                const std::array<int, 3> got{p[0], p[1], p[2]};
                // With nothing to its north the block is shaded as higher, or as level where the
                // whole chunk to the north shows nothing.
                const bool open_north = north["blockName"].is_null();
                const auto want = shaded(name, y, open_north ? y - 1 : north["blockY"].get<std::int32_t>());
                if (open_north && got == shaded(name, y, y)) continue;
                EXPECT_EQ(got, want) << name << " at " << x << ", " << y << ", " << z;
            }
        }
        EXPECT_GT(shown, 20) << "too little shown to tell";
        EXPECT_GT(kinds.size(), 1u) << "one block kind everywhere: " << *kinds.begin();
    }
}

// A cave tile an older build cached, drawn by the rule of that build (here: one red block
// everywhere) and stamped with the world's files as they still are, is drawn again.
TEST_F(BedrockCaveWindow, ACaveTileCachedByAnOlderRuleIsDrawnAgain) {
    const Window upper{"Upper Nether", 0, 96, 127};
    const std::vector<std::uint8_t> drawn = tile("nether", upper, -1, -1);
    ASSERT_FALSE(drawn.empty());
    const Reply r = call("render_tile", cave({{"worldDir", world}, {"edition", "bedrock"}, {"dimension", "nether"},
                                              {"tileX", -1}, {"tileY", -1}, {"zoom", 4}, {"hideWater", false}},
                                             upper));
    ASSERT_TRUE(r.ok && r.payload.is_array()) << r.payload.dump();
    const fs::path cached = r.payload[0].get<std::string>();
    const auto bytes = read_whole_file(cached);
    ASSERT_TRUE(bytes);
    auto texts = read_png_texts(*bytes);
    ASSERT_TRUE(texts);
    for (auto& [key, text] : *texts) {
        if (key == "source-id") text = source_id_text(bedrock_tile_source(world).identity);
    }
    std::vector<std::uint8_t> red(kTileRgbaBytes, 0);
    for (std::size_t i = 0; i < red.size(); i += 4) red[i] = red[i + 3] = 255;
    ASSERT_TRUE(write_file_atomically(cached, encode_png_rgba(red, *texts)));
    EXPECT_EQ(tile("nether", upper, -1, -1), drawn);
}

}  // namespace bedrock_cave_window_test
}  // namespace qm
