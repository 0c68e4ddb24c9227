// Loot of End city treasure chests.
#include "zadidiva/loot/loot_table_data.h"

using namespace loot_spec;

// Assembles the End city treasure pool from weighted entry groups joined in a fixed order.
std::vector<LootTableFamily> end_city_loot_tables() {
    // Ore group weights sum to 40, saddle included.
    const std::vector<LootEntrySpec> ores = {
        item("diamond", 5, {count(2, 7)}), item("iron_ingot", 10, {count(4, 8)}), item("gold_ingot", 15, {count(2, 7)}),
        item("emerald", 2, {count(2, 6)}), item("beetroot_seeds", 5, {count(1, 10)}), item("saddle", 3)};
    const std::vector<LootEntrySpec> horseArmour = {
        item("iron_horse_armor", 1), item("golden_horse_armor", 1), item("diamond_horse_armor", 1)};
    // From 31 the horse armour group gains copper, total weight 4.
    const std::vector<LootEntrySpec> horseArmourV31 = {
        item("copper_horse_armor", 1), item("iron_horse_armor", 1), item("golden_horse_armor", 1),
        item("diamond_horse_armor", 1)};
    const std::vector<LootEntrySpec> diamondSword = {item("diamond_sword", 3, {levels(20, 39)})};
    // From 32 the spear joins the sword, raising that group from 3 to 6.
    const std::vector<LootEntrySpec> diamondSwordAndSpear = {
        item("diamond_sword", 3, {levels(20, 39)}), item("diamond_spear", 3, {levels(20, 39)})};
    // Thirteen pieces with levels(20, 39) at weight 3 each, 39 in all.
    const std::vector<LootEntrySpec> gear = {
        item("diamond_boots", 3, {levels(20, 39)}), item("diamond_chestplate", 3, {levels(20, 39)}),
        item("diamond_leggings", 3, {levels(20, 39)}), item("diamond_helmet", 3, {levels(20, 39)}),
        item("diamond_pickaxe", 3, {levels(20, 39)}), item("diamond_shovel", 3, {levels(20, 39)}),
        item("iron_sword", 3, {levels(20, 39)}), item("iron_boots", 3, {levels(20, 39)}),
        item("iron_chestplate", 3, {levels(20, 39)}), item("iron_leggings", 3, {levels(20, 39)}),
        item("iron_helmet", 3, {levels(20, 39)}), item("iron_pickaxe", 3, {levels(20, 39)}),
        item("iron_shovel", 3, {levels(20, 39)})};
    // Concatenates the groups in the order given, so entry order follows the argument list; the
    // pools below keep ores, horse armour, sword, gear.
    auto joined = [](std::initializer_list<const std::vector<LootEntrySpec>*> parts) {
        std::vector<LootEntrySpec> out;
        for (const auto* p : parts) out.insert(out.end(), p->begin(), p->end());
        return out;
    };
    // Totals: 40 + 3 + 3 + 39 = 85 here, 86 from 31, 89 from 32, each with 2 to 6 picks.
    const LootPoolSpec treasureV16 = pool(2, 6, joined({&ores, &horseArmour, &diamondSword, &gear}));
    const LootPoolSpec treasureV31 = pool(2, 6, joined({&ores, &horseArmourV31, &diamondSword, &gear}));
    const LootPoolSpec treasureV32 = pool(2, 6, joined({&ores, &horseArmourV31, &diamondSwordAndSpear, &gear}));
    // Weights 14 and 1: the spire template comes one roll in 15, appended from variant 25.
    const LootPoolSpec spire = pool(1, {nothing(14), item("spire_armor_trim_smithing_template", 1)});
    return {
        {"chests/end_city_treasure", 16, {
            {16, {16, {treasureV16}}},
            {25, {25, {treasureV16, spire}}},
            {31, {31, {treasureV31, spire}}},
            {32, {32, {treasureV32, spire}}},
        }},
    };
}
