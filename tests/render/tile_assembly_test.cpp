/*
 * Checks how per-chunk rasters become tile pixels. Each chunk holds 16 by 16 cells of RGB plus a
 * height byte, and assembly returns a 128 by 128 RGBA tile whose alpha is 255 where a present
 * chunk lies and 0 elsewhere. A pixel is shaded by comparing its height with the pixel to its
 * north: kept when higher, scaled by 220/255 when level, by 180/255 when lower; the top row counts
 * as level. The tests also fix the order of tile_chunk_list and which chunks tile_sampled_chunks
 * reports per zoom.
 */
#include "render/tile_assembly.h"

#include <gtest/gtest.h>

#include "render/tile_png.h"

namespace qm {
namespace {

// A raster whose every cell is (r, g, b) at height y, unless `cell` says otherwise.
ChunkRaster raster(int32_t cx, int32_t cz, uint8_t r, uint8_t g, uint8_t b, int32_t y) {
    // The fourth field is false for every raster here that is meant to draw; the one raster built
    // with true has no pixels at all.
    ChunkRaster out{cx, cz, std::make_unique<ChunkCells>(), false};
    for (int k = 0; k < 256; ++k) {
        // Cell k sits at byte 4 * k in z * 16 + x order, matching set_cell. Its fourth byte
        // carries height_byte(y), not alpha.
        uint8_t* c = out.pixels->data() + 4 * k;
        c[0] = r;
        c[1] = g;
        c[2] = b;
        c[3] = height_byte(y);
    }
    return out;
}

void set_cell(ChunkRaster& r, int x, int z, uint8_t red, uint8_t g, uint8_t b, uint8_t h) {
    uint8_t* c = r.pixels->data() + 4 * (z * 16 + x);
    c[0] = red;
    c[1] = g;
    c[2] = b;
    c[3] = h;
}

// j is the column and r the row of the 128-pixel-wide tile.
std::array<int, 4> pixel(const std::vector<uint8_t>& px, int j, int r) {
    const uint8_t* p = px.data() + 4 * (r * 128 + j);
    return {p[0], p[1], p[2], p[3]};
}

// Rounded scaling. For example, level(100) = 86.27 + 0.5, which gives 86, and lower(100) = 70.59 +
// 0.5, which gives 71.
constexpr int level(int c) { return static_cast<int>(c * 220.0 / 255.0 + 0.5); }
constexpr int lower(int c) { return static_cast<int>(c * 180.0 / 255.0 + 0.5); }

// A raster without pixels gives no image at all, rather than a transparent one.
TEST(TileAssembly, NoPresentRasterMeansNoImage) {
    std::vector<ChunkRaster> rasters;
    rasters.push_back(ChunkRaster{0, 0, nullptr, true});
    EXPECT_FALSE(assemble_tile_pixels(tile_geometry(0, 0, 4), rasters));
}

// At zoom 4 each pixel is one block, so block (x, z) of chunk (0, 1) is pixel (x, 16 + z).
TEST(TileAssembly, BlockByBlockShadingAgainstTheNorthernBlock) {
    // Tile (0, 0) at zoom 4: chunks 0..7; only chunk (0, 0) and (0, 1) are present.
    std::vector<ChunkRaster> rasters;
    rasters.push_back(raster(0, 0, 100, 150, 200, 64));
    rasters.push_back(raster(0, 1, 100, 150, 200, 64));
    set_cell(rasters[0], 1, 3, 100, 150, 200, height_byte(70));  // higher than its north
    set_cell(rasters[0], 1, 4, 100, 150, 200, height_byte(60));  // lower than its north (70)
    // All four bytes are zero, so the height byte is 0 too. The pixel comes out as the opaque
    // no-data colour 20, 20, 28.
    set_cell(rasters[0], 2, 5, 0, 0, 0, 0);                      // no column
    set_cell(rasters[0], 3, 5, 0, 0, 0, 0);                      // north of (3, 6) is empty
    set_cell(rasters[0], 4, 15, 100, 150, 200, height_byte(50));  // north of chunk (0, 1) row 0

    const auto px = assemble_tile_pixels(tile_geometry(0, 0, 4), rasters);
    ASSERT_TRUE(px);
    // top row: shaded as level, its northern chunk is not part of the tile
    EXPECT_EQ(pixel(*px, 0, 0), (std::array<int, 4>{level(100), level(150), level(200), 255}));
    EXPECT_EQ(pixel(*px, 1, 3), (std::array<int, 4>{100, 150, 200, 255}));
    EXPECT_EQ(pixel(*px, 1, 4), (std::array<int, 4>{lower(100), lower(150), lower(200), 255}));
    EXPECT_EQ(pixel(*px, 2, 5), (std::array<int, 4>{20, 20, 28, 255}));
    EXPECT_EQ(pixel(*px, 3, 6), (std::array<int, 4>{100, 150, 200, 255}));  // north reads as y -64
    // The north of row 0 in chunk (0, 1) is row 15 of chunk (0, 0), so shading crosses chunk
    // borders. The neighbouring column at 64 against 64 shows that equal heights shade as level.
    EXPECT_EQ(pixel(*px, 4, 16), (std::array<int, 4>{100, 150, 200, 255}));  // 64 above 50 across chunks
    EXPECT_EQ(pixel(*px, 5, 16), (std::array<int, 4>{level(100), level(150), level(200), 255}));
    // chunk (1, 0) is absent: transparent
    EXPECT_EQ(pixel(*px, 16, 0), (std::array<int, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(*px, 127, 127), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(TileAssembly, AveragesTwoByTwoAtZoom3) {
    std::vector<ChunkRaster> rasters;
    rasters.push_back(raster(0, 0, 10, 20, 30, 64));
    set_cell(rasters[0], 0, 0, 11, 20, 30, height_byte(64));
    set_cell(rasters[0], 1, 0, 12, 20, 30, height_byte(65));
    set_cell(rasters[0], 0, 1, 0, 0, 0, 0);  // does not count
    set_cell(rasters[0], 1, 1, 14, 20, 30, height_byte(66));
    // next row of pixels: blocks z 2..3 at height 60: lower than the remembered 65
    for (int x = 0; x < 16; ++x) {
        // Both z 2 and z 3 are set so the whole 2 by 2 block behind pixel row 1 is at 60, lower
        // than row 0's averaged 65.
        set_cell(rasters[0], x, 2, 200, 200, 200, height_byte(60));
        set_cell(rasters[0], x, 3, 200, 200, 200, height_byte(60));
    }
    const auto px = assemble_tile_pixels(tile_geometry(0, 0, 3), rasters);
    ASSERT_TRUE(px);
    // (11 + 12 + 14) / 3 = 12, H average (128 + 129 + 130) / 3 = 129 -> y 65; first row: level
    EXPECT_EQ(pixel(*px, 0, 0), (std::array<int, 4>{level(12), level(20), level(30), 255}));
    EXPECT_EQ(pixel(*px, 0, 1), (std::array<int, 4>{lower(200), lower(200), lower(200), 255}));
    // column 8 lies in chunk (1, 0), absent: transparent
    EXPECT_EQ(pixel(*px, 8, 0), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(TileAssembly, SamplesEverySecondBlockAtZoom1) {
    // bpp 8, step 2: pixel (0, 0) samples blocks 0, 2, 4, 6 on both axes.
    std::vector<ChunkRaster> rasters;
    rasters.push_back(raster(0, 0, 250, 250, 250, 100));
    for (int z = 0; z < 8; z += 2) {
        for (int x = 0; x < 8; x += 2) set_cell(rasters[0], x, z, 40, 50, 60, height_byte(64));
    }
    const auto px = assemble_tile_pixels(tile_geometry(0, 0, 1), rasters);
    ASSERT_TRUE(px);
    // Unsampled blocks are light grey at y 100. The pixel shows only the sampled colour, shaded
    // level as a top-row pixel, so the skipped blocks never enter it.
    EXPECT_EQ(pixel(*px, 0, 0), (std::array<int, 4>{level(40), level(50), level(60), 255}));
}

TEST(TileAssembly, EmptyColumnsInAPresentChunkDrawNoDataWhenAveraging) {
    std::vector<ChunkRaster> rasters;
    rasters.push_back(ChunkRaster{0, 0, std::make_unique<ChunkCells>(), false});
    rasters.back().pixels->fill(0);
    const auto px = assemble_tile_pixels(tile_geometry(0, 0, -2), rasters);
    ASSERT_TRUE(px);
    // The all-zero chunk is present, so its pixel is the opaque no-data colour; the pixel beside
    // it, where no chunk was supplied, stays transparent.
    EXPECT_EQ(pixel(*px, 0, 0), (std::array<int, 4>{20, 20, 28, 255}));
    EXPECT_EQ(pixel(*px, 1, 0), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(TileChunkList, XOuterZInner) {
    // The rectangle is inclusive: x from -1 to 0 and z from 5 to 6 give four chunks, z varying
    // fastest. A rectangle whose maximum is below its minimum gives none.
    const auto list = tile_chunk_list(ChunkRect{-1, 0, 5, 6});
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0], (ChunkPos{-1, 5}));
    EXPECT_EQ(list[1], (ChunkPos{-1, 6}));
    EXPECT_EQ(list[2], (ChunkPos{0, 5}));
    EXPECT_TRUE(tile_chunk_list(ChunkRect{0, -1, 0, 0}).empty());
}

// For zooms -2 through 13, every chunk of the rectangle is sampled, for tiles on both sides of the
// origin.
TEST(TileSampledChunks, EveryChunkOfTheRectangleDownToZoomMinus2) {
    const std::pair<int32_t, int32_t> tiles[] = {{0, 0}, {-1, -1}, {3, -7}};
    for (int32_t zoom = -2; zoom <= 13; ++zoom) {
        for (auto [x, y] : tiles) {
            const TileGeometry g = tile_geometry(x, y, zoom);
            EXPECT_EQ(tile_sampled_chunks(g), tile_chunk_list(g.chunks)) << x << "," << y << " at zoom " << zoom;
        }
    }
    // Tile (32, 32) at zoom 12 has an empty chunk rectangle, so nothing is sampled.
    EXPECT_TRUE(tile_sampled_chunks(tile_geometry(32, 32, 12)).empty());  // an empty rectangle
}

TEST(TileSampledChunks, FarOutZoomsListOnlyTheChunksTheirPixelsRead) {
    const TileGeometry g = tile_geometry(-1, 0, -10);
    const auto chunks = tile_sampled_chunks(g);
    // At zoom -10 only the 512 by 512 chunks that pixels read are listed, beginning at the
    // rectangle's minimum corner.
    EXPECT_EQ(chunks.size(), 512u * 512u);
    EXPECT_EQ(chunks.front(), (ChunkPos{g.chunks.min_cx, g.chunks.min_cz}));
    EXPECT_EQ(tile_sampled_chunks(tile_geometry(0, 0, -3)).size(), 512u * 512u);  // every second chunk
}

}  // namespace
}  // namespace qm
