/*
 * Answers the biome of one block column from a shared generator. One helper asks the generator for
 * a single biome at a given y, another for the rounded surface height of the block's 1:4 cell, and
 * the three public rules combine them. Where no usable height exists, they fall back to the biome
 * at y 64.
 */
#include "seedmap/surface_biome.h"

#include <cmath>
#include <limits>
#include <optional>

namespace qm {

namespace {

// Adds in unsigned arithmetic so that a saturated height wraps modulo 2^32 instead of overflowing
// a signed int: INT32_MAX + 1 gives INT32_MIN.
int32_t add32(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

std::optional<int32_t> biomeAt(const SharedGenerator& g, int32_t x, int32_t z, int32_t y) {
    int32_t id = -1;
    // Any nonzero return from fill_biomes is a failure, so no id is answered.
    if (g.fill_biomes(x, z, 1, 1, 1, y, &id) != 0) return std::nullopt;
    return id;
}

// The surface height of the 1:4 cell holding the block, when usable.
std::optional<int32_t> surfaceY(const SharedGenerator& g, int32_t x, int32_t z) {
    float h = std::numeric_limits<float>::quiet_NaN();
    // The shift floors toward negative infinity, so block -1 falls in cell -1 and block 5 in cell
    // 1. A NaN or infinite height counts as unusable, which keeps rounded_height away from
    // non-finite input.
    if (g.fill_surface_heights(x >> 2, z >> 2, 1, 1, &h) != 0 || !std::isfinite(h)) return std::nullopt;
    return rounded_height(h);
}

}  // namespace

bool is_cave_biome(int32_t id) { return id == 174 || id == 175 || id == 183 || id == 187; }

int32_t rounded_height(float h) {
    // Rounding in double keeps the saturation bounds exact; for example, 2.5 becomes 3 and -2.5
    // becomes -3.
    const double r = std::round(double(h));
    if (r >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (r <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return int32_t(r);
}

int32_t surface_biome_at(const SharedGenerator& g, int32_t x, int32_t z, SurfaceCaves caves) {
    const bool drop = caves == SurfaceCaves::Drop;
    const std::optional<int32_t> yS = surfaceY(g, x, z);
    if (!yS) {
        const auto b = biomeAt(g, x, z, 64);
        if (!b || (drop && is_cave_biome(*b))) return -1;
        return *b;
    }
    const auto b1 = biomeAt(g, x, z, add32(*yS, 1));
    if (!b1) return -1;
    if (!is_cave_biome(*b1)) return *b1;
    const auto b2 = biomeAt(g, x, z, add32(*yS, 9));
    // With Keep, a failed second sample falls back to the cave biome found one block above the
    // surface; with Drop, it yields -1.
    if (!b2) return drop ? -1 : *b1;
    if (drop && is_cave_biome(*b2)) return -1;
    return *b2;
}

int32_t underground_biome_at(const SharedGenerator& g, int32_t x, int32_t z) {
    const std::optional<int32_t> yS = surfaceY(g, x, z);
    for (int32_t level : kCaveScanLevels) {
        // This treats each level as a cell whose block y is 4 * level, and skips levels at or
        // above the surface. For example, with a surface at 10, level 5 (block 20) is skipped and
        // level 1 (block 4) is sampled.
        if (yS && !(int64_t(4) * level < int64_t(*yS))) continue;
        const auto b = biomeAt(g, x, z, level);
        if (b && is_cave_biome(*b)) return *b;
    }
    return -1;
}

int32_t plain_biome_at(const SharedGenerator& g, int32_t x, int32_t z) {
    const auto b = biomeAt(g, x, z, 64);
    if (!b || is_cave_biome(*b)) return -1;
    return *b;
}

}  // namespace qm
