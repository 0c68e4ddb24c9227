// Real renders of a Bedrock world saved by the game (read from a copy): every pixel of a zoom-4
// tile is the colour of its column as the Bedrock reader gives it, and every pixel of a zoom-3
// tile the shaded average of its four columns.
#include <map>

#include <gtest/gtest.h>

#include "../support/temp_dir.h"
#include "bedrock/chunk_reader.h"
#include "bedrock/db_cache.h"
#include "expected_pixels.h"
#include "render/tile_png.h"
#include "render/tile_renderer.h"
#include "render/tile_sources.h"
#include "world/inflate.h"
#include "common/file_io.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

class RealBedrockTiles : public ::testing::Test {
protected:
    test::TempDir dir;
    fs::path world;
    BedrockDbCache cache;
    std::map<std::pair<int32_t, int32_t>, std::optional<std::vector<test::Cell>>> chunks;

    void SetUp() override {
        world = dir / "world";
        fs::copy(std::string(QM_SHARED_DIR) + "/fixtures/bedrock/1.18.0-default", world,
                 fs::copy_options::recursive);
        for (auto& e : fs::recursive_directory_iterator(world)) {
            fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
        }
        cache.shadow_root = dir / "shadows";
        ASSERT_TRUE(bedrock_world_tile_source().open_world(cache, world.string()));
    }

    std::optional<test::Cell> at(WorldDb* db, int32_t x, int32_t z) {
        const auto key = std::make_pair(x >> 4, z >> 4);
        auto it = chunks.find(key);
        if (it == chunks.end()) {
            std::optional<std::vector<test::Cell>> cells;
            const auto columns = read_bedrock_surface_columns(db, key.first, key.second, 0, false, std::nullopt);
            for (size_t k = 0; k < columns.size() && k < 256; ++k) {
                if (columns[k].block_name.empty()) continue;
                if (!cells) cells.emplace(256);
                const PackedColor c = block_map_color(columns[k].block_name, columns[k].y);
                (*cells)[k] = test::Cell{red_of(c), green_of(c), blue_of(c), height_byte(columns[k].y)};
            }
            it = chunks.emplace(key, std::move(cells)).first;
        }
        if (!it->second) return std::nullopt;
        return (*it->second)[static_cast<size_t>((z & 15) * 16 + (x & 15))];
    }

    std::optional<DecodedPng> render(BedrockChunkReader& reader, int32_t x, int32_t y, int32_t zoom) {
        TileRequest r;
        r.world_dir = world.string();
        r.edition = "bedrock";
        r.dimension = "overworld";
        r.tile_x = x;
        r.tile_y = y;
        r.zoom = zoom;
        auto tile = render_bedrock_tile(reader, dir / "cache", r);
        EXPECT_TRUE(tile.ok());
        if (!tile.ok() || !tile.value()) return std::nullopt;
        EXPECT_GT(tile.value()->mtime, 0u);
        const auto bytes = read_whole_file(tile.value()->path);
        return bytes ? decode_png_rgba(*bytes) : std::nullopt;
    }
};

TEST_F(RealBedrockTiles, Zoom4And3PixelsAreTheirColumns) {
    auto reader = bedrock_world_tile_source().reader_for(cache, world.string());
    ASSERT_TRUE(reader && *reader);
    const std::shared_ptr<BedrockDb> open = cache.db_for(world.string());
    WorldDb* db = open->handle();
    const auto cell_at = [&](int32_t x, int32_t z) { return at(db, x, z); };

    // Two tiles of each zoom around the origin (the database reads are slow).
    int tiles = 0, opaque = 0;
    for (int32_t ty = -1; ty <= 0; ++ty) {
        for (int32_t tx = ty; tx <= ty; ++tx) {
            const auto png = render(**reader, tx, ty, 4);
            if (!png) continue;
            ++tiles;
            ASSERT_NO_FATAL_FAILURE(test::expect_block_tile(*png, cell_at, tx, ty, opaque));
        }
    }
    EXPECT_EQ(tiles, 2);
    EXPECT_GT(opaque, 20000);

    int tiles3 = 0;
    for (int32_t ty = -1; ty <= 0; ++ty) {
        for (int32_t tx = ty; tx <= ty; ++tx) {
            const auto png = render(**reader, tx, ty, 3);
            if (!png) continue;
            ++tiles3;
            ASSERT_NO_FATAL_FAILURE(test::expect_average_tile(*png, cell_at, tx, ty));
        }
    }
    EXPECT_EQ(tiles3, 2);
}

}  // namespace
}  // namespace qm
