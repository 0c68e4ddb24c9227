#include "bedrock/world_db.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <leveldb/db.h>
#include <leveldb/options.h>
#include <leveldb/write_batch.h>
#include <leveldb/zlib_compressor.h>

#include "bedrock/chunk_reader.h"
#include "bedrock/db_cache.h"
#include "bedrock_test_support.h"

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

    // Another spelling of the same folder is another world: opened again, the old one closed
    // and its shadow removed.
    ASSERT_TRUE(bedrock_db_for_world(cache, a.string() + "/"));
    EXPECT_NE(cache.current().get(), first);
    EXPECT_FALSE(fs::exists(shadow_a));
    EXPECT_EQ(folder_count(shadows), 1u);

    // A user holding the old database keeps reading it after the switch; its shadow goes with
    // the last reference.
    std::shared_ptr<BedrockDb> held = cache.current();
    ASSERT_TRUE(bedrock_db_for_world(cache, b.string()));
    EXPECT_EQ(folder_count(shadows), 2u);
    EXPECT_EQ(get(held->handle(), bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x2F, 0})), "a");
    EXPECT_EQ(get(cache.current()->handle(), bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x2F, 0})), "b");
    const fs::path held_shadow = held->shadow();
    held.reset();
    EXPECT_FALSE(fs::exists(held_shadow));
    EXPECT_EQ(folder_count(shadows), 1u);

    // Only the exact world path finds the database.
    EXPECT_NE(cache.db_for(b.string()), nullptr);
    EXPECT_EQ(cache.db_for(a.string()), nullptr);
    int calls = 0;
    EXPECT_EQ(with_db(cache, a.string(), [&](BedrockDb&) { return ++calls; }), std::nullopt);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(with_db(cache, b.string(),
                      [&](BedrockDb& db) { return get(db.handle(), bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x2F, 0})); }),
              "b");
    // The cache's reference goes; a user's stays readable.
    held = cache.current();
    cache.release();
    EXPECT_EQ(cache.current(), nullptr);
    EXPECT_EQ(get(held->handle(), bytes({0, 0, 0, 0, 0, 0, 0, 0, 0x2F, 0})), "b");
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

}  // namespace
}  // namespace qm
