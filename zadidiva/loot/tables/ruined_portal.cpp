// Loot of ruined portal chests.
#include "zadidiva/loot/loot_table_data.h"

using namespace loot_spec;

std::vector<LootTableFamily> ruined_portal_loot_tables() {
    // Twenty-five entries with weights summing to 398. The five weight-40 staples take 200 of it,
    // so about half of the four to eight rolls land on them. The bell, the enchanted golden apple
    // and the gold block each have 1 chance in 398 per roll.
    const LootPoolSpec main = pool(4, 8, {
        item("obsidian", 40, {count(1, 2)}), item("flint", 40, {count(1, 4)}), item("iron_nugget", 40, {count(9, 18)}),
        item("flint_and_steel", 40), item("fire_charge", 40), item("golden_apple", 15),
        item("gold_nugget", 15, {count(4, 24)}), item("golden_sword", 15, {enchant()}),
        item("golden_axe", 15, {enchant()}), item("golden_hoe", 15, {enchant()}), item("golden_shovel", 15, {enchant()}),
        item("golden_pickaxe", 15, {enchant()}), item("golden_boots", 15, {enchant()}),
        item("golden_chestplate", 15, {enchant()}), item("golden_helmet", 15, {enchant()}),
        item("golden_leggings", 15, {enchant()}), item("glistering_melon_slice", 5, {count(4, 12)}),
        item("golden_horse_armor", 5), item("light_weighted_pressure_plate", 5), item("golden_carrot", 5, {count(4, 12)}),
        item("clock", 5), item("gold_ingot", 5, {count(2, 8)}), item("bell", 1), item("enchanted_golden_apple", 1),
        item("gold_block", 1, {count(1, 2)})});
    // Lodestone's weight 2 against 1 empty puts it in two chests out of three from version 29, in
    // stacks of one or two.
    const LootPoolSpec lodestone = pool(1, {nothing(1), item("lodestone", 2, {count(1, 2)})});
    return {
        {"chests/ruined_portal", 19, {
            {19, {19, {main}}},
            {29, {29, {main, lodestone}}},
        }},
    };
}
