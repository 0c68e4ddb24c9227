#include "bedrock/world_db.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include <leveldb/db.h>
#include <leveldb/options.h>
#include <leveldb/write_batch.h>
#include <leveldb/zlib_compressor.h>

#include "bedrock/bedrock_commands.h"
#include "bedrock/chunk_reader.h"
#include "bedrock/db_cache.h"
#include "bedrock_test_support.h"
#include "markers/region_markers.h"
#include "render/chunk_sampling.h"
#include "render/tile_sources.h"
#include "shell/stop_signals.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

// Writes a database with LevelDB itself. With `compact`, the keys move from the log into a
// table whose blocks are compressed with `compressor` (as the game writes them).
void make_db(const fs::path& dir, const std::vector<std::pair<std::string, std::string>>& kv, bool compact,
             leveldb::Compressor* compressor = nullptr) {
    fs::create_directories(dir);
    leveldb::Options o;
    o.create_if_missing = true;
    if (compressor) o.compressors[0] = compressor;
    leveldb::DB* db = nullptr;
    ASSERT_TRUE(leveldb::DB::Open(o, dir.string(), &db).ok());
    leveldb::WriteBatch batch;
    for (const auto& [k, v] : kv) batch.Put(k, v);
    ASSERT_TRUE(db->Write(leveldb::WriteOptions(), &batch).ok());
    if (compact) db->CompactRange(nullptr, nullptr);
    delete db;
}

std::string bytes(std::initializer_list<int> b) {
    std::string s;
    for (int c : b) s.push_back(static_cast<char>(c));
    return s;
}

std::string get(WorldDb* db, const std::string& key) {
    int32_t len = -1;
    uint8_t* v = worldDbGet(db, reinterpret_cast<const uint8_t*>(key.data()), static_cast<int32_t>(key.size()), &len);
    if (!v) {
        EXPECT_EQ(len, 0);
        return "<absent>";
    }
    std::string out(reinterpret_cast<const char*>(v), static_cast<size_t>(len));
    worldDbFree(v);
    return out;
}

std::vector<std::string> scan(WorldDb* db, const std::string& prefix, int32_t prefix_len) {
    std::vector<std::string> keys;
    WorldDbIter* it = worldDbIterPrefix(db, reinterpret_cast<const uint8_t*>(prefix.data()), prefix_len);
    for (; worldDbIterValid(it); worldDbIterNext(it)) {
        int32_t kl = 0, vl = 0;
        const uint8_t* k = worldDbIterKey(it, &kl);
        worldDbIterValue(it, &vl);
        keys.emplace_back(reinterpret_cast<const char*>(k), static_cast<size_t>(kl));
    }
    worldDbIterFree(it);
    return keys;
}

size_t folder_count(const fs::path& p) {
    if (!fs::exists(p)) return 0;
    return static_cast<size_t>(std::distance(fs::directory_iterator(p), fs::directory_iterator()));
}

TEST(WorldDbShim, PrefixScansGetsAndAbsentKeys) {
    test::TempDir dir;
    leveldb::ZlibCompressorRaw raw;
    leveldb::ZlibCompressor zlib;
    const std::vector<std::pair<std::string, std::string>> kv = {
        {bytes({1, 1}), "a"}, {bytes({1, 2, 5}), "b"}, {bytes({1, 3}), "c"}, {bytes({2}), std::string(5000, 'z')}};
    // Log only, a raw-deflate table (id 4) and a zlib table (id 2).
    make_db(dir / "log", kv, false);
    make_db(dir / "raw", kv, true, &raw);
    make_db(dir / "zlib", kv, true, &zlib);
    for (const char* kind : {"log", "raw", "zlib"}) {
        SCOPED_TRACE(kind);
        char err[64] = {};
        WorldDb* db = worldDbOpen((dir / kind).c_str(), err, sizeof(err));
        ASSERT_TRUE(db) << err;
        EXPECT_EQ(scan(db, bytes({1, 2}), 2), (std::vector<std::string>{bytes({1, 2, 5})}));
        EXPECT_EQ(scan(db, "", 0).size(), 4u);
        EXPECT_EQ(scan(db, bytes({1}), 1).size(), 3u);
        EXPECT_TRUE(scan(db, bytes({3}), 1).empty());
        EXPECT_EQ(worldDbIterPrefix(db, nullptr, -1), nullptr);
        EXPECT_EQ(get(db, bytes({1, 3})), "c");
        EXPECT_EQ(get(db, bytes({2})), std::string(5000, 'z'));
        EXPECT_EQ(get(db, bytes({1, 4})), "<absent>");
        int32_t len = -1;
        EXPECT_EQ(worldDbGet(db, reinterpret_cast<const uint8_t*>("x"), 0, &len), nullptr);
        EXPECT_EQ(len, 0);
        worldDbClose(db);
    }
    // Null handles and iterators do nothing.
    int32_t len = -1;
    EXPECT_EQ(worldDbGet(nullptr, reinterpret_cast<const uint8_t*>("x"), 1, &len), nullptr);
    EXPECT_EQ(worldDbIterPrefix(nullptr, nullptr, 0), nullptr);
    EXPECT_FALSE(worldDbIterValid(nullptr));
    EXPECT_EQ(worldDbIterKey(nullptr, &len), nullptr);
    worldDbIterNext(nullptr);
    worldDbIterFree(nullptr);
    worldDbClose(nullptr);
}

// Table blocks inflate under a cap: past it, or damaged, or cut, they count as unreadable.
TEST(WorldDbShim, BlockInflateIsCapped) {
    const std::string plain(100000, 'q');
    for (int window : {15, -15}) {
        z_stream z{};
        ASSERT_EQ(deflateInit2(&z, 6, Z_DEFLATED, window, 8, Z_DEFAULT_STRATEGY), Z_OK);
        std::string packed(compressBound(plain.size()) + 64, '\0');
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
        z.avail_in = static_cast<uInt>(plain.size());
        z.next_out = reinterpret_cast<Bytef*>(packed.data());
        z.avail_out = static_cast<uInt>(packed.size());
        ASSERT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
        packed.resize(z.total_out);
        deflateEnd(&z);

        std::string out;
        EXPECT_TRUE(inflate_capped(packed.data(), packed.size(), out, window, plain.size()));
        EXPECT_EQ(out, plain);
        out.clear();
        EXPECT_FALSE(inflate_capped(packed.data(), packed.size(), out, window, plain.size() - 1));
        out.clear();
        EXPECT_FALSE(inflate_capped(packed.data(), packed.size() / 2, out, window, plain.size()));
        out.clear();
        EXPECT_FALSE(inflate_capped("garbage!", 8, out, window, plain.size()));
    }
}

// Table files are read with pread: a table that shrinks while the database is open (and its
// blocks were read before) makes the gets that meet the cut part fail, counted as failed reads.
TEST(WorldDbShim, TableCutWhileOpenFailsTheReadInsteadOfTheProcess) {
    test::TempDir dir;
    std::vector<std::pair<std::string, std::string>> kv;
    uint32_t seed = 7;
    for (int i = 0; i < 100; ++i) {
        std::string value(2000, '\0');
        for (char& c : value) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);  // not compressible
        kv.emplace_back(std::string("k").append(std::to_string(1000 + i)), value);
    }
    make_db(dir / "db", kv, true);
    WorldDb* db = worldDbOpen((dir / "db").c_str(), nullptr, 0);
    ASSERT_NE(db, nullptr);
    EXPECT_EQ(get(db, "k1000"), kv[0].second);  // the table is open now
    EXPECT_EQ(worldDbReadFailures(db), 0u);
    EXPECT_EQ(get(db, "k5"), "<absent>");
    EXPECT_EQ(worldDbReadFailures(db), 0u);  // an absent key is no failure

    size_t tables = 0;
    for (const auto& e : fs::directory_iterator(dir / "db")) {
        if (e.path().extension() != ".ldb") continue;
        fs::resize_file(e.path(), fs::file_size(e.path()) / 2);
        ++tables;
    }
    ASSERT_EQ(tables, 1u);
    EXPECT_EQ(get(db, "k1090"), "<absent>");
    EXPECT_EQ(worldDbReadFailures(db), 1u);
    EXPECT_NE(worldDbLastReadError(db).find(".ldb"), std::string::npos) << worldDbLastReadError(db);
    // The checked get tells such a key from an absent one.
    const auto checked = [&](const std::string& key) {
        std::string error;
        int32_t len = 0;
        uint8_t* v = worldDbGetChecked(db, reinterpret_cast<const uint8_t*>(key.data()),
                                       static_cast<int32_t>(key.size()), &len, &error);
        worldDbFree(v);
        return error;
    };
    EXPECT_NE(checked("k1090").find(".ldb"), std::string::npos);
    EXPECT_EQ(checked("k5"), "");
    EXPECT_EQ(worldDbReadFailures(db), 2u);
    // A scan over the cut part ends early, counts once and tells why.
    WorldDbIter* it = worldDbIterPrefix(db, nullptr, 0);
    size_t seen = 0;
    for (; worldDbIterValid(it); worldDbIterNext(it)) ++seen;
    EXPECT_LT(seen, kv.size());
    EXPECT_NE(worldDbIterError(it).find("shorter than its table"), std::string::npos) << worldDbIterError(it);
    worldDbIterFree(it);
    EXPECT_EQ(worldDbReadFailures(db), 3u);
    worldDbClose(db);
}

TEST(WorldDbShim, OpenErrorsAreCutToTheBuffer) {
    test::TempDir dir;
    fs::create_directories(dir / "empty");
    char full[512] = {};
    EXPECT_EQ(worldDbOpen((dir / "empty").c_str(), full, sizeof(full)), nullptr);
    const std::string text = full;
    EXPECT_NE(text.find("does not exist"), std::string::npos) << text;
    char small[16];
    std::memset(small, 'x', sizeof(small));
    EXPECT_EQ(worldDbOpen((dir / "empty").c_str(), small, sizeof(small)), nullptr);
    EXPECT_EQ(std::string(small), text.substr(0, 15));
    EXPECT_EQ(worldDbOpen((dir / "empty").c_str(), nullptr, 0), nullptr);
}

// ---- the cache and its shadows ----

struct CacheFixture : ::testing::Test {
    test::TempDir dir;
    BedrockDbCache cache;
    fs::path shadows;
    CacheFixture() : shadows(dir / "shadows") { cache.shadow_root = shadows; }

    fs::path world(const std::string& name) {
        const fs::path w = dir / name;
        make_db(w / "db", {{bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x2F, 0}), name}}, false);
        return w;
    }
};

TEST_F(CacheFixture, ReusesTheSameWorldAndReplacesAnother) {
    const fs::path a = world("a");
    const fs::path b = world("b");
    ASSERT_TRUE(bedrock_db_for_world(cache, a.string()));
    BedrockDb* first = cache.current().get();
    ASSERT_TRUE(bedrock_db_for_world(cache, a.string()));
    EXPECT_EQ(cache.current().get(), first);  // opened once
    EXPECT_EQ(folder_count(shadows), 1u);
    const fs::path shadow_a = first->shadow();
    EXPECT_TRUE(fs::is_symlink(shadow_a) == false && fs::is_directory(shadow_a));

    // Another spelling of the same folder is the same world: not opened again.
    for (const std::string& spelling : {a.string() + "/", a.string() + "/./.", (a / ".." / "a").string()}) {
        ASSERT_TRUE(bedrock_db_for_world(cache, spelling));
        EXPECT_EQ(cache.current().get(), first) << spelling;
        EXPECT_EQ(cache.db_for(spelling).get(), first) << spelling;
    }
    EXPECT_TRUE(fs::exists(shadow_a));
    EXPECT_EQ(folder_count(shadows), 1u);

    // With room for one world, another world's open closes the first; a user holding it keeps
    // reading it, and its shadow goes with the last reference.
    cache.max_open = 1;
    std::shared_ptr<BedrockDb> held = cache.current();
    ASSERT_TRUE(bedrock_db_for_world(cache, b.string()));
    EXPECT_EQ(folder_count(shadows), 2u);
    EXPECT_EQ(get(held->handle(), bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x2F, 0})), "a");
    EXPECT_EQ(get(cache.current()->handle(), bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x2F, 0})), "b");
    const fs::path held_shadow = held->shadow();
    held.reset();
    EXPECT_FALSE(fs::exists(held_shadow));
    EXPECT_EQ(folder_count(shadows), 1u);

    // Each world answers from its own database: the one that left is opened again, and a
    // folder without a database answers the open's error without a call.
    const auto read = [&](const fs::path& w) {
        auto value = with_db(cache, w.string(),
                             [&](BedrockDb& db) { return get(db.handle(), bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x2F, 0})); });
        return value ? value.value() : value.error();
    };
    EXPECT_EQ(read(a), "a");
    EXPECT_EQ(read(b), "b");
    EXPECT_EQ(read(a), "a");
    int calls = 0;
    auto none = with_db(cache, (dir / "nowhere").string(), [&](BedrockDb&) { return ++calls; });
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().rfind("LevelDB open failed: ", 0), 0u) << none.error();
    EXPECT_EQ(calls, 0);
    // The cache's reference goes; a user's stays readable.
    held = cache.current();
    cache.release();
    EXPECT_EQ(cache.current(), nullptr);
    EXPECT_EQ(get(held->handle(), bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x2F, 0})), "a");  // the last one used
    held.reset();
    EXPECT_EQ(folder_count(shadows), 0u);
}

TEST_F(CacheFixture, WorldWithoutCurrentFailsAndCreatesNothing) {
    const fs::path a = world("a");
    ASSERT_TRUE(bedrock_db_for_world(cache, a.string()));
    BedrockDb* open = cache.current().get();

    fs::create_directories(dir / "nodb");
    fs::create_directories(dir / "nocurrent/db");
    for (const char* name : {"nodb", "nocurrent", "absent"}) {
        const fs::path w = dir / name;
        const bool existed = fs::exists(w);
        const auto before = existed ? test::snapshot(w) : test::FolderSnapshot{};
        auto st = bedrock_db_for_world(cache, w.string());
        ASSERT_FALSE(st) << name;
        EXPECT_EQ(st.error(), "LevelDB open failed: Invalid argument: " + w.string() +
                                  "/db/CURRENT: does not exist (create_if_missing is false)");
        EXPECT_EQ(fs::exists(w), existed) << name;
        if (existed) {
            EXPECT_EQ(test::snapshot(w), before) << name;
        }
        EXPECT_EQ(cache.current().get(), open);  // the previous world stays open
        EXPECT_EQ(folder_count(shadows), 1u);
    }

    auto nul = bedrock_db_for_world(cache, std::string("ab\0c", 4));
    ASSERT_FALSE(nul);
    EXPECT_EQ(nul.error(), "nul byte found in provided data at position: 2");
}

TEST_F(CacheFixture, DamagedDatabaseNamesTheWorldAndLeavesNoShadow) {
    const fs::path w = world("damaged");
    for (auto& e : fs::directory_iterator(w / "db")) {
        if (e.path().filename().string().rfind("MANIFEST-", 0) == 0) fs::remove(e.path());
    }
    auto st = bedrock_db_for_world(cache, w.string());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().rfind("LevelDB open failed: ", 0), 0u) << st.error();
    EXPECT_NE(st.error().find((w / "db").string()), std::string::npos) << st.error();
    EXPECT_FALSE(cache.current());
    EXPECT_EQ(folder_count(shadows), 0u);
}

TEST_F(CacheFixture, StaleShadowsOfEndedProcessesAreRemoved) {
    fs::create_directories(shadows);
    // A dead process's shadow holding a link to a file outside: the link goes, the file stays.
    const fs::path outside = dir / "outside.ldb";
    test::write_file(outside, {1, 2, 3});
    fs::create_directories(shadows / "999999999-abcdef");
    fs::create_symlink(outside, shadows / "999999999-abcdef" / "000001.ldb");
    // A running process's shadow and a folder that is no shadow stay.
    const std::string alive = std::to_string(::getppid()) + "-kept12";
    fs::create_directories(shadows / alive);
    fs::create_directories(shadows / "notashadow");

    ASSERT_TRUE(bedrock_db_for_world(cache, world("a").string()));
    EXPECT_FALSE(fs::exists(shadows / "999999999-abcdef"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(fs::file_size(outside), 3u);
    EXPECT_TRUE(fs::exists(shadows / alive));
    EXPECT_TRUE(fs::exists(shadows / "notashadow"));
}

// A table that the game was still writing (numbered past the manifest) must not be written
// through the shadow's link when LevelDB's open gives that number to a table of its own.
TEST_F(CacheFixture, OpeningNeverWritesThroughLinkedTables) {
    const fs::path w = world("busy");
    std::vector<fs::path> planted;
    for (int n = 1; n <= 40; ++n) {
        char name[32];
        std::snprintf(name, sizeof(name), "%06d.ldb", n);
        if (fs::exists(w / "db" / name)) continue;
        planted.push_back(w / "db" / name);
        test::write_file(planted.back(), {'g', 'a', 'm', 'e'});
    }
    const auto before = test::snapshot(w);
    ASSERT_TRUE(bedrock_db_for_world(cache, w.string()));
    EXPECT_EQ(get(cache.current()->handle(), bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x2F, 0})), "busy");
    cache.release();
    EXPECT_EQ(test::snapshot(w), before);
}

// Opening a copy of each game-written world through the program, reading everything and
// closing it leaves every file of that world byte for byte as it was; the fixture itself is
// never touched.
TEST_F(CacheFixture, GameWorldsStayByteIdentical) {
    for (const char* name : {"1.17.40-default", "1.18.0-default", "1.16.100-example", "flat-game-db"}) {
        SCOPED_TRACE(name);
        const auto fixture_before = test::snapshot(test::bedrock_fixture(name));
        const fs::path w = test::copy_fixture(name, dir.path());
        const auto before = test::snapshot(w);
        ASSERT_TRUE(bedrock_db_for_world(cache, w.string()));
        WorldDb* db = cache.current()->handle();
        EXPECT_EQ(read_bedrock_surface_columns(db, 0, 0, 0, false, std::nullopt).size(), 256u);
        if (std::string_view(name) != "1.18.0-default") {  // the large one is scanned elsewhere
            size_t keys = 0;
            WorldDbIter* it = worldDbIterPrefix(db, nullptr, 0);
            for (; worldDbIterValid(it); worldDbIterNext(it)) {
                int32_t len = 0;
                worldDbIterValue(it, &len);
                ++keys;
            }
            worldDbIterFree(it);
            EXPECT_GT(keys, 200u);
        }
        cache.release();
        EXPECT_EQ(folder_count(shadows), 0u);
        EXPECT_EQ(test::snapshot(w), before);
        EXPECT_EQ(test::snapshot(test::bedrock_fixture(name)), fixture_before);
    }
}

TEST_F(CacheFixture, KeyCountsOfTheGameWorlds) {
    const std::pair<const char*, size_t> counts[] = {
        {"1.18.0-default", 48210}, {"1.17.40-default", 1759}, {"1.16.100-example", 1136}, {"flat-game-db", 294}};
    for (const auto& [name, expected] : counts) {
        ASSERT_TRUE(bedrock_db_for_world(cache, test::copy_fixture(name, dir.path()).string()));
        EXPECT_EQ(scan(cache.current()->handle(), "", 0).size(), expected) << name;
    }
}

// Reads the top blocks of every fifth overworld chunk (up to `limit` chunks) of the open
// database of `world`: the number of columns resolved, or the error of the reads that failed.
Result<size_t> read_surfaces(const BedrockDbCache& cache, const std::string& world, size_t limit = SIZE_MAX) {
    const std::shared_ptr<BedrockDb> db = cache.db_for(world);
    if (!db) return fail("no database");
    if (auto index = db->index_status(); !index) return fail(index.error());
    size_t resolved = 0;
    size_t k = 0;
    std::string failed;
    for (const BedrockChunkRef& c : db->chunk_index().chunks_in(0, -100000, -100000, 100000, 100000)) {
        if (k++ % 5 != 0) continue;
        if (limit-- == 0) break;
        for (const BedrockColumn& col :
             read_bedrock_surface_columns(db->handle(), c.cx, c.cz, 0, false, std::nullopt, c.keys, &failed)) {
            resolved += col.block_name.empty() ? 0 : 1;
        }
        if (!failed.empty()) break;
    }
    if (auto read = db->reads_since(0); !read) return fail(read.error());
    if (!failed.empty()) return fail(db->read_error(failed));
    return resolved;
}

// Cuts every table file of a world's database to half its size.
void cut_tables(const fs::path& world) {
    for (const auto& e : fs::directory_iterator(world / "db")) {
        if (e.path().extension() == ".ldb") fs::resize_file(e.path(), fs::file_size(e.path()) / 2);
    }
}

// Tables cut while the world is open, then copied back over it (a backup restored, a folder
// sync): reads answer errors, never crash, and the world is read afresh once its files settle.
TEST_F(CacheFixture, TablesThatChangeWhileOpenAnswerErrorsUntilTheWorldIsReadAfresh) {
    const fs::path w = test::copy_fixture("1.18.0-default", dir.path());
    const fs::path original = test::bedrock_fixture("1.18.0-default") / "db";
    size_t all = 0;
    {
        BedrockDbCache baseline;
        baseline.shadow_root = shadows;
        ASSERT_TRUE(bedrock_db_for_world(baseline, w.string()));
        auto full = read_surfaces(baseline, w.string());
        ASSERT_TRUE(full) << full.error();
        all = *full;
        ASSERT_GT(all, 100000u);  // 548 chunks read
    }
    cache.change_check_interval = std::chrono::milliseconds(0);
    cache.settle_time = std::chrono::hours(1);  // the files never count as settled
    ASSERT_TRUE(bedrock_db_for_world(cache, w.string()));
    const std::shared_ptr<BedrockDb> first = cache.current();
    auto some = read_surfaces(cache, w.string(), 20);
    ASSERT_TRUE(some) << some.error();

    cut_tables(w);
    // Still changing: the open database stays, and the requests that meet the cut fail (so do
    // later ones of that database: its reads failed over files that are no longer its own).
    auto cut = read_surfaces(cache, w.string());
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().rfind("The database in " + (w / "db").string() + " changed while it was read (", 0), 0u)
        << cut.error();
    EXPECT_EQ(cut.error().find(shadows.string()), std::string::npos) << cut.error();
    EXPECT_EQ(cache.current(), first);
    auto listed = bedrock_list_regions_command(cache, w.string(), "overworld");
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), cut.error());
    // A tile fails with the same text rather than showing the map with holes.
    auto tile_reader = bedrock_db_chunk_reader(cache.db_for(w.string()));
    ASSERT_NE(tile_reader, nullptr);
    try {
        tile_reader->surface_columns(0, 0, 0, false, std::nullopt, [](std::span<const SurfaceColumn>) {});
        ADD_FAILURE() << "the tile's reads did not fail";
    } catch (const BedrockReadFailed& e) {
        EXPECT_EQ(std::string(e.what()), cut.error());
    }

    // Settled: the world is opened afresh. Its tables are now simply damaged: what they still
    // hold whole is read, and the region list says how much could not be.
    cache.settle_time = std::chrono::milliseconds(0);
    auto damaged = read_surfaces(cache, w.string());
    const std::shared_ptr<BedrockDb> second = cache.current();
    EXPECT_NE(second, first);
    ASSERT_TRUE(damaged) << damaged.error();
    EXPECT_LT(*damaged, all);
    auto listed_damaged = bedrock_list_regions_command(cache, w.string(), "overworld");
    ASSERT_TRUE(listed_damaged) << listed_damaged.error();
    EXPECT_EQ(listed_damaged.value()["unreadable"]["tables"], 8);
    EXPECT_EQ(listed_damaged.value()["unreadable"]["ofTables"], 8);

    // The original tables copied back over the open files: read afresh, everything is back.
    for (const auto& e : fs::directory_iterator(original)) {
        if (e.path().extension() == ".ldb")
            fs::copy_file(e.path(), w / "db" / e.path().filename(), fs::copy_options::overwrite_existing);
    }
    ASSERT_TRUE(bedrock_db_for_world(cache, w.string()));
    EXPECT_NE(cache.current(), second);
    auto restored = read_surfaces(cache, w.string());
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(*restored, all);
    EXPECT_TRUE(bedrock_list_regions_command(cache, w.string(), "overworld"));
}

// A watch learns when a changed world is read afresh: while the changed files settle the open
// database stays and read_afresh says so; once they have rested, or kept changing past the
// settle limit (a game that keeps appending to its log), the world is opened as it is now. A
// world that is not open is not opened for it.
TEST_F(CacheFixture, ReadAfreshSaysWhenTheChangedFilesAreOpen) {
    struct Case {
        const char* name;
        std::chrono::milliseconds settle_time;
        std::chrono::milliseconds settle_limit;
    };
    const std::vector<Case> cases = {
        {"files that rested", std::chrono::milliseconds(0), std::chrono::hours(1)},
        {"files that keep changing past the limit", std::chrono::hours(1), std::chrono::milliseconds(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bedrock 1.17.40 keeps all of its chunks in its write-ahead log, held out at first.
        const fs::path w = test::copy_fixture("1.17.40-default", dir.path() / c.name);
        const fs::path aside = dir.path() / c.name / "aside";
        fs::create_directories(aside);
        std::vector<fs::path> logs;
        for (const auto& e : fs::directory_iterator(w / "db")) {
            if (e.path().extension() == ".log") logs.push_back(e.path().filename());
        }
        ASSERT_FALSE(logs.empty());
        for (const fs::path& log : logs) fs::rename(w / "db" / log, aside / log);

        BedrockDbCache watched;
        watched.shadow_root = shadows;
        watched.change_check_interval = std::chrono::hours(1);  // only read_afresh looks
        watched.settle_time = std::chrono::hours(1);
        watched.settle_limit = std::chrono::hours(1);
        EXPECT_EQ(watched.read_afresh(w.string()), (BedrockDbFreshness{false, 0}));
        EXPECT_TRUE(watched.open_worlds().empty()) << "not opened for a watch";
        EXPECT_EQ(watched.open_db(w.string()), 0u);

        auto first = watched.open(w.string());
        ASSERT_TRUE(first) << first.error();
        EXPECT_EQ(first.value()->chunk_index().size(), 0u);
        const std::uint64_t first_id = first.value()->id();
        EXPECT_EQ(watched.open_db(w.string()), first_id);
        EXPECT_EQ(watched.read_afresh(w.string()), (BedrockDbFreshness{false, first_id}));
        EXPECT_EQ(watched.current().get(), first.value().get()) << "unchanged files are not opened again";

        for (const fs::path& log : logs) fs::copy_file(aside / log, w / "db" / log);
        EXPECT_EQ(watched.read_afresh(w.string()), (BedrockDbFreshness{true, first_id}));
        EXPECT_EQ(watched.current().get(), first.value().get());

        watched.settle_time = c.settle_time;
        watched.settle_limit = c.settle_limit;
        const BedrockDbFreshness reread = watched.read_afresh(w.string());
        const std::shared_ptr<BedrockDb> second = watched.current();
        ASSERT_NE(second.get(), first.value().get());
        EXPECT_EQ(reread, (BedrockDbFreshness{false, second->id()}));
        EXPECT_EQ(watched.open_db(w.string()), second->id());
        EXPECT_EQ(second->chunk_index().size(), 216u);
        EXPECT_EQ(watched.db_for(w.string()), second);
        EXPECT_EQ(watched.read_afresh(w.string()), (BedrockDbFreshness{false, second->id()}));
        EXPECT_EQ(watched.current(), second);
    }
}

// A database whose files were not touched is never opened again, however often it is asked for.
TEST_F(CacheFixture, UnchangedWorldIsNotReopened) {
    const fs::path w = world("still");
    cache.change_check_interval = std::chrono::milliseconds(0);
    cache.settle_time = std::chrono::milliseconds(0);
    ASSERT_TRUE(bedrock_db_for_world(cache, w.string()));
    const std::shared_ptr<BedrockDb> first = cache.current();
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(cache.db_for(w.string()), first);
        ASSERT_TRUE(bedrock_db_for_world(cache, w.string()));
    }
    EXPECT_EQ(cache.current(), first);
    // A changed database whose reopen fails empties the entry and answers the open's error.
    for (const auto& e : fs::directory_iterator(w / "db")) {
        if (e.path().filename().string().rfind("MANIFEST-", 0) == 0) fs::remove(e.path());
    }
    EXPECT_EQ(cache.db_for(w.string()), nullptr);
    auto st = bedrock_db_for_world(cache, w.string());
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().rfind("LevelDB open failed: ", 0), 0u) << st.error();
}

// A world opened over table files that were cut (a copy or a save that was interrupted), as
// it is once such files settle: the region list says which part of the database could not be
// read, naming the world's folder, and every other read path answers what is left (here:
// nothing, every table lost its end) instead of failing the whole world.
TEST_F(CacheFixture, ReadPathsOverCutTablesAnswerWhatIsLeftAndTheRegionListSaysWhy) {
    const fs::path w = test::copy_fixture("1.18.0-default", dir.path());
    cut_tables(w);
    const std::string world = w.string();
    ASSERT_TRUE(bedrock_db_for_world(cache, world));
    MarkerCache<PoiRecord> poi;
    MarkerCache<BlockEntity> block_entities;
    MarkerCache<GameEntity> entities;
    const MarkerRequest rect{world, "bedrock", "overworld", -64, -64, 63, 63};
    const auto answer_of = [](const auto& answer) { return answer ? answer.value().dump() : "error: " + answer.error(); };
    auto listed = bedrock_list_regions_command(cache, world, "overworld");
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed.value()["regions"], Json::array());
    const std::string message = listed.value()["unreadable"]["message"].get<std::string>();
    EXPECT_EQ(message.rfind("8 of the 8 tables of the database in " + (w / "db").string() + " could not be read whole (", 0), 0u)
        << message;
    EXPECT_NE(message.find(".ldb"), std::string::npos) << message;
    EXPECT_EQ(message.find(shadows.string()), std::string::npos) << message;
    const struct {
        const char* path;
        std::function<std::string()> read;
        std::string expected;
    } cases[] = {
        {"get_block_at",
         [&] { return answer_of(bedrock_block_at_command(cache, world, "overworld", false, std::nullopt, 8, 8)); },
         R"({"blockName":null,"inhabitedTime":null})"},
        {"render_tile",
         [&]() -> std::string {
             auto reader = bedrock_world_tile_source().reader_for(cache, world);
             if (!reader) return reader.error();
             std::string seen = "<nothing>";
             try {
                 (*reader)->surface_columns(0, 0, 0, false, std::nullopt,
                                            [&](std::span<const SurfaceColumn>) { seen = "<columns>"; });
             } catch (const BedrockReadFailed& e) {
                 return e.what();
             }
             return seen;
         },
         "<nothing>"},
        {"get_poi_cmd", [&] { return answer_of(get_poi_command(rect, cache, poi)); }, "[]"},
        {"get_entities_cmd", [&] { return answer_of(get_entities_command(rect, cache, entities)); }, "[]"},
        {"get_block_entities_cmd", [&] { return answer_of(get_block_entities_command(rect, cache, block_entities)); },
         "[]"},
        {"get_region_markers_cmd",
         [&] { return answer_of(get_region_markers_command(rect, cache, block_entities, entities, poi)); },
         R"({"blockEntities":[],"entities":[],"poi":[]})"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.read(), c.expected) << c.path;
}

// A world leaving the open set closes after the open that made it leave has let go of the
// open lock: another world opens while it closes, rather than waiting for the close (which
// waits for the database's background work).
TEST_F(CacheFixture, AWorldThatLeavesClosesOutsideTheOpenLock) {
    const fs::path a = world("a");
    const fs::path b = world("b");
    const fs::path c = world("c");
    cache.max_open = 1;
    std::optional<bool> opened_while_closing;
    std::future<bool> other;  // outlives the close: an open stuck behind it ends after it
    const auto a_id = std::make_shared<std::uint64_t>(0);
    cache.on_close = [&, a_id](const BedrockDb& closing) {
        if (closing.id() != *a_id) return;
        other = std::async(std::launch::async, [&] { return bool(bedrock_db_for_world(cache, c.string())); });
        // Bounded: an open that waits for this close to end is not ready.
        opened_while_closing = other.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    };
    ASSERT_TRUE(bedrock_db_for_world(cache, a.string()));
    *a_id = cache.current()->id();
    ASSERT_TRUE(bedrock_db_for_world(cache, b.string()));  // a leaves and closes
    ASSERT_TRUE(opened_while_closing.has_value());
    EXPECT_TRUE(*opened_while_closing);
    EXPECT_TRUE(other.get());
    cache.on_close = nullptr;
    cache.release();
}

// The open world's shadow (links to its tables and copies of its other files) goes with the
// program when a stop signal ends it; the world's own files stay as they were.
TEST_F(CacheFixture, AStopSignalRemovesTheOpenWorldsShadow) {
    const fs::path w = test::copy_fixture("1.17.40-default", dir.path());
    const test::FolderSnapshot before = test::snapshot(w);
    for (const int signal : {SIGTERM, SIGINT}) {
        const pid_t child = ::fork();
        if (child == 0) {
            install_stop_signals(std::chrono::milliseconds(100));
            if (!bedrock_db_for_world(cache, w.string())) ::_exit(3);
            if (folder_count(shadows) != 1) ::_exit(4);
            std::raise(signal);
            std::this_thread::sleep_for(std::chrono::seconds(30));
            ::_exit(5);
        }
        ASSERT_GT(child, 0);
        int status = -1;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "signal " << signal << ", status " << status;
        EXPECT_EQ(folder_count(shadows), 0u) << "signal " << signal;
    }
    EXPECT_EQ(test::snapshot(w), before);
}

// A world whose folder is deleted is closed, and its shadow removed, at the cache's next look:
// a lookup of any world (or of the deleted one, which then answers that it cannot be opened)
// or a watch asking for a world to be read afresh. A user that still holds it keeps reading it
// until it lets go. The other worlds stay open.
TEST_F(CacheFixture, ADeletedWorldIsClosedAndItsShadowRemoved) {
    struct Case {
        const char* name;
        std::function<void(BedrockDbCache&, const fs::path& deleted, const fs::path& other)> look;
        bool held;
    };
    const Case cases[] = {
        {"a lookup of another world", [](BedrockDbCache& c, const fs::path&, const fs::path& other) {
             ASSERT_TRUE(bedrock_db_for_world(c, other.string()));
         }, false},
        {"a lookup of the deleted world", [](BedrockDbCache& c, const fs::path& deleted, const fs::path&) {
             auto st = bedrock_db_for_world(c, deleted.string());
             ASSERT_FALSE(st);
             EXPECT_EQ(st.error().rfind("LevelDB open failed: ", 0), 0u) << st.error();
         }, false},
        {"a watch of the deleted world", [](BedrockDbCache& c, const fs::path& deleted, const fs::path&) {
             (void)c.read_afresh(deleted.string());
         }, false},
        {"a watch of another world", [](BedrockDbCache& c, const fs::path&, const fs::path& other) {
             (void)c.read_afresh(other.string());
         }, false},
        {"a lookup while a user holds it", [](BedrockDbCache& c, const fs::path&, const fs::path& other) {
             ASSERT_TRUE(bedrock_db_for_world(c, other.string()));
         }, true},
    };
    cache.change_check_interval = std::chrono::milliseconds(0);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path gone = world("gone" + std::to_string(n));
        const fs::path other = world("other" + std::to_string(n++));
        ASSERT_TRUE(bedrock_db_for_world(cache, other.string()));
        const fs::path other_shadow = cache.current()->shadow();
        ASSERT_TRUE(bedrock_db_for_world(cache, gone.string()));
        std::shared_ptr<BedrockDb> held = cache.current();
        const fs::path shadow = held->shadow();
        if (!c.held) held.reset();
        fs::remove_all(gone);
        ASSERT_TRUE(fs::exists(shadow));
        c.look(cache, gone, other);
        EXPECT_EQ(cache.open_worlds(), std::vector<std::string>{fs::canonical(other).string()});
        EXPECT_EQ(fs::exists(shadow), c.held);
        if (held) {
            EXPECT_EQ(get(held->handle(), bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x2F, 0})), "gone" + std::to_string(n - 1));
            held.reset();
            EXPECT_FALSE(fs::exists(shadow));
        }
        EXPECT_TRUE(fs::exists(other_shadow));
        cache.release();
    }
}

}  // namespace
}  // namespace qm
