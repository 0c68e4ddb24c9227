/*
 * Tests the Java block-entity parser and readers. Small NBT builders describe one block entity
 * each; parse_block_entity turns it into a BlockEntity and block_entity_json renders it, so most
 * cases compare a single JSON line. Further tests cover the text and name decoders, end portal
 * frames found through a chunk's block-state palettes, and whole regions of fixture worlds, read
 * with read_block_entity_region or chunk by chunk from a region file.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "markers/block_entity_parser.h"
#include "markers/block_entity_reader.h"
#include "marker_test_support.h"
#include "world/inflate.h"
#include "world/region_reader.h"
#include "common/file_io.h"

namespace qm {
namespace {

using namespace qm::test;

// A compound with the given id at the fixed position 5, 64, -3, plus extra fields put in order;
// kPos below is that position as JSON.
NbtValue entry(const std::string& id, std::initializer_list<std::pair<std::string, NbtValue>> more = {}) {
    NbtValue e = C({{"id", S(id)}, {"x", I(5)}, {"y", I(64)}, {"z", I(-3)}});
    for (const auto& [k, v] : more) put(e, k, v);
    return e;
}

// Renders the parsed record, or "none" when the parser gives no record.
std::string one(const NbtValue& e) {
    auto be = parse_block_entity(e);
    return be ? block_entity_json(*be).dump() : "none";
}

constexpr const char* kPos = R"("x":5,"y":64,"z":-3)";

// Expected JSON: type, the fixed position, then any further fields exactly as given, since dumps
// are compared as strings and field order matters.
std::string obj(const std::string& type, const std::string& rest = "") {
    return "{\"type\":\"" + type + "\"," + kPos + (rest.empty() ? "" : "," + rest) + "}";
}

// Ids keep their case: only the lowercase namespaced ids and the old Chest name are known kinds,
// while CHEST stays its own type.
TEST(BlockEntityKinds, NbtToJsonTable) {
    struct Case {
        const char* what;
        NbtValue nbt;
        std::string json;
    };
    // Rules the table pins down: a loot table hides items, while an empty LootTable with empty
    // Items gives neither; brewing stands keep an empty ingredients list; only furnace slot 0 is
    // the cooking item; a Short honey_level reads as 0; an unknown beacon effect is left out; a
    // string banner color gives white; a named profile replaces Owner, and a nameless one hides
    // it.
    const Case cases[] = {
        {"bare unknown kind", entry("minecraft:enchanting_table"), obj("enchanting_table")},
        {"worlds before 1.11 name it Chest", entry("Chest", {{"LootTable", S("minecraft:chests/simple_dungeon")}}),
         obj("chest", R"("lootTable":"chests/simple_dungeon","lootTier":"B")")},
        {"other letter case of today's ids is its own kind", entry("CHEST"), obj("CHEST")},
        {"loot chest wins over items",
         entry("minecraft:chest", {{"LootTable", S("minecraft:chests/simple_dungeon")},
                                   {"Items", Lst({C({{"id", S("minecraft:stone")}})})}}),
         obj("chest", R"("lootTable":"chests/simple_dungeon","lootTier":"B")")},
        {"empty chest has no items key", entry("minecraft:chest", {{"LootTable", S("")}, {"Items", Lst({})}}),
         obj("chest")},
        {"barrel with items",
         entry("minecraft:barrel", {{"Items", Lst({C({{"id", S("minecraft:bread")}, {"Count", B(3)}, {"Slot", B(2)}})})}}),
         obj("barrel", R"("items":[{"slot":2,"id":"bread","count":3}])")},
        {"brewing stand with no items keeps an empty list", entry("minecraft:brewing_stand", {{"Items", Lst({})}}),
         obj("brewing_stand", R"("ingredients":[])")},
        {"sign front lines, empty ones dropped",
         entry("minecraft:oak_sign",
               {{"front_text", C({{"messages", Lst({S(R"({"text":"Hi"})"), S(R"("")"), S(R"("")"), S(R"("")")})}})},
                {"back_text", C({{"messages", Lst({S(R"("")"), S(R"("")"), S(R"("")"), S(R"("")")})}})}}),
         obj("oak_sign", R"("frontText":["Hi"])")},
        {"sign falls back to the legacy lines",
         entry("minecraft:sign", {{"front_text", C({{"messages", Lst({S(R"("")")})}})},
                                  {"Text1", S(R"("")")},
                                  {"Text2", S(R"({"text":"Old"})")}}),
         obj("sign", R"("frontText":["Old"])")},
        {"spawner entity id", entry("minecraft:mob_spawner", {{"SpawnData", C({{"entity", C({{"id", S("minecraft:zombie")}})}})}}),
         obj("mob_spawner", R"("spawnType":"zombie")")},
        {"spawner empty entity id does not fall through",
         entry("minecraft:mob_spawner",
               {{"SpawnData", C({{"entity", C({{"id", S("")}})}})}, {"EntityId", S("Skeleton")}}),
         obj("mob_spawner")},
        {"old spawner", entry("minecraft:mob_spawner", {{"EntityId", S("Skeleton")}}),
         obj("mob_spawner", R"("spawnType":"skeleton")")},
        {"spawner of 1.9 to 1.17 names its mob in SpawnData id",
         entry("minecraft:mob_spawner", {{"SpawnData", C({{"id", S("minecraft:cave_spider")}})}}),
         obj("mob_spawner", R"("spawnType":"cave_spider")")},
        {"SpawnData id wins over its EntityId",
         entry("minecraft:mob_spawner", {{"SpawnData", C({{"id", S("minecraft:zombie")}, {"EntityId", S("Pig")}})}}),
         obj("mob_spawner", R"("spawnType":"zombie")")},
        {"SpawnData with only EntityId", entry("minecraft:mob_spawner", {{"SpawnData", C({{"EntityId", S("Pig")}})}}),
         obj("mob_spawner", R"("spawnType":"pig")")},
        {"trial spawner without ominous", entry("minecraft:trial_spawner"), obj("trial_spawner", R"("isOminous":false)")},
        {"furnace slot 0 only",
         entry("minecraft:furnace", {{"Items", Lst({C({{"id", S("coal")}, {"Slot", B(1)}}), C({{"id", S("iron_ore")}, {"Slot", B(2)}})})}}),
         obj("furnace")},
        {"furnace slotless item counts as slot 0", entry("minecraft:smoker", {{"Items", Lst({C({{"id", S("minecraft:beef")}})})}}),
         obj("smoker", R"("cookingItem":"beef")")},
        {"beehive defaults", entry("minecraft:beehive"), obj("beehive", R"("honeyLevel":0,"beeCount":0)")},
        {"bee nest short honey is 0",
         entry("minecraft:bee_nest", {{"honey_level", Sh(4)}, {"Bees", Lst({C({{"a", B(1)}}), C({{"a", B(1)}})})}}),
         obj("bee_nest", R"("honeyLevel":0,"beeCount":2)")},
        {"beacon effects of both forms",
         entry("minecraft:beacon", {{"Primary", I(1)}, {"secondary_effect", S("minecraft:jump_boost")}}),
         obj("beacon", R"("primaryEffect":"Speed","secondaryEffect":"Jump Boost")")},
        {"beacon unknown effect", entry("minecraft:beacon", {{"Primary", I(2)}}), obj("beacon")},
        {"jukebox", entry("minecraft:jukebox", {{"RecordItem", C({{"id", S("minecraft:music_disc_cat")}})}}),
         obj("jukebox", R"("discId":"music_disc_cat")")},
        {"lectern book",
         entry("minecraft:lectern", {{"Book", C({{"components", C({{"minecraft:written_book_content",
                                                                   C({{"title", S("Log")}, {"author", C({{"raw", S("x")}})}})}})}})}}),
         obj("lectern", R"("bookTitle":"Log")")},
        {"campfire ids", entry("minecraft:campfire", {{"Items", Lst({C({{"id", S("minecraft:cod")}}), C({{"id", S("minecraft:salmon")}})})}}),
         obj("campfire", R"("cookingItems":["cod","salmon"])")},
        {"decorated pot faces", entry("minecraft:decorated_pot", {{"sherds", C({{"front", C({{"id", S("minecraft:brick")}})}, {"back", C({{"id", S("minecraft:angler_pottery_sherd")}})}})}}),
         obj("decorated_pot", R"("sherds":["angler_pottery_sherd","brick"])")},
        {"vault config loot table", entry("minecraft:vault", {{"config", C({{"loot_table", S("minecraft:chests/trial_chambers/reward")}})}}),
         obj("vault", R"("lootTable":"chests/trial_chambers/reward")")},
        {"sculk shrieker", entry("minecraft:sculk_shrieker"), obj("sculk_shrieker", R"("canSummon":false)")},
        {"end gateway exit", entry("minecraft:end_gateway", {{"ExitPortal", C({{"X", I(0)}, {"Y", I(64)}, {"Z", I(-12)}})}}),
         obj("end_gateway", R"("exitPortal":[0,64,-12])")},
        {"banner two layers",
         entry("minecraft:banner", {{"Base", S("red")},
                                    {"Patterns", Lst({C({{"Pattern", S("cre")}, {"Color", I(14)}}), C({{"Pattern", S("flo2")}, {"Color", S("red")}})})}}),
         obj("banner", R"("bannerColor":"red","bannerPatterns":[{"pattern":"Creeper","color":"red"},{"pattern":"Flow","color":"white"}])")},
        {"banner newer layout", entry("minecraft:banner", {{"components", C({{"minecraft:banner_patterns", Lst({C({{"pattern", S("minecraft:flow")}, {"color", I(5)}})})}})}}),
         obj("banner", R"("bannerColor":"","bannerPatterns":[{"pattern":"flow","color":"lime"}])")},
        {"suspicious sand", entry("minecraft:suspicious_sand", {{"LootTable", S("minecraft:archaeology/desert_well")}, {"item", C({{"id", S("minecraft:emerald")}})}}),
         obj("suspicious_sand", R"("lootTable":"archaeology/desert_well","suspiciousItem":"emerald")")},
        {"head trims its owner", entry("minecraft:player_head", {{"profile", C({{"name", S("  Steve \xC2\xA0")}})}, {"Owner", C({{"Name", S("Alex")}})}}),
         obj("player_head", R"("skullOwner":"Steve")")},
        {"head profile without name hides Owner", entry("minecraft:skull", {{"profile", C({{"id", IA({1, 2, 3, 4})}})}, {"Owner", C({{"Name", S("Alex")}})}}),
         obj("skull")},
    };
    // Each case's label is printed when it fails.
    for (const Case& c : cases) EXPECT_EQ(one(c.nbt), c.json) << c.what;
}

// A list instead of a compound, a bare minecraft: id and a missing id give no record; a beacon
// without coordinates still gives one.
TEST(BlockEntityKinds, EntriesThatGiveNoRecord) {
    EXPECT_EQ(one(Lst({entry("minecraft:chest")})), "none");
    EXPECT_EQ(one(entry("minecraft:")), "none");
    EXPECT_EQ(one(C({{"x", I(1)}})), "none");
    // Beacon without coordinates: position 0.
    EXPECT_EQ(one(C({{"id", S("beacon")}, {"Primary", I(1)}})),
              R"({"type":"beacon","x":0,"y":0,"z":0,"primaryEffect":"Speed"})");
}

// A compound under block_entities is not read as a list. When both lists exist, only
// block_entities is used, so the barrel is ignored. Legacy chunks keep TileEntities under Level,
// where the string entry and the bare-prefix id are skipped.
TEST(BlockEntityKinds, ChunkListsOfEveryLayout) {
    NbtValue chest = entry("minecraft:chest");
    EXPECT_TRUE(parse_block_entities(C({{"block_entities", C({{"a", chest}})}})).empty());
    EXPECT_TRUE(parse_block_entities(C({{"sections", Lst({})}})).empty());
    auto both = parse_block_entities(
        C({{"block_entities", Lst({chest})}, {"TileEntities", Lst({entry("minecraft:barrel"), chest})}}));
    ASSERT_EQ(both.size(), 1u);
    EXPECT_EQ(both[0].type, "chest");
    auto legacy = parse_block_entities(C({{"Level", C({{"TileEntities", Lst({chest, S("x"), entry("minecraft:")})}})}}));
    ASSERT_EQ(legacy.size(), 1u);
}

// Sign text joins the text of a component or of array parts and ignores extra and keys other than
// text. Trailing whitespace is allowed; malformed JSON, plain words, other JSON values and 200
// levels of nesting give empty.
TEST(BlockEntityDecoders, SignMessagesAndNameTables) {
    const std::pair<const char*, const char*> signs[] = {
        {R"({"text":"Hi"})", "Hi"}, {R"("Hi")", "Hi"}, {R"([{"text":"A"},"B",{"color":"red"}])", "AB"},
        {R"({"text":"A","extra":[{"text":"B"}]})", "A"}, {R"({"translate":"x"})", ""}, {"3", ""}, {"true", ""},
        {"null", ""}, {R"("")", ""}, {"Hello", ""}, {R"({"text":"A"} )", "A"}, {R"({"text":"A"}x)", ""}, {"", ""}};
    for (const auto& [in, out] : signs) EXPECT_EQ(flatten_sign_message(in), out) << in;
    EXPECT_EQ(flatten_sign_message(std::string(200, '[') + std::string(200, ']')), "");

    // Short pattern codes map to names only in lower case; full names and other casing pass
    // through.
    EXPECT_EQ(banner_pattern_name("cr"), "Cross");
    EXPECT_EQ(banner_pattern_name("CR"), "CR");
    EXPECT_EQ(banner_pattern_name("cross"), "cross");
    EXPECT_EQ(banner_pattern_name(""), "");
    // Dye numbers out of range, 16 or -1, fall back to white.
    EXPECT_EQ(dye_color_name(16), "white");
    EXPECT_EQ(dye_color_name(-1), "white");
    EXPECT_EQ(dye_color_name(14), "red");

    // An int effect is looked up by number and a namespaced string by name; a byte gives no name
    // and an empty string stays empty.
    EXPECT_EQ(beacon_effect_name(I(5)), "Resistance");
    EXPECT_EQ(beacon_effect_name(B(1)), std::nullopt);
    EXPECT_EQ(beacon_effect_name(S("")), "");
    EXPECT_EQ(beacon_effect_name(S("minecraft:speed")), "Speed");

    const std::pair<const char*, const char*> tiers[] = {{"chests/end_city_treasure", "S"},
                                                         {"chests/village/village_weaponsmith", "C"},
                                                         {"chests/simple_dungeon", "B"},
                                                         {"chests/Ancient_city", "B"},
                                                         {"chests/desert_pyramid", "A"}};
    for (const auto& [t, tier] : tiers) EXPECT_EQ(loot_tier(t), tier) << t;
}

// ---- end portal frames of Java chunks ----

NbtValue frame_chunk(std::int32_t x_pos, std::int32_t z_pos, std::int32_t y, NbtValue palette,
                     std::vector<std::int64_t> data) {
    // One section at height y; block_states holds the palette and, only when data is non-empty,
    // the packed indices as a long array.
    NbtValue states = C({{"palette", std::move(palette)}});
    if (!data.empty()) put(states, "data", LA(std::move(data)));
    return C({{"xPos", I(x_pos)}, {"zPos", I(z_pos)}, {"sections", Lst({C({{"Y", B(static_cast<std::int8_t>(y))}, {"block_states", states}})})}});
}

// Palette entry for a frame; eye is the string property true or false.
NbtValue frame_entry(const char* eye) {
    return C({{"Name", S("minecraft:end_portal_frame")}, {"Properties", C({{"eye", S(eye)}, {"facing", S("north")}})}});
}

TEST(JavaEndPortalFrames, SingleEntryPaletteFillsTheSection) {
    // Chunk (-1, 2), section -4: its first block is at x -16, y -4 * 16 = -64, z 32, and with no
    // data the one entry fills all 4096 blocks.
    auto frames = java_end_portal_frames(frame_chunk(-1, 2, -4, Lst({frame_entry("true")}), {}));
    ASSERT_EQ(frames.size(), 4096u);
    EXPECT_EQ(block_entity_json(frames[0]).dump(), R"({"type":"end_portal_frame","x":-16,"y":-64,"z":32,"eye":true})");
    EXPECT_TRUE(std::all_of(frames.begin(), frames.end(), [](const BlockEntity& b) { return b.eye == true; }));
}

TEST(JavaEndPortalFrames, EyeFlagsFollowTheBlockIndices) {
    // Palette: air, frame with eye, frame without; 4 bits per block. Block 0 is entry 1, block 1
    // entry 2, block 17 (x 1, z 1) entry 1, the rest air.
    std::vector<std::int64_t> data(256, 0);
    // Four bits per index, lowest first: index 0 gets entry 1 and index 1 entry 2. data[1] starts
    // at index 16, so its second nibble is index 17, x 1, z 1.
    data[0] = 0x1 | (0x2 << 4);
    data[1] = 0x1 << 4;
    auto frames = java_end_portal_frames(frame_chunk(0, 0, 0, Lst({S("minecraft:air"), frame_entry("true"), frame_entry("false")}), data));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], (BlockEntity{.type = "end_portal_frame", .x = 0, .y = 0, .z = 0, .eye = true}));
    EXPECT_EQ(frames[1], (BlockEntity{.type = "end_portal_frame", .x = 1, .y = 0, .z = 0, .eye = false}));
    EXPECT_EQ(frames[2], (BlockEntity{.type = "end_portal_frame", .x = 1, .y = 0, .z = 1, .eye = true}));

    // A palette entry without a readable name before the frames keeps the indices aligned: the
    // frame at index 2 still takes the eye of entry 2.
    data[0] = 0x2;
    data[1] = 0;
    frames = java_end_portal_frames(frame_chunk(0, 0, 0, Lst({S("minecraft:air"), C({{"odd", I(1)}}), frame_entry("true")}), data));
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].eye, true);
}

TEST(JavaEndPortalFrames, ChunksWithoutPositionOrHugePositions) {
    NbtValue no_pos = frame_chunk(0, 0, 0, Lst({frame_entry("false")}), {});
    // Erases the compound's first entry, xPos as frame_chunk builds it, leaving the chunk without
    // its x position.
    std::get<NbtCompound>(no_pos.data).entries.erase(std::get<NbtCompound>(no_pos.data).entries.begin());
    EXPECT_TRUE(java_end_portal_frames(no_pos).empty());
    // xPos * 16 beyond 32 bits: no marker can stand there, and nothing overflows.
    EXPECT_TRUE(java_end_portal_frames(frame_chunk(INT32_MAX, 0, 0, Lst({frame_entry("false")}), {})).empty());
}

// ---- Java worlds: the fixtures ----

TEST(JavaBlockEntityRegions, DungeonChestsAndSpawnersOf1_18_1) {
    // Gathers the four regions that meet at the origin.
    const auto world = java_fixture("1.18.1-default");
    std::vector<BlockEntity> all;
    for (auto [rx, rz] : std::vector<std::pair<int, int>>{{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}) {
        auto part = read_block_entity_region(world, "overworld", rx, rz).records;
        all.insert(all.end(), part.begin(), part.end());
    }
    auto count = [&](const char* type) {
        return std::count_if(all.begin(), all.end(), [&](const BlockEntity& b) { return b.type == type; });
    };
    // Counts across those four regions.
    EXPECT_EQ(count("chest"), 19);
    EXPECT_EQ(count("mob_spawner"), 12);
    EXPECT_EQ(count("beehive"), 5);
    for (const BlockEntity& b : all) {
        if (b.type == "chest") {
            EXPECT_EQ(b.loot_table, "chests/simple_dungeon");
            EXPECT_EQ(b.loot_tier, "B");
            // Loot chests carry no item list.
            EXPECT_FALSE(b.items);
        }
        if (b.type == "mob_spawner") {
            EXPECT_TRUE(b.spawn_type) << b.x << " " << b.z;
        }
        if (b.type == "beehive") {
            EXPECT_TRUE(b.honey_level && b.bee_count);
        }
    }
    auto chest = std::find_if(all.begin(), all.end(),
                              [](const BlockEntity& b) { return b.x == -130 && b.y == -37 && b.z == -204; });
    ASSERT_NE(chest, all.end());
    EXPECT_EQ(block_entity_json(*chest).dump(),
              R"({"type":"chest","x":-130,"y":-37,"z":-204,"lootTable":"chests/simple_dungeon","lootTier":"B"})");
    auto spawner = std::find_if(all.begin(), all.end(),
                                [](const BlockEntity& b) { return b.x == -187 && b.y == 0 && b.z == -134; });
    ASSERT_NE(spawner, all.end());
    EXPECT_EQ(spawner->spawn_type, "spider");
}

TEST(JavaBlockEntityRegions, EverySpawnerOf1_16_5NamesItsMob) {
    const auto world = java_fixture("1.16.5-default");
    std::vector<BlockEntity> spawners;
    // Every overworld region the world lists.
    for (auto [rx, rz] : list_java_regions(world, "overworld")) {
        for (BlockEntity& b : read_block_entity_region(world, "overworld", rx, rz).records)
            if (b.type == "mob_spawner") spawners.push_back(std::move(b));
    }
    // 22 spawners, and each names its mob, whichever field the fixture stores it in.
    EXPECT_EQ(spawners.size(), 22u);
    for (const BlockEntity& b : spawners) EXPECT_TRUE(b.spawn_type) << b.x << " " << b.y << " " << b.z;
    auto named = std::find_if(spawners.begin(), spawners.end(),
                              [](const BlockEntity& b) { return b.x == -206 && b.y == 12 && b.z == -97; });
    ASSERT_NE(named, spawners.end());
    EXPECT_EQ(named->spawn_type, "cave_spider");
}

TEST(JavaBlockEntityRegions, OlderChunksKeepTheirListBelowLevel) {
    // 1.16.5: village chests of tier C and dungeon chests of tier B, beds and bells.
    auto be = read_block_entity_region(java_fixture("1.16.5-default"), "overworld", 0, -1).records;
    // The village house chest of that region.
    auto house = std::find_if(be.begin(), be.end(), [](const BlockEntity& b) { return b.x == 136 && b.z == -226; });
    ASSERT_NE(house, be.end());
    EXPECT_EQ(house->loot_table, "chests/village/village_plains_house");
    EXPECT_EQ(house->loot_tier, "C");
}

TEST(JavaBlockEntityRegions, ContainerItemsOfARealChunk) {
    // A 1.17.1 region file: a hopper at (5, 64, 3) holding one dirt block in slot 0.
    auto bytes = read_whole_file(java_fixture("regions") / "1.17.1" / "r.0.0.mca");
    ASSERT_TRUE(bytes);
    std::vector<BlockEntity> all;
    // Walks all 32 by 32 chunk slots of the region file, skipping those read_region_chunk gives
    // nothing for.
    for (int lz = 0; lz < 32; ++lz)
        for (int lx = 0; lx < 32; ++lx)
            if (auto chunk = read_region_chunk(*bytes, lx, lz)) {
                auto part = parse_block_entities(*chunk);
                all.insert(all.end(), part.begin(), part.end());
            }
    // The region holds 12 hoppers.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const BlockEntity& b) { return b.type == "hopper"; }), 12);
    auto hopper = std::find_if(all.begin(), all.end(), [](const BlockEntity& b) { return b.x == 5 && b.y == 64 && b.z == 3; });
    ASSERT_NE(hopper, all.end());
    EXPECT_EQ(block_entity_json(*hopper).dump(),
              R"({"type":"hopper","x":5,"y":64,"z":3,"items":[{"slot":0,"id":"dirt","count":1}]})");
}

}  // namespace
}  // namespace qm
