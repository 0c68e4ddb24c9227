/*
 * Checks the compiled-in loot tables from several sides. It checks that every name and version
 * band builds a table whose pool kinds, weights and item ids add up. It checks that lookup by
 * name, or by each per-name selector, picks the expected band and returns a flag that is 0 when
 * the version falls outside every band of the name. It checks that rolling is repeatable whatever
 * the build order or threading, and gives stacks within each table's own limits. A hand-made
 * registry checks that variants whose set-up fails are refused on every lookup, while a sound
 * variant beside them still rolls.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../../support/case_name.h"
#include "loot_test_support.h"
#include "zadidiva/loot/effect_registry.h"
#include "zadidiva/loot/enchanting.h"
#include "zadidiva/loot/item_registry.h"
#include "zadidiva/loot/loot_tables.h"

namespace {

using namespace loot_test;

// Every (name, band) of the compiled-in tables, built.
struct Variant {
    std::string name;
    // The band's starting version, which can be lower than the built table's own version field:
    // pillager_outpost's band reached at 31 holds a table whose version is 32.
    int32_t firstVersion;  // of its band
    const LootTable* table;
};

// Asks init_loot_table_name for each band's first version, so each band yields its own table; the
// returned flag and pointer are not checked here, which NamesVariantsAndPoolsAddUp does.
std::vector<Variant> all_variants() {
    std::vector<Variant> out;
    for (const LootTableFamily& f : builtin_loot_tables().families()) {
        for (const LootVariantBand& b : f.bands) {
            const LootTable* t = nullptr;
            init_loot_table_name(&t, f.name, b.firstVersion);
            out.push_back(Variant{f.name, b.firstVersion, t});
        }
    }
    return out;
}

// Totals are fixed: 28 names, 68 variants, and 86 constant plus 88 uniform pools, so adding or
// removing a table or pool must update these counts.
TEST(LootTables, NamesVariantsAndPoolsAddUp) {
    const std::vector<Variant> variants = all_variants();
    std::set<std::string> names;
    int constant = 0, uniform = 0;
    for (const Variant& v : variants) {
        names.insert(v.name);
        ASSERT_NE(v.table, nullptr) << v.name << " " << v.firstVersion;
        EXPECT_EQ(v.table->randomKind, VR_JAVA);
        // Only own pools are counted. Pools past ownPoolCount come from subtables, such as pools 3
        // to 5 of the trial reward parents, and are counted under their own family.
        for (int32_t p = 0; p < v.table->ownPoolCount; ++p) {
            (v.table->pools[size_t(p)].rolls == LR_CONSTANT ? constant : uniform) += 1;
            // A uniform pool whose minimum equals its maximum is reported, since a constant pool
            // would give the same count.
            if (v.table->pools[size_t(p)].rollsMin == v.table->pools[size_t(p)].rollsMax &&
                v.table->pools[size_t(p)].rolls == LR_UNIFORM)
                ADD_FAILURE() << v.name << " pool " << p << " draws for a fixed count";
        }
        // Each stored global id must equal what item_name2global_id returns for the same name at
        // the same index.
        for (size_t i = 0; i < v.table->itemNames.size(); ++i)
            EXPECT_EQ(item_name2global_id(v.table->itemNames[i].c_str()), v.table->globalIds[i]) << v.name;
    }
    EXPECT_EQ(names.size(), 28u);
    EXPECT_EQ(variants.size(), 68u);
    EXPECT_EQ(constant, 86);
    EXPECT_EQ(uniform, 88);
}

// One pool of one variant, with the sum of its entry weights and its entry count.
struct WeightCase {
    const char* name;
    int32_t version;
    int32_t pool;
    int32_t totalWeight;
    int32_t entries;
};

class PoolWeights : public testing::TestWithParam<WeightCase> {};

TEST_P(PoolWeights, TotalWeightAndEntries) {
    const LootTable* t = nullptr;
    // Each listed version must fall inside a band of that name, hence the expected flag of 1.
    ASSERT_EQ(init_loot_table_name(&t, GetParam().name, GetParam().version), 1);
    ASSERT_LT(GetParam().pool, t->ownPoolCount);
    const LootPool& p = t->pools[size_t(GetParam().pool)];
    EXPECT_EQ(p.totalWeight, GetParam().totalWeight);
    // tickets holds one element per unit of weight. End_city_treasure at 16 has 23 entries and 85
    // tickets in pool 0.
    EXPECT_EQ(int32_t(p.tickets.size()), GetParam().totalWeight);
    EXPECT_EQ(int32_t(p.entries.size()), GetParam().entries);
}

INSTANTIATE_TEST_SUITE_P(
    Pools, PoolWeights,
    testing::Values(WeightCase{"chests/end_city_treasure", 16, 0, 85, 23},
                    WeightCase{"chests/end_city_treasure", 31, 0, 86, 24},
                    WeightCase{"chests/end_city_treasure", 32, 0, 89, 25},
                    WeightCase{"chests/jungle_temple", 31, 0, 89, 13},
                    WeightCase{"chests/nether_bridge", 31, 0, 78, 13},
                    WeightCase{"chests/shipwreck_supply", 21, 0, 84, 17},
                    WeightCase{"chests/stronghold_corridor", 22, 0, 100, 20},
                    WeightCase{"chests/stronghold_corridor", 30, 0, 100, 20},
                    WeightCase{"chests/stronghold_corridor", 31, 0, 101, 21},
                    WeightCase{"chests/buried_treasure", 32, 6, 185, 5},
                    WeightCase{"chests/bastion_other", 19, 0, 100, 8},
                    WeightCase{"chests/abandoned_camp_common_chest", 35, 2, 8, 8},
                    WeightCase{"chests/trial_chambers/reward", 26, 0, 10, 2}),
    [](const auto& info) {
        // The test name joins the table name, version and pool index, so two cases of one table at
        // different versions stay apart.
        return qm::test::case_name(std::string(info.param.name) + "_v" + std::to_string(info.param.version) + "_pool" +
                                   std::to_string(info.param.pool));
    });

struct SelectCase {
    const char* name;
    int32_t version;
    int32_t result;
    // -1 means the name is unknown: the pointer must stay null and an error naming the table must
    // be printed.
    int32_t variantVersion;  // -1: no table
};

class VariantChoice : public testing::TestWithParam<SelectCase> {};

TEST_P(VariantChoice, ResultAndVariant) {
    const LootTable* t = nullptr;
    // Stderr is captured so the unsupported-name message can be matched. "desert_pyramid" without
    // its "chests/" prefix counts as unknown.
    testing::internal::CaptureStderr();
    EXPECT_EQ(init_loot_table_name(&t, GetParam().name, GetParam().version), GetParam().result);
    const std::string err = testing::internal::GetCapturedStderr();
    if (GetParam().variantVersion < 0) {
        EXPECT_EQ(t, nullptr);
        EXPECT_NE(err.find(std::string("ERR init_loot_table_name: unsupported loot_table ") + GetParam().name),
                  std::string::npos);
    } else {
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->version, GetParam().variantVersion);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Bands, VariantChoice,
    testing::Values(SelectCase{"chests/simple_dungeon", 20, 0, -1}, SelectCase{"desert_pyramid", 20, 0, -1},
                    SelectCase{"chests/desert_pyramid", 15, 0, 16}, SelectCase{"chests/desert_pyramid", 25, 1, 25},
                    SelectCase{"chests/desert_pyramid", 40, 1, 32}, SelectCase{"chests/desert_pyramid", -3, 0, 16},
                    SelectCase{"chests/pillager_outpost", 16, 0, 17}, SelectCase{"chests/pillager_outpost", 31, 1, 32},
                    SelectCase{"chests/ruined_portal", 18, 0, 19}, SelectCase{"chests/ruined_portal", 29, 1, 29},
                    SelectCase{"chests/bastion_other", 28, 1, 26}, SelectCase{"chests/shipwreck_supply", 20, 1, 17},
                    SelectCase{"barrels/abandoned_camp_barrel", 34, 0, 35},
                    SelectCase{"chests/trial_chambers/reward_ominous", 35, 1, 26}),
    [](const auto& info) {
        return qm::test::case_name(std::string(info.param.name) + "_at_" + std::to_string(info.param.version));
    });

// Each per-name selector picks the same variant and answers the same flag as
// the lookup by its table's name, across every version band and beyond them.
TEST(LootTables, EverySelectorAnswersAsTheLookupByItsName) {
    // Pairs a table name with its dedicated selector, which has the same shape as
    // init_loot_table_name minus the name.
    struct Selector {
        const char* name;
        int32_t (*select)(const LootTable**, int32_t);
    };
    const Selector selectors[] = {
    {"barrels/abandoned_camp_barrel", init_loot_barrels_abandoned_camp_barrel},
    {"chests/abandoned_camp_common_chest", init_loot_chests_abandoned_camp_common_chest},
    {"chests/abandoned_camp_secret_chest", init_loot_chests_abandoned_camp_secret_chest},
    {"chests/bastion_bridge", init_loot_chests_bastion_bridge},
    {"chests/bastion_other", init_loot_chests_bastion_other},
    {"chests/buried_treasure", init_loot_chests_buried_treasure},
    {"chests/desert_pyramid", init_loot_chests_desert_pyramid},
    {"chests/end_city_treasure", init_loot_chests_end_city_treasure},
    {"chests/igloo_chest", init_loot_chests_igloo_chest},
    {"chests/jungle_temple", init_loot_chests_jungle_temple},
    {"chests/jungle_temple_dispenser", init_loot_chests_jungle_temple_dispenser},
    {"chests/nether_bridge", init_loot_chests_nether_bridge},
    {"chests/pillager_outpost", init_loot_chests_pillager_outpost},
    {"chests/ruined_portal", init_loot_chests_ruined_portal},
    {"chests/shipwreck_map", init_loot_chests_shipwreck_map},
    {"chests/shipwreck_supply", init_loot_chests_shipwreck_supply},
    {"chests/shipwreck_treasure", init_loot_chests_shipwreck_treasure},
    {"chests/stronghold_corridor", init_loot_chests_stronghold_corridor},
    {"chests/stronghold_crossing", init_loot_chests_stronghold_crossing},
    {"chests/stronghold_library", init_loot_chests_stronghold_library},
    {"chests/trial_chambers/reward", init_loot_chests_trial_chambers_reward},
    {"chests/trial_chambers/reward_common", init_loot_chests_trial_chambers_reward_common},
    {"chests/trial_chambers/reward_ominous", init_loot_chests_trial_chambers_reward_ominous},
    {"chests/trial_chambers/reward_ominous_common", init_loot_chests_trial_chambers_reward_ominous_common},
    {"chests/trial_chambers/reward_ominous_rare", init_loot_chests_trial_chambers_reward_ominous_rare},
    {"chests/trial_chambers/reward_ominous_unique", init_loot_chests_trial_chambers_reward_ominous_unique},
    {"chests/trial_chambers/reward_rare", init_loot_chests_trial_chambers_reward_rare},
    {"chests/trial_chambers/reward_unique", init_loot_chests_trial_chambers_reward_unique},
    };
    std::set<std::string> named;
    for (const Selector& s : selectors) named.insert(s.name);
    std::set<std::string> compiled;
    for (const LootTableFamily& f : builtin_loot_tables().families()) compiled.insert(f.name);
    // The selector list must name exactly the compiled families, so a new family needs a new
    // selector row here.
    EXPECT_EQ(named, compiled);

    for (const Selector& s : selectors) {
        // Versions -1 to 37 reach below the first band and past the last. The selector must still
        // hand back a table there, the same pointer as the name lookup, with the same flag.
        for (int32_t version = -1; version <= 37; ++version) {
            const LootTable* bySelector = nullptr;
            const LootTable* byName = nullptr;
            const int32_t selected = s.select(&bySelector, version);
            EXPECT_EQ(selected, init_loot_table_name(&byName, s.name, version)) << s.name << " at " << version;
            ASSERT_NE(bySelector, nullptr) << s.name << " at " << version;
            EXPECT_EQ(bySelector, byName) << s.name << " at " << version;
        }
    }
    const LootTable* t = nullptr;
    // Spot checks: below the first band the flag is 0 but the earliest table, version 16, is
    // given. Pillager_outpost at 31 gets the version-32 table with flag 1.
    EXPECT_EQ(init_loot_chests_desert_pyramid(&t, 15), 0);
    EXPECT_EQ(t->version, 16);
    EXPECT_EQ(init_loot_chests_pillager_outpost(&t, 31), 1);
    EXPECT_EQ(t->version, 32);
    EXPECT_EQ(init_loot_chests_trial_chambers_reward(&t, 26), 1);
    EXPECT_EQ(t->subtables.size(), 3u);
}

// Versions 25 and 29 lie in one band and get the very same object; 30 opens another band with a
// different table.
TEST(LootTables, SameBandGivesTheSameTable) {
    const LootTable *a = nullptr, *b = nullptr, *c = nullptr;
    init_loot_table_name(&a, "chests/desert_pyramid", 25);
    init_loot_table_name(&b, "chests/desert_pyramid", 29);
    init_loot_table_name(&c, "chests/desert_pyramid", 30);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

// Each parent has 3 own pools, followed by its 3 subtables, one pool each, at pool indexes 3, 4
// and 5.
TEST(LootTables, TrialRewardParentsHoldTheirThreeSubtables) {
    for (const char* name : {"chests/trial_chambers/reward", "chests/trial_chambers/reward_ominous"}) {
        const LootTable* t = nullptr;
        ASSERT_EQ(init_loot_table_name(&t, name, 26), 1);
        EXPECT_EQ(t->ownPoolCount, 3);
        ASSERT_EQ(t->subtables.size(), 3u);
        for (int32_t s = 0; s < 3; ++s) {
            EXPECT_EQ(t->subtables[size_t(s)].firstPool, 3 + s);
            EXPECT_EQ(t->subtables[size_t(s)].poolCount, 1);
        }
        // Pool 2 carries one condition. For the ominous parent its chance is checked to be 0.75.
        ASSERT_EQ(t->pools[2].conditions.size(), 1u);
    }
    const LootTable* t = nullptr;
    init_loot_table_name(&t, "chests/trial_chambers/reward_ominous", 26);
    EXPECT_FLOAT_EQ(t->pools[2].conditions[0].chance, 0.75f);
}

// Writes each stack as item name, "x" and count, then "+id:level" per enchantment and
// "~effect:duration" when an effect is set, ending each with ";". Rolls are compared through these
// strings.
std::string describe(const LootTable& t, const LootRoll& r) {
    std::string s;
    for (int i = 0; i < r.stackCount; ++i) {
        const LootStack& st = r.stacks[i];
        s.append(loot_item_name(t, st.item)).append("x").append(std::to_string(st.count));
        for (int e = 0; e < st.enchantmentCount; ++e) {
            s.append("+").append(std::to_string(st.enchantments[e].id));
            s.append(":").append(std::to_string(st.enchantments[e].level));
        }
        if (st.effectId >= 0) {
            s.append("~").append(std::to_string(st.effectId)).append(":").append(std::to_string(st.effectDuration));
        }
        s.append(";");
    }
    return s;
}

// A fresh registry is made on each pass, so the parent is built either before or after the common
// subtable. Fifty seeded rolls of the subtable must not change once the parent that uses it has
// been built.
TEST(LootTables, SubtableRollsTheSameBeforeAndAfterItsParentIsBuilt) {
    for (bool parentFirst : {false, true}) {
        LootTableRegistry registry(builtin_loot_tables().families());
        const LootTable *common = nullptr, *parent = nullptr;
        if (parentFirst) registry.lookup("chests/trial_chambers/reward", 26, &parent);
        ASSERT_EQ(registry.lookup("chests/trial_chambers/reward_common", 26, &common), 1);
        std::vector<std::string> before;
        for (uint64_t seed = 0; seed < 50; ++seed) {
            LootRoll r;
            // The roll is reseeded before each generate_loot, so every seed starts from the same
            // state in both passes.
            set_loot_seed(*common, &r, seed);
            generate_loot(*common, &r);
            before.push_back(describe(*common, r));
        }
        registry.lookup("chests/trial_chambers/reward", 26, &parent);
        ASSERT_NE(parent, nullptr);
        for (uint64_t seed = 0; seed < 50; ++seed) {
            LootRoll r;
            set_loot_seed(*common, &r, seed);
            generate_loot(*common, &r);
            EXPECT_EQ(describe(*common, r), before[seed]) << parentFirst << " " << seed;
        }
    }
}

TEST(LootTables, BuriedTreasureStartsWithOneHeartOfTheSea) {
    // The seeds include 0 and the all-ones value. At version 20 the first stack must always be one
    // item of global id 92.
    for (uint64_t seed : {0ull, 1ull, 0xFFFFFFFFFFFFFFFFull}) {
        LootRoll roll;
        const LootTable* t = nullptr;
        ASSERT_EQ(roll_loot_table("chests/buried_treasure", 20, seed, &roll, &t), 1);
        ASSERT_GE(roll.stackCount, 1);
        EXPECT_EQ(loot_item_global_id(*t, roll.stacks[0].item), 92);
        EXPECT_EQ(roll.stacks[0].count, 1);
    }
}

TEST(LootTables, RollingATableMissingInTheVersionGivesNothing) {
    LootRoll roll;
    // The roll is pre-filled and t points at an unrelated object, so the test can see that both
    // are reset. Ruined_portal's first band is 19, so at 18 the roll gets no stacks and the table
    // pointer becomes null.
    roll.stackCount = 5;
    const LootTable* t = reinterpret_cast<const LootTable*>(&roll);
    EXPECT_EQ(roll_loot_table("chests/ruined_portal", 18, 7, &roll, &t), 0);
    EXPECT_EQ(roll.stackCount, 0);
    EXPECT_EQ(t, nullptr);
}

// The range of counts an item's entries can give, over all its entries.
std::map<std::string, std::pair<int32_t, int32_t>> count_ranges(const LootTable& t) {
    std::map<std::string, std::pair<int32_t, int32_t>> out;
    for (const LootPool& p : t.pools) {
        for (const LootEntry& e : p.entries) {
            if (e.item < 0) continue;
            int32_t lo = 1, hi = 1;
            for (const LootFunction& f : e.functions) {
                if (f.kind == LF_SET_COUNT) {
                    lo = f.min;
                    hi = f.max;
                }
            }
            const std::string name = t.itemNames[size_t(e.item)];
            auto it = out.find(name);
            if (it == out.end()) {
                out[name] = {lo, hi};
            } else {
                it->second.first = std::min(it->second.first, lo);
                it->second.second = std::max(it->second.second, hi);
            }
        }
    }
    return out;
}

// Over many seeds, every variant: counts inside their function's range,
// enchantment levels at most the maximum, no conflicting pair on a stack, at
// most 18 stacks, potions only on potions, tipped arrows and stews.
TEST(LootTables, EveryVariantRollsSoundStacks) {
    // Each variant gets 300 seeds spread by a multiply-and-add, and the stack count and each
    // stack's contents are checked.
    for (const Variant& v : all_variants()) {
        const auto ranges = count_ranges(*v.table);
        int most = 0;
        for (uint64_t seed = 0; seed < 300; ++seed) {
            LootRoll roll;
            set_loot_seed(*v.table, &roll, seed * 0x5DEECE66DULL + 11);
            generate_loot(*v.table, &roll);
            most = std::max(most, int(roll.stackCount));
            for (int i = 0; i < roll.stackCount; ++i) {
                const LootStack& s = roll.stacks[i];
                const std::string name = loot_item_name(*v.table, s.item);
                // at() throws when a rolled item is named by no entry, which fails the test.
                const auto range = ranges.at(name);
                EXPECT_GE(s.count, range.first) << v.name << " " << name;
                EXPECT_LE(s.count, range.second) << v.name << " " << name;
                for (int e = 0; e < s.enchantmentCount; ++e) {
                    const EnchantmentInfo* info = enchantment_info(s.enchantments[e].id);
                    ASSERT_NE(info, nullptr) << v.name;
                    EXPECT_LE(s.enchantments[e].level, info->maxLevel) << v.name << " " << name;
                    // Each enchantment is checked against every earlier one on the stack, so each
                    // pair is tested once.
                    for (int o = 0; o < e; ++o)
                        EXPECT_FALSE(enchantments_conflict(s.enchantments[e].id, s.enchantments[o].id))
                            << v.name << " " << name;
                }
                if (s.effectId >= 0) {
                    EXPECT_TRUE(name == "minecraft:potion" || name == "minecraft:tipped_arrow" ||
                                name == "minecraft:suspicious_stew")
                        << v.name << " " << name;
                }
            }
        }
        // No variant may pass 18 stacks, and every table whose name starts with
        // "chests/trial_chambers/reward" may pass no more than 5. rfind at position 0 acts as a
        // prefix test.
        EXPECT_LE(most, 18) << v.name;
        if (v.name.rfind("chests/trial_chambers/reward", 0) == 0) {
            EXPECT_LE(most, 5) << v.name;
        }
    }
}

// Four threads each roll a different table while the others run; the 200 results per table must
// equal a single-threaded run.
TEST(LootTables, ParallelRollsMatchSequentialRolls) {
    const char* names[] = {"chests/end_city_treasure", "chests/shipwreck_supply", "chests/trial_chambers/reward",
                           "chests/bastion_other"};
    auto rollAll = [&](int which, std::vector<std::string>* out) {
        for (uint64_t seed = 0; seed < 200; ++seed) {
            LootRoll roll;
            const LootTable* t = nullptr;
            // Every table is rolled at version 32, and t is dereferenced without checking the
            // returned flag.
            roll_loot_table(names[which], 32, seed, &roll, &t);
            out->push_back(describe(*t, roll));
        }
    };
    std::vector<std::string> sequential[4], parallel[4];
    for (int i = 0; i < 4; ++i) rollAll(i, &sequential[i]);
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) threads.emplace_back(rollAll, i, &parallel[i]);
    for (auto& th : threads) th.join();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(parallel[i], sequential[i]) << names[i];
}

// Broken names an item no registry knows, orphan draws from a table that is not in the list, and
// loop draws from itself. Two rounds show that a failed set-up is refused again, not handed out on
// the second lookup.
TEST(LootTables, VariantWhoseSetUpFailsIsNeverHandedOut) {
    using namespace loot_spec;
    std::vector<LootTableFamily> families = {
        {"chests/broken", 16, {{16, {16, {pool(1, {item("apple", 1), item("unobtainium", 1)})}}}}},
        {"chests/orphan", 16, {{16, {16, {pool(1, {subtable(0, 1)})}, {"chests/missing"}}}}},
        {"chests/good", 16, {{16, {16, {pool(1, {item("apple", 1, {count(2)})})}}}}},
        {"chests/loop", 16, {{16, {16, {pool(1, {subtable(0, 1)})}, {"chests/loop"}}}}},
    };
    LootTableRegistry registry(families);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // t starts as a non-null pointer to an unrelated object, so the null after each failing
        // lookup comes from the lookup itself.
        const LootTable* t = reinterpret_cast<const LootTable*>(&families);
        testing::internal::CaptureStderr();
        EXPECT_EQ(registry.lookup("chests/broken", 20, &t), 0);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(t, nullptr);
        EXPECT_NE(err.find("ERR init_loot_table_name: could not set up loot_table chests/broken"), std::string::npos)
            << err;

        testing::internal::CaptureStderr();
        EXPECT_EQ(registry.lookup("chests/orphan", 20, &t), 0);
        err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(t, nullptr);
        EXPECT_NE(err.find("could not set up loot_table chests/orphan"), std::string::npos) << err;

        testing::internal::CaptureStderr();
        EXPECT_EQ(registry.lookup("chests/loop", 20, &t), 0);
        err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(t, nullptr);
        EXPECT_NE(err.find("could not set up loot_table chests/loop"), std::string::npos) << err;
    }
    // The good family still builds after its neighbours failed, and its single pool gives one
    // apple stack whose count is fixed at 2.
    const LootTable* good = nullptr;
    EXPECT_EQ(registry.lookup("chests/good", 20, &good), 1);
    ASSERT_NE(good, nullptr);
    LootRoll roll;
    set_loot_seed(*good, &roll, 1);
    generate_loot(*good, &roll);
    ASSERT_EQ(roll.stackCount, 1);
    EXPECT_EQ(roll.stacks[0].count, 2);
}

TEST(LootTables, PillagerOutpostFrom31EnchantsItsBookAsVersion32) {
    // The variant used from 31 is the one written for 32: its book may carry
    // lunge, which only the lists from 32 hold.
    const LootTable* t = nullptr;
    ASSERT_EQ(init_loot_table_name(&t, "chests/pillager_outpost", 31), 1);
    // Pool 3 is the supplies pool, and its last entry is the book, whose single function lists the
    // enchantment candidates; id 43 must be among them.
    const LootPool& supplies = t->pools[3];
    const LootEntry& book = supplies.entries.back();
    ASSERT_EQ(book.functions.size(), 1u);
    bool lunge = false;
    for (const EnchantChoice& c : book.functions[0].candidates) lunge |= c.id == 43;
    EXPECT_TRUE(lunge);
}

}  // namespace
