/*
 * Turns the written table specs into LootTables and serves them by name and version.
 * build_loot_variant converts one variant's pools, entries and functions, resolving every name
 * through the item, enchantment, potion and mob-effect registries. LootTableRegistry keeps one
 * lazily built slot per family band: lookup picks the band for a version, and ready builds it once
 * under a lock, merging each named subtable through a nested lookup, then publishes it.
 * builtin_loot_tables gathers every data file's families into one process-wide registry, used by
 * the name selectors and roll_loot_table.
 */
#include "loot_tables.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "zadidiva/loot/enchanting.h"
#include "zadidiva/loot/item_registry.h"
#include "zadidiva/loot/loot_functions.h"
#include "zadidiva/report.h"

namespace {

constexpr int32_t kFirstTagVersion = 26;
constexpr const char* kRandomLootTag = "#minecraft:on_random_loot";

// Spec names are written without the namespace, and every registry lookup in this file goes
// through this.
std::string prefixed(const char* name) { return std::string("minecraft:") + name; }

bool buildFunction(const LootFnSpec& s, int32_t version, const std::string& itemName, LootFunction* f,
                   std::string* error) {
    // The item kind comes from the entry's full name and is passed to the enchanting builders; the
    // other kinds ignore it.
    const int32_t kind = get_item_kind_from_name(itemName.c_str());
    const bool tagForm = version >= kFirstTagVersion;
    switch (s.kind) {
    case LFS_COUNT:
        init_set_count_function(f, s.a, s.b);
        return true;
    case LFS_ENCHANT:
        if (tagForm) {
            init_enchant_randomly_tag(f, version, kind, kRandomLootTag, 0);
        } else {
            init_enchant_randomly_all(f, version, kind, 0);
        }
        return true;
    case LFS_LEVELS:
        if (tagForm) {
            init_enchant_with_levels_tag(f, version, itemName.c_str(), kind, s.a, s.b, kRandomLootTag, 1);
        } else {
            init_enchant_with_levels(f, version, itemName.c_str(), kind, s.a, s.b, 1);
        }
        return true;
    case LFS_ENCHANT_ONE:
    case LFS_SET_ENCHANT: {
        // A null name is looked up as the bare prefix, and an id of 0 counts as not found.
        const int32_t id = get_enchantment_from_name(prefixed(s.name ? s.name : "").c_str());
        if (id == 0) {
            *error = std::string("unknown enchantment ") + (s.name ? s.name : "(none)");
            return false;
        }
        if (s.kind == LFS_ENCHANT_ONE) {
            init_enchant_randomly_single(f, id);
        } else {
            // The id and s.a, the level, are passed as one-element arrays.
            init_set_enchantments(f, &id, &s.a, 1);
        }
        return true;
    }
    case LFS_ENCHANT_LIST: {
        std::vector<int32_t> ids;
        // One unknown name fails the whole function, and no partial list is kept.
        for (const char* n : s.names) {
            const int32_t id = get_enchantment_from_name(prefixed(n).c_str());
            if (id == 0) {
                *error = std::string("unknown enchantment ") + n;
                return false;
            }
            ids.push_back(id);
        }
        init_enchant_randomly_list(f, ids.data(), int32_t(ids.size()));
        return true;
    }
    case LFS_POTION: {
        const PotionRow* row = get_potion_from_name(prefixed(s.name ? s.name : "").c_str());
        if (row == nullptr) {
            *error = std::string("unknown potion ") + (s.name ? s.name : "(none)");
            return false;
        }
        init_set_potion(f, row);
        return true;
    }
    case LFS_STEW: {
        std::vector<StewEffectChoice> choices;
        for (const StewSpec& c : s.stew) {
            const MobEffectRow* row = get_mob_effect_from_name(prefixed(c.effect).c_str());
            if (row == nullptr) {
                *error = std::string("unknown mob effect ") + c.effect;
                return false;
            }
            choices.push_back(stew_choice(row, c.minSeconds, c.maxSeconds));
        }
        init_set_stew_effect(f, int32_t(choices.size()), choices.data());
        return true;
    }
    // This is the same as a one-step skip, with min set to 1.
    case LFS_SKIP:
        init_skip_draws_function(f, 1);
        return true;
    case LFS_NOOP:
        init_noop_function(f);
        return true;
    }
    *error = "unknown loot function kind";
    return false;
}

}  // namespace

int32_t build_loot_variant(const LootVariantSpec& spec, LootTable* out, std::string* error) {
    // The table is built locally and moved into out only on success, so out is left as it was on
    // any failure.
    LootTable t;
    t.version = spec.version;
    // Every built variant uses the VR_JAVA random source.
    t.randomKind = VR_JAVA;
    for (const LootPoolSpec& ps : spec.pools) {
        LootPool pool;
        pool.rolls = ps.uniform ? LR_UNIFORM : LR_CONSTANT;
        pool.rollsMin = ps.rollsMin;
        pool.rollsMax = ps.rollsMax;
        // A negative chance, the spec's default, adds no condition.
        if (ps.chance >= 0.0f) pool.conditions.push_back(LootCondition{LC_RANDOM_CHANCE, ps.chance});
        for (const LootEntrySpec& es : ps.entries) {
            LootEntry entry;
            entry.weight = es.weight;
            if (es.item == nullptr) {
                // Subtable k is encoded as -2 - k. ready merges spec.subtables in order, so k
                // names the k-th merged range. An entry with no item and a negative subtable is an
                // empty entry.
                if (es.subtable >= 0 && es.subtable >= int32_t(spec.subtables.size())) {
                    *error = "a subtable entry names no subtable";
                    return -1;
                }
                entry.item = es.subtable >= 0 ? -2 - es.subtable : -1;
            } else {
                const std::string name = prefixed(es.item);
                const int32_t globalId = item_name2global_id(name.c_str());
                if (globalId < 0) {
                    *error = "unknown item " + name;
                    return -1;
                }
                // Every item entry lists its name; entries refer to the first.
                entry.item = loot_item_index_by_name(t, name.c_str());
                t.itemNames.push_back(name);
                t.globalIds.push_back(globalId);
                if (entry.item < 0) entry.item = int32_t(t.itemNames.size()) - 1;
                for (const LootFnSpec& fs : es.functions) {
                    LootFunction f;
                    // Functions are built against the variant's own version, not the version a
                    // caller asked for.
                    if (!buildFunction(fs, spec.version, name, &f, error)) return -1;
                    entry.functions.push_back(std::move(f));
                }
            }
            pool.entries.push_back(std::move(entry));
        }
        // Tickets are built once all entries are in; a pool left without tickets would roll
        // nothing.
        finish_loot_pool(&pool);
        t.pools.push_back(std::move(pool));
    }
    // Counted before any merge, so pools appended later by merge_subtable are only reached through
    // subtable entries.
    t.ownPoolCount = int32_t(t.pools.size());
    *out = std::move(t);
    return 0;
}

struct LootTableRegistry::Slot {
    // Non-null only once the table is complete, and read without the lock on the fast path.
    std::atomic<const LootTable*> ready{nullptr};
    std::unique_ptr<LootTable> table;
    bool building = false;  // guarded by the build lock; catches subtables that refer back
};

// Slots are held through unique_ptr because std::atomic can be neither copied nor moved, and each
// slot's address stays fixed as the vectors grow.
LootTableRegistry::LootTableRegistry(std::vector<LootTableFamily> families) : families_(std::move(families)) {
    for (const LootTableFamily& f : families_) {
        std::vector<std::unique_ptr<Slot>> bands;
        for (size_t b = 0; b < f.bands.size(); ++b) bands.push_back(std::make_unique<Slot>());
        slots_.push_back(std::move(bands));
    }
}

LootTableRegistry::~LootTableRegistry() = default;

const LootTable* LootTableRegistry::ready(size_t family, size_t band, std::string* error) {
    Slot& slot = *slots_[family][band];
    // An acquire load that sees a table also sees it fully built, because it pairs with the
    // release store at the end.
    if (const LootTable* t = slot.ready.load(std::memory_order_acquire)) return t;
    // The mutex is recursive because building a table looks up its subtables, which re-enters
    // ready on the same thread while the lock is held.
    std::lock_guard<std::recursive_mutex> lock(buildLock_);
    // Checked again under the lock, since another thread may have finished the build while this
    // one waited.
    if (const LootTable* t = slot.ready.load(std::memory_order_acquire)) return t;
    const LootVariantSpec& spec = families_[family].bands[band].variant;
    // With the lock held, only this thread can have set the flag, so it means this slot is already
    // being built further up this thread's own call chain.
    if (slot.building) {
        *error = "its subtables refer back to it";
        return nullptr;
    }
    // Clears the flag on every way out, including failure returns and exceptions.
    struct Building {
        bool& flag;
        explicit Building(bool& f) : flag(f) { flag = true; }
        ~Building() { flag = false; }
    } building(slot.building);
    try {
        auto table = std::make_unique<LootTable>();
        if (build_loot_variant(spec, table.get(), error) != 0) return nullptr;
        for (const char* subName : spec.subtables) {
            const LootTable* sub = nullptr;
            // The subtable's band is chosen by this variant's version. Only the table pointer is
            // used, not the answer on whether the subtable exists at that version.
            lookup(subName, spec.version, &sub);
            if (sub == nullptr) {
                *error = std::string("subtable ") + subName + " is not available";
                return nullptr;
            }
            if (merge_subtable(table.get(), *sub) != 0) {
                *error = std::string("subtable ") + subName + " could not be merged";
                return nullptr;
            }
        }
        slot.table = std::move(table);
    } catch (const std::bad_alloc&) {
        *error = "out of memory";
        return nullptr;
    }
    // Published only once complete; a failure above leaves the slot empty.
    slot.ready.store(slot.table.get(), std::memory_order_release);
    return slot.table.get();
}

int32_t LootTableRegistry::lookup(const char* name, int32_t version, const LootTable** out) {
    *out = nullptr;
    // Families are scanned linearly by exact name, and the first family with that name wins.
    for (size_t f = 0; f < families_.size(); ++f) {
        const LootTableFamily& family = families_[f];
        if (name == nullptr || std::strcmp(name, family.name) != 0) continue;
        // A family without bands is reported as unsupported.
        if (family.bands.empty()) break;
        size_t band = 0;
        // Picks the last band whose firstVersion is at most version, or band 0 otherwise. For
        // example, bands from 0, 10 and 20 with version 15 give band 1, and version 5 gives band
        // 0.
        for (size_t b = 1; b < family.bands.size(); ++b) {
            if (version >= family.bands[b].firstVersion) band = b;
        }
        std::string error;
        const LootTable* t = ready(f, band, &error);
        if (t == nullptr) {
            char line[400];
            std::snprintf(line, sizeof line, "init_loot_table_name: could not set up loot_table %.120s: %.200s", name,
                          error.c_str());
            zdReportError(line);
            return 0;
        }
        *out = t;
        // The table is handed out even for a version before existsFrom; only the 0 answer tells
        // the caller it does not exist at that version.
        return version >= family.existsFrom ? 1 : 0;
    }
    char line[300];
    std::snprintf(line, sizeof line, "init_loot_table_name: unsupported loot_table %.200s", name ? name : "(null)");
    zdReportError(line);
    return 0;
}

LootTableRegistry& builtin_loot_tables() {
    // A function-local static, so the families are gathered only once, and its initialisation is
    // thread-safe under the language's rules.
    static LootTableRegistry registry([] {
        std::vector<LootTableFamily> all;
        // Families keep the order of this list, which decides which one lookup finds first for a
        // repeated name.
        for (auto part : {abandoned_camp_loot_tables, bastion_loot_tables, buried_treasure_loot_tables,
                          desert_pyramid_loot_tables, end_city_loot_tables, igloo_loot_tables,
                          jungle_temple_loot_tables, nether_bridge_loot_tables, pillager_outpost_loot_tables,
                          ruined_portal_loot_tables, shipwreck_loot_tables, stronghold_loot_tables,
                          trial_chambers_loot_tables}) {
            for (LootTableFamily& f : part()) all.push_back(std::move(f));
        }
        return all;
    }());
    return registry;
}

int32_t init_loot_table_name(const LootTable** out, const char* name, int32_t version) {
    // Answers 1 when the table exists at version, else 0. out may still be set when the answer is
    // 0.
    return builtin_loot_tables().lookup(name, version, out);
}

// Each selector is a fixed-name shortcut for init_loot_table_name.
#define ZD_LOOT_SELECTOR(selector, name) \
    int32_t selector(const LootTable** out, int32_t version) { return init_loot_table_name(out, name, version); }
ZD_LOOT_SELECTOR(init_loot_barrels_abandoned_camp_barrel, "barrels/abandoned_camp_barrel")
ZD_LOOT_SELECTOR(init_loot_chests_abandoned_camp_common_chest, "chests/abandoned_camp_common_chest")
ZD_LOOT_SELECTOR(init_loot_chests_abandoned_camp_secret_chest, "chests/abandoned_camp_secret_chest")
ZD_LOOT_SELECTOR(init_loot_chests_bastion_bridge, "chests/bastion_bridge")
ZD_LOOT_SELECTOR(init_loot_chests_bastion_other, "chests/bastion_other")
ZD_LOOT_SELECTOR(init_loot_chests_buried_treasure, "chests/buried_treasure")
ZD_LOOT_SELECTOR(init_loot_chests_desert_pyramid, "chests/desert_pyramid")
ZD_LOOT_SELECTOR(init_loot_chests_end_city_treasure, "chests/end_city_treasure")
ZD_LOOT_SELECTOR(init_loot_chests_igloo_chest, "chests/igloo_chest")
ZD_LOOT_SELECTOR(init_loot_chests_jungle_temple, "chests/jungle_temple")
ZD_LOOT_SELECTOR(init_loot_chests_jungle_temple_dispenser, "chests/jungle_temple_dispenser")
ZD_LOOT_SELECTOR(init_loot_chests_nether_bridge, "chests/nether_bridge")
ZD_LOOT_SELECTOR(init_loot_chests_pillager_outpost, "chests/pillager_outpost")
ZD_LOOT_SELECTOR(init_loot_chests_ruined_portal, "chests/ruined_portal")
ZD_LOOT_SELECTOR(init_loot_chests_shipwreck_map, "chests/shipwreck_map")
ZD_LOOT_SELECTOR(init_loot_chests_shipwreck_supply, "chests/shipwreck_supply")
ZD_LOOT_SELECTOR(init_loot_chests_shipwreck_treasure, "chests/shipwreck_treasure")
ZD_LOOT_SELECTOR(init_loot_chests_stronghold_corridor, "chests/stronghold_corridor")
ZD_LOOT_SELECTOR(init_loot_chests_stronghold_crossing, "chests/stronghold_crossing")
ZD_LOOT_SELECTOR(init_loot_chests_stronghold_library, "chests/stronghold_library")
ZD_LOOT_SELECTOR(init_loot_chests_trial_chambers_reward, "chests/trial_chambers/reward")
ZD_LOOT_SELECTOR(init_loot_chests_trial_chambers_reward_common, "chests/trial_chambers/reward_common")
ZD_LOOT_SELECTOR(init_loot_chests_trial_chambers_reward_ominous, "chests/trial_chambers/reward_ominous")
ZD_LOOT_SELECTOR(init_loot_chests_trial_chambers_reward_ominous_common, "chests/trial_chambers/reward_ominous_common")
ZD_LOOT_SELECTOR(init_loot_chests_trial_chambers_reward_ominous_rare, "chests/trial_chambers/reward_ominous_rare")
ZD_LOOT_SELECTOR(init_loot_chests_trial_chambers_reward_ominous_unique, "chests/trial_chambers/reward_ominous_unique")
ZD_LOOT_SELECTOR(init_loot_chests_trial_chambers_reward_rare, "chests/trial_chambers/reward_rare")
ZD_LOOT_SELECTOR(init_loot_chests_trial_chambers_reward_unique, "chests/trial_chambers/reward_unique")
#undef ZD_LOOT_SELECTOR

int32_t roll_loot_table(const char* name, int32_t version, uint64_t lootSeed, LootRoll* roll,
                        const LootTable** table) {
    const LootTable* t = nullptr;
    const int32_t exists = init_loot_table_name(&t, name, version);
    // The caller gets the table only when it exists at version.
    if (table != nullptr) *table = exists ? t : nullptr;
    // The roll is emptied even when nothing is rolled, so a failed call leaves no stale stacks.
    roll->stackCount = 0;
    roll->truncated = 0;
    if (!exists || t == nullptr) return 0;
    // generate_loot continues from the seeded state, so the seed must be set first.
    set_loot_seed(*t, roll, lootSeed);
    generate_loot(*t, roll);
    return 1;
}
