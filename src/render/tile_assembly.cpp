/*
 * Lists the chunks a map tile needs and builds the tile's RGBA pixels from their rasters. At one
 * block per pixel or finer, each pixel shows one cell. Coarser zooms average a grid of samples
 * spaced round(bpp / 4) apart, and sampled_axis uses the same spacing so the chunk list covers
 * exactly what is read. Each pixel is shaded by comparing its height with a neighbour's: higher
 * keeps the colour, level scales it by 220/255, lower by 180/255. A pixel whose chunk has no
 * raster stays transparent zero, while an empty cell of a present chunk gets a dark no-data
 * colour.
 */
#include "render/tile_assembly.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_map>

#include "render/tile_png.h"

namespace qm {

namespace {

// For channel 200, level gives round(172.55) = 173 and lower gives round(141.18) = 141.
constexpr double kLevel = 220.0 / 255.0;
constexpr double kLower = 180.0 / 255.0;


// The three shades: higher than the block to the north, level with it, lower.
enum Shade { kHigher = 0, kLevelShade = 1, kLowerShade = 2 };

Shade shade(int32_t y, int32_t n) {
    if (y > n) return kHigher;
    if (y == n) return kLevelShade;
    return kLowerShade;
}

// Every channel value shaded: round(channel * factor), halves away from zero.
struct ShadeTables {
    std::array<std::array<uint8_t, 256>, 3> t{};
    ShadeTables() {
        const double factors[3] = {1.0, kLevel, kLower};
        for (int f = 0; f < 3; ++f)
            for (int c = 0; c < 256; ++c)
                t[f][c] = static_cast<uint8_t>(std::clamp(std::round(c * factors[f]), 0.0, 255.0));
    }
};
// Built once at static initialisation, so every shaded channel afterwards is a table lookup.
const ShadeTables kShades;

void put_shaded(uint8_t* px, const uint32_t rgb[3], Shade s) {
    const auto& t = kShades.t[s];
    px[0] = t[rgb[0]];
    px[1] = t[rgb[1]];
    px[2] = t[rgb[2]];
    px[3] = 255;
}

void put(uint8_t* px, uint8_t r, uint8_t g, uint8_t b) {
    px[0] = r;
    px[1] = g;
    px[2] = b;
    px[3] = 255;
}

void no_data(uint8_t* px) { put(px, 20, 20, 28); }

// The & 15 gives the coordinate inside the chunk, also for negatives (-1 & 15 = 15), and z * 16 +
// x matches the ChunkCells layout.
const uint8_t* cell_of(const uint8_t* cells, int32_t x, int32_t z) { return cells + 4 * ((z & 15) * 16 + (x & 15)); }

// Floors rather than truncates, so an offset landing at -0.5 falls in block -1, not 0.
int32_t block_at(double origin, double offset) { return saturate_i32(std::floor(origin + offset)); }

}  // namespace

std::vector<ChunkPos> tile_chunk_list(const ChunkRect& c) {
    std::vector<ChunkPos> out;
    if (c.empty()) return out;
    out.reserve(static_cast<size_t>(c.chunk_count()));
    // Loops in 64 bits so that stepping past a max of INT32_MAX cannot overflow; x is the outer
    // loop and z the inner one.
    for (int64_t x = c.min_cx; x <= c.max_cx; ++x) {
        for (int64_t z = c.min_cz; z <= c.max_cz; ++z) out.push_back({static_cast<int32_t>(x), static_cast<int32_t>(z)});
    }
    return out;
}

namespace {

// The distinct chunk coordinates that the samples of one axis fall in, ascending, kept
// within [lo, hi].
std::vector<int32_t> sampled_axis(double origin, double bpp, int32_t lo, int32_t hi) {
    std::vector<int32_t> out;
    auto add = [&](int32_t block) {
        // The >> 4 floors, so block -1 is in chunk -1. Chunks outside [lo, hi] are dropped.
        const int32_t c = block >> 4;
        if (c < lo || c > hi) return;
        if (out.empty() || out.back() != c) out.push_back(c);
    };
    if (bpp <= 1.0) {
        for (int i = 0; i < kTilePixels; ++i) add(block_at(origin, i * bpp));
    } else {
        // At bpp 16 the step is 4, so each pixel samples offsets 0, 4, 8 and 12.
        const double step = std::max(1.0, std::round(bpp / 4.0));
        for (int i = 0; i < kTilePixels; ++i) {
            for (double d = 0; d < bpp; d += step) add(block_at(origin, i * bpp + d));
        }
    }
    // Sorting before unique makes the result ascending and distinct whatever order the samples
    // arrived in.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace

std::vector<ChunkPos> tile_sampled_chunks(const TileGeometry& g) {
    std::vector<ChunkPos> out;
    if (g.chunks.empty()) return out;
    const auto xs = sampled_axis(g.x0, g.bpp, g.chunks.min_cx, g.chunks.max_cx);
    const auto zs = sampled_axis(g.z0, g.bpp, g.chunks.min_cz, g.chunks.max_cz);
    out.reserve(xs.size() * zs.size());
    for (int32_t x : xs) {
        for (int32_t z : zs) out.push_back({x, z});
    }
    return out;
}

// Returns nullopt when the index holds nothing. Otherwise the buffer starts all zero, so pixels
// over chunks without a raster stay transparent.
std::optional<std::vector<uint8_t>> assemble_tile_pixels(const TileGeometry& g, std::span<const ChunkRaster> rasters) {
    const RasterIndex index(rasters);
    if (index.empty()) return std::nullopt;

    std::vector<uint8_t> out(kTileRgbaBytes, 0);
    const double bpp = g.bpp;
    const double x0 = g.x0;
    const double z0 = g.z0;

    if (bpp <= 1.0) {
        std::array<int32_t, kTilePixels> xs;
        for (int j = 0; j < kTilePixels; ++j) xs[static_cast<size_t>(j)] = block_at(x0, j * bpp);
        for (int r = 0; r < kTilePixels; ++r) {
            const int32_t zr = block_at(z0, r * bpp);
            const int32_t czr = zr >> 4;
            const int32_t lz = zr & 15;
            // The rasters of the chunk under the pixel and of the one north of it, looked
            // up again only where the row enters another chunk.
            const uint8_t* cells = nullptr;
            const uint8_t* north = nullptr;
            bool looked_up = false;
            int32_t cx = 0;
            for (int j = 0; j < kTilePixels; ++j) {
                const int32_t x = xs[static_cast<size_t>(j)];
                // The raster is looked up again only when the pixel's x crosses into another
                // chunk.
                if (!looked_up || (x >> 4) != cx) {
                    looked_up = true;
                    cx = x >> 4;
                    cells = index.find(cx, czr);
                    // The northern chunk is needed only on a chunk's top row, lz 0, and only when
                    // the current chunk is present.
                    north = lz == 0 && cells ? index.find(cx, czr - 1) : nullptr;
                }
                if (!cells) continue;
                uint8_t* px = out.data() + 4 * (r * kTilePixels + j);
                const uint8_t* cell = cell_of(cells, x, zr);
                if (cell[3] == 0) {
                    no_data(px);
                    continue;
                }
                const int32_t y = cell[3] - 64;
                // n starts at y, so a pixel with no known northern neighbour is shaded level.
                int32_t n = y;
                if (lz > 0) {
                    n = cell_of(cells, x, lz - 1)[3] - 64;
                } else if (north) {
                    n = cell_of(north, x, 15)[3] - 64;
                }
                const uint32_t rgb[3] = {cell[0], cell[1], cell[2]};
                put_shaded(px, rgb, shade(y, n));
            }
        }
        return out;
    }

    // Averaging: at most 4 samples per axis whatever the zoom.
    const double step = std::max(1.0, std::round(bpp / 4.0));
    // Holds, per column, the average height of the last row that drew there. At coarse zoom the
    // shading compares with the pixel above rather than with the block to the north; the first row
    // has no such value and shades level.
    std::array<std::optional<int32_t>, kTilePixels> remembered{};
    for (int r = 0; r < kTilePixels; ++r) {
        const int32_t zr = block_at(z0, r * bpp);
        const int32_t czr = zr >> 4;
        for (int j = 0; j < kTilePixels; ++j) {
            uint32_t sum[4] = {0, 0, 0, 0};
            uint32_t k = 0;
            for (double dz = 0; dz < bpp; dz += step) {
                const int32_t z = block_at(z0, r * bpp + dz);
                for (double dx = 0; dx < bpp; dx += step) {
                    const int32_t x = block_at(x0, j * bpp + dx);
                    const uint8_t* cells = index.find(x >> 4, z >> 4);
                    if (!cells) continue;
                    const uint8_t* cell = cell_of(cells, x, z);
                    if (cell[3] == 0) continue;
                    for (int c = 0; c < 4; ++c) sum[c] += cell[c];
                    ++k;
                }
            }
            uint8_t* px = out.data() + 4 * (r * kTilePixels + j);
            // With no sample found, the pixel gets the no-data colour only if the chunk under its
            // first sample is present; otherwise it stays transparent, and remembered keeps its
            // earlier value.
            if (k == 0) {
                const int32_t x = block_at(x0, j * bpp);
                if (index.find(x >> 4, czr)) no_data(px);
                continue;
            }
            // Integer division truncates, and the height byte is averaged like the colours; for
            // example, heights 164 and 165 average to 164, which is y 100.
            const uint32_t avg[4] = {sum[0] / k, sum[1] / k, sum[2] / k, sum[3] / k};
            const int32_t y = static_cast<int32_t>(avg[3]) - 64;
            const int32_t n = remembered[j].value_or(y);
            remembered[j] = y;
            put_shaded(px, avg, shade(y, n));
        }
    }
    return out;
}

}  // namespace qm
