/*
 * Rolls a LootTable into a LootRoll. generate_loot walks the table's own pools, and each pool
 * first tests its random-chance conditions, then draws its roll count. For each roll it picks an
 * entry through the weighted ticket array, then builds a stack by applying the entry's functions,
 * does nothing, or recurses into a merged subtable's pools. All draws come from roll->random, so
 * the order of these steps fixes the result. finish_loot_pool prepares each pool's tickets, and
 * merge_subtable appends a subtable's pools to a table and records their range.
 */
#include "loot_table.h"

#include <cstdio>
#include <cstring>

#include "zadidiva/report.h"

namespace {

// Subtables may hold subtable entries of their own; a malformed table could
// point back at itself, so nesting deeper than this is not followed.
constexpr int kMaxSubtableDepth = 8;

bool conditionsPass(const LootPool& pool, VersionedRandom* random) {
    for (const LootCondition& c : pool.conditions) {
        // Each condition draws one float, in order. The first failing one ends the check, so the
        // conditions after it draw nothing.
        if (c.kind == LC_RANDOM_CHANCE && !(c.chance > versionedNextFloat(random))) return false;
    }
    return true;
}

void newStack(LootStack* s, int32_t item) {
    s->item = item;
    // Every field a function may leave untouched gets its default: count 1, no enchantments, and
    // effect and duration -1.
    s->count = 1;
    s->enchantmentCount = 0;
    s->effectId = -1;
    s->effectDuration = -1;
}

// Answers false once the roll is full, which ends the whole roll.
bool rollPool(const LootTable& table, LootRoll* roll, int32_t poolIndex, int depth) {
    if (poolIndex < 0 || poolIndex >= int32_t(table.pools.size())) return true;
    const LootPool& pool = table.pools[size_t(poolIndex)];
    VersionedRandom* random = &roll->random;
    if (!conditionsPass(pool, random)) return true;
    // The roll count is drawn before the empty check, so even a pool with no entries or tickets
    // consumes its roll-count draw.
    const int32_t n = pool.rolls == LR_UNIFORM ? rolls_uniform(random, pool.rollsMin, pool.rollsMax)
                                               : rolls_constant(random, pool.rollsMin, pool.rollsMax);
    if (pool.entries.empty() || pool.tickets.empty()) return true;
    for (int32_t r = 0; r < n; ++r) {
        int32_t ticket = 0;
        // A single entry takes ticket 0 without a draw; otherwise there is one draw over all
        // tickets. For example, weights 3 and 1 give tickets [0,0,0,1], and a draw of 3 picks
        // entry 1.
        if (pool.entries.size() > 1) ticket = versionedNextInt(random, int32_t(pool.tickets.size()));
        const LootEntry& entry = pool.entries[size_t(pool.tickets[size_t(ticket)])];
        if (entry.item == -1) continue;
        if (entry.item <= -2) {
            // An item of -2 is subtable 0 and -3 is subtable 1. An unknown subtable or nesting
            // past kMaxSubtableDepth skips just this roll.
            const int32_t s = -2 - entry.item;
            if (s >= int32_t(table.subtables.size()) || depth >= kMaxSubtableDepth) continue;
            const LootSubtable& sub = table.subtables[size_t(s)];
            for (int32_t p = 0; p < sub.poolCount; ++p) {
                // A full roll stops every enclosing pool loop as well, up to generate_loot.
                if (!rollPool(table, roll, sub.firstPool + p, depth + 1)) return false;
            }
            continue;
        }
        if (roll->stackCount >= kMaxLootStacks) {
            // A stack is reserved only after this check, so a full roll keeps exactly
            // kMaxLootStacks stacks and marks itself truncated.
            roll->truncated = 1;
            return false;
        }
        LootStack* stack = &roll->stacks[roll->stackCount++];
        newStack(stack, entry.item);
        for (const LootFunction& f : entry.functions) apply_loot_function(f, random, stack);
    }
    return true;
}

}  // namespace

void finish_loot_pool(LootPool* pool) {
    // Clearing first lets a pool be finished again after its entries change, without duplicating
    // tickets.
    pool->tickets.clear();
    pool->totalWeight = 0;
    for (size_t e = 0; e < pool->entries.size(); ++e) {
        const int32_t w = pool->entries[e].weight > 0 ? pool->entries[e].weight : 0;
        pool->tickets.insert(pool->tickets.end(), size_t(w), int32_t(e));
        pool->totalWeight += w;
    }
}

// Neither draws nor reads max.
int32_t rolls_constant(VersionedRandom*, int32_t min, int32_t) { return min; }

int32_t rolls_uniform(VersionedRandom* random, int32_t min, int32_t max) {
    const int32_t span = max - min + 1;
    // Always makes one draw, even when min == max. A span of 0 or less is drawn as nextInt(1).
    return min + versionedNextInt(random, span > 0 ? span : 1);
}

void set_loot_seed(const LootTable& table, LootRoll* roll, uint64_t seed) {
    roll->random.kind = table.randomKind;
    seedVersionedRandom(&roll->random, seed);
}

void generate_loot(const LootTable& table, LootRoll* roll) {
    roll->stackCount = 0;
    roll->truncated = 0;
    for (int32_t p = 0; p < table.ownPoolCount; ++p) {
        // Only own pools are rolled here; merged pools are reached solely through subtable
        // entries.
        if (!rollPool(table, roll, p, 0)) return;
    }
}

void roll_loot_pool(const LootTable& table, LootRoll* roll, int32_t poolIndex) {
    // The roll is not cleared, so the pool's stacks are appended to those already there. The stop
    // answer is dropped, but truncated still records a full roll.
    rollPool(table, roll, poolIndex, 0);
}

int32_t loot_item_global_id(const LootTable& table, int32_t localIndex) {
    if (localIndex < 0 || localIndex >= int32_t(table.globalIds.size())) return -1;
    return table.globalIds[size_t(localIndex)];
}

const char* loot_item_name(const LootTable& table, int32_t localIndex) {
    if (localIndex < 0 || localIndex >= int32_t(table.itemNames.size())) return nullptr;
    return table.itemNames[size_t(localIndex)].c_str();
}

int32_t loot_item_index_by_name(const LootTable& table, const char* name) {
    if (name == nullptr) return -1;
    for (size_t i = 0; i < table.itemNames.size(); ++i) {
        if (table.itemNames[i] == name) return int32_t(i);
    }
    return -1;
}

int32_t loot_table_has_item(const LootTable& table, int32_t globalId) {
    for (int32_t id : table.globalIds) {
        if (id == globalId) return 1;
    }
    return 0;
}

int32_t merge_subtable(LootTable* parent, const LootTable& sub) {
    // Work on copies so that a failure leaves the parent as it was.
    std::vector<std::string> names = parent->itemNames;
    std::vector<int32_t> ids = parent->globalIds;
    const size_t before = names.size();
    for (size_t i = 0; i < sub.itemNames.size(); ++i) {
        bool known = false;
        // New names are compared only with the parent's original names, so a name the subtable
        // lists twice is appended twice; entries later map to its first copy.
        for (size_t j = 0; j < before && !known; ++j) known = names[j] == sub.itemNames[i];
        if (!known) {
            names.push_back(sub.itemNames[i]);
            ids.push_back(i < sub.globalIds.size() ? sub.globalIds[i] : -1);
        }
    }
    std::vector<LootPool> pools = parent->pools;
    const int32_t first = int32_t(pools.size());
    // Only the subtable's own pools are copied. Their tickets still index their entries correctly,
    // because entry order is kept.
    for (int32_t p = 0; p < sub.ownPoolCount && p < int32_t(sub.pools.size()); ++p) {
        LootPool pool = sub.pools[size_t(p)];
        for (LootEntry& e : pool.entries) {
            if (e.item < 0) {
                if (e.item <= -2) {
                    zdReportError("merge_subtable: a merged subtable refers to subtables of its own");
                    return -1;
                }
                continue;
            }
            int32_t mapped = -1;
            if (e.item < int32_t(sub.itemNames.size())) {
                // Remapping by name picks the first parent index with that name.
                for (size_t j = 0; j < names.size() && mapped < 0; ++j) {
                    if (names[j] == sub.itemNames[size_t(e.item)]) mapped = int32_t(j);
                }
            }
            if (mapped < 0) {
                char line[320];
                std::snprintf(line, sizeof line,
                              "merge_subtable: subtable item failed to be mapped in the parent: %.200s (id = %d)",
                              loot_item_name(sub, e.item) ? loot_item_name(sub, e.item) : "(none)", e.item);
                zdReportError(line);
                return -1;
            }
            e.item = mapped;
        }
        pools.push_back(std::move(pool));
    }
    parent->itemNames = std::move(names);
    parent->globalIds = std::move(ids);
    parent->pools = std::move(pools);
    // The new range gets the next subtable index, which entries reach as item -2 - index.
    parent->subtables.push_back(LootSubtable{first, int32_t(parent->pools.size()) - first});
    return 0;
}
