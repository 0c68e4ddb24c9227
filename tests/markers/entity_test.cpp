/*
 * Checks how stored entity compounds become marker records. parse_game_entity either yields a
 * GameEntity or nothing, and game_entity_json renders a kept record as a JSON string that each
 * test compares whole. The helper one collapses a rejected entity to the word "dropped", so every
 * table row can state its outcome as a single string. mob gives every test entity the same
 * position, which lets obj spell out the expected JSON with fixed coordinates. Later tests cover
 * position rounding, very long names, the field readers, float output, and whole fixture worlds
 * read through read_entity_region.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "markers/entity_parser.h"
#include "markers/entity_reader.h"
#include "markers/item_stack.h"
#include "marker_test_support.h"
#include "world/format_guard.h"

namespace qm {
namespace entity_test {

using namespace qm::test;

// Builds an entity compound with the given id and a fixed Pos of doubles 1.5, 64.0 and -2.5. Each
// extra pair is then put into it in order.
NbtValue mob(const std::string& id, std::initializer_list<std::pair<std::string, NbtValue>> more = {}) {
    NbtValue e = C({{"id", S(id)}, {"Pos", Lst({D(1.5), D(64.0), D(-2.5)})}});
    for (const auto& [k, v] : more) put(e, k, v);
    return e;
}

// Parses the entity and dumps it as JSON. An entity the parser rejects becomes the literal string
// "dropped".
std::string one(const NbtValue& e) {
    auto g = parse_game_entity(e);
    return g ? game_entity_json(*g).dump() : "dropped";
}

// Gives the expected JSON for a record built by mob. Its coordinates 2, 64 and -3 are mob's Pos
// rounded away from zero: 1.5 becomes 2 and -2.5 becomes -3. rest is appended after a comma, so it
// must hold valid JSON members in the order game_entity_json writes them.
std::string obj(const std::string& type, const std::string& rest = "") {
    return "{\"type\":\"" + type + "\",\"x\":2,\"y\":64,\"z\":-3" + (rest.empty() ? "" : "," + rest) + "}";
}

// Builds one entry of the older attribute-list form, with Name and Base keys. The horse cases use
// it for movement speed and jump strength.
NbtValue attr(const char* name, double base) { return C({{"Name", S(name)}, {"Base", D(base)}}); }

TEST(EntityKinds, NbtToJsonAndDropRules) {
    struct Case {
        const char* what;
        NbtValue nbt;
        std::string json;
    };
    // An enchanted item in the older layout: a Count byte and tag.Enchantments with a Short lvl.
    // The glow frame row expects it summarised as "Sharpness 5".
    const NbtValue sword = C({{"id", S("minecraft:diamond_sword")},
                              {"Count", B(1)},
                              {"tag", C({{"Enchantments", Lst({C({{"id", S("minecraft:sharpness")}, {"lvl", Sh(5)}})})}})}});
    // The expected strings show which entities are dropped: arrows without a name, empty chest
    // boats, untamed parrots, phantoms without size or name, item frames holding air even when
    // named, and armour stands whose only equipment is under the newer key. Age marks a baby only
    // when stored as an Int or a Short, not as a Long. The horse row with lower-case "attributes"
    // uses the newer id/base entry form.
    const Case cases[] = {
        {"plain zombie", mob("minecraft:zombie"), obj("zombie")},
        {"arrow dropped", mob("minecraft:arrow"), "dropped"},
        {"named arrow kept", mob("minecraft:arrow", {{"CustomName", S(R"({"text":"Bolt"})")}}), obj("arrow", R"("customName":"Bolt")")},
        {"old plain name", mob("minecraft:zombie", {{"CustomName", S("Bob")}}), obj("zombie", R"("customName":"Bob")")},
        {"name flattening to nothing stays as stored", mob("minecraft:zombie", {{"CustomName", S(R"({"text":""})")}}),
         obj("zombie", R"("customName":"{\"text\":\"\"}")")},
        {"baby from an int age", mob("minecraft:pig", {{"Age", I(-24000)}}), obj("pig", R"("saddled":false,"isBaby":true)")},
        {"baby from a short age", mob("minecraft:zombie", {{"Age", Sh(-1)}}), obj("zombie", R"("isBaby":true)")},
        {"long age is not a baby", mob("minecraft:zombie", {{"Age", Lg(-5)}}), obj("zombie")},
        {"empty chest boat dropped", mob("minecraft:oak_chest_boat", {{"Items", Lst({})}}), "dropped"},
        {"chest boat with an item", mob("minecraft:oak_chest_boat", {{"Items", Lst({C({{"id", S("minecraft:apple")}, {"Count", B(2)}})})}}),
         obj("chest_boat", R"("chestItems":[{"id":"apple","count":2}],"petVariant":"oak")")},
        {"old boat type", mob("minecraft:boat", {{"Type", S("spruce")}}), obj("boat", R"("petVariant":"spruce")")},
        {"bamboo raft", mob("minecraft:bamboo_raft"), obj("boat", R"("petVariant":"bamboo")")},
        {"loot minecart", mob("minecraft:chest_minecart", {{"LootTable", S("minecraft:chests/abandoned_mineshaft")}}),
         obj("chest_minecart", R"("lootTable":"chests/abandoned_mineshaft")")},
        {"untamed parrot dropped", mob("minecraft:parrot", {{"Variant", I(1)}}), "dropped"},
        {"untamed cat kept", mob("minecraft:cat", {{"CatType", I(3)}}), obj("cat", R"("tamed":false)")},
        {"tamed cat", mob("minecraft:cat", {{"Tame", B(1)}, {"CollarColor", B(14)}, {"CatType", I(3)}}),
         obj("cat", R"("tamed":true,"collarColor":"red","petVariant":"siamese")")},
        {"phantom without size dropped", mob("minecraft:phantom"), "dropped"},
        {"named phantom", mob("minecraft:phantom", {{"CustomName", S("P")}}), obj("phantom", R"("customName":"P","mobSize":0)")},
        {"mule default speed", mob("minecraft:mule"), obj("mule", R"("tamed":false,"saddled":false,"speed":7.6)")},
        {"skeleton horse default speed, no jump", mob("minecraft:skeleton_horse"),
         obj("skeleton_horse", R"("tamed":false,"saddled":false,"speed":8.6)")},
        {"horse jump and default variant",
         mob("minecraft:horse", {{"Attributes", Lst({attr("minecraft:generic.movement_speed", 0.1125), attr("minecraft:horse.jump_strength", 0.7)})}}),
         obj("horse", R"("tamed":false,"saddled":false,"horseVariant":"White","speed":4.9,"jumpHeight":3.2)")},
        {"horse jump strength 1.0", mob("minecraft:horse", {{"Variant", I(0x0102)}, {"attributes", Lst({C({{"id", S("minecraft:jump_strength")}, {"base", D(1.0)}})})}}),
         obj("horse", R"("tamed":false,"saddled":false,"horseVariant":"Chestnut Socks","jumpHeight":5.6)")},
        {"empty item frame dropped even named", mob("minecraft:item_frame", {{"Item", C({{"id", S("minecraft:air")}})}, {"CustomName", S("F")}}), "dropped"},
        {"glow frame with enchanted sword", mob("minecraft:glow_item_frame", {{"Item", sword}}),
         obj("glow_item_frame", R"("frameItem":"diamond_sword","frameItemEnchantment":"Sharpness 5","frameRotation":0)")},
        {"zombie villager conversion default", mob("minecraft:zombie_villager"), obj("zombie_villager", R"("conversionTime":-1)")},
        {"villager level 0 left out", mob("minecraft:villager", {{"VillagerData", C({{"profession", S("minecraft:farmer")}, {"level", I(0)}, {"type", S("minecraft:plains")}})}}),
         obj("villager", R"("villagerProfession":"farmer","villagerType":"plains")")},
        {"armour stand with only newer equipment dropped", mob("minecraft:armor_stand", {{"equipment", C({{"head", C({{"id", S("minecraft:diamond_helmet")}})}})}}), "dropped"},
        {"ender dragon health", mob("minecraft:ender_dragon", {{"Health", F(200.0f)}, {"DragonPhase", I(4)}}),
         obj("ender_dragon", R"("dragonHealth":200.0,"dragonPhase":4)")},
        {"NaN health writes null", mob("minecraft:wither", {{"Health", F(std::numeric_limits<float>::quiet_NaN())}}),
         obj("wither", R"("witherHealth":null)")},
        {"float health keeps its own shortest form", mob("minecraft:wither", {{"Health", F(0.1f)}}), obj("wither", R"("witherHealth":0.1)")},
        {"end crystal beam", mob("minecraft:end_crystal", {{"BeamTarget", C({{"X", I(-5)}, {"Y", I(100)}, {"Z", I(3)}})}}),
         obj("end_crystal", R"("beamTarget":[-5,100,3])")},
        {"tropical fish", mob("minecraft:tropical_fish", {{"Variant", I(0x01020301)}}), obj("tropical_fish", R"("petVariant":"orange_magenta blockfish")")},
        {"sheep colour and shearing", mob("minecraft:sheep", {{"Color", B(15)}, {"Sheared", B(1)}}), obj("sheep", R"("petVariant":"black","isScreaming":true)")},
    };
    // Every row runs even after a failure, and its label is streamed so that a failing row can be
    // identified.
    for (const Case& c : cases) EXPECT_EQ(one(c.nbt), c.json) << c.what;
}

TEST(EntityKinds, PositionsRoundAndBadPositionsDrop) {
    // Float coordinates are rounded: -0.5 becomes -1 and 70.49 becomes 70. 1e20 is clamped to the
    // int maximum, 2147483647.
    EXPECT_EQ(one(C({{"id", S("minecraft:cow")}, {"Pos", Lst({F(-0.5f), F(70.49f), F(1e20f)})}})),
              R"({"type":"cow","x":-1,"y":70,"z":2147483647})");
    // A NaN coordinate becomes 0, -1e300 is clamped to the int minimum, and 0.5 rounds away from
    // zero to 1.
    EXPECT_EQ(one(C({{"id", S("minecraft:cow")}, {"Pos", Lst({D(std::nan("")), D(-1e300), D(0.5)})}})),
              R"({"type":"cow","x":0,"y":-2147483648,"z":1})");
    // A Pos list with only two entries drops the entity.
    EXPECT_EQ(one(C({{"id", S("minecraft:cow")}, {"Pos", Lst({D(1.0), D(2.0)})}})), "dropped");
    // Int entries in Pos drop the entity, while the Float and Double forms above are accepted.
    EXPECT_EQ(one(C({{"id", S("minecraft:cow")}, {"Pos", Lst({I(1), I(2), I(3)})}})), "dropped");
    // An empty id drops the entity even when its position is good.
    EXPECT_EQ(one(C({{"id", S("")}, {"Pos", Lst({D(1.0), D(2.0), D(3.0)})}})), "dropped");
    EXPECT_EQ(one(C({{"id", S("minecraft:cow")}})), "dropped");
    // The rejected positions above must have raised the format warning tagged "entity Pos".
    EXPECT_TRUE(format_warning_reported("entity Pos"));
}

TEST(EntityKinds, DeeplyNestedNamesStayAsStored) {
    // Builds a 200000-character string of nested brackets. The test passes only if parsing
    // finishes and the name is returned byte for byte as stored.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto g = parse_game_entity(mob("minecraft:zombie", {{"CustomName", S(deep)}}));
    ASSERT_TRUE(g);
    EXPECT_EQ(g->custom_name, deep);
}

TEST(EntityFields, ReadersAndNames) {
    // A Byte counts as a flag for any non-zero value, such as 2, but an Int holding 1 is not read
    // as a flag.
    EXPECT_TRUE(nbt_get_flag(C({{"f", B(2)}}), "f"));
    EXPECT_FALSE(nbt_get_flag(C({{"f", I(1)}}), "f"));
    // Variant values outside the known tables still produce a name, as these expectations show.
    EXPECT_EQ(horse_variant_name(0x0407), "Unknown Blaze");
    EXPECT_EQ(horse_variant_name(0x0900), "White");
    EXPECT_EQ(tropical_fish_variant_name(0), "white kob");
    EXPECT_EQ(tropical_fish_variant_name(0x00050504), "yellow_lime spotty");
    EXPECT_EQ(tropical_fish_variant_name(0x001109C8), "unknown unknown");
    // Enchantments are joined with ", " and title-cased without their namespace. A level of 1 is
    // left out, as the "Mending" entry shows.
    EXPECT_EQ(enchantment_summary(C({{"tag", C({{"Enchantments", Lst({C({{"id", S("minecraft:fire_aspect")}, {"lvl", I(2)}}),
                                                                       C({{"id", S("minecraft:mending")}, {"lvl", I(1)}})})}})}})),
              "Fire Aspect 2, Mending");
    // The older SaddleItem key holds an empty id, so the newer equipment.saddle entry is returned,
    // namespace included.
    EXPECT_EQ(equipment_item_id(C({{"SaddleItem", C({{"id", S("")}})}, {"equipment", C({{"saddle", C({{"id", S("minecraft:saddle")}})}})}}),
                                "SaddleItem", "saddle"),
              "minecraft:saddle");
    // Two empty HandItems compounds give no items. The newer offhand entry supplies the only hand
    // item, with its namespace stripped.
    auto hands = read_hand_items(C({{"HandItems", Lst({C({}), C({})})},
                                    {"equipment", C({{"offhand", C({{"id", S("minecraft:torch")}})}})}}));
    ASSERT_EQ(hands.size(), 1u);
    EXPECT_EQ(hands[0].id, "torch");
    // A recipe whose "buy" is a String is skipped even with "inputItem1"; Short uses count as 0.
    auto trades = read_trades(std::vector<NbtValue>{
        C({{"buy", S("x")}, {"inputItem1", C({{"id", S("a")}})}, {"sell", C({{"id", S("b")}})}}),
        C({{"buy", C({{"id", S("minecraft:emerald")}, {"Count", B(3)}})}, {"sell", C({{"id", S("minecraft:bread")}})}, {"uses", Sh(2)}, {"maxUses", I(12)}})});
    ASSERT_EQ(trades.size(), 1u);
    // A record built with only a type and trades shows the defaults: coordinates of 0, and count 1
    // for a sell item that has no Count.
    EXPECT_EQ(game_entity_json(GameEntity{.type = "villager", .trades = trades}).dump(),
              R"({"type":"villager","x":0,"y":0,"z":0,"trades":[{"buy":{"id":"emerald","count":3},"sell":{"id":"bread","count":1},"uses":0,"maxUses":12}]})");
}

TEST(EntityJson, FloatForms) {
    GameEntity g{.type = "horse"};
    g.speed = 0.1;
    g.jump_height = std::numeric_limits<double>::infinity();
    g.dragon_health = 200.0f;
    // The keys come out in the writer's fixed order, not in the order the fields were set. The
    // float 200 keeps its ".0", the double 0.1 prints in its shortest form, and infinity is
    // written as null.
    EXPECT_EQ(game_entity_json(g).dump(), R"({"type":"horse","x":0,"y":0,"z":0,"dragonHealth":200.0,"speed":0.1,"jumpHeight":null})");
}

// ---- the fixtures ----

std::vector<GameEntity> whole_world(const std::filesystem::path& world) {
    // Collects the records of the nine overworld regions with x from -2 to 0 and z from -1 to 1.
    // Only the records field of each read is kept.
    std::vector<GameEntity> all;
    for (int rx = -2; rx <= 0; ++rx)
        for (int rz = -1; rz <= 1; ++rz) {
            auto part = read_entity_region(world, "overworld", rx, rz).records;
            all.insert(all.end(), part.begin(), part.end());
        }
    return all;
}

TEST(JavaEntityRegions, EntityFilesOf1_18_1) {
    auto all = whole_world(java_fixture("1.18.1-default"));
    // 230 stored entities, of which the 6 falling blocks are not markers.
    EXPECT_EQ(all.size(), 224u);
    // No falling block is kept as a record.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const GameEntity& g) { return g.type == "falling_block"; }), 0);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const GameEntity& g) { return g.type == "wolf"; }), 29);
    auto squid = std::find_if(all.begin(), all.end(), [](const GameEntity& g) { return g.type == "glow_squid"; });
    ASSERT_NE(squid, all.end());
    // A plain glow squid record carries just its type and its rounded position.
    EXPECT_EQ(game_entity_json(*squid).dump(), R"({"type":"glow_squid","x":-98,"y":11,"z":13})");
}

TEST(JavaEntityRegions, VillagesOf1_16_5FromChunkLists) {
    auto all = whole_world(java_fixture("1.16.5-default"));
    // Finds the first record at an exact rounded block position, or returns all.end() if none is
    // there.
    auto at = [&](int x, int y, int z) {
        return std::find_if(all.begin(), all.end(), [&](const GameEntity& g) { return g.x == x && g.y == y && g.z == z; });
    };
    // A shepherd with two trades.
    auto shepherd = at(6, 72, 31);
    ASSERT_NE(shepherd, all.end());
    EXPECT_EQ(shepherd->villager_profession, "shepherd");
    EXPECT_EQ(shepherd->villager_type, "plains");
    EXPECT_EQ(shepherd->villager_level, 1);
    ASSERT_TRUE(shepherd->trades);
    ASSERT_EQ(shepherd->trades->size(), 2u);
    // Trade items compare whole: id without namespace, count, and an empty third field.
    EXPECT_EQ(shepherd->trades->front().buy, (EntityItem{"white_wool", 18, std::nullopt}));
    EXPECT_EQ(shepherd->trades->front().sell, (EntityItem{"emerald", 1, std::nullopt}));
    EXPECT_EQ(shepherd->trades->front().max_uses, 16);
    // An unemployed baby villager.
    auto baby = at(123, 69, -225);
    ASSERT_NE(baby, all.end());
    EXPECT_EQ(baby->villager_profession, "none");
    EXPECT_EQ(baby->is_baby, true);
    // A black horse with snowflakes, its speed and jump height from its attributes.
    auto horse = at(148, 67, -227);
    ASSERT_NE(horse, all.end());
    EXPECT_EQ(game_entity_json(*horse).dump(),
              R"({"type":"horse","x":148,"y":67,"z":-227,"tamed":false,"saddled":false,"horseVariant":"Black Snowflake","speed":9.4,"jumpHeight":3.6})");
    // Dropped items are no markers; villagers, iron golems and cats are.
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const GameEntity& g) { return g.type == "item"; }), 0);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const GameEntity& g) { return g.type == "villager"; }), 14);
    EXPECT_EQ(std::count_if(all.begin(), all.end(), [](const GameEntity& g) { return g.type == "iron_golem"; }), 0);
    // At least one chest minecart must carry a loot table.
    EXPECT_GT(std::count_if(all.begin(), all.end(), [](const GameEntity& g) { return g.type == "chest_minecart" && g.loot_table; }), 0);
}

}  // namespace
}  // namespace qm
