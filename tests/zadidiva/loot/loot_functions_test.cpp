/*
 * Tests for single loot functions and their generator use. Each parameterized case builds one
 * LootFunction, applies it to a fresh stack for three generator kinds and forty seeds, and checks
 * both the exact number of steps drawn and the resulting stack. Separate tests check that skipping
 * n draws equals n single steps, and that enchant-randomly replaces enchantments already on a
 * stack.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../support/case_name.h"
#include "loot_test_support.h"
#include "zadidiva/loot/effect_registry.h"
#include "zadidiva/loot/enchanting.h"
#include "zadidiva/loot/loot_functions.h"

namespace loot_functions_test {

using namespace loot_test;

struct FunctionCase {
    const char* name;
    // Sets up the LootFunction under test. The check callback then asserts on the stack it
    // produced.
    std::function<void(LootFunction*)> build;
    int steps;  // generator steps per application
    std::function<void(const LootStack&)> check;
};

class LootFunctions : public testing::TestWithParam<FunctionCase> {};

// One step count is expected for every kind and seed, so a function's draw count must not depend
// on the generator kind or on the values it draws.
TEST_P(LootFunctions, DrawsAndResultOverManySeeds) {
    const FunctionCase& c = GetParam();
    LootFunction f;
    c.build(&f);
    for (int32_t kind : {VR_JAVA, VR_XOROSHIRO, VR_XOROSHIRO_JAVA}) {
        for (uint64_t seed = 0; seed < 40; ++seed) {
            VersionedRandom r = seeded(kind, seed * 0x9E3779B97F4A7C15ULL);
            const VersionedRandom before = r;
            LootStack s = fresh_stack();
            apply_loot_function(f, &r, &s);
            EXPECT_EQ(steps_between(before, r), c.steps) << "kind " << kind << " seed " << seed;
            c.check(s);
        }
    }
}

// Potion and effect rows are looked up once by name, and the lambdas capture these pointers.
std::vector<FunctionCase> function_cases() {
    const PotionRow* poison = get_potion_from_name("minecraft:poison");
    const PotionRow* water = get_potion_from_name("minecraft:water");
    const PotionRow* turtle = get_potion_from_name("minecraft:turtle_master");
    const MobEffectRow* saturation = get_mob_effect_from_name("minecraft:saturation");
    const MobEffectRow* weakness = get_mob_effect_from_name("minecraft:weakness");
    return {
        {"set count 3 to 3", [](LootFunction* f) { init_set_count_function(f, 3, 3); }, 0,
         [](const LootStack& s) { EXPECT_EQ(s.count, 3); }},
        {"set count 1 to 3", [](LootFunction* f) { init_set_count_function(f, 1, 3); }, 1,
         [](const LootStack& s) {
             EXPECT_GE(s.count, 1);
             EXPECT_LE(s.count, 3);
         }},
        {"potion poison", [poison](LootFunction* f) { init_set_potion(f, poison); }, 0,
         [](const LootStack& s) {
             EXPECT_EQ(s.effectId, 18);
             EXPECT_EQ(s.effectDuration, 900);
         }},
        {"potion water", [water](LootFunction* f) { init_set_potion(f, water); }, 0,
         [](const LootStack& s) {
             EXPECT_EQ(s.effectId, -1);
             EXPECT_EQ(s.effectDuration, -1);
         }},
        {"potion turtle master", [turtle](LootFunction* f) { init_set_potion(f, turtle); }, 0,
         [](const LootStack& s) {
             EXPECT_EQ(s.effectId, -1);
             EXPECT_EQ(s.effectDuration, -1);
         }},
        {"stew of saturation alone keeps seconds",
         [saturation](LootFunction* f) {
             // Two steps are drawn. Saturation's duration stays within the 7..10 bounds as given,
             // with no scaling.
             StewEffectChoice c = stew_choice(saturation, 7, 10);
             init_set_stew_effect(f, 1, &c);
         },
         2,
         [](const LootStack& s) {
             EXPECT_EQ(s.effectId, 22);
             EXPECT_GE(s.effectDuration, 7);
             EXPECT_LE(s.effectDuration, 10);
         }},
        {"stew of weakness counts ticks",
         [weakness](LootFunction* f) {
             StewEffectChoice c = stew_choice(weakness, 6, 8);
             // Weakness uses 6..8 and the stored value is that number times 20. For example, 7
             // gives 140, so every result is a multiple of 20 between 120 and 160.
             init_set_stew_effect(f, 1, &c);
         },
         2,
         [](const LootStack& s) {
             EXPECT_EQ(s.effectId, 17);
             EXPECT_GE(s.effectDuration, 120);
             EXPECT_LE(s.effectDuration, 160);
             EXPECT_EQ(s.effectDuration % 20, 0);
         }},
        {"set enchantments keeps sixteen of twenty",
         [](LootFunction* f) {
             // Twenty enchantments are passed and only sixteen are kept. The kept entry at index
             // 15 has id 16, so the first sixteen are kept in the order given.
             int32_t ids[20], levels[20];
             for (int i = 0; i < 20; ++i) {
                 ids[i] = i + 1;
                 levels[i] = 1;
             }
             init_set_enchantments(f, ids, levels, 20);
         },
         0,
         [](const LootStack& s) {
             EXPECT_EQ(s.enchantmentCount, 16);
             EXPECT_EQ(s.enchantments[15].id, 16);
         }},
        {"skip one", [](LootFunction* f) { init_skip_one_function(f); }, 1, [](const LootStack&) {}},
        {"skip draws of one", [](LootFunction* f) { init_skip_draws_function(f, 1); }, 1, [](const LootStack&) {}},
        {"skip draws of one hundred", [](LootFunction* f) { init_skip_draws_function(f, 100); }, 100,
         [](const LootStack&) {}},
        {"skip draws of zero", [](LootFunction* f) { init_skip_draws_function(f, 0); }, 0, [](const LootStack&) {}},
        {"no-op", [](LootFunction* f) { init_noop_function(f); }, 0,
         [](const LootStack& s) {
             EXPECT_EQ(s.count, 1);
             EXPECT_EQ(s.effectId, -1);
         }},
        {"enchant randomly over a mending list",
         [](LootFunction* f) {
             // A candidate list with only id 39 costs one step and always gives level 1.
             const int32_t ids[] = {39};
             init_enchant_randomly_list(f, ids, 1);
         },
         1,
         [](const LootStack& s) {
             ASSERT_EQ(s.enchantmentCount, 1);
             EXPECT_EQ(s.enchantments[0].id, 39);
             EXPECT_EQ(s.enchantments[0].level, 1);
         }},
        {"enchant randomly with a level three candidate",
         [](LootFunction* f) {
             // With id 40 the function draws two steps, and the level varies from 1 to 3, so a
             // second step is taken when a level has to be chosen.
             const int32_t ids[] = {40};
             init_enchant_randomly_list(f, ids, 1);
         },
         2,
         [](const LootStack& s) {
             ASSERT_EQ(s.enchantmentCount, 1);
             EXPECT_EQ(s.enchantments[0].id, 40);
             EXPECT_GE(s.enchantments[0].level, 1);
             EXPECT_LE(s.enchantments[0].level, 3);
         }},
        {"enchant soul speed alone", [](LootFunction* f) { init_enchant_randomly_single(f, 12); }, 2,
         [](const LootStack& s) {
             ASSERT_EQ(s.enchantmentCount, 1);
             EXPECT_EQ(s.enchantments[0].id, 12);
             EXPECT_LE(s.enchantments[0].level, 3);
         }},
    };
}

INSTANTIATE_TEST_SUITE_P(Kinds, LootFunctions, testing::ValuesIn(function_cases()),
                         [](const auto& info) { return qm::test::case_name(info.param.name); });

// Applying a skip of n must leave the generator where n versionedStep calls would. For VR_JAVA
// only word0 is compared.
TEST(LootFunctionsSkip, SkippingEqualsSteppingForEveryKind) {
    for (int32_t kind : {VR_JAVA, VR_XOROSHIRO, VR_XOROSHIRO_JAVA}) {
        for (int32_t n : {2, 3, 100, 1000}) {
            LootFunction f;
            init_skip_draws_function(&f, n);
            VersionedRandom a = seeded(kind, 42), b = a;
            LootStack s = fresh_stack();
            apply_loot_function(f, &a, &s);
            for (int32_t i = 0; i < n; ++i) versionedStep(&b);
            EXPECT_EQ(a.word0, b.word0) << kind << " " << n;
            if (kind != VR_JAVA) {
                EXPECT_EQ(a.word1, b.word1) << kind << " " << n;
            }
        }
    }
}

// Two set enchantments are applied first. Enchant-randomly then leaves just its own single
// enchantment, so it replaces the list instead of adding to it.
TEST(LootFunctionsEnchant, EnchantRandomlyReplacesEarlierEnchantments) {
    LootFunction set, random;
    const int32_t ids[] = {1, 2}, levels[] = {4, 4};
    init_set_enchantments(&set, ids, levels, 2);
    const int32_t only[] = {40};
    init_enchant_randomly_list(&random, only, 1);
    VersionedRandom r = seeded(VR_JAVA, 3);
    LootStack s = fresh_stack();
    apply_loot_function(set, &r, &s);
    ASSERT_EQ(s.enchantmentCount, 2);
    apply_loot_function(random, &r, &s);
    ASSERT_EQ(s.enchantmentCount, 1);
    EXPECT_EQ(s.enchantments[0].id, 40);
}

}  // namespace
