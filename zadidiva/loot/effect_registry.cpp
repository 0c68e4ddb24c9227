/*
 * Holds fixed, const tables of enchantments, potions and mob effects, with lookups by id and by
 * name. Id lookups bound-check the id and return a pointer into static storage, so results stay
 * valid for the whole program and must not be freed. Name lookups scan linearly with strcmp. The
 * enchantment name lookup walks its own ordered name table with substring fallbacks and returns 0
 * on a miss, while the potion and mob-effect name lookups send misses through reportUnknown and
 * return null.
 */
#include "effect_registry.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "zadidiva/report.h"

namespace {

// Builds a bit mask by setting bit k for each listed value, so kinds({5, 16}) is 32 | 65536 =
// 65568; each k must be below 32 or the shift is undefined.
constexpr uint32_t kinds(std::initializer_list<int> ks) {
    uint32_t m = 0;
    for (int k : ks) m |= 1u << k;
    return m;
}
constexpr uint32_t kArmour = kinds({1, 2, 3, 4});
// Sets bits 0 through 16, which covers every kind index the rows below use, since the highest is
// 16.
constexpr uint32_t kEvery = (1u << 17) - 1;
constexpr uint32_t kDiggers = kinds({6, 7, 8, 9});

// Indexed directly by enchantment id, so row order must match the ids returned by
// get_enchantment_from_name. Row 0 is an all-zero placeholder, which gives the 0 returned for
// unmatched names a row to land on. Names here carry no "minecraft:" prefix.
const EnchantmentInfo kEnchantments[kEnchantmentCount] = {
    {"no_enchantment", 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {"protection", 4, 10, 11, -10, 11, 1, kArmour, kArmour, 0},
    {"fire_protection", 4, 5, 8, 2, 8, 10, kArmour, kArmour, 0},
    {"blast_protection", 4, 2, 8, -3, 8, 5, kArmour, kArmour, 0},
    {"projectile_protection", 4, 5, 6, -3, 6, 3, kArmour, kArmour, 0},
    {"respiration", 3, 2, 10, 0, 10, 30, kinds({1}), kinds({1}), 0},
    {"aqua_affinity", 1, 2, 0, 1, 0, 41, kinds({1}), kinds({1}), 0},
    {"thorns", 3, 1, 20, -10, 20, 40, kinds({2}), kArmour, 0},
    {"swift_sneak", 3, 2, 8, -3, 8, 17, kinds({3}), kinds({3}), 1},
    {"feather_falling", 4, 5, 6, -1, 6, 5, kinds({4}), kinds({4}), 0},
    {"depth_strider", 3, 2, 10, 0, 10, 15, kinds({4}), kinds({4}), 0},
    {"frost_walker", 2, 2, 10, 0, 10, 15, kinds({4}), kinds({4}), 1},
    {"soul_speed", 3, 1, 10, 0, 10, 15, kinds({4}), kinds({4}), 1},
    {"sharpness", 5, 10, 11, -10, 11, 10, kinds({5, 16}), kinds({5, 8, 16}), 0},
    {"smite", 5, 5, 8, -3, 8, 17, kinds({5, 16}), kinds({5, 8, 16}), 0},
    {"bane_of_arthropods", 5, 5, 8, -3, 8, 17, kinds({5, 16}), kinds({5, 8, 16}), 0},
    {"knockback", 2, 5, 20, -15, 10, 51, kinds({5, 16}), kinds({5, 16}), 0},
    {"fire_aspect", 2, 2, 20, -10, 10, 51, kinds({5, 16}), kinds({5, 16}), 0},
    {"looting", 3, 2, 9, 6, 10, 51, kinds({5, 16}), kinds({5, 16}), 0},
    {"sweeping_edge", 3, 2, 9, -4, 9, 11, kinds({5}), kinds({5}), 0},
    {"efficiency", 5, 10, 10, -9, 10, 51, kDiggers, kDiggers, 0},
    {"silk_touch", 1, 1, 0, 15, 10, 51, kDiggers, kDiggers, 0},
    {"fortune", 3, 2, 9, 6, 10, 51, kDiggers, kDiggers, 0},
    {"luck_of_the_sea", 3, 2, 9, 6, 10, 51, kinds({10}), kinds({10}), 0},
    {"lure", 3, 2, 9, 6, 10, 51, kinds({10}), kinds({10}), 0},
    {"power", 5, 10, 10, -9, 10, 6, kinds({11}), kinds({11}), 0},
    {"punch", 2, 2, 20, -8, 20, 17, kinds({11}), kinds({11}), 0},
    {"flame", 1, 2, 0, 20, 0, 50, kinds({11}), kinds({11}), 0},
    {"infinity", 1, 1, 0, 20, 0, 50, kinds({11}), kinds({11}), 0},
    {"quick_charge", 3, 5, 20, -8, 0, 50, kinds({12}), kinds({12}), 0},
    {"multishot", 1, 2, 0, 20, 0, 50, kinds({12}), kinds({12}), 0},
    {"piercing", 4, 10, 10, -9, 0, 50, kinds({12}), kinds({12}), 0},
    {"impaling", 5, 2, 8, -7, 8, 13, kinds({13}), kinds({13}), 0},
    {"riptide", 3, 2, 7, 10, 0, 50, kinds({13}), kinds({13}), 0},
    {"loyalty", 3, 5, 7, 5, 0, 50, kinds({13}), kinds({13}), 0},
    {"channeling", 1, 1, 0, 25, 0, 50, kinds({13}), kinds({13}), 0},
    {"density", 5, 5, 8, -3, 8, 17, kinds({14}), kinds({14}), 0},
    {"breach", 4, 2, 9, 6, 9, 56, kinds({14}), kinds({14}), 0},
    {"wind_burst", 3, 2, 9, 6, 9, 56, kinds({14}), kinds({14}), 1},
    {"mending", 1, 2, 25, 0, 25, 50, kEvery, kEvery, 1},
    {"unbreaking", 3, 5, 8, -3, 10, 51, kEvery, kEvery, 0},
    {"curse_of_vanishing", 1, 1, 0, 25, 0, 50, kEvery, kEvery, 1},
    {"curse_of_binding", 1, 1, 0, 25, 0, 50, kArmour, kArmour, 1},
    {"lunge", 3, 5, 8, -3, 8, 17, kinds({16}), kinds({16}), 0},
};

// Mob effect ids used by the potion rows.
enum : int32_t {
    // Each value equals the index and id of the kMobEffects row with the same name, for example
    // ME_NIGHT_VISION = 15 and "minecraft:night_vision".
    ME_SPEED = 0, ME_SLOWNESS = 1, ME_STRENGTH = 4, ME_INSTANT_HEALTH = 5, ME_INSTANT_DAMAGE = 6,
    ME_JUMP_BOOST = 7, ME_REGENERATION = 9, ME_RESISTANCE = 10, ME_FIRE_RESISTANCE = 11,
    ME_WATER_BREATHING = 12, ME_INVISIBILITY = 13, ME_NIGHT_VISION = 15, ME_WEAKNESS = 17,
    ME_POISON = 18, ME_LUCK = 25, ME_SLOW_FALLING = 27, ME_WIND_CHARGED = 35, ME_WEAVING = 36,
    ME_OOZING = 37, ME_INFESTED = 38,
};

// Indexed by position through potion_row, and each row's second value equals its index. The rows
// with no effect hold zero in the effect slot, which equals ME_SPEED, so lookups must also test
// the effect count.
const PotionRow kPotions[kPotionCount] = {
    {"minecraft:water", 0, 0, 0, 0, 0, 0},
    {"minecraft:mundane", 1, 0, 0, 0, 0, 0},
    {"minecraft:thick", 2, 0, 0, 0, 0, 0},
    {"minecraft:awkward", 3, 0, 0, 0, 0, 0},
    {"minecraft:night_vision", 4, 1, ME_NIGHT_VISION, 3600, 0, 0},
    {"minecraft:long_night_vision", 5, 1, ME_NIGHT_VISION, 9600, 0, 0},
    {"minecraft:invisibility", 6, 1, ME_INVISIBILITY, 3600, 0, 0},
    {"minecraft:long_invisibility", 7, 1, ME_INVISIBILITY, 9600, 0, 0},
    {"minecraft:leaping", 8, 1, ME_JUMP_BOOST, 3600, 0, 0},
    {"minecraft:long_leaping", 9, 1, ME_JUMP_BOOST, 9600, 0, 0},
    {"minecraft:strong_leaping", 10, 1, ME_JUMP_BOOST, 1800, 0, 0},
    {"minecraft:fire_resistance", 11, 1, ME_FIRE_RESISTANCE, 3600, 0, 0},
    {"minecraft:long_fire_resistance", 12, 1, ME_FIRE_RESISTANCE, 9600, 0, 0},
    {"minecraft:swiftness", 13, 1, ME_SPEED, 3600, 0, 0},
    {"minecraft:long_swiftness", 14, 1, ME_SPEED, 9600, 0, 0},
    {"minecraft:strong_swiftness", 15, 1, ME_SPEED, 1800, 0, 0},
    {"minecraft:slowness", 16, 1, ME_SLOWNESS, 1800, 0, 0},
    {"minecraft:long_slowness", 17, 1, ME_SLOWNESS, 4800, 0, 0},
    {"minecraft:strong_slowness", 18, 1, ME_SLOWNESS, 400, 0, 0},
    {"minecraft:turtle_master", 19, 2, ME_SLOWNESS, 400, ME_RESISTANCE, 400},
    {"minecraft:long_turtle_master", 20, 2, ME_SLOWNESS, 800, ME_RESISTANCE, 800},
    {"minecraft:strong_turtle_master", 21, 2, ME_SLOWNESS, 400, ME_RESISTANCE, 400},
    {"minecraft:water_breathing", 22, 1, ME_WATER_BREATHING, 3600, 0, 0},
    {"minecraft:long_water_breathing", 23, 1, ME_WATER_BREATHING, 9600, 0, 0},
    {"minecraft:healing", 24, 1, ME_INSTANT_HEALTH, 1, 0, 0},
    {"minecraft:strong_healing", 25, 1, ME_INSTANT_HEALTH, 1, 0, 0},
    {"minecraft:harming", 26, 1, ME_INSTANT_DAMAGE, 1, 0, 0},
    {"minecraft:strong_harming", 27, 1, ME_INSTANT_DAMAGE, 1, 0, 0},
    {"minecraft:poison", 28, 1, ME_POISON, 900, 0, 0},
    {"minecraft:long_poison", 29, 1, ME_POISON, 1800, 0, 0},
    {"minecraft:strong_poison", 30, 1, ME_POISON, 432, 0, 0},
    {"minecraft:regeneration", 31, 1, ME_REGENERATION, 900, 0, 0},
    {"minecraft:long_regeneration", 32, 1, ME_REGENERATION, 1800, 0, 0},
    {"minecraft:strong_regeneration", 33, 1, ME_REGENERATION, 450, 0, 0},
    {"minecraft:strength", 34, 1, ME_STRENGTH, 3600, 0, 0},
    {"minecraft:long_strength", 35, 1, ME_STRENGTH, 9600, 0, 0},
    {"minecraft:strong_strength", 36, 1, ME_STRENGTH, 1800, 0, 0},
    {"minecraft:weakness", 37, 1, ME_WEAKNESS, 1800, 0, 0},
    {"minecraft:long_weakness", 38, 1, ME_WEAKNESS, 4800, 0, 0},
    {"minecraft:luck", 39, 1, ME_LUCK, 6000, 0, 0},
    {"minecraft:slow_falling", 40, 1, ME_SLOW_FALLING, 1800, 0, 0},
    {"minecraft:long_slow_falling", 41, 1, ME_SLOW_FALLING, 4800, 0, 0},
    {"minecraft:wind_charged", 42, 1, ME_WIND_CHARGED, 3600, 0, 0},
    {"minecraft:weaving", 43, 1, ME_WEAVING, 3600, 0, 0},
    {"minecraft:oozing", 44, 1, ME_OOZING, 3600, 0, 0},
    {"minecraft:infested", 45, 1, ME_INFESTED, 3600, 0, 0},
};

// Indexed by position through mob_effect_row, and each row's second value equals its index.
const MobEffectRow kMobEffects[kMobEffectCount] = {
    {"minecraft:speed", 0, 0},
    {"minecraft:slowness", 1, 0},
    {"minecraft:haste", 2, 0},
    {"minecraft:mining_fatigue", 3, 0},
    {"minecraft:strength", 4, 0},
    {"minecraft:instant_health", 5, 1},
    {"minecraft:instant_damage", 6, 1},
    {"minecraft:jump_boost", 7, 0},
    {"minecraft:nausea", 8, 0},
    {"minecraft:regeneration", 9, 0},
    {"minecraft:resistance", 10, 0},
    {"minecraft:fire_resistance", 11, 0},
    {"minecraft:water_breathing", 12, 0},
    {"minecraft:invisibility", 13, 0},
    {"minecraft:blindness", 14, 0},
    {"minecraft:night_vision", 15, 0},
    {"minecraft:hunger", 16, 0},
    {"minecraft:weakness", 17, 0},
    {"minecraft:poison", 18, 0},
    {"minecraft:wither", 19, 0},
    {"minecraft:health_boost", 20, 0},
    {"minecraft:absorption", 21, 0},
    {"minecraft:saturation", 22, 1},
    {"minecraft:glowing", 23, 0},
    {"minecraft:levitation", 24, 0},
    {"minecraft:luck", 25, 0},
    {"minecraft:unluck", 26, 0},
    {"minecraft:slow_falling", 27, 0},
    {"minecraft:conduit_power", 28, 0},
    {"minecraft:dolphins_grace", 29, 0},
    {"minecraft:bad_omen", 30, 0},
    {"minecraft:hero_of_the_village", 31, 0},
    {"minecraft:darkness", 32, 0},
    {"minecraft:trial_omen", 33, 0},
    {"minecraft:raid_omen", 34, 0},
    {"minecraft:wind_charged", 35, 0},
    {"minecraft:weaving", 36, 0},
    {"minecraft:oozing", 37, 0},
    {"minecraft:infested", 38, 0},
    {"minecraft:breath_of_the_nautilus", 39, 0},
};

// The game's identifiers in the order they are tried; the looser patterns
// ("sweeping", "binding", "vanishing") sit at their place in the order.
const struct {
    // A null name marks a substring test for "sweeping" in place of an exact match.
    const char* name;
    // The id returned on a match, which indexes kEnchantments.
    int32_t id;
} kEnchantmentNames[] = {
    {"minecraft:protection", 1}, {"minecraft:fire_protection", 2}, {"minecraft:feather_falling", 9},
    {"minecraft:blast_protection", 3}, {"minecraft:projectile_protection", 4},
    {"minecraft:respiration", 5}, {"minecraft:aqua_affinity", 6}, {"minecraft:thorns", 7},
    {"minecraft:soul_speed", 12}, {"minecraft:depth_strider", 10}, {"minecraft:frost_walker", 11},
    {"minecraft:swift_sneak", 8}, {"minecraft:sharpness", 13}, {"minecraft:smite", 14},
    {"minecraft:bane_of_arthropods", 15}, {"minecraft:knockback", 16},
    {"minecraft:fire_aspect", 17}, {"minecraft:looting", 18},
    {nullptr, 19},  // any name containing "sweeping"
    {"minecraft:efficiency", 20}, {"minecraft:silk_touch", 21}, {"minecraft:fortune", 22},
    {"minecraft:power", 25}, {"minecraft:flame", 27}, {"minecraft:infinity", 28},
    {"minecraft:punch", 26}, {"minecraft:multishot", 30}, {"minecraft:quick_charge", 29},
    {"minecraft:piercing", 31}, {"minecraft:impaling", 32}, {"minecraft:loyalty", 34},
    {"minecraft:riptide", 33}, {"minecraft:channeling", 35}, {"minecraft:luck_of_the_sea", 23},
    {"minecraft:lure", 24}, {"minecraft:density", 36}, {"minecraft:breach", 37},
    {"minecraft:wind_burst", 38}, {"minecraft:lunge", 43}, {"minecraft:mending", 39},
    {"minecraft:unbreaking", 40},
};

// Builds one line from a message and the offending name, then passes it to zdReportError.
void reportUnknown(const char* what, const char* name) {
    char line[300];
    // The %.200s cap keeps a long name from crowding out the message in the 300-byte buffer, and
    // snprintf truncates anything longer. A null name prints as "(null)" rather than being handed
    // to %s.
    std::snprintf(line, sizeof line, "%s %.200s", what, name ? name : "(null)");
    zdReportError(line);
}

}  // namespace

// Accepts 0 through kEnchantmentCount - 1, so id 0 yields the placeholder row rather than null.
const EnchantmentInfo* enchantment_info(int32_t id) {
    if (id < 0 || id >= kEnchantmentCount) return nullptr;
    return &kEnchantments[id];
}

// Returns the bare table name, such as "sharpness", or null for an id out of range.
const char* enchantment_id2name(int32_t id) {
    const EnchantmentInfo* e = enchantment_info(id);
    return e ? e->name : nullptr;
}

// Returns the first match in kEnchantmentNames order, so order decides which rule wins. For
// "minecraft:sweeping_edge" every exact compare before the null entry fails, then strstr finds
// "sweeping" and 19 is returned. Unlike the potion and mob-effect lookups, a miss is not reported.
int32_t get_enchantment_from_name(const char* name) {
    // A null name returns 0 here, before any strcmp or strstr could be handed it.
    if (name == nullptr) return 0;
    for (const auto& e : kEnchantmentNames) {
        // The sweeping test runs at this entry's place in the order, after looting and before
        // efficiency.
        if (e.name == nullptr) {
            if (std::strstr(name, "sweeping") != nullptr) return e.id;
        } else if (std::strcmp(name, e.name) == 0) {
            return e.id;
        }
    }
    // The two curse ids, 42 and 41, are absent from the name table, so they are matched only here
    // by substring, after every exact name has failed. "binding" is tested before "vanishing", so
    // a name containing both gives 42.
    if (std::strstr(name, "binding") != nullptr) return 42;
    if (std::strstr(name, "vanishing") != nullptr) return 41;
    return 0;
}

// Needs the full prefixed identifier, for example "minecraft:long_poison"; a bare "long_poison"
// does not match.
const PotionRow* get_potion_from_name(const char* name) {
    if (name != nullptr) {
        for (const PotionRow& p : kPotions) {
            if (std::strcmp(name, p.name) == 0) return &p;
        }
    }
    // Reached both for a null name and for a name with no match, so both cases are reported the
    // same way.
    reportUnknown("get_potion_from_name: Unknown potion", name);
    return nullptr;
}

// Exact, case-sensitive match against the prefixed identifiers, with the same reporting on a null
// name or a miss as get_potion_from_name.
const MobEffectRow* get_mob_effect_from_name(const char* name) {
    if (name != nullptr) {
        for (const MobEffectRow& m : kMobEffects) {
            if (std::strcmp(name, m.name) == 0) return &m;
        }
    }
    reportUnknown("get_mob_effect_from_name: Unknown mob effect", name);
    return nullptr;
}

// Negative or too-large ids return null with no report, unlike the name lookups.
const PotionRow* potion_row(int32_t id) {
    return id >= 0 && id < kPotionCount ? &kPotions[id] : nullptr;
}

// Same bounds rule as potion_row, over the mob-effect table.
const MobEffectRow* mob_effect_row(int32_t id) {
    return id >= 0 && id < kMobEffectCount ? &kMobEffects[id] : nullptr;
}

// Reverse lookup from one effect and a duration to a potion name, returning the first
// single-effect row that matches. For effect 15 and duration 3600 it gives
// "minecraft:night_vision", and for 9600 "minecraft:long_night_vision". Healing and strong healing
// share effect 5 with duration 1, so that pair always gives "minecraft:healing" and the strong row
// is never returned.
const char* potion_name_for_effect(int32_t effectId, int32_t duration) {
    // Returns null for any negative effect id without scanning.
    if (effectId < 0) return nullptr;
    for (const PotionRow& p : kPotions) {
        // Requiring one effect skips the turtle master rows. It also skips the no-effect rows,
        // whose zero effect slot would otherwise match effect id 0 with duration 0.
        if (p.effectCount == 1 && p.effect1 == effectId && p.duration1 == duration) return p.name;
    }
    return nullptr;
}
