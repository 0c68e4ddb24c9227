// Helpers of the loot tests: counting how many generator steps a roll or a
// function consumed, and building small tables by hand.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zadidiva/loot/loot_table.h"
#include "zadidiva/rng.h"

namespace loot_test {

// The number of single generator steps that lead from `from` to `to`; -1 when
// more than `limit` would be needed.
inline int steps_between(VersionedRandom from, const VersionedRandom& to, int limit = 200) {
    for (int n = 0; n <= limit; ++n) {
        if (from.word0 == to.word0 && (from.kind == VR_JAVA || from.word1 == to.word1)) return n;
        versionedStep(&from);
    }
    return -1;
}

inline VersionedRandom seeded(int32_t kind, uint64_t seed) {
    VersionedRandom r{kind, 0, 0};
    seedVersionedRandom(&r, seed);
    return r;
}

inline LootStack fresh_stack() {
    LootStack s{};
    s.item = 0;
    s.count = 1;
    s.enchantmentCount = 0;
    s.effectId = -1;
    s.effectDuration = -1;
    return s;
}

// A table whose items are named "minecraft:" + names (global ids left at -1).
inline LootTable table_of(std::vector<std::string> names, std::vector<LootPool> pools) {
    LootTable t;
    for (auto& n : names) {
        t.itemNames.push_back("minecraft:" + n);
        t.globalIds.push_back(-1);
    }
    for (LootPool& p : pools) finish_loot_pool(&p);
    t.pools = std::move(pools);
    t.ownPoolCount = int32_t(t.pools.size());
    return t;
}

inline LootPool pool_of(LootRollsKind rolls, int32_t min, int32_t max, std::vector<LootEntry> entries) {
    LootPool p;
    p.rolls = rolls;
    p.rollsMin = min;
    p.rollsMax = max;
    p.entries = std::move(entries);
    return p;
}

inline LootEntry entry_of(int32_t item, int32_t weight, std::vector<LootFunction> functions = {}) {
    LootEntry e;
    e.item = item;
    e.weight = weight;
    e.functions = std::move(functions);
    return e;
}

}  // namespace loot_test
