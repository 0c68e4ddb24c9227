/*
 * Tests for the static registries of items, enchantments, potions and mob effects. They check
 * table sizes by scanning ids, name and id round trips, version-dependent item names, item kinds
 * worked out from names, enchantment names and aliases, potion and effect rows found by name, and
 * the reverse lookup from an effect and duration pair to a potion name.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../../support/case_name.h"
#include "zadidiva/loot/effect_registry.h"
#include "zadidiva/loot/item_registry.h"

namespace {

// Each table is scanned from -5 to 199 and non-null answers are counted, so negative and too-large
// ids must give null. Items are named at version 35.
TEST(LootRegistries, SizesOfTheFourTables) {
    int items = 0;
    for (int32_t id = -5; id < 200; ++id) items += global_id2item_name(id, 35) != nullptr;
    EXPECT_EQ(items, 168);
    int enchantments = 0;
    for (int32_t id = -5; id < 200; ++id) enchantments += enchantment_id2name(id) != nullptr;
    EXPECT_EQ(enchantments, 44);
    int potions = 0, effects = 0;
    for (int32_t id = -5; id < 200; ++id) {
        potions += potion_row(id) != nullptr;
        effects += mob_effect_row(id) != nullptr;
    }
    EXPECT_EQ(potions, 46);
    EXPECT_EQ(effects, 40);
}

// Every id below kItemCount must have a name at version 16, and that name must map back to the
// same id.
TEST(LootRegistries, EveryItemNameGivesBackItsId) {
    for (int32_t id = 0; id < kItemCount; ++id) {
        const char* name = global_id2item_name(id, 16);
        ASSERT_NE(name, nullptr) << id;
        EXPECT_EQ(item_name2global_id(name), id) << name;
    }
}

struct ItemNameCase {
    int32_t id;
    // The version the name is asked for. The same id can have different names at different
    // versions.
    int32_t version;
    const char* name;  // null: no name
};

class ItemNames : public testing::TestWithParam<ItemNameCase> {};

TEST_P(ItemNames, NameOfIdAtVersion) {
    const char* got = global_id2item_name(GetParam().id, GetParam().version);
    // A null expected name means the lookup must return null.
    if (GetParam().name == nullptr) {
        EXPECT_EQ(got, nullptr);
    } else {
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, GetParam().name);
    }
}

INSTANTIATE_TEST_SUITE_P(Ids, ItemNames,
                         testing::Values(ItemNameCase{20, 30, "minecraft:chain"},
                                         ItemNameCase{20, 31, "minecraft:iron_chain"},
                                         ItemNameCase{20, 35, "minecraft:iron_chain"},
                                         ItemNameCase{0, 16, "minecraft:abandoned_camp_map"},
                                         ItemNameCase{64, 16, "minecraft:firework_rocket"},
                                         ItemNameCase{74, 16, "minecraft:golden_apple"},
                                         ItemNameCase{87, 16, "minecraft:gold_block"},
                                         ItemNameCase{127, 16, "minecraft:netherite_upgrade_smithing_template"},
                                         ItemNameCase{128, 16, "minecraft:nether_wart"},
                                         ItemNameCase{167, 16, "minecraft:woodland_mansion_map"},
                                         ItemNameCase{-1, 16, nullptr}, ItemNameCase{168, 16, nullptr}),
                         [](const auto& info) {
                             return qm::test::case_name(std::to_string(info.param.id) + "_at_" +
                                                        std::to_string(info.param.version));
                         });

// Both chain names map back to 20. Names without the "minecraft:" prefix, unknown names and null
// all give -1.
TEST(LootRegistries, ItemNameLookUpTakesBothChainNamesAndNeedsTheNamespace) {
    EXPECT_EQ(item_name2global_id("minecraft:chain"), 20);
    EXPECT_EQ(item_name2global_id("minecraft:iron_chain"), 20);
    EXPECT_EQ(item_name2global_id("chain"), -1);
    EXPECT_EQ(item_name2global_id("minecraft:apples"), -1);
    EXPECT_EQ(item_name2global_id(nullptr), -1);
}

struct KindCase {
    const char* name;
    ItemKind kind;
};

class ItemKinds : public testing::TestWithParam<KindCase> {};

// "minecraft:odd_shovel_axe" counts as an axe, so a made-up name is classed by its "_axe" ending.
// "bow" without the namespace is IK_OTHER.
TEST_P(ItemKinds, KindOfName) { EXPECT_EQ(get_item_kind_from_name(GetParam().name), GetParam().kind); }

INSTANTIATE_TEST_SUITE_P(Names, ItemKinds,
                         testing::Values(KindCase{"minecraft:diamond_spear", IK_SPEAR},
                                         KindCase{"minecraft:iron_pickaxe", IK_PICKAXE},
                                         KindCase{"minecraft:golden_hoe", IK_HOE},
                                         KindCase{"minecraft:leather_helmet", IK_HELMET},
                                         KindCase{"minecraft:iron_axe", IK_AXE},
                                         KindCase{"minecraft:golden_boots", IK_BOOTS},
                                         KindCase{"minecraft:enchanted_golden_apple", IK_OTHER},
                                         KindCase{"minecraft:potion", IK_OTHER},
                                         KindCase{"minecraft:bow", IK_BOW}, KindCase{"bow", IK_OTHER},
                                         KindCase{"minecraft:crossbow", IK_CROSSBOW},
                                         KindCase{"minecraft:book", IK_BOOK},
                                         KindCase{"minecraft:fishing_rod", IK_FISHING_ROD},
                                         KindCase{"minecraft:odd_shovel_axe", IK_AXE}),
                         [](const auto& info) { return qm::test::case_name(info.param.name); });

struct EnchantNameCase {
    const char* name;
    int32_t id;
};

class EnchantmentNames : public testing::TestWithParam<EnchantNameCase> {};

// Enchantment lookups accept both the namespaced and bare forms, as well as aliases such as
// "sweeping". Unknown names give 0, the same id that "protection" maps to.
TEST_P(EnchantmentNames, IdOfName) { EXPECT_EQ(get_enchantment_from_name(GetParam().name), GetParam().id); }

INSTANTIATE_TEST_SUITE_P(Names, EnchantmentNames,
                         testing::Values(EnchantNameCase{"minecraft:sweeping_edge", 19},
                                         EnchantNameCase{"sweeping", 19},
                                         EnchantNameCase{"minecraft:curse_of_binding", 42},
                                         EnchantNameCase{"minecraft:curse_of_vanishing", 41},
                                         EnchantNameCase{"vanishing_binding", 42},
                                         EnchantNameCase{"protection", 0},
                                         EnchantNameCase{"curse_of_binding", 42},
                                         EnchantNameCase{"minecraft:feather_falling", 9},
                                         EnchantNameCase{"minecraft:lunge", 43},
                                         EnchantNameCase{"minecraft:unbreaking", 40},
                                         EnchantNameCase{"minecraft:nothing", 0}),
                         [](const auto& info) { return qm::test::case_name(info.param.name); });

// Names exist only for ids 0 through 43. Id 0 is "no_enchantment".
TEST(LootRegistries, EnchantmentIdsOutsideTheTableHaveNoName) {
    EXPECT_STREQ(enchantment_id2name(0), "no_enchantment");
    EXPECT_STREQ(enchantment_id2name(43), "lunge");
    EXPECT_EQ(enchantment_id2name(44), nullptr);
    EXPECT_EQ(enchantment_id2name(-1), nullptr);
    EXPECT_EQ(enchantment_id2name(1 << 30), nullptr);
}

// A potion row stores its first effect and that effect's duration. Mob effect lookups need the
// namespace, unlike enchantment lookups.
TEST(LootRegistries, PotionAndMobEffectRowsByName) {
    const PotionRow* slowness = get_potion_from_name("minecraft:strong_slowness");
    ASSERT_NE(slowness, nullptr);
    EXPECT_EQ(slowness->id, 18);
    EXPECT_EQ(slowness->effect1, 1);
    EXPECT_EQ(slowness->duration1, 400);
    const MobEffectRow* saturation = get_mob_effect_from_name("minecraft:saturation");
    ASSERT_NE(saturation, nullptr);
    EXPECT_EQ(saturation->id, 22);
    EXPECT_EQ(saturation->instantaneous, 1);
    EXPECT_EQ(get_potion_from_name("minecraft:lemonade"), nullptr);
    EXPECT_EQ(get_mob_effect_from_name("saturation"), nullptr);
}

struct PotionNameCase {
    int32_t effect;
    int32_t duration;
    const char* name;
};

class PotionNames : public testing::TestWithParam<PotionNameCase> {};

// A potion name is found only by an exact (effect, duration) pair. (1, 400) is strong_slowness,
// while (1, 800) has no potion.
TEST_P(PotionNames, NameOfEffectPair) {
    const char* got = potion_name_for_effect(GetParam().effect, GetParam().duration);
    if (GetParam().name == nullptr) {
        EXPECT_EQ(got, nullptr);
    } else {
        ASSERT_NE(got, nullptr);
        EXPECT_STREQ(got, GetParam().name);
    }
}

INSTANTIATE_TEST_SUITE_P(Pairs, PotionNames,
                         testing::Values(PotionNameCase{5, 1, "minecraft:healing"},
                                         PotionNameCase{6, 1, "minecraft:harming"},
                                         PotionNameCase{1, 400, "minecraft:strong_slowness"},
                                         PotionNameCase{18, 900, "minecraft:poison"},
                                         PotionNameCase{0, 9600, "minecraft:long_swiftness"},
                                         PotionNameCase{10, 400, nullptr}, PotionNameCase{1, 800, nullptr},
                                         PotionNameCase{-1, -1, nullptr}),
                         [](const auto& info) {
                             // Each test name is made from the effect id, "_", and the duration.
                             return qm::test::case_name(std::to_string(info.param.effect) + "_" +
                                                        std::to_string(info.param.duration));
                         });

}  // namespace
