#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "markers/block_entity_parser.h"
#include "markers/block_entity_reader.h"
#include "markers/entity_parser.h"
#include "markers/entity_reader.h"
#include "markers/poi_reader.h"
#include "markers/region_markers.h"
#include "markers/region_walk.h"
#include "markers/marker_cache.h"
#include "marker_test_support.h"
#include "world/format_guard.h"

namespace qm {
namespace marker_readers_test {

using namespace qm::test;
namespace fs = std::filesystem;

// ---- points of interest ----

TEST(JavaPoi, VillageOf1_16_5) {
    const auto world = java_fixture("1.16.5-default");
    std::vector<PoiRecord> all;
    for (auto [rx, rz] : std::vector<std::pair<int, int>>{{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}) {
        auto part = read_poi_region(world, "overworld", rx, rz).records;
        all.insert(all.end(), part.begin(), part.end());
    }
    auto count = [&](const char* kind) {
        return std::count_if(all.begin(), all.end(), [&](const PoiRecord& p) { return p.kind == kind; });
    };
    EXPECT_EQ(count("home"), 16);
    EXPECT_EQ(count("meeting"), 3);
    EXPECT_EQ(count("farmer"), 3);
    EXPECT_EQ(count("cleric"), 2);
    EXPECT_EQ(count("shepherd"), 2);
    EXPECT_EQ(count("bee_nest"), 6);
    auto bed = std::find(all.begin(), all.end(), PoiRecord{"home", -16, 74, 46, 1});
    ASSERT_NE(bed, all.end());
    EXPECT_EQ(poi_records_json({*bed}).dump(), R"([{"kind":"home","x":-16,"y":74,"z":46,"freeTickets":1}])");
}

TEST(JavaPoi, RecordRulesOfOneChunk) {
    NbtValue chunk = C({{"Sections",
                         C({{"0", C({{"Valid", B(0)}, {"Records", Lst({C({{"type", S("minecraft:home")}, {"pos", IA({1, 2, 3})}})})}})},
                            {"1", C({{"Valid", I(0)},
                                     {"Records", Lst({C({{"type", S("minecraft:home")}, {"pos", IA({4, 5, 6, 7})}, {"free_tickets", Lg(3)}}),
                                                      C({{"type", S("mod:shrine")}, {"pos", IA({1, 1, 1})}, {"free_tickets", B(-1)}}),
                                                      C({{"type", S("minecraft:")}, {"pos", IA({1, 1, 1})}}),
                                                      C({{"type", S("minecraft:bell")}, {"pos", IA({1, 1})}}),
                                                      C({})})}})},
                            {"2", S("not a section")}})}});
    EXPECT_EQ(parse_poi_chunk(chunk), (std::vector<PoiRecord>{{"home", 4, 5, 6, 0}, {"mod:shrine", 1, 1, 1, -1}}));
    EXPECT_TRUE(parse_poi_chunk(C({{"DataVersion", I(1)}})).empty());
    EXPECT_TRUE(format_warning_reported("POI Sections"));
    EXPECT_TRUE(parse_poi_chunk(C({{"Sections", C({{"0", C({})}})}})).empty());
    EXPECT_TRUE(format_warning_reported("POI Records"));
}

TEST(JavaPoi, FileRules) {
    TempDir dir;
    NbtValue chunk = C({{"Sections", C({{"4", C({{"Records", Lst({C({{"type", S("minecraft:home")}, {"pos", IA({1, 2, 3})}})})}})}})}});
    NbtValue other = C({{"Sections", C({{"4", C({{"Records", Lst({C({{"type", S("minecraft:bell")}, {"pos", IA({9, 9, 9})}})})}})}})}});
    write_region(dir / "dimensions/minecraft/overworld/poi/r.0.0.mca", {{0, 0, chunk}});
    write_region(dir / "poi/r.0.0.mca", {{0, 0, other}});
    write_region(dir / "DIM-1/poi/r.0.0.mca", {{0, 0, other}});
    write_file(dir / "poi/r.1.0.mca", Bytes(4095, 0));
    EXPECT_EQ(read_poi_region(dir.path(), "overworld", 0, 0).records, (std::vector<PoiRecord>{{"home", 1, 2, 3, 0}}));
    EXPECT_EQ(read_poi_region(dir.path(), "Nether", 0, 0).records, (std::vector<PoiRecord>{{"home", 1, 2, 3, 0}}));
    EXPECT_EQ(read_poi_region(dir.path(), "nether", 0, 0).records, (std::vector<PoiRecord>{{"bell", 9, 9, 9, 0}}));
    EXPECT_TRUE(read_poi_region(dir.path(), "overworld", 1, 0).records.empty());
}

// ---- the per-region cache and the commands ----

class JavaMarkerCacheTest : public ::testing::Test {
protected:
    TempDir dir;
    MarkerCache<PoiRecord> poi;
    MarkerCache<BlockEntity> be;
    MarkerCache<GameEntity> entities;
    BedrockDbCache db;

    std::string world() const { return dir.path().string(); }
    void poi_file(int rx, int rz, int x) {
        NbtValue chunk = C({{"Sections", C({{"4", C({{"Records", Lst({C({{"type", S("minecraft:home")}, {"pos", IA({x, 64, 0})}})})}})}})}});
        write_region(dir / ("poi/r." + std::to_string(rx) + "." + std::to_string(rz) + ".mca"), {{31, 31, chunk}});
    }
    std::vector<PoiRecord> read(int min_cx, int min_cz, int max_cx, int max_cz, const std::string& dim = "overworld") {
        return read_poi_markers(world(), dim, min_cx, min_cz, max_cx, max_cz, poi);
    }
};

TEST_F(JavaMarkerCacheTest, OneChunkAnswersItsWholeRegionFromTheCacheUntilInvalidated) {
    poi_file(0, 0, 500);
    EXPECT_EQ(read(0, 0, 0, 0), (std::vector<PoiRecord>{{"home", 500, 64, 0, 0}}));
    // The region's entry, for the file as it is, stands in for the file: no disk read.
    const MarkerCacheKey key{world(), "overworld", 0, 0, file_source_id(kind_region_file_path(world(), "overworld", "poi", 0, 0))};
    poi.insert(key, std::make_shared<std::vector<PoiRecord>>(std::vector<PoiRecord>{{"bell", 1, 2, 3, 0}}));
    EXPECT_EQ(read(3, 3, 3, 3), (std::vector<PoiRecord>{{"bell", 1, 2, 3, 0}}));
    invalidate_marker_caches(world() + "/.", "nether", {{0, 0}}, be, entities, poi);  // another dimension: kept
    EXPECT_EQ(read(0, 0, 0, 0), (std::vector<PoiRecord>{{"bell", 1, 2, 3, 0}}));
    // Any spelling of the folder invalidates its entries.
    invalidate_marker_caches(world() + "/", "overworld", {{0, 0}}, be, entities, poi);
    EXPECT_EQ(poi.size(), 0u);
    EXPECT_EQ(read(0, 0, 0, 0), (std::vector<PoiRecord>{{"home", 500, 64, 0, 0}}));
    invalidate_marker_caches(world(), "nether", {}, be, entities, poi);  // empty list: the whole world
    EXPECT_EQ(poi.size(), 0u);
    // A removed file is not answered from the cache, and a region without a file leaves no entry.
    fs::remove_all(dir / "poi");
    EXPECT_TRUE(read(0, 0, 0, 0).empty());
    EXPECT_EQ(poi.size(), 0u);
    poi_file(0, 0, 7);
    EXPECT_EQ(read(0, 0, 0, 0), (std::vector<PoiRecord>{{"home", 7, 64, 0, 0}}));  // so a new file is seen
}

TEST_F(JavaMarkerCacheTest, RegionOrderAndShiftedBounds) {
    poi_file(-1, -1, 1);
    poi_file(-1, 0, 2);
    poi_file(0, -1, 3);
    poi_file(0, 0, 4);
    auto xs = [](const std::vector<PoiRecord>& l) {
        std::vector<int> out;
        for (const auto& p : l) out.push_back(p.x);
        return out;
    };
    EXPECT_EQ(xs(read(-1, -1, 0, 0)), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(xs(read(-32, -1, -1, -1)), (std::vector<int>{1}));
    EXPECT_EQ(xs(read(-33, -1, -33, -1)), (std::vector<int>{}));  // region -2
    EXPECT_EQ(xs(read(5, 0, 3, 0)), (std::vector<int>{4}));       // reversed, but one region after the shift
    const std::size_t before = poi.size();
    EXPECT_TRUE(read(40, 0, 3, 0).empty());
    EXPECT_EQ(poi.size(), before);
}

TEST_F(JavaMarkerCacheTest, OversizedRectanglesAnswerEmptyWithoutFillingTheCache) {
    poi_file(0, 0, 4);
    const std::size_t before = poi.size();
    const std::tuple<int, int, int, int> rects[] = {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX},
                                                    {0, 0, 16384, 0},
                                                    {0, -16384, 0, 0}};
    for (auto [a, b, c, d] : rects) {
        EXPECT_TRUE(read(a, b, c, d).empty());
        EXPECT_TRUE(read_block_entity_markers(world(), "overworld", a, b, c, d, be).empty());
        EXPECT_TRUE(read_entity_markers(world(), "overworld", a, b, c, d, entities).empty());
        MarkerRequest r{world(), "java", "overworld", a, b, c, d};
        EXPECT_EQ(get_region_markers_command(r, db, be, entities, poi).value().dump(), R"({"blockEntities":[],"entities":[],"poi":[]})");
    }
    EXPECT_EQ(poi.size(), before);
    EXPECT_EQ(be.size(), 0u);
    // 16,384 chunks a side is still served.
    EXPECT_EQ(read(0, 0, 16383, 0).size(), 1u);
}

TEST_F(JavaMarkerCacheTest, CommandsShareTheCaches) {
    poi_file(0, 0, 9);
    MarkerRequest r{world(), "java", "overworld", 0, 0, 0, 0};
    EXPECT_EQ(get_region_markers_command(r, db, be, entities, poi).value().dump(),
              R"({"blockEntities":[],"entities":[],"poi":[{"kind":"home","x":9,"y":64,"z":0,"freeTickets":0}]})");
    // The entry the first command left, standing in for the file: the others answer it.
    const MarkerCacheKey key{fs::canonical(world()).string(), "overworld", 0, 0,
                             file_source_id(kind_region_file_path(world(), "overworld", "poi", 0, 0))};
    ASSERT_TRUE(poi.get(key));
    poi.insert(key, std::make_shared<std::vector<PoiRecord>>(std::vector<PoiRecord>{{"bell", 1, 2, 3, 0}}));
    r.edition = "";  // any edition but "bedrock" is Java
    EXPECT_EQ(get_poi_command(r, db, poi).value().dump(), R"([{"kind":"bell","x":1,"y":2,"z":3,"freeTickets":0}])");
    r.edition = "Bedrock";
    EXPECT_EQ(get_poi_command(r, db, poi).value().size(), 1u);
    // The Bedrock path over a folder without a database: the open's error, never "no
    // markers", and no cache entry.
    r.edition = "bedrock";
    const std::size_t before = poi.size();
    const auto open_error = [](const auto& answer) {
        return !answer && answer.error().rfind("LevelDB open failed: ", 0) == 0;
    };
    EXPECT_TRUE(open_error(get_region_markers_command(r, db, be, entities, poi)));
    EXPECT_TRUE(open_error(get_entities_command(r, db, entities)));
    EXPECT_TRUE(open_error(get_block_entities_command(r, db, be)));
    EXPECT_TRUE(open_error(get_poi_command(r, db, poi)));
    EXPECT_EQ(poi.size(), before);
}

TEST(RegionMarkersCommand, RealRegionsEndToEnd) {
    MarkerCache<PoiRecord> poi;
    MarkerCache<BlockEntity> be;
    MarkerCache<GameEntity> entities;
    BedrockDbCache db;
    const std::string world = java_fixture("1.16.5-default").string();
    // Chunk (4, 2) lies in region (0, 0): the answer holds that whole region.
    MarkerRequest r{world, "java", "overworld", 4, 2, 4, 2};
    Json all = get_region_markers_command(r, db, be, entities, poi).value();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all.begin().key(), "blockEntities");
    EXPECT_EQ(all["blockEntities"], block_entities_json(read_block_entity_region(world, "overworld", 0, 0).records));
    EXPECT_EQ(all["entities"], game_entities_json(read_entity_region(world, "overworld", 0, 0).records));
    EXPECT_EQ(all["poi"], poi_records_json(read_poi_region(world, "overworld", 0, 0).records));
    EXPECT_GT(all["blockEntities"].size(), 0u);
    EXPECT_GT(all["entities"].size(), 0u);
    EXPECT_GT(all["poi"].size(), 0u);
    EXPECT_EQ(get_entities_command(r, db, entities).value(), all["entities"]);
    EXPECT_EQ(be.size(), 1u);
    EXPECT_EQ(entities.size(), 1u);
}

// A rectangle of thousands of regions is served from one listing of the region folders rather
// than a look for each region's file: it answers what a rectangle of each region alone answers,
// in the same order, for the folders of each kind (1.16.5 keeps its entities in the block
// region files, with a point-of-interest file where no block region file is; 1.17.1 has
// entity region files).
TEST(RegionMarkersCommand, AWideRectangleAnswersWhatItsRegionsAnswer) {
    for (const char* name : {"1.16.5-default", "1.17.1-default"}) {
        SCOPED_TRACE(name);
        MarkerCache<PoiRecord> poi;
        MarkerCache<BlockEntity> be;
        MarkerCache<GameEntity> entities;
        BedrockDbCache db;
        const std::string world = java_fixture(name).string();
        // 64 x 64 regions, past the count above which the folders are listed.
        MarkerRequest wide{world, "java", "overworld", -32 * 32, -32 * 32, 32 * 32 - 1, 32 * 32 - 1};
        const Json all = get_region_markers_command(wide, db, be, entities, poi).value();
        Json each = {{"blockEntities", Json::array()}, {"entities", Json::array()}, {"poi", Json::array()}};
        for (int rx = -32; rx < 32; ++rx) {
            for (int rz = -32; rz < 32; ++rz) {
                MarkerRequest one{world, "java", "overworld", rx * 32, rz * 32, rx * 32 + 31, rz * 32 + 31};
                const Json part = get_region_markers_command(one, db, be, entities, poi).value();
                for (const char* kind : {"blockEntities", "entities", "poi"})
                    for (const Json& record : part[kind]) each[kind].push_back(record);
            }
        }
        for (const char* kind : {"blockEntities", "entities", "poi"}) {
            EXPECT_GT(all[kind].size(), 0u) << kind;
            EXPECT_EQ(all[kind], each[kind]) << kind;
        }
    }
}

// A region file whose chunks inflate past what one request may inflate: the walk stops there and
// says why, and the region's markers answer that error instead of a silent part of the region.
TEST(RegionWalk, ChunksPastTheInflateBudgetAreLeftOutWithAnError) {
    const auto file = java_fixture("1.16.5-default") / "region" / "r.0.0.mca";
    int whole = 0, cut = 0;
    EXPECT_EQ(for_each_region_chunk_while(file, [&](const NbtValue&) { return ++whole > 0; }), std::nullopt);
    const auto error = for_each_region_chunk_while(file, [&](const NbtValue&) { return ++cut > 0; }, 1 << 20);
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, "The chunks of this region file inflate to more than 1 MiB; the chunks past that are left out");
    EXPECT_GT(cut, 0);
    EXPECT_LT(cut, whole);

    MarkerList<BlockEntity> list;
    list.add_one(BlockEntity{});
    list.read_error = *error;
    MarkerBudget budget;
    std::vector<BlockEntity> out;
    EXPECT_FALSE(marker_detail::append_list(out, list, budget, "block entities", "region", 0, 0));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(budget.error, "The block entities of region 0, 0 are left out: " + *error);
}

}  // namespace
}  // namespace qm
