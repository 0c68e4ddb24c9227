// Loot of pillager outpost chests.
#include "zadidiva/loot/loot_table_data.h"

using namespace loot_spec;

// Each later row adds one pool: the horn pool from version 23 and the sentry pool from 25. The
// pools before them stay the same objects in every row.
std::vector<LootTableFamily> pillager_outpost_loot_tables() {
    // Zero or one roll of a lone entry, so a chest holds at most one crossbow and may hold none.
    const LootPoolSpec crossbow = pool(0, 1, {item("crossbow", 1)});
    const LootPoolSpec crops = pool(2, 3, {item("wheat", 7, {count(3, 5)}), item("potato", 5, {count(2, 5)}),
                                           item("carrot", 5, {count(3, 5)})});
    const LootPoolSpec logs = pool(1, 3, {item("dark_oak_log", 1, {count(2, 3)})});
    const LootPoolSpec supplies = pool(2, 3, {
        item("experience_bottle", 7), item("string", 4, {count(1, 6)}), item("arrow", 4, {count(2, 7)}),
        item("tripwire_hook", 3, {count(1, 3)}), item("iron_ingot", 3, {count(1, 3)}), item("book", 1, {enchant()})});
    const LootPoolSpec horn = pool(0, 1, {item("goat_horn", 1, {skip()})});
    // Weight 1 against 3 empty makes the template a one-in-four pick, and count(2) then yields a
    // stack of two.
    const LootPoolSpec sentry = pool(1, {nothing(3), item("sentry_armor_trim_smithing_template", 1, {count(2)})});
    // From 31 the game's table is the one written for 32, with that
    // version's enchantments.
    return {
        {"chests/pillager_outpost", 17, {
            {17, {17, {crossbow, crops, logs, supplies}}},
            {23, {23, {crossbow, crops, logs, supplies, horn}}},
            {25, {25, {crossbow, crops, logs, supplies, horn, sentry}}},
            {31, {32, {crossbow, crops, logs, supplies, horn, sentry}}},
        }},
    };
}
