// Items of Bedrock worlds: named by their stored name and data value, never by the numbering
// of old Java worlds, in containers, in entities' inventories and in the item search.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../bedrock/bedrock_test_support.h"
#include "marker_test_support.h"
#include "markers/bedrock_source.h"
#include "markers/block_entity_parser.h"
#include "markers/block_entity_reader.h"
#include "markers/entity_reader.h"
#include "markers/item_match.h"
#include "markers/item_stack.h"

namespace qm {
namespace bedrock_items_test {

using test::LeBytes;
using Bytes = std::vector<std::uint8_t>;

// One Bedrock item compound as the game writes it (inside a list, or as a root).
LeBytes& item(LeBytes& b, std::string_view name, std::int16_t damage, std::uint8_t count = 1,
              std::optional<std::uint8_t> slot = std::nullopt) {
    // Tag types are byte 1, short 2 and string 8, written as Count, Damage, Name, an optional
    // Slot, then WasPickedUp; end() closes the compound. The caller has already opened it, either
    // with root() or inside a compound list.
    b.tag(1, "Count").u8(count).tag(2, "Damage").i16(damage).tag(8, "Name").str(name);
    if (slot) b.tag(1, "Slot").u8(*slot);
    return b.tag(1, "WasPickedUp").u8(0).end();
}

NbtValue bedrock_item(std::string_view name, std::int16_t damage) {
    LeBytes b;
    b.root();
    // Parses the bytes into roots and takes the first, which is the only one.
    return le_nbt_roots_as_nbt(item(b, name, damage).bytes).at(0);
}

// A Java item has a string id, a byte Count and a short Damage holding the data value.
NbtValue java_item(std::string id, std::int16_t damage) {
    using namespace test;
    return C({{"id", S(std::move(id))}, {"Count", B(1)}, {"Damage", Sh(damage)}});
}

TEST(BedrockItems, NamedByTheirOwnDataValuesAndJavaItemsByTheOldJavaNumbering) {
    struct {
        const char* what;
        NbtValue item;
        const char* id;  // null: no item
    } const cases[] = {
        {"prismarine 1", bedrock_item("minecraft:prismarine", 1), "dark_prismarine"},
        {"prismarine 2", bedrock_item("minecraft:prismarine", 2), "prismarine_bricks"},
        {"dye 0", bedrock_item("minecraft:dye", 0), "ink_sac"},
        {"dye 16", bedrock_item("minecraft:dye", 16), "black_dye"},
        {"dye 17", bedrock_item("minecraft:dye", 17), "brown_dye"},
        {"dye 18", bedrock_item("minecraft:dye", 18), "blue_dye"},
        {"dye 19", bedrock_item("minecraft:dye", 19), "white_dye"},
        {"anvil 4", bedrock_item("minecraft:anvil", 4), "chipped_anvil"},
        {"anvil 8", bedrock_item("minecraft:anvil", 8), "damaged_anvil"},
        {"wool 14", bedrock_item("minecraft:wool", 14), "red_wool"},
        {"planks 5", bedrock_item("minecraft:planks", 5), "dark_oak_planks"},
        {"the ominous banner, stored with data value 0", bedrock_item("minecraft:banner", 0), "banner"},
        {"a name the game split off", bedrock_item("minecraft:black_dye", 0), "black_dye"},
        {"a potion's data value is its potion", bedrock_item("minecraft:splash_potion", 34), "splash_potion"},
        {"a trade's any-value", bedrock_item("minecraft:dye", 32767), "dye"},
        {"a data value past the known ones", bedrock_item("minecraft:prismarine", 3), "prismarine"},
        {"an empty slot", bedrock_item("", 0), nullptr},
        {"Java prismarine 1", java_item("minecraft:prismarine", 1), "prismarine_bricks"},
        {"Java dye 0", java_item("minecraft:dye", 0), "ink_sac"},
        {"Java anvil 1", java_item("minecraft:anvil", 1), "chipped_anvil"},
    };
    // The same name and data value can name different items in the two editions: prismarine 1 is
    // dark_prismarine in Bedrock but prismarine_bricks in Java. A data value with no known
    // meaning, and the any-value 32767, leave the bare name. An empty name gives no stack at all.
    for (const auto& c : cases) {
        const auto stack = read_item_stack(c.item, 0, 0);
        if (c.id == nullptr) {
            EXPECT_FALSE(stack) << c.what;
        } else {
            ASSERT_TRUE(stack) << c.what;
            EXPECT_EQ(stack->id, c.id) << c.what;
        }
    }
}

TEST(BedrockItems, AChestShowsItsItemsByTheirBedrockNames) {
    LeBytes b;
    b.root().tag(8, "id").str("Chest").tag(3, "x").i32(1).tag(3, "y").i32(2).tag(3, "z").i32(3);
    // This is a list of compounds (element type 10) with four entries. Each item carries its slot,
    // and the output keeps it.
    b.tag(9, "Items").u8(10).i32(4);
    item(b, "minecraft:prismarine", 1, 3, 0);
    item(b, "minecraft:dye", 16, 2, 1);
    item(b, "minecraft:anvil", 8, 1, 2);
    item(b, "minecraft:diamond_sword", 0, 1, 3);
    b.end();
    const auto got = bedrock_block_entities_of_roots(le_nbt_roots_as_nbt(b.bytes));
    ASSERT_EQ(got.size(), 1u);
    // The type comes out lower case, the coordinates are taken from the root, and the items keep
    // list order with slot, id and count.
    EXPECT_EQ(block_entity_json(got[0]).dump(),
              R"({"type":"chest","x":1,"y":2,"z":3,"items":[)"
              R"({"slot":0,"id":"dark_prismarine","count":3},{"slot":1,"id":"black_dye","count":2},)"
              R"({"slot":2,"id":"damaged_anvil","count":1},{"slot":3,"id":"diamond_sword","count":1}]})");
}

TEST(BedrockItems, EntitiesCarryTheirItemsByTheirBedrockNames) {
    // An armor stand and a chest minecart as the game stores them: armour and hands in lists of
    // their own (empty slots with an empty name), a minecart's chest in "ChestItems".
    LeBytes b;
    // Pos is a list of three floats (element type 5).
    const auto pos = [&] { b.tag(9, "Pos").u8(5).i32(3).f32(0.5f).f32(64).f32(0.5f); };
    b.root().tag(8, "identifier").str("minecraft:armor_stand");
    pos();
    b.tag(9, "Armor").u8(10).i32(2);
    item(b, "minecraft:golden_helmet", 0);
    // This empty armour slot has an empty name and count 0, and is expected to be left out of
    // armor_items.
    item(b, "", 0, 0);
    b.tag(9, "Mainhand").u8(10).i32(1);
    item(b, "minecraft:dye", 19);
    b.tag(9, "Offhand").u8(10).i32(1);
    item(b, "minecraft:prismarine", 2);
    b.end();
    b.root().tag(8, "identifier").str("minecraft:chest_minecart");
    pos();
    b.tag(9, "ChestItems").u8(10).i32(1);
    item(b, "minecraft:dye", 17, 5, 0);
    b.end();

    const auto got = bedrock_entities_of_roots(le_nbt_roots_as_nbt(b.bytes));
    ASSERT_EQ(got.size(), 2u);
    // Renders each item as its id and count; an absent list renders as empty.
    const auto ids = [](const std::optional<std::vector<EntityItem>>& items) {
        std::vector<std::string> out;
        if (items)
            for (const EntityItem& i : *items) out.push_back(i.id + " x" + std::to_string(i.count));
        return out;
    };
    EXPECT_EQ(got[0].type, "armor_stand");
    EXPECT_EQ(ids(got[0].armor_items), std::vector<std::string>{"golden_helmet x1"});
    // The main hand and off hand land in one list, main hand first.
    EXPECT_EQ(ids(got[0].hand_items), (std::vector<std::string>{"white_dye x1", "prismarine_bricks x1"}));
    EXPECT_EQ(got[1].type, "chest_minecart");
    EXPECT_EQ(ids(got[1].chest_items), std::vector<std::string>{"brown_dye x5"});
}

TEST(BedrockItems, TheItemSearchFindsABedrockItemByItsBedrockName) {
    struct {
        const char* what;
        NbtValue stack;
        const char* query;
        std::size_t hits;
    } const cases[] = {
        {"Bedrock black dye as black dye", bedrock_item("minecraft:dye", 16), "minecraft:black_dye", 1},
        {"Bedrock black dye not as ink sac", bedrock_item("minecraft:dye", 16), "ink_sac", 0},
        {"Bedrock dark prismarine", bedrock_item("minecraft:prismarine", 1), "dark_prismarine", 1},
        {"Java prismarine 1 as prismarine bricks", java_item("minecraft:prismarine", 1), "prismarine_bricks", 1},
    };
    for (const auto& c : cases) {
        FindQuery q;
        q.item = c.query;
        // Each case builds a fresh matcher, so hits do not carry over between cases. A query works
        // with or without the minecraft: prefix.
        auto m = build_item_matcher(q);
        ASSERT_TRUE(m.ok()) << c.what;
        // Bedrock dye 16 matches black_dye but not ink_sac, which is what dye 0 resolves to, so
        // matching goes by each edition's resolved id.
        match_item_value(*m, c.stack, HitContext{"block", "chest", "overworld", std::nullopt, std::nullopt, std::nullopt});
        EXPECT_EQ(m->hits.size(), c.hits) << c.what;
    }
}

}  // namespace bedrock_items_test
}  // namespace qm
