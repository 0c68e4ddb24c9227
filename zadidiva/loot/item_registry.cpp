/*
 * Maps between global item ids and namespaced item names through one fixed name array whose index
 * is the id, and sorts a name into an enchantable kind. global_id2item_name reads the array
 * directly; one id answers a different name once the version passes a threshold.
 * item_name2global_id scans the array and also accepts that other name. get_item_kind_from_name
 * looks only at the text, so it also answers for names outside the array. Unknown ids and names go
 * to zdReportError and answer null or -1.
 */
#include "item_registry.h"

#include <cstdio>
#include <cstring>

#include "zadidiva/report.h"

namespace {

// Alphabetical, except that "golden_" sorts before "gold_" and "netherite_"
// before "nether_wart"; the position in this list is the global id.
const char* const kItemNames[kItemCount] = {
    "minecraft:abandoned_camp_map",
    "minecraft:ancient_debris",
    "minecraft:apple",
    "minecraft:arrow",
    "minecraft:bamboo",
    "minecraft:beetroot_seeds",
    "minecraft:bell",
    "minecraft:bolt_armor_trim_smithing_template",
    "minecraft:bone",
    "minecraft:bone_block",
    "minecraft:book",
    "minecraft:bow",
    "minecraft:bowl",
    "minecraft:bread",
    "minecraft:bucket",
    "minecraft:bundle",
    "minecraft:buried_ancient_city_map",
    "minecraft:buried_mineshaft_map",
    "minecraft:buried_trial_chambers_map",
    "minecraft:carrot",
    "minecraft:chain",
    "minecraft:clock",
    "minecraft:coal",
    "minecraft:coast_armor_trim_smithing_template",
    "minecraft:cobweb",
    "minecraft:compass",
    "minecraft:cooked_cod",
    "minecraft:cooked_porkchop",
    "minecraft:cooked_salmon",
    "minecraft:copper_axe",
    "minecraft:copper_boots",
    "minecraft:copper_chestplate",
    "minecraft:copper_horse_armor",
    "minecraft:copper_ingot",
    "minecraft:copper_leggings",
    "minecraft:copper_nautilus_armor",
    "minecraft:copper_spear",
    "minecraft:copper_sword",
    "minecraft:crossbow",
    "minecraft:crying_obsidian",
    "minecraft:dark_oak_log",
    "minecraft:desert_pyramid_map",
    "minecraft:diamond",
    "minecraft:diamond_axe",
    "minecraft:diamond_block",
    "minecraft:diamond_boots",
    "minecraft:diamond_chestplate",
    "minecraft:diamond_helmet",
    "minecraft:diamond_horse_armor",
    "minecraft:diamond_leggings",
    "minecraft:diamond_nautilus_armor",
    "minecraft:diamond_pickaxe",
    "minecraft:diamond_shovel",
    "minecraft:diamond_spear",
    "minecraft:diamond_sword",
    "minecraft:dune_armor_trim_smithing_template",
    "minecraft:emerald",
    "minecraft:emerald_block",
    "minecraft:enchanted_golden_apple",
    "minecraft:ender_pearl",
    "minecraft:experience_bottle",
    "minecraft:eye_armor_trim_smithing_template",
    "minecraft:feather",
    "minecraft:fire_charge",
    "minecraft:firework_rocket",
    "minecraft:fishing_rod",
    "minecraft:flint",
    "minecraft:flint_and_steel",
    "minecraft:flow_armor_trim_smithing_template",
    "minecraft:flow_banner_pattern",
    "minecraft:gilded_blackstone",
    "minecraft:glass_bottle",
    "minecraft:glistering_melon_slice",
    "minecraft:goat_horn",
    "minecraft:golden_apple",
    "minecraft:golden_axe",
    "minecraft:golden_boots",
    "minecraft:golden_carrot",
    "minecraft:golden_chestplate",
    "minecraft:golden_helmet",
    "minecraft:golden_hoe",
    "minecraft:golden_horse_armor",
    "minecraft:golden_leggings",
    "minecraft:golden_nautilus_armor",
    "minecraft:golden_pickaxe",
    "minecraft:golden_shovel",
    "minecraft:golden_sword",
    "minecraft:gold_block",
    "minecraft:gold_ingot",
    "minecraft:gold_nugget",
    "minecraft:gunpowder",
    "minecraft:guster_banner_pattern",
    "minecraft:heart_of_the_sea",
    "minecraft:heavy_core",
    "minecraft:honey_bottle",
    "minecraft:iron_axe",
    "minecraft:iron_block",
    "minecraft:iron_boots",
    "minecraft:iron_chestplate",
    "minecraft:iron_helmet",
    "minecraft:iron_horse_armor",
    "minecraft:iron_ingot",
    "minecraft:iron_leggings",
    "minecraft:iron_nautilus_armor",
    "minecraft:iron_nugget",
    "minecraft:iron_pickaxe",
    "minecraft:iron_shovel",
    "minecraft:iron_spear",
    "minecraft:iron_sword",
    "minecraft:jungle_pyramid_map",
    "minecraft:lapis_lazuli",
    "minecraft:lead",
    "minecraft:leather",
    "minecraft:leather_boots",
    "minecraft:leather_chestplate",
    "minecraft:leather_helmet",
    "minecraft:leather_leggings",
    "minecraft:light_weighted_pressure_plate",
    "minecraft:lodestone",
    "minecraft:magma_cream",
    "minecraft:map",
    "minecraft:moss_block",
    "minecraft:music_disc_creator",
    "minecraft:music_disc_otherside",
    "minecraft:music_disc_pigstep",
    "minecraft:music_disc_precipice",
    "minecraft:netherite_scrap",
    "minecraft:netherite_upgrade_smithing_template",
    "minecraft:nether_wart",
    "minecraft:obsidian",
    "minecraft:ominous_bottle",
    "minecraft:paper",
    "minecraft:piglin_banner_pattern",
    "minecraft:poisonous_potato",
    "minecraft:potato",
    "minecraft:potion",
    "minecraft:prismarine_crystals",
    "minecraft:pumpkin",
    "minecraft:rabbit_hide",
    "minecraft:redstone",
    "minecraft:rib_armor_trim_smithing_template",
    "minecraft:rotten_flesh",
    "minecraft:saddle",
    "minecraft:sand",
    "minecraft:sentry_armor_trim_smithing_template",
    "minecraft:shears",
    "minecraft:shield",
    "minecraft:snout_armor_trim_smithing_template",
    "minecraft:spectral_arrow",
    "minecraft:spider_eye",
    "minecraft:spire_armor_trim_smithing_template",
    "minecraft:spyglass",
    "minecraft:stone_axe",
    "minecraft:straw_bed",
    "minecraft:string",
    "minecraft:suspicious_stew",
    "minecraft:tipped_arrow",
    "minecraft:tnt",
    "minecraft:trident",
    "minecraft:tripwire_hook",
    "minecraft:warm_ocean_ruins_map",
    "minecraft:wheat",
    "minecraft:white_candle",
    "minecraft:white_cushion",
    "minecraft:wild_armor_trim_smithing_template",
    "minecraft:wind_charge",
    "minecraft:wooden_axe",
    "minecraft:woodland_mansion_map",
};

// Index of "minecraft:chain" in kItemNames, and the only id whose name depends on the version.
constexpr int32_t kChainId = 20;
// Versions up to and including this one keep the array's name for kChainId; any later version gets
// "minecraft:iron_chain".
constexpr int32_t kLastVersionOfChain = 30;

}  // namespace

// A bounds check and then a direct array read. Example: (20, 31) answers "minecraft:iron_chain",
// (20, 30) answers "minecraft:chain", and (3, any version) answers "minecraft:arrow".
const char* global_id2item_name(int32_t id, int32_t version) {
    // Tested before the bounds check, which is harmless because kChainId is itself in range.
    if (id == kChainId && version > kLastVersionOfChain) return "minecraft:iron_chain";
    // Refuses negative ids and ids from kItemCount upward, reporting the id.
    if (id < 0 || id >= kItemCount) {
        // 96 bytes hold the fixed text plus any int32 in decimal, so snprintf does not truncate
        // here.
        char line[96];
        std::snprintf(line, sizeof line, "global_id2item_name: unknown item type: %d", id);
        zdReportError(line);
        return nullptr;
    }
    return kItemNames[id];
}

// Linear scan with exact, case-sensitive strcmp over all kItemCount names, so a lookup costs up to
// 168 comparisons. The renamed chain name is tried only after the scan fails, so both
// "minecraft:chain" and "minecraft:iron_chain" answer 20.
int32_t item_name2global_id(const char* name) {
    // A null name skips the search and falls through to the report, printed as "(null)".
    if (name != nullptr) {
        for (int32_t i = 0; i < kItemCount; ++i) {
            if (std::strcmp(name, kItemNames[i]) == 0) return i;
        }
        if (std::strcmp(name, "minecraft:iron_chain") == 0) return kChainId;
    }
    // %.200s cuts a long name to 200 characters, so the prefix plus the name fit in 256 bytes.
    char line[256];
    std::snprintf(line, sizeof line, "item_name2global_id: unknown item %.200s", name ? name : "(null)");
    zdReportError(line);
    return -1;
}

// Goes by text alone: first a substring search for each suffix in table order, then exact whole
// names; the first hit wins. Example: "minecraft:golden_hoe" contains "_hoe" and answers IK_HOE.
// "minecraft:bowl" contains no suffix and is not equal to "minecraft:bow", so it answers IK_OTHER.
ItemKind get_item_kind_from_name(const char* name) {
    // Null answers IK_OTHER without a report, unlike the two id lookups.
    if (name == nullptr) return IK_OTHER;
    static const struct {
        const char* part;
        ItemKind kind;
    } kSuffixes[] = {
        {"_spear", IK_SPEAR},   {"_pickaxe", IK_PICKAXE}, {"_axe", IK_AXE},
        {"_shovel", IK_SHOVEL}, {"_hoe", IK_HOE},         {"_sword", IK_SWORD},
        {"_helmet", IK_HELMET}, {"_chestplate", IK_CHESTPLATE}, {"_leggings", IK_LEGGINGS},
        {"_boots", IK_BOOTS},
    };
    // strstr matches a part anywhere in the name, not only at its end.
    for (const auto& s : kSuffixes) {
        if (std::strstr(name, s.part) != nullptr) return s.kind;
    }
    static const struct {
        const char* name;
        ItemKind kind;
    } kExact[] = {
        {"minecraft:fishing_rod", IK_FISHING_ROD}, {"minecraft:crossbow", IK_CROSSBOW},
        {"minecraft:trident", IK_TRIDENT},         {"minecraft:bow", IK_BOW},
        {"minecraft:book", IK_BOOK},               {"minecraft:mace", IK_MACE},
    };
    // Exact, case-sensitive comparison. "minecraft:mace" gets a kind here even though kItemNames
    // gives it no global id.
    for (const auto& e : kExact) {
        if (std::strcmp(name, e.name) == 0) return e.kind;
    }
    return IK_OTHER;
}
