// Loot of jungle temples: the chests and the arrow dispensers.
#include "zadidiva/loot/loot_table_data.h"

using namespace loot_spec;

// Builds the jungle temple chest with six variants and the arrow dispenser with one, keyed from
// 16.
std::vector<LootTableFamily> jungle_temple_loot_tables() {
    // Weights sum to 73; the book gets levels(30) and weight 1.
    const LootPoolSpec mainV16 = pool(2, 6, {
        item("diamond", 3, {count(1, 3)}), item("iron_ingot", 10, {count(1, 5)}), item("gold_ingot", 15, {count(2, 7)}),
        item("emerald", 2, {count(1, 3)}), item("bone", 20, {count(4, 6)}), item("rotten_flesh", 16, {count(3, 7)}),
        item("saddle", 3), item("iron_horse_armor", 1), item("golden_horse_armor", 1), item("diamond_horse_armor", 1),
        item("book", 1, {levels(30)})});
    // From 17 bamboo, weight 15, sits after gold ingots, raising the total to 88.
    const LootPoolSpec mainV17 = pool(2, 6, {
        item("diamond", 3, {count(1, 3)}), item("iron_ingot", 10, {count(1, 5)}), item("gold_ingot", 15, {count(2, 7)}),
        item("bamboo", 15, {count(1, 3)}), item("emerald", 2, {count(1, 3)}), item("bone", 20, {count(4, 6)}),
        item("rotten_flesh", 16, {count(3, 7)}), item("saddle", 3), item("iron_horse_armor", 1),
        item("golden_horse_armor", 1), item("diamond_horse_armor", 1), item("book", 1, {levels(30)})});
    // From 30 leather replaces the saddle at the same weight 3, total still 88.
    const LootPoolSpec mainV30 = pool(2, 6, {
        item("diamond", 3, {count(1, 3)}), item("iron_ingot", 10, {count(1, 5)}), item("gold_ingot", 15, {count(2, 7)}),
        item("bamboo", 15, {count(1, 3)}), item("emerald", 2, {count(1, 3)}), item("bone", 20, {count(4, 6)}),
        item("rotten_flesh", 16, {count(3, 7)}), item("leather", 3, {count(1, 5)}), item("iron_horse_armor", 1),
        item("golden_horse_armor", 1), item("diamond_horse_armor", 1), item("book", 1, {levels(30)})});
    // From 31 a copper horse armour at weight 1 gives 89.
    const LootPoolSpec mainV31 = pool(2, 6, {
        item("diamond", 3, {count(1, 3)}), item("iron_ingot", 10, {count(1, 5)}), item("gold_ingot", 15, {count(2, 7)}),
        item("bamboo", 15, {count(1, 3)}), item("emerald", 2, {count(1, 3)}), item("bone", 20, {count(4, 6)}),
        item("rotten_flesh", 16, {count(3, 7)}), item("leather", 3, {count(1, 5)}), item("copper_horse_armor", 1),
        item("iron_horse_armor", 1), item("golden_horse_armor", 1), item("diamond_horse_armor", 1),
        item("book", 1, {levels(30)})});
    // Weights 2 and 1: the wild template, as a stack of 2, comes one roll in 3, from 25.
    const LootPoolSpec wild = pool(1, {nothing(2), item("wild_armor_trim_smithing_template", 1, {count(2)})});
    // Variant 32 repeats 31's pools; the dispenser's single pool has 1 to 2 picks, each giving 2
    // to 7 arrows.
    return {
        {"chests/jungle_temple", 16, {
            {16, {16, {mainV16}}},
            {17, {17, {mainV17}}},
            {25, {25, {mainV17, wild}}},
            {30, {30, {mainV30, wild}}},
            {31, {31, {mainV31, wild}}},
            {32, {32, {mainV31, wild}}},
        }},
        {"chests/jungle_temple_dispenser", 16, {
            {16, {16, {pool(1, 2, {item("arrow", 30, {count(2, 7)})})}}},
        }},
    };
}
