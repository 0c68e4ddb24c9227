// Seed-based map layers: biome tiles and underground (cave) biome tiles from a
// generator slot, cached in the tile cache, and the biome underlay of the
// world-map export.
//
// Ownership: requests and outcomes are plain records; tile files belong to the
// tile cache below the root the caller passes; the underlay writes only into
// the caller's buffer.
// Thread-safety: any number of renders run at once. A render checks its slot
// once and then works on its own reference to the generator, so a slot set up
// anew meanwhile neither disturbs it nor is disturbed by it; the underlay takes
// a generator for its own key and never sets up a slot. Two renders of the same
// missing tile both write it; the last write wins.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qm {

struct BiomeTileRequest {
    int32_t slot = 0;
    int32_t seed_low = 0;
    int32_t seed_high = 0;
    int32_t mc_version = 0;
    int32_t world_flags = 0;
    std::string dimension;  // "overworld", "nether" or "end"
    int32_t tile_x = 0;
    int32_t tile_y = 0;
    int32_t zoom = 0;

    int64_t seed() const;
};

// none (no tile: refused dimension, the slot no longer holds the key, a library
// error), an error text (the tile could not be written), or the tile's path and
// modification time.
struct BiomeTileOutcome {
    std::optional<std::string> path;
    uint64_t mtime = 0;
    std::optional<std::string> error;
};

// The placement of a tile's pixels on the generator's biome grid.
struct BiomeTileGeometry {
    double blocks_per_pixel = 16;  // V
    int32_t x0 = 0, z0 = 0;        // block of the north-west pixel
    int32_t scale = 16;            // s: blocks per grid cell
    int32_t side = 1;              // n: grid cells per side
    int32_t gx = 0, gz = 0;        // grid origin in cells
};
BiomeTileGeometry biome_tile_geometry(int32_t tile_x, int32_t tile_y, int32_t zoom, int32_t mc_version);
// Index of the grid cell that pixel (row, column) shows.
size_t biome_grid_index(const BiomeTileGeometry& g, int row, int column);

// "1.18", "26.3", ... or "unknown".
std::string mc_version_label(int32_t mc_version);

// Cache paths below the tile cache root; none for a dimension other than the
// three names (underground: other than "overworld").
std::optional<std::filesystem::path> biome_tile_path(const std::filesystem::path& root, const BiomeTileRequest& r);
std::optional<std::filesystem::path> underground_tile_path(const std::filesystem::path& root,
                                                           const BiomeTileRequest& r);

BiomeTileOutcome render_biome_tile_task(const std::filesystem::path& root, const BiomeTileRequest& r);
BiomeTileOutcome render_underground_tile_task(const std::filesystem::path& root, const BiomeTileRequest& r);

// Paints biome colours (opaque) of a size x size pixel area into out (size * size * 4
// bytes, or size rows `row_stride` bytes apart inside a wider image); uniform grey
// (80, 80, 80, 255) when the generator cannot serve it.
void fill_biome_underlay(int32_t seed_low, int32_t seed_high, int32_t mc_version, int32_t world_flags,
                         const std::string& dimension, int32_t origin_x, int32_t origin_z, double blocks_per_pixel,
                         uint64_t size, uint8_t* out, uint64_t row_stride = 0);

}  // namespace qm
