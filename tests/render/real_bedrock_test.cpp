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

// A tile as drawn: the identity of the files it names as its source, and its pixels.
struct DrawnBedrockTile {
    std::string source_id;
    std::vector<uint8_t> pixels;
};

DrawnBedrockTile draw_bedrock_tile(BedrockDbCache& cache, const TileRequest& r, const fs::path& tiles) {
    DrawnBedrockTile out;
    auto reader = bedrock_world_tile_source().reader_for(cache, r.world_dir);
    EXPECT_TRUE(reader && *reader);
    if (!reader || !*reader) return out;
    auto tile = render_bedrock_tile(**reader, tiles, r);
    EXPECT_TRUE(tile.ok() && tile.value());
    if (!tile.ok() || !tile.value()) return out;
    const auto bytes = read_whole_file(tile.value()->path);
    EXPECT_TRUE(bytes);
    if (!bytes) return out;
    for (const PngText& text : read_png_texts(*bytes).value_or(std::vector<PngText>{})) {
        if (text.first == "source-id") out.source_id = text.second;
    }
    if (auto png = decode_png_rgba(*bytes)) out.pixels = std::move(png->rgba);
    return out;
}

// A world's db folder replaced by another world's while its database is open: until the new
// files have settled and are opened, the tile is drawn from the database that is open and
// names that database's files as its source; once the new database is open, the tile is drawn
// again from it, never served from the cache with the old world's pixels. (The settle time
// holds the cache between the replacement and the new open for as long as the test needs.)
TEST(BedrockTileIdentity, ATileDrawnBeforeAReplacedFolderIsOpenedIsDrawnAgainOnceItIs) {
    test::TempDir dir;
    const fs::path fixtures = fs::path(QM_SHARED_DIR) / "fixtures" / "bedrock";
    const auto copy_writable = [](const fs::path& from, const fs::path& to) {
        fs::copy(from, to, fs::copy_options::recursive);
        for (auto& e : fs::recursive_directory_iterator(to)) {
            fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
        }
    };
    const fs::path world = dir / "world";
    copy_writable(fixtures / "1.17.40-default", world);
    BedrockDbCache cache;
    cache.shadow_root = dir / "shadows";
    cache.change_check_interval = std::chrono::milliseconds(0);
    cache.settle_time = std::chrono::hours(1);
    TileRequest r;
    r.world_dir = world.string();
    r.edition = "bedrock";
    r.dimension = "overworld";
    r.zoom = 0;

    const DrawnBedrockTile first = draw_bedrock_tile(cache, r, dir / "tiles");
    const std::string old_files = source_id_text(bedrock_tile_source(world).identity);
    EXPECT_EQ(first.source_id, old_files);

    fs::rename(world / "db", dir / "old-db");
    copy_writable(fixtures / "1.16.100-example" / "db", world / "db");
    const std::string new_files = source_id_text(bedrock_tile_source(world).identity);
    ASSERT_NE(new_files, old_files);
    // The new files are not open yet: the open database draws the tile, and the tile says so.
    const DrawnBedrockTile between = draw_bedrock_tile(cache, r, dir / "tiles");
    EXPECT_EQ(between.source_id, old_files);
    EXPECT_TRUE(between.pixels == first.pixels);

    // The new files open: the tile is drawn again, from them.
    cache.settle_time = std::chrono::milliseconds(0);
    const DrawnBedrockTile after = draw_bedrock_tile(cache, r, dir / "tiles");
    EXPECT_EQ(after.source_id, new_files);
    BedrockDbCache fresh;
    fresh.shadow_root = dir / "shadows";
    const DrawnBedrockTile expected = draw_bedrock_tile(fresh, r, dir / "fresh-tiles");
    ASSERT_NE(expected.pixels, first.pixels);
    EXPECT_TRUE(after.pixels == expected.pixels);
}

}  // namespace
}  // namespace qm
