/*
 * Renders square map tiles of kTilePixels per side from a seed's world generator: a biome tile
 * coloured per biome with relief shading from terrain heights, an underground tile showing cave
 * biomes below the surface, and a biome underlay written into a caller's buffer. Each tile task
 * derives its cache path and returns the existing file when there is one; otherwise it asks the
 * slot's generator for a biome grid sized by biome_tile_geometry, maps each pixel into it with
 * biome_grid_index, and writes a PNG with descriptive texts. A dimension, generator or grid that
 * cannot be had gives an empty outcome.
 */
#include "render/biome_tiles.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>
#include <vector>

#include "common/dimension.h"
#include "render/block_colors.h"
#include "render/tile_cache.h"
#include "render/tile_grid.h"
#include "render/tile_png.h"
#include "seedmap/generator_bridge.h"
#include "seedmap/surface_biome.h"

namespace qm {

namespace {

constexpr int kPixels = kTilePixels;
constexpr uint8_t kAlpha = 220;

// Turns a product into a grid index: zero, negative and NaN all give 0, so a bad value never wraps
// when cast to unsigned.
uint64_t floorIndex(double v) { return v <= 0 || std::isnan(v) ? 0 : uint64_t(std::floor(v)); }

struct DimensionInfo {
    int32_t code;
    int32_t sample_y;
};

// Unknown dimension text gives nullopt, which makes the biome tile path and task fail; the sample
// height is 8 for the nether, 16 for the end and 64 otherwise.
std::optional<DimensionInfo> dimension_info(const std::string& text) {
    const auto d = parse_dimension(text);
    if (!d) return std::nullopt;
    const int32_t sample_y = *d == Dimension::Nether ? 8 : *d == Dimension::End ? 16 : 64;
    return DimensionInfo{generator_dimension_code(*d), sample_y};
}

// Built from the same seed halves, version and world flags that name the tile's folder, plus the
// generator's dimension code.
GeneratorKey key_of(const BiomeTileRequest& r, int32_t code) {
    return make_generator_key(r.seed_low, r.seed_high, code, r.world_flags, r.mc_version);
}

// An existing file is a hit reported with its modification time; an error while checking counts as
// a miss, so the tile is rendered again.
std::optional<BiomeTileOutcome> cached(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) || ec) return std::nullopt;
    return BiomeTileOutcome{path.string(), file_mtime_secs(path), std::nullopt};
}

// Lists 4 times each kCaveScanLevels entry, comma-separated: the same products the underground
// loop compares with the surface height.
std::string level_list() {
    std::string s;
    for (int32_t y : kCaveScanLevels) {
        if (!s.empty()) s += ',';
        s += std::to_string(4 * y);
    }
    return s;
}

std::vector<PngText> common_texts(const BiomeTileRequest& r, const std::string& dimension) {
    return {{"rendered-at", std::to_string(unix_seconds_now())},
            {"seed", std::to_string(r.seed())},
            {"mc-version", mc_version_label(r.mc_version)},
            {"mc-version-id", std::to_string(r.mc_version)},
            {"world-flags", std::to_string(r.world_flags)},
            {"dimension", dimension}};
}

// On a failed write the outcome carries no path and an error naming the file and the cause.
BiomeTileOutcome write_tile(const std::filesystem::path& path, const std::vector<uint8_t>& rgba,
                            const std::vector<PngText>& texts) {
    const std::vector<uint8_t> png = encode_png_rgba(rgba, texts);
    Status st = write_file_atomically(path, png);
    if (!st) return BiomeTileOutcome{std::nullopt, 0, "could not write the tile " + path.string() + ": " + st.error()};
    return BiomeTileOutcome{path.string(), file_mtime_secs(path), std::nullopt};
}

// Scales a channel, rounds, and clamps into 0..255 before narrowing to a byte.
uint8_t shade(uint8_t channel, float factor) {
    const float v = std::round(float(channel) * factor);
    return uint8_t(std::clamp(v, 0.0f, 255.0f));
}

std::string tile_name(const BiomeTileRequest& r) {
    return std::to_string(r.tile_x) + "_" + std::to_string(r.tile_y) + ".png";
}

}  // namespace

// Joins the halves as unsigned 32-bit values so a negative seed_low does not sign-extend over
// seed_high: seed_high 1 with seed_low -1 gives 0x1FFFFFFFF, that is 8589934591.
int64_t BiomeTileRequest::seed() const {
    return int64_t((uint64_t(uint32_t(seed_high)) << 32) | uint64_t(uint32_t(seed_low)));
}

// The tile spans 128 * V blocks per side from x0, z0. The grid scale is the first listed step not
// above V, else 16; versions below 22 only use steps up to 256. E.g. V 64 with tile_x -1: x0 is
// -8192, scale 64, side ceil(128*64/64) = 128, gx -128. For V 4 the scale stays 16 and side is 32.
BiomeTileGeometry biome_tile_geometry(int32_t tile_x, int32_t tile_y, int32_t zoom, int32_t mc_version) {
    BiomeTileGeometry g;
    const double V = blocks_per_pixel(zoom);
    g.blocks_per_pixel = V;
    g.x0 = saturate_i32(std::floor(tile_x * 128.0 * V));
    g.z0 = saturate_i32(std::floor(tile_y * 128.0 * V));
    static const int32_t kModern[] = {16384, 4096, 1024, 256, 64, 16};
    static const int32_t kLegacy[] = {256, 64, 16};
    g.scale = 16;
    if (mc_version >= 22) {
        for (int32_t s : kModern)
            if (V >= s) {
                g.scale = s;
                break;
            }
    } else {
        for (int32_t s : kLegacy)
            if (V >= s) {
                g.scale = s;
                break;
            }
    }
    // At least one cell and at most 1024 per side, whatever V.
    g.side = std::clamp(saturate_i32(std::ceil(128.0 * V / g.scale)), 1, 1024);
    g.gx = saturate_i32(std::floor(double(g.x0) / g.scale));
    g.gz = saturate_i32(std::floor(double(g.z0) / g.scale));
    return g;
}

// Pixel to cell: row * V / scale, floored and capped at the last cell. E.g. V 4, scale 16, side
// 32: row 100 gives 25, and no row can pass 31.
size_t biome_grid_index(const BiomeTileGeometry& g, int row, int column) {
    const uint64_t last = uint64_t(g.side - 1);
    const uint64_t r = std::min(last, floorIndex(row * g.blocks_per_pixel / g.scale));
    const uint64_t c = std::min(last, floorIndex(column * g.blocks_per_pixel / g.scale));
    return size_t(r * uint64_t(g.side) + c);
}

// Version codes missing from the table read "unknown".
std::string mc_version_label(int32_t v) {
    static const std::map<int32_t, const char*> labels = {
        {20, "1.16"},          {21, "1.17"},          {22, "1.18"},   {24, "1.19"}, {25, "1.20"},
        {26, "1.21-1.21.1"},   {27, "1.21.2-1.21.4"}, {28, "1.21.5"}, {33, "26.0-26.1"},
        {34, "26.2"},          {35, "26.3"}};
    auto it = labels.find(v);
    return it == labels.end() ? "unknown" : it->second;
}

std::optional<std::filesystem::path> biome_tile_path(const std::filesystem::path& root, const BiomeTileRequest& r) {
    auto dim = dimension_info(r.dimension);
    if (!dim) return std::nullopt;
    // The folder name carries every input that changes the pixels besides the seed, zoom and tile
    // position, so tiles of different settings never share a file.
    const std::string folder = r.dimension + "_v" + std::to_string(r.mc_version) + "_wf" +
                               std::to_string(r.world_flags) + "_y" + std::to_string(dim->sample_y) + "_t128";
    return root / "biome" / seed_folder_name(r.seed()) / folder / std::to_string(r.zoom) / tile_name(r);
}

std::optional<std::filesystem::path> underground_tile_path(const std::filesystem::path& root,
                                                           const BiomeTileRequest& r) {
    // Only the overworld has underground tiles; other dimensions get no path and so no tile.
    if (r.dimension != "overworld") return std::nullopt;
    std::string folder = "v";  // appended piece by piece: GCC 12 warns falsely on "literal" + string
    folder += std::to_string(r.mc_version);
    folder += "_wf";
    folder += std::to_string(r.world_flags);
    folder += "_t128";
    return root / "underground" / seed_folder_name(r.seed()) / folder / std::to_string(r.zoom) / tile_name(r);
}

BiomeTileOutcome render_biome_tile_task(const std::filesystem::path& root, const BiomeTileRequest& r) {
    auto dim = dimension_info(r.dimension);
    auto path = biome_tile_path(root, r);
    if (!dim || !path) return {};
    if (auto hit = cached(*path)) return *hit;
    // One key check: biomes and relief come from the same generator.
    const GeneratorRef gen = slot_generator(r.slot, key_of(r, dim->code));
    if (!gen) return {};

    const BiomeTileGeometry g = biome_tile_geometry(r.tile_x, r.tile_y, r.zoom, r.mc_version);
    // side by side biome ids at the chosen scale, read at the dimension's sample height.
    auto biomes = gen->biomes(g.gx, g.gz, g.side, g.side, g.scale, dim->sample_y);
    if (!biomes) return {};

    // Relief from the terrain heights of 16-block cells, at zoom 0 and above.
    const double V = g.blocks_per_pixel;
    int32_t hg = 0;
    std::vector<float> heights;
    // Relief only for the overworld and the end, and only when a pixel spans at most 16 blocks;
    // otherwise heights stays empty and pixels keep their flat colour.
    if ((r.dimension == "overworld" || r.dimension == "end") && V <= 16) {
        hg = std::max(1, saturate_i32(std::ceil(128.0 * V / 16)));
        const int64_t hx = int64_t(std::floor(g.x0 / 16.0)), hz = int64_t(std::floor(g.z0 / 16.0));
        // The height grid starts one 16-block cell west and north of the tile and is one larger
        // per side, so every pixel has a north neighbour: with V 1, hg is 8, the grid 9 by 9, and
        // pixel row 0 reads grid row 1 against row 0. A null grid only drops the shading.
        if (int32_t* grid = gen->height_grid(saturate_i32(double(16 * hx - 16)), saturate_i32(double(16 * hz - 16)),
                                             hg + 1, hg + 1, 16)) {
            heights.assign(grid, grid + size_t(hg + 1) * size_t(hg + 1));
            bridgeFree(grid);
        }
    }

    std::vector<uint8_t> rgba(kTileRgbaBytes);
    for (int row = 0; row < kPixels; row++)
        for (int col = 0; col < kPixels; col++) {
            const PackedColor c = biome_color((*biomes)[biome_grid_index(g, row, col)]);
            uint8_t* p = &rgba[(size_t(row) * kPixels + size_t(col)) * 4];
            p[0] = red_of(c);
            p[1] = green_of(c);
            p[2] = blue_of(c);
            p[3] = kAlpha;
            if (heights.empty()) continue;
            // hr and hc index that padded grid from 1, capped at hg.
            const int64_t hr = std::min<int64_t>(hg, int64_t(std::floor(row * V / 16)) + 1);
            const int64_t hc = std::min<int64_t>(hg, int64_t(std::floor(col * V / 16)) + 1);
            const float here = heights[size_t(hr * (hg + 1) + hc)];
            const float north = heights[size_t((hr - 1) * (hg + 1) + hc)];
            // Lower than the north cell darkens to 180/255, higher keeps the full colour, equal
            // gives 220/255.
            const float factor = here < north ? 180.0f / 255.0f : (here > north ? 1.0f : 220.0f / 255.0f);
            for (int k = 0; k < 3; k++) p[k] = shade(p[k], factor);
        }

    std::vector<PngText> texts = common_texts(r, r.dimension);
    texts.emplace_back("sample-y", std::to_string(dim->sample_y));
    texts.emplace_back("block-origin", std::to_string(g.x0) + "," + std::to_string(g.z0));
    return write_tile(*path, rgba, texts);
}

BiomeTileOutcome render_underground_tile_task(const std::filesystem::path& root, const BiomeTileRequest& r) {
    auto path = underground_tile_path(root, r);
    if (!path) return {};
    if (auto hit = cached(*path)) return *hit;
    // One key check: the surface heights and all levels come from the same generator.
    const GeneratorRef gen = slot_generator(r.slot, key_of(r, 0));
    if (!gen) return {};

    const BiomeTileGeometry g = biome_tile_geometry(r.tile_x, r.tile_y, r.zoom, r.mc_version);
    const double V = g.blocks_per_pixel;
    // O is the number of 16-block cells across the tile; cellOf maps each pixel coordinate to its
    // cell, capped at O-1.
    const int32_t O = std::max(1, saturate_i32(std::ceil(128.0 * V / 16)));
    const int64_t hx = int64_t(std::floor(g.x0 / 16.0)), hz = int64_t(std::floor(g.z0 / 16.0));

    // Surface heights of only the 16-block cells some pixel falls in: at most
    // 128 per side whatever the zoom (the full O x O grid is never made).
    std::vector<int64_t> cellOf(kPixels);
    for (int k = 0; k < kPixels; k++) cellOf[size_t(k)] = std::min<int64_t>(O - 1, int64_t(std::floor(k * V / 16)));
    // Keyed by (column cell, row cell) and filled once per distinct cell, so the generator is
    // asked at most once per cell a pixel lands in.
    std::map<std::pair<int64_t, int64_t>, float> surface;
    for (int row = 0; row < kPixels; row++)
        for (int col = 0; col < kPixels; col++) {
            const std::pair<int64_t, int64_t> cell{cellOf[size_t(col)], cellOf[size_t(row)]};
            if (surface.count(cell)) continue;
            const int64_t cx = 4 * (hx + cell.first), cz = 4 * (hz + cell.second);
            float h = 0.0f;
            // The call gets four times the cell's index; any non-zero result fails the whole tile.
            if (gen->fill_surface_heights(saturate_i32(double(cx)), saturate_i32(double(cz)), 1, 1, &h) != 0) return {};
            surface[cell] = h;
        }

    // One biome grid per scan level, all with the same geometry, so one idx is valid in each.
    std::vector<std::vector<int32_t>> levels;
    for (int32_t y : kCaveScanLevels) {
        auto grid = gen->biomes(g.gx, g.gz, g.side, g.side, g.scale, y);
        if (!grid) return {};
        levels.push_back(std::move(*grid));
    }

    // Zero-filled: pixels without a cave biome, or with a non-finite surface height, stay
    // transparent.
    std::vector<uint8_t> rgba(kTileRgbaBytes, 0);
    for (int row = 0; row < kPixels; row++)
        for (int col = 0; col < kPixels; col++) {
            const float h = surface[{cellOf[size_t(col)], cellOf[size_t(row)]}];
            if (!std::isfinite(h)) continue;
            const int32_t t = saturate_i32(std::round(double(h)));
            const size_t idx = biome_grid_index(g, row, col);
            // Levels are tried in kCaveScanLevels order; one counts only when 4 times it is below
            // the rounded surface, and the first cave biome found colours the pixel.
            for (size_t k = 0; k < 6; k++) {
                if (!(int64_t(4) * kCaveScanLevels[k] < t)) continue;
                const int32_t id = levels[k][idx];
                if (!is_cave_biome(id)) continue;
                const PackedColor c = biome_color(id);
                uint8_t* p = &rgba[(size_t(row) * kPixels + size_t(col)) * 4];
                p[0] = red_of(c);
                p[1] = green_of(c);
                p[2] = blue_of(c);
                p[3] = kAlpha;
                break;
            }
        }

    std::vector<PngText> texts = common_texts(r, "overworld");
    texts.emplace_back("block-y-levels-scanned", level_list());
    texts.emplace_back("block-origin", std::to_string(g.x0) + "," + std::to_string(g.z0));
    return write_tile(*path, rgba, texts);
}

void fill_biome_underlay(int32_t seed_low, int32_t seed_high, int32_t mc_version, int32_t world_flags,
                         const std::string& dimension, int32_t origin_x, int32_t origin_z, double blocks_per_pixel,
                         uint64_t size, uint8_t* out, uint64_t row_stride) {
    // A zero stride means packed rows of size * 4 bytes.
    if (row_stride == 0) row_stride = size * 4;
    // One biome per four blocks: size 256 at 1 block per pixel gives n = 64. The origin is floored
    // to that grain, so -5 becomes -2.
    const int32_t n = std::max(1, saturate_i32(std::ceil(double(size) * blocks_per_pixel / 4)));
    const int32_t cx = saturate_i32(std::floor(origin_x / 4.0)), cz = saturate_i32(std::floor(origin_z / 4.0));
    // An unknown dimension falls back to code 0.
    const int32_t code = dimension_info(dimension) ? dimension_info(dimension)->code : 0;
    std::vector<int32_t> grid;
    bool good = false;
    // A grid above kMaxBridgeCells is never requested; then, as after a failed fill, every pixel
    // is painted opaque grey 80.
    if (int64_t(n) * n <= kMaxBridgeCells) {
        grid.assign(size_t(n) * size_t(n), 0);
        // A generator of its own: the page's slots stay as they are.
        const GeneratorRef gen =
            generator_for_key(make_generator_key(seed_low, seed_high, code, world_flags, mc_version));
        good = gen && gen->fill_biomes(cx, cz, n, n, 4, 64, grid.data()) == 0;
    }
    const uint64_t last = uint64_t(n - 1);
    for (uint64_t i = 0; i < size; i++)
        for (uint64_t j = 0; j < size; j++) {
            uint8_t* p = out + i * row_stride + j * 4;
            if (!good) {
                p[0] = p[1] = p[2] = 80;
                p[3] = 255;
                continue;
            }
            // Pixel to grid cell as in biome_grid_index with a scale of 4, capped at n-1.
            const uint64_t gi = std::min(last, floorIndex(double(i) * blocks_per_pixel / 4));
            const uint64_t gj = std::min(last, floorIndex(double(j) * blocks_per_pixel / 4));
            const PackedColor c = biome_color(grid[size_t(gi * uint64_t(n) + gj)]);
            p[0] = red_of(c);
            p[1] = green_of(c);
            p[2] = blue_of(c);
            p[3] = 255;
        }
}

}  // namespace qm
