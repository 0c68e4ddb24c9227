// Loot of desert pyramid chests.
#include "zadidiva/loot/loot_table_data.h"

using namespace loot_spec;

// Builds the desert pyramid table's five variants from the pools below, keyed 16, 25, 30, 31 and
// 32.
std::vector<LootTableFamily> desert_pyramid_loot_tables() {
    // Weights sum to 232, nothing(15) included, so 15 picks in 232 come up empty; the saddle holds
    // weight 20.
    const LootPoolSpec mainV16 = pool(2, 4, {
        item("diamond", 5, {count(1, 3)}), item("iron_ingot", 15, {count(1, 5)}), item("gold_ingot", 15, {count(2, 7)}),
        item("emerald", 15, {count(1, 3)}), item("bone", 25, {count(4, 6)}), item("spider_eye", 25, {count(1, 3)}),
        item("rotten_flesh", 25, {count(3, 7)}), item("saddle", 20), item("iron_horse_armor", 15),
        item("golden_horse_armor", 10), item("diamond_horse_armor", 5), item("book", 20, {enchant()}),
        item("golden_apple", 20), item("enchanted_golden_apple", 2), nothing(15)});
    // From 30 leather, 1 to 5, takes the saddle's place and weight 20, so the total stays 232.
    const LootPoolSpec mainV30 = pool(2, 4, {
        item("diamond", 5, {count(1, 3)}), item("iron_ingot", 15, {count(1, 5)}), item("gold_ingot", 15, {count(2, 7)}),
        item("emerald", 15, {count(1, 3)}), item("bone", 25, {count(4, 6)}), item("spider_eye", 25, {count(1, 3)}),
        item("rotten_flesh", 25, {count(3, 7)}), item("leather", 20, {count(1, 5)}), item("iron_horse_armor", 15),
        item("golden_horse_armor", 10), item("diamond_horse_armor", 5), item("book", 20, {enchant()}),
        item("golden_apple", 20), item("enchanted_golden_apple", 2), nothing(15)});
    // From 31 a copper horse armour, weight 15, joins before the iron one, raising the total to
    // 247.
    const LootPoolSpec mainV31 = pool(2, 4, {
        item("diamond", 5, {count(1, 3)}), item("iron_ingot", 15, {count(1, 5)}), item("gold_ingot", 15, {count(2, 7)}),
        item("emerald", 15, {count(1, 3)}), item("bone", 25, {count(4, 6)}), item("spider_eye", 25, {count(1, 3)}),
        item("rotten_flesh", 25, {count(3, 7)}), item("leather", 20, {count(1, 5)}), item("copper_horse_armor", 15),
        item("iron_horse_armor", 15), item("golden_horse_armor", 10), item("diamond_horse_armor", 5),
        item("book", 20, {enchant()}), item("golden_apple", 20), item("enchanted_golden_apple", 2), nothing(15)});
    // Four picks, each equally over five junk items, each taking 1 to 8.
    const LootPoolSpec junk = pool(4, {item("bone", 10, {count(1, 8)}), item("gunpowder", 10, {count(1, 8)}),
                                       item("rotten_flesh", 10, {count(1, 8)}), item("string", 10, {count(1, 8)}),
                                       item("sand", 10, {count(1, 8)})});
    // Weights 6 and 1: the dune template, as a stack of 2, comes one roll in 7, from variant 25
    // on.
    const LootPoolSpec dune = pool(1, {nothing(6), item("dune_armor_trim_smithing_template", 1, {count(2)})});
    // Variant 32 has the same pools as 31 under its own key.
    return {
        {"chests/desert_pyramid", 16, {
            {16, {16, {mainV16, junk}}},
            {25, {25, {mainV16, junk, dune}}},
            {30, {30, {mainV30, junk, dune}}},
            {31, {31, {mainV31, junk, dune}}},
            {32, {32, {mainV31, junk, dune}}},
        }},
    };
}
