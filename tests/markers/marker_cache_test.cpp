#include "markers/marker_cache.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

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

}  // namespace
}  // namespace qm
