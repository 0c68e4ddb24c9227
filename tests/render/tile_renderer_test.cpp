/*
 * Drives render_map_tile end to end against fake Java and Bedrock readers with a temporary world
 * and cache, and checks the source times and identities that decide whether a cached tile is
 * served. Renders run on the fixture's Runtime, take a permit from TileRenderSemaphore and answer
 * through a callback that may come from another thread. The fixture turns that into a blocking
 * call, gathers warnings under a lock, and shuts the runtime down before its members are
 * destroyed. Cases cover cache paths and texts, staleness, torn-read retries, permits during retry
 * waits, refused input and Bedrock database files.
 */
#include "render/tile_renderer.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "../support/never_answered.h"
#include "../support/temp_dir.h"
#include "bedrock/db_cache.h"
#include "fake_worlds.h"
#include "render/tile_png.h"
#include "render/tile_semaphore.h"
#include "render/tile_sources.h"
#include "common/runtime.h"
#include "world/inflate.h"
#include "common/file_io.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Sets access and modification time to the same whole second; flag 0 follows symlinks.
void set_mtime(const fs::path& p, time_t seconds) {
    struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

std::string text_of(const std::vector<PngText>& texts, const std::string& key) {
    for (const auto& [k, v] : texts) {
        if (k == key) return v;
    }
    return "<none>";
}

// Keeps its own notion of the open world under a lock of its own: tiles call it from several
// threads at once, as they call the real source.
class FakeBedrockSource final : public BedrockTileSource {
public:
    // A single lock covers the open-world state and the shared reader. open_world, reader_for and
    // each borrowed reader take it.
    std::mutex mutex;
    test::FakeBedrockReader reader;  // guarded by mutex
    // open_world succeeds only for this exact path; any other path fails with a fixed LevelDB
    // error text.
    std::string open_for;            // the world whose database "opens"
    // Set by a successful open, or directly by a test. reader_for hands out a reader only for this
    // path.
    std::optional<std::string> open_world_path;
    // Counts every open attempt, failed ones included.
    int opens = 0;

    Status open_world(BedrockDbCache&, const std::string& world_dir) override {
        std::lock_guard lock(mutex);
        ++opens;
        if (world_dir != open_for) return fail("LevelDB open failed: Corruption: CURRENT points to a non-existent file");
        open_world_path = world_dir;
        return ok_status();
    }
    Result<std::unique_ptr<BedrockChunkReader>> reader_for(BedrockDbCache&, const std::string& world_dir) override {
        std::lock_guard lock(mutex);
        // A world that is not open gets an empty reader pointer, not an error.
        if (open_world_path != world_dir) return std::unique_ptr<BedrockChunkReader>();
        // Keeps a raw pointer to the source, so it must not outlive it. Each call locks the
        // source's mutex, which reader_for has released by then, so the non-recursive mutex is
        // never held twice.
        struct Borrowed final : BedrockChunkReader {
            FakeBedrockSource* source;
            explicit Borrowed(FakeBedrockSource* s) : source(s) {}
            void surface_columns(int32_t d, int32_t cx, int32_t cz, bool hw, std::optional<CaveWindow> cave,
                                 const ColumnSink& sink) override {
                std::lock_guard lock(source->mutex);
                source->reader.surface_columns(d, cx, cz, hw, cave, sink);
            }
        };
        return std::unique_ptr<BedrockChunkReader>(std::make_unique<Borrowed>(this));
    }
};

class TileRendering : public ::testing::Test {
protected:
    test::TempDir world;
    test::TempDir cache;
    Runtime runtime{2, 2};
    // Default permits; tests expect 4 free once their renders are done.
    TileRenderSemaphore semaphore;
    BedrockDbCache db_cache;
    test::FakeJavaReader java;
    FakeBedrockSource bedrock;
    // Warnings arrive from render threads, so lines is appended under this lock.
    std::mutex lines_mutex;
    std::vector<std::string> lines;
    TileRenderEnv env;

    void SetUp() override {
        env.runtime = &runtime;
        env.semaphore = &semaphore;
        env.db_cache = &db_cache;
        env.java = &java;
        env.bedrock = &bedrock;
        // Three retries with millisecond delays keep the torn-read cases fast.
        env.retry_delays = {std::chrono::milliseconds(1), std::chrono::milliseconds(2), std::chrono::milliseconds(3)};
        env.warn = [this](const std::string& line) {
            std::lock_guard lock(lines_mutex);
            lines.push_back(line);
        };
        env.cache_root = cache.path();
        // Chunks whose payload is "stone" decode to this uniform chunk; other payload names are
        // mapped per test.
        java.sets["stone"] = test::uniform_chunk("stone", 70);
    }

    // Builds an overworld request for the temporary world. Edition is a parameter so tests can
    // pass other spellings.
    TileRequest request(int32_t x, int32_t y, int32_t zoom, std::string edition = "java") {
        TileRequest r;
        r.world_dir = world.path().string();
        r.edition = std::move(edition);
        r.dimension = "overworld";
        r.tile_x = x;
        r.tile_y = y;
        r.zoom = zoom;
        return r;
    }

    // Renders are waited for before the members they use go: by the test, and by TearDown for
    // any the test left behind (joining the runtime ends their timers and tasks).
    void TearDown() override { runtime.shutdown(); }

    // Renders one tile; past the limit a failure, and the answer still waited for.
    TileAnswer render(TileRequest r) {
        // The callback holds a share of the promise, so the promise stays valid whenever and on
        // whatever thread the render answers.
        auto promise = std::make_shared<std::promise<TileAnswer>>();
        auto future = promise->get_future();
        render_map_tile(env, std::move(r), [promise](TileAnswer a) { promise->set_value(std::move(a)); });
        if (future.wait_for(std::chrono::seconds(120)) != std::future_status::ready) {
            ADD_FAILURE() << "no answer";
            // A late answer is still waited for, and the process aborts if it never comes, so no
            // render outlives the members it uses.
            if (future.wait_for(test::kNeverAnswered) != std::future_status::ready) test::abort_unanswered("a tile render");
            // Fields are failed, no tile, and the error text.
            return TileAnswer{true, std::nullopt, std::string("timeout")};
        }
        return future.get();
    }

    fs::path region(int rx, int rz) const {
        // Java region files are named region/r.<rx>.<rz>.mca under the world folder.
        return world / ("region/r." + std::to_string(rx) + "." + std::to_string(rz) + ".mca");
    }
    void write_region(int rx, int rz, const std::vector<std::pair<int, int>>& chunks, const std::string& payload,
                      time_t mtime) {
        test::FakeRegionBuilder rb;
        for (auto [x, z] : chunks) rb.chunk(x, z, payload);
        rb.write(region(rx, rz));
        // A fixed time makes the stored mca-mtime known in advance.
        set_mtime(region(rx, rz), mtime);
    }
};

TEST_F(TileRendering, JavaTileIsRenderedCachedAndGoesStale) {
    // Tile (0, 0) at zoom 4 spans blocks 0..127, which are chunks 0..7, all in region (0, 0). Only
    // chunks (0, 0) and (1, 0) are present.
    write_region(0, 0, {{0, 0}, {1, 0}}, "stone", 1700000000);
    const TileAnswer first = render(request(0, 0, 4));
    ASSERT_FALSE(first.failed);
    ASSERT_TRUE(first.tile);
    EXPECT_EQ(first.tile->mtime, 1700000000u);
    // The cache path is root, world key, dimension folder, zoom, then x_y.png.
    const fs::path path = cache.path() / world_cache_key(world.path().string()) / "overworld_hw0" / "4" / "0_0.png";
    EXPECT_EQ(first.tile->path, path.string());
    const auto png = read_whole_file(path);
    ASSERT_TRUE(png);
    const auto texts = read_png_texts(*png);
    ASSERT_TRUE(texts);
    EXPECT_EQ(text_of(*texts, "mca-mtime"), "1700000000");
    EXPECT_EQ(text_of(*texts, "regions"), "0,0");
    EXPECT_EQ(text_of(*texts, "chunk-bounds"), "0,7,0,7");
    EXPECT_EQ(text_of(*texts, "block-origin"), "0,0");
    const auto image = decode_png_rgba(*png);
    ASSERT_TRUE(image);
    // chunk (0, 0) shows stone, shaded level (flat); chunk (2, 0) is absent
    EXPECT_EQ(image->rgba[3], 255);
    EXPECT_EQ(image->rgba[0], static_cast<int>(0x70 * 220.0 / 255.0 + 0.5));
    // At zoom 4 a pixel is one block, so pixel 40 of the first row is block 40, in absent chunk 2,
    // and its alpha is 0.
    EXPECT_EQ(image->rgba[4 * 40 + 3], 0);
    const int decodes = java.decodes;
    // One decode per present chunk.
    EXPECT_EQ(decodes, 2);

    // the second request is served from the cache without decoding
    const TileAnswer second = render(request(0, 0, 4));
    ASSERT_TRUE(second.tile);
    EXPECT_EQ(second.tile->mtime, 1700000000u);
    EXPECT_EQ(java.decodes, decodes);

    // a newer region file makes the tile stale: rendered again
    set_mtime(region(0, 0), 1700000100);
    const TileAnswer third = render(request(0, 0, 4));
    ASSERT_TRUE(third.tile);
    EXPECT_EQ(third.tile->mtime, 1700000100u);
    // Two more decodes: the stale tile was rendered again, not served.
    EXPECT_EQ(java.decodes, decodes + 2);
    // Every permit came back and nothing was warned.
    EXPECT_EQ(semaphore.available(), 4);
    EXPECT_TRUE(lines.empty());
}

TEST_F(TileRendering, TornTileRetriesThreeTimesThenAnswersTheLastRender) {
    test::FakeRegionBuilder rb;
    rb.chunk(0, 0, "stone");
    // This chunk stays torn on every attempt, so all retries run out.
    rb.chunk(1, 0, "torn");
    rb.write(region(0, 0));
    set_mtime(region(0, 0), 1700000000);
    const TileAnswer a = render(request(0, 0, 4));
    ASSERT_TRUE(a.tile);
    EXPECT_EQ(java.decodes, 8);  // four renders of two chunks; retries never serve the cache
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "quillmere: tile z=4 (0,0) read torn (Minecraft mid-flush) \u2014 retry 1/3 in 6s");
    EXPECT_EQ(lines[1], "quillmere: tile z=4 (0,0) read torn (Minecraft mid-flush) \u2014 retry 2/3 in 12s");
    EXPECT_EQ(lines[2], "quillmere: tile z=4 (0,0) read torn (Minecraft mid-flush) \u2014 retry 3/3 in 24s");
    EXPECT_EQ(lines[3], "quillmere: tile z=4 (0,0) still torn after 3 retries \u2014 giving up, caching as-is");
    // The last torn render is still written to the cache and answered.
    EXPECT_TRUE(fs::exists(a.tile->path));
    EXPECT_EQ(semaphore.available(), 4);
}

TEST_F(TileRendering, TornOnceThenClean) {
    // Torn on its first decode only, so there is one retry, one warning, and two renders of two
    // chunks.
    java.torn_times["flaky"] = 1;
    java.sets["flaky"] = test::uniform_chunk("stone", 70);
    test::FakeRegionBuilder rb;
    rb.chunk(0, 0, "stone");
    rb.chunk(1, 0, "flaky");
    rb.write(region(0, 0));
    const TileAnswer a = render(request(0, 0, 4));
    ASSERT_TRUE(a.tile);
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(java.decodes, 4);
}

TEST_F(TileRendering, OnlyTornChunksMeanNoTileAndNoRetry) {
    // Every present chunk is torn. The answer has no tile, is not a failure, and no retry is
    // scheduled.
    write_region(0, 0, {{0, 0}}, "torn", 1700000000);
    const TileAnswer a = render(request(0, 0, 4));
    EXPECT_FALSE(a.failed);
    EXPECT_FALSE(a.tile);
    EXPECT_TRUE(lines.empty());
}

TEST_F(TileRendering, RetriesHoldNoPermitWhileWaiting) {
    // One permit, long delays: while the torn tile waits, another tile renders (well within the delay,
    // however busy the machine).
    TileRenderSemaphore one(1);
    // With a single permit, the second tile can render only if the waiting retry does not hold it.
    env.semaphore = &one;
    env.retry_delays = {std::chrono::seconds(5), std::chrono::seconds(5), std::chrono::seconds(5)};
    java.torn_times["slow"] = 1;
    java.sets["slow"] = test::uniform_chunk("stone", 70);
    write_region(0, 0, {{0, 0}, {1, 0}}, "slow", 1700000000);
    write_region(1, 0, {{0, 0}}, "stone", 1700000000);

    auto torn_done = std::make_shared<std::promise<TileAnswer>>();
    auto f = torn_done->get_future();
    render_map_tile(env, request(0, 0, 4), [torn_done](TileAnswer a) { torn_done->set_value(std::move(a)); });
    // Until the first attempt has been traced.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(lines_mutex);
            if (!lines.empty()) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(lines.size(), 1u);
    // Tile x 4 at zoom 4 starts at block 512, chunk 32, so it reads region (1, 0).
    const TileAnswer other = render(request(4, 0, 4));  // region (1, 0)
    ASSERT_TRUE(other.tile);
    EXPECT_EQ(f.wait_for(std::chrono::seconds(0)), std::future_status::timeout);  // still waiting to retry
    // The retry then finishes with a tile and the single permit is free again.
    ASSERT_EQ(f.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_TRUE(f.get().tile);
    EXPECT_EQ(one.available(), 1);
}

TEST_F(TileRendering, ManyRequestsShareTheFourPermits) {
    write_region(0, 0, {{0, 0}}, "stone", 1700000000);
    std::vector<std::future<TileAnswer>> answers;
    std::vector<std::shared_ptr<std::promise<TileAnswer>>> promises;
    // 40 requests go to 16 tiles, (i % 4, i / 4 % 4), so several ask for the same tile at once and
    // far outnumber the permits.
    for (int i = 0; i < 40; ++i) {
        auto p = std::make_shared<std::promise<TileAnswer>>();
        answers.push_back(p->get_future());
        promises.push_back(p);
        render_map_tile(env, request(i % 4, i / 4 % 4, 4), [p](TileAnswer a) { p->set_value(std::move(a)); });
    }
    for (auto& f : answers) ASSERT_EQ(f.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_EQ(semaphore.available(), 4);
}

TEST_F(TileRendering, NoPresentChunkAnswersNoneAndDropsTheStaleFile) {
    write_region(0, 0, {{0, 0}}, "stone", 1700000000);
    const TileAnswer a = render(request(0, 0, 4));
    ASSERT_TRUE(a.tile);
    fs::remove(region(0, 0));  // no source any more: the cached tile is stale
    const TileAnswer b = render(request(0, 0, 4));
    EXPECT_FALSE(b.failed);
    EXPECT_FALSE(b.tile);
    // A stale cached file whose source is gone is removed, not served.
    EXPECT_FALSE(fs::exists(a.tile->path));
}

TEST_F(TileRendering, RefusedDimensionsCreateNothing) {
    write_region(0, 0, {{0, 0}}, "stone", 1700000000);
    // Another dimension, paths with separators, and the empty text are each refused alike: no
    // failure and no tile.
    for (const char* dim : {"the_nether", "../x", "end/x", ""}) {
        auto r = request(0, 0, 4);
        r.dimension = dim;
        const TileAnswer a = render(r);
        EXPECT_FALSE(a.failed);
        EXPECT_FALSE(a.tile) << dim;
    }
    // Refusal comes before any cache folder is made.
    EXPECT_TRUE(fs::is_empty(cache.path()));
}

TEST_F(TileRendering, AFileThatCannotBeWrittenIsAnError) {
    write_region(0, 0, {{0, 0}}, "stone", 1700000000);
    // A regular file where the world's cache folder belongs keeps it from being created.
    std::ofstream(cache / world_cache_key(world.path().string())) << "a file where the folder should be";
    const TileAnswer a = render(request(0, 0, 4));
    EXPECT_TRUE(a.failed);
    ASSERT_TRUE(a.error);
    // The error names the cause, and the permit is still released.
    EXPECT_NE(a.error->find("tile not cached"), std::string::npos);
    EXPECT_EQ(semaphore.available(), 4);
}

TEST_F(TileRendering, EditionTextsOtherThanBedrockAreJava) {
    write_region(0, 0, {{0, 0}}, "stone", 1700000000);
    // Matching is exact: only "bedrock" selects Bedrock, so "Bedrock" renders as Java. The cache
    // is cleared each round so every spelling really renders.
    for (const char* edition : {"Java", "JAVA", "", "Bedrock"}) {
        fs::remove_all(cache.path() / world_cache_key(world.path().string()));
        const TileAnswer a = render(request(0, 0, 4, edition));
        EXPECT_TRUE(a.tile) << edition;
    }
    EXPECT_EQ(bedrock.opens, 0);
}

TEST_F(TileRendering, BedrockTilesNeedTheWorldsOpenDatabase) {
    fs::create_directories(world / "db");
    std::ofstream(world / "db" / "000001.ldb") << "t";
    set_mtime(world / "db" / "000001.ldb", 1700000500);
    // The fake Bedrock reader returns this chunk at (0, 0). The world's single database file sets
    // the source time.
    bedrock.reader.chunks[{0, 0}] = test::uniform_chunk("grass_block", 64, "");

    // the database does not open: the open's error, never an empty tile
    const TileAnswer closed = render(request(0, 0, 4, "bedrock"));
    EXPECT_TRUE(closed.failed);
    EXPECT_FALSE(closed.tile);
    EXPECT_EQ(closed.error, "LevelDB open failed: Corruption: CURRENT points to a non-existent file");
    EXPECT_EQ(bedrock.opens, 1);

    bedrock.open_for = world.path().string();
    const TileAnswer a = render(request(0, 0, 4, "bedrock"));
    ASSERT_TRUE(a.tile);
    // The tile's time is that of the newest counted database file.
    EXPECT_EQ(a.tile->mtime, 1700000500u);
    const TileAnswer cached = render(request(0, 0, 4, "bedrock"));
    ASSERT_TRUE(cached.tile);
    // Served from the cache at the same path.
    EXPECT_EQ(cached.tile->path, a.tile->path);

    // The game writes its changes to the log first: a write to the log alone makes the tile
    // stale, and so does a newer table; LevelDB's info log and LOCK do not.
    std::ofstream(world / "db" / "000002.log") << "l";
    set_mtime(world / "db" / "000002.log", 1700000900);
    EXPECT_EQ(render(request(0, 0, 4, "bedrock")).tile->mtime, 1700000900u);
    std::ofstream(world / "db" / "000003.ldb") << "t";
    set_mtime(world / "db" / "000003.ldb", 1700000950);
    EXPECT_EQ(render(request(0, 0, 4, "bedrock")).tile->mtime, 1700000950u);
    for (const char* name : {"LOG", "LOCK"}) {
        std::ofstream(world / "db" / name) << "x";
        set_mtime(world / "db" / name, 1700001000);
    }
    // LOG and LOCK are newer, yet the time stays at the newest table: they are not counted.
    EXPECT_EQ(render(request(0, 0, 4, "bedrock")).tile->mtime, 1700000950u);

    // With another world open, reader_for gives no reader for this one, so no tile comes back.
    bedrock.open_for = "another world";
    bedrock.open_world_path = "another world";
    EXPECT_FALSE(render(request(0, 0, 4, "bedrock")).tile);
    EXPECT_EQ(semaphore.available(), 4);
}

TEST(SourceTimes, BedrockDatabaseFiles) {
    test::TempDir world;
    // No database folder gives time 0, as does an empty one.
    EXPECT_EQ(bedrock_db_mtime(world.path()), 0u);  // no db folder
    fs::create_directories(world / "db");
    EXPECT_EQ(bedrock_db_mtime(world.path()), 0u);  // an empty one
    // Each file added in turn, the newest of every file that counts so far.
    struct Case {
        const char* name;
        time_t mtime;
        uint64_t newest;
    } const cases[] = {
        {"LOCK", 1700009000, 0},     // the game's lock
        {"LOG", 1700009000, 0},      // LevelDB's info log
        {"LOG.old", 1700009000, 0},  // and the one before it
        {"000005.log", 1600000000, 1600000000},  // the write-ahead log: changes land here first
        {"MANIFEST-000004", 1600000001, 1600000001},
        {"x.ldb", 1600000002, 1600000002},
        {"CURRENT", 1600000003, 1600000003},
        {"CURRENT.bak", 1600000004, 1600000004},
        {"y.ldb", -5, 1600000004},  // before 1970: passed over
    };
    // Files accumulate, so each expected value is the newest counted time so far. The pre-1970
    // y.ldb leaves it at CURRENT.bak's time.
    for (const Case& c : cases) {
        std::ofstream(world / "db" / c.name) << "x";
        set_mtime(world / "db" / c.name, c.mtime);
        EXPECT_EQ(bedrock_db_mtime(world.path()), c.newest) << c.name;
    }
    fs::create_directories(world / "db" / "lost");  // a folder is no file of the database
    set_mtime(world / "db" / "lost", 1700009000);
    // A folder's time is ignored even when it is the newest.
    EXPECT_EQ(bedrock_db_mtime(world.path()), 1600000004u);
    // tile_source_mtime of a Bedrock tile counts the same files, wherever the tile lies
    test::FakeJavaReader reader;
    // Tile (40, 0) at zoom 4 is far from any region, yet it gets the database's time.
    EXPECT_EQ(tile_source_mtime(reader, world.path().string(), "bedrock", "overworld", 40, 0, 4).value(), 1600000004u);
}

TEST(SourceTimes, JavaRegionsPerRegion) {
    test::TempDir world;
    test::FakeJavaReader reader;
    // A rectangle with max_cx below min_cx gives 0 without looking up any region.
    EXPECT_EQ(java_regions_mtime(reader, world.path().string(), "overworld", ChunkRect{5, 4, 0, 0}), 0u);
    EXPECT_EQ(reader.region_lookups, 0);
    test::FakeRegionBuilder rb;
    rb.write(world / "region/r.0.0.mca");
    rb.write(world / "region/r.-1.0.mca");
    set_mtime(world / "region/r.0.0.mca", 1700000000);
    set_mtime(world / "region/r.-1.0.mca", 1700000050);
    // Chunks 0..31 lie in region 0 alone, so the newer r.-1.0 does not count.
    EXPECT_EQ(java_regions_mtime(reader, world.path().string(), "overworld", ChunkRect{0, 31, 0, 31}), 1700000000u);
    // Chunks -32..31 reach regions -1 and 0 on x and 0..1 on z; the newest existing file wins.
    EXPECT_EQ(java_regions_mtime(reader, world.path().string(), "overworld", ChunkRect{-32, 31, 0, 40}), 1700000050u);
    // Regions 2 and 3 have no files, so the time is 0.
    EXPECT_EQ(java_regions_mtime(reader, world.path().string(), "overworld", ChunkRect{64, 100, 0, 0}), 0u);
    // a zoom -2 tile: 16 x 16 regions, one lookup each
    reader.region_lookups = 0;
    java_regions_mtime(reader, world.path().string(), "overworld", tile_geometry(0, 0, -2).chunks);
    // A zoom -2 tile is 8192 blocks, 512 chunks, 16 regions a side: 16 x 16 = 256 lookups, whether
    // the files exist or not.
    EXPECT_EQ(reader.region_lookups, 256);
    // tile_source_mtime: Bedrock ignores the position, Java looks at the tile's regions
    EXPECT_EQ(tile_source_mtime(reader, world.path().string(), "java", "overworld", 0, 0, 4).value(), 1700000000u);
    // Tile -1 at zoom 4 covers chunks -8..-1, which lie in region -1.
    EXPECT_EQ(tile_source_mtime(reader, world.path().string(), "java", "overworld", -1, 0, 4).value(), 1700000050u);
    // Tile 40 at zoom 4 starts at chunk 320, in region 10, where no file exists.
    EXPECT_EQ(tile_source_mtime(reader, world.path().string(), "java", "overworld", 40, 0, 4).value(), 0u);
    EXPECT_EQ(tile_source_mtime(reader, world.path().string(), "bedrock", "overworld", 40, 0, 4).value(), 0u);
}

// Runs a shell command. A nonzero status fails the test and shows the command.
void run_line(const std::string& line) { ASSERT_EQ(std::system(line.c_str()), 0) << line; }

// Puts a copy of `path` made with cp -a (times kept) in its place: the same names, sizes and
// times, other files.
void replace_by_copy(const fs::path& path) {
    const std::string p = path.string();
    // Copies to a sibling, removes the original and renames the copy into place. The path then
    // holds new files with the old names, sizes and times.
    run_line("cp -a '" + p + "' '" + p + ".copy' && rm -r '" + p + "' && mv '" + p + ".copy' '" + p + "'");
}

TEST(SourceTimes, TheSourceIdentityFollowsTheFilesNotOnlyTheirTimes) {
    test::TempDir world;
    test::FakeJavaReader reader;
    test::FakeRegionBuilder().write(world / "region/r.0.0.mca");
    set_mtime(world / "region/r.0.0.mca", 1700000000);
    fs::create_directories(world / "db");
    for (const char* name : {"CURRENT", "MANIFEST-000004", "000005.ldb"}) {
        std::ofstream(world / "db" / name) << name;
        set_mtime(world / "db" / name, 1700000100);
    }
    const std::string w = world.path().string();
    // Each case has a source getter, the path to replace, and the time it must report both before
    // and after the replacement.
    struct Case {
        const char* name;
        std::function<TileSource()> source;
        fs::path replaced;
        uint64_t mtime;
    } const cases[] = {
        {"java region file", [&] { return java_regions_source(reader, w, "overworld", ChunkRect{0, 31, 0, 31}); },
         world / "region/r.0.0.mca", 1700000000},
        {"bedrock database folder", [&] { return bedrock_tile_source(world.path()); }, world / "db", 1700000100},
    };
    for (const Case& c : cases) {
        const TileSource before = c.source();
        EXPECT_EQ(before.mtime, c.mtime) << c.name;
        // Asking twice with nothing changed gives the same identity.
        EXPECT_EQ(c.source().identity, before.identity) << c.name << ": the same files";
        replace_by_copy(c.replaced);
        const TileSource after = c.source();
        EXPECT_EQ(after.mtime, c.mtime) << c.name;
        // Same time but a different identity: the copy counts as another source.
        EXPECT_NE(after.identity, before.identity) << c.name;
    }
    // The write-ahead log is part of a Bedrock tile's source: every write to it (one that keeps
    // the file's second included) is another source. LevelDB's info logs and LOCK are not.
    struct Write {
        const char* file;
        bool another_source;
    } const writes[] = {{"000006.log", true}, {"000006.log", true}, {"LOG", false}, {"LOG.old", false}, {"LOCK", false}};
    for (const Write& w : writes) {
        const TileSource before = bedrock_tile_source(world.path());
        std::ofstream(world / "db" / w.file, std::ios::app) << "record";
        const TileSource after = bedrock_tile_source(world.path());
        EXPECT_EQ(after.identity != before.identity, w.another_source) << w.file;
    }
}

TEST(TileSourceFiles, AWorldFolderReplacedWithItsTimesKeptRendersTheNewWorld) {
    const fs::path fixtures = fs::path(QM_SHARED_DIR) / "fixtures" / "java";
    test::TempDir dir;
    const fs::path c = dir / "C";
    run_line("cp -a '" + (fixtures / "1.18.1-default").string() + "' '" + c.string() + "'");
    const JavaChunkReader& reader = java_world_chunk_reader();
    TileRequest r;
    r.world_dir = c.string();
    r.edition = "java";
    r.dimension = "overworld";
    r.zoom = 2;  // one region: (0, 0)
    // Gives the decoded pixels of the tile, or an empty vector if any step failed, after flagging
    // a missing tile.
    auto pixels = [](const JavaAttempt& a) {
        EXPECT_TRUE(a.tile);
        const auto png = a.tile ? read_whole_file(a.tile->path) : std::nullopt;
        const auto image = png ? decode_png_rgba(*png) : std::nullopt;
        return image ? image->rgba : std::vector<uint8_t>{};
    };
    // Renders tile (0, 0) directly through the Java task into dir/cache.
    const JavaAttempt a = render_java_tile_task(reader, dir / "cache", r, false);
    const auto a_pixels = pixels(a);
    // As long as the files are the same, the cached tile is served.
    const auto cached = read_whole_file(a.tile->path);
    ASSERT_TRUE(cached);
    // The cached tile is fresh against the region's current time and identity.
    EXPECT_TRUE(cached_tile_is_fresh(*cached, tile_geometry(0, 0, 2).chunks, [&](const ChunkRect& rect) {
                    return java_regions_source(reader, r.world_dir, r.dimension, rect);
                }).fresh);

    // Another world copied into the folder, its region file given the old one's times.
    fs::rename(c, dir / "A");
    run_line("cp -a '" + (fixtures / "1.17.1-default").string() + "' '" + c.string() + "'");
    // touch -r puts the old region file's times on the new one, so only the identity can tell the
    // files apart.
    run_line("touch -r '" + (dir / "A/region/r.0.0.mca").string() + "' '" + (c / "region/r.0.0.mca").string() + "'");
    const JavaAttempt b = render_java_tile_task(reader, dir / "cache", r, false);
    const JavaAttempt fresh = render_java_tile_task(reader, dir / "fresh-cache", r, false);
    ASSERT_TRUE(b.tile && fresh.tile);
    // The time matches the old tile, so a time check alone would have served it.
    EXPECT_EQ(b.tile->mtime, a.tile->mtime);
    EXPECT_NE(pixels(fresh), a_pixels);
    // The render into the old cache matches a clean render of the new world, and that render
    // differs from the old pixels, so the old tile was treated as stale.
    EXPECT_EQ(pixels(b), pixels(fresh));
}

}  // namespace
}  // namespace qm

namespace qm::tile_renderer_test {

namespace fs = std::filesystem;

TEST(SourceTimes, ARegionFileRewrittenInPlaceWithItsSizeAndTimesKeptIsAnotherSource) {
    test::TempDir world;
    test::FakeJavaReader reader;
    const fs::path file = world / "region/r.0.0.mca";
    test::FakeRegionBuilder().write(file);
    const std::string w = world.path().string();
    // Taken before the first four bytes are overwritten in place.
    const TileSource before = java_regions_source(reader, w, "overworld", ChunkRect{0, 31, 0, 31});

    struct stat old {};
    ASSERT_EQ(::stat(file.c_str(), &old), 0);
    {
        std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(0);
        f.write("\0\0\0\0", 4);  // chunk (0, 0) no longer listed
    }
    // The times set back until the change time has moved on (the clock may be coarse).
    const timespec times[2] = {old.st_atim, old.st_mtim};
    struct stat now {};
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        ASSERT_EQ(::stat(file.c_str(), &now), 0);
        if (now.st_ctim.tv_sec != old.st_ctim.tv_sec || now.st_ctim.tv_nsec != old.st_ctim.tv_nsec) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Same inode, size and modification time, and the source time below is the same too.
    ASSERT_EQ(now.st_ino, old.st_ino);
    ASSERT_EQ(now.st_size, old.st_size);
    ASSERT_EQ(now.st_mtim.tv_nsec, old.st_mtim.tv_nsec);
    const TileSource after = java_regions_source(reader, w, "overworld", ChunkRect{0, 31, 0, 31});
    EXPECT_EQ(after.mtime, before.mtime);
    // Yet the identity differs, so it reflects more than inode, size and modification time.
    EXPECT_NE(after.identity, before.identity);
}

}  // namespace qm::tile_renderer_test
