// Loot of buried treasure chests.
#include "zadidiva/loot/loot_table_data.h"

using namespace loot_spec;

std::vector<LootTableFamily> buried_treasure_loot_tables() {
    // A one-entry pool, so every chest gets a heart of the sea.
    const LootPoolSpec heart = pool(1, {item("heart_of_the_sea", 1)});
    // Weights 20, 10 and 5: iron ingots take 4 picks in 7.
    const LootPoolSpec ingots = pool(5, 8, {item("iron_ingot", 20, {count(1, 4)}), item("gold_ingot", 10, {count(1, 4)}),
                                            item("tnt", 5, {count(1, 2)})});
    const LootPoolSpec gems = pool(1, 3, {item("emerald", 5, {count(4, 8)}), item("diamond", 5, {count(1, 2)}),
                                          item("prismarine_crystals", 5, {count(1, 5)})});
    const LootPoolSpec gear = pool(0, 1, {item("leather_chestplate", 1), item("iron_sword", 1)});
    // From 32 an iron spear joins as third equal entry for the 0 to 1 roll.
    const LootPoolSpec gearV32 = pool(0, 1, {item("leather_chestplate", 1), item("iron_sword", 1), item("iron_spear", 1)});
    const LootPoolSpec fish = pool(2, {item("cooked_cod", 1, {count(2, 4)}), item("cooked_salmon", 1, {count(2, 4)})});
    const LootPoolSpec water = pool(0, 2, {item("potion", 1, {potion("water_breathing")})});
    // Weights 148 against 37 for the four armours: one roll in 5 yields an armour, copper most
    // often at 20.
    const LootPoolSpec nautilus = pool(1, {nothing(148), item("copper_nautilus_armor", 20, {count(1)}),
                                           item("iron_nautilus_armor", 10, {count(1)}),
                                           item("golden_nautilus_armor", 5, {count(1)}),
                                           item("diamond_nautilus_armor", 2, {count(1)})});
    // 22 appends the water-breathing potion pool; 32 swaps in gearV32 and appends the nautilus
    // pool.
    return {
        {"chests/buried_treasure", 16, {
            {16, {16, {heart, ingots, gems, gear, fish}}},
            {22, {22, {heart, ingots, gems, gear, fish, water}}},
            {32, {32, {heart, ingots, gems, gearV32, fish, water, nautilus}}},
        }},
    };
}
