#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <tuple>

#include "markers/block_entity_parser.h"
#include "markers/block_entity_reader.h"
#include "markers/entity_parser.h"
#include "markers/entity_reader.h"
#include "markers/le_nbt_convert.h"
#include "markers/poi_reader.h"
#include "markers/region_markers.h"
#include "marker_test_support.h"
#include "world/format_guard.h"

namespace qm {
namespace {

using namespace qm::test;
namespace fs = std::filesystem;

// ---- points of interest ----

TEST(JavaPoi, VillageOf1_16_5) {
    const auto world = java_fixture("1.16.5-default");
    std::vector<PoiRecord> all;
    for (auto [rx, rz] : std::vector<std::pair<int, int>>{{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}) {
        auto part = read_poi_region(world, "overworld", rx, rz);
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
    EXPECT_EQ(read_poi_region(dir.path(), "overworld", 0, 0), (std::vector<PoiRecord>{{"home", 1, 2, 3, 0}}));
    EXPECT_EQ(read_poi_region(dir.path(), "Nether", 0, 0), (std::vector<PoiRecord>{{"home", 1, 2, 3, 0}}));
    EXPECT_EQ(read_poi_region(dir.path(), "nether", 0, 0), (std::vector<PoiRecord>{{"bell", 9, 9, 9, 0}}));
    EXPECT_TRUE(read_poi_region(dir.path(), "overworld", 1, 0).empty());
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
    fs::remove_all(dir / "poi");
    EXPECT_EQ(read(3, 3, 3, 3), (std::vector<PoiRecord>{{"home", 500, 64, 0, 0}}));  // no disk read
    invalidate_marker_caches(world() + "/", "overworld", {}, be, entities, poi);  // another text: kept
    EXPECT_EQ(read(0, 0, 0, 0).size(), 1u);
    invalidate_marker_caches(world(), "overworld", {{0, 0}}, be, entities, poi);
    EXPECT_TRUE(read(0, 0, 0, 0).empty());
    poi_file(0, 0, 7);
    EXPECT_TRUE(read(0, 0, 0, 0).empty());  // the missing file was cached as empty
    invalidate_marker_caches(world(), "nether", {}, be, entities, poi);  // empty list: the whole world
    EXPECT_EQ(read(0, 0, 0, 0).size(), 1u);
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
        EXPECT_EQ(get_region_markers_command(r, db, be, entities, poi).dump(), R"({"blockEntities":[],"entities":[],"poi":[]})");
    }
    EXPECT_EQ(poi.size(), before);
    EXPECT_EQ(be.size(), 0u);
    // 16,384 chunks a side is still served.
    EXPECT_EQ(read(0, 0, 16383, 0).size(), 1u);
}

TEST_F(JavaMarkerCacheTest, CommandsShareTheCaches) {
    poi_file(0, 0, 9);
    MarkerRequest r{world(), "java", "overworld", 0, 0, 0, 0};
    EXPECT_EQ(get_region_markers_command(r, db, be, entities, poi).dump(),
              R"({"blockEntities":[],"entities":[],"poi":[{"kind":"home","x":9,"y":64,"z":0,"freeTickets":0}]})");
    fs::remove_all(dir / "poi");
    r.edition = "";  // any edition but "bedrock" is Java
    EXPECT_EQ(get_poi_command(r, db, poi).dump(), R"([{"kind":"home","x":9,"y":64,"z":0,"freeTickets":0}])");
    r.edition = "Bedrock";
    EXPECT_EQ(get_poi_command(r, db, poi).size(), 1u);
    // The Bedrock path with no database open: empty, and no cache entry.
    r.edition = "bedrock";
    const std::size_t before = poi.size();
    EXPECT_EQ(get_region_markers_command(r, db, be, entities, poi).dump(), R"({"blockEntities":[],"entities":[],"poi":[]})");
    EXPECT_EQ(get_entities_command(r, db, entities).dump(), "[]");
    EXPECT_EQ(get_block_entities_command(r, db, be).dump(), "[]");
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
    Json all = get_region_markers_command(r, db, be, entities, poi);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all.begin().key(), "blockEntities");
    EXPECT_EQ(all["blockEntities"], block_entities_json(read_block_entity_region(world, "overworld", 0, 0)));
    EXPECT_EQ(all["entities"], game_entities_json(read_entity_region(world, "overworld", 0, 0)));
    EXPECT_EQ(all["poi"], poi_records_json(read_poi_region(world, "overworld", 0, 0)));
    EXPECT_GT(all["blockEntities"].size(), 0u);
    EXPECT_GT(all["entities"].size(), 0u);
    EXPECT_GT(all["poi"].size(), 0u);
    EXPECT_EQ(get_entities_command(r, db, entities), all["entities"]);
    EXPECT_EQ(be.size(), 1u);
    EXPECT_EQ(entities.size(), 1u);
}

// ---- Bedrock readers over a source made by hand ----

struct FakeBedrock {
    std::map<std::tuple<int, int, int, int>, std::vector<NbtValue>> chunk_roots;  // (x, z, dim, tag)
    std::map<std::tuple<int, int, int, int>, std::vector<BedrockBlockStorage>> subchunks;  // (x, z, dim, index)
    int reads = 0;
    std::vector<std::vector<NbtValue>> values;
    std::vector<std::vector<BedrockBlockStorage>> storage_values;

    BedrockMarkerSource source() {
        BedrockMarkerSource s;
        s.chunk_value = [this](std::int32_t x, std::int32_t z, std::int32_t dim, std::uint8_t tag) -> std::optional<Bytes> {
            ++reads;
            auto it = chunk_roots.find({x, z, dim, tag});
            if (it == chunk_roots.end()) return std::nullopt;
            values.push_back(it->second);
            return Bytes{static_cast<std::uint8_t>(values.size() - 1)};
        };
        s.subchunk_value = [this](std::int32_t x, std::int32_t z, std::int32_t dim, std::int8_t index) -> std::optional<Bytes> {
            ++reads;
            auto it = subchunks.find({x, z, dim, index});
            if (it == subchunks.end()) return std::nullopt;
            storage_values.push_back(it->second);
            return Bytes{static_cast<std::uint8_t>(storage_values.size() - 1)};
        };
        s.roots = [this](std::span<const std::uint8_t> v) { return values.at(v[0]); };
        s.storages = [this](std::span<const std::uint8_t> v) -> std::optional<std::vector<BedrockBlockStorage>> {
            return storage_values.at(v[0]);
        };
        return s;
    }
};

TEST(BedrockBlockEntities, FramesIndexedXMajorWithEyesFromTheSamePalette) {
    // One frame with its eye at local x 1, y 2, z 3 of sub-chunk -4, one without at x 0, y 0, z 0;
    // 32 bits per block, so the mask needs a 64-bit shift.
    BedrockBlockStorage s;
    s.palette = {"air", "end_portal_frame", "end_portal_frame"};
    s.eye_flags = {0, 1, 0};
    s.bits = 32;
    s.words.assign(4096, 0);
    s.words[1 * 256 + 3 * 16 + 2] = 1;
    s.words[0] = 2;
    FakeBedrock fake;
    fake.chunk_roots[{2, -1, 0, 49}] = {C({{"id", S("minecraft:chest")}, {"x", I(40)}, {"y", I(10)}, {"z", I(-5)},
                                          {"LootTable", S("minecraft:chests/shipwreck_supply")}})};
    fake.subchunks[{2, -1, 0, -4}] = {s};
    MarkerCache<BlockEntity> cache;
    auto got = read_bedrock_block_entities(fake.source(), "w", "overworld", 2, -1, 2, -1, cache);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(block_entities_json(got).dump(),
              R"([{"type":"chest","x":40,"y":10,"z":-5,"lootTable":"chests/shipwreck_supply","lootTier":"C"},)"
              R"({"type":"end_portal_frame","x":32,"y":-64,"z":-16,"eye":false},)"
              R"({"type":"end_portal_frame","x":33,"y":-62,"z":-13,"eye":true}])");
    // A second request is served from the cache.
    const int reads = fake.reads;
    EXPECT_EQ(read_bedrock_block_entities(fake.source(), "w", "overworld", 2, -1, 2, -1, cache), got);
    EXPECT_EQ(fake.reads, reads);
}

TEST(BedrockBlockEntities, SmallStoragesAndChunksWithoutBlockEntities) {
    BedrockBlockStorage s;
    s.palette = {"end_portal_frame"};
    s.eye_flags = {1};
    s.bits = 0;  // every block is entry 0
    FakeBedrock fake;
    fake.subchunks[{0, 0, 2, 3}] = {s};
    MarkerCache<BlockEntity> cache;
    // No block-entity value: no frame scan, and the empty chunk is cached.
    EXPECT_TRUE(read_bedrock_block_entities(fake.source(), "w", "end", 0, 0, 0, 0, cache).empty());
    EXPECT_EQ(cache.size(), 1u);
    fake.chunk_roots[{0, 0, 2, 49}] = {C({}), C({{"id", S("minecraft:minecraft:")}, {"x", I(1)}, {"y", I(2)}, {"z", I(3)}}),
                                       C({{"id", I(5)}})};
    auto got = read_bedrock_block_entities(fake.source(), "w", "end", 0, 0, 0, 0, cache);
    EXPECT_TRUE(got.empty());  // still the cached empty list
    cache.invalidate("w", "*", {});
    got = read_bedrock_block_entities(fake.source(), "w", "end", 0, 0, 0, 0, cache);
    ASSERT_EQ(got.size(), 1u + 4096u);
    EXPECT_EQ(block_entity_json(got[0]).dump(), R"({"type":"minecraft:","x":1,"y":2,"z":3})");
    EXPECT_EQ(block_entity_json(got[1]).dump(), R"({"type":"end_portal_frame","x":0,"y":48,"z":0,"eye":true})");
    // Reversed or oversized rectangles touch neither source nor cache.
    const int reads = fake.reads;
    EXPECT_TRUE(read_bedrock_block_entities(fake.source(), "w", "end", 1, 0, 0, 0, cache).empty());
    EXPECT_TRUE(read_bedrock_block_entities(fake.source(), "w", "end", INT32_MIN, 0, INT32_MAX, 0, cache).empty());
    EXPECT_EQ(fake.reads, reads);
}

TEST(BedrockEntitiesAndPoi, IdentifiersKindsAndDimensions) {
    FakeBedrock fake;
    fake.chunk_roots[{0, 0, 1, 50}] = {
        C({{"identifier", S("minecraft:cow")}, {"Pos", Lst({F(1.5f), F(70.0f), F(-0.4f)})}}),
        C({{"identifier", I(3)}, {"id", S("minecraft:cow")}, {"Pos", Lst({F(0), F(0), F(0)})}}),
        C({{"identifier", S("minecraft:")}, {"Pos", Lst({F(0), F(0), F(0)})}}),
        C({{"identifier", S("minecraft:villager_v2")}, {"CustomName", S("Ann")}, {"Pos", Lst({F(0), F(0), F(0)})}})};
    fake.chunk_roots[{0, 0, 1, 49}] = {C({{"id", S("Bell")}, {"x", I(1)}}), C({{"id", S("bell")}, {"x", I(1)}, {"y", Sh(2)}}),
                                       C({{"id", S("minecraft:bed")}, {"z", I(-3)}}), C({{"id", S("stonecutter")}})};
    MarkerCache<GameEntity> ec;
    MarkerCache<PoiRecord> pc;
    auto es = read_bedrock_entities(fake.source(), "w", "nether", 0, 0, 0, 0, ec);
    EXPECT_EQ(game_entities_json(es).dump(),
              R"([{"type":"cow","x":2,"y":70,"z":0},{"type":"unknown","x":0,"y":0,"z":0},)"
              R"({"type":"villager_v2","x":0,"y":0,"z":0,"customName":"Ann"}])");
    EXPECT_EQ(read_bedrock_poi(fake.source(), "w", "nether", 0, 0, 0, 0, pc),
              (std::vector<PoiRecord>{{"minecraft:meeting_point", 1, 2, 0, 1}, {"minecraft:home", 0, 0, -3, 1}}));
    // The overworld of the same chunk has nothing.
    EXPECT_TRUE(read_bedrock_entities(fake.source(), "w", "overworld", 0, 0, 0, 0, ec).empty());
}

// ---- little-endian trees ----

struct LeTestValue {
    using List = std::vector<LeTestValue>;
    using Compound = std::map<std::string, LeTestValue, std::less<>>;
    std::variant<std::int8_t, std::int16_t, std::int32_t, std::int64_t, float, double, std::vector<std::uint8_t>,
                 std::string, List, Compound, std::vector<std::int32_t>, std::vector<std::int64_t>>
        data;
};

TEST(LeNbtConvert, EveryTagConvertsOneToOne) {
    LeTestValue::Compound c;
    c["b"] = LeTestValue{std::int8_t{-1}};
    c["s"] = LeTestValue{std::int16_t{300}};
    c["i"] = LeTestValue{std::int32_t{-7}};
    c["l"] = LeTestValue{std::int64_t{1} << 40};
    c["f"] = LeTestValue{1.5f};
    c["d"] = LeTestValue{2.5};
    c["ba"] = LeTestValue{std::vector<std::uint8_t>{1, 255}};
    c["str"] = LeTestValue{std::string("minecraft:cow")};
    c["list"] = LeTestValue{LeTestValue::List{LeTestValue{1.0f}, LeTestValue{2.0f}, LeTestValue{3.0f}}};
    c["ia"] = LeTestValue{std::vector<std::int32_t>{1, 2}};
    c["la"] = LeTestValue{std::vector<std::int64_t>{3}};
    NbtValue v = le_nbt_to_nbt(LeTestValue{c});
    EXPECT_EQ(nbt_as_int(nbt_child(v, "b")), -1);
    EXPECT_EQ(nbt_as_int(nbt_child(v, "s")), 300);
    EXPECT_EQ(nbt_as_long(nbt_child(v, "l")), std::int64_t{1} << 40);
    EXPECT_EQ(nbt_as_double(nbt_child(v, "f")), 1.5);
    EXPECT_EQ(nbt_child(v, "f")->tag(), NbtTag::Float);
    EXPECT_EQ(nbt_child(v, "ba")->tag(), NbtTag::ByteArray);
    EXPECT_EQ((std::get<std::vector<std::int8_t>>(nbt_child(v, "ba")->data)), (std::vector<std::int8_t>{1, -1}));
    EXPECT_EQ(nbt_as_string(nbt_child(v, "str")), "minecraft:cow");
    EXPECT_EQ(nbt_as_list(nbt_child(v, "list"))->element_tag, NbtTag::Float);
    EXPECT_EQ(nbt_as_list(nbt_child(v, "list"))->items.size(), 3u);
    EXPECT_EQ(*nbt_as_int_array(nbt_child(v, "ia")), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(*nbt_as_long_array(nbt_child(v, "la")), (std::vector<std::int64_t>{3}));
}

TEST(LeNbtConvert, NestingPastTheLimitConvertsAsEmpty) {
    LeTestValue v{LeTestValue::List{}};
    for (int i = 0; i < 1000; ++i) v = LeTestValue{LeTestValue::List{std::move(v)}};
    NbtValue out = le_nbt_to_nbt(v);
    int depth = 0;
    const NbtValue* cur = &out;
    while (const NbtList* l = nbt_as_list(cur)) {
        if (l->items.empty()) break;
        cur = &l->items.front();
        ++depth;
    }
    EXPECT_EQ(depth, kLeConvertMaxDepth);
}

}  // namespace
}  // namespace qm
