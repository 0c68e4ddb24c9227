// Enchantments, potions and mob effects of loot: the enchantment registry
// (ids 0..43 with name, maximum level, enchanting weight, the modified levels
// at which each level is offered, the item kinds it applies to and whether it
// is a treasure enchantment), the 46 potion rows and the 40 mob effect rows,
// with look-ups by name and the naming of a stack's (effect, duration) pair.
// Ownership: every row and name handed out is static data that lives for the
// whole process.
// Thread-safety: constant data only; every function may be called from any
// thread.
// Errors: an unknown potion or mob effect name prints one "ERR " line on
// standard error and answers null; an unknown enchantment name answers 0
// quietly; ids out of range answer null.
#pragma once

#include <cstdint>

constexpr int32_t kEnchantmentCount = 44;  // id 0 is "no enchantment"
constexpr int32_t kPotionCount = 46;
constexpr int32_t kMobEffectCount = 40;

// One enchantment. Level L is offered at modified enchanting levels
// minPerLevel * L + minBase .. maxPerLevel * L + maxBase. Kind masks hold bit k
// for ItemKind k: primary kinds are those of the enchanting table, supported
// kinds those of random enchanting (they differ only for thorns and the
// sharpness group).
struct EnchantmentInfo {
    const char* name;
    int32_t maxLevel;
    int32_t weight;
    int32_t minPerLevel;
    int32_t minBase;
    int32_t maxPerLevel;
    int32_t maxBase;
    uint32_t primaryKinds;
    uint32_t supportedKinds;
    int32_t treasure;
};

struct PotionRow {
    const char* name;
    int32_t id;
    int32_t effectCount;  // 0..2
    int32_t effect1;
    int32_t duration1;  // ticks
    int32_t effect2;
    int32_t duration2;
};

struct MobEffectRow {
    const char* name;
    int32_t id;
    int32_t instantaneous;
};

// The row of an enchantment id 0..43, or null.
const EnchantmentInfo* enchantment_info(int32_t id);

// The plain name ("sharpness") of ids 0..43; null for any other id.
const char* enchantment_id2name(int32_t id);

// The id 1..43 of an enchantment name ("minecraft:sharpness"); 0 when
// nothing matches. Names holding "sweeping", "binding" or "vanishing" are
// matched loosely, as the game's older names differ.
int32_t get_enchantment_from_name(const char* name);

const PotionRow* get_potion_from_name(const char* name);
const MobEffectRow* get_mob_effect_from_name(const char* name);
const PotionRow* potion_row(int32_t id);
const MobEffectRow* mob_effect_row(int32_t id);

// The name of the first single-effect potion whose effect and duration equal
// the pair a generated stack carries; null for a negative effect or no match.
const char* potion_name_for_effect(int32_t effectId, int32_t duration);
