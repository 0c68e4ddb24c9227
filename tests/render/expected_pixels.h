// What a surface tile must show, computed straight from the columns a world reader gives:
// one block per pixel shaded against its northern neighbour (zoom 4 and above), or the shaded
// average of the columns a pixel covers (zoom 3: 2 x 2 blocks).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "render/tile_png.h"

namespace qm::test {

struct Cell {
    int r = 0, g = 0, b = 0, h = 0;  // h 0: no column
};

inline int shaded(int c, int y, int n) {
    const double f = y > n ? 1.0 : (y == n ? 220.0 / 255.0 : 180.0 / 255.0);
    return static_cast<int>(std::clamp(std::round(c * f), 0.0, 255.0));
}

// `cell_at(x, z)`: the cell of block (x, z), none when its chunk has nothing to show.
// `top_row`: the block lies in the tile's first row, whose northern chunk the tile does not read.
template <class CellAt>
std::array<int, 4> expected_block_pixel(CellAt&& cell_at, int32_t x, int32_t z, bool top_row) {
    const std::optional<Cell> cell = cell_at(x, z);
    if (!cell) return {0, 0, 0, 0};
    if (cell->h == 0) return {20, 20, 28, 255};
    const int y = cell->h - 64;
    int n = y;
    const bool same_chunk = (z & 15) != 0;
    if (same_chunk || !top_row) {
        if (const auto north = cell_at(x, z - 1)) n = north->h - 64;
    }
    return {shaded(cell->r, y, n), shaded(cell->g, y, n), shaded(cell->b, y, n), 255};
}

// Row r of a zoom-3 tile whose first block is (x0, z0); `remembered` carries the heights
// between rows.
template <class CellAt>
std::array<int, 4> expected_average_pixel(CellAt&& cell_at, int32_t x0, int32_t z0, int j, int r,
                                          std::array<std::optional<int>, 128>& remembered) {
    const int32_t x = x0 + 2 * j, z = z0 + 2 * r;
    unsigned sum[4] = {0, 0, 0, 0}, k = 0;
    for (int dz = 0; dz < 2; ++dz) {
        for (int dx = 0; dx < 2; ++dx) {
            const auto c = cell_at(x + dx, z + dz);
            if (!c || c->h == 0) continue;
            sum[0] += static_cast<unsigned>(c->r);
            sum[1] += static_cast<unsigned>(c->g);
            sum[2] += static_cast<unsigned>(c->b);
            sum[3] += static_cast<unsigned>(c->h);
            ++k;
        }
    }
    if (k == 0) return cell_at(x, z) ? std::array<int, 4>{20, 20, 28, 255} : std::array<int, 4>{0, 0, 0, 0};
    const int y = static_cast<int>(sum[3] / k) - 64;
    const int n = remembered[static_cast<size_t>(j)].value_or(y);
    remembered[static_cast<size_t>(j)] = y;
    return {shaded(static_cast<int>(sum[0] / k), y, n), shaded(static_cast<int>(sum[1] / k), y, n),
            shaded(static_cast<int>(sum[2] / k), y, n), 255};
}

// Pixel (j, r) of a decoded 128 x 128 tile.
inline std::array<int, 4> pixel(const DecodedPng& png, int j, int r) {
    const uint8_t* p = png.rgba.data() + 4 * (r * 128 + j);
    return {p[0], p[1], p[2], p[3]};
}

// Every pixel of zoom-4 tile (tx, ty) is its block's expected pixel; counts the opaque ones
// into `opaque`.
template <class CellAt>
void expect_block_tile(const DecodedPng& png, CellAt&& cell_at, int32_t tx, int32_t ty, int& opaque) {
    for (int r = 0; r < 128; ++r) {
        for (int j = 0; j < 128; ++j) {
            const int32_t x = tx * 128 + j, z = ty * 128 + r;
            const auto want = expected_block_pixel(cell_at, x, z, r == 0);
            ASSERT_EQ(pixel(png, j, r), want) << "tile " << tx << "," << ty << " block " << x << "," << z;
            opaque += want[3] == 255;
        }
    }
}

// Every pixel of zoom-3 tile (tx, ty) is the expected average of its four blocks.
template <class CellAt>
void expect_average_tile(const DecodedPng& png, CellAt&& cell_at, int32_t tx, int32_t ty) {
    std::array<std::optional<int>, 128> remembered{};
    for (int r = 0; r < 128; ++r) {
        for (int j = 0; j < 128; ++j) {
            const auto want = expected_average_pixel(cell_at, tx * 256, ty * 256, j, r, remembered);
            ASSERT_EQ(pixel(png, j, r), want) << "tile " << tx << "," << ty << " pixel " << j << "," << r;
        }
    }
}

}  // namespace qm::test
