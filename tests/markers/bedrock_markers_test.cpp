/*
 * Tests the Bedrock marker readers against hand-built little-endian values and against a copied
 * game world. Helpers build palette entries, packed block storages and sub-chunks with LeBytes.
 * FakeDb serves these through a BedrockValueGetter and records every key asked for, so a test can
 * check both the records returned and which reads happened. Each reader takes the getter, a world
 * and dimension name, a chunk rectangle given as min x, min z, max x, max z, and a MarkerCache
 * that must answer a repeated request without new reads. The fixture class opens the copied world
 * through BedrockDbCache so the command functions and cache invalidation are checked end to end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "../bedrock/bedrock_test_support.h"
#include "bedrock/chunk_reader.h"
#include "bedrock/db_cache.h"
#include "bedrock/world_db.h"
#include "markers/block_entity_parser.h"
#include "markers/block_entity_reader.h"
#include "markers/entity_parser.h"
#include "markers/entity_reader.h"
#include "markers/poi_reader.h"
#include "markers/region_markers.h"

namespace qm {
namespace bedrock_markers_test {

using test::LeBytes;
using Bytes = std::vector<std::uint8_t>;

// ---- hand-made database values ----

Bytes palette_entry(std::string_view name, std::optional<std::uint8_t> eye = std::nullopt) {
    // Builds one palette compound: a name, then a states compound holding facing_direction and,
    // only when eye is given, end_portal_eye_bit as a byte, then a version int. The first end()
    // closes states and the second closes the root.
    LeBytes b;
    b.root().tag(8, "name").str(name).tag(10, "states");
    if (eye) b.tag(1, "end_portal_eye_bit").u8(*eye);
    b.tag(8, "facing_direction").str("north").end();
    return b.tag(3, "version").i32(17959425).end().bytes;
}

// Packs 4096 palette indices into 32-bit words after a header byte of bits shifted left once. Each
// word holds 32 / bits indices, lowest bits first: with 4 bits a word holds 8 indices and 512
// words follow, and with 32 bits each index fills its own word, 4096 in all. With 0 bits no words
// are written, so the single palette entry stands for every block. The palette count and its
// entries come last.
template <class F>
Bytes storage(int bits, F index_of, const std::vector<Bytes>& palette) {
    LeBytes b;
    b.u8(static_cast<std::uint8_t>(bits << 1));
    if (bits > 0) {
        const int per_word = 32 / bits;
        // Rounds up so a final partial word still carries the last indices; the i < 4096 check
        // below leaves that word's unused slots zero.
        const int words = (4096 + per_word - 1) / per_word;
        for (int w = 0; w < words; ++w) {
            std::uint32_t word = 0;
            for (int k = 0; k < per_word; ++k) {
                const int i = w * per_word + k;
                if (i < 4096) word |= static_cast<std::uint32_t>(index_of(i)) << (k * bits);
            }
            b.i32(static_cast<std::int32_t>(word));
        }
    }
    b.i32(static_cast<std::int32_t>(palette.size()));
    for (const auto& p : palette) b.append(p);
    return b.bytes;
}

// Sub-chunk value: a version byte of 8, the number of storages, then each storage in the order
// given.
Bytes subchunk(const std::vector<Bytes>& storages) {
    LeBytes b;
    b.u8(8).u8(static_cast<std::uint8_t>(storages.size()));
    for (const auto& s : storages) b.append(s);
    return b.bytes;
}

// A map standing in for the database, counting reads and keeping the keys asked for.
struct FakeDb {
    struct Values {
        std::map<std::string, Bytes> map;
        // Keys are raw bytes; keeping them as std::string lets std::map order them and lets the
        // getter look up a span the same way.
        Bytes& operator[](const Bytes& key) { return map[std::string(key.begin(), key.end())]; }
    } values;
    std::vector<Bytes> asked;
    BedrockValueGetter getter() {
        // Captures this, so the FakeDb must outlive the getter. Each key is recorded before the
        // lookup, so misses count as reads too.
        return [this](std::span<const std::uint8_t> key) -> std::optional<Bytes> {
            asked.emplace_back(key.begin(), key.end());
            auto it = values.map.find(std::string(key.begin(), key.end()));
            if (it == values.map.end()) return std::nullopt;
            return it->second;
        };
    }
};

TEST(BedrockBlockEntities, FramesIndexedXMajorWithEyesFromTheSamePalette) {
    // Sub-chunk -4 of chunk (2, -1): a frame with its eye at local x 1, y 2, z 3 and one without
    // at x 0, y 0, z 0. 32 bits per block: the widest index mask.
    const int with_eye = 1 * 256 + 3 * 16 + 2;
    // Index 306 takes palette entry 1 (frame with eye) and index 0 entry 2 (frame without, world
    // 32, -64, -16); every other block is air, entry 0.
    auto index_of = [&](int i) { return i == with_eye ? 1 : i == 0 ? 2 : 0; };
    const Bytes sub = subchunk({storage(32, index_of, {palette_entry("minecraft:air"),
                                                       palette_entry("minecraft:end_portal_frame", 1),
                                                       palette_entry("minecraft:end_portal_frame", 0)})});
    FakeDb db;
    // The chunk's block-entity value: a chest whose loot table path is expected back without its
    // loot_tables/ prefix and .json suffix, with tier C.
    db.values[bedrock_chunk_key(2, -1, 0, 49)] =
        LeBytes().root().tag(8, "id").str("Chest").tag(3, "x").i32(40).tag(3, "y").i32(10).tag(3, "z").i32(-5)
            .tag(8, "LootTable").str("loot_tables/chests/shipwreck_supply.json").end().bytes;
    db.values[bedrock_subchunk_key(2, -1, 0, -4)] = sub;
    MarkerCache<BlockEntity> cache;
    auto got = read_bedrock_block_entities(db.getter(), "w", "overworld", 2, -1, 2, -1, cache);
    EXPECT_EQ(block_entities_json(got).dump(),
              R"([{"type":"chest","x":40,"y":10,"z":-5,"lootTable":"chests/shipwreck_supply","lootTier":"C"},)"
              R"({"type":"end_portal_frame","x":32,"y":-64,"z":-16,"eye":false},)"
              R"({"type":"end_portal_frame","x":33,"y":-62,"z":-13,"eye":true}])");
    // Sub-chunks -4 to 20 were looked at, after the block-entity key.
    EXPECT_EQ(db.asked.size(), 1u + 25u);
    // A second request is served from the cache.
    const std::size_t reads = db.asked.size();
    // Same rectangle and same cache: equal records and no new entries in asked.
    EXPECT_EQ(read_bedrock_block_entities(db.getter(), "w", "overworld", 2, -1, 2, -1, cache), got);
    EXPECT_EQ(db.asked.size(), reads);
}

TEST(BedrockBlockEntities, KeysOfTheOtherDimensionsAndChunksWithoutBlockEntities) {
    FakeDb db;
    // One block kind, no index words: every block of End sub-chunk 3 is a frame with its eye.
    db.values[bedrock_subchunk_key(0, 0, 2, 3)] = subchunk({storage(0, [](int) { return 0; }, {palette_entry("minecraft:end_portal_frame", 1)})});
    MarkerCache<BlockEntity> cache;
    // No block-entity value: no sub-chunk is read, and the empty chunk is cached.
    EXPECT_TRUE(read_bedrock_block_entities(db.getter(), "w", "end", 0, 0, 0, 0, cache).empty());
    // Only the chunk's block-entity key was read; without a value there, no sub-chunk is asked
    // for.
    ASSERT_EQ(db.asked.size(), 1u);
    EXPECT_EQ(db.asked[0], (Bytes{0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0x31}));
    // The empty answer takes one cache entry.
    EXPECT_EQ(cache.size(), 1u);

    // Three roots: the doubled prefix leaves one minecraft: as the type, and x, y, z written as
    // int, short and byte all convert. The third root, with an int id, gives no record, as the
    // count below shows.
    db.values[bedrock_chunk_key(0, 0, 2, 49)] =
        LeBytes().root().end()
            .root().tag(8, "id").str("minecraft:minecraft:").tag(3, "x").i32(1).tag(2, "y").i16(2).tag(1, "z").u8(3).end()
            .root().tag(3, "id").i32(5).end().bytes;
    // The wildcard invalidation drops the cached empty chunk so the new value is read.
    cache.invalidate("w", "*", {});
    db.asked.clear();
    auto got = read_bedrock_block_entities(db.getter(), "w", "end", 0, 0, 0, 0, cache);
    // One block entity plus a frame for each of the 4096 blocks of sub-chunk 3, which its single
    // palette entry fills.
    ASSERT_EQ(got.size(), 1u + 4096u);
    EXPECT_EQ(block_entity_json(got[0]).dump(), R"({"type":"minecraft:","x":1,"y":2,"z":3})");
    // Sub-chunk 3 starts at y 3 * 16 = 48.
    EXPECT_EQ(block_entity_json(got[1]).dump(), R"({"type":"end_portal_frame","x":0,"y":48,"z":0,"eye":true})");
    EXPECT_EQ(db.asked.size(), 1u + 16u);  // End sub-chunks 0 to 15
    // The End's sub-chunk 3 key is among those reads.
    EXPECT_NE(std::find(db.asked.begin(), db.asked.end(), Bytes{0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0x2F, 0x03}),
              db.asked.end());

    // Reversed or oversized rectangles touch neither the database nor the cache.
    db.asked.clear();
    // Min x 1 above max x 0, then min z 5 above max z 0, then a span over every 32-bit x: each
    // returns empty without a read or a new cache entry.
    EXPECT_TRUE(read_bedrock_block_entities(db.getter(), "w", "end", 1, 0, 0, 0, cache).empty());
    EXPECT_TRUE(read_bedrock_block_entities(db.getter(), "w", "end", 0, 5, 0, 0, cache).empty());
    EXPECT_TRUE(read_bedrock_block_entities(db.getter(), "w", "end", INT32_MIN, 0, INT32_MAX, 0, cache).empty());
    EXPECT_TRUE(db.asked.empty());
    // Still only the entry cached earlier in this test.
    EXPECT_EQ(cache.size(), 1u);
}

// A frame at chunk x INT32_MAX would sit at INT32_MAX * 16, beyond 32 bits, so only the bell,
// which needs no block position from the sub-chunk, is returned.
TEST(BedrockBlockEntities, FramesBeyondThe32BitRangeAreLeftOut) {
    FakeDb db;
    db.values[bedrock_chunk_key(INT32_MAX, 0, 0, 49)] = LeBytes().root().tag(8, "id").str("Bell").end().bytes;
    db.values[bedrock_subchunk_key(INT32_MAX, 0, 0, 0)] =
        subchunk({storage(0, [](int) { return 0; }, {palette_entry("minecraft:end_portal_frame", 0)})});
    MarkerCache<BlockEntity> cache;
    auto got = read_bedrock_block_entities(db.getter(), "w", "overworld", INT32_MAX, 0, INT32_MAX, 0, cache);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].type, "bell");
}

TEST(BedrockEntitiesAndPoi, IdentifiersAndKinds) {
    FakeDb db;
    // Writes a Pos list: element tag 5, a count of 3, then three floats.
    auto pos = [](LeBytes& b, float x, float y, float z) -> LeBytes& {
        return b.tag(9, "Pos").u8(5).i32(3).f32(x).f32(y).f32(z);
    };
    LeBytes e;
    e.root().tag(8, "identifier").str("minecraft:cow");
    pos(e, 1.5f, 70.0f, -0.4f).end();
    // An int identifier with a string id beside it.
    e.root().tag(3, "identifier").i32(3).tag(8, "id").str("minecraft:cow");
    pos(e, 0, 0, 0).end();
    e.root().tag(8, "identifier").str("minecraft:");
    pos(e, 0, 0, 0).end();
    e.root().tag(8, "identifier").str("minecraft:villager_v2").tag(8, "CustomName").str("Ann");
    pos(e, 0, 0, 0).end();
    db.values[bedrock_chunk_key(0, 0, 1, 50)] = e.bytes;
    // Bell and bell both become meeting points, minecraft:bed a home, and stonecutter no POI; a
    // missing coordinate reads as 0.
    db.values[bedrock_chunk_key(0, 0, 1, 49)] =
        LeBytes().root().tag(8, "id").str("Bell").tag(3, "x").i32(1).end()
            .root().tag(8, "id").str("bell").tag(3, "x").i32(1).tag(2, "y").i16(2).end()
            .root().tag(8, "id").str("minecraft:bed").tag(3, "z").i32(-3).end()
            .root().tag(8, "id").str("stonecutter").end().bytes;
    MarkerCache<GameEntity> ec;
    MarkerCache<PoiRecord> pc;
    // Four entity roots give three records; x 1.5 comes out as 2 and z -0.4 as 0, and types lose
    // the minecraft: prefix.
    EXPECT_EQ(game_entities_json(read_bedrock_entities(db.getter(), "w", "nether", 0, 0, 0, 0, ec)).dump(),
              R"([{"type":"cow","x":2,"y":70,"z":0},{"type":"unknown","x":0,"y":0,"z":0},)"
              R"({"type":"villager_v2","x":0,"y":0,"z":0,"customName":"Ann"}])");
    EXPECT_EQ(read_bedrock_poi(db.getter(), "w", "nether", 0, 0, 0, 0, pc),
              (std::vector<PoiRecord>{{"minecraft:meeting_point", 1, 0, 0, 1},
                                      {"minecraft:meeting_point", 1, 2, 0, 1},
                                      {"minecraft:home", 0, 0, -3, 1}}));
    // The values were stored under keys built with dimension 1, so the overworld rectangle finds
    // nothing.
    EXPECT_TRUE(read_bedrock_entities(db.getter(), "w", "overworld", 0, 0, 0, 0, ec).empty());
}

TEST(BedrockIds, BlockEntityIdsAndLootTablesInTheirJavaForm) {
    // Bedrock names map to Java ids after a minecraft: prefix is stripped. Names outside the
    // table, other namespaces and unmatched casing come back as given, and an empty name or bare
    // prefix gives an empty id.
    const std::pair<const char*, const char*> ids[] = {
        {"Chest", "chest"},           {"MobSpawner", "mob_spawner"},     {"BrewingStand", "brewing_stand"},
        {"minecraft:Bell", "bell"},   {"EnchantTable", "enchanting_table"}, {"PistonArm", "piston"},
        {"bell", "bell"},             {"minecraft:bed", "bed"},          {"Has_Underscore", "Has_Underscore"},
        {"mod:Thing", "mod:Thing"},   {"minecraft:", ""},                {"", ""}};
    for (const auto& [in, out] : ids) EXPECT_EQ(java_block_entity_id(in), out) << in;
    // The loot_tables/ prefix and .json suffix are removed; a path already in Java form is
    // unchanged.
    EXPECT_EQ(java_loot_table("loot_tables/chests/simple_dungeon.json"), "chests/simple_dungeon");
    EXPECT_EQ(java_loot_table("chests/simple_dungeon"), "chests/simple_dungeon");

    // A Bedrock chest with items named by "Name".
    const Bytes value = LeBytes().root().tag(8, "id").str("Chest").tag(3, "x").i32(1).tag(3, "y").i32(2).tag(3, "z").i32(3)
                            .tag(9, "Items").u8(10).i32(1)
                            .tag(1, "Count").u8(5).tag(8, "Name").str("minecraft:apple").tag(1, "Slot").u8(4).end()
                            .end().bytes;
    // Items is a list of one compound; its Name field supplies the item id, and Slot and Count
    // carry over.
    auto got = bedrock_block_entities_of_roots(le_nbt_roots_as_nbt(value));
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(block_entity_json(got[0]).dump(),
              R"({"type":"chest","x":1,"y":2,"z":3,"items":[{"slot":4,"id":"apple","count":5}]})");
}

// ---- little-endian trees ----

TEST(LeNbtConvert, EveryTagConvertsOneToOne) {
    // One compound with a child of each tag 1 to 12. Byte, int and long arrays start with an i32
    // count; the list starts with its element tag, then a count; the nested compound c is closed
    // before the root.
    const Bytes value = LeBytes().root()
                            .tag(1, "b").u8(0xFF).tag(2, "s").i16(300).tag(3, "i").i32(-7).tag(4, "l").i64(std::int64_t{1} << 40)
                            .tag(5, "f").f32(1.5f).tag(6, "d").f64(2.5).tag(7, "ba").i32(2).u8(1).u8(255)
                            .tag(8, "str").str("minecraft:cow").tag(9, "list").u8(5).i32(2).f32(1).f32(2)
                            .tag(11, "ia").i32(2).i32(1).i32(2).tag(12, "la").i32(1).i64(3)
                            .tag(10, "c").tag(8, "k").str("v").end()
                            .end().bytes;
    auto roots = le_nbt_roots_as_nbt(value);
    ASSERT_EQ(roots.size(), 1u);
    const NbtValue& v = roots[0];
    // Bytes are signed: 0xFF reads as -1, as 255 does inside the byte array.
    EXPECT_EQ(nbt_as_int(nbt_child(v, "b")), -1);
    EXPECT_EQ(nbt_child(v, "s")->tag(), NbtTag::Short);
    EXPECT_EQ(nbt_as_int(nbt_child(v, "i")), -7);
    EXPECT_EQ(nbt_as_long(nbt_child(v, "l")), std::int64_t{1} << 40);
    EXPECT_EQ(nbt_child(v, "f")->tag(), NbtTag::Float);
    EXPECT_EQ(nbt_as_double(nbt_child(v, "d")), 2.5);
    EXPECT_EQ((std::get<std::vector<std::int8_t>>(nbt_child(v, "ba")->data)), (std::vector<std::int8_t>{1, -1}));
    EXPECT_EQ(nbt_as_string(nbt_child(v, "str")), "minecraft:cow");
    EXPECT_EQ(nbt_as_list(nbt_child(v, "list"))->element_tag, NbtTag::Float);
    EXPECT_EQ(nbt_as_list(nbt_child(v, "list"))->items.size(), 2u);
    EXPECT_EQ(*nbt_as_int_array(nbt_child(v, "ia")), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(*nbt_as_long_array(nbt_child(v, "la")), (std::vector<std::int64_t>{3}));
    EXPECT_EQ(nbt_as_string(nbt_child(nbt_child(v, "c"), "k")), "v");
}

TEST(LeNbtConvert, NestingPastTheLimitConvertsAsEmpty) {
    // Builds 1001 lists, each nested in the next. Conversion stops at kLeConvertMaxDepth and
    // leaves an empty list there, so the walk below counts exactly that many non-empty levels.
    LeNbtValue v{LeNbtList{}};
    for (int i = 0; i < 1000; ++i) v = LeNbtValue{LeNbtList{std::move(v)}};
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

// ---- the game's world, through the open database ----

class BedrockWorldMarkers : public ::testing::Test {
protected:
    // Each test works on its own temporary copy of the fixture world.
    test::TempDir dir;
    // Opens and keeps the world's database; shadow_root is set inside the temp dir before the
    // first open.
    BedrockDbCache db;
    MarkerCache<BlockEntity> be;
    MarkerCache<GameEntity> entities;
    MarkerCache<PoiRecord> poi;
    std::string world;

    // The world must open here or the test stops, since every test reads through db.
    void SetUp() override {
        world = test::copy_fixture("1.18.0-default", dir.path()).string();
        db.shadow_root = dir / "shadows";
        auto st = bedrock_db_for_world(db, world);
        ASSERT_TRUE(st) << st.error();
    }
    // The overworld chunks that hold a value of the tag (block entities by default), found by
    // walking the keys.
    std::vector<std::pair<std::int32_t, std::int32_t>> block_entity_chunks(std::uint8_t tag = 49) {
        std::vector<std::pair<std::int32_t, std::int32_t>> out;
        const std::shared_ptr<BedrockDb> open = db.db_for(world);
        // An empty prefix walks every key.
        WorldDbIter* it = worldDbIterPrefix(open->handle(), nullptr, 0);
        for (; worldDbIterValid(it); worldDbIterNext(it)) {
            std::int32_t len = 0;
            const std::uint8_t* k = worldDbIterKey(it, &len);
            // Keeps 9-byte keys ending in the tag: x in the first 4 bytes, z in the next 4. memcpy
            // reads them in host byte order.
            if (len != 9 || k[8] != tag) continue;
            std::int32_t x, z;
            std::memcpy(&x, k, 4);
            std::memcpy(&z, k + 4, 4);
            out.emplace_back(x, z);
        }
        // The iterator is a C handle and must be freed by hand.
        worldDbIterFree(it);
        return out;
    }
};

// Asks each overworld chunk with a block-entity value alone; every chest must carry a chests/ loot
// table and a tier, and the world holds 181 such chests.
TEST_F(BedrockWorldMarkers, TheGamesLootChests) {
    std::size_t loot_chests = 0;
    for (auto [x, z] : block_entity_chunks()) {
        MarkerRequest r{world, "bedrock", "overworld", x, z, x, z};
        const Json blocks = get_block_entities_command(r, db, be).value();
        for (const Json& b : blocks) {
            if (b["type"] != "chest") continue;
            EXPECT_TRUE(b.contains("lootTable")) << b.dump();
            EXPECT_TRUE(b.value("lootTable", "").starts_with("chests/")) << b.dump();
            EXPECT_TRUE(b.contains("lootTier"));
            ++loot_chests;
        }
    }
    EXPECT_EQ(loot_chests, 181u);
}

TEST_F(BedrockWorldMarkers, ASpawnerNamesItsMob) {
    // The dungeon spawner at 1006, -15, -128 (chunk 62, -8) stores "EntityIdentifier".
    const MarkerRequest r{world, "bedrock", "overworld", 62, -8, 62, -8};
    const Json blocks = get_block_entities_command(r, db, be).value();
    const auto spawner = std::find_if(blocks.begin(), blocks.end(), [](const Json& b) {
        return b["type"] == "mob_spawner" && b["x"] == 1006 && b["y"] == -15 && b["z"] == -128;
    });
    ASSERT_NE(spawner, blocks.end()) << blocks.dump();
    EXPECT_EQ(spawner->value("spawnType", ""), "skeleton");
}

TEST_F(BedrockWorldMarkers, RegionMarkersOfOneRegionFromTheCacheAfterwards) {
    // Region (0, -1): chunks 0..31, -32..-1.
    const MarkerRequest r{world, "bedrock", "overworld", 0, -32, 31, -1};
    Json all = get_region_markers_command(r, db, be, entities, poi).value();
    EXPECT_GT(all["blockEntities"].size(), 0u);
    EXPECT_GT(all["entities"].size(), 0u);
    // Entity types come back without the minecraft: prefix.
    for (const Json& e : all["entities"]) EXPECT_FALSE(e["type"].get<std::string>().starts_with("minecraft:"));
    // Only the region's chunks that hold a value were read and cached; the others hold nothing.
    const auto in_region = [](const std::vector<std::pair<std::int32_t, std::int32_t>>& chunks) {
        return static_cast<std::size_t>(std::count_if(chunks.begin(), chunks.end(), [](const auto& c) {
            return c.first >= 0 && c.first <= 31 && c.second >= -32 && c.second <= -1;
        }));
    };
    const std::size_t with_block_entities = in_region(block_entity_chunks());
    EXPECT_GT(with_block_entities, 0u);
    // Below 1024 means some chunks of the region hold no value, so the cache sizes below show
    // those chunks were left out.
    EXPECT_LT(with_block_entities, 1024u);
    EXPECT_EQ(be.size(), with_block_entities);
    // POI come from the same block-entity values, so that cache holds the same count.
    EXPECT_EQ(poi.size(), with_block_entities);
    // Entities are counted against the keys ending in 50.
    EXPECT_EQ(entities.size(), in_region(block_entity_chunks(50)));
    // The single commands answer the same records from the caches.
    EXPECT_EQ(get_block_entities_command(r, db, be).value(), all["blockEntities"]);
    EXPECT_EQ(get_entities_command(r, db, entities).value(), all["entities"]);
    EXPECT_EQ(get_poi_command(r, db, poi).value(), all["poi"]);
    // The page's invalidation of a Bedrock change drops every entry of the world.
    invalidate_marker_caches(world, "*", {}, be, entities, poi);
    EXPECT_EQ(be.size() + entities.size() + poi.size(), 0u);
}

// A request for a folder without a world answers why, never the open world's markers nor
// "no markers".
TEST_F(BedrockWorldMarkers, AnotherFoldersRequestAnswersItsOwnOpenError) {
    // The folder holds no world, so opening its db fails; the error names that path, and no cache
    // gains an entry.
    const MarkerRequest r{world + "-other", "bedrock", "overworld", 0, -32, 31, -1};
    auto answer = get_region_markers_command(r, db, be, entities, poi);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().rfind("LevelDB open failed: ", 0), 0u) << answer.error();
    EXPECT_NE(answer.error().find(world + "-other/db"), std::string::npos) << answer.error();
    EXPECT_EQ(be.size() + entities.size() + poi.size(), 0u);
}

}  // namespace
}  // namespace qm
