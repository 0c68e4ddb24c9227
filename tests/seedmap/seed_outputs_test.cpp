// Answers of the seed map pinned for a spread of seeds, versions and dimensions:
// biome grids, hover biomes, biomes along a line, height regions, biome and
// underground tiles (pixels and texts) and the export's biome underlay. The
// expected digests were taken from the generator as it ran before the slots
// were shared by reference; any change to what the generator answers shows here.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "render/biome_tiles.h"
#include "render/tile_png.h"
#include "seedmap/biome_queries.h"
#include "seedmap/generator_bridge.h"
#include "seedmap/height_region.h"

namespace qm {
namespace seed_outputs_test {

// FNV-1a over bytes, 64 bits.
struct Digest {
    // The 64-bit FNV offset basis; every digest starts from it.
    uint64_t h = 0xcbf29ce484222325ull;
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const uint8_t*>(p);
        for (size_t k = 0; k < n; k++) {
            // The XOR comes before the multiply, which is the 1a order. Swapping the two steps
            // would change every pinned digest.
            h ^= b[k];
            h *= 0x100000001b3ull;
        }
    }
    // The terminating NUL is hashed too, so "ab" then "c" differs from "a" then "bc".
    void text(const std::string& s) { bytes(s.data(), s.size() + 1); }
    template <class T>
    void values(const std::vector<T>& v) {
        // The element count goes first, so the same bytes split differently across vectors give
        // different digests. Values are hashed as raw memory, so digests depend on sizeof(T) and
        // the host byte order.
        const uint64_t n = v.size();
        bytes(&n, sizeof n);
        // An empty vector hashes only its count and never touches data().
        if (!v.empty()) bytes(v.data(), v.size() * sizeof(T));
    }
};

struct KeyCase {
    const char* name;
    // Same field order as the arguments of make_generator_key.
    int32_t seedLow, seedHigh, dimension, flags, version;
};

GeneratorKey keyOf(const KeyCase& c) {
    return make_generator_key(c.seedLow, c.seedHigh, c.dimension, c.flags, c.version);
}

// setup_generator_job takes the version before dimension and flags, unlike the key, so this call
// reorders the fields.
int32_t setUp(const KeyCase& c) { return setup_generator_job(c.seedLow, c.seedHigh, c.version, c.dimension, c.flags); }

// Grids at two scales and heights, hover biomes in all modes, the line rule and heights.
uint64_t queryDigest(const KeyCase& c) {
    const int32_t slot = setUp(c);
    const GeneratorKey key = keyOf(c);
    Digest d;
    // Two 2D grids at scales 4 and 16, and two 3D grids: y -10 at scale 4 and y 40 at scale 1.
    const std::optional<std::vector<int32_t>> grids[] = {
        gen_biomes_2d_in_slot(slot, key, -40, 17, 24, 19, 4),
        gen_biomes_2d_in_slot(slot, key, 100, -300, 16, 16, 16),
        gen_biomes_3d_in_slot(slot, key, -9, 33, 20, 12, 4, -10),
        gen_biomes_3d_in_slot(slot, key, 517, -1203, 9, 7, 1, 40),
    };
    for (const auto& grid : grids) {
        // A refused grid hashes as "none", so a request that switches between served and refused
        // changes the digest.
        if (grid)
            d.values(*grid);
        else
            d.text("none");
    }
    std::vector<SamplePoint> points;
    // 24 points stepping x by 197 and z by -131: k=0 is (-2100, 1500) and k=23 is (2431, -1513).
    for (int32_t k = 0; k < 24; k++) points.push_back({k * 197 - 2100, 1500 - k * 131});
    for (const char* mode : {"plain", "surface", "underground"})
        for (const SamplePoint& p : points) {
            // 72 ids are hashed in mode-major order, so swapping the loops would change the
            // digest.
            const int32_t id = hover_biome_job(slot, key, p.x, p.z, mode);
            d.bytes(&id, sizeof id);
        }
    d.values(biomes_along_line_job(slot, key, points));
    // A 13 by 9 height region at x -70, z 44.
    auto heights = height_region_job(slot, key, -70, 44, 13, 9);
    if (heights)
        d.values(*heights);
    else
        d.text("none");
    return d.h;
}

std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // Gives an empty vector when the file cannot be opened.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// The tile's pixels and its texts except the time of rendering.
void tileDigest(Digest& d, const BiomeTileOutcome& out) {
    // No path means no tile file was written; that outcome is hashed as "none".
    if (!out.path) {
        d.text("none");
        return;
    }
    const std::vector<uint8_t> png = readAll(*out.path);
    auto decoded = decode_png_rgba(png);
    // An ASSERT in a void helper returns from the helper only. The test records the failure and
    // still compares the digest.
    ASSERT_TRUE(decoded);
    d.values(decoded->rgba);
    auto texts = read_png_texts(png);
    ASSERT_TRUE(texts);
    // Texts are hashed in the order read_png_texts returns them. Only the rendering time is
    // skipped, because it changes on every run.
    for (const auto& [keyword, value] : *texts)
        if (keyword != "rendered-at") d.text(keyword + "=" + value);
}

struct TileCase {
    KeyCase key;
    // The dimension's name for the tile request, separate from the key's numeric dimension; each
    // case keeps the two in step.
    const char* dimension;
    int32_t tileX, tileY, zoom;
    bool underground;
};

uint64_t tileCaseDigest(const TileCase& c) {
    // Each case renders into its own temporary folder.
    test::TempDir dir;
    BiomeTileRequest r;
    r.slot = setUp(c.key);
    r.seed_low = c.key.seedLow;
    r.seed_high = c.key.seedHigh;
    r.mc_version = c.key.version;
    r.world_flags = c.key.flags;
    r.dimension = c.dimension;
    r.tile_x = c.tileX;
    r.tile_y = c.tileY;
    r.zoom = c.zoom;
    Digest d;
    // The underground flag picks the underground renderer for the same request.
    tileDigest(d, c.underground ? render_underground_tile_task(dir.path(), r) : render_biome_tile_task(dir.path(), r));
    return d.h;
}

// The tile and underlay cases below refer to entries by index, so reordering this table changes
// what they test.
const KeyCase kKeys[] = {
    {"v35_overworld", 123, 0, 0, 0, 35},
    {"v35_overworld_large", -77, 1234567, 0, 1, 35},
    {"v35_nether", 123, 0, -1, 0, 35},
    {"v35_end", -5, -1, 1, 0, 35},
    {"v22_overworld", 8, 99, 0, 0, 22},
    {"v21_overworld", 8, 99, 0, 0, 21},
    {"v15_overworld_large", 42, 0, 0, 1, 15},
    {"v15_end", 42, 0, 1, 0, 15},
    {"v10_nether", 42, 0, -1, 0, 10},
    {"beta", 3, 3, 0, 0, 1},
};

struct QueryExpectation {
    // Used only for reading. Expectations are paired with kKeys by position, not by name.
    const char* name;
    uint64_t digest;
};

class SeedOutputs : public ::testing::Test {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> hold(generator_lock());
        // Every test starts from empty slots, reset under the generator lock.
        bridge_reset_slots();
    }
};

TEST_F(SeedOutputs, QueriesAnswerAsBefore) {
    const QueryExpectation expected[] = {
        {"v35_overworld", 0xf9dbd94f4ad06291ull},
        {"v35_overworld_large", 0x48772485d66bb6a3ull},
        {"v35_nether", 0x5356b6d1c42a393aull},
        {"v35_end", 0x3555aff4f7983fa7ull},
        {"v22_overworld", 0xbb794dc5ae0e2097ull},
        {"v21_overworld", 0xeaf3d8ffc7188775ull},
        {"v15_overworld_large", 0x0d9237da13347ee9ull},
        {"v15_end", 0xd8b447ee7d3ea067ull},
        {"v10_nether", 0x159f14920886bd17ull},
        {"beta", 0x922f25d997b8e65cull},
    };
    for (size_t k = 0; k < std::size(kKeys); k++) {
        const uint64_t got = queryDigest(kKeys[k]);
        // The key's name is printed on a mismatch.
        EXPECT_EQ(got, expected[k].digest) << kKeys[k].name;
    }
}

TEST_F(SeedOutputs, TilesRenderAsBefore) {
    const struct {
        const char* name;
        TileCase tile;
        uint64_t digest;
    } cases[] = {
        {"v35_overworld_zoom0", {kKeys[0], "overworld", -1, 2, 0, false}, 0x203411364faaa21bull},
        {"v35_overworld_zoom2", {kKeys[0], "overworld", 3, -4, 2, false}, 0x8607d3386e2bbb0dull},
        {"v35_overworld_zoom_minus6", {kKeys[0], "overworld", 1, -1, -6, false}, 0xc57b958a5f23f83dull},
        {"v35_large_zoom0", {kKeys[1], "overworld", 0, 0, 0, false}, 0xfe1ef6ce0ee08eeaull},
        {"v35_nether_zoom0", {kKeys[2], "nether", -1, 2, 0, false}, 0xd35db0234572d7b3ull},
        {"v35_end_zoom1", {kKeys[3], "end", 0, -1, 1, false}, 0x6c46536498286c59ull},
        {"v21_overworld_zoom_minus3", {kKeys[5], "overworld", -2, 1, -3, false}, 0x8b45f0444209fd51ull},
        {"v15_end_zoom0", {kKeys[7], "end", 1, 1, 0, false}, 0x85722b7ddc53d3e4ull},
        {"v35_underground_zoom0", {kKeys[0], "overworld", -1, 2, 0, true}, 0x0ed0f3f49550666cull},
        {"v35_underground_zoom_minus2", {kKeys[0], "overworld", 2, 0, -2, true}, 0x07ae8f54414584bcull},
        {"v22_underground_zoom1", {kKeys[4], "overworld", 0, 0, 1, true}, 0x3b371ce1bb047b88ull},
    };
    for (const auto& c : cases) {
        const uint64_t got = tileCaseDigest(c.tile);
        EXPECT_EQ(got, c.digest) << c.name;
    }
}

TEST_F(SeedOutputs, UnderlayPaintsAsBefore) {
    const struct {
        const char* name;
        KeyCase key;
        const char* dimension;
        int32_t originX, originZ;
        double blocksPerPixel;
        uint64_t digest;
    } cases[] = {
        {"v35_overworld", kKeys[0], "overworld", -1000, 700, 2.0, 0xcc178ff49d9401bdull},
        {"v15_overworld", kKeys[6], "overworld", 4096, -4096, 8.0, 0xff6ea8f3f25f73a8ull},
        {"v35_end", kKeys[3], "end", -300, -300, 4.0, 0x4ef4ea62aa182305ull},
    };
    for (const auto& c : cases) {
        // 64 by 64 RGBA pixels, four bytes each.
        std::vector<uint8_t> out(64 * 64 * 4);
        // The argument order differs from the key: version, flags, the dimension's name, the
        // origin in blocks, the blocks per pixel and the square size.
        fill_biome_underlay(c.key.seedLow, c.key.seedHigh, c.key.version, c.key.flags, c.dimension, c.originX,
                            c.originZ, c.blocksPerPixel, 64, out.data());
        Digest d;
        d.values(out);
        EXPECT_EQ(d.h, c.digest) << c.name;
    }
}

}  // namespace
}  // namespace qm
