/*
 * Thin query jobs over a slot's biome generator. Grid requests go to the library's 2D and 3D
 * generators and are wrapped with their size; point queries look up one biome per position; and a
 * cost estimate sizes a grid request before it runs. The point queries and the estimate resolve
 * the slot's generator first, and answer -1 or 0 when there is none.
 */
#include "seedmap/biome_queries.h"

#include <algorithm>

namespace qm {

namespace {

// A missing id list passes through as no grid; the width and height are not checked against the
// list's size.
std::optional<BiomeGrid> gridOf(std::optional<std::vector<int32_t>> list, int32_t width, int32_t height) {
    if (!list) return std::nullopt;
    return BiomeGrid{std::move(*list), width, height};
}

}  // namespace

std::optional<std::string> biome_scale_error(int32_t scale) {
    switch (scale) {
        // Only these five scales are accepted; every other value, including 0 and negatives, gets
        // the refusal text.
        case 1: case 4: case 16: case 64: case 256: return std::nullopt;
        default: return "scale " + std::to_string(scale) + " is not supported (1, 4, 16, 64 or 256)";
    }
}

uint64_t biome_grid_cost_bytes(int32_t slot, const GeneratorKey& key, int32_t width, int32_t height,
                               int32_t scale) {
    // Zero means no estimate: a non-positive or oversized area, an unsupported scale, or no
    // generator.
    if (width <= 0 || height <= 0 || int64_t(width) * height > kMaxBridgeCells || biome_scale_error(scale)) return 0;
    const GeneratorRef g = slot_generator(slot, key);
    if (!g) return 0;
    const int64_t cache = getMinCacheSize(&g->generator(), scale, width, 1, height);
    if (cache <= 0) return 0;
    // Example: 100 x 50 with a cache size of 6000 ids gives 5000*4 + max(6000*4, 5000*4) = 20000 +
    // 24000 = 44000 bytes.
    const uint64_t cells = uint64_t(int64_t(width) * height);
    // The ids stay while first the library's buffer and then the text are held.
    return cells * sizeof(int32_t) + std::max(uint64_t(cache) * sizeof(int32_t), cells * 4);
}

std::optional<BiomeGrid> biome_grid_job(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z, int32_t width,
                                        int32_t height, int32_t scale) {
    return gridOf(gen_biomes_2d_in_slot(slot, key, x, z, width, height, scale), width, height);
}

std::optional<BiomeGrid> biomes_at_job(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z, int32_t width,
                                       int32_t height, int32_t scale, int32_t y) {
    return gridOf(gen_biomes_3d_in_slot(slot, key, x, z, width, height, scale, y), width, height);
}

int32_t hover_biome_job(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z, const std::string& mode) {
    const GeneratorRef g = slot_generator(slot, key);
    if (!g) return -1;
    // Any mode other than "surface" or "underground" falls back to the plain biome.
    if (mode == "surface") return surface_biome_at(*g, x, z, SurfaceCaves::Keep);
    if (mode == "underground") return underground_biome_at(*g, x, z);
    return plain_biome_at(*g, x, z);
}

std::vector<int32_t> biomes_along_line_job(int32_t slot, const GeneratorKey& key,
                                           const std::vector<SamplePoint>& points) {
    // Every point starts at -1, and all of them stay -1 when the generator is missing.
    std::vector<int32_t> out(points.size(), -1);
    const GeneratorRef g = slot_generator(slot, key);
    if (!g) return out;
    // Line samples drop caves, while the hover's surface mode keeps them.
    for (size_t k = 0; k < points.size(); k++)
        out[k] = surface_biome_at(*g, points[k].x, points[k].z, SurfaceCaves::Drop);
    return out;
}

}  // namespace qm
