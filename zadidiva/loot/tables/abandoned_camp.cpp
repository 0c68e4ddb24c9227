// Loot of abandoned camps: the barrel, the common chest and the secret chest.
#include "zadidiva/loot/loot_table_data.h"

using namespace loot_spec;

// Builds the three camp tables, each with the single variant 35; lookup hands that variant out for
// every version and answers 0 below 35.
std::vector<LootTableFamily> abandoned_camp_loot_tables() {
    // map3 and map2 are plain lists of three and two noop() functions, shared by the camp maps and
    // by the secret chest's maps.
    const auto map3 = std::vector<LootFnSpec>{noop(), noop(), noop()};
    const auto map2 = std::vector<LootFnSpec>{noop(), noop()};
    // The barrel takes 4 to 8 picks over 14 weight-1 entries, then one pick among bundle, wooden
    // axe and fishing rod, each 1 in 3.
    LootVariantSpec barrel{35, {
        pool(4, 8, {item("arrow", 1, {count(1, 3)}), item("bone", 1, {count(2, 4)}), item("bowl", 1, {count(1, 2)}),
                    item("bread", 1, {count(1, 3)}), item("coal", 1, {count(2, 4)}), item("cobweb", 1, {count(1)}),
                    item("glass_bottle", 1, {count(1, 3)}), item("leather", 1, {count(1, 3)}),
                    item("rabbit_hide", 1, {count(1, 4)}), item("string", 1, {count(1, 2)}),
                    item("wheat", 1, {count(1, 4)}), item("white_candle", 1, {count(1, 3)}),
                    item("white_cushion", 1, {count(1, 2)}), item("straw_bed", 1, {count(2, 4)})}),
        pool(1, {item("bundle", 1, {count(1)}), item("wooden_axe", 1, {count(1)}), item("fishing_rod", 1, {count(1)})}),
    }};
    // Eight identical weight-1 entries give the common chest's last pool a total weight of 8, yet
    // every pick yields the same abandoned_camp_map.
    std::vector<LootEntrySpec> camp_maps;
    for (int i = 0; i < 8; ++i) camp_maps.push_back(item("abandoned_camp_map", 1, map3));
    // The first pool lists map twice, with count 1 and with 1 to 2, so map holds 2 of its 16 equal
    // weights, 1 pick in 8; the second pool draws two of ten tools and copper pieces.
    LootVariantSpec common{35, {
        pool(4, 6, {item("arrow", 1, {count(4)}), item("map", 1, {count(1)}), item("bone", 1, {count(2, 4)}),
                    item("cobweb", 1, {count(1)}), item("compass", 1, {count(1)}), item("map", 1, {count(1, 2)}),
                    item("gunpowder", 1, {count(2, 4)}), item("fishing_rod", 1, {count(1)}),
                    item("flint_and_steel", 1, {count(1)}), item("glass_bottle", 1, {count(1, 4)}),
                    item("lead", 1, {count(1, 3)}), item("leather", 1, {count(1, 4)}), item("bundle", 1, {count(1)}),
                    item("rabbit_hide", 1, {count(1, 4)}), item("saddle", 1, {count(1)}),
                    item("white_candle", 1, {count(1, 3)})}),
        pool(2, {item("bow", 1, {count(1)}), item("bucket", 1, {count(1)}), item("copper_axe", 1, {count(1)}),
                 item("copper_boots", 1, {count(1)}), item("copper_chestplate", 1, {count(1)}),
                 item("copper_leggings", 1, {count(1)}), item("copper_spear", 1, {count(1)}),
                 item("copper_sword", 1, {count(1)}), item("spyglass", 1, {count(1)}), item("shears", 1, {count(1)})}),
        pool(1, camp_maps),
    }};
    // Two picks among a diamond and four potions, 4 to 6 over three ingots and a map, at most one
    // iron piece, then one of seven maps.
    LootVariantSpec secret{35, {
        pool(2, {item("diamond", 1, {count(1)}), item("potion", 1, {count(1), potion("healing")}),
                 item("potion", 1, {count(1), potion("leaping")}), item("potion", 1, {count(1), potion("night_vision")}),
                 item("potion", 1, {count(1), potion("swiftness")})}),
        pool(4, 6, {item("map", 1, {count(1)}), item("copper_ingot", 1, {count(1, 2)}),
                    item("gold_ingot", 1, {count(1, 2)}), item("iron_ingot", 1, {count(1)})}),
        pool(0, 1, {item("iron_axe", 1, {count(1)}), item("iron_boots", 1, {count(1)}),
                    item("iron_leggings", 1, {count(1)}), item("iron_spear", 1, {count(1)})}),
        pool(1, {item("buried_ancient_city_map", 1, map2), item("buried_trial_chambers_map", 1, map2),
                 item("buried_mineshaft_map", 1, map2), item("desert_pyramid_map", 1, map2),
                 item("jungle_pyramid_map", 1, map2), item("warm_ocean_ruins_map", 1, map2),
                 item("woodland_mansion_map", 1, map2)}),
    }};
    // Each family: table name, first version, then its variants keyed by version.
    return {
        {"barrels/abandoned_camp_barrel", 35, {{35, barrel}}},
        {"chests/abandoned_camp_common_chest", 35, {{35, common}}},
        {"chests/abandoned_camp_secret_chest", 35, {{35, secret}}},
    };
}
