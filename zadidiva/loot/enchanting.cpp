/*
 * Builds and applies the enchanting loot functions. The init functions take a version's
 * enchantment list, filter it by item kind, tag and treasure flag, and store it in a LootFunction.
 * Enchant randomly stores (id, max level) choices; enchant with levels stores one weighted option
 * table per modified level. The apply functions then take draws from the VersionedRandom in a
 * fixed order and write enchantments into the LootStack. Changing the order or number of draws
 * shifts every later draw of that random source. Conflict and level-range tests are shared by
 * table building and by the selection loop.
 */
#include "enchanting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "zadidiva/loot/item_registry.h"

namespace {

// The values run from 1 in order, so enchantments_conflict can test the protection and sharpness
// groups as id ranges. Reordering these names breaks those ranges.
enum : int32_t {
    E_PROTECTION = 1, E_FIRE_PROTECTION, E_BLAST_PROTECTION, E_PROJECTILE_PROTECTION, E_RESPIRATION,
    E_AQUA_AFFINITY, E_THORNS, E_SWIFT_SNEAK, E_FEATHER_FALLING, E_DEPTH_STRIDER, E_FROST_WALKER, E_SOUL_SPEED,
    E_SHARPNESS, E_SMITE, E_BANE_OF_ARTHROPODS, E_KNOCKBACK, E_FIRE_ASPECT, E_LOOTING, E_SWEEPING_EDGE,
    E_EFFICIENCY, E_SILK_TOUCH, E_FORTUNE, E_LUCK_OF_THE_SEA, E_LURE, E_POWER, E_PUNCH, E_FLAME, E_INFINITY,
    E_QUICK_CHARGE, E_MULTISHOT, E_PIERCING, E_IMPALING, E_RIPTIDE, E_LOYALTY, E_CHANNELING, E_DENSITY, E_BREACH,
    E_WIND_BURST, E_MENDING, E_UNBREAKING, E_CURSE_OF_VANISHING, E_CURSE_OF_BINDING, E_LUNGE,
};

constexpr int32_t kListBefore17[] = {
    E_PROTECTION, E_FIRE_PROTECTION, E_FEATHER_FALLING, E_BLAST_PROTECTION, E_PROJECTILE_PROTECTION,
    E_RESPIRATION, E_AQUA_AFFINITY, E_THORNS, E_DEPTH_STRIDER, E_FROST_WALKER, E_CURSE_OF_BINDING, E_SHARPNESS,
    E_SMITE, E_BANE_OF_ARTHROPODS, E_KNOCKBACK, E_FIRE_ASPECT, E_LOOTING, E_SWEEPING_EDGE, E_EFFICIENCY,
    E_SILK_TOUCH, E_UNBREAKING, E_FORTUNE, E_POWER, E_PUNCH, E_FLAME, E_INFINITY, E_LUCK_OF_THE_SEA, E_LURE,
    E_LOYALTY, E_IMPALING, E_RIPTIDE, E_CHANNELING, E_MENDING, E_CURSE_OF_VANISHING,
};

constexpr int32_t kList17To25[] = {
    E_PROTECTION, E_FIRE_PROTECTION, E_FEATHER_FALLING, E_BLAST_PROTECTION, E_PROJECTILE_PROTECTION,
    E_RESPIRATION, E_AQUA_AFFINITY, E_THORNS, E_DEPTH_STRIDER, E_FROST_WALKER, E_CURSE_OF_BINDING, E_SHARPNESS,
    E_SMITE, E_BANE_OF_ARTHROPODS, E_KNOCKBACK, E_FIRE_ASPECT, E_LOOTING, E_SWEEPING_EDGE, E_EFFICIENCY,
    E_SILK_TOUCH, E_UNBREAKING, E_FORTUNE, E_POWER, E_PUNCH, E_FLAME, E_INFINITY, E_LUCK_OF_THE_SEA, E_LURE,
    E_LOYALTY, E_IMPALING, E_RIPTIDE, E_CHANNELING, E_MULTISHOT, E_QUICK_CHARGE, E_PIERCING, E_MENDING,
    E_CURSE_OF_VANISHING,
};

// Used for the tags non_treasure, in_enchanting_table and on_random_loot.
constexpr int32_t kNonTreasureBefore32[] = {
    E_PROTECTION, E_FIRE_PROTECTION, E_FEATHER_FALLING, E_BLAST_PROTECTION, E_PROJECTILE_PROTECTION,
    E_RESPIRATION, E_AQUA_AFFINITY, E_THORNS, E_DEPTH_STRIDER, E_SHARPNESS, E_SMITE, E_BANE_OF_ARTHROPODS,
    E_KNOCKBACK, E_FIRE_ASPECT, E_LOOTING, E_SWEEPING_EDGE, E_EFFICIENCY, E_SILK_TOUCH, E_UNBREAKING, E_FORTUNE,
    E_POWER, E_PUNCH, E_FLAME, E_INFINITY, E_LUCK_OF_THE_SEA, E_LURE, E_LOYALTY, E_IMPALING, E_RIPTIDE, E_CHANNELING,
    E_MULTISHOT, E_QUICK_CHARGE, E_PIERCING, E_DENSITY, E_BREACH,
};

constexpr int32_t kRandomLootExtras[] = {E_CURSE_OF_BINDING, E_CURSE_OF_VANISHING, E_FROST_WALKER, E_MENDING};

constexpr int32_t kWorkingOptions = 64;

// The first version index (1.21.11) of the newest enchantment list.
constexpr int32_t kNewestEnchantListVersion = 32;

// An id with no row counts as not treasure, so dropTreasure keeps it.
bool isTreasure(int32_t id) {
    const EnchantmentInfo* e = enchantment_info(id);
    return e != nullptr && e->treasure != 0;
}

void dropTreasure(std::vector<int32_t>* ids) {
    // remove_if packs the kept ids to the front, preserving their order; erase then drops the
    // tail.
    ids->erase(std::remove_if(ids->begin(), ids->end(), isTreasure), ids->end());
}

std::vector<int32_t> keepApplying(const std::vector<int32_t>& ids, int32_t kind, int32_t flag) {
    std::vector<int32_t> out;
    for (int32_t id : ids) {
        if (enchant_applies_to_kind(id, kind, flag)) out.push_back(id);
    }
    return out;
}

// Skips one leading '#' and the namespace of a tag; "" for none.
const char* tagWord(const char* tag) {
    // Returns "" for null so callers can strcmp without a null check. "" matches no tag and leads
    // to the fallback.
    if (tag == nullptr) return "";
    if (*tag == '#') ++tag;
    return tag;
}

void installCandidates(LootFunction* f, LootFunctionKind kind, const std::vector<int32_t>& ids) {
    *f = LootFunction{};
    f->kind = kind;
    for (int32_t id : ids) {
        const EnchantmentInfo* e = enchantment_info(id);
        // An id with no row gets maxLevel 1, so applying never draws a level for it.
        f->candidates.push_back(EnchantChoice{id, e ? e->maxLevel : 1});
    }
}

void installLevelTables(LootFunction* f, const char* itemName, int32_t minLevel, int32_t maxLevel,
                        const std::vector<int32_t>& candidates) {
    *f = LootFunction{};
    f->kind = LF_ENCHANT_WITH_LEVELS;
    f->min = minLevel;
    f->max = maxLevel;
    f->enchantability = item_enchantability(itemName);
    // One table for each modified level 0 .. 2*maxLevel-1. For example, maxLevel 30 gives 60
    // tables. A negative maxLevel gives none, and applying then adds nothing.
    const int32_t tables = std::max(0, 2 * maxLevel);
    f->levelTables.reserve(size_t(tables));
    for (int32_t m = 0; m < tables; ++m) f->levelTables.push_back(build_enchant_level_table(m, candidates));
}

// Walks the options subtracting weights from r; the option that takes r below
// zero wins, the last one when none does.
int32_t pickOption(const EnchantOption* options, int32_t count, int32_t r) {
    // For example, with weights 10, 5, 2 and r = 12, r falls to 2 and then to -3, so index 1 wins.
    // Every r in 0..total-1 hits some option, because the weights sum to total.
    for (int32_t i = 0; i < count; ++i) {
        r -= options[i].weight;
        if (r < 0) return i;
    }
    return count - 1;
}

void appendEnchantment(LootStack* stack, int32_t id, int32_t level) {
    // Enchantments past the limit are dropped quietly, but the caller keeps drawing.
    if (stack->enchantmentCount >= kMaxStackEnchantments) return;
    stack->enchantments[stack->enchantmentCount++] = StackEnchantment{id, level};
}

}  // namespace

int32_t enchant_applies_to_kind(int32_t id, int32_t kind, int32_t flag) {
    const EnchantmentInfo* e = enchantment_info(id);
    // Kinds outside 0..31 are refused before the shift, because the masks are 32 bits wide. Id 0
    // is refused even for books.
    if (e == nullptr || id == 0 || kind < 0 || kind > 31) return 0;
    if (kind == IK_BOOK) return 1;
    const uint32_t mask = flag ? e->supportedKinds : e->primaryKinds;
    // Flag 1 reads the supported kinds used for random enchanting; flag 0 reads the enchanting
    // table's primary kinds.
    return (mask >> kind) & 1u ? 1 : 0;
}

int32_t enchant_level_fits(int32_t id, int32_t level, int32_t modifiedLevel) {
    const EnchantmentInfo* e = enchantment_info(id);
    if (e == nullptr || id == 0) return 0;
    // The range grows with the level. For example, with minPerLevel 10, minBase 1, maxPerLevel 10
    // and maxBase 51, level 2 fits modified levels 21..71.
    const int32_t lo = e->minPerLevel * level + e->minBase;
    const int32_t hi = e->maxPerLevel * level + e->maxBase;
    return modifiedLevel >= lo && modifiedLevel <= hi ? 1 : 0;
}

int32_t enchantments_conflict(int32_t a, int32_t b) {
    if (a == b) return 1;
    auto inGroup = [](int32_t x, int32_t lo, int32_t hi) { return x >= lo && x <= hi; };
    // Protection through projectile_protection, ids 1..4, exclude one another.
    if (inGroup(a, E_PROTECTION, E_PROJECTILE_PROTECTION) && inGroup(b, E_PROTECTION, E_PROJECTILE_PROTECTION)) return 1;
    // Sharpness, smite and bane_of_arthropods, ids 13..15, exclude one another.
    if (inGroup(a, E_SHARPNESS, E_BANE_OF_ARTHROPODS) && inGroup(b, E_SHARPNESS, E_BANE_OF_ARTHROPODS)) return 1;
    static const int32_t kPairs[][2] = {
        {E_DEPTH_STRIDER, E_FROST_WALKER}, {E_LOOTING, E_SILK_TOUCH},  {E_SILK_TOUCH, E_FORTUNE},
        {E_SILK_TOUCH, E_LUCK_OF_THE_SEA}, {E_INFINITY, E_MENDING},    {E_MULTISHOT, E_PIERCING},
        {E_RIPTIDE, E_LOYALTY},            {E_RIPTIDE, E_CHANNELING},  {E_DENSITY, E_BREACH},
    };
    for (const auto& p : kPairs) {
        // Each pair is stored once and checked both ways round.
        if ((a == p[0] && b == p[1]) || (a == p[1] && b == p[0])) return 1;
    }
    return 0;
}

int32_t item_enchantability(const char* itemName) {
    if (itemName == nullptr) return 1;
    static const struct {
        const char* prefix;
        int32_t armour;
        int32_t tools;
    } kMaterials[] = {{"leather", 15, 1}, {"iron", 9, 14}, {"golden", 25, 22}, {"diamond", 10, 10}};
    static const char* const kArmour[] = {"helmet", "chestplate", "leggings", "boots"};
    static const char* const kTools[] = {"pickaxe", "axe", "hoe", "shovel", "sword"};
    char name[96];
    for (const auto& m : kMaterials) {
        for (const char* piece : kArmour) {
            std::snprintf(name, sizeof name, "minecraft:%s_%s", m.prefix, piece);
            // Names must match exactly, so "minecraft:iron_pickaxe" never matches the "axe" entry.
            // Anything unmatched, null included, gets 1.
            if (std::strcmp(itemName, name) == 0) return m.armour;
        }
        if (m.tools == 1) continue;  // no leather tools
        for (const char* tool : kTools) {
            std::snprintf(name, sizeof name, "minecraft:%s_%s", m.prefix, tool);
            if (std::strcmp(itemName, name) == 0) return m.tools;
        }
    }
    return 1;
}

std::vector<int32_t> enchantment_non_treasure_list(int32_t version) {
    std::vector<int32_t> ids(std::begin(kNonTreasureBefore32), std::end(kNonTreasureBefore32));
    // Lunge joins from version 32, giving 36 ids instead of 35.
    if (version >= 32) ids.push_back(E_LUNGE);
    return ids;
}

std::vector<int32_t> enchantment_version_list(int32_t version) {
    // Before version 17: 34 ids. From 17 through 25: 37 ids. From 26 on: the non-treasure list
    // plus the four extras, 39 ids, or 40 from version 32.
    if (version < 17) return std::vector<int32_t>(std::begin(kListBefore17), std::end(kListBefore17));
    if (version <= 25) return std::vector<int32_t>(std::begin(kList17To25), std::end(kList17To25));
    std::vector<int32_t> ids = enchantment_non_treasure_list(version);
    ids.insert(ids.end(), std::begin(kRandomLootExtras), std::end(kRandomLootExtras));
    return ids;
}

std::vector<int32_t> collect_random_loot_enchantments(int32_t kind, int32_t version, int32_t flag) {
    std::vector<int32_t> all = enchantment_non_treasure_list(version);
    all.insert(all.end(), std::begin(kRandomLootExtras), std::end(kRandomLootExtras));
    // Unlike enchantment_version_list, this keeps the version's non-treasure order for any
    // version.
    return keepApplying(all, kind, flag);
}

EnchantLevelTable build_enchant_level_table(int32_t modifiedLevel, const std::vector<int32_t>& candidates) {
    EnchantLevelTable t;
    for (int32_t id : candidates) {
        const EnchantmentInfo* e = enchantment_info(id);
        if (e == nullptr || id == 0) continue;
        // Scans from the highest level down and keeps only the first level that fits. A candidate
        // with no fitting level adds no option and no weight.
        for (int32_t level = e->maxLevel; level >= 1; --level) {
            if (enchant_level_fits(id, level, modifiedLevel)) {
                t.options.push_back(EnchantOption{id, level, e->weight});
                t.totalWeight += e->weight;
                break;
            }
        }
    }
    return t;
}

void init_enchant_randomly_single(LootFunction* f, int32_t enchantmentId) {
    // The level is drawn at apply time from 1 to this id's maxLevel.
    installCandidates(f, LF_ENCHANT_SINGLE, {enchantmentId});
}

void init_enchant_randomly_list(LootFunction* f, const int32_t* ids, int32_t count) {
    // A negative count gives an empty candidate list, and applying then does nothing.
    installCandidates(f, LF_ENCHANT_RANDOMLY, std::vector<int32_t>(ids, ids + std::max(count, 0)));
}

void init_enchant_randomly_all(LootFunction* f, int32_t version, int32_t kind, int32_t allowTreasure) {
    // Filtering uses the supported kinds (flag 1), as random enchanting does.
    std::vector<int32_t> ids = keepApplying(enchantment_version_list(version), kind, 1);
    if (!allowTreasure) dropTreasure(&ids);
    installCandidates(f, LF_ENCHANT_RANDOMLY, ids);
}

void init_enchant_randomly_every(LootFunction* f) {
    installCandidates(f, LF_ENCHANT_RANDOMLY, enchantment_version_list(kNewestEnchantListVersion));
}

void init_enchant_randomly_tag(LootFunction* f, int32_t version, int32_t kind, const char* tag,
                               int32_t allowTreasure) {
    const char* word = tagWord(tag);
    std::vector<int32_t> ids;
    if (std::strcmp(word, "minecraft:on_random_loot") == 0) {
        ids = collect_random_loot_enchantments(kind, version, 1);
    } else if (std::strcmp(word, "minecraft:non_treasure") == 0 ||
               std::strcmp(word, "minecraft:in_enchanting_table") == 0) {
        // A version's non-treasure list holds no treasure ids, so allowTreasure is not applied
        // here.
        ids = keepApplying(enchantment_non_treasure_list(version), kind, 1);
    }
    // An unknown tag falls back, and so does a known tag whose list is empty after filtering by
    // kind.
    if (ids.empty()) {
        init_enchant_randomly_all(f, version, kind, allowTreasure);
        return;
    }
    installCandidates(f, LF_ENCHANT_RANDOMLY, ids);
}

void init_enchant_with_levels(LootFunction* f, int32_t version, const char* itemName, int32_t kind,
                              int32_t minLevel, int32_t maxLevel, int32_t allowTreasure) {
    std::vector<int32_t> ids = keepApplying(enchantment_version_list(version), kind, 0);
    if (!allowTreasure) dropTreasure(&ids);
    installLevelTables(f, itemName, minLevel, maxLevel, ids);
}

void init_enchant_with_levels_tag(LootFunction* f, int32_t version, const char* itemName, int32_t kind,
                                  int32_t minLevel, int32_t maxLevel, const char* tag, int32_t allowTreasure) {
    const char* word = tagWord(tag);
    std::vector<int32_t> ids;
    if (std::strcmp(word, "minecraft:on_random_loot") == 0) {
        ids = collect_random_loot_enchantments(kind, version, 0);
    } else if (std::strcmp(word, "minecraft:non_treasure") == 0 ||
               std::strcmp(word, "minecraft:in_enchanting_table") == 0) {
        // Here an unknown tag falls back, but a known tag left empty after filtering installs
        // empty tables.
        ids = keepApplying(enchantment_non_treasure_list(version), kind, 0);
    } else {
        init_enchant_with_levels(f, version, itemName, kind, minLevel, maxLevel, allowTreasure);
        return;
    }
    if (!allowTreasure) dropTreasure(&ids);
    installLevelTables(f, itemName, minLevel, maxLevel, ids);
}

void apply_enchant_randomly(const LootFunction& f, VersionedRandom* random, LootStack* stack) {
    if (f.candidates.empty()) return;
    // The first draw picks a candidate uniformly. A level draw follows only when maxLevel is 2 or
    // more, so one-level candidates take a single draw.
    const EnchantChoice& c = f.candidates[size_t(versionedNextInt(random, int32_t(f.candidates.size())))];
    const int32_t level = c.maxLevel >= 2 ? 1 + versionedNextInt(random, c.maxLevel) : 1;
    // Replaces any enchantments the stack held.
    stack->enchantmentCount = 1;
    stack->enchantments[0] = StackEnchantment{c.id, level};
}

void apply_enchant_single(const LootFunction& f, VersionedRandom* random, LootStack* stack) {
    if (f.candidates.empty()) return;
    const EnchantChoice& c = f.candidates[0];
    // One draw is spent before the level, so the level always comes from the second draw, even
    // when maxLevel is 1.
    versionedStep(random);
    const int32_t level = 1 + versionedNextInt(random, c.maxLevel > 0 ? c.maxLevel : 1);
    stack->enchantmentCount = 1;
    stack->enchantments[0] = StackEnchantment{c.id, level};
}

void apply_enchant_with_levels(const LootFunction& f, VersionedRandom* random, LootStack* stack) {
    // Draw order: base level (skipped when min >= max), two enchantability draws, then two floats.
    // For example, enchantability 10 gives q = 2, which adds 1..3 and then 0..2.
    int32_t level = f.min >= f.max ? f.min : f.min + versionedNextInt(random, f.max - f.min + 1);
    const int32_t q = f.enchantability / 4;
    level += 1 + versionedNextInt(random, q + 1);
    level += versionedNextInt(random, q + 1);
    const float f1 = versionedNextFloat(random);
    const float f2 = versionedNextFloat(random);
    // Each step is stored in a float, so rounding happens in single precision at every step. The
    // factor spans 0.85..1.15, and adding 0.5 before floor rounds to nearest. For example, level
    // 30 with f1 + f2 = 1.4 gives 30 * 1.06 + 0.5 = 32.3, so m = 32.
    float x = f1 + f2;
    x = x - 1.0f;
    x = x * 0.15f;
    x = x + 1.0f;
    x = x * float(level);
    x = x + 0.5f;
    int32_t m = int32_t(std::floor(x));

    // The stack is cleared before any early return, so an empty result leaves no enchantments.
    stack->enchantmentCount = 0;
    if (f.levelTables.empty()) return;
    // The tables cover the modified levels the function's own range can give
    // for ordinary items; a highly enchantable item can go past them.
    m = std::clamp(m, 0, int32_t(f.levelTables.size()) - 1);
    const EnchantLevelTable& table = f.levelTables[size_t(m)];
    if (table.options.empty()) return;

    // A local copy is taken because the loop removes options. Options past 64 are ignored, and
    // their weight is left out of total.
    EnchantOption work[kWorkingOptions];
    int32_t count = std::min(int32_t(table.options.size()), kWorkingOptions);
    int32_t total = 0;
    for (int32_t i = 0; i < count; ++i) {
        work[i] = table.options[size_t(i)];
        total += work[i].weight;
    }
    if (total <= 0) return;
    int32_t chosen = pickOption(work, count, versionedNextInt(random, total));
    appendEnchantment(stack, work[chosen].id, work[chosen].level);
    int32_t last = work[chosen].id;
    // The game keeps choosing past 16; the draws stay aligned, the stack keeps 16.
    for (;;) {
        // The loop goes on while a draw in 0..49 is at most m, a chance of (m+1)/50. For example,
        // m = 32 goes on with chance 33/50.
        if (versionedNextInt(random, 50) > m) break;
        int32_t kept = 0;
        for (int32_t i = 0; i < count; ++i) {
            // The last pick conflicts with itself, so it is always removed, together with
            // everything it excludes. Their weight leaves total, so the next draw covers only the
            // options that remain.
            if (enchantments_conflict(last, work[i].id)) {
                total -= work[i].weight;
            } else {
                work[kept++] = work[i];
            }
        }
        count = kept;
        if (count == 0 || total <= 0) break;
        chosen = pickOption(work, count, versionedNextInt(random, total));
        // m is halved after the pick, so each later round has a smaller chance to go on.
        m /= 2;
        appendEnchantment(stack, work[chosen].id, work[chosen].level);
        last = work[chosen].id;
    }
}
