// Loot of bastion remnants: the bridge chest and the other chests.
#include "zadidiva/loot/loot_table_data.h"

using namespace loot_spec;

// Builds the two bastion tables from the pools below: bridge variants 19, 20 and 25, other
// variants 19, 20, 25, 26 and 31.
std::vector<LootTableFamily> bastion_loot_tables() {
    // chests/bastion_bridge
    const LootPoolSpec lodestone = pool(1, {item("lodestone", 1, {count(1)})});
    // Bridge second pool up to 20: 12 weight-1 entries; the crossbow's function list starts with
    // skip() instead of a count(), as in every enchanted crossbow here.
    const LootPoolSpec bridge2v19 = pool(1, 2, {
        item("crossbow", 1, {skip(), enchant()}), item("spectral_arrow", 1, {count(2, 12)}),
        item("gilded_blackstone", 1, {count(5, 8)}), item("crying_obsidian", 1, {count(3, 8)}),
        item("gold_block", 1, {count(1)}), item("gold_ingot", 1, {count(2, 8)}), item("iron_ingot", 1, {count(2, 8)}),
        item("golden_sword", 1, {count(1)}), item("golden_chestplate", 1, {count(1), enchant()}),
        item("golden_helmet", 1, {count(1), enchant()}), item("golden_leggings", 1, {count(1), enchant()}),
        item("golden_boots", 1, {count(1), enchant()})});
    // From 20 the same pool takes larger counts (spectral arrows 10 to 28, gilded blackstone 8 to
    // 12, gold and iron ingots 4 to 9) and adds a golden axe as 13th entry.
    const LootPoolSpec bridge2v20 = pool(1, 2, {
        item("crossbow", 1, {skip(), enchant()}), item("spectral_arrow", 1, {count(10, 28)}),
        item("gilded_blackstone", 1, {count(8, 12)}), item("crying_obsidian", 1, {count(3, 8)}),
        item("gold_block", 1, {count(1)}), item("gold_ingot", 1, {count(4, 9)}), item("iron_ingot", 1, {count(4, 9)}),
        item("golden_sword", 1, {count(1)}), item("golden_chestplate", 1, {count(1), enchant()}),
        item("golden_helmet", 1, {count(1), enchant()}), item("golden_leggings", 1, {count(1), enchant()}),
        item("golden_boots", 1, {count(1), enchant()}), item("golden_axe", 1, {count(1), enchant()})});
    // 2 to 4 picks of five equal common items, kept in every bridge variant.
    const LootPoolSpec bridge3 = pool(2, 4, {
        item("string", 1, {count(1, 6)}), item("leather", 1, {count(1, 3)}), item("arrow", 1, {count(5, 17)}),
        item("iron_nugget", 1, {count(2, 6)}), item("gold_nugget", 1, {count(2, 6)})});
    // Weights 11 and 1: the snout template comes 1 pick in 12; the netherite pool below, at 9 and
    // 1, 1 in 10.
    const LootPoolSpec snout = pool(1, {nothing(11), item("snout_armor_trim_smithing_template", 1)});
    const LootPoolSpec netherite = pool(1, {nothing(9), item("netherite_upgrade_smithing_template", 1)});

    // chests/bastion_other
    const LootPoolSpec other1v19 = pool(1, {
        item("crossbow", 12, {skip(), enchant()}), item("ancient_debris", 2, {count(1)}),
        item("netherite_scrap", 2, {count(1)}), item("spectral_arrow", 16, {count(2, 15)}),
        item("piglin_banner_pattern", 5, {count(1)}), item("music_disc_pigstep", 3, {count(1)}),
        item("book", 10, {enchant_one("soul_speed")}), nothing(50)});
    // Two picks over 12 weights: golden boots appear twice, once with enchant_one("soul_speed")
    // and once plain, and nothing(2) leaves 2 in 12 empty.
    const LootPoolSpec other2v19 = pool(2, {
        item("golden_boots", 1, {count(1), enchant_one("soul_speed")}), item("gold_block", 1, {count(1)}),
        item("crossbow", 1, {count(1)}), item("gold_ingot", 1, {count(1, 6)}), item("iron_ingot", 1, {count(1, 6)}),
        item("golden_sword", 1, {count(1)}), item("golden_chestplate", 1, {count(1)}),
        item("golden_helmet", 1, {count(1)}), item("golden_leggings", 1, {count(1)}),
        item("golden_boots", 1, {count(1)}), nothing(2)});
    // Version 19's third pool: 3 to 5 picks over weight 11, arrows at 2; crying obsidian sits
    // here, moving to the second pool from 20.
    const LootPoolSpec other3v19 = pool(3, 5, {
        item("crying_obsidian", 1, {count(1, 5)}), item("gilded_blackstone", 1, {count(1, 5)}),
        item("chain", 1, {count(2, 10)}), item("magma_cream", 1, {count(2, 6)}), item("bone_block", 1, {count(3, 6)}),
        item("iron_nugget", 1, {count(2, 8)}), item("obsidian", 1, {count(4, 6)}), item("gold_nugget", 1, {count(2, 8)}),
        item("string", 1, {count(4, 6)}), item("arrow", 2, {count(5, 17)})});
    // Version 20's first pool sums to 89 with no nothing entry, so it always yields an item, while
    // version 19's summed to 100 with nothing(50), empty half the time.
    const LootPoolSpec other1v20 = pool(1, {
        item("diamond_pickaxe", 6, {count(1), enchant()}), item("diamond_shovel", 6, {count(1)}),
        item("crossbow", 6, {skip(), enchant()}), item("ancient_debris", 12, {count(1)}),
        item("netherite_scrap", 4, {count(1)}), item("spectral_arrow", 10, {count(10, 22)}),
        item("piglin_banner_pattern", 9, {count(1)}), item("music_disc_pigstep", 5, {count(1)}),
        item("golden_carrot", 12, {count(6, 17)}), item("golden_apple", 9, {count(1)}),
        item("book", 10, {enchant_one("soul_speed")})});
    // Weights sum to 20 across 14 entries; the iron sword's list is skip(), count(1), enchant(),
    // and crying obsidian at 2 joins this pool.
    const LootPoolSpec other2v20 = pool(2, {
        item("iron_sword", 2, {skip(), count(1), enchant()}), item("iron_block", 2, {count(1)}),
        item("golden_boots", 1, {count(1), enchant_one("soul_speed")}), item("golden_axe", 1, {count(1), enchant()}),
        item("gold_block", 2, {count(1)}), item("crossbow", 1, {count(1)}), item("gold_ingot", 2, {count(1, 6)}),
        item("iron_ingot", 2, {count(1, 6)}), item("golden_sword", 1, {count(1)}),
        item("golden_chestplate", 1, {count(1)}), item("golden_helmet", 1, {count(1)}),
        item("golden_leggings", 1, {count(1)}), item("golden_boots", 1, {count(1)}),
        item("crying_obsidian", 2, {count(1, 5)})});
    // Third pool from 20, taking the chain entry's item name: "chain" up to 26, "iron_chain" in
    // 31; 3 to 4 picks over weight 13, now with a cooked porkchop.
    auto other3v20 = [](const char* chain) {
        return pool(3, 4, {
            item("gilded_blackstone", 2, {count(1, 5)}), item(chain, 1, {count(2, 10)}),
            item("magma_cream", 2, {count(2, 6)}), item("bone_block", 1, {count(3, 6)}),
            item("iron_nugget", 1, {count(2, 8)}), item("obsidian", 1, {count(4, 6)}),
            item("gold_nugget", 1, {count(2, 8)}), item("string", 1, {count(4, 6)}), item("arrow", 2, {count(5, 17)}),
            item("cooked_porkchop", 1, {count(1)})});
    };

    // Variants from 25 append the snout and netherite pools after the earlier ones;
    // bastion_other's 26 has the same pools as its 25 under its own key.
    return {
        {"chests/bastion_bridge", 19, {
            {19, {19, {lodestone, bridge2v19, bridge3}}},
            {20, {20, {lodestone, bridge2v20, bridge3}}},
            {25, {25, {lodestone, bridge2v20, bridge3, snout, netherite}}},
        }},
        {"chests/bastion_other", 19, {
            {19, {19, {other1v19, other2v19, other3v19}}},
            {20, {20, {other1v20, other2v20, other3v20("chain")}}},
            {25, {25, {other1v20, other2v20, other3v20("chain"), snout, netherite}}},
            {26, {26, {other1v20, other2v20, other3v20("chain"), snout, netherite}}},
            {31, {31, {other1v20, other2v20, other3v20("iron_chain"), snout, netherite}}},
        }},
    };
}
