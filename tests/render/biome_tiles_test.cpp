// Biome and underground-biome tiles: geometry, cache paths, rendering from a
// generator slot, caching, failures and the export's biome underlay.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "../support/temp_dir.h"
#include "render/biome_tiles.h"
#include "render/block_colors.h"
#include "render/tile_cache.h"
#include "render/tile_png.h"
#include "seedmap/biome_queries.h"
#include "seedmap/generator_bridge.h"
#include "world/inflate.h"
#include "common/file_io.h"

namespace qm {
namespace {

// Each row gives a tile and version with the expected block origin, blocks per grid cell, grid
// side and grid origin, where gx and gz are x0 and z0 divided by the scale (-2048 / 16 = -128). At
// version 35 the side stays 128 and the scale grows with the span, except at zoom 2, where 512
// blocks at 16 per cell need only 32 cells. At version 21 the scale stops at 256 and the side
// grows instead.
TEST(BiomeTileGeometry, Table) {
    const struct {
        int32_t tx, ty, zoom, version, x0, z0, s, n, gx, gz;
    } rows[] = {
        {-1, 2, 0, 35, -2048, 4096, 16, 128, -128, 256},
        {0, 0, 2, 35, 0, 0, 16, 32, 0, 0},
        {1, -1, -6, 35, 131072, -131072, 1024, 128, 128, -128},
        {0, 0, -6, 21, 0, 0, 256, 512, 0, 0},
        {0, 0, -10, 35, 0, 0, 16384, 128, 0, 0},
        {0, 0, -10, 21, 0, 0, 256, 1024, 0, 0},
    };
    for (auto r : rows) {
        const BiomeTileGeometry g = biome_tile_geometry(r.tx, r.ty, r.zoom, r.version);
        EXPECT_EQ(g.x0, r.x0) << r.zoom;
        EXPECT_EQ(g.z0, r.z0) << r.zoom;
        EXPECT_EQ(g.scale, r.s) << r.zoom << " v" << r.version;
        EXPECT_EQ(g.side, r.n) << r.zoom << " v" << r.version;
        EXPECT_EQ(g.gx, r.gx);
        EXPECT_EQ(g.gz, r.gz);
    }
    // Zoom -10 before 1.18: pixel rows and columns 16..127 take the grid's last cell.
    const BiomeTileGeometry old = biome_tile_geometry(0, 0, -10, 21);
    // Each pixel here steps 64 cells (960 / 15): pixel 15 reaches cell 960, while pixel 16 would
    // reach 1024, one past the 1024-cell grid, and is held at 1023.
    EXPECT_EQ(biome_grid_index(old, 15, 15), size_t(960 * 1024 + 960));
    EXPECT_EQ(biome_grid_index(old, 16, 127), size_t(1023 * 1024 + 1023));
    const BiomeTileGeometry z2 = biome_tile_geometry(0, 0, 2, 35);
    // At zoom 2 one cell covers 4 pixels, so 5 and 9 fall in cells 1 and 2, and the index is 1*32
    // + 2, with the first argument as the outer one.
    EXPECT_EQ(biome_grid_index(z2, 5, 9), size_t(1 * 32 + 2));
}

TEST(BiomeTiles, VersionLabelsAndPaths) {
    const std::pair<int32_t, const char*> labels[] = {{19, "unknown"}, {22, "1.18"}, {23, "unknown"},
                                                      {26, "1.21-1.21.1"}, {33, "26.0-26.1"}, {35, "26.3"}};
    // Versions without a label, such as 19 and 23, read as "unknown".
    for (auto [v, text] : labels) EXPECT_EQ(mc_version_label(v), text) << v;
    BiomeTileRequest r;
    r.seed_low = 123;
    r.mc_version = 35;
    r.dimension = "overworld";
    r.tile_x = -1;
    r.tile_y = 2;
    // The seed prints as 16 hex digits (123 is 7b). Next comes a folder naming dimension, version,
    // wf0, sample y and t128, then zoom 0 and the tile as x_y. Underground paths drop the
    // dimension and the sample y.
    EXPECT_EQ(biome_tile_path("/c", r)->string(), "/c/biome/000000000000007b/overworld_v35_wf0_y64_t128/0/-1_2.png");
    EXPECT_EQ(underground_tile_path("/c", r)->string(), "/c/underground/000000000000007b/v35_wf0_t128/0/-1_2.png");
    r.dimension = "nether";
    // The nether samples at y 8 where the overworld uses 64, and it has no underground path.
    EXPECT_EQ(biome_tile_path("/c", r)->string(), "/c/biome/000000000000007b/nether_v35_wf0_y8_t128/0/-1_2.png");
    EXPECT_FALSE(underground_tile_path("/c", r));
    r.dimension = "the_end";
    EXPECT_FALSE(biome_tile_path("/c", r));
}

class BiomeTileRender : public ::testing::Test {
protected:
    // Slots are cleared under generator_lock, so no test sees generator jobs left by another.
    void SetUp() override {
        std::lock_guard<std::mutex> hold(generator_lock());
        bridge_reset_slots();
    }
    // Every request shares seed 123, version 35 and tile (-1, 2), whose origin the geometry table
    // puts at block (-2048, 4096). The returned slot goes into the request.
    BiomeTileRequest request(const std::string& dimension, int32_t code, int32_t zoom) {
        BiomeTileRequest r;
        r.seed_low = 123;
        r.mc_version = 35;
        r.dimension = dimension;
        r.tile_x = -1;
        r.tile_y = 2;
        r.zoom = zoom;
        r.slot = setup_generator_job(123, 0, 35, code, 0);
        return r;
    }
    test::TempDir root;
};

// Gathers the PNG's text entries by key; a text block that can't be read fails the test and leaves
// the map empty.
std::map<std::string, std::string> texts_of(const std::string& path) {
    auto bytes = read_whole_file(path);
    EXPECT_TRUE(bytes);
    std::map<std::string, std::string> m;
    auto texts = read_png_texts(*bytes);
    EXPECT_TRUE(texts);
    if (texts)
        for (auto& [k, v] : *texts) m[k] = v;
    return m;
}

TEST_F(BiomeTileRender, OverworldTileIsShadedCachedAndKeyChecked) {
    BiomeTileRequest r = request("overworld", 0, 0);
    BiomeTileOutcome out = render_biome_tile_task(root.path(), r);
    ASSERT_TRUE(out.path) << (out.error ? *out.error : "none");
    EXPECT_GT(out.mtime, 0u);
    auto t = texts_of(*out.path);
    EXPECT_EQ(t["seed"], "123");
    EXPECT_EQ(t["mc-version"], "26.3");
    EXPECT_EQ(t["sample-y"], "64");
    EXPECT_EQ(t["block-origin"], "-2048,4096");
    auto png = decode_png_rgba(*read_whole_file(*out.path));
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, 128u);
    // Every pixel is a biome colour, scaled by one of the three relief factors.
    auto grid = gen_biomes_3d_in_slot(r.slot, make_generator_key(123, 0, 0, 0, 35), -128, 256, 128, 128, 16, 64);
    ASSERT_TRUE(grid);
    std::set<int> factors;
    for (int p = 0; p < 128 * 128; p++) {
        const PackedColor c = biome_color((*grid)[size_t(p)]);
        const uint8_t* px = &png->rgba[size_t(p) * 4];
        ASSERT_EQ(px[3], 220);
        int f = -1;
        for (float k : {180.0f / 255.0f, 1.0f, 220.0f / 255.0f})
            if (px[1] == uint8_t(std::round(float(green_of(c)) * k))) f = int(k * 255);
        ASSERT_NE(f, -1) << p;
        factors.insert(f);
    }
    EXPECT_GE(factors.size(), 2u);  // relief shows

    // The cached file is answered even after the slot holds something else.
    setup_generator_job(999, 0, 35, 0, 0);
    setup_generator_job(998, 0, 35, 0, 0);
    setup_generator_job(997, 0, 35, 0, 0);
    setup_generator_job(996, 0, 35, 0, 0);
    EXPECT_EQ(render_biome_tile_task(root.path(), r).path, out.path);
    r.tile_x = 5;  // a new tile for a slot that no longer holds the key
    // With neither a cached file nor a matching slot, there is no path and no file is written.
    EXPECT_FALSE(render_biome_tile_task(root.path(), r).path);
    EXPECT_FALSE(std::filesystem::exists(*biome_tile_path(root.path(), r)));
}

TEST_F(BiomeTileRender, NetherIsFlatAndOtherNamesAreRefused) {
    BiomeTileRequest r = request("nether", -1, 0);
    BiomeTileOutcome out = render_biome_tile_task(root.path(), r);
    ASSERT_TRUE(out.path);
    EXPECT_EQ(texts_of(*out.path)["sample-y"], "8");
    auto png = decode_png_rgba(*read_whole_file(*out.path));
    auto grid = gen_biomes_3d_in_slot(r.slot, make_generator_key(123, 0, -1, 0, 35), -128, 256, 128, 128, 16, 8);
    ASSERT_TRUE(png && grid);
    // Every 97th pixel carries the biome's green unscaled, so nether tiles get no relief shading.
    for (int p = 0; p < 128 * 128; p += 97) EXPECT_EQ(png->rgba[size_t(p) * 4 + 1], green_of(biome_color((*grid)[size_t(p)])));
    r.dimension = "the_end";
    EXPECT_FALSE(render_biome_tile_task(root.path(), r).path);
    // A refused dimension leaves no cache folder behind.
    EXPECT_FALSE(std::filesystem::exists(root.path() / "biome" / "000000000000007b" / "the_end_v35_wf0_y64_t128"));
}

TEST_F(BiomeTileRender, UndergroundTiles) {
    // Only at zoom -10 must some pixel be coloured; the zoom 0 tile may show no cave biome at all.
    for (int32_t zoom : {0, -10}) {
        BiomeTileRequest r = request("overworld", 0, zoom);
        BiomeTileOutcome out = render_underground_tile_task(root.path(), r);
        ASSERT_TRUE(out.path) << zoom;
        auto t = texts_of(*out.path);
        // Six levels are scanned, from y 20 down to -60 in steps of 16.
        EXPECT_EQ(t["block-y-levels-scanned"], "20,4,-12,-28,-44,-60");
        EXPECT_EQ(t["dimension"], "overworld");
        EXPECT_EQ(t.count("sample-y"), 0u);
        auto png = decode_png_rgba(*read_whole_file(*out.path));
        ASSERT_TRUE(png);
        std::set<uint32_t> seen;
        for (size_t p = 0; p < 128 * 128; p++) {
            const uint8_t* px = &png->rgba[p * 4];
            // Each pixel is either transparent or drawn at alpha 220 in one of four biome colours.
            // The packing below puts red in the low byte, as rgb() does.
            ASSERT_TRUE(px[3] == 0 || px[3] == 220);
            if (px[3]) seen.insert(uint32_t(px[0]) | uint32_t(px[1]) << 8 | uint32_t(px[2]) << 16);
        }
        std::set<uint32_t> caves;
        for (int id : {174, 175, 183, 187}) caves.insert(biome_color(id));
        for (uint32_t c : seen) EXPECT_TRUE(caves.count(c)) << std::hex << c;
        if (zoom == -10) {
            EXPECT_FALSE(seen.empty());
        }
    }
    BiomeTileRequest end = request("end", 1, 0);
    EXPECT_FALSE(render_underground_tile_task(root.path(), end).path);
}

TEST_F(BiomeTileRender, AFailedWriteIsAnError) {
    // A plain file stands where the cache root should be, so nothing can be written beneath it and
    // the outcome carries an error.
    std::ofstream(root.path() / "blocker") << "x";
    BiomeTileRequest r = request("overworld", 0, -4);
    BiomeTileOutcome out = render_biome_tile_task(root.path() / "blocker", r);
    EXPECT_FALSE(out.path);
    ASSERT_TRUE(out.error);
}

TEST(BiomeUnderlay, OpaqueColoursOrGrey) {
    {
        std::lock_guard<std::mutex> hold(generator_lock());
        bridge_reset_slots();
    }
    std::vector<uint8_t> out(512 * 512 * 4);
    // At scale 1.0 every sampled pixel is opaque, and pixels 0 and 3 share one colour.
    fill_biome_underlay(123, 0, 35, 0, "overworld", 0, 0, 1.0, 512, out.data());
    for (size_t p = 0; p < 512 * 512; p += 331) EXPECT_EQ(out[p * 4 + 3], 255);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4),
              std::vector<uint8_t>(out.begin() + 12, out.begin() + 16));  // four pixels per 1:4 cell
    // At scale 100000 every sampled pixel has red 80 (0x50) and full alpha.
    fill_biome_underlay(123, 0, 35, 0, "overworld", 0, 0, 100000.0, 512, out.data());
    for (size_t p = 0; p < 512 * 512; p += 331) {
        EXPECT_EQ(out[p * 4], 80);
        EXPECT_EQ(out[p * 4 + 3], 255);
    }
}

}  // namespace
}  // namespace qm
