/*
 * Checks tile arithmetic with worked cases: blocks per pixel by zoom, each tile's block origin and
 * chunk rectangle, the 32-chunk regions a rectangle touches, tile counts over a zoom span, and the
 * tiles a region covers, including saturation and wrapping past 32 bits.
 */
#include "render/tile_grid.h"

#include <gtest/gtest.h>
#include "../support/case_name.h"

namespace qm {
namespace {

TEST(TileGeometry, BlocksPerPixelByZoom) {
    // Blocks per pixel is 2^(4 - zoom): zoom -2 gives 2^6 = 64 and zoom 7 gives 1/8.
    const std::pair<int32_t, double> cases[] = {{-2, 64}, {0, 16}, {3, 2}, {4, 1}, {5, 0.5}, {7, 0.125}};
    for (auto [zoom, bpp] : cases) EXPECT_DOUBLE_EQ(blocks_per_pixel(zoom), bpp) << zoom;
}

TEST(TileGeometry, OriginsAndChunkRectangles) {
    struct Case {
        int32_t x, y, zoom;
        int32_t x0, z0;
        ChunkRect chunks;
    };
    // A tile spans 128 pixels of blocks_per_pixel blocks each: at zoom 3 (256 blocks), tile (1, 2)
    // starts at blocks 256 and 512 and covers chunks 16..31 and 32..47.
    const Case cases[] = {
        {0, 0, 0, 0, 0, {0, 127, 0, 127}},
        {-1, -1, 4, -128, -128, {-8, -1, -8, -1}},
        {1, 2, 3, 256, 512, {16, 31, 32, 47}},
        {-3, 7, -2, -24576, 57344, {-1536, -1025, 3584, 4095}},
        // zoom 12: a tile spans half a block and starts on a chunk boundary: the rectangle is empty
        {32, 32, 12, 16, 16, {1, 0, 1, 0}},
        // at the origin the last block truncates toward zero and stays in chunk 0
        {0, 0, 12, 0, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        const TileGeometry g = tile_geometry(c.x, c.y, c.zoom);
        EXPECT_EQ(g.x0, c.x0) << c.x << "," << c.y << "@" << c.zoom;
        EXPECT_EQ(g.z0, c.z0);
        EXPECT_EQ(g.chunks.min_cx, c.chunks.min_cx);
        EXPECT_EQ(g.chunks.max_cx, c.chunks.max_cx);
        EXPECT_EQ(g.chunks.min_cz, c.chunks.min_cz);
        EXPECT_EQ(g.chunks.max_cz, c.chunks.max_cz);
    }
    // A rectangle counts as empty when a max lies below its min, as {1, 0, 1, 0} does.
    EXPECT_TRUE(tile_geometry(32, 32, 12).chunks.empty());
}

TEST(TileGeometry, FarOutZoomsSaturate) {
    // At zoom -40 the origin overflows int32, so it clamps to the limit on the side of the tile's
    // sign instead of wrapping.
    const TileGeometry g = tile_geometry(INT32_MAX, INT32_MIN, -40);
    EXPECT_EQ(g.x0, INT32_MAX);
    EXPECT_EQ(g.z0, INT32_MIN);
    const TileGeometry zero = tile_geometry(0, 0, INT32_MIN);  // 0 x infinity is not a number
    EXPECT_EQ(zero.x0, 0);
    // zoom -10: 131,072 chunks a side, without listing them
    const TileGeometry wide = tile_geometry(0, 0, -10);
    // 128 pixels times 2^14 blocks is 2^21 blocks, or 2^17 chunks a side; the 2^34 product needs
    // the 64-bit count.
    EXPECT_EQ(wide.chunks.chunk_count(), uint64_t{131072} * 131072);
}

TEST(TileGeometry, RegionsText) {
    EXPECT_EQ(regions_text(tile_geometry(0, 0, 0).chunks),
              "0,0;0,1;0,2;0,3;1,0;1,1;1,2;1,3;2,0;2,1;2,2;2,3;3,0;3,1;3,2;3,3");
    EXPECT_EQ(regions_text(tile_geometry(-1, -1, 4).chunks), "-1,-1");
    EXPECT_EQ(regions_text(ChunkRect{0, -1, 0, -1}), "");
    // Regions use floor division by 32, so chunk -33 lies in region -2: x gives -2..0 and z 31..32
    // gives 0..1, listed x-major.
    EXPECT_EQ(regions_text(ChunkRect{-33, 0, 31, 32}), "-2,0;-2,1;-1,0;-1,1;0,0;0,1");
}

struct PyramidCase {
    PyramidRect rect;
    uint32_t count;
};
void PrintTo(const PyramidCase& c, std::ostream* os) {
    *os << "x " << c.rect.min_x << ".." << c.rect.max_x << ", z " << c.rect.min_z << ".." << c.rect.max_z << ", zooms "
        << c.rect.zoom_first << ".." << c.rect.zoom_last;
}

class Pyramid : public ::testing::TestWithParam<PyramidCase> {};

TEST_P(Pyramid, Counts) { EXPECT_EQ(count_pyramid_tiles(GetParam().rect), GetParam().count); }

// Fields are min_x, min_z, max_x, max_z, first and last zoom, tile pixels. Blocks 0..511 over
// zooms 0..7 take 1+1+1+4+16+64+256+1024 = 1367 tiles. {5, 5, 4, 4} still counts the one tile both
// ends fall in, while 5000..4 spans no tile and a reversed zoom span gives 0.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, Pyramid,
    ::testing::Values(PyramidCase{{0, 0, 2047, 2047, 0, 0, 128}, 1}, PyramidCase{{0, 0, 2048, 2047, 0, 0, 128}, 2},
                      PyramidCase{{-1, -1, 0, 0, 0, 0, 128}, 4}, PyramidCase{{0, 0, 511, 511, 0, 7, 128}, 1367},
                      PyramidCase{{-512, -512, 511, 511, -2, 7, 128}, 5476},
                      PyramidCase{{0, 0, 511, 511, 3, 2, 128}, 0}, PyramidCase{{5, 5, 4, 4, 0, 0, 128}, 1},
                      PyramidCase{{5000, 5000, 4, 4, 0, 0, 128}, 0},
                      // 2^16 x 2^16 tiles wrap to 0 in 32 bits
                      PyramidCase{{0, 0, 65535, 65535, 8, 8, 16}, 0}),
    [](const ::testing::TestParamInfo<PyramidCase>& info) {
        const PyramidRect& r = info.param.rect;
        return test::case_name("blocks " + std::to_string(r.min_x) + " " + std::to_string(r.min_z) + " to " +
                               std::to_string(r.max_x) + " " + std::to_string(r.max_z) + " zoom " +
                               std::to_string(r.zoom_first) + " to " + std::to_string(r.zoom_last) + " tile " +
                               std::to_string(r.tile_pixels));
    });

TEST(TileEdge, ZoomsToBlocks) {
    // The edge is 2048 >> zoom above zero and 2048 << -zoom below it; zoom -20 would reach 2^31,
    // so it saturates at INT32_MAX.
    const std::pair<int32_t, int32_t> cases[] = {{0, 2048},          {2, 512},         {3, 256},
                                                 {4, 128},           {11, 1},          {12, 0},
                                                 {-3, 16384},        {-10, 2097152},   {-19, 1073741824},
                                                 {-20, INT32_MAX},   {INT32_MIN, INT32_MAX}};
    for (auto [zoom, edge] : cases) EXPECT_EQ(tile_edge_blocks(zoom), edge) << zoom;
}

TEST(TileEdge, TilesOfARegion) {
    struct Case {
        int32_t rx, rz, edge;
        TileRange range;
    };
    // Region (1, 0) at edge 128 spans blocks 512..1023, so tiles 4..7. At rx = 2^22 the first
    // block, 2^31, wraps to INT32_MIN, giving tile -2^31 / 2048 = -1048576.
    const Case cases[] = {
        {-1, 0, 2048, {-1, -1, 0, 0}},  {0, 0, 2048, {0, 0, 0, 0}},   {3, 3, 2048, {0, 0, 0, 0}},
        {1, 0, 128, {4, 7, 0, 3}},      {1, 1, 256, {2, 3, 2, 3}},    {-1, -1, 512, {-1, -1, -1, -1}},
        {0, 0, 1, {0, 511, 0, 511}},
        // far regions: the first block wraps in 32 bits instead of overflowing
        {4194304, -4194305, 2048, {-1048576, -1048576, 1048575, 1048575}},
    };
    for (const auto& c : cases) {
        const TileRange t = tiles_of_region(c.rx, c.rz, c.edge);
        EXPECT_EQ(t.x0, c.range.x0) << c.rx << "," << c.rz << " edge " << c.edge;
        EXPECT_EQ(t.x1, c.range.x1);
        EXPECT_EQ(t.y0, c.range.y0);
        EXPECT_EQ(t.y1, c.range.y1);
    }
}

}  // namespace
}  // namespace qm
