/*
 * Tests the reading of per-chunk inhabited times, the local difficulty worked out from them, and
 * the single-block query on Java worlds. The formula test passes difficulty, world time and
 * inhabited time straight to regional_difficulty. The other tests either build region files in a
 * temporary folder with RegionBuilder and NbtWriter or open a fixture world. They then call
 * read_inhabited_grid, the JSON command wrappers and get_block_at_command. Grids come back row by
 * row, one row per z, with -1 for a chunk that cannot be read and 0 for a chunk whose
 * InhabitedTime is missing or not usable.
 */
#include "world/inhabited.h"

#include <gtest/gtest.h>

#include <limits>

#include "world/block_at.h"
#include "world/world_commands.h"
#include "world_test_support.h"

namespace qm {
namespace {

using test::Bytes;
using test::NbtWriter;
using test::RegionBuilder;
using test::TempDir;
namespace fs = std::filesystem;

// kMin and kMax are the ends of the 32-bit chunk coordinate range. They build rectangles whose
// width or height would overflow if computed in 32 bits.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// Each row holds difficulty d, world time t and inhabited time i, then the expected special
// multiplier s and regional difficulty r. Difficulty 0 gives 0 for both, whatever the times. The
// extreme 64-bit times of the last row must be handled without overflow.
TEST(LocalDifficulty, FormulaVectors) {
    struct Case {
        std::int32_t d;
        std::int64_t t, i;
        double s, r;
    };
    const Case cases[] = {
        {3, 0, 0, 0.25, 1.6875},
        {2, 1512000, 3600000, 1.0, 4.5},
        {1, 96000, 1800000, 0.21587301587301588, 0.48571428571428577},
        {2, -24001, 0, 0.125, 0.5625},
        {0, 1512000, 3600000, 0.0, 0.0},
        {3, 0, -5, 0.25, 1.6875},  // negative inhabited time clamps to 0
        {3, std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 0.525,
         3.54375},  // day phase 6
    };
    for (const Case& c : cases) {
        const auto r = regional_difficulty(c.d, c.t, c.i);
        // A 1e-12 tolerance is used because the expected values are written as decimal literals,
        // so an exact compare could fail on last-bit rounding. The streamed inputs name the
        // failing row.
        EXPECT_NEAR(r.special_multiplier, c.s, 1e-12) << c.d << " " << c.t << " " << c.i;
        EXPECT_NEAR(r.regional, c.r, 1e-12) << c.d << " " << c.t << " " << c.i;
    }
}

// Wraps body between root() and end(), so each chunk is a single root compound, and returns its
// raw bytes for RegionBuilder.
Bytes chunk_with(const std::function<void(NbtWriter&)>& body) {
    NbtWriter w;
    w.root();
    body(w);
    w.end();
    return w.bytes;
}

// A world with one region r.0.0 holding chunks of several kinds.
struct InhabitedWorld {
    TempDir dir;
    // Chunks (0,0), (1,0) and (2,0) differ only in the tag type of InhabitedTime: Long, Int or
    // Short. Chunk (0,1) has no InhabitedTime at all, and chunk (1,1) has it only inside a Level
    // compound. The 4095-byte r.-1.0 file makes every chunk with x -1 unreadable.
    InhabitedWorld() {
        RegionBuilder rb;
        rb.add(0, 0, chunk_with([](NbtWriter& w) { w.long_("InhabitedTime", 7200); }));
        rb.add(1, 0, chunk_with([](NbtWriter& w) { w.int_("InhabitedTime", 7200); }));
        rb.add(2, 0, chunk_with([](NbtWriter& w) { w.short_("InhabitedTime", 7200); }));
        rb.add(0, 1, chunk_with([](NbtWriter& w) { w.int_("xPos", 0); }));
        rb.add(1, 1, chunk_with([](NbtWriter& w) { w.compound("Level").long_("InhabitedTime", 9).end(); }));
        rb.raw(2, 1, Bytes{1, 2, 3}, 2);  // damaged
        test::write_file(dir / "region/r.0.0.mca", rb.build());
        test::write_file(dir / "region/r.-1.0.mca", Bytes(4095, 1));  // too short
    }
};

TEST(InhabitedGrid, ValuesPerChunkKind) {
    InhabitedWorld w;
    // Rows of constant z: (-1..3) x (0..1).
    const auto grid = read_inhabited_grid(w.dir.path(), "overworld", -1, 0, 3, 1);
    // Row z 0 reads -1 for x -1 (short file), 7200 for the Long and the Int, 0 for the Short, and
    // -1 for the absent chunk (3,0). Row z 1 reads -1, then 0 for both chunks without a top-level
    // InhabitedTime, then -1 for the damaged chunk and -1 for the absent one.
    EXPECT_EQ(grid, (std::vector<std::int64_t>{-1, 7200, 7200, 0, -1,  //
                                               -1, 0, 0, -1, -1}));
    // The command returns the same grid, flattened into one JSON array.
    EXPECT_EQ(get_inhabited_times_command(w.dir.path().string(), "overworld", -1, 0, 3, 1).dump(),
              "[-1,7200,7200,0,-1,-1,0,0,-1,-1]");
    // A one-chunk rectangle in a region with no file still yields one entry, -1, not an empty
    // array.
    EXPECT_EQ(get_inhabited_times_command(w.dir.path().string(), "overworld", 40, 40, 40, 40).dump(), "[-1]");
    // The nether has no region files here.
    EXPECT_EQ(get_inhabited_times_command(w.dir.path().string(), "nether", 0, 0, 1, 0).dump(), "[-1,-1]");
}

TEST(InhabitedGrid, RectangleLimits) {
    InhabitedWorld w;
    // 256 by 256 chunks, 65536 entries, is the largest rectangle that is answered.
    EXPECT_EQ(read_inhabited_grid(w.dir.path(), "overworld", 0, 0, 255, 255).size(), 65536u);
    // One more column, 257 wide, gives an empty result rather than a truncated grid.
    EXPECT_TRUE(read_inhabited_grid(w.dir.path(), "overworld", 0, 0, 256, 255).empty());
    // Reversed and oversized rectangles answer [] at once, without
    // allocating for them (widths are computed in 64 bits; in 32 bits the
    // full-range rectangle would wrap to a small width).
    const std::int32_t rects[][4] = {
        {5, 0, 4, 0},       {0, 5, 0, 4},       {kMin, kMin, kMax, kMax}, {kMax, 0, kMin, 0},
        {kMin, 0, kMax, 0}, {0, kMin, 0, kMax}, {kMax, kMax, kMin, kMin},
    };
    // Each rectangle is either reversed on one axis or spans the whole 32-bit range. Both commands
    // answer [] for all of them. The difficulty command gets difficulty 2 and world time 0.
    for (const auto& r : rects) {
        EXPECT_EQ(get_inhabited_times_command(w.dir.path().string(), "overworld", r[0], r[1], r[2], r[3]).dump(), "[]");
        EXPECT_EQ(
            get_local_difficulties_command(w.dir.path().string(), "overworld", r[0], r[1], r[2], r[3], 2, 0).dump(),
            "[]");
    }
    // Chunks at the ends of the coordinate range.
    EXPECT_EQ(read_inhabited_grid(w.dir.path(), "overworld", kMax - 1, kMin, kMax, kMin),
              (std::vector<std::int64_t>{-1, -1}));
}

TEST(InhabitedGrid, FixtureWorld) {
    const fs::path world = test::java_fixture("1.18.1-default");
    // Chunks near spawn were inhabited for 13 ticks before the save.
    const auto grid = read_inhabited_grid(world, "overworld", -3, -8, -1, -8);
    EXPECT_EQ(grid, (std::vector<std::int64_t>{13, 13, 13}));
    // Chunk (-13,-13) was generated but never inhabited; region r.5.5 is absent.
    EXPECT_EQ(read_inhabited_grid(world, "overworld", -13, -13, -13, -13), (std::vector<std::int64_t>{0}));
    // Chunk 160 lies in region 5 on both axes (160 / 32 = 5).
    EXPECT_EQ(read_inhabited_grid(world, "overworld", 160, 160, 160, 160), (std::vector<std::int64_t>{-1}));
}

TEST(LocalDifficulties, PerChunkAndSameShapeAsTheGrid) {
    InhabitedWorld w;
    const std::string dir = w.dir.path().string();
    const auto times = get_inhabited_times_command(dir, "overworld", -1, 0, 3, 1);
    const auto peaceful = get_local_difficulties_command(dir, "overworld", -1, 0, 3, 1, 0, 123456);
    ASSERT_EQ(peaceful.size(), times.size());
    // At difficulty 0 every readable chunk gives 0.0 and every -1 in the grid stays -1.0, so the
    // list keeps the grid's shape.
    for (std::size_t k = 0; k < times.size(); ++k) EXPECT_EQ(peaceful[k].get<double>(), times[k] < 0 ? -1.0 : 0.0);
    const auto hard = local_difficulties_task(dir, "overworld", -1, 0, 3, 1, 3, 0);
    ASSERT_EQ(hard.size(), times.size());
    EXPECT_EQ(hard[0], -1.0);
    // Chunk (0,0) has 7200 ticks inhabited at difficulty 3 and world time 0: 0.4 * 7200 / 3600000
    // = 0.0008, plus the 0.25 base, gives 0.2508.
    EXPECT_DOUBLE_EQ(hard[1], 0.4 * 7200 / 3600000.0 + 0.25);
    // Chunk (2,0) stores a Short time, which counts as 0, so only the 0.25 base of world time 0
    // remains, as in the first formula row.
    EXPECT_DOUBLE_EQ(hard[3], 0.25);
}

// --- get_block_at (Java) ------------------------------------------------------

Bytes surface_chunk(const std::function<void(NbtWriter&)>& extra) {
    // yPos -4, one section at Y 4 (y 64..79) holding stone at y 64 and air
    // above.
    NbtWriter w;
    // DataVersion 2865 and yPos -4 match the 1.18 fixture. extra() adds caller tags, such as
    // InhabitedTime, before the sections list.
    w.root().string_("Status", "minecraft:full").int_("yPos", -4).int_("DataVersion", 2865);
    extra(w);
    w.list("sections", 10, 1);
    // Palette index 0 is air and index 1 is stone. The data array below selects between them.
    w.int_("Y", 4).compound("block_states").list("palette", 10, 2);
    w.string_("Name", "minecraft:air").end();
    w.string_("Name", "minecraft:stone").end();
    std::vector<std::int64_t> data(256, 0);
    for (int i = 0; i < 16; ++i) data[static_cast<std::size_t>(i)] = 0x1111111111111111LL;  // y 64: stone
    w.long_array("data", data);
    w.end();
    // A biome palette with a single entry and no data array.
    w.compound("biomes").string_list("palette", {"minecraft:plains"}).end();
    w.end();  // section
    w.end();  // root
    return w.bytes;
}

TEST(BlockAt, JavaAnswers) {
    TempDir dir;
    RegionBuilder neg;
    // Chunk (31,31) of region r.-1.-1 is the chunk holding block (-1,-1).
    neg.add(31, 31, surface_chunk([](NbtWriter& w) { w.long_("InhabitedTime", 0); }));
    test::write_file(dir / "region/r.-1.-1.mca", neg.build());
    RegionBuilder pos;
    pos.add(0, 0, surface_chunk([](NbtWriter& w) { w.short_("InhabitedTime", 5); }));
    // Chunk (1,0) has no sections. It can answer its inhabited time, difficulty and data version,
    // but no block.
    pos.add(1, 0, chunk_with([](NbtWriter& w) {
                w.string_("Status", "full").int_("yPos", -4).long_("InhabitedTime", 3).int_("DataVersion", 100);
            }));
    test::write_file(dir / "region/r.0.0.mca", pos.build());
    const std::string w = dir.path().string();

    struct Case {
        const char* what;
        std::int32_t x, z;
        // When time is nullopt, the answer has no specialMultiplier or regionalDifficulty keys,
        // even when a difficulty is given.
        std::optional<std::int32_t> difficulty;
        std::optional<std::int64_t> time;
        std::string expect;
    };
    const Case cases[] = {
        {"block (-1,-1): chunk (-1,-1), local (31,31), column 255", -1, -1, 3, 0,
         R"({"blockName":"stone","inhabitedTime":0,"specialMultiplier":0.25,"regionalDifficulty":1.6875,)"
         R"("blockY":64,"dataVersion":2865})"},
        {"no world time: no difficulty", -1, -1, 3, std::nullopt,
         R"({"blockName":"stone","inhabitedTime":0,"blockY":64,"dataVersion":2865})"},
        {"Short inhabited time", 5, 5, 3, 0,
         R"({"blockName":"stone","inhabitedTime":null,"blockY":64,"dataVersion":2865})"},
        {"chunk without columns", 17, 3, 1, 0,
         R"({"blockName":null,"inhabitedTime":3,"specialMultiplier":0.08333366666666667,)"
         R"("regionalDifficulty":0.18750075,"dataVersion":100})"},
        {"no region file", 5000, 5000, 3, 0, R"({"blockName":null,"inhabitedTime":null})"},
        {"absent chunk", 40, 40, 3, 0, R"({"blockName":null,"inhabitedTime":null})"},
    };
    for (const Case& c : cases) {
        // ordered_json keeps the order in which keys were inserted, so comparing whole dump()
        // strings also checks the key order of the answer.
        const nlohmann::ordered_json j =
            get_block_at_command(w, "java", "overworld", false, std::nullopt, -40, 40, c.x, c.z, c.difficulty, c.time)
                .value();
        EXPECT_EQ(j.dump(), c.expect) << c.what;
    }
    // "Bedrock" in another case takes the Java path; "bedrock" the Bedrock
    // branch, which answers null until a database is open.
    EXPECT_EQ(get_block_at_command(w, "Bedrock", "overworld", false, std::nullopt, -40, 40, -1, -1, std::nullopt,
                                   std::nullopt)
                  .value()["blockName"],
              "stone");
    // The lower-case "bedrock" branch answers a JSON null value instead of an error.
    EXPECT_TRUE(get_block_at_command(w, "bedrock", "overworld", false, std::nullopt, -40, 40, -1, -1, std::nullopt,
                                     std::nullopt)
                    .value()
                    .is_null());
}

TEST(BlockAt, RealChunksOfTheFixture) {
    const std::string w = test::java_fixture("1.18.1-default").string();
    struct Case {
        std::int32_t x, z;
        bool hide_water;
        std::optional<std::int32_t> cave_y;
        const char* block;
        int y;
    };
    const Case cases[] = {
        {-176, -208, false, std::nullopt, "water", 62},  // chunk (-11,-13) column (0,0)
        {-176, -208, true, std::nullopt, "dirt", 57},     {-208, -208, false, std::nullopt, "spruce_leaves", 72},
        {-112 + 15, -176 + 15, false, 30, "stone", 21},  // chunk (-7,-11) column (15,15), cave view
        {-112 + 5, -176 + 5, false, 0, "deepslate", -22},
    };
    for (const Case& c : cases) {
        const nlohmann::ordered_json j =
            get_block_at_command(w, "java", "overworld", c.hide_water, c.cave_y, -40, 40, c.x, c.z, 2, 16).value();
        EXPECT_EQ(j["blockName"], c.block) << c.x << "," << c.z;
        EXPECT_EQ(j["blockY"], c.y) << c.x << "," << c.z;
        EXPECT_EQ(j["dataVersion"], 2865);
        EXPECT_TRUE(j.contains("specialMultiplier"));
    }
}

}  // namespace
}  // namespace qm
