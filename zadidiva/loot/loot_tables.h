// The compiled-in chest loot tables: 28 table names with 68 variants over the
// game's versions. A table is looked up by (name, version); its variant is
// built on first use from the written form (loot_table_data.h), merged with
// its subtables, and then kept, unchanged, for the whole process.
// roll_loot_table is the library's entry for one container: it picks the
// table and rolls it for a loot seed into the caller's LootRoll.
// Ownership: the registry owns every built table; callers get const pointers
// that stay valid for the life of the registry (the process for the built-in
// one) and roll into records they own.
// Thread-safety: every function may be called from any thread; building is
// serialised by the registry's lock, and a built table is only read.
// Errors: an unknown name prints "ERR init_loot_table_name: unsupported
// loot_table NAME"; a variant whose set-up fails prints what failed, stays not
// ready (the next request tries again) and is never handed out half-built.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "zadidiva/loot/loot_table.h"
#include "zadidiva/loot/loot_table_data.h"

// Builds one variant's LootTable from its written form (subtable entries are
// left for the caller to merge). Answers 0, or -1 with the reason in error.
int32_t build_loot_variant(const LootVariantSpec& spec, LootTable* out, std::string* error);

// A set of table families with their built variants.
class LootTableRegistry {
public:
    explicit LootTableRegistry(std::vector<LootTableFamily> families);
    ~LootTableRegistry();
    LootTableRegistry(const LootTableRegistry&) = delete;
    LootTableRegistry& operator=(const LootTableRegistry&) = delete;

    // Stores the variant of name for version in out and answers 1 when the
    // game has the table in that version; 0 with the oldest variant below
    // the first version; 0 with null for an unknown name or a failed set-up.
    int32_t lookup(const char* name, int32_t version, const LootTable** out);

    const std::vector<LootTableFamily>& families() const { return families_; }

private:
    struct Slot;
    const LootTable* ready(size_t family, size_t band, std::string* error);

    std::vector<LootTableFamily> families_;
    std::vector<std::vector<std::unique_ptr<Slot>>> slots_;
    std::recursive_mutex buildLock_;
};

// The registry of the compiled-in tables, built on first use.
LootTableRegistry& builtin_loot_tables();

// Looks a compiled-in table up (see LootTableRegistry::lookup).
int32_t init_loot_table_name(const LootTable** out, const char* name, int32_t version);

// One selector per compiled-in table name, for callers that know the table
// at compile time: each answers exactly what init_loot_table_name answers
// for its name.
int32_t init_loot_barrels_abandoned_camp_barrel(const LootTable** out, int32_t version);
int32_t init_loot_chests_abandoned_camp_common_chest(const LootTable** out, int32_t version);
int32_t init_loot_chests_abandoned_camp_secret_chest(const LootTable** out, int32_t version);
int32_t init_loot_chests_bastion_bridge(const LootTable** out, int32_t version);
int32_t init_loot_chests_bastion_other(const LootTable** out, int32_t version);
int32_t init_loot_chests_buried_treasure(const LootTable** out, int32_t version);
int32_t init_loot_chests_desert_pyramid(const LootTable** out, int32_t version);
int32_t init_loot_chests_end_city_treasure(const LootTable** out, int32_t version);
int32_t init_loot_chests_igloo_chest(const LootTable** out, int32_t version);
int32_t init_loot_chests_jungle_temple(const LootTable** out, int32_t version);
int32_t init_loot_chests_jungle_temple_dispenser(const LootTable** out, int32_t version);
int32_t init_loot_chests_nether_bridge(const LootTable** out, int32_t version);
int32_t init_loot_chests_pillager_outpost(const LootTable** out, int32_t version);
int32_t init_loot_chests_ruined_portal(const LootTable** out, int32_t version);
int32_t init_loot_chests_shipwreck_map(const LootTable** out, int32_t version);
int32_t init_loot_chests_shipwreck_supply(const LootTable** out, int32_t version);
int32_t init_loot_chests_shipwreck_treasure(const LootTable** out, int32_t version);
int32_t init_loot_chests_stronghold_corridor(const LootTable** out, int32_t version);
int32_t init_loot_chests_stronghold_crossing(const LootTable** out, int32_t version);
int32_t init_loot_chests_stronghold_library(const LootTable** out, int32_t version);
int32_t init_loot_chests_trial_chambers_reward(const LootTable** out, int32_t version);
int32_t init_loot_chests_trial_chambers_reward_common(const LootTable** out, int32_t version);
int32_t init_loot_chests_trial_chambers_reward_ominous(const LootTable** out, int32_t version);
int32_t init_loot_chests_trial_chambers_reward_ominous_common(const LootTable** out, int32_t version);
int32_t init_loot_chests_trial_chambers_reward_ominous_rare(const LootTable** out, int32_t version);
int32_t init_loot_chests_trial_chambers_reward_ominous_unique(const LootTable** out, int32_t version);
int32_t init_loot_chests_trial_chambers_reward_rare(const LootTable** out, int32_t version);
int32_t init_loot_chests_trial_chambers_reward_unique(const LootTable** out, int32_t version);

// Rolls the compiled-in table of name for version with a container's loot
// seed into roll. Answers 1 when the game has the table in that version; 0
// with an empty roll otherwise. table, when given, receives the rolled table
// (for its item names), or null.
int32_t roll_loot_table(const char* name, int32_t version, uint64_t lootSeed, LootRoll* roll,
                        const LootTable** table = nullptr);
