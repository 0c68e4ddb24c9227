// Real renders of chunks saved by every version of the game from 1.8.9 to 1.21.1: every
// pixel of a zoom-4 tile is the colour of its column's top block, read here by a plain
// reader of each chunk layout written for the test (bit by bit, no shortcuts), shaded
// against its northern neighbour.
#include <algorithm>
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
#include "world/legacy_ids.h"
#include "world/nbt.h"
#include "world/region_reader.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

using test::Cell;

// Both suites read their fixtures below this folder: one region file per era under "regions", and
// whole worlds directly inside it.
const fs::path kJava = fs::path(QM_SHARED_DIR) / "fixtures/java";

// Bit k of a long array, low bits first within each word.
bool bit_at(const std::vector<int64_t>& words, size_t k) {
    // Word k / 64, bit k % 64: bit 70 is bit 6 of word 1. The unsigned cast keeps the shift well
    // defined when the stored word is negative.
    return (static_cast<uint64_t>(words[k / 64]) >> (k % 64)) & 1;
}

// Entry i of `bits`-bit entries: back to back across words, or whole entries per word.
std::optional<uint64_t> entry(const std::vector<int64_t>& words, int bits, size_t i, bool spanning) {
    const size_t b = static_cast<size_t>(bits);
    // Spanning entries start at bit i * b. Otherwise each word holds 64 / b whole entries and its
    // spare high bits are skipped. With 5-bit entries there are 12 per word, so entry 13 starts at
    // bit 69, against bit 65 when spanning.
    const size_t first = spanning ? i * b : (i / (64 / b)) * 64 + (i % (64 / b)) * b;
    // An entry that would run past the last word reads as absent rather than as zeros.
    if (first + b > 64 * words.size()) return std::nullopt;
    uint64_t v = 0;
    for (size_t j = 0; j < b; ++j) v |= uint64_t{bit_at(words, first + j)} << j;
    return v;
}

// The fewest bits that can index n entries, raised to at least `min`. For example, 17 gives 5, and
// 3 gives 2, which is then raised to 4 when min is 4.
int bits_for(size_t n, int min) {
    int b = 0;
    while ((size_t{1} << b) < n) ++b;
    return std::max(b, min);
}

std::string bare(std::string_view s) { return std::string(strip_minecraft_prefix(s)); }

const std::vector<int64_t> kNoWords;
// The empty static gives a reference to return when the value is not a long array, so callers
// never see a dangling or null result.
const std::vector<int64_t>& longs(const NbtValue* v) {
    const auto* a = nbt_as_long_array(v);
    return a ? *a : kNoWords;
}

// A palette entry is either a bare name string or a compound with a "Name" string. An entry that
// is neither is left out.
std::vector<std::string> palette_names(const NbtValue* list) {
    std::vector<std::string> out;
    if (const NbtList* l = nbt_as_list(list))
        for (const NbtValue& e : l->items) {
            if (auto s = nbt_as_string(&e)) out.push_back(bare(*s));
            else if (auto n = nbt_as_string(nbt_child(e, "Name"))) out.push_back(bare(*n));
        }
    return out;
}

// One chunk of any layout, read the plain way.
class PlainChunk {
public:
    explicit PlainChunk(const NbtValue& root) {
        // A root with "Status" holds the chunk itself. Otherwise the chunk is its "Level"
        // compound, which marks the old layout.
        chunk_ = nbt_child(root, "Status") ? &root : nbt_child(root, "Level");
        if (!chunk_) return;
        old_ = chunk_ != &root;
        const auto dv = nbt_as_int(nbt_child(root, "DataVersion"));
        // Only old-layout chunks below DataVersion 2527 pack entries back to back across words.
        spanning_ = old_ && dv && *dv < 2527;
        // Without "yPos", the floor is 0 for "Level" chunks and -64 for the others.
        if (auto y = nbt_as_int(nbt_child(chunk_, "yPos"))) min_y_ = 16 * *y;
        else min_y_ = old_ ? 0 : -64;
        // Sections are keyed by their Y. When both lists exist, a "Sections" entry replaces a
        // "sections" one with the same Y.
        for (const char* list : {"sections", "Sections"}) {
            if (const NbtList* l = nbt_as_list(nbt_child(chunk_, list)))
                for (const NbtValue& s : l->items)
                    if (auto y = nbt_as_int(nbt_child(s, "Y"))) sections_[*y] = &s;
        }
    }

    bool readable() const { return chunk_ != nullptr; }
    int min_y() const { return min_y_; }
    // With no sections this is one below the floor, so the downward scan in plain_cells does not
    // run.
    int top() const { return sections_.empty() ? min_y_ - 1 : 16 * sections_.rbegin()->first + 15; }

    std::optional<int> heightmap_top(int x, int z) const {
        const NbtValue* maps = nbt_child(chunk_, "Heightmaps");
        for (const char* key : {"MOTION_BLOCKING", "WORLD_SURFACE"}) {
            const NbtValue* m = nbt_child(maps, key);
            if (!m) continue;
            const auto& w = longs(m);
            // 256 nine-bit entries need 36 words back to back, or 37 words at 7 per word. The
            // first heightmap present decides: a short one gives no height, and the second key is
            // not tried.
            if (w.size() < (spanning_ ? 36u : 37u)) return std::nullopt;
            // The stored value is one above the top block, counted from the floor. A stored 70
            // with floor -64 gives y = 5.
            return static_cast<int>(entry(w, 9, static_cast<size_t>(z * 16 + x), spanning_).value_or(0)) - 1 + min_y_;
        }
        return std::nullopt;
    }

    std::string block(int y, int x, int z) const {
        auto it = sections_.find(y >> 4);
        if (it == sections_.end()) return "air";
        const NbtValue& s = *it->second;
        const size_t i = static_cast<size_t>((y & 15) * 256 + z * 16 + x);
        // Numeric ids are used only when "Blocks" is present and there is no "Palette".
        if (const NbtValue* blocks = nbt_child(s, "Blocks"); blocks && !nbt_child(s, "Palette")) {
            auto [id, data] = numeric(s, i);
            if (id == 175 && (data & 8)) {
                // The upper half of a tall plant: its kind is in the half below.
                const auto lower = (y & 15) ? numeric(s, i - 256) : below(y, i);
                data = lower.first == 175 && !(lower.second & 8) ? lower.second : 2;
            }
            return std::string(legacy_block_name(id, data));
        }
        const NbtValue* states = old_ ? &s : nbt_child(s, "block_states");
        const auto& pal = palette_of(nbt_child(states, old_ ? "Palette" : "palette"));
        if (pal.empty()) return "air";
        // A one-entry palette fills the whole section and needs no data words.
        if (pal.size() == 1) return pal[0];
        const auto& words = longs(nbt_child(states, old_ ? "BlockStates" : "data"));
        if (words.empty()) return pal[0];
        // Block indices use at least 4 bits. Only the old layout can span words. An index past the
        // palette reads as air.
        const auto v = entry(words, bits_for(pal.size(), 4), i, spanning_ && old_);
        if (!v) return pal[0];
        return *v < pal.size() ? pal[*v] : "air";
    }

    std::string biome(int y, int x, int z) const {
        if (old_) {
            const NbtValue* b = nbt_child(chunk_, "Biomes");
            if (b && b->is(NbtTag::ByteArray)) {
                const auto& a = std::get<std::vector<int8_t>>(b->data);
                // A byte array holds one biome per column, and a short one gives no biome.
                return a.size() < 256 ? "" : std::string(legacy_biome_name(static_cast<uint8_t>(a[z * 16 + x])));
            }
            const auto* a = nbt_as_int_array(b);
            if (!a || a->size() < 256) return "";
            if (a->size() < 1024) return std::string(legacy_biome_name((*a)[z * 16 + x]));
            // With 1024 or more ints, biomes are stored per 4 x 4 x 4 cell, in layers of 16. For
            // example, y = 70 over floor 0 is layer 17. Heights outside the array are clamped to
            // its first or last layer.
            const int layer = std::clamp((y - min_y_) / 4, 0, static_cast<int>(a->size() / 16) - 1);
            return std::string(legacy_biome_name((*a)[static_cast<size_t>(layer * 16 + (z / 4) * 4 + x / 4)]));
        }
        auto it = sections_.find(y >> 4);
        if (it == sections_.end()) return "";
        const NbtValue* b = nbt_child(*it->second, "biomes");
        const auto& pal = palette_of(nbt_child(b, "palette"));
        if (pal.empty()) return "";
        if (pal.size() == 1) return pal[0];
        const auto& words = longs(nbt_child(b, "data"));
        // Each section holds 64 biome cells with at least 1 bit each, never spanning. For example,
        // y = 70, x = 5, z = 9 gives 1 * 16 + 2 * 4 + 1 = 25.
        const auto v = entry(words, bits_for(pal.size(), 1), static_cast<size_t>(((y & 15) / 4) * 16 + (z / 4) * 4 + x / 4), false);
        if (!v) return pal[0];
        return *v < pal.size() ? pal[*v] : "";
    }

private:
    // The names of a palette list, read once per list of the chunk.
    const std::vector<std::string>& palette_of(const NbtValue* list) const {
        // The cache is keyed by the list's address, so it is valid only while the NBT root
        // outlives this chunk.
        auto it = palettes_.find(list);
        if (it == palettes_.end()) it = palettes_.emplace(list, palette_names(list)).first;
        return it->second;
    }

    // The id is the "Blocks" byte plus 256 times the "Add" nibble. Even indices take a byte's low
    // nibble and odd ones its high nibble. A missing or short array counts as 0.
    static std::pair<uint32_t, uint32_t> numeric(const NbtValue& s, size_t i) {
        auto bytes = [&](const char* key) -> const std::vector<int8_t>* {
            const NbtValue* v = nbt_child(s, key);
            return v && v->is(NbtTag::ByteArray) ? &std::get<std::vector<int8_t>>(v->data) : nullptr;
        };
        auto nibble = [&](const char* key) -> uint32_t {
            const auto* a = bytes(key);
            if (!a || i / 2 >= a->size()) return 0;
            const auto byte = static_cast<uint8_t>((*a)[i / 2]);
            return i % 2 ? byte >> 4 : byte & 15;
        };
        const auto* blocks = bytes("Blocks");
        const uint32_t low = blocks && i < blocks->size() ? static_cast<uint8_t>((*blocks)[i]) : 0;
        return {low + 256 * nibble("Add"), nibble("Data")};
    }
    std::pair<uint32_t, uint32_t> below(int y, size_t i) const {
        auto it = sections_.find((y >> 4) - 1);
        if (it == sections_.end() || !nbt_child(*it->second, "Blocks")) return {0, 0};
        // Adding 15 * 256 moves a bottom-layer index to the top layer of the section below at the
        // same x, z: for example, 37 becomes 3877.
        return numeric(*it->second, i + 15 * 256);
    }

    const NbtValue* chunk_ = nullptr;
    bool old_ = false;
    bool spanning_ = false;
    int min_y_ = 0;
    std::map<int, const NbtValue*> sections_;
    mutable std::map<const NbtValue*, std::vector<std::string>> palettes_;
};

// Any of these three names counts as no block when finding a column's top.
bool is_air(const std::string& n) { return n == "air" || n == "cave_air" || n == "void_air"; }

// The surface cells of a chunk, or none when the map shows nothing there.
std::optional<std::vector<Cell>> plain_cells(const NbtValue& root) {
    const PlainChunk c(root);
    if (!c.readable()) return std::nullopt;
    std::vector<Cell> cells(256);
    bool any = false;
    for (int z = 0; z < 16; ++z) {
        for (int x = 0; x < 16; ++x) {
            // The heightmap gives the top where it exists. Otherwise the column is scanned down
            // from the highest section's top to the first block that is not air.
            std::optional<int> y = c.heightmap_top(x, z);
            if (y) {
                // Any height marks the chunk as shown, even if its block is air or has no colour.
                // Such a cell keeps h 0 and renders as the no-column colour rather than as
                // transparent.
                any = true;
            } else {
                for (int k = c.top(); k >= c.min_y(); --k)
                    if (!is_air(c.block(k, x, z))) {
                        y = k;
                        any = true;
                        break;
                    }
            }
            if (!y) continue;
            const std::string block = c.block(*y, x, z);
            if (is_air(block)) continue;
            const std::string biome = c.biome(*y, x, z);
            uint8_t rgb[3];
            if (!java_column_color({block, *y, biome}, rgb)) continue;
            cells[static_cast<size_t>(z * 16 + x)] = Cell{rgb[0], rgb[1], rgb[2], height_byte(*y)};
        }
    }
    // A chunk where no column had a height shows nothing, so its pixels are expected to be fully
    // transparent.
    if (!any) return std::nullopt;
    return cells;
}

// Every chunk of a world's overworld, read the plain way.
class PlainWorld {
public:
    explicit PlainWorld(fs::path world) : world_(std::move(world)) {}

    // Chunks are read once and cached, including ones that show nothing. The arithmetic shifts put
    // block -1 in chunk -1, region -1, local chunk 31.
    std::optional<Cell> at(int32_t x, int32_t z) {
        const auto key = std::make_pair(x >> 4, z >> 4);
        auto it = chunks_.find(key);
        if (it == chunks_.end()) {
            std::optional<std::vector<Cell>> cells;
            if (const auto path = region_file_path(world_.string(), "overworld", key.first >> 5, key.second >> 5)) {
                // Each region file's bytes are kept for the other chunks it holds.
                auto& bytes = regions_[*path];
                if (bytes.empty()) bytes = read_whole_file(*path).value_or(std::vector<uint8_t>{});
                if (auto root = read_region_chunk(bytes, key.first & 31, key.second & 31)) cells = plain_cells(*root);
            }
            it = chunks_.emplace(key, std::move(cells)).first;
        }
        if (!it->second) return std::nullopt;
        return (*it->second)[static_cast<size_t>((z & 15) * 16 + (x & 15))];
    }

private:
    fs::path world_;
    std::map<std::pair<int32_t, int32_t>, std::optional<std::vector<Cell>>> chunks_;
    std::map<fs::path, std::vector<uint8_t>> regions_;
};

std::optional<DecodedPng> render(const fs::path& world, const fs::path& cache, int32_t tx, int32_t ty) {
    TileRequest r;
    r.world_dir = world.string();
    r.edition = "java";
    r.dimension = "overworld";
    r.tile_x = tx;
    r.tile_y = ty;
    // Only zoom 4 is rendered here, one block per pixel, matching expect_block_tile.
    r.zoom = 4;
    const JavaAttempt a = render_java_tile_task(*world_tile_sources().java, cache, r, false);
    EXPECT_FALSE(a.torn);
    // No tile file means nothing was drawn there, so the caller skips that tile.
    if (!a.tile) return std::nullopt;
    const auto bytes = read_whole_file(a.tile->path);
    if (!bytes) return std::nullopt;
    return decode_png_rgba(*bytes);
}

// Renders the zoom-4 tiles tx0..tx0+n-1, ty0..ty0+n-1 and checks every pixel; answers the
// number of tiles and of opaque pixels.
std::pair<int, int> check_tiles(const fs::path& world, int32_t tx0, int32_t ty0, int n) {
    test::TempDir cache;
    PlainWorld plain(world);
    int tiles = 0, opaque = 0;
    for (int32_t ty = ty0; ty < ty0 + n; ++ty) {
        for (int32_t tx = tx0; tx < tx0 + n; ++tx) {
            const auto png = render(world, cache.path(), tx, ty);
            if (!png) continue;
            ++tiles;
            const auto cell_at = [&](int32_t x, int32_t z) { return plain.at(x, z); };
            test::expect_block_tile(*png, cell_at, tx, ty, opaque);
            // expect_block_tile's ASSERT only leaves that function, so the loop stops here instead
            // of checking further tiles after a failed pixel.
            if (::testing::Test::HasFatalFailure()) return {tiles, opaque};
        }
    }
    return {tiles, opaque};
}

class RealEraTiles : public ::testing::TestWithParam<const char*> {};

// One region file of each era, placed in a world folder of its own.
TEST_P(RealEraTiles, Zoom4PixelsAreTheirTopBlocks) {
    test::TempDir world;
    const fs::path era = kJava / "regions" / GetParam();
    // The era folder's first entry is taken as its region file, and its name gives the region
    // coordinates.
    const fs::path file = fs::directory_iterator(era)->path();
    fs::create_directories(world.path() / "region");
    fs::copy_file(file, world.path() / "region" / file.filename());
    int rx = 0, rz = 0;
    ASSERT_EQ(std::sscanf(file.filename().string().c_str(), "r.%d.%d.mca", &rx, &rz), 2);
    // A region is 4 x 4 zoom-4 tiles.
    const auto [tiles, opaque] = check_tiles(world.path(), 4 * rx, 4 * rz, 4);
    EXPECT_GE(tiles, 1);
    EXPECT_GT(opaque, 5000) << "the region shows its blocks";
}

INSTANTIATE_TEST_SUITE_P(Eras, RealEraTiles,
                         ::testing::Values("1.8.9", "1.9", "1.11.2", "1.12.2", "1.13.2", "1.14.4", "1.16", "1.17.1",
                                           "1.18.2", "1.19.4", "1.20.6", "1.21.1"),
                         [](const auto& info) {
                             // Parameter names may not contain dots, so "1.8.9" becomes "v1_8_9".
                             std::string n = std::string("v") + info.param;
                             std::replace(n.begin(), n.end(), '.', '_');
                             return n;
                         });

class RealOldWorldTiles : public ::testing::TestWithParam<const char*> {};

TEST_P(RealOldWorldTiles, Zoom4PixelsAreTheirTopBlocks) {
    // The 4 x 4 tiles from -2 to 1 on each axis surround the world's origin, and at least 4 of
    // them must be drawn.
    const auto [tiles, opaque] = check_tiles(kJava / GetParam(), -2, -2, 4);
    EXPECT_GE(tiles, 4);
    EXPECT_GT(opaque, 50000) << "the world shows its blocks";
}

INSTANTIATE_TEST_SUITE_P(Worlds, RealOldWorldTiles, ::testing::Values("1.14.4-default", "1.16.5-default", "1.17.1-default"),
                         [](const auto& info) {
                             std::string n = std::string("v") + info.param;
                             std::replace(n.begin(), n.end(), '.', '_');
                             // World names also contain a dash, which is not allowed in a test
                             // name either.
                             std::replace(n.begin(), n.end(), '-', '_');
                             return n;
                         });

}  // namespace
}  // namespace qm
