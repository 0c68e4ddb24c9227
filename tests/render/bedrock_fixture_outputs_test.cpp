// What the map shows of the Bedrock worlds saved by the game, pinned: the pixels of surface
// tiles at several zooms and options, and the marker answers of regions and of rectangles
// spanning several regions, each as a hash of the bytes. A change in how the database is
// read (caching, skipping absent chunks, reading in parallel) must leave every one unchanged.
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/never_answered.h"
#include "../support/temp_dir.h"
#include "bedrock/bedrock_commands.h"
#include "bedrock/db_cache.h"
#include "common/runtime.h"
#include "markers/region_markers.h"
#include "render/tile_png.h"
#include "render/tile_renderer.h"
#include "render/tile_semaphore.h"
#include "render/tile_sources.h"
#include "world/inflate.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

uint64_t fnv1a(const uint8_t* data, size_t size, uint64_t h = 1469598103934665603ull) {
    for (size_t i = 0; i < size; ++i) {
        h ^= data[i];
        h *= 1099511628211ull;
    }
    return h;
}
uint64_t fnv1a(const std::string& s, uint64_t h = 1469598103934665603ull) {
    return fnv1a(reinterpret_cast<const uint8_t*>(s.data()), s.size(), h);
}

struct TileCase {
    const char* name;
    const char* fixture;
    const char* dimension;
    int32_t zoom;
    std::vector<std::pair<int32_t, int32_t>> tiles;
    bool hide_water;
    std::optional<int32_t> cave_y;
    uint64_t expected;
};
void PrintTo(const TileCase& c, std::ostream* os) { *os << c.name; }

struct MarkerCase {
    const char* name;
    const char* fixture;
    const char* dimension;
    int32_t min_cx, min_cz, max_cx, max_cz;
    uint64_t expected;
};
void PrintTo(const MarkerCase& c, std::ostream* os) { *os << c.name; }

// A private copy of a fixture world, its database open through a private shadow folder.
class FixtureWorld {
public:
    explicit FixtureWorld(const std::string& fixture) {
        world_ = dir_ / "world";
        fs::copy(std::string(QM_SHARED_DIR) + "/fixtures/bedrock/" + fixture, world_, fs::copy_options::recursive);
        for (auto& e : fs::recursive_directory_iterator(world_)) {
            fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
        }
        cache.shadow_root = dir_ / "shadows";
        EXPECT_TRUE(bedrock_db_for_world(cache, world_.string()).ok());
    }
    std::string world() const { return world_.string(); }
    fs::path tiles() const { return dir_ / "tiles"; }

    BedrockDbCache cache;

private:
    test::TempDir dir_;
    fs::path world_;
};

// Waits for a render's answer: past `limit` a failure, and the answer still waited for, since the
// render uses the test's world until it ends.
bool answered_within(std::future<TileAnswer>& answer, std::chrono::seconds limit) {
    if (answer.wait_for(limit) == std::future_status::ready) return true;
    ADD_FAILURE() << "no tile answer within " << limit.count() << " s";
    if (answer.wait_for(test::kNeverAnswered) != std::future_status::ready) test::abort_unanswered("a Bedrock tile");
    return false;
}

std::string tile_name(const testing::TestParamInfo<TileCase>& info) { return info.param.name; }
std::string marker_name(const testing::TestParamInfo<MarkerCase>& info) { return info.param.name; }

class BedrockFixtureTiles : public ::testing::TestWithParam<TileCase> {};

TEST_P(BedrockFixtureTiles, PixelsStayAsTheyWere) {
    const TileCase& c = GetParam();
    FixtureWorld w(c.fixture);
    TileRenderSemaphore semaphore;
    TileRenderEnv env;
    Runtime runtime{2, 2};  // last: going first, it waits for the renders, which use the rest
    env.runtime = &runtime;
    env.semaphore = &semaphore;
    env.db_cache = &w.cache;
    env.bedrock = &bedrock_world_tile_source();
    env.cache_root = w.tiles();

    uint64_t h = fnv1a("tiles");
    for (const auto& [x, y] : c.tiles) {
        TileRequest r;
        r.world_dir = w.world();
        r.edition = "bedrock";
        r.dimension = c.dimension;
        r.tile_x = x;
        r.tile_y = y;
        r.zoom = c.zoom;
        r.hide_water = c.hide_water;
        r.cave_y = c.cave_y;  // with the page's default window around it
        r.cave_scan_low = -40;
        r.cave_scan_high = 40;
        auto promise = std::make_shared<std::promise<TileAnswer>>();
        auto future = promise->get_future();
        render_map_tile(env, r, [promise](TileAnswer a) { promise->set_value(std::move(a)); });
        ASSERT_TRUE(answered_within(future, std::chrono::seconds(300)));
        const TileAnswer answer = future.get();
        ASSERT_FALSE(answer.failed);
        if (!answer.tile) {
            h = fnv1a("none", h);
            continue;
        }
        const auto bytes = read_whole_file(answer.tile->path);
        ASSERT_TRUE(bytes);
        const auto png = decode_png_rgba(*bytes);
        ASSERT_TRUE(png);
        h = fnv1a(png->rgba.data(), png->rgba.size(), h);
    }
    EXPECT_EQ(h, c.expected);
}

const std::vector<std::pair<int32_t, int32_t>> kAroundOrigin = {{-1, -1}, {-1, 0}, {0, -1}, {0, 0}};
const std::vector<std::pair<int32_t, int32_t>> kWideRow = {{-2, -1}, {-1, -1}, {0, -1}, {1, -1}, {2, 0}, {-3, 0}};

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BedrockFixtureTiles,
    ::testing::Values(
        TileCase{"v1_18_zoom4", "1.18.0-default", "overworld", 4, kWideRow, false, std::nullopt, 6144285457606649958ull},
        TileCase{"v1_18_zoom3", "1.18.0-default", "overworld", 3, kAroundOrigin, false, std::nullopt, 9587892781403019703ull},
        TileCase{"v1_18_zoom2", "1.18.0-default", "overworld", 2, kAroundOrigin, false, std::nullopt, 11937843605206023194ull},
        TileCase{"v1_18_zoom3_no_water_caves", "1.18.0-default", "overworld", 3, kAroundOrigin, true, 20, 16028025124485944672ull},
        TileCase{"v1_18_nether_zoom3", "1.18.0-default", "nether", 3, kAroundOrigin, false, std::nullopt, 17560298238174512172ull},
        TileCase{"v1_17_zoom4", "1.17.40-default", "overworld", 4, kWideRow, false, std::nullopt, 7823927950778406844ull},
        TileCase{"v1_17_zoom2", "1.17.40-default", "overworld", 2, kAroundOrigin, false, std::nullopt, 1597590680816802864ull},
        TileCase{"v1_17_zoom3_caves", "1.17.40-default", "overworld", 3, kAroundOrigin, false, 40, 12303531269120708154ull},
        TileCase{"v1_16_zoom3", "1.16.100-example", "overworld", 3, kAroundOrigin, false, std::nullopt, 16840961816580419004ull},
        TileCase{"v1_16_zoom2_no_water", "1.16.100-example", "overworld", 2, kAroundOrigin, true, std::nullopt, 18131980603227727130ull}),
    tile_name);

// Tiles asked for all at once render side by side over one database and come out as when
// asked one at a time (the zoom-4 row of the 1.18 world above).
TEST(BedrockFixtureTilesAtOnce, SameAsOneAtATime) {
    FixtureWorld w("1.18.0-default");
    TileRenderSemaphore semaphore;
    TileRenderEnv env;
    Runtime runtime{2, 4};  // last: going first, it waits for the renders, which use the rest
    env.runtime = &runtime;
    env.semaphore = &semaphore;
    env.db_cache = &w.cache;
    env.bedrock = &bedrock_world_tile_source();
    env.cache_root = w.tiles();
    std::vector<std::future<TileAnswer>> answers;
    std::vector<std::shared_ptr<std::promise<TileAnswer>>> promises;
    for (const auto& [x, y] : kWideRow) {
        TileRequest r;
        r.world_dir = w.world();
        r.edition = "bedrock";
        r.dimension = "overworld";
        r.tile_x = x;
        r.tile_y = y;
        r.zoom = 4;
        auto promise = std::make_shared<std::promise<TileAnswer>>();
        answers.push_back(promise->get_future());
        render_map_tile(env, r, [promise](TileAnswer a) { promise->set_value(std::move(a)); });
    }
    uint64_t h = fnv1a("tiles");
    for (auto& f : answers) {
        ASSERT_TRUE(answered_within(f, std::chrono::seconds(300)));
        const TileAnswer answer = f.get();
        ASSERT_FALSE(answer.failed);
        if (!answer.tile) {
            h = fnv1a("none", h);
            continue;
        }
        const auto bytes = read_whole_file(answer.tile->path);
        ASSERT_TRUE(bytes);
        const auto png = decode_png_rgba(*bytes);
        ASSERT_TRUE(png);
        h = fnv1a(png->rgba.data(), png->rgba.size(), h);
    }
    EXPECT_EQ(h, 6144285457606649958ull);
}

class BedrockFixtureMarkers : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(BedrockFixtureMarkers, AnswersStayAsTheyWere) {
    const MarkerCase& c = GetParam();
    FixtureWorld w(c.fixture);
    MarkerCache<BlockEntity> be;
    MarkerCache<GameEntity> entities;
    MarkerCache<PoiRecord> poi;
    const MarkerRequest r{w.world(), "bedrock", c.dimension, c.min_cx, c.min_cz, c.max_cx, c.max_cz};
    const std::string first = get_region_markers_command(r, w.cache, be, entities, poi).value().dump();
    // The second answer comes from the marker caches and must be the same.
    EXPECT_EQ(get_region_markers_command(r, w.cache, be, entities, poi).value().dump(), first);
    EXPECT_EQ(fnv1a(first), c.expected) << first.substr(0, 300);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BedrockFixtureMarkers,
    ::testing::Values(MarkerCase{"v1_18_region_0_0", "1.18.0-default", "overworld", 0, 0, 31, 31, 16284555179709302750ull},
                      MarkerCase{"v1_18_region_m1_m1", "1.18.0-default", "overworld", -32, -32, -1, -1, 8310603821724429855ull},
                      MarkerCase{"v1_18_four_regions", "1.18.0-default", "overworld", -40, -40, 23, 23, 2549618631269929279ull},
                      MarkerCase{"v1_18_nether", "1.18.0-default", "nether", -16, -16, 15, 15, 13159716671593196396ull},
                      MarkerCase{"v1_17_four_regions", "1.17.40-default", "overworld", -32, -32, 31, 31, 4273074266167360384ull},
                      MarkerCase{"v1_16_four_regions", "1.16.100-example", "overworld", -32, -32, 31, 31, 15083658951156556992ull}),
    marker_name);

}  // namespace
}  // namespace qm
