// Loot of trial chamber vaults: the reward tables, ordinary and ominous, with
// their rare, common and unique parts merged as subtables.
#include "zadidiva/loot/loot_table_data.h"

using namespace loot_spec;

// Builds the vault reward families. The two reward tables hold only subtable references, which are
// resolved by index into the names stored with the variant.
std::vector<LootTableFamily> trial_chambers_loot_tables() {
    // Builds three pools. The first is one pick between rare (weight 8) and common (weight 2), so
    // rare comes four times in five. The second is one to three common picks. The third makes one
    // unique pick with probability uniqueChance.
    auto reward = [](float uniqueChance, const char* rare, const char* common, const char* unique) {
        LootVariantSpec v{26, {
            pool(1, {subtable(0, 8), subtable(1, 2)}),
            pool(1, 3, {subtable(1, 1)}),
            with_chance(uniqueChance, pool(1, {subtable(2, 1)})),
        }};
        // This order must match the indices used above, with 0 as rare, 1 as common and 2 as
        // unique. Swapping the arguments would swap what each pool draws.
        v.subtables = {rare, common, unique};
        return v;
    };
    // The weights sum to 25. wind_charge appears twice: as 1 to 3 at weight 3 and as 4 to 12 at
    // weight 1.
    const LootVariantSpec common{26, {pool(1, {
        item("arrow", 4, {count(2, 8)}), item("tipped_arrow", 4, {count(2, 8), potion("poison")}),
        item("emerald", 4, {count(2, 4)}), item("wind_charge", 3, {count(1, 3)}), item("iron_ingot", 3, {count(1, 4)}),
        item("honey_bottle", 3, {count(1, 2)}), item("ominous_bottle", 2, {count(1), skip()}),
        item("wind_charge", 1, {count(4, 12)}), item("diamond", 1, {count(1, 2)})})}};
    // The weights sum to 15, so the ominous bottle is one pick in fifteen.
    const LootVariantSpec ominousCommon{26, {pool(1, {
        item("emerald", 5, {count(4, 10)}), item("wind_charge", 4, {count(8, 12)}),
        item("tipped_arrow", 3, {count(4, 12), potion("strong_slowness")}), item("diamond", 2, {count(2, 3)}),
        item("ominous_bottle", 1, {count(1), skip()})})}};
    // The weights sum to 29. The three book entries take 6 of it, each with a different
    // enchantment choice.
    const LootVariantSpec ominousRare{26, {pool(1, {
        item("emerald_block", 5), item("iron_block", 4), item("crossbow", 4, {levels(5, 20)}), item("golden_apple", 3),
        item("diamond_axe", 3, {levels(10, 20)}), item("diamond_chestplate", 3, {levels(10, 20)}),
        item("book", 2, {enchant_one_of({"knockback", "punch", "smite", "looting", "multishot"})}),
        item("book", 2, {enchant_one_of({"breach", "density"})}), item("book", 2, {set_enchant("wind_burst", 1)}),
        item("diamond_block", 1)})}};
    // The weights sum to 10, so heavy_core and the music disc are one pick in ten each.
    const LootVariantSpec ominousUnique{26, {pool(1, {
        item("enchanted_golden_apple", 3), item("flow_armor_trim_smithing_template", 3),
        item("flow_banner_pattern", 2), item("music_disc_creator", 1), item("heavy_core", 1)})}};
    // The weights sum to 23, so the diamond chestplate and the diamond axe are 1 in 23 each.
    const LootVariantSpec rare{26, {pool(1, {
        item("emerald", 3, {count(2, 4)}), item("shield", 3, {skip()}), item("bow", 3, {levels(5, 15)}),
        item("crossbow", 2, {levels(5, 20)}), item("iron_axe", 2, {levels(0, 10)}),
        item("iron_chestplate", 2, {levels(0, 10)}), item("golden_carrot", 2, {count(1, 2)}),
        item("book", 2, {enchant_one_of({"sharpness", "bane_of_arthropods", "efficiency", "fortune", "silk_touch",
                                         "feather_falling"})}),
        item("book", 2, {enchant_one_of({"riptide", "loyalty", "channeling", "impaling", "mending"})}),
        item("diamond_chestplate", 1, {levels(5, 15)}), item("diamond_axe", 1, {levels(5, 15)})})}};
    // The weights sum to 12, so the trident is 1 in 12.
    const LootVariantSpec unique{26, {pool(1, {
        item("golden_apple", 4), item("bolt_armor_trim_smithing_template", 3), item("guster_banner_pattern", 2),
        item("music_disc_precipice", 2), item("trident", 1)})}};

    // Eight families, all from version 26. The ordinary reward gives its unique part a 0.25 chance
    // and the ominous reward 0.75, and each points to its own three subtables.
    return {
        {"chests/trial_chambers/reward", 26, {{26, reward(0.25f, "chests/trial_chambers/reward_rare",
                                                          "chests/trial_chambers/reward_common",
                                                          "chests/trial_chambers/reward_unique")}}},
        {"chests/trial_chambers/reward_common", 26, {{26, common}}},
        {"chests/trial_chambers/reward_ominous", 26, {{26, reward(0.75f, "chests/trial_chambers/reward_ominous_rare",
                                                                  "chests/trial_chambers/reward_ominous_common",
                                                                  "chests/trial_chambers/reward_ominous_unique")}}},
        {"chests/trial_chambers/reward_ominous_common", 26, {{26, ominousCommon}}},
        {"chests/trial_chambers/reward_ominous_rare", 26, {{26, ominousRare}}},
        {"chests/trial_chambers/reward_ominous_unique", 26, {{26, ominousUnique}}},
        {"chests/trial_chambers/reward_rare", 26, {{26, rare}}},
        {"chests/trial_chambers/reward_unique", 26, {{26, unique}}},
    };
}
