// Real renders of a world saved by the game: every pixel of a zoom-4 tile is the colour of its
// column as the world readers give it, shaded against its northern neighbour, and every pixel
// of a zoom-3 tile the shaded average of its four columns.
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "../support/temp_dir.h"
#include "expected_pixels.h"
#include "render/tile_png.h"
#include "render/tile_renderer.h"
#include "render/tile_sources.h"
#include "world/chunk_columns.h"
#include "world/inflate.h"
#include "world/region_reader.h"
#include "common/file_io.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// The renderer and WorldColumns both read this one saved world, so each rendered pixel can be
// checked against the column it was drawn from.
const std::string kWorld = std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default";

using test::Cell;
using test::shaded;

// The columns of every chunk of the world, read straight through the world readers.
class WorldColumns {
public:
    // None when the chunk has nothing to show.
    const std::vector<Cell>* chunk(int32_t cx, int32_t cz) {
        // Results are memoised per chunk, including chunks with nothing to show (stored as
        // nullopt), so tiles that share a chunk parse it only once.
        const auto key = std::make_pair(cx, cz);
        auto it = chunks_.find(key);
        if (it != chunks_.end()) return it->second ? &*it->second : nullptr;
        std::optional<std::vector<Cell>> cells;
        // Regions hold 32 by 32 chunks and the shift is arithmetic. For example, cx -1 falls in
        // region -1 at local index cx & 31 = 31.
        const auto path = region_file_path(kWorld, "overworld", cx >> 5, cz >> 5);
        if (path) {
            // Region bytes are cached by path. An empty vector means not read yet, so a region
            // that reads as empty or fails is read again on each request.
            auto& bytes = regions_[*path];
            if (bytes.empty()) bytes = read_whole_file(*path).value_or(std::vector<uint8_t>{});
            if (auto root = read_region_chunk(bytes, cx & 31, cz & 31)) {
                const auto columns = parse_chunk_columns(*root, ColumnOptions{});
                if (!columns.empty()) {
                    // Each present chunk gets 256 cells in z * 16 + x order. A column that
                    // java_column_color cannot colour keeps a default Cell, which is how the
                    // reference shows "no column".
                    cells.emplace(256);
                    for (size_t k = 0; k < 256; ++k) {
                        uint8_t rgb[3];
                        if (!java_column_color({columns[k].block, columns[k].y, columns[k].biome}, rgb)) continue;
                        (*cells)[k] = Cell{rgb[0], rgb[1], rgb[2], height_byte(columns[k].y)};
                    }
                }
            }
        }
        // std::map nodes do not move, so the returned pointer stays valid while later chunks are
        // inserted.
        auto& slot = chunks_[key] = std::move(cells);
        return slot ? &*slot : nullptr;
    }
    // For example, x -1, z 17 gives chunk (-1, 1) and cell index 1 * 16 + 15 = 31. nullopt means
    // the chunk itself has nothing to show.
    std::optional<Cell> at(int32_t x, int32_t z) {
        const auto* c = chunk(x >> 4, z >> 4);
        if (!c) return std::nullopt;
        return (*c)[static_cast<size_t>((z & 15) * 16 + (x & 15))];
    }

private:
    std::map<std::pair<int32_t, int32_t>, std::optional<std::vector<Cell>>> chunks_;
    std::map<fs::path, std::vector<uint8_t>> regions_;
};

// Each test gets a fresh temporary cache folder, so every tile is rendered rather than served, and
// a column reader shared by all tiles of that test.
class RealJavaTiles : public ::testing::TestWithParam<int> {
protected:
    test::TempDir cache;
    WorldColumns world;

    // Returns nullopt when the task produced no tile (a tile with no chunks) or its file cannot be
    // read. mtime is written only when a tile exists.
    std::optional<DecodedPng> render(int32_t x, int32_t y, int32_t zoom, uint64_t* mtime = nullptr) {
        TileRequest r;
        r.world_dir = kWorld;
        r.edition = "java";
        r.dimension = "overworld";
        r.tile_x = x;
        r.tile_y = y;
        r.zoom = zoom;
        const JavaAttempt a = render_java_tile_task(*world_tile_sources().java, cache.path(), r, false);
        EXPECT_FALSE(a.torn);
        // gtest evaluates the streamed message only when the expectation fails, that is when
        // write_error holds a value.
        EXPECT_FALSE(a.write_error) << *a.write_error;
        if (!a.tile) return std::nullopt;
        if (mtime) *mtime = a.tile->mtime;
        const auto bytes = read_whole_file(a.tile->path);
        if (!bytes) return std::nullopt;
        return decode_png_rgba(*bytes);
    }
};

// Covers a 4 by 4 block of tiles around the origin, skipping those with no tile. expect_block_tile
// adds each tile's opaque pixels to the shared counter checked at the end.
TEST_F(RealJavaTiles, Zoom4PixelsAreTheirColumns) {
    int tiles = 0, opaque = 0;
    for (int32_t ty = -2; ty <= 1; ++ty) {
        for (int32_t tx = -2; tx <= 1; ++tx) {
            uint64_t mtime = 0;
            const auto png = render(tx, ty, 4, &mtime);
            if (!png) continue;
            ++tiles;
            EXPECT_GT(mtime, 0u);
            // Captures this, so the column cache is reused across all tiles of the loop.
            const auto cell_at = [this](int32_t x, int32_t z) { return world.at(x, z); };
            ASSERT_NO_FATAL_FAILURE(test::expect_block_tile(*png, cell_at, tx, ty, opaque));
        }
    }
    EXPECT_GE(tiles, 4);
    EXPECT_GT(opaque, 100000);  // the world shows
}

// All four tiles touching the origin must render at zoom 3, where each pixel covers 2 by 2
// columns.
TEST_F(RealJavaTiles, Zoom3PixelsAverageTheirFourColumns) {
    int tiles = 0;
    for (int32_t ty = -1; ty <= 0; ++ty) {
        for (int32_t tx = -1; tx <= 0; ++tx) {
            const auto png = render(tx, ty, 3);
            if (!png) continue;
            ++tiles;
            const auto cell_at = [this](int32_t x, int32_t z) { return world.at(x, z); };
            ASSERT_NO_FATAL_FAILURE(test::expect_average_tile(*png, cell_at, tx, ty));
        }
    }
    EXPECT_EQ(tiles, 4);
}

}  // namespace
}  // namespace qm
