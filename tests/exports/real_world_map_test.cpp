// Real exports of worlds saved by the game, read back by libtiff: every pixel equals the
// surface tile of the same place at one block per pixel, or the background where the tile shows
// nothing: biome colours of the seed for a Java world, transparent for a Bedrock world (whose
// generation is not predicted). The Java export runs through the command with its events; the
// Bedrock export keeps reading its database after the cache has let it go.
#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <set>

#include "../support/command_test.h"
#include "../support/temp_dir.h"
#include "bedrock/chunk_reader.h"
#include "bedrock/db_cache.h"
#include "common/file_io.h"
#include "exports/world_map_export.h"
#include "render/biome_tiles.h"
#include "render/tile_png.h"
#include "render/tile_renderer.h"
#include "render/tile_sources.h"
#include "tiff_reader.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

struct SeedOf {
    int32_t low, high, version;
};
constexpr SeedOf kJavaSeed{1902876885, 2004941766, 22};  // 8611159317257361621, 1.18
constexpr SeedOf kBedrockSeed{-2073463893, 0, 22};       // 2221503403, 1.18

// A tile pixel at the north edge of a tile compares level with itself; the export compares it
// with the block to the north unless the block lies in another region. Such a pixel matches
// when the export shows the same base colour under any of the three shades.
bool same_colour_any_shade(const uint8_t* tile, const uint8_t* image) {
    const double factors[3] = {1.0, 220.0 / 255.0, 180.0 / 255.0};
    auto sh = [](int c, double f) { return int(std::clamp(std::round(c * f), 0.0, 255.0)); };
    for (double f : factors) {
        bool all = true;
        for (int k = 0; k < 3 && all; ++k) {
            bool found = false;
            for (int c = 0; c < 256 && !found; ++c) found = sh(c, factors[1]) == tile[k] && sh(c, f) == image[k];
            all = found;
        }
        if (all) return true;
    }
    return false;
}

struct Comparison {
    int exact = 0;       // surface pixels equal to the tile's
    int north_edge = 0;  // tile-edge pixels with the tile's colour under another shade
    int background = 0;  // pixels that show the biome background
};

// Compares the image with the zoom-4 tiles of its listed regions and with the background
// elsewhere (the biome background of `seed`, transparent without one), over the regions within
// `reach` of the origin (all when none) and the box's four corners. `tile(x, y)` gives a tile's
// RGBA pixels or none.
void compare_with_tiles(const test::TiffImage& img, const WorldMapGeometry& g,
                        const std::vector<RegionPair>& listed, const std::optional<SeedOf>& seed,
                        std::optional<int32_t> reach,
                        const std::function<std::optional<std::vector<uint8_t>>(int32_t, int32_t)>& tile,
                        Comparison& out) {
    ASSERT_EQ(g.px, 512u);
    ASSERT_EQ(img.width, g.width);
    ASSERT_EQ(img.height, g.height);
    std::set<RegionPair> regions(listed.begin(), listed.end());
    std::vector<uint8_t> bg(512 * 512 * 4);
    for (int32_t rz = g.box.min_rz; rz <= g.box.max_rz; ++rz)
        for (int32_t rx = g.box.min_rx; rx <= g.box.max_rx; ++rx) {
            const bool corner = (rx == g.box.min_rx || rx == g.box.max_rx) && (rz == g.box.min_rz || rz == g.box.max_rz);
            const bool near = !reach || (std::abs(rx) <= *reach && std::abs(rz) <= *reach);
            if (!near && !corner) continue;
            if (seed) {
                fill_biome_underlay(seed->low, seed->high, seed->version, 0, "overworld", rx * 512, rz * 512, 1,
                                    512, bg.data());
            }
            const size_t x0 = size_t(rx - g.box.min_rx) * 512, y0 = size_t(rz - g.box.min_rz) * 512;
            auto image_px = [&](size_t i, size_t j) { return img.rgba.data() + ((y0 + j) * img.width + x0 + i) * 4; };
            for (int32_t ty = 0; ty < 4; ++ty)
                for (int32_t tx = 0; tx < 4; ++tx) {
                    std::optional<std::vector<uint8_t>> t;
                    if (regions.count({rx, rz})) t = tile(rx * 4 + tx, rz * 4 + ty);
                    for (uint32_t r = 0; r < 128; ++r)
                        for (uint32_t c = 0; c < 128; ++c) {
                            const size_t i = size_t(tx) * 128 + c, j = size_t(ty) * 128 + r;
                            const uint8_t* got = image_px(i, j);
                            if (seed) {
                                ASSERT_EQ(got[3], 255) << rx << "," << rz << " " << i << "," << j;
                            }
                            const uint8_t* want = t ? t->data() + (size_t(r) * 128 + c) * 4 : nullptr;
                            const bool surface =
                                want && want[3] == 255 && !(want[0] == 20 && want[1] == 20 && want[2] == 28);
                            if (!surface) {
                                const uint8_t* b = bg.data() + (j * 512 + i) * 4;
                                ASSERT_TRUE(std::equal(got, got + 4, b))
                                    << "background at region " << rx << "," << rz << " pixel " << i << "," << j;
                                ++out.background;
                            } else if (r == 0 && ty != 0) {
                                ASSERT_TRUE(same_colour_any_shade(want, got))
                                    << "tile edge at region " << rx << "," << rz << " pixel " << i << "," << j;
                                ++out.north_edge;
                            } else {
                                ASSERT_TRUE(std::equal(got, got + 4, want))
                                    << "surface at region " << rx << "," << rz << " pixel " << i << "," << j;
                                ++out.exact;
                            }
                        }
                }
        }
}

std::optional<std::vector<uint8_t>> decoded(const std::string& path) {
    const auto bytes = read_whole_file(path);
    if (!bytes) return std::nullopt;
    auto png = decode_png_rgba(*bytes);
    if (!png) return std::nullopt;
    return std::move(png->rgba);
}

class RecordingSink : public EventSink {
public:
    void emit(const std::string& name, const Json& payload) override {
        std::lock_guard lock(mutex);
        seen.emplace_back(name, payload);
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, Json>> seen;
};

class RealWorldMap : public test::CommandTest {};

TEST_F(RealWorldMap, JavaExportThroughTheCommandMatchesTheSurfaceTiles) {
    const std::string world = std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default";
    test::TempDir dir;
    auto sink = std::make_shared<RecordingSink>();
    events.add_sink(sink);

    const fs::path out = dir / "world map.tiff";
    const Reply r = call("export_world_map", {{"worldDir", world},
                                              {"edition", "java"},
                                              {"dimension", "overworld"},
                                              {"outputPath", out.string()},
                                              {"hideWater", false},
                                              {"blocksPerPixel", 1},
                                              {"seedLow", kJavaSeed.low},
                                              {"seedHigh", kJavaSeed.high},
                                              {"mcVersion", kJavaSeed.version},
                                              {"worldFlags", 0}},
                         std::chrono::seconds(600));
    ASSERT_TRUE(r.ok) << r.payload;
    EXPECT_EQ(r.payload, Json(nullptr));

    // Four listed regions (-1..0 on both axes) in a box of 4 x 4.
    {
        std::lock_guard lock(sink->mutex);
        ASSERT_EQ(sink->seen.size(), 17u);
        for (size_t k = 0; k < 16; ++k) EXPECT_EQ(sink->seen[k].first, "export:progress");
        EXPECT_EQ(sink->seen[0].second.dump(), R"({"done_biome":1,"done_chunk":0,"total":16})");
        EXPECT_EQ(sink->seen[15].second.dump(), R"({"done_biome":12,"done_chunk":4,"total":16})");
        EXPECT_EQ(sink->seen[16].first, "export:done");
        EXPECT_EQ(sink->seen[16].second, Json(nullptr));
    }

    const auto img = test::read_tiff(out);
    ASSERT_TRUE(img) << test::tiff_last_error();
    const std::string tail = ";dimension=overworld;seed=8611159317257361621;mc_version=1.18;world_flags=0;"
                             "regions=r.-2.-2.mca..r.1.1.mca;bpp=1";
    ASSERT_GT(img->description.size(), tail.size());
    EXPECT_EQ(img->description.substr(img->description.size() - tail.size()), tail);
    EXPECT_EQ(img->description.rfind("rendered=", 0), 0u);

    const std::vector<RegionPair> listed = {{-1, -1}, {-1, 0}, {0, -1}, {0, 0}};
    auto g = world_map_geometry(listed, 1);
    ASSERT_TRUE(g.ok());
    const JavaChunkReader& reader = java_world_chunk_reader();
    Comparison seen;
    compare_with_tiles(*img, *g, listed, kJavaSeed, std::nullopt,
                       [&](int32_t x, int32_t y) -> std::optional<std::vector<uint8_t>> {
                           TileRequest t;
                           t.world_dir = world;
                           t.edition = "java";
                           t.dimension = "overworld";
                           t.tile_x = x;
                           t.tile_y = y;
                           t.zoom = 4;
                           const JavaAttempt a = render_java_tile_task(reader, dir / "tiles", t, true);
                           if (!a.tile) return std::nullopt;
                           return decoded(a.tile->path);
                       },
                       seen);
    // 593 chunks hold columns: most of their pixels are surface.
    EXPECT_GT(seen.exact, 100000);
    EXPECT_GT(seen.north_edge, 500);
    EXPECT_GT(seen.background, 12 * 512 * 512);
}

TEST(RealWorldMapBedrock, ExportKeepsItsDatabaseAndMatchesTheSurfaceTiles) {
    test::TempDir dir;
    const fs::path world = dir / "world";
    fs::copy(std::string(QM_SHARED_DIR) + "/fixtures/bedrock/1.18.0-default", world, fs::copy_options::recursive);
    for (auto& e : fs::recursive_directory_iterator(world))
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    BedrockDbCache cache;
    cache.shadow_root = dir / "shadows";
    ExportCancel slot;

    // The cache lets the database go as soon as the export has begun: the export reads on
    // through its own reference.
    bool released = false;
    WorldMapEnv env;
    env.cancel = &slot;
    env.db_cache = &cache;
    env.java = &java_world_chunk_reader();
    env.progress = [&](const MapExportProgress&) {
        if (released) return;
        released = true;
        cache.release();
        EXPECT_TRUE(cache.open_worlds().empty());
    };
    WorldMapRequest request;
    request.world_dir = world.string();
    request.edition = "bedrock";
    request.dimension = "overworld";
    request.output_path = (dir / "bedrock.tif").string();
    request.blocks_per_pixel = 1;
    request.seed_low = kBedrockSeed.low;
    request.seed_high = kBedrockSeed.high;
    request.mc_version = kBedrockSeed.version;
    const auto st = export_world_map(env, request);
    ASSERT_TRUE(st.ok()) << st.error();
    EXPECT_TRUE(released);
    // The export's reference was the last: the database closed and its shadow went with it.
    EXPECT_TRUE(!fs::exists(cache.shadow_root) || fs::is_empty(cache.shadow_root));

    const auto img = test::read_tiff(dir / "bedrock.tif");
    ASSERT_TRUE(img) << test::tiff_last_error();

    ASSERT_TRUE(bedrock_db_for_world(cache, world.string()).ok());
    const std::shared_ptr<BedrockDb> db = cache.db_for(world.string());
    const std::vector<RegionPair> listed = list_bedrock_regions(db->chunk_index(), 0);
    auto g = world_map_geometry(listed, 1);
    ASSERT_TRUE(g.ok());
    auto reader = bedrock_db_chunk_reader(db);
    Comparison seen;
    compare_with_tiles(*img, *g, listed, std::nullopt, 2,
                       [&](int32_t x, int32_t y) -> std::optional<std::vector<uint8_t>> {
                           TileRequest t;
                           t.world_dir = world.string();
                           t.edition = "bedrock";
                           t.dimension = "overworld";
                           t.tile_x = x;
                           t.tile_y = y;
                           t.zoom = 4;
                           auto tile = render_bedrock_tile(*reader, dir / "tiles", t);
                           if (!tile.ok() || !tile.value()) return std::nullopt;
                           return decoded(tile.value()->path);
                       },
                       seen);
    EXPECT_EQ(listed.size(), 33u);
    EXPECT_GT(seen.exact, 300000);  // the regions within two of the origin
    EXPECT_GT(seen.north_edge, 1000);
    EXPECT_GE(seen.background, 4 * 512 * 512);  // the box's corners at least: nothing predicted there
}

}  // namespace
}  // namespace qm
