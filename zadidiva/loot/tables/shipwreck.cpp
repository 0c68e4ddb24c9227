// Loot of shipwrecks: the map chest, the supply chest and the treasure chest.
#include "zadidiva/loot/loot_table_data.h"

using namespace loot_spec;

// Builds the map, supply and treasure families. The coast and nautilus pools are shared by all
// three and join each table at versions 25 and 32.
std::vector<LootTableFamily> shipwreck_loot_tables() {
    // Template weight 1 against 5 empty gives one chest in six, and count(2) gives two templates
    // when it is drawn.
    const LootPoolSpec coast = pool(1, {nothing(5), item("coast_armor_trim_smithing_template", 1, {count(2)})});
    // The weights sum to 185, so 37 chances in 185, exactly one chest in five, give a nautilus
    // armour. Copper takes 20 of those 37 and diamond takes 2.
    const LootPoolSpec nautilus = pool(1, {nothing(148), item("copper_nautilus_armor", 20, {count(1)}),
                                           item("iron_nautilus_armor", 10, {count(1)}),
                                           item("golden_nautilus_armor", 5, {count(1)}),
                                           item("diamond_nautilus_armor", 2, {count(1)})});

    // chests/shipwreck_map
    const LootPoolSpec mapV16 = pool(1, {item("map", 1, {noop()})});
    // Differs from mapV16 only by carrying two noop() functions on the map instead of one. Every
    // map row from version 22 uses it.
    const LootPoolSpec mapV22 = pool(1, {item("map", 1, {noop(), noop()})});
    // Three rolls from a total weight of 38. Paper is 20 of that, so about half the rolls give
    // paper, while compass, map and clock are 1 in 38 each.
    const LootPoolSpec charts = pool(3, {item("compass", 1), item("map", 1), item("clock", 1),
                                         item("paper", 20, {count(1, 10)}), item("feather", 10, {count(1, 5)}),
                                         item("book", 5, {count(1, 5)})});

    // chests/shipwreck_supply
    const std::vector<LootEntrySpec> leather = {
        item("leather_helmet", 3, {enchant()}), item("leather_chestplate", 3, {enchant()}),
        item("leather_leggings", 3, {enchant()}), item("leather_boots", 3, {enchant()})};
    // Not const because the shared leather entries are appended right after; every supply variant
    // follows the same pattern.
    LootPoolSpec supplyV16 = pool(3, 10, {
        item("paper", 8, {count(1, 12)}), item("potato", 7, {count(2, 6)}), item("poisonous_potato", 7, {count(2, 6)}),
        item("carrot", 7, {count(4, 8)}), item("wheat", 7, {count(8, 21)}), item("coal", 6, {count(2, 8)}),
        item("rotten_flesh", 5, {count(5, 24)}), item("pumpkin", 2, {count(1, 3)}), item("gunpowder", 3, {count(1, 5)}),
        item("tnt", 1, {count(1, 2)})});
    // The leather goes after tnt and adds 12 weight, so this pool sums to 53 before the insert and
    // 65 after.
    supplyV16.entries.insert(supplyV16.entries.end(), leather.begin(), leather.end());
    // Adds suspicious_stew at weight 10 with six effect ranges, and bamboo at weight 2, for 77
    // weight once the leather is appended.
    LootPoolSpec supplyV17 = pool(3, 10, {
        item("paper", 8, {count(1, 12)}), item("potato", 7, {count(2, 6)}), item("poisonous_potato", 7, {count(2, 6)}),
        item("carrot", 7, {count(4, 8)}), item("wheat", 7, {count(8, 21)}),
        item("suspicious_stew", 10, {stew({{"weakness", 6, 8}, {"blindness", 5, 7}, {"saturation", 7, 10},
                                           {"night_vision", 7, 10}, {"jump_boost", 7, 10}, {"poison", 10, 20}})}),
        item("coal", 6, {count(2, 8)}), item("rotten_flesh", 5, {count(5, 24)}), item("pumpkin", 2, {count(1, 3)}),
        item("bamboo", 2, {count(1, 3)}), item("gunpowder", 3, {count(1, 5)}), item("tnt", 1, {count(1, 2)})});
    supplyV17.entries.insert(supplyV17.entries.end(), leather.begin(), leather.end());
    // Adds moss_block at weight 7, for 84 with the leather, and lists the same six stew effects in
    // another order.
    LootPoolSpec supplyV21 = pool(3, 10, {
        item("paper", 8, {count(1, 12)}), item("potato", 7, {count(2, 6)}), item("moss_block", 7, {count(1, 4)}),
        item("poisonous_potato", 7, {count(2, 6)}), item("carrot", 7, {count(4, 8)}), item("wheat", 7, {count(8, 21)}),
        item("suspicious_stew", 10, {stew({{"saturation", 7, 10}, {"night_vision", 7, 10}, {"poison", 10, 20},
                                           {"weakness", 6, 8}, {"blindness", 5, 7}, {"jump_boost", 7, 10}})}),
        item("coal", 6, {count(2, 8)}), item("rotten_flesh", 5, {count(5, 24)}), item("pumpkin", 2, {count(1, 3)}),
        item("bamboo", 2, {count(1, 3)}), item("gunpowder", 3, {count(1, 5)}), item("tnt", 1, {count(1, 2)})});
    supplyV21.entries.insert(supplyV21.entries.end(), leather.begin(), leather.end());
    // Same entries and weights as supplyV21; only the order of the stew effects differs.
    LootPoolSpec supplyV25 = pool(3, 10, {
        item("paper", 8, {count(1, 12)}), item("potato", 7, {count(2, 6)}), item("moss_block", 7, {count(1, 4)}),
        item("poisonous_potato", 7, {count(2, 6)}), item("carrot", 7, {count(4, 8)}), item("wheat", 7, {count(8, 21)}),
        item("suspicious_stew", 10, {stew({{"night_vision", 7, 10}, {"jump_boost", 7, 10}, {"weakness", 6, 8},
                                           {"blindness", 5, 7}, {"poison", 10, 20}, {"saturation", 7, 10}})}),
        item("coal", 6, {count(2, 8)}), item("rotten_flesh", 5, {count(5, 24)}), item("pumpkin", 2, {count(1, 3)}),
        item("bamboo", 2, {count(1, 3)}), item("gunpowder", 3, {count(1, 5)}), item("tnt", 1, {count(1, 2)})});
    supplyV25.entries.insert(supplyV25.entries.end(), leather.begin(), leather.end());

    // chests/shipwreck_treasure
    const LootPoolSpec valuables = pool(3, 6, {
        item("iron_ingot", 90, {count(1, 5)}), item("gold_ingot", 10, {count(1, 5)}), item("emerald", 40, {count(1, 5)}),
        item("diamond", 5), item("experience_bottle", 5)});
    // Two to five rolls from a total weight of 80, so iron nuggets come up in five rolls out of
    // eight.
    const LootPoolSpec nuggets = pool(2, 5, {item("iron_nugget", 50, {count(1, 10)}),
                                             item("gold_nugget", 10, {count(1, 10)}),
                                             item("lapis_lazuli", 20, {count(1, 10)})});

    // The map table changes at 22 through mapV22, and the supply table changes at 17 and 21
    // through its rebuilt main pool. All three tables gain coast at 25 and nautilus at 32.
    return {
        {"chests/shipwreck_map", 16, {
            {16, {16, {mapV16, charts}}},
            {22, {22, {mapV22, charts}}},
            {25, {25, {mapV22, charts, coast}}},
            {32, {32, {mapV22, charts, coast, nautilus}}},
        }},
        {"chests/shipwreck_supply", 16, {
            {16, {16, {supplyV16}}},
            {17, {17, {supplyV17}}},
            {21, {21, {supplyV21}}},
            {25, {25, {supplyV25, coast}}},
            {32, {32, {supplyV25, coast, nautilus}}},
        }},
        {"chests/shipwreck_treasure", 16, {
            {16, {16, {valuables, nuggets}}},
            {25, {25, {valuables, nuggets, coast}}},
            {32, {32, {valuables, nuggets, coast, nautilus}}},
        }},
    };
}
