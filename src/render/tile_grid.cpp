/*
 * Maps tile coordinates to block windows, chunks and regions with double arithmetic clamped into
 * 32 bits. tile_geometry takes the block window from blocks_per_pixel and shifts those blocks down
 * to a chunk rectangle. regions_of and regions_text go one step further, to regions.
 * tiles_of_region with tile_edge_blocks runs the other way, from a region to the tiles that
 * overlap it.
 */
#include "render/tile_grid.h"

#include <cmath>
#include <limits>

#include "world/coords.h"

namespace qm {

namespace {

// Truncation toward zero with saturation.
int32_t truncate_i32(double v) { return saturate_i32(std::trunc(v)); }

}  // namespace

uint64_t ChunkRect::chunk_count() const {
    if (empty()) return 0;
    // Each side is widened to 64 bits before max - min + 1, so a span near the full 32-bit range
    // does not overflow.
    return static_cast<uint64_t>(int64_t{max_cx} - min_cx + 1) * static_cast<uint64_t>(int64_t{max_cz} - min_cz + 1);
}

int32_t saturate_i32(double v) {
    if (std::isnan(v)) return 0;
    // The comparisons are made in double, where both int32 limits are exact, so any value at or
    // past them is clamped before the cast.
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(v);
}

double blocks_per_pixel(int32_t zoom) {
    // 16 / 2^zoom; ldexp is exact and saturates to 0 or infinity far out.
    if (zoom > 2000) return 0.0;
    if (zoom < -2000) return std::numeric_limits<double>::infinity();
    return std::ldexp(16.0, -zoom);
}

TileGeometry tile_geometry(int32_t tile_x, int32_t tile_y, int32_t zoom) {
    TileGeometry g;
    g.bpp = blocks_per_pixel(zoom);
    const double span = 128.0 * g.bpp;
    const double ox = static_cast<double>(tile_x) * span;
    const double oz = static_cast<double>(tile_y) * span;
    // Example: zoom 4 gives 1 block per pixel and a span of 128, so tile -1 has x0 = -128 and x1 =
    // trunc(-1) = -1, and chunks -8..-1 because >> 4 floors negative blocks.
    g.x0 = saturate_i32(std::floor(ox));
    g.z0 = saturate_i32(std::floor(oz));
    g.x1 = truncate_i32(ox + span - 1.0);
    g.z1 = truncate_i32(oz + span - 1.0);
    g.chunks = ChunkRect{g.x0 >> 4, g.x1 >> 4, g.z0 >> 4, g.z1 >> 4};
    return g;
}

RegionRect regions_of(const ChunkRect& c) {
    if (c.empty()) return {};
    return RegionRect{c.min_cx >> 5, c.max_cx >> 5, c.min_cz >> 5, c.max_cz >> 5};
}

std::string regions_text(const ChunkRect& chunks) {
    const RegionRect r = regions_of(chunks);
    std::string out;
    if (r.empty()) return out;
    for (int64_t rx = r.min_rx; rx <= r.max_rx; ++rx) {
        for (int64_t rz = r.min_rz; rz <= r.max_rz; ++rz) {
            if (!out.empty()) out += ';';
            out += std::to_string(rx);
            out += ',';
            out += std::to_string(rz);
        }
    }
    return out;
}

uint32_t count_pyramid_tiles(const PyramidRect& p) {
    if (p.zoom_first > p.zoom_last) return 0;
    uint32_t sum = 0;
    // The counter is 64-bit, so a zoom_last at the int32 maximum still ends the loop.
    for (int64_t z = p.zoom_first; z <= p.zoom_last; ++z) {
        const double edge = blocks_per_pixel(static_cast<int32_t>(z)) * static_cast<double>(p.tile_pixels);
        // Example: blocks 0..255 at zoom 4 with 128-pixel tiles give an edge of 128 and tiles 0..1
        // on each axis, adding 4.
        const int32_t tx0 = saturate_i32(std::floor(p.min_x / edge));
        const int32_t tx1 = saturate_i32(std::floor(p.max_x / edge));
        const int32_t tz0 = saturate_i32(std::floor(p.min_z / edge));
        const int32_t tz1 = saturate_i32(std::floor(p.max_z / edge));
        // nx and nz in wrapping 32-bit arithmetic, then negative or zero counts as zero.
        const auto nx = static_cast<int32_t>(static_cast<uint32_t>(tx1) - static_cast<uint32_t>(tx0) + 1u);
        const auto nz = static_cast<int32_t>(static_cast<uint32_t>(tz1) - static_cast<uint32_t>(tz0) + 1u);
        const uint32_t ux = nx > 0 ? static_cast<uint32_t>(nx) : 0u;
        const uint32_t uz = nz > 0 ? static_cast<uint32_t>(nz) : 0u;
        sum += ux * uz;
    }
    return sum;
}

// Zoom 0 gives 2048 blocks; zoom 12 gives 0.5, truncated to 0.
int32_t tile_edge_blocks(int32_t zoom) { return truncate_i32(blocks_per_pixel(zoom) * 128.0); }

TileRange tiles_of_region(int32_t rx, int32_t rz, int32_t edge) {
    // The region's first block in wrapping 32-bit arithmetic, as the page computes it.
    const auto b = static_cast<int32_t>(static_cast<uint32_t>(rx) * 512u);
    const auto c = static_cast<int32_t>(static_cast<uint32_t>(rz) * 512u);
    // The last block b + 511 is formed in 64 bits, so a region at the top of the range does not
    // overflow.
    return TileRange{static_cast<int32_t>(floor_div(b, edge)), static_cast<int32_t>(floor_div(int64_t{b} + 511, edge)),
                     static_cast<int32_t>(floor_div(c, edge)), static_cast<int32_t>(floor_div(int64_t{c} + 511, edge))};
}

}  // namespace qm
