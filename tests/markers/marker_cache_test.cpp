#include "markers/marker_cache.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <filesystem>

#if defined(__SANITIZE_ADDRESS__)
#define QM_MARKER_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QM_MARKER_TEST_ASAN 1
#endif
#endif
#if defined(QM_MARKER_TEST_ASAN)
// The sanitizer runtime's own count of the bytes allocated (GCC ships no header declaring it).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#else
#include <malloc.h>
#endif

#include "../support/hostile_world.h"
#include "../support/temp_dir.h"
#include "bedrock/db_cache.h"
#include "markers/block_entity_reader.h"
#include "markers/entity_reader.h"
#include "markers/poi_reader.h"
#include "markers/record_memory.h"
#include "markers/region_markers.h"
#include "world/region_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace qm {
namespace {

namespace fs = std::filesystem;

using Keys = std::vector<MarkerCacheKey>;

TEST(MarkerCache, InvalidationRules) {
    const Keys all = {
        {"/w", "overworld", 0, 0}, {"/w", "overworld", 1, 0}, {"/w", "nether", 0, 0},
        {"/w", "end", 5, 5},       {"/w/", "overworld", 0, 0}, {"/x", "overworld", 0, 0},
    };
    struct Case {
        const char* name;
        std::string world, dimension;
        std::vector<RegionPair> regions;
        Keys remaining;
    } const cases[] = {
        {"listed regions of one dimension", "/w", "overworld", {{0, 0}, {5, 5}},
         {all[1], all[2], all[3], all[4], all[5]}},
        {"empty list drops every dimension of the world", "/w", "nether", {}, {all[4], all[5]}},
        {"star drops the world even with a list", "/w", "*", {{1, 0}}, {all[4], all[5]}},
        {"a trailing separator is another world", "/w/", "overworld", {{0, 0}}, {all[0], all[1], all[2], all[3], all[5]}},
        {"pairs compare both numbers", "/w", "overworld", {{0, 1}, {1, 1}}, all},
    };
    for (const Case& c : cases) {
        MarkerCache<PoiRecord> cache;
        for (const auto& k : all) cache.insert(k, std::make_shared<MarkerList<PoiRecord>>());
        cache.invalidate(c.world, c.dimension, c.regions);
        EXPECT_EQ(cache.size(), c.remaining.size()) << c.name;
        for (const auto& k : c.remaining) EXPECT_TRUE(cache.get(k)) << c.name << ": " << k.world << " " << k.dimension;
    }
}

TEST(MarkerCache, CopiesShareOneMapAndInsertReplaces) {
    MarkerCache<BlockEntity> cache;
    MarkerCache<BlockEntity> copy = cache;
    const MarkerCacheKey key{"/w", "overworld", -1, -2};
    cache.insert(key, std::make_shared<MarkerList<BlockEntity>>(marker_list(std::vector<BlockEntity>{{"chest", 1, 2, 3}})));
    copy.insert(key, std::make_shared<MarkerList<BlockEntity>>(marker_list(std::vector<BlockEntity>{{"barrel", 4, 5, 6}})));
    auto list = cache.get(key);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->records.size(), 1u);
    EXPECT_EQ(list->records[0].type, "barrel");
    EXPECT_FALSE(cache.get({"/w", "overworld", -2, -1}));
}

// The bytes the program's allocations hold now, and how near the estimate must come: the
// sanitizer's allocator counts the bytes asked for, without the C library's headers and rounding.
#if defined(QM_MARKER_TEST_ASAN)
std::size_t allocated_bytes() { return __sanitizer_get_current_allocated_bytes(); }
constexpr double kSizingTolerance = 0.15;
#else
std::size_t allocated_bytes() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}
constexpr double kSizingTolerance = 0.05;
#endif

// A list of `n` POI records whose kind texts are `text_bytes` long.
std::shared_ptr<const MarkerList<PoiRecord>> poi_list(int n, std::size_t text_bytes) {
    std::vector<PoiRecord> records;
    for (int i = 0; i < n; ++i) records.push_back({std::string(text_bytes, 'k'), i, 64, 0, 0});
    return std::make_shared<const MarkerList<PoiRecord>>(marker_list(std::move(records)));
}

std::size_t entry_bytes(const MarkerCacheKey& key, const MarkerList<PoiRecord>& list) {
    return marker_list_memory(list) + MarkerMemory::entry_overhead(key);
}

TEST(MarkerCacheMemory, RecordSizesMatchWhatAStorageHallRegionReallyTakes) {
    // 16 chunks of 16 chests, each of 27 shulker boxes of 27 stacks: about 190,000 stacks.
    test::TempDir dir;
    test::write_file(dir / "region" / "r.0.0.mca", test::storage_hall_region(test::StorageHall{16, 16, 27, 27, 0}));
    // A named stack owns heap texts too; its own region.
    test::write_file(dir / "named" / "region" / "r.0.0.mca", test::storage_hall_region(test::StorageHall{2, 16, 27, 27, 40}));
    for (const fs::path& world : {dir.path(), dir / "named"}) {
        (void)read_block_entity_region(world, "overworld", 0, 0);  // one-time allocations out of the way
        const std::size_t before = allocated_bytes();
        const auto list = std::make_shared<const MarkerList<BlockEntity>>(read_block_entity_region(world, "overworld", 0, 0));
        const std::size_t measured = allocated_bytes() - before;
        const std::size_t estimated = marker_list_memory(*list);
        ASSERT_GT(list->records.size(), 0u);
        EXPECT_GT(measured, 4u << 20) << world;
        std::printf("%s: estimated %zu bytes, measured %zu\n", world.c_str(), estimated, measured);
        EXPECT_NEAR(static_cast<double>(estimated), static_cast<double>(measured), kSizingTolerance * static_cast<double>(measured))
            << world << ": estimated " << estimated << " bytes, measured " << measured;
    }
}

TEST(MarkerCacheMemory, TheLeastRecentlyUsedLeaveAcrossCachesWithinTheBudget) {
    const auto big = poi_list(200, 100);
    const MarkerCacheKey a{"/w", "overworld", 0, 0}, b{"/w", "overworld", 1, 0}, c{"/w", "overworld", 2, 0};
    const std::size_t one = entry_bytes(a, *big);
    // Room for two such entries, not three.
    auto memory = std::make_shared<MarkerMemory>(one * 2 + one / 2);
    MarkerCache<PoiRecord> poi(memory), other(memory);
    poi.insert(a, big);
    other.insert(b, big);
    EXPECT_EQ(memory->used(), 2 * one);
    ASSERT_TRUE(poi.get(a));  // a is now used more recently than b
    poi.insert(c, big);
    EXPECT_TRUE(poi.get(a));
    EXPECT_TRUE(poi.get(c));
    EXPECT_FALSE(other.get(b)) << "the least recently used entry leaves, whichever cache holds it";
    EXPECT_EQ(other.size(), 0u);
    EXPECT_LE(memory->used(), memory->budget());

    // A list larger than the whole budget is answered but not kept; it takes nothing else away.
    const auto huge = poi_list(2000, 100);
    other.insert(b, huge);
    EXPECT_FALSE(other.get(b));
    EXPECT_EQ(memory->entries(), 2u);

    // Invalidation and the last handle's going give the bytes back.
    poi.invalidate("/w", "overworld", {{0, 0}});
    EXPECT_EQ(memory->used(), one);
    { MarkerCache<PoiRecord> gone = std::move(poi); }
    EXPECT_EQ(memory->used(), 0u);
}

TEST(MarkerCacheMemory, AnEvictedRegionIsReadAgainWithTheSameRecords) {
    test::TempDir dir;
    for (int rx = 0; rx < 3; ++rx)
        test::write_file(dir / "region" / ("r." + std::to_string(rx) + ".0.mca"),
                         test::storage_hall_region(test::StorageHall{4, 8, 27, 3, 0}));
    const std::string world = dir.path().string();
    auto read = [&](MarkerCache<BlockEntity>& cache, int rx) {
        return read_block_entity_markers(world, "overworld", rx * 32, 0, rx * 32 + 31, 31, cache);
    };
    MarkerCache<BlockEntity> unbounded(std::make_shared<MarkerMemory>());
    const auto first = read(unbounded, 0);
    const auto entry = unbounded.get({world, "overworld", 0, 0, file_source_id(region_file_path(world, "overworld", 0, 0))});
    ASSERT_TRUE(entry);
    // Room for one region at a time.
    MarkerCache<BlockEntity> cache(std::make_shared<MarkerMemory>(
        marker_list_memory(*entry) + MarkerMemory::entry_overhead({world, "overworld", 0, 0}) + 4096));
    for (int pass = 0; pass < 2; ++pass) {
        for (int rx = 0; rx < 3; ++rx) {
            const auto records = read(cache, rx);
            EXPECT_EQ(records.size(), first.size());
            EXPECT_EQ(cache.size(), 1u);
        }
    }
    EXPECT_EQ(read(cache, 0), first);
}

TEST(MarkerCacheMemory, RegionsWithoutFilesLeaveNoEntryInTheWidestRectangle) {
    test::TempDir dir;
    test::write_file(dir / "region" / "r.3.4.mca", test::storage_hall_region(test::StorageHall{1, 1, 1, 1, 0}));
    const std::string world = dir.path().string();
    MarkerCache<BlockEntity> be(std::make_shared<MarkerMemory>());
    MarkerCache<PoiRecord> poi(std::make_shared<MarkerMemory>());
    // 512 x 512 regions, the widest rectangle served.
    const std::int32_t lo = -8192, hi = lo + static_cast<std::int32_t>(kMarkerMaxChunkSpan) - 1;
    EXPECT_EQ(read_block_entity_markers(world, "overworld", lo, lo, hi, hi, be).size(), 1u);
    EXPECT_TRUE(read_poi_markers(world, "overworld", lo, lo, hi, hi, poi).empty());
    EXPECT_EQ(be.size(), 1u) << "only the region with a file";
    EXPECT_EQ(poi.size(), 0u);
    EXPECT_LT(be.memory()->used() + poi.memory()->used(), 64u << 10);
}

TEST(MarkerCacheMemory, EverySpellingOfAWorldFolderSharesItsEntries) {
    test::TempDir dir;
    test::write_file(dir / "w" / "region" / "r.0.0.mca", test::storage_hall_region(test::StorageHall{1, 2, 1, 1, 0}));
    fs::create_symlink(dir / "w", dir / "link");
    const std::string w = (dir / "w").string();
    BedrockDbCache db;
    MarkerCache<BlockEntity> cache(std::make_shared<MarkerMemory>());
    for (const std::string& spelling : {w, w + "/", w + "/.", w + "/./.", w + "/../w", (dir / "link").string()}) {
        auto answer = get_block_entities_command({spelling, "java", "overworld", 0, 0, 31, 31}, db, cache);
        ASSERT_TRUE(answer) << spelling;
        EXPECT_EQ(answer->size(), 2u) << spelling;
        EXPECT_EQ(cache.size(), 1u) << spelling;
    }
    EXPECT_TRUE(cache.get({fs::canonical(w).string(), "overworld", 0, 0,
                           file_source_id(region_file_path(w, "overworld", 0, 0))}));
    MarkerCache<GameEntity> entities(cache.memory());
    MarkerCache<PoiRecord> poi(cache.memory());
    invalidate_marker_caches(w + "/./", "overworld", {{0, 0}}, cache, entities, poi);
    EXPECT_EQ(cache.size(), 0u);
}

TEST(MarkerCache, AnEntryIsAnsweredOnlyForTheSourceItWasReadFrom) {
    MarkerCache<PoiRecord> cache(std::make_shared<MarkerMemory>());
    auto list = [](const char* kind) {
        MarkerList<PoiRecord> l;
        l.add({PoiRecord{kind, 1, 2, 3, 0}});
        return std::make_shared<const MarkerList<PoiRecord>>(std::move(l));
    };
    const MarkerCacheKey a{"/w", "overworld", 0, 0, 11}, b{"/w", "overworld", 0, 0, 22};
    cache.insert(a, list("home"));
    ASSERT_TRUE(cache.get(a));
    // Stored again from another source: one entry, the new one.
    cache.insert(b, list("bell"));
    EXPECT_EQ(cache.size(), 1u);
    ASSERT_TRUE(cache.get(b));
    EXPECT_EQ(cache.get(b)->records[0].kind, "bell");
    // Asked with another source (the file changed, or is gone): nothing, and the entry leaves.
    EXPECT_FALSE(cache.get(a));
    EXPECT_EQ(cache.size(), 0u);
    EXPECT_EQ(cache.memory()->used(), 0u);
}

// Gives `to` the access and modification times of `from`, to the nanosecond.
void copy_times(const fs::path& from, const fs::path& to) {
    struct stat st {};
    ASSERT_EQ(::stat(from.c_str(), &st), 0) << from;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, to.c_str(), times, 0), 0) << to;
}

void run(const std::string& line) { ASSERT_EQ(std::system(line.c_str()), 0) << line; }

struct MarkerAnswers {
    std::vector<BlockEntity> block_entities;
    std::vector<GameEntity> entities;
    std::vector<PoiRecord> poi;
    bool operator==(const MarkerAnswers&) const = default;
};

struct MarkerCaches {
    std::shared_ptr<MarkerMemory> memory = std::make_shared<MarkerMemory>();
    MarkerCache<BlockEntity> be{memory};
    MarkerCache<GameEntity> entities{memory};
    MarkerCache<PoiRecord> poi{memory};

    // The four regions around the origin, of every kind.
    MarkerAnswers read(const std::string& world) {
        return {read_block_entity_markers(world, "overworld", -32, -32, 31, 31, be),
                read_entity_markers(world, "overworld", -32, -32, 31, 31, entities),
                read_poi_markers(world, "overworld", -32, -32, 31, 31, poi)};
    }
};

TEST(MarkerCacheSources, AReplacedOrDeletedWorldFolderIsNeverAnsweredFromTheCache) {
    const fs::path fixtures = fs::path(QM_SHARED_DIR) / "fixtures" / "java";
    test::TempDir dir;
    const fs::path c = dir / "C";
    const std::string world = c.string();
    run("cp -a '" + (fixtures / "1.18.1-default").string() + "' '" + world + "'");
    MarkerCaches caches;
    const MarkerAnswers a = caches.read(world);
    ASSERT_FALSE(a.block_entities.empty() || a.entities.empty() || a.poi.empty());

    // The folder moved away and another world copied in with its times kept; here even the
    // times of the world that was there, so that only the files' identities tell them apart.
    fs::rename(c, dir / "A");
    run("cp -a '" + (fixtures / "1.17.1-default").string() + "' '" + world + "'");
    for (const char* kind : {"region", "entities", "poi"}) {
        for (const auto& e : fs::directory_iterator(c / kind)) {
            const fs::path before = dir / "A" / kind / e.path().filename();
            if (fs::exists(before)) copy_times(before, e.path());
        }
    }
    MarkerCaches fresh;
    const MarkerAnswers b = fresh.read(world);
    ASSERT_NE(b, a);
    EXPECT_EQ(caches.read(world), b);
    // The records read from the files that left are not kept beside the new ones.
    EXPECT_EQ(caches.memory->entries(), fresh.memory->entries());

    // The folder deleted: nothing is answered and nothing stays.
    fs::remove_all(c);
    EXPECT_EQ(caches.read(world), MarkerAnswers{});
    EXPECT_EQ(caches.memory->entries(), 0u);
}

}  // namespace
}  // namespace qm

namespace qm::marker_cache_test {

namespace fs = std::filesystem;

// Rewrites 4 bytes of `file` in place (same inode, same size), then gives it back its access and
// modification times, as a backup tool restoring in place can. Waits until the change time moved
// past what it was, so that the test does not depend on the clock's granularity.
void rewrite_in_place_keeping_times(const fs::path& file, off_t offset) {
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    const int fd = ::open(file.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    const char zeros[4] = {0, 0, 0, 0};
    ASSERT_EQ(::pwrite(fd, zeros, sizeof zeros, offset), 4);
    ::close(fd);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    struct stat after {};
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
        ASSERT_EQ(::stat(file.c_str(), &after), 0);
        if (after.st_ctim.tv_sec != before.st_ctim.tv_sec || after.st_ctim.tv_nsec != before.st_ctim.tv_nsec) break;
        ::usleep(2000);
    }
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(MarkerCacheSources, ARegionFileRewrittenInPlaceWithItsTimesKeptIsReadAgain) {
    const fs::path fixtures = fs::path(QM_SHARED_DIR) / "fixtures" / "java";
    test::TempDir dir;
    const fs::path c = dir / "C";
    ASSERT_EQ(std::system(("cp -a '" + (fixtures / "1.18.1-default").string() + "' '" + c.string() + "'").c_str()), 0);
    const std::string world = c.string();
    MarkerCache<BlockEntity> cache{std::make_shared<MarkerMemory>()};
    const auto before = read_block_entity_markers(world, "overworld", 0, 0, 31, 31, cache);
    ASSERT_FALSE(before.empty());
    // The location entry of the chunk of the first block entity is cleared: that chunk is gone.
    const int32_t lx = (before[0].x >> 4) & 31, lz = (before[0].z >> 4) & 31;
    rewrite_in_place_keeping_times(c / "region" / "r.0.0.mca", off_t(4) * (lz * 32 + lx));

    MarkerCache<BlockEntity> fresh{std::make_shared<MarkerMemory>()};
    const auto expected = read_block_entity_markers(world, "overworld", 0, 0, 31, 31, fresh);
    ASSERT_LT(expected.size(), before.size());
    const auto again = read_block_entity_markers(world, "overworld", 0, 0, 31, 31, cache);
    EXPECT_EQ(again.size(), expected.size());
    EXPECT_EQ(again, expected);
}

}  // namespace qm::marker_cache_test
