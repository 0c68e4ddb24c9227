// Commands against the inputs that make them slow or that they cannot serve: the dispatching
// thread keeps answering while a synchronous command works on its worst input, and refused
// inputs answer an error that says why instead of a value that looks like success.
#include <gtest/gtest.h>
#include <zlib.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include <climits>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include "../support/command_test.h"
#include "../support/temp_dir.h"
#include "shell/command_table.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

// Generous bounds: the machine running the tests is shared and loaded.
constexpr auto kWatchdogBound = 30s;
// A synchronous command on its worst input must answer within this; the shorter watchdog bound is
// for the O(1) slime test, which only has to get through the dispatching thread.
constexpr auto kCommandBound = 180s;

// The command fixture with a dispatching thread of its own, as the window's event loop is.
class DispatchingThread : public test::CommandTest {
protected:
    asio::io_context loop;
    // The work guard keeps run() from returning while no handler is queued; without it the thread
    // could start, find the loop empty and end before the first post arrives.
    asio::executor_work_guard<asio::io_context::executor_type> keep{loop.get_executor()};
    // Declared after the loop and its guard, so both exist before the thread starts running the
    // loop.
    std::thread thread{[this] { loop.run(); }};
    test::TempDir dir;

    // Resetting the guard lets run() return once the queued handlers are done, and the join waits
    // for that; a std::thread that is still joinable when destroyed calls std::terminate.
    ~DispatchingThread() override {
        keep.reset();
        thread.join();
    }

    // Submits a call on the dispatching thread; the fixture's TearDown waits for its reply
    // while that thread still runs.
    std::shared_future<Reply> submit(const std::string& name, json args) {
        // The request and its future are made on the calling thread, so the future exists before
        // the post; only submit_command runs on the loop, as it would on a window's event loop.
        auto [request, future] = tracked(name, std::move(args));
        asio::post(loop, [this, request = std::move(request)]() mutable { submit_command(ctx, std::move(request)); });
        return future;
    }

    // The slime test of the hover bar: O(1), answered where it is dispatched.
    std::shared_future<Reply> watchdog() {
        // Seed 0, chunk 2,2: the test expects true here, so a missing or wrong answer from the
        // dispatching thread shows.
        return submit("is_slime_chunk", {{"seedLow", 0}, {"seedHigh", 0}, {"cx", 2}, {"cz", 2}});
    }
};

// Waits at most `within`; with zero it only looks whether the reply is already in.
bool answered(const std::shared_future<Reply>& f, std::chrono::seconds within) {
    return f.wait_for(within) == std::future_status::ready;
}

// A string payload is taken without its JSON quotes; any other payload goes through value_text().
std::string text(const Reply& r) { return r.payload.is_string() ? r.payload.get<std::string>() : r.value_text(); }

// A gzip stream of `size` zero bytes.
std::vector<uint8_t> gzip_of_zeros(size_t size) {
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream z{};
    // windowBits 31 is 15 plus 16, which asks deflate for a gzip header and trailer instead of a
    // zlib wrapper; level 9 and memLevel 9 squeeze the zeros as far as deflate can.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY), Z_OK);
    // One MiB of zeros is fed again and again, so the input never needs `size` bytes of memory.
    std::vector<uint8_t> zeros(1 << 20, 0), out;
    std::vector<uint8_t> buf(1 << 16);
    size_t left = size;
    int flush = Z_NO_FLUSH;
    do {
        const size_t n = std::min(left, zeros.size());
        left -= n;
        // Z_FINISH goes with the last piece only; for 64 MiB plus 4096 bytes there are 65 pieces,
        // 64 full ones and a last one of 4096 bytes.
        flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = zeros.data();
        z.avail_in = static_cast<uInt>(n);
        // Drains output until deflate leaves room in buf, which means it has taken all of this
        // piece's input (or, after Z_FINISH, written the whole stream).
        do {
            z.next_out = buf.data();
            z.avail_out = static_cast<uInt>(buf.size());
            deflate(&z, flush);
            // Appends only the bytes written this round: the buffer's size minus what deflate left
            // free.
            out.insert(out.end(), buf.data(), buf.data() + (buf.size() - z.avail_out));
        } while (z.avail_out == 0);
    } while (flush != Z_FINISH);
    deflateEnd(&z);
    return out;
}

// One synchronous command against its worst input. `blocked`: the world watch is held by
// someone else meanwhile (the test), so the command must wait for it, off the dispatching
// thread.
struct WorstInput {
    const char* name;
    const char* command;
    // Builds the command's arguments, writing any files it needs under the test's folder or
    // filling the app state first.
    json (*args)(const fs::path& dir, AppState& state);
    // Runs once the reply is in and checks it against the folder and state that `args` prepared.
    void (*check)(const Reply& reply, const fs::path& dir, AppState& state);
    bool blocked = false;
};

// Each entry becomes one instance of WatchdogAnswersMeanwhile, shown under its `name`.
const WorstInput kWorstInputs[] = {
    {"ReadLevelDatThatInflatesPastTheCap", "read_level_dat",
     [](const fs::path& dir, AppState&) {
         // The stream inflates to 64 MiB plus 4096 bytes while the file on disk stays small; the
         // reply must be an error that names level.dat.
         test::write_file(dir / "bomb" / "level.dat", gzip_of_zeros((size_t{64} << 20) + 4096));
         return json{{"path", (dir / "bomb" / "level.dat").string()}};
     },
     [](const Reply& r, const fs::path&, AppState&) {
         EXPECT_FALSE(r.ok);
         EXPECT_NE(text(r).find("level.dat"), std::string::npos) << text(r);
     }},
    {"ReadLevelDatOfAFolder", "read_level_dat",
     [](const fs::path& dir, AppState&) {
         // A folder named level.dat: the reply must say it is a folder, in exactly the text
         // checked below.
         fs::create_directories(dir / "w" / "level.dat");
         return json{{"path", (dir / "w" / "level.dat").string()}};
     },
     [](const Reply& r, const fs::path& dir, AppState&) {
         EXPECT_FALSE(r.ok);
         EXPECT_EQ(text(r), (dir / "w" / "level.dat").string() + " is a folder, not a level.dat file");
     }},
    {"ListRegionsOfTenThousandRegionFiles", "list_regions",
     [](const fs::path& dir, AppState&) {
         fs::create_directories(dir / "big" / "region");
         std::ofstream(dir / "big" / "level.dat") << "x";
         for (int i = 0; i < 10000; ++i) {
             // i % 100 and i / 100 each run 0..99, so all 10000 names differ; i = 4321 gives
             // r.21.43.mca.
             std::ofstream(dir / "big" / "region" / ("r." + std::to_string(i % 100) + "." + std::to_string(i / 100) + ".mca")) << "abcd";
         }
         return json{{"worldDir", (dir / "big").string()}, {"edition", "java"}, {"dimension", "overworld"}};
     },
     [](const Reply& r, const fs::path&, AppState&) {
         ASSERT_TRUE(r.ok) << text(r);
         // One entry per file, though each holds only four bytes and no real region.
         EXPECT_EQ(r.payload.size(), 10000u);
     }},
    {"TileSourceMtimeAtZoomMinusTen", "tile_source_mtime",
     [](const fs::path& dir, AppState&) {
         std::ofstream(dir / "level.dat") << "x";
         return json{{"worldDir", dir.string()}, {"edition", "java"}, {"dimension", "overworld"},
                     {"tileX", -1}, {"tileY", -1}, {"zoom", -10}};
     },
     [](const Reply& r, const fs::path&, AppState&) {
         EXPECT_FALSE(r.ok);
         // The refusal names both the requested zoom and the lowest one allowed.
         EXPECT_EQ(text(r), "zoom -10 is below the lowest surface tile zoom -2");
     }},
    {"TileSourceMtimeAtTheLowestZoomInt", "tile_source_mtime",
     [](const fs::path& dir, AppState&) {
         std::ofstream(dir / "level.dat") << "x";
         return json{{"worldDir", dir.string()}, {"edition", "java"}, {"dimension", "overworld"},
                     {"tileX", 0}, {"tileY", 0}, {"zoom", INT32_MIN}};
     },
     [](const Reply& r, const fs::path&, AppState&) {
         EXPECT_FALSE(r.ok);
         // INT32_MIN meets the same check, with its value printed in full.
         EXPECT_EQ(text(r), "zoom -2147483648 is below the lowest surface tile zoom -2");
     }},
    {"TileSourceMtimeAtTheLowestSurfaceZoom", "tile_source_mtime",
     [](const fs::path& dir, AppState&) {
         fs::create_directories(dir / "w" / "region");
         std::ofstream(dir / "w" / "level.dat") << "x";
         // The world's only region file, so a nonzero answer can come only from it.
         std::ofstream(dir / "w" / "region" / "r.15.15.mca") << "x";
         return json{{"worldDir", (dir / "w").string()}, {"edition", "java"}, {"dimension", "overworld"},
                     {"tileX", 0}, {"tileY", 0}, {"zoom", -2}};
     },
     [](const Reply& r, const fs::path&, AppState&) {
         ASSERT_TRUE(r.ok) << text(r);
         EXPECT_GT(r.payload.get<uint64_t>(), 0u);  // region 15,15 is the tile's last one
     }},
    {"SlimeChunksOverTwoMillionChunks", "get_slime_chunks",
     [](const fs::path&, AppState&) {
         // Inclusive bounds: -1024..1023 by -512..511 is 2048 by 1024 chunks.
         return json{{"seedLow", 0}, {"seedHigh", 0}, {"cx0", -1024}, {"cz0", -512}, {"cx1", 1023}, {"cz1", 511}};
     },
     [](const Reply& r, const fs::path&, AppState&) {
         ASSERT_TRUE(r.ok) << text(r);
         // One value per chunk, 2048 * 1024 = 2097152, below the 16777216-chunk cap tested further
         // down.
         EXPECT_EQ(r.value_json().size(), 2048u * 1024u);
     }},
    {"InvalidateMarkerCacheWithAHundredThousandRegions", "invalidate_marker_cache",
     [](const fs::path&, AppState& state) {
         // 50000 cached entries at x = 0..49999, z = 0.
         for (int i = 0; i < 50000; ++i) {
             state.poi_cache.insert({"/w", "overworld", i, 0}, std::make_shared<std::vector<PoiRecord>>());
         }
         json regions = json::array();
         // Even x from 0 to 99998: the 25000 even ones below 50000 hit cached entries, the rest
         // match nothing.
         for (int i = 0; i < 100000; i += 2) regions.push_back({i, 0});
         // z = 7 was never cached, so these 50000 regions remove nothing.
         for (int i = 0; i < 50000; ++i) regions.push_back({i, 7});
         return json{{"worldDir", "/w"}, {"dimension", "overworld"}, {"regions", regions}};
     },
     [](const Reply& r, const fs::path&, AppState& state) {
         ASSERT_TRUE(r.ok) << text(r);
         // 50000 cached minus the 25000 even x removed leaves the odd ones: x = 1 stays, x = 2 is
         // gone.
         EXPECT_EQ(state.poi_cache.size(), 25000u);
         EXPECT_TRUE(state.poi_cache.get({"/w", "overworld", 1, 0}));
         EXPECT_FALSE(state.poi_cache.get({"/w", "overworld", 2, 0}));
     }},
    {"InvalidateMcaTilesOfAHundredThousandRegions", "invalidate_mca_tiles",
     [](const fs::path& dir, AppState&) {
         json regions = json::array();
         // i % 400 - 200 spans -200..199 and i / 400 - 125 spans -125..124, so the 100000 pairs
         // are 400 by 250 distinct regions.
         for (int i = 0; i < 100000; ++i) regions.push_back({i % 400 - 200, i / 400 - 125});
         return json{{"worldDir", dir.string()}, {"regions", regions}};
     },
     [](const Reply& r, const fs::path&, AppState&) { EXPECT_TRUE(r.ok) << text(r); }},
    {"WatchWorldWhileTheWatchIsBusy", "watch_world",
     [](const fs::path& dir, AppState&) {
         std::ofstream(dir / "level.dat") << "x";
         return json{{"levelDatPath", (dir / "level.dat").string()}};
     },
     [](const Reply& r, const fs::path&, AppState& state) {
         ASSERT_TRUE(r.ok) << text(r);
         // The check takes the watch lock itself, after the test let it go, and stops the flush
         // thread watch_world started, so nothing runs on past the test.
         WatchLock lock(state.watch.mutex);
         EXPECT_TRUE(state.watch.flush_thread);
         stop_world_watch(state.watch, lock);
     },
     true},
    {"UnwatchWorldWhileTheWatchIsBusy", "unwatch_world", [](const fs::path&, AppState&) { return json::object(); },
     [](const Reply& r, const fs::path&, AppState&) {
         EXPECT_TRUE(r.ok);
         EXPECT_TRUE(r.payload.is_null());
     },
     true},
};

// A fixture with its own dispatching thread, parameterised by one entry of kWorstInputs.
class SyncCommandWorstInput : public DispatchingThread, public ::testing::WithParamInterface<WorstInput> {};

TEST_P(SyncCommandWorstInput, WatchdogAnswersMeanwhile) {
    const WorstInput& c = GetParam();
    // The command must be in the table and still marked Sync, since the test is about a Sync
    // command not holding up the dispatching thread.
    const CommandDef* def = find_command(c.command);
    ASSERT_TRUE(def);
    EXPECT_EQ(def->mode, Mode::Sync);  // its mode on the wire stays

    json args = c.args(dir.path(), state);
    // Deferred, so only the blocked cases take the watch lock, and only after the args were built.
    std::unique_lock busy(state.watch.mutex, std::defer_lock);
    if (c.blocked) busy.lock();
    // The slow command is posted first, so the watchdog queues behind it on the same loop; the
    // watchdog answering shows the slow body no longer occupies the dispatching thread.
    auto slow = submit(c.command, std::move(args));
    auto dog = watchdog();
    ASSERT_TRUE(answered(dog, kWatchdogBound)) << "the dispatching thread stopped answering";
    EXPECT_TRUE(dog.get().payload.get<bool>());
    if (c.blocked) {
        EXPECT_FALSE(answered(slow, 0s)) << "answered without the lock it needs";
        busy.unlock();
    }
    // Only once the reply is in does the entry's check run on it.
    ASSERT_TRUE(answered(slow, kCommandBound)) << c.command << " did not answer";
    c.check(slow.get(), dir.path(), state);
}

// Each instance is named after its entry's `name`.
INSTANTIATE_TEST_SUITE_P(Commands, SyncCommandWorstInput, ::testing::ValuesIn(kWorstInputs),
                         [](const auto& info) { return std::string(info.param.name); });

// list_regions is sent without `dimension`; the whole text is compared, so it must name both the
// key and the command exactly as shown.
TEST_F(DispatchingThread, ArgumentErrorsOfOffThreadCommandsAnswerBeforeAnyWork) {
    // Bound on the dispatching thread: the missing key is reported without a body running.
    Reply r = call("list_regions", {{"worldDir", dir.path().string()}, {"edition", "java"}});
    EXPECT_EQ(text(r), "invalid args `dimension` for command `list_regions`: command list_regions missing required "
                       "key dimension");
}

TEST_F(DispatchingThread, FarOutRenderTilesAreRefusedAndHoldNoPermit) {
    // A world of either edition (whose database is never opened here): the region folder keeps it
    // a Java world too.
    std::ofstream(dir / "level.dat") << "x";
    fs::create_directories(dir / "db");
    fs::create_directories(dir / "region");
    std::vector<std::shared_future<Reply>> tiles;
    // Six far-out tiles alternating edition: odd i asks for bedrock, even i for java.
    for (int i = 0; i < 6; ++i) {
        tiles.push_back(submit("render_tile", {{"worldDir", dir.path().string()}, {"edition", i % 2 ? "bedrock" : "java"},
                                               {"dimension", "overworld"}, {"tileX", 0}, {"tileY", 0}, {"zoom", -20},
                                               {"hideWater", false}, {"caveY", nullptr}, {"caveScanLow", -40},
                                               {"caveScanHigh", 40}}));
    }
    for (auto& t : tiles) {
        ASSERT_TRUE(answered(t, kCommandBound));
        EXPECT_FALSE(t.get().ok);
        EXPECT_EQ(text(t.get()), "zoom -20 is below the lowest surface tile zoom -2");
    }
    // All four permits are free again after the six refusals, so no refused tile kept one.
    EXPECT_EQ(state.tile_semaphore.available(), 4);
    // A tile at the page's own zoom still renders (nothing to draw in an empty world: null).
    auto ok = submit("render_tile", {{"worldDir", dir.path().string()}, {"edition", "java"}, {"dimension", "overworld"},
                                     {"tileX", 0}, {"tileY", 0}, {"zoom", 3}, {"hideWater", false}, {"caveY", nullptr},
                                     {"caveScanLow", -40}, {"caveScanHigh", 40}});
    ASSERT_TRUE(answered(ok, kCommandBound));
    EXPECT_TRUE(ok.get().ok) << text(ok.get());
}

// A copy of the small Bedrock fixture whose manifest is garbage: every command of the world
// answers LevelDB's error instead of an empty map.
TEST_F(DispatchingThread, BedrockWorldWhoseDatabaseCannotOpenAnswersItsError) {
    const fs::path world = dir / "bedrock";
    fs::copy(fs::path(QM_SHARED_DIR) / "fixtures" / "bedrock" / "1.16.100-example", world, fs::copy_options::recursive);
    // Owner write is added to every copied entry before one of the files is overwritten.
    for (auto& e : fs::recursive_directory_iterator(world)) {
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    }
    // 2048 copies of one fill byte replace the manifest, so LevelDB cannot open the database.
    test::write_file(world / "db" / "MANIFEST-000022", std::vector<uint8_t>(2048, 0x5a));
    state.db_cache.shadow_root = dir / "shadows";

    Reply summary = call("read_level_dat", {{"path", (world / "level.dat").string()}});
    ASSERT_FALSE(summary.ok);
    const std::string error = text(summary);
    // Only the prefix is fixed; the rest is LevelDB's own message, which the later commands must
    // repeat word for word.
    EXPECT_EQ(error.rfind("LevelDB open failed: ", 0), 0u) << error;

    const json w = {{"worldDir", world.string()}, {"edition", "bedrock"}, {"dimension", "overworld"}};
    Reply regions = call("list_regions", w);
    EXPECT_FALSE(regions.ok);
    EXPECT_EQ(text(regions), error);

    json tile = w;
    tile.update({{"tileX", 0}, {"tileY", 0}, {"zoom", 4}, {"hideWater", false}, {"caveY", nullptr},
                 {"caveScanLow", -40}, {"caveScanHigh", 40}});
    Reply rendered = call("render_tile", tile);
    EXPECT_FALSE(rendered.ok);
    EXPECT_EQ(text(rendered), error);
}

TEST_F(DispatchingThread, LevelDatBesideADatabaseFolderWithoutCurrentSaysItWasReadAsJava) {
    const fs::path world = dir / "half-bedrock";
    fs::copy(fs::path(QM_SHARED_DIR) / "fixtures" / "bedrock" / "1.16.100-example", world, fs::copy_options::recursive);
    for (auto& e : fs::recursive_directory_iterator(world)) {
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    }
    // Without CURRENT the db folder is not taken for a Bedrock database, so level.dat is read as
    // Java and fails, and the error must say why it was read that way.
    fs::remove(world / "db" / "CURRENT");
    Reply r = call("read_level_dat", {{"path", (world / "level.dat").string()}});
    ASSERT_FALSE(r.ok);
    EXPECT_NE(text(r).find("(read as a Java world: " + (world / "db" / "CURRENT").string() +
                           " does not exist, so this is no Bedrock world)"),
              std::string::npos)
        << text(r);
}

// A request past one of the caps that bound an answer is refused at once with an error that
// names the cap, before any work; the largest request within the cap is answered.
struct PastACap {
    const char* name;
    const char* command;
    json args;
    std::string cap;  // empty: answered
};

// Inclusive bounds from 0: slime_rect(4095, 4095) is 4096 * 4096 = 16777216 chunks, exactly the
// cap, and slime_rect(4095, 4096) is one row of 4096 past it.
json slime_rect(int cx1, int cz1) {
    return {{"seedLow", 3}, {"seedHigh", 0}, {"cx0", 0}, {"cz0", 0}, {"cx1", cx1}, {"cz1", cz1}};
}
// w by h cells: 4096 * 2048 = 8388608 is the cap, and 2049 rows is one row past it.
json height_rect(int w, int h) {
    return {{"slot", 0},  {"seedLow", 1}, {"seedHigh", 0}, {"dimension", -1}, {"worldFlags", 0}, {"mcVersion", 35},
            {"x", -7},    {"z", 3},       {"w", w},        {"h", h}};
}
// Bounds in blocks; the strip case keeps one axis a single block deep, so its cap is passed along
// the other axis alone.
json structure_rect(int bx0, int bz0, int bx1, int bz1) {
    return {{"seedLow", 9}, {"seedHigh", 0}, {"mcVersion", 35}, {"dimension", "overworld"}, {"worldFlags", 0},
            {"bx0", bx0},   {"bz0", bz0},    {"bx1", bx1},      {"bz1", bz1},               {"enabled", {"village"}}};
}

class CappedRequests : public test::CommandTest, public ::testing::WithParamInterface<PastACap> {
protected:
    test::TempDir cache;
    // The caller's XDG_CACHE_HOME, put back in TearDown.
    std::optional<std::string> old_home;

    void SetUp() override {
        // The structure search's cache, should a refused request get that far.
        if (const char* v = std::getenv("XDG_CACHE_HOME")) old_home = v;
        ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    }
    void TearDown() override {
        CommandTest::TearDown();  // a search uses the cache folder until it ends
        if (old_home) ::setenv("XDG_CACHE_HOME", old_home->c_str(), 1);
        else ::unsetenv("XDG_CACHE_HOME");
    }
};

TEST_P(CappedRequests, AreRefusedAtOnceNamingTheCap) {
    const PastACap& c = GetParam();
    json args = c.args;
    // Height requests need a generator slot: one is set up and its number replaces the 0 in the
    // arguments.
    if (args.contains("slot")) {
        Reply slot = call("zadidiva_setup_generator",
                          {{"seedLow", 1}, {"seedHigh", 0}, {"mcVersion", 35}, {"dimension", -1}, {"flags", 0}});
        ASSERT_TRUE(slot.ok);
        args["slot"] = slot.payload;
    }
    // Timed around the call, so a refusal that arrives only after working is caught by the
    // ten-second check below.
    const auto start = std::chrono::steady_clock::now();
    Reply r = call(c.command, args, kCommandBound);
    const auto took = std::chrono::steady_clock::now() - start;
    if (c.cap.empty()) {
        EXPECT_TRUE(r.ok) << text(r);
        return;
    }
    ASSERT_FALSE(r.ok) << text(r).substr(0, 200);
    EXPECT_NE(text(r).find("the cap of " + c.cap), std::string::npos) << text(r);
    EXPECT_LT(took, 10s) << "refused only after working";
    // The cache folder is the one SetUp pointed XDG_CACHE_HOME at, so any file a refused search
    // wrote would land here.
    EXPECT_TRUE(fs::is_empty(cache.path())) << "a refused request wrote files";
}

// Each cap is tried one step past it, over the whole int32 range, whose sides do not fit in 32
// bits, and exactly at it, which must be answered.
INSTANTIATE_TEST_SUITE_P(
    Caps, CappedRequests,
    ::testing::Values(
        PastACap{"SlimeChunksOneRowPastTheCap", "get_slime_chunks", slime_rect(4095, 4096), "16777216 chunks"},
        PastACap{"SlimeChunksOfTheWholeRange", "get_slime_chunks",
                 {{"seedLow", 3}, {"seedHigh", 0}, {"cx0", INT32_MIN}, {"cz0", INT32_MIN}, {"cx1", INT32_MAX}, {"cz1", INT32_MAX}},
                 "16777216 chunks"},
        PastACap{"SlimeChunksAtTheCap", "get_slime_chunks", slime_rect(4095, 4095), ""},
        PastACap{"HeightRegionOneRowPastTheCap", "zadidiva_get_height_region", height_rect(4096, 2049), "8388608 cells"},
        // Its answer (up to 12 bytes a cell) could never be held for its client.
        PastACap{"HeightRegionOf4096x4096", "zadidiva_get_height_region", height_rect(4096, 4096), "8388608 cells"},
        PastACap{"HeightRegionOfTheWholeRange", "zadidiva_get_height_region", height_rect(INT32_MAX, INT32_MAX),
                 "8388608 cells"},
        PastACap{"HeightRegionAtTheCap", "zadidiva_get_height_region", height_rect(4096, 2048), ""},
        PastACap{"StructuresOverThirtyMillionBlocks", "zadidiva_find_all_structures",
                 structure_rect(-30000000, -30000000, 30000000, 30000000), "262144 regions"},
        PastACap{"StructuresOverTheWholeRange", "zadidiva_find_all_structures",
                 structure_rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), "262144 regions"},
        PastACap{"StructuresOfOneLongStrip", "zadidiva_find_all_structures",
                 structure_rect(0, 0, INT32_MAX, 0), "262144 regions"}),
    [](const auto& info) { return std::string(info.param.name); });

// Inputs the world-generation library has no answer for are refused by name.
struct GeneratorRefusal {
    const char* name;
    const char* command;
    json args;
    std::string error;  // empty: answered without a refusal
};

// A 2 by 2 grid at y 16 from the origin; only the scale differs between cases.
json grid(int scale) {
    return {{"slot", 0}, {"seedLow", 1}, {"seedHigh", 0}, {"dimension", 0}, {"worldFlags", 0}, {"mcVersion", 35},
            {"x", 0},    {"z", 0},       {"width", 2},    {"height", 2},    {"scale", scale},   {"y", 16}};
}
// Generator setup arguments in which only the version and the dimension differ.
json setup(int version, int dimension) {
    return {{"seedLow", 1}, {"seedHigh", 0}, {"mcVersion", version}, {"dimension", dimension}, {"flags", 0}};
}

class GeneratorInputs : public test::CommandTest, public ::testing::WithParamInterface<GeneratorRefusal> {};

// An empty error means the call must succeed; otherwise the payload must equal the refusal
// exactly.
TEST_P(GeneratorInputs, AnswerTheirRefusalOrTheirValue) {
    const GeneratorRefusal& c = GetParam();
    Reply r = call(c.command, c.args);
    if (c.error.empty()) {
        EXPECT_TRUE(r.ok) << r.payload.dump();
    } else {
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.payload, c.error);
    }
}

// The edges are tried from both sides: scales 1 and 4 are answered while 0, 2, 3, 5 and -1 are
// refused, and version 35 and 1 are set up while 36 and -1 are refused.
INSTANTIATE_TEST_SUITE_P(
    Refusals, GeneratorInputs,
    ::testing::Values(
        GeneratorRefusal{"BiomesAtScaleZero", "zadidiva_get_biomes", grid(0), "scale 0 is not supported (1, 4, 16, 64 or 256)"},
        GeneratorRefusal{"BiomesAtScaleThree", "zadidiva_get_biomes", grid(3), "scale 3 is not supported (1, 4, 16, 64 or 256)"},
        GeneratorRefusal{"BiomesAtScaleFive", "zadidiva_get_biomes", grid(5), "scale 5 is not supported (1, 4, 16, 64 or 256)"},
        GeneratorRefusal{"BiomesAtScaleMinusOne", "zadidiva_get_biomes", grid(-1), "scale -1 is not supported (1, 4, 16, 64 or 256)"},
        GeneratorRefusal{"BiomesAtHeightAtScaleTwo", "zadidiva_get_biomes_at", grid(2), "scale 2 is not supported (1, 4, 16, 64 or 256)"},
        GeneratorRefusal{"BiomesAtScaleFour", "zadidiva_get_biomes", grid(4), ""},
        GeneratorRefusal{"BiomesAtHeightAtScaleOne", "zadidiva_get_biomes_at", grid(1), ""},
        GeneratorRefusal{"SetupWithVersionAndDimensionFarOut", "zadidiva_setup_generator", setup(INT32_MAX, INT32_MIN),
                         "mcVersion 2147483647 is not a version the generator knows"},
        GeneratorRefusal{"SetupWithTheVersionAfterTheNewest", "zadidiva_setup_generator", setup(36, 0),
                         "mcVersion 36 is not a version the generator knows"},
        GeneratorRefusal{"SetupWithANegativeVersion", "zadidiva_setup_generator", setup(-1, 0),
                         "mcVersion -1 is not a version the generator knows"},
        GeneratorRefusal{"SetupWithDimensionTwo", "zadidiva_setup_generator", setup(35, 2),
                         "dimension 2 is not 0 (overworld), -1 (nether) or 1 (end)"},
        GeneratorRefusal{"SetupWithDimensionMinIntAndAKnownVersion", "zadidiva_setup_generator", setup(22, INT32_MIN),
                         "dimension -2147483648 is not 0 (overworld), -1 (nether) or 1 (end)"},
        GeneratorRefusal{"SetupOfTheNewestNether", "zadidiva_setup_generator", setup(35, -1), ""},
        GeneratorRefusal{"SetupOfTheOldestEnd", "zadidiva_setup_generator", setup(1, 1), ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qm
