// The world-map export job over made-up chunk rasters: the image geometry, the drawing rules
// (block by block with shading against the block to the north, averaging above one block per
// pixel), progress, cancelling, the checks made before anything is drawn, and one export at a
// time.
#include <gtest/gtest.h>

#include <cmath>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "../support/damaged_files.h"
#include "../support/temp_dir.h"
#include "bedrock/db_cache.h"
#include "common/file_io.h"
#include "exports/world_map_export.h"
#include "exports/world_map_tiff.h"
#include "render/biome_tiles.h"
#include "render/tile_sources.h"
#include "tiff_reader.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Both the job and underlay() use these two values, so the background a test expects matches the
// export's own only while they agree.
constexpr int32_t kMapVersion = 35;
constexpr int32_t kSeedLow = 1234;

// Defaulted equality lets EXPECT_EQ compare colours, and the stream operator below prints a
// failing one as (r,g,b).
struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Rgb& c) {
    return o << '(' << int(c.r) << ',' << int(c.g) << ',' << int(c.b) << ')';
}

// Each channel is scaled, rounded and clamped: with kLevel, 200, 100 and 50 become 173, 86 and 43;
// kHigher leaves a colour as it is, and kLower scales it by 180/255.
uint8_t shaded(uint8_t c, double f) { return uint8_t(std::clamp(std::round(c * f), 0.0, 255.0)); }
Rgb shaded(Rgb c, double f) { return {shaded(c.r, f), shaded(c.g, f), shaded(c.b, f)}; }
constexpr double kHigher = 1.0, kLevel = 220.0 / 255.0, kLower = 180.0 / 255.0;

// A raster of one chunk whose cells `fill` chooses: colour and y, or none for no column.
using CellFn = std::function<std::optional<std::pair<Rgb, int32_t>>(int32_t x, int32_t z)>;
// Fills 16 by 16 cells of four bytes, z rows then x; a cell for which fill returns nullopt keeps
// all four bytes zero, and the fourth byte of the others holds height_byte of the cell's y. For
// example, cell (2, 3) starts at byte 4*(3*16+2) = 200.
ChunkRaster raster(int32_t cx, int32_t cz, const CellFn& fill) {
    ChunkRaster r;
    r.cx = cx;
    r.cz = cz;
    r.pixels = std::make_unique<ChunkCells>();
    r.pixels->fill(0);
    for (int32_t z = 0; z < 16; ++z)
        for (int32_t x = 0; x < 16; ++x) {
            const auto c = fill(x, z);
            if (!c) continue;
            uint8_t* p = r.pixels->data() + 4 * (z * 16 + x);
            p[0] = c->first.r;
            p[1] = c->first.g;
            p[2] = c->first.b;
            p[3] = height_byte(c->second);
        }
    return r;
}

// A made-up world: the raster of each chunk that has one; every request is recorded.
struct FakeWorld {
    // requests keeps each sampling call's list in order, so a test can count the calls and check
    // which chunks were asked for and in what order.
    std::map<std::pair<int32_t, int32_t>, CellFn> chunks;
    std::vector<std::vector<ChunkPos>> requests;

    // The returned sampler captures this, so the FakeWorld must outlive any job that uses it; a
    // chunk missing from chunks comes back with null pixels.
    RegionChunkSampler sampler() {
        return [this](std::span<const ChunkPos> list) {
            requests.emplace_back(list.begin(), list.end());
            std::vector<ChunkRaster> out;
            for (const ChunkPos& p : list) {
                auto it = chunks.find({p.cx, p.cz});
                if (it != chunks.end()) {
                    out.push_back(raster(p.cx, p.cz, it->second));
                } else {
                    out.push_back(ChunkRaster{p.cx, p.cz, nullptr, false});
                }
            }
            return out;
        };
    }
};

// The biome background of one region, as the export draws it.
std::vector<uint8_t> underlay(int32_t rx, int32_t rz, double bpp, uint32_t px, const std::string& dim = "overworld") {
    // The region's corner in blocks is (rx*512, rz*512). It is filled with the same seed and
    // version as the job, so pixels can be compared exactly.
    std::vector<uint8_t> out(size_t(px) * px * 4);
    fill_biome_underlay(kSeedLow, 0, kMapVersion, 0, dim, rx * 512, rz * 512, bpp, px, out.data());
    return out;
}

class WorldMapJobTest : public ::testing::Test {
protected:
    test::TempDir dir;
    FakeWorld world;
    std::vector<MapExportProgress> events;

    // Each job writes map.tif in the test's folder, starts with a fresh cancel flag that is false,
    // and appends every progress event to events.
    WorldMapJob job(std::vector<RegionPair> regions, double bpp) {
        WorldMapJob j;
        j.regions = std::move(regions);
        j.dimension = "overworld";
        j.output_path = dir / "map.tif";
        j.sample = world.sampler();
        j.blocks_per_pixel = bpp;
        j.seed_low = kSeedLow;
        j.mc_version = kMapVersion;
        j.cancel = std::make_shared<std::atomic<bool>>(false);
        j.progress = [this](const MapExportProgress& p) { events.push_back(p); };
        return j;
    }

    // Pixel (i, j) of region (rx, rz) of an image whose box starts at (min_rx, min_rz).
    static Rgb at(const test::TiffImage& img, int32_t min_rx, int32_t min_rz, uint32_t px, int32_t rx, int32_t rz,
                  uint32_t i, uint32_t j) {
        // Regions are laid out px pixels apart from the box's corner: with px 512 and corner (-1,
        // -1), pixel (2, 3) of region (0, 0) is image pixel (514, 515). Every looked-up pixel must
        // also be opaque.
        const size_t x = size_t(rx - min_rx) * px + i, y = size_t(rz - min_rz) * px + j;
        const uint8_t* p = img.rgba.data() + (y * img.width + x) * 4;
        EXPECT_EQ(p[3], 255) << "at " << x << "," << y;
        return {p[0], p[1], p[2]};
    }
    // Reads from a single region's buffer px pixels wide, such as one that underlay() returns.
    static Rgb rgb_of(const std::vector<uint8_t>& region, uint32_t px, uint32_t i, uint32_t j) {
        const uint8_t* p = region.data() + (size_t(j) * px + i) * 4;
        return {p[0], p[1], p[2]};
    }
};

// ---- geometry ----

struct GeometryCase {
    const char* name;
    std::vector<RegionPair> regions;
    double bpp;
    double clamped;
    uint32_t px;
    uint64_t width, height;
};

class Geometry : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(Geometry, BoxScaleAndSize) {
    const GeometryCase& c = GetParam();
    auto g = world_map_geometry(c.regions, c.bpp);
    ASSERT_TRUE(g.ok()) << g.error();
    EXPECT_EQ(g->bpp, c.clamped);
    EXPECT_EQ(g->px, c.px);
    EXPECT_EQ(g->width, c.width);
    EXPECT_EQ(g->height, c.height);
}

std::vector<RegionPair> row_of(int32_t n) {
    std::vector<RegionPair> out;
    for (int32_t x = 0; x < n; ++x) out.emplace_back(x, 0);
    return out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Geometry,
    ::testing::Values(GeometryCase{"one_region_at_one_block", {{0, 0}}, 1, 1, 512, 1536, 1536},
                      GeometryCase{"above_sixteen_is_sixteen", {{0, 0}}, 100, 16, 32, 96, 96},
                      GeometryCase{"below_a_quarter_is_a_quarter", {{0, 0}}, 0.1, 0.25, 2048, 6144, 6144},
                      GeometryCase{"not_a_number_is_a_quarter", {{0, 0}}, std::nan(""), 0.25, 2048, 6144, 6144},
                      GeometryCase{"three_blocks_rounds_to_171", {{0, 0}}, 3, 3, 171, 513, 513},
                      GeometryCase{"box_spans_the_listed_regions", {{-4, 2}, {3, -1}, {0, 0}}, 16, 16, 32, 320, 192},
                      GeometryCase{"sixty_four_columns_at_a_quarter", row_of(62), 0.25, 0.25, 2048, 131072, 6144}),
    [](const auto& info) { return std::string(info.param.name); });

// 63 regions plus the two margins are 65 columns of 2048 pixels, 133120 wide, just past the 131072
// that the largest accepted case reaches.
TEST(WorldMapGeometry, SixtyFiveColumnsAtAQuarterAreRefusedByWidth) {
    auto g = world_map_geometry(row_of(63), 0.25);
    ASSERT_FALSE(g.ok());
    EXPECT_EQ(g.error(), "Export dimensions 133120\u00D76144 out of range.");
}

// ---- drawing ----

TEST_F(WorldMapJobTest, OneRegionAtOneBlockPerPixel) {
    const Rgb colour{200, 100, 50};
    // Chunk (0, 0): y 10 everywhere, a step up to 12 at (2, 3), no column at (5, 7).
    world.chunks[{0, 0}] = [&](int32_t x, int32_t z) -> std::optional<std::pair<Rgb, int32_t>> {
        if (x == 5 && z == 7) return std::nullopt;
        return std::pair{colour, x == 2 && z == 3 ? 12 : 10};
    };
    // Chunk (0, 1): y 11, one above the last row of chunk (0, 0).
    world.chunks[{0, 1}] = [&](int32_t, int32_t) { return std::optional(std::pair{colour, 11}); };

    // At one block per pixel, the single region (0, 0) becomes the centre of a 3 by 3 box of
    // 512-pixel regions.
    ASSERT_TRUE(run_world_map_job(job({{0, 0}}, 1)).ok());

    // Nine events, one per region of the box, in rows from the north. The eight regions without
    // data raise done_biome, and the centre raises done_chunk instead, which is why the fifth
    // event is (4, 1) and the last stops at 8 biome backgrounds.
    const std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> progress = {
        {1, 0, 9}, {2, 0, 9}, {3, 0, 9}, {4, 0, 9}, {4, 1, 9}, {5, 1, 9}, {6, 1, 9}, {7, 1, 9}, {8, 1, 9}};
    ASSERT_EQ(events.size(), progress.size());
    for (size_t k = 0; k < events.size(); ++k) {
        EXPECT_EQ(std::tuple(events[k].done_biome, events[k].done_chunk, events[k].total), progress[k]) << k;
    }
    // One sampling call with the region's 1,024 chunks, chunk x varying fastest.
    ASSERT_EQ(world.requests.size(), 1u);
    ASSERT_EQ(world.requests[0].size(), 1024u);
    EXPECT_EQ(world.requests[0][1], (ChunkPos{1, 0}));
    EXPECT_EQ(world.requests[0][32], (ChunkPos{0, 1}));
    EXPECT_EQ(world.requests[0][1023], (ChunkPos{31, 31}));

    const auto img = test::read_tiff(dir / "map.tif");
    ASSERT_TRUE(img) << test::tiff_last_error();
    ASSERT_EQ(img->width, 1536u);
    ASSERT_EQ(img->height, 1536u);

    // Regions without data show only their background.
    for (int32_t rz = -1; rz <= 1; ++rz)
        for (int32_t rx = -1; rx <= 1; ++rx) {
            if (rx == 0 && rz == 0) continue;
            // A sparse grid in steps of 41 and 37 keeps the check short while still touching most
            // chunks of each margin region.
            const auto bg = underlay(rx, rz, 1, 512);
            for (uint32_t j = 0; j < 512; j += 37)
                for (uint32_t i = 0; i < 512; i += 41)
                    ASSERT_EQ(at(*img, -1, -1, 512, rx, rz, i, j), rgb_of(bg, 512, i, j)) << rx << "," << rz;
        }

    const auto bg = underlay(0, 0, 1, 512);
    const auto pixel = [&](uint32_t i, uint32_t j) { return at(*img, -1, -1, 512, 0, 0, i, j); };
    // Heights behind these: (3, 1) is 10 below a 10; (2, 3) is 12 below a 10; (2, 4) is 10 below a
    // 12. (5, 8) has no column north of it. (9, 16) is 11 under chunk (0, 0)'s last row at 10, and
    // (9, 17) is 11 under an 11.
    EXPECT_EQ(pixel(0, 0), shaded(colour, kLevel)) << "the region's northmost row compares level";
    EXPECT_EQ(pixel(3, 1), shaded(colour, kLevel));
    EXPECT_EQ(pixel(2, 3), shaded(colour, kHigher)) << "a step up";
    EXPECT_EQ(pixel(2, 4), shaded(colour, kLower)) << "a step down";
    EXPECT_EQ(pixel(5, 7), rgb_of(bg, 512, 5, 7)) << "no column keeps the background";
    EXPECT_EQ(pixel(5, 8), shaded(colour, kHigher)) << "a northern cell without a column counts as -64";
    EXPECT_EQ(pixel(9, 16), shaded(colour, kHigher)) << "row 0 of a chunk compares with the chunk to the north";
    EXPECT_EQ(pixel(9, 17), shaded(colour, kLevel));
    EXPECT_EQ(pixel(16, 0), rgb_of(bg, 512, 16, 0)) << "a chunk without raster keeps the background";
    EXPECT_EQ(pixel(511, 511), rgb_of(bg, 512, 511, 511));
}

TEST_F(WorldMapJobTest, AveragingAboveOneBlockPerPixel) {
    // bpp 2: 2 x 2 samples per pixel. Pixel (0, 0) averages R 10, 11, 11, 11 (truncated to 10);
    // pixel row 1 has no column under pixel column 0, so row 2 compares with row 0.
    world.chunks[{0, 0}] = [](int32_t x, int32_t z) -> std::optional<std::pair<Rgb, int32_t>> {
        // Block rows 0-1 feed pixel row 0, rows 2-3 feed row 1, rows 4-5 feed row 2, and rows from
        // 6 have no column. Within rows 2-3, only x from 2 has data, so pixel (0, 1) gets no
        // sample at all.
        if (z < 2) return std::pair{Rgb{uint8_t(x == 0 && z == 0 ? 10 : 11), 100, 100}, 10};
        if (z < 4) {
            if (x < 2) return std::nullopt;
            return std::pair{Rgb{100, 100, 100}, 20};
        }
        if (z < 6) return std::pair{Rgb{100, 100, 100}, x < 2 ? 9 : 20};
        return std::nullopt;
    };
    ASSERT_TRUE(run_world_map_job(job({{0, 0}}, 2)).ok());
    const auto img = test::read_tiff(dir / "map.tif");
    ASSERT_TRUE(img) << test::tiff_last_error();
    ASSERT_EQ(img->width, 768u);
    // At bpp 2, px is 256 and the 3 by 3 box is 768 wide, so region (0, 0) starts 256 pixels in.
    const auto pixel = [&](uint32_t i, uint32_t j) { return at(*img, -1, -1, 256, 0, 0, i, j); };
    const auto bg = underlay(0, 0, 2, 256);

    EXPECT_EQ(pixel(0, 0), shaded((Rgb{10, 100, 100}), kLevel)) << "first row level, sums truncated";
    EXPECT_EQ(pixel(1, 0), shaded((Rgb{11, 100, 100}), kLevel));
    EXPECT_EQ(pixel(0, 1), rgb_of(bg, 256, 0, 1)) << "no sample keeps the background";
    EXPECT_EQ(pixel(1, 1), shaded((Rgb{100, 100, 100}), kHigher)) << "20 above 10";
    EXPECT_EQ(pixel(0, 2), shaded((Rgb{100, 100, 100}), kLower)) << "9 against row 0's 10";
    EXPECT_EQ(pixel(1, 2), shaded((Rgb{100, 100, 100}), kLevel)) << "20 against row 1's 20";
    EXPECT_EQ(pixel(0, 3), rgb_of(bg, 256, 0, 3));
}

TEST_F(WorldMapJobTest, SamplesPastTheRegionEdgeDoNotCount) {
    // bpp 3: 171 pixels cover 513 blocks; the last pixel column samples blocks 510, 511 and 512,
    // and block 512 lies in the next region, whose rasters come from another call.
    world.chunks[{31, 0}] = [](int32_t, int32_t) { return std::optional(std::pair{Rgb{30, 60, 90}, 5}); };
    world.chunks[{32, 0}] = [](int32_t, int32_t) { return std::optional(std::pair{Rgb{250, 250, 250}, 5}); };
    // Two listed regions mean two sampling calls, one each, and a box of 2 plus 2 regions of 171
    // pixels.
    ASSERT_TRUE(run_world_map_job(job({{0, 0}, {1, 0}}, 3)).ok());
    ASSERT_EQ(world.requests.size(), 2u);
    const auto img = test::read_tiff(dir / "map.tif");
    ASSERT_TRUE(img) << test::tiff_last_error();
    ASSERT_EQ(img->width, 171u * 4);
    // Pixel 170 of region 0 keeps chunk 31's colour unmixed with the white of chunk 32. Region 1's
    // first pixel starts at block 512, in chunk 32. Both lie in the top row, so both compare
    // level.
    EXPECT_EQ(at(*img, -1, -1, 171, 0, 0, 170, 0), shaded((Rgb{30, 60, 90}), kLevel));
    EXPECT_EQ(at(*img, -1, -1, 171, 1, 0, 0, 0), shaded((Rgb{250, 250, 250}), kLevel));
}

// ---- cancelling ----

TEST_F(WorldMapJobTest, CancelFinishesTheRowThenStopsWithoutAFile) {
    // An existing file must keep these bytes after a cancelled export.
    const std::vector<uint8_t> earlier = {'o', 'l', 'd'};
    test::write_file(dir / "map.tif", earlier);
    // At 16 blocks per pixel the 3 by 3 box gives three events a row. Cancelling at event 2 still
    // reports (2+2)/3*3 = 3 events, and cancelling at event 9 ends with all 9, yet both runs fail
    // as cancelled.
    for (size_t cancel_at : {size_t(2), size_t(9)}) {
        SCOPED_TRACE(cancel_at);
        events.clear();
        WorldMapJob j = job({{0, 0}}, 16);
        // j.cancel is a shared flag, so storing through it from the callback reaches the run
        // already under way.
        j.progress = [&](const MapExportProgress& p) {
            events.push_back(p);
            if (events.size() == cancel_at) j.cancel->store(true);
        };
        const Status st = run_world_map_job(j);
        ASSERT_FALSE(st.ok());
        EXPECT_EQ(st.error(), "Export cancelled.");
        // The row under way is finished: three regions a row.
        EXPECT_EQ(events.size(), (cancel_at + 2) / 3 * 3);
        EXPECT_EQ(read_whole_file(dir / "map.tif"), earlier);
        // A count of one entry shows that no temporary or partial file was left beside map.tif.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    }
}

// ---- checks before drawing ----

struct RefusalCase {
    const char* name;
    std::vector<RegionPair> regions;
    double bpp;
    std::string dimension;
    std::string output;  // below the test folder
    std::optional<uint64_t> memory;
    std::string error_start;
};

class Refusal : public WorldMapJobTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, BeforeAnythingIsDrawnOrWritten) {
    const RefusalCase& c = GetParam();
    const std::vector<uint8_t> earlier = {'o', 'l', 'd'};
    test::write_file(dir / "map.tif", earlier);
    WorldMapJob j = job(c.regions, c.bpp);
    j.dimension = c.dimension;
    j.output_path = dir / c.output;
    j.available_memory = c.memory;
    const Status st = run_world_map_job(j);
    ASSERT_FALSE(st.ok());
    // Only the start of the message is compared, since the longer messages go on with figures that
    // are not pinned here.
    EXPECT_EQ(st.error().substr(0, c.error_start.size()), c.error_start) << st.error();
    EXPECT_TRUE(events.empty());
    // No sampling call means the checks ran before any chunk was read.
    EXPECT_TRUE(world.requests.empty());
    EXPECT_EQ(read_whole_file(dir / "map.tif"), earlier);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The TIFF case is 15+2 = 17 regions of 2048 each way, 34816 square; at 4 bytes that is about
// 4.85e9 bytes, past 4 GiB. The memory case is 1536 pixels by 512 rows by 4 bytes, 3 MiB, against
// 2 MiB available. The dimension name holds non-ASCII bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(
        RefusalCase{"no_regions", {}, 1, "overworld", "map.tif", {}, "No generated chunks found for this dimension."},
        RefusalCase{"wider_than_131072", row_of(63), 0.25, "overworld", "map.tif", {},
                    "Export dimensions 133120\u00D76144 out of range."},
        RefusalCase{"past_the_tiff_4_GiB", {{0, 0}, {14, 14}}, 0.25, "overworld", "map.tif", {},
                    "Export dimensions 34816\u00D734816 are too large: the TIFF file would take "},
        RefusalCase{"more_memory_than_available", {{0, 0}}, 1, "overworld", "map.tif", uint64_t(2) << 20,
                    "Export needs 3 MiB of memory for one row of regions of a 1536\u00D71536 image, but only 2 MiB"},
        RefusalCase{"dimension_outside_ascii", {{0, 0}}, 16, "\xC3\xA9nd", "map.tif", {}, "TIFF tag error: "},
        RefusalCase{"missing_output_folder", {{0, 0}}, 16, "overworld", "gone/map.tif", {},
                    "Cannot create output file: No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- one export at a time ----

// A Java world with one region file of a saved world.
fs::path one_region_world(const fs::path& root) {
    // Builds a Java world from a single region file of the shared fixtures, enough for a 3 by 3
    // map box.
    const fs::path world = root / "world";
    fs::create_directories(world / "region");
    fs::copy_file(std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default/region/r.0.0.mca",
                  world / "region" / "r.0.0.mca");
    return world;
}

TEST(WorldMapExport, SecondExportIsRefusedWhileOneRunsAndCancelReachesTheFirst) {
    test::TempDir dir;
    const fs::path world = one_region_world(dir.path());
    ExportCancel slot;
    BedrockDbCache cache;
    // started tells the test that the first export has reached its first progress event, and
    // release lets that export go on.
    std::promise<void> started, release;
    std::shared_future<void> released = release.get_future().share();

    WorldMapEnv first;
    first.cancel = &slot;
    first.db_cache = &cache;
    first.java = &java_world_chunk_reader();
    bool waited = false;
    // Only the first progress call blocks the export thread, until the test releases it; waited
    // lets later calls pass straight through.
    first.progress = [&](const MapExportProgress&) {
        if (waited) return;
        waited = true;
        started.set_value();
        released.wait();
    };
    WorldMapRequest request;
    request.world_dir = world.string();
    request.edition = "java";
    request.dimension = "overworld";
    request.output_path = (dir / "first.tif").string();
    request.blocks_per_pixel = 16;
    request.mc_version = kMapVersion;

    // The first export runs on another thread so that the test can start a second one while the
    // first is held inside its callback.
    auto running = std::async(std::launch::async, [&] { return export_world_map(first, request); });
    // Cancels and releases the first export; run at the latest when the test stops, before
    // `running` waits for that export's end.
    struct Release {
        ExportCancel& slot;
        std::promise<void>& release;
        bool done = false;
        // The exchange makes a second call do nothing, so set_value runs only once; a second call
        // would throw. The destructor's call releases a blocked export when an ASSERT returns
        // early, before the std::async future's destructor waits for it.
        void operator()() {
            if (std::exchange(done, true)) return;
            slot.cancel();
            release.set_value();
        }
        ~Release() { (*this)(); }
    } release_first{slot, release};
    // The wait is bounded so that an export that never reports progress fails the test instead of
    // hanging it.
    ASSERT_EQ(started.get_future().wait_for(std::chrono::seconds(120)), std::future_status::ready)
        << "the first export reported no progress";

    // The copy shares the first export's cancel slot and cache, which is what makes the second
    // export find the slot taken.
    WorldMapEnv second = first;
    second.progress = nullptr;
    WorldMapRequest other = request;
    other.output_path = (dir / "second.tif").string();
    const auto refused = export_world_map(second, other);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "A world-map export is already running.");

    release_first();
    const auto first_status = running.get();
    ASSERT_FALSE(first_status.ok());
    EXPECT_EQ(first_status.error(), "Export cancelled.");
    EXPECT_FALSE(fs::exists(dir / "first.tif"));
    EXPECT_FALSE(fs::exists(dir / "second.tif"));

    // The slot is free again, with a fresh flag.
    ASSERT_TRUE(export_world_map(second, other).ok());
    const auto img = test::read_tiff(dir / "second.tif", false);
    ASSERT_TRUE(img) << test::tiff_last_error();
    // At 16 blocks per pixel each region is 32 pixels, so the 3 by 3 box is 96 wide.
    EXPECT_EQ(img->width, 96u);
}

TEST(WorldMapExport, BedrockWorldWithoutDatabaseFailsWithoutFile) {
    test::TempDir dir;
    fs::create_directories(dir / "world");
    ExportCancel slot;
    BedrockDbCache cache;
    // The shadow root is placed inside the test folder, so any copy the cache makes stays within
    // TempDir.
    cache.shadow_root = dir / "shadows";
    WorldMapEnv env;
    env.cancel = &slot;
    env.db_cache = &cache;
    env.java = &java_world_chunk_reader();
    WorldMapRequest request;
    request.world_dir = (dir / "world").string();
    request.edition = "bedrock";
    request.dimension = "overworld";
    request.output_path = (dir / "map.tif").string();
    const auto st = export_world_map(env, request);
    ASSERT_FALSE(st.ok());
    // rfind from position 0 is a prefix test: it returns 0 only when the message starts with the
    // given text.
    EXPECT_EQ(st.error().rfind("LevelDB open failed: ", 0), 0u) << st.error();
    EXPECT_FALSE(fs::exists(dir / "map.tif"));
    // A failed start lets go of the slot.
    EXPECT_TRUE(slot.try_begin().has_value());
}

// ---- where the image may go ----

// Every entry below `root`: files with their bytes, links with their target, folders as "/".
std::map<std::string, std::string> snapshot(const fs::path& root) {
    // Symlinks are checked first, so a link to a folder is recorded as its target and is not
    // descended into. A file that cannot be read is recorded as "?".
    std::map<std::string, std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).generic_string();
        if (e.is_symlink()) {
            out[rel] = "-> " + fs::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            out[rel] = "/";
        } else {
            const auto bytes = read_whole_file(e.path());
            out[rel] = bytes ? std::string(bytes->begin(), bytes->end()) : "?";
        }
    }
    return out;
}

// A Java export of `world` at 16 blocks per pixel to `output`, counting its progress events.
Result<MapExportOutcome> export_to(const fs::path& world, const std::string& output, int* events = nullptr) {
    // A fresh slot and cache for each call keep one call's export from blocking the next.
    ExportCancel slot;
    BedrockDbCache cache;
    WorldMapEnv env;
    env.cancel = &slot;
    env.db_cache = &cache;
    env.java = &java_world_chunk_reader();
    env.progress = [events](const MapExportProgress&) {
        if (events) ++*events;
    };
    WorldMapRequest request;
    request.world_dir = world.string();
    request.edition = "java";
    request.dimension = "overworld";
    request.output_path = output;
    request.blocks_per_pixel = 16;
    request.mc_version = kMapVersion;
    return export_world_map(env, request);
}

TEST(WorldMapExport, TheOutputPathIsCheckedBeforeAnythingIsDrawn) {
    test::TempDir dir;
    const fs::path world = one_region_world(dir.path());
    // level.dat gives the world a real file that an export must not overwrite.
    test::write_file(world / "level.dat", {'l', 'e', 'v', 'e', 'l'});
    // alias leads into the world folder by a directory link, for the case where the path reaches
    // the world only through a link.
    fs::create_directory_symlink(world, dir / "alias");
    test::write_file(dir / "photo.tif", {'J', 'F', 'I', 'F'});
    // A TIFF of another program: the same header, another description.
    {
        // WorldMapTiffWriter with a different description gives a 1x1 TIFF like the program's own
        // in all but its text, which must still be refused.
        auto other = WorldMapTiffWriter::create(dir / "scan.tif", 1, 1);
        ASSERT_TRUE(other.ok());
        ASSERT_TRUE((*other)->write_rows(std::vector<uint8_t>(4, 9)).ok());
        ASSERT_TRUE((*other)->finish("Scanned by a flatbed scanner").ok());
    }
    ASSERT_TRUE(export_to(world, (dir / "ours.tif").string()).ok());
    // The link points at a map this program wrote, yet the cases expect it to be refused as
    // foreign.
    fs::create_symlink(dir / "ours.tif", dir / "link.tif");
    fs::create_directory(dir / "folder.tif");

    const std::string refused = "Cannot create output file: ";
    auto in_world = [&](const std::string& p) {
        return refused + p + " lies inside the world folder " + world.string() + " that the export reads";
    };
    auto foreign = [&](const std::string& p) { return refused + p + " exists and is not a TIFF map this program wrote"; };
    const std::string level = (world / "level.dat").string(), region = (world / "region/r.0.0.mca").string();
    const std::string beside = (world / "map.tif").string(), linked = (dir / "alias/level.dat").string();
    const std::string photo = (dir / "photo.tif").string(), scan = (dir / "scan.tif").string();
    const std::string link = (dir / "link.tif").string();
    const struct {
        const char* what;
        std::string output;
        std::string error;
    } cases[] = {
        {"an empty path", "", refused + "no file chosen"},
        {"a relative path", "map.tif", refused + "map.tif is not an absolute path"},
        {"the world's level.dat", level, in_world(level)},
        {"one of its region files", region, in_world(region)},
        {"a new file in the world folder", beside, in_world(beside)},
        {"the world through a link", linked, in_world(linked)},
        {"a photo", photo, foreign(photo)},
        {"another program's TIFF", scan, foreign(scan)},
        {"a link to a map", link, foreign(link)},
        {"a folder", (dir / "folder.tif").string(), refused + "Is a directory"},
    };
    // The snapshot is taken after all setup, so each refused case must leave files, links and
    // folders exactly as they were.
    const auto before = snapshot(dir.path());
    for (const auto& c : cases) {
        int events = 0;
        const auto st = export_to(world, c.output, &events);
        ASSERT_FALSE(st.ok()) << c.what;
        EXPECT_EQ(st.error(), c.error) << c.what;
        EXPECT_EQ(events, 0) << c.what << ": nothing is drawn";
        EXPECT_EQ(snapshot(dir.path()), before) << c.what;
    }
    // The relative-path case must not have created map.tif in the process's working folder.
    EXPECT_FALSE(fs::exists(fs::current_path() / "map.tif"));
}

TEST(WorldMapExport, AMapThisProgramWroteIsReplaced) {
    test::TempDir dir;
    const fs::path world = one_region_world(dir.path());
    const fs::path out = dir / "maps/map.tif";
    fs::create_directories(out.parent_path());
    ASSERT_TRUE(export_to(world, out.string()).ok());
    EXPECT_TRUE(is_world_map_tiff(out));
    const auto first = read_whole_file(out);
    int events = 0;
    const auto again = export_to(world, out.string(), &events);
    ASSERT_TRUE(again.ok()) << again.error();
    // Nine progress events, one for each region of the 3 by 3 box, show that the replacement drew
    // the whole map.
    EXPECT_EQ(events, 9);
    const auto img = test::read_tiff(out, false);
    ASSERT_TRUE(img) << test::tiff_last_error();
    EXPECT_EQ(img->width, 96u);
    // A single entry in maps shows that replacing the earlier map left no temporary file beside
    // it.
    EXPECT_EQ(std::distance(fs::directory_iterator(out.parent_path()), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace qm

namespace qm::world_map_export_test {

// A world deleted, or replaced by another, while its map is drawn: a failed export with the
// world's error and no image left behind.
TEST(WorldMapExport, AWorldDeletedOrReplacedWhileDrawnFailsTheExport) {
    test::TempDir dir;
    const fs::path w = dir / "W";
    auto copy = [](const char* name, const fs::path& to) {
        const fs::path from = fs::path(QM_SHARED_DIR) / "fixtures" / "java" / name;
        // cp -a copies the fixture folder whole, with its attributes, and the single quotes keep
        // the paths as one argument each.
        ASSERT_EQ(std::system(("cp -a '" + from.string() + "' '" + to.string() + "'").c_str()), 0);
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string error;
    } const cases[] = {
        {"deleted", [&] { fs::remove_all(w); }, "The world folder " + w.string() + " no longer exists"},
        {"replaced",
         [&] {
             // The old folder is moved aside and another fixture copied to the same path, so the
             // path still exists but names a different folder.
             fs::rename(w, dir / "old");
             copy("1.17.1-default", w);
         },
         "The world folder " + w.string() + " changed while it was read: another folder took its place"},
    };
    // Each case starts from a fresh copy of the same fixture, with no folder left over from the
    // previous case.
    for (const Case& c : cases) {
        fs::remove_all(w);
        fs::remove_all(dir / "old");
        copy("1.18.1-default", w);
        ExportCancel slot;
        BedrockDbCache cache;
        WorldMapEnv env;
        env.cancel = &slot;
        env.db_cache = &cache;
        env.java = &java_world_chunk_reader();
        int events = 0;
        env.progress = [&](const MapExportProgress&) {
            // The change happens on the first progress event only, so the world goes away or is
            // swapped after drawing has begun.
            if (events++ == 0) c.change();
        };
        WorldMapRequest request;
        request.world_dir = w.string();
        request.edition = "java";
        request.dimension = "overworld";
        request.output_path = (dir / "map.tif").string();
        request.blocks_per_pixel = 16;
        request.mc_version = kMapVersion;
        const auto st = export_world_map(env, request);
        EXPECT_GT(events, 0) << c.what;
        ASSERT_FALSE(st.ok()) << c.what;
        EXPECT_EQ(st.error(), c.error) << c.what;
        EXPECT_FALSE(fs::exists(dir / "map.tif")) << c.what;
    }
}

}  // namespace qm::world_map_export_test

namespace qm::world_map_export_test {

// One byte flipped in one table of a Bedrock world: the image holds what could be read, and
// the outcome and every progress event say what could not.
TEST(WorldMapExport, ADamagedBedrockWorldsMapSaysWhatCouldNotBeRead) {
    test::TempDir dir;
    const fs::path world = dir / "world";
    fs::copy(std::string(QM_SHARED_DIR) + "/fixtures/bedrock/1.18.0-default", world, fs::copy_options::recursive);
    // Owner write permission is added to each copied entry so that the byte flip can rewrite a
    // fixture file copied read-only.
    for (auto& e : fs::recursive_directory_iterator(world))
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    // A single byte of one table file is changed.
    test::flip_middle_byte(world / "db" / "000288.ldb");
    ExportCancel slot;
    BedrockDbCache cache;
    cache.shadow_root = dir / "shadows";
    WorldMapEnv env;
    env.cancel = &slot;
    env.db_cache = &cache;
    std::vector<MapExportProgress> events;
    env.progress = [&](const MapExportProgress& p) { events.push_back(p); };
    WorldMapRequest request;
    request.world_dir = world.string();
    request.edition = "bedrock";
    request.dimension = "overworld";
    request.output_path = (dir / "map.tif").string();
    request.blocks_per_pixel = 16;
    request.mc_version = kMapVersion;
    const auto st = export_world_map(env, request);
    ASSERT_TRUE(st.ok()) << st.error();
    // The export still succeeds and writes its image, but the outcome carries the message about
    // what could not be read.
    ASSERT_TRUE(st.value().unreadable);
    const std::string said = *st.value().unreadable;
    EXPECT_NE(said.find("could not be read whole"), std::string::npos) << said;
    ASSERT_FALSE(events.empty());
    // Each progress event carries the same text as the final outcome.
    for (const MapExportProgress& p : events) EXPECT_EQ(p.unreadable, said);
    EXPECT_TRUE(fs::exists(dir / "map.tif"));
}

}  // namespace qm::world_map_export_test
