// The estimate of what a Java marker request holds while it builds its answer: regions without
// files and rectangles answered empty cost nothing, a storage-hall region counts the hundreds
// of MiB that building it takes, a cached region counts only its answer, a file read for two
// kinds counts once, and a wide rectangle (whose folders are listed instead of looked up region
// by region) counts the same files as a narrow one.
#include "markers/marker_cost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "../support/hostile_world.h"
#include "../support/temp_dir.h"
#include "common/world_path.h"
#include "markers/block_entity_reader.h"
#include "markers/marker_cache.h"

namespace {

namespace fs = std::filesystem;
using qm::kMarkerAllKinds;
using qm::kMarkerBlockEntities;
using qm::kMarkerPoi;

constexpr std::uint64_t kCostMiB = std::uint64_t{1} << 20;

struct Rect {
    std::int32_t min_cx, min_cz, max_cx, max_cz;
};
constexpr Rect kRegion0{0, 0, 31, 31};
constexpr Rect kRegion1{32, 0, 63, 31};
constexpr Rect kRegions01{0, 0, 63, 31};

// A world whose region 0 is a storage hall (1,024 chests of full shulker boxes) and region 1 a
// small one of two chunks; no entity or POI files.
class MarkerCostTest : public ::testing::Test {
protected:
    void SetUp() override {
        world_ = (dir_ / "world").string();
        qm::test::write_file(dir_ / "world" / "region" / "r.0.0.mca", qm::test::storage_hall_region({}));
        qm::test::StorageHall small;
        small.chunks = 2;
        // The small hall's chunks are those of region 1.
        auto payload = qm::test::region_of_chunks(small.chunks, [&](std::int32_t cx, std::int32_t cz) {
            return qm::test::storage_hall_chunk(small, cx + 32, cz);
        });
        qm::test::write_file(dir_ / "world" / "region" / "r.1.0.mca", payload);
    }

    std::uint64_t cost(const std::string& world, Rect r, unsigned kinds) const {
        const qm::MarkerCostCaches caches{&block_entities_, &entities_, &poi_};
        return qm::java_marker_build_bytes(world, "overworld", r.min_cx, r.min_cz, r.max_cx, r.max_cz, kinds, caches);
    }
    std::uint64_t cost(Rect r, unsigned kinds = kMarkerBlockEntities) const { return cost(world_, r, kinds); }

    // Reads region 1's block entities into the cache, as a request would.
    void cache_region1() {
        qm::MarkerBudget budget;
        auto records = qm::read_block_entity_markers(qm::canonical_world_path(world_), "overworld", kRegion1.min_cx,
                                                     kRegion1.min_cz, kRegion1.max_cx, kRegion1.max_cz,
                                                     block_entities_, &budget);
        ASSERT_EQ(records.size(), 32u);
        ASSERT_EQ(block_entities_.size(), 1u);
    }

    qm::test::TempDir dir_;
    std::string world_;
    std::shared_ptr<qm::MarkerMemory> memory_ = std::make_shared<qm::MarkerMemory>();
    qm::MarkerCache<qm::BlockEntity> block_entities_{memory_};
    qm::MarkerCache<qm::GameEntity> entities_{memory_};
    qm::MarkerCache<qm::PoiRecord> poi_{memory_};
};

TEST_F(MarkerCostTest, RectanglesThatReadNothingCostNothing) {
    struct Case {
        const char* what;
        Rect rect;
        unsigned kinds;
    };
    const Case cases[] = {
        {"bounds reversed after the shift to regions", {40, 0, 3, 31}, kMarkerAllKinds},
        {"land without region files", {320, 320, 351, 351}, kMarkerAllKinds},
        {"a kind whose files the world lacks", kRegion0, kMarkerPoi},
        {"wider than the readers serve", {0, 0, 16384, 31}, kMarkerAllKinds},
    };
    for (const Case& c : cases) EXPECT_EQ(cost(c.rect, c.kinds), 0u) << c.what;
    EXPECT_EQ(cost((dir_ / "no-such-world").string(), kRegion0, kMarkerAllKinds), 0u) << "a world that is not there";
}

TEST_F(MarkerCostTest, AStorageHallRegionCountsWhatBuildingItTakes) {
    // Building it was measured at 484 MiB; its file is about 520 KiB.
    const std::uint64_t hall = cost(kRegion0);
    EXPECT_GE(hall, 400 * kCostMiB);
    EXPECT_LE(hall, qm::kMarkerBuildPerRequest);
    // Without an entity file the entities are read from the same block chunks: the file's
    // records are counted once, not once per kind.
    EXPECT_EQ(cost(kRegion0, kMarkerAllKinds), hall);
    // Another spelling of the folder finds the same files.
    EXPECT_EQ(cost(world_ + "/.", kRegion0, kMarkerBlockEntities), hall);
}

TEST_F(MarkerCostTest, ACachedRegionCountsOnlyItsAnswer) {
    const std::uint64_t hall = cost(kRegion0);
    const std::uint64_t small_uncached = cost(kRegion1);
    const std::uint64_t both_uncached = cost(kRegions01);
    ASSERT_GT(small_uncached, 0u);
    EXPECT_EQ(both_uncached, hall + small_uncached);

    cache_region1();
    const std::uint64_t small_cached = cost(kRegion1);
    // Answering its records still takes memory, building them takes none.
    EXPECT_GT(small_cached, 0u);
    EXPECT_LT(small_cached, small_uncached);
    EXPECT_EQ(cost(kRegions01), hall + small_cached) << "only the uncached part of the rectangle is built";
}

TEST_F(MarkerCostTest, AWideRectangleCountsTheSameFilesAsANarrowOne) {
    // 512 x 512 regions: the folders are listed, not every region looked up.
    const Rect widest{-8192, -8192, 8191, 8191};
    EXPECT_EQ(cost(widest, kMarkerAllKinds), cost(kRegions01, kMarkerAllKinds));
    cache_region1();
    EXPECT_EQ(cost(widest, kMarkerBlockEntities), cost(kRegions01, kMarkerBlockEntities));
}

// Marker work outside the heavy lane (the site export's threads) holds its estimates within a
// budget: what does not fit waits for what is held to be given back, and an estimate past the
// whole budget waits until nothing is held and then runs alone.
TEST(MarkerBuildBudget, TakesWaitUntilTheirEstimateFits) {
    qm::MarkerBuildBudget budget(1000);
    {
        auto whole = budget.take(5000);
        EXPECT_EQ(budget.held(), 1000u) << "an estimate past the budget holds all of it";
    }
    EXPECT_EQ(budget.held(), 0u);

    std::optional<qm::MarkerBuildBudget::Hold> first(budget.take(600));
    auto second = budget.take(400);  // fits beside the first
    std::atomic<bool> third_taken{false};
    std::thread third([&] {
        auto hold = budget.take(300);
        third_taken = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(third_taken.load()) << "300 more do not fit beside 1,000 held";
    first.reset();
    third.join();  // fits once the first is given back
    EXPECT_TRUE(third_taken.load());
    EXPECT_EQ(budget.held(), 400u);
}

}  // namespace
