// Loot of strongholds: corridor, crossing and library chests.
#include "zadidiva/loot/loot_table_data.h"

using namespace loot_spec;

// Builds the three stronghold families. Only the corridor table changes across versions, each time
// by swapping its whole main pool.
std::vector<LootTableFamily> stronghold_loot_tables() {
    // Fourteen entries shared by every corridor pool, summing to weight 94 before a variant's own
    // entries are appended.
    const std::vector<LootEntrySpec> supplies = {
        item("ender_pearl", 10), item("diamond", 3, {count(1, 3)}), item("iron_ingot", 10, {count(1, 5)}),
        item("gold_ingot", 5, {count(1, 3)}), item("redstone", 5, {count(4, 9)}), item("bread", 15, {count(1, 3)}),
        item("apple", 15, {count(1, 3)}), item("iron_pickaxe", 5), item("iron_sword", 5), item("iron_chestplate", 5),
        item("iron_helmet", 5), item("iron_leggings", 5), item("iron_boots", 5), item("golden_apple", 1)};
    // Copies the shared entries, appends the variant's own, and makes a pool of two to three
    // rolls. It holds supplies by reference, which works because it is called only inside this
    // function.
    auto corridor = [&supplies](std::vector<LootEntrySpec> rest) {
        std::vector<LootEntrySpec> e = supplies;
        e.insert(e.end(), rest.begin(), rest.end());
        return pool(2, 3, std::move(e));
    };
    // The five extra entries add weight 5, for a pool total of 99.
    const LootPoolSpec corridorV16 = corridor({
        item("saddle", 1), item("iron_horse_armor", 1), item("golden_horse_armor", 1), item("diamond_horse_armor", 1),
        item("book", 1, {levels(30)})});
    const LootPoolSpec corridorV22 = corridor({
        item("saddle", 1), item("iron_horse_armor", 1), item("golden_horse_armor", 1), item("diamond_horse_armor", 1),
        item("music_disc_otherside", 1), item("book", 1, {levels(30)})});
    // Leather in stacks of one to five replaces the saddle at the same weight of 1.
    const LootPoolSpec corridorV30 = corridor({
        item("leather", 1, {count(1, 5)}), item("iron_horse_armor", 1), item("golden_horse_armor", 1),
        item("diamond_horse_armor", 1), item("music_disc_otherside", 1), item("book", 1, {levels(30)})});
    // Adds copper_horse_armor, bringing the extras to 7 and the pool total to 101.
    const LootPoolSpec corridorV31 = corridor({
        item("leather", 1, {count(1, 5)}), item("copper_horse_armor", 1), item("iron_horse_armor", 1),
        item("golden_horse_armor", 1), item("diamond_horse_armor", 1), item("music_disc_otherside", 1),
        item("book", 1, {levels(30)})});
    // One chest in ten gets the eye template.
    const LootPoolSpec eye = pool(1, {nothing(9), item("eye_armor_trim_smithing_template", 1)});

    const LootPoolSpec crossing = pool(1, 4, {
        item("iron_ingot", 10, {count(1, 5)}), item("gold_ingot", 5, {count(1, 3)}), item("redstone", 5, {count(4, 9)}),
        item("coal", 10, {count(3, 8)}), item("bread", 15, {count(1, 3)}), item("apple", 15, {count(1, 3)}),
        item("iron_pickaxe", 1), item("book", 1, {levels(30)})});

    // Two separate book entries: plain books (weight 20, one to three of them) and level-30
    // enchanted books (weight 10).
    const LootPoolSpec library = pool(2, 10, {
        item("book", 20, {count(1, 3)}), item("paper", 20, {count(2, 7)}), item("map", 1), item("compass", 1),
        item("book", 10, {levels(30)})});
    // The pool has no empty entry, so from version 25 every library chest gets an eye template on
    // top of its main rolls.
    const LootPoolSpec libraryEye = pool(1, {item("eye_armor_trim_smithing_template", 1)});

    return {
        {"chests/stronghold_corridor", 16, {
            {16, {16, {corridorV16}}},
            {22, {22, {corridorV22}}},
            {25, {25, {corridorV22, eye}}},
            {30, {30, {corridorV30, eye}}},
            {31, {31, {corridorV31, eye}}},
        }},
        {"chests/stronghold_crossing", 16, {
            {16, {16, {crossing}}},
        }},
        {"chests/stronghold_library", 16, {
            {16, {16, {library}}},
            {25, {25, {library, libraryEye}}},
        }},
    };
}
