// Loot of the igloo basement chest.
#include "zadidiva/loot/loot_table_data.h"

using namespace loot_spec;

// The one variant, 16: 2 to 8 picks over seven entries with weights summing to 63, then a pool
// whose only entry gives a golden apple every time.
std::vector<LootTableFamily> igloo_loot_tables() {
    return {
        {"chests/igloo_chest", 16, {
            {16, {16, {
                pool(2, 8, {item("apple", 15, {count(1, 3)}), item("coal", 15, {count(1, 4)}),
                            item("gold_nugget", 10, {count(1, 3)}), item("stone_axe", 2), item("rotten_flesh", 10),
                            item("emerald", 1), item("wheat", 10, {count(2, 3)})}),
                pool(1, {item("golden_apple", 1)}),
            }}},
        }},
    };
}
