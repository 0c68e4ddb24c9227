// The surface tile grid: a tile is 128 x 128 pixels and at zoom z a pixel spans 16 / 2^z
// blocks. Block windows, chunk rectangles, the regions a tile touches, pyramid counts and
// the tiles that cover a region.
// Pure arithmetic; safe to call from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qm {

// An inclusive chunk rectangle; empty when max < min on either axis.
struct ChunkRect {
    int32_t min_cx = 0;
    int32_t max_cx = -1;
    int32_t min_cz = 0;
    int32_t max_cz = -1;

    bool empty() const { return max_cx < min_cx || max_cz < min_cz; }
    // Number of chunks (64 bits: a tile at a far-out zoom covers billions).
    uint64_t chunk_count() const;
};

// An inclusive region rectangle (region = chunk >> 5).
struct RegionRect {
    int32_t min_rx = 0;
    int32_t max_rx = -1;
    int32_t min_rz = 0;
    int32_t max_rz = -1;

    bool empty() const { return max_rx < min_rx || max_rz < min_rz; }
};

// A double converted to 32 bits with saturation; not-a-number gives 0.
int32_t saturate_i32(double v);

struct TileGeometry {
    double bpp = 16;  // blocks per pixel
    int32_t x0 = 0;   // block at the top-left pixel
    int32_t z0 = 0;
    int32_t x1 = 0;   // last block, inclusive
    int32_t z1 = 0;
    ChunkRect chunks;
};

double blocks_per_pixel(int32_t zoom);
TileGeometry tile_geometry(int32_t tile_x, int32_t tile_y, int32_t zoom);

// The regions a chunk rectangle touches, computed per region.
RegionRect regions_of(const ChunkRect& chunks);

// "rx,rz" for every region of the rectangle, sorted by rx then rz, joined by ";".
std::string regions_text(const ChunkRect& chunks);

struct PyramidRect {
    int32_t min_x = 0;
    int32_t min_z = 0;
    int32_t max_x = 0;
    int32_t max_z = 0;
    int32_t zoom_first = 0;
    int32_t zoom_last = 0;
    int32_t tile_pixels = 128;
};

// How many tiles cover the block rectangle over the zoom range (wrapping at 32 bits).
uint32_t count_pyramid_tiles(const PyramidRect& rect);

// The tile edge in blocks at a zoom, truncated to 32 bits with saturation; below 1 from zoom 12 on.
int32_t tile_edge_blocks(int32_t zoom);

struct TileRange {
    int32_t x0, x1, y0, y1;  // inclusive
};

// The tiles of edge `edge` blocks (>= 1) that overlap region (rx, rz).
TileRange tiles_of_region(int32_t rx, int32_t rz, int32_t edge);

}  // namespace qm
