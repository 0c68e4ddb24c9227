// The loot engine's model and rolling: a loot table (items, weighted pools of
// entries, each entry with its ordered loot functions, and merged subtables)
// and the roll of one container from its 64-bit loot seed, drawing in the
// game's order so that the stacks match the game's.
// Ownership: a LootTable is a plain value owned by whoever built it (the
// compiled-in tables by the table registry, for the whole process). A roll's
// random source and its stacks live in a LootRoll that the caller owns; a
// table is never written while rolling.
// Thread-safety: rolling only reads the table, so any number of threads may
// roll one table at once, each into its own LootRoll.
// Bounds: a roll keeps at most 27 stacks and stops once it has them; a stack
// holds at most 16 enchantments.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zadidiva/loot/effect_registry.h"
#include "zadidiva/rng.h"

constexpr int32_t kMaxLootStacks = 27;
constexpr int32_t kMaxStackEnchantments = 16;

struct StackEnchantment {
    int32_t id;  // 1..43
    int32_t level;
};

struct LootStack {
    int32_t item;  // local item index of the table
    int32_t count;
    int32_t enchantmentCount;  // 0..16
    StackEnchantment enchantments[kMaxStackEnchantments];
    int32_t effectId;        // mob effect of a potion or stew, -1 when unset
    int32_t effectDuration;  // ticks, -1 when unset
};

enum LootFunctionKind : int32_t {
    LF_NOOP = 0,
    LF_SET_COUNT = 1,           // min..max (one draw when they differ)
    LF_SET_POTION = 2,          // potion row
    LF_SET_STEW_EFFECT = 3,     // stew choices (two draws)
    LF_SET_ENCHANTMENTS = 4,    // enchantments appended in order
    LF_SKIP_DRAWS = 5,          // min = number of generator steps
    LF_ENCHANT_RANDOMLY = 6,    // one of the candidates at a random level
    LF_ENCHANT_SINGLE = 7,      // the one candidate, one step then its level
    LF_ENCHANT_WITH_LEVELS = 8, // enchanting-table selection at a drawn level
};

struct StewEffectChoice {
    int32_t effectId;
    int32_t instantaneous;  // 1: the duration is kept as drawn, else times 20
    int32_t minSeconds;
    int32_t maxSeconds;
};

struct EnchantChoice {
    int32_t id;
    int32_t maxLevel;
};

struct EnchantOption {
    int32_t id;
    int32_t level;
    int32_t weight;
};

// The options offered at one modified enchanting level, in candidate order.
struct EnchantLevelTable {
    int32_t totalWeight = 0;
    std::vector<EnchantOption> options;
};

// One loot function; the fields a kind does not use stay at their defaults.
struct LootFunction {
    LootFunctionKind kind = LF_NOOP;
    int32_t min = 0;  // set count, enchant with levels: the range; skip: the count
    int32_t max = 0;
    int32_t enchantability = 0;             // enchant with levels
    PotionRow potion{};                     // set potion
    std::vector<StewEffectChoice> stew;     // set stew effect
    std::vector<StackEnchantment> enchantments;  // set enchantments
    std::vector<EnchantChoice> candidates;  // enchant randomly / single
    std::vector<EnchantLevelTable> levelTables;  // enchant with levels: modified level 0..2*max-1
};

enum LootConditionKind : int32_t {
    LC_RANDOM_CHANCE = 0,  // passes when chance > one float draw
};

struct LootCondition {
    LootConditionKind kind = LC_RANDOM_CHANCE;
    float chance = 1.0f;
};

enum LootRollsKind : int32_t {
    LR_CONSTANT = 0,  // min rolls, no draw
    LR_UNIFORM = 1,   // min + nextInt(max - min + 1), one draw also when min == max
};

// entry item: local item index (>= 0), -1 for an empty entry, -2 - s for
// merged subtable s.
struct LootEntry {
    int32_t item = -1;
    int32_t weight = 1;
    std::vector<LootFunction> functions;
};

struct LootPool {
    std::vector<LootCondition> conditions;
    LootRollsKind rolls = LR_CONSTANT;
    int32_t rollsMin = 1;
    int32_t rollsMax = 1;
    std::vector<LootEntry> entries;
    int32_t totalWeight = 0;       // filled by finish_loot_pool
    std::vector<int32_t> tickets;  // ticket -> entry index, filled by finish_loot_pool
};

struct LootSubtable {
    int32_t firstPool;  // index into LootTable::pools
    int32_t poolCount;
};

struct LootTable {
    int32_t version = 0;     // the version the table was written for
    int32_t randomKind = 0;  // VersionedRandomKind of the loot seed's random source
    std::vector<std::string> itemNames;  // local index -> namespaced name
    std::vector<int32_t> globalIds;      // local index -> global item id
    int32_t ownPoolCount = 0;            // pools rolled directly, 0 .. ownPoolCount-1
    std::vector<LootPool> pools;         // own pools, then the pools of merged subtables
    std::vector<LootSubtable> subtables;
};

// One container's roll: the random source and the stacks produced.
struct LootRoll {
    VersionedRandom random{};
    int32_t stackCount = 0;
    int32_t truncated = 0;  // 1 when the roll stopped at kMaxLootStacks
    LootStack stacks[kMaxLootStacks];
};

// Fills the pool's total weight and ticket array from its entries' weights
// (entry 0 repeated weight(0) times, then entry 1, ...); negative weights
// count as 0.
void finish_loot_pool(LootPool* pool);

int32_t rolls_constant(VersionedRandom* random, int32_t min, int32_t max);
int32_t rolls_uniform(VersionedRandom* random, int32_t min, int32_t max);

// Seeds the roll's random source for one container with the table's kind.
void set_loot_seed(const LootTable& table, LootRoll* roll, uint64_t seed);
// Empties the roll's stacks and rolls the table's own pools in order,
// continuing from the roll's random state.
void generate_loot(const LootTable& table, LootRoll* roll);
// Rolls one pool (own or merged) into the roll.
void roll_loot_pool(const LootTable& table, LootRoll* roll, int32_t poolIndex);

// Applies one function to a stack being built, drawing from random.
void apply_loot_function(const LootFunction& function, VersionedRandom* random, LootStack* stack);

// Global item id of a local item; -1 outside the item list.
int32_t loot_item_global_id(const LootTable& table, int32_t localIndex);
// Namespaced name of a local item; null outside the item list.
const char* loot_item_name(const LootTable& table, int32_t localIndex);
// Local index of the first item with exactly that name; -1 when none.
int32_t loot_item_index_by_name(const LootTable& table, const char* name);
int32_t loot_table_has_item(const LootTable& table, int32_t globalId);

// Merges a subtable into a parent: appends the subtable's item names that the
// parent lacks, copies the subtable's pools behind the parent's with their
// entries remapped to the parent's items, and records the range as the next
// subtable (reached by entries with item -2 - index). Answers 0, or -1 with
// one "ERR " line and the parent unchanged when an item cannot be mapped.
int32_t merge_subtable(LootTable* parent, const LootTable& sub);
