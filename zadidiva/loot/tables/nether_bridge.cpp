// Loot of nether fortress chests.
#include "zadidiva/loot/loot_table_data.h"

using namespace loot_spec;

// Builds the fortress chest family. Each row gives a version and the full list of pools used from
// that version on, so later rows repeat the main pool rather than extend the row before.
std::vector<LootTableFamily> nether_bridge_loot_tables() {
    const LootPoolSpec mainV16 = pool(2, 4, {
        item("diamond", 5, {count(1, 3)}), item("iron_ingot", 5, {count(1, 5)}), item("gold_ingot", 15, {count(1, 3)}),
        item("golden_sword", 5), item("golden_chestplate", 5), item("flint_and_steel", 5),
        item("nether_wart", 5, {count(3, 7)}), item("saddle", 10), item("golden_horse_armor", 8),
        item("iron_horse_armor", 5), item("diamond_horse_armor", 3), item("obsidian", 2, {count(2, 4)})});
    // Identical to mainV16 except for the copper_horse_armor entry of weight 5. That entry lifts
    // the pool's summed weight from 73 to 78 and so thins every other entry slightly.
    const LootPoolSpec mainV31 = pool(2, 4, {
        item("diamond", 5, {count(1, 3)}), item("iron_ingot", 5, {count(1, 5)}), item("gold_ingot", 15, {count(1, 3)}),
        item("golden_sword", 5), item("golden_chestplate", 5), item("flint_and_steel", 5),
        item("nether_wart", 5, {count(3, 7)}), item("saddle", 10), item("golden_horse_armor", 8),
        item("copper_horse_armor", 5), item("iron_horse_armor", 5), item("diamond_horse_armor", 3),
        item("obsidian", 2, {count(2, 4)})});
    // One pick between 14 empty weight and the template's 1, so roughly one chest in fifteen gets
    // the template.
    const LootPoolSpec rib = pool(1, {nothing(14), item("rib_armor_trim_smithing_template", 1)});
    return {
        {"chests/nether_bridge", 16, {
            {16, {16, {mainV16}}},
            {25, {25, {mainV16, rib}}},
            {31, {31, {mainV31, rib}}},
        }},
    };
}
