/*
 * Tests for loot generation. Each table or pool is built with the loot_test helpers, seeded with
 * set_loot_seed and then filled by generate_loot. The tests check how many generator steps a roll
 * uses, which stacks it makes, the stack cap, that equal seeds give equal rolls, ticket building,
 * subtable merging and item lookups. Step counts come from copying roll.random after seeding and
 * comparing it with the state after generation, so seeding must come before each copy.
 */
#include <gtest/gtest.h>

#include <string>

#include "../../support/case_name.h"
#include "loot_test_support.h"
#include "zadidiva/loot/loot_functions.h"

namespace loot_engine_test {

using namespace loot_test;

// Builds a set-count function for use as an entry function. When min is below max it draws one
// generator step each time it is applied, as loot_functions_test checks for 1..3.
LootFunction count_fn(int32_t min, int32_t max) {
    LootFunction f;
    init_set_count_function(&f, min, max);
    return f;
}

// Draws a roll makes, as generator steps for a seed whose bounded draws do
// not hit a rejection (every small bound here redraws with odds below 1e-8).
struct DrawCase {
    const char* name;
    LootTable table;
    // Expected generator steps from the state right after seeding to the state after
    // generate_loot.
    int steps;
    // Expected stackCount; a negative value turns the stack check off.
    int stacks;
};

class PoolDraws : public testing::TestWithParam<DrawCase> {};

// The same step count is expected for all three seeds, so the count must not depend on which
// values are drawn.
TEST_P(PoolDraws, StepsAndStacksOfOneRoll) {
    const DrawCase& c = GetParam();
    for (uint64_t seed : {1ull, 77ull, 123456789ull}) {
        LootRoll roll;
        set_loot_seed(c.table, &roll, seed);
        const VersionedRandom before = roll.random;
        generate_loot(c.table, &roll);
        EXPECT_EQ(steps_between(before, roll.random), c.steps) << seed;
        if (c.stacks >= 0) {
            EXPECT_EQ(roll.stackCount, c.stacks) << seed;
        }
    }
}

// Chance 0.0 fails. Only the chance float is drawn, and the uniform 1..3 roll count that would
// cost a further step is never drawn, so the case expects 1 step and 0 stacks.
LootTable failing_chance_table() {
    LootPool p = pool_of(LR_UNIFORM, 1, 3, {entry_of(0, 1), entry_of(1, 1)});
    p.conditions.push_back(LootCondition{LC_RANDOM_CHANCE, 0.0f});
    return table_of({"apple", "bone"}, {p});
}

// Chance 1.0 passes. The roll is constant 1 over one entry and draws nothing itself, so the float
// is the only step, giving 1 step and 1 stack.
LootTable passing_chance_table() {
    LootPool p = pool_of(LR_CONSTANT, 1, 1, {entry_of(0, 1)});
    p.conditions.push_back(LootCondition{LC_RANDOM_CHANCE, 1.0f});
    return table_of({"apple"}, {p});
}

// Worked counts: four constant rolls over two entries draw one ticket each, giving 4 steps. Two
// rolls whose entries each apply a 1..3 count draw a ticket and then a count, giving 2 × 2 = 4
// steps. Entries with item -1 still use a ticket but add no stack.
INSTANTIATE_TEST_SUITE_P(
    Pools, PoolDraws,
    testing::Values(
        DrawCase{"constant rolls of a single entry draw nothing",
                 table_of({"apple"}, {pool_of(LR_CONSTANT, 3, 3, {entry_of(0, 1)})}), 0, 3},
        DrawCase{"uniform rolls draw once also when min equals max",
                 table_of({"apple"}, {pool_of(LR_UNIFORM, 2, 2, {entry_of(0, 1)})}), 1, 2},
        DrawCase{"every roll of two entries draws a ticket",
                 table_of({"apple", "bone"}, {pool_of(LR_CONSTANT, 4, 4, {entry_of(0, 3), entry_of(1, 1)})}), 4, 4},
        DrawCase{"an empty entry takes its ticket and adds nothing",
                 table_of({}, {pool_of(LR_CONSTANT, 2, 2, {entry_of(-1, 1), entry_of(-1, 5)})}), 2, 0},
        DrawCase{"entry functions draw after the ticket",
                 table_of({"apple", "bone"},
                          {pool_of(LR_CONSTANT, 2, 2, {entry_of(0, 1, {count_fn(1, 3)}), entry_of(1, 1, {count_fn(1, 3)})})}),
                 4, 2},
        DrawCase{"a failing chance draws one float and no roll count", failing_chance_table(), 1, 0},
        DrawCase{"a passing chance draws one float before the roll", passing_chance_table(), 1, 1},
        DrawCase{"a pool of zero rolls makes no ticket draw",
                 table_of({"apple", "bone"}, {pool_of(LR_CONSTANT, 0, 0, {entry_of(0, 1), entry_of(1, 1)})}), 0, 0}),
    [](const auto& info) { return qm::test::case_name(info.param.name); });

// A uniform 0..1 roll count always uses one draw. If it draws 1, one ticket follows, giving 2
// steps. If it draws 0, no ticket is drawn, giving 1 step.
TEST(LootEngine, UniformZeroToOneThatDrawsZeroMakesNoTicketDraw) {
    LootTable t = table_of({"apple", "bone"}, {pool_of(LR_UNIFORM, 0, 1, {entry_of(0, 1), entry_of(1, 1)})});
    int zeroRolls = 0;
    for (uint64_t seed = 0; seed < 64; ++seed) {
        LootRoll roll;
        // Each loop index is scaled by a fixed constant to form the seed, rather than using 0..63
        // directly.
        set_loot_seed(t, &roll, seed * 0x9E3779B97F4A7C15ULL);
        const VersionedRandom before = roll.random;
        generate_loot(t, &roll);
        const int steps = steps_between(before, roll.random);
        if (roll.stackCount == 0) {
            ++zeroRolls;
            EXPECT_EQ(steps, 1) << seed;
        } else {
            EXPECT_EQ(steps, 2) << seed;
        }
    }
    // Makes sure at least one of the 64 seeds took the zero-roll branch, so the 1-step check
    // really ran.
    EXPECT_GT(zeroRolls, 0);
}

// A fresh stack has count 1 and no enchantments. effectId and effectDuration are -1, meaning no
// effect.
TEST(LootEngine, NewStacksStartWithCountOneAndNoEffect) {
    LootTable t = table_of({"apple"}, {pool_of(LR_CONSTANT, 1, 1, {entry_of(0, 1)})});
    LootRoll roll;
    set_loot_seed(t, &roll, 5);
    generate_loot(t, &roll);
    ASSERT_EQ(roll.stackCount, 1);
    EXPECT_EQ(roll.stacks[0].item, 0);
    EXPECT_EQ(roll.stacks[0].count, 1);
    EXPECT_EQ(roll.stacks[0].enchantmentCount, 0);
    EXPECT_EQ(roll.stacks[0].effectId, -1);
    EXPECT_EQ(roll.stacks[0].effectDuration, -1);
}

TEST(LootEngine, ARollStopsAtTwentySevenStacks) {
    // The two pools ask for 20 + 20 = 40 stacks. The roll stops at kMaxLootStacks and sets
    // truncated.
    LootTable t = table_of({"apple", "bone"}, {pool_of(LR_CONSTANT, 20, 20, {entry_of(0, 1), entry_of(1, 1)}),
                                               pool_of(LR_CONSTANT, 20, 20, {entry_of(0, 1)})});
    LootRoll roll;
    set_loot_seed(t, &roll, 9);
    generate_loot(t, &roll);
    EXPECT_EQ(roll.stackCount, kMaxLootStacks);
    EXPECT_EQ(roll.truncated, 1);

    // The same roll object is reseeded and reused. Exactly 27 stacks fit without truncation, and
    // the earlier truncated flag no longer shows, so truncated marks only a roll that wanted more
    // stacks than fit.
    LootTable small = table_of({"apple"}, {pool_of(LR_CONSTANT, 27, 27, {entry_of(0, 1)})});
    set_loot_seed(small, &roll, 9);
    generate_loot(small, &roll);
    EXPECT_EQ(roll.stackCount, 27);
    EXPECT_EQ(roll.truncated, 0);
}

// Two rolls seeded alike give the same stacks. A second generate_loot without reseeding carries on
// from where the generator stopped after the first roll.
TEST(LootEngine, SameSeedSameStacksAndASecondRollContinuesTheSequence) {
    LootTable t = table_of({"apple", "bone", "coal"},
                           {pool_of(LR_UNIFORM, 2, 6, {entry_of(0, 5, {count_fn(1, 9)}), entry_of(1, 3), entry_of(2, 2)})});
    // Renders each stack as item, "x", count and ";", for example "0x4;2x1;", so that whole rolls
    // can be compared as strings.
    auto snapshot = [](const LootRoll& r) {
        std::string s;
        for (int i = 0; i < r.stackCount; ++i)
            s += std::to_string(r.stacks[i].item) + "x" + std::to_string(r.stacks[i].count) + ";";
        return s;
    };
    LootRoll a, b;
    set_loot_seed(t, &a, 0xC0FFEE);
    set_loot_seed(t, &b, 0xC0FFEE);
    generate_loot(t, &a);
    generate_loot(t, &b);
    EXPECT_EQ(snapshot(a), snapshot(b));
    const VersionedRandom afterFirst = a.random;
    generate_loot(t, &a);
    EXPECT_NE(a.random.word0, afterFirst.word0);
    // c copies b, including its generator state after one roll. Rolling c therefore has to match
    // a's second roll.
    LootRoll c = b;
    generate_loot(t, &c);
    EXPECT_EQ(snapshot(a), snapshot(c));
}

// finish_loot_pool repeats each entry's index as many times as its weight, in entry order. The
// zero-weight entry at index 1 gets no ticket. Tickets hold entry indices, not items, so entry 2
// (item 1) shows up as 2. The total weight is 2 + 0 + 3 = 5.
TEST(LootEngine, TicketsFollowTheEntryWeightsInOrder) {
    LootPool p = pool_of(LR_CONSTANT, 1, 1, {entry_of(0, 2), entry_of(-1, 0), entry_of(1, 3)});
    finish_loot_pool(&p);
    EXPECT_EQ(p.totalWeight, 5);
    EXPECT_EQ(p.tickets, (std::vector<int32_t>{0, 0, 2, 2, 2}));
}

TEST(LootEngine, MergedSubtableRollsWithParentItemsAndStaysRollableAlone) {
    LootTable sub = table_of({"bone", "coal"}, {pool_of(LR_CONSTANT, 2, 2, {entry_of(0, 1), entry_of(1, 1)})});
    // The parent's one entry uses item -2, the subtable reference, which merge_subtable fills in.
    LootTable parent = table_of({"coal"}, {pool_of(LR_CONSTANT, 1, 1, {entry_of(-2, 1)})});
    ASSERT_EQ(merge_subtable(&parent, sub), 0);
    // Merging maps the subtable's items into the parent's list. coal is already present, and only
    // bone is appended, at index 1.
    ASSERT_EQ(parent.itemNames.size(), 2u);
    EXPECT_EQ(parent.itemNames[1], "minecraft:bone");
    ASSERT_EQ(parent.subtables.size(), 1u);
    // The subtable's pool is appended after the parent's own pool. Its range therefore starts at
    // pool 1, and ownPoolCount stays 1.
    EXPECT_EQ(parent.subtables[0].firstPool, 1);
    EXPECT_EQ(parent.subtables[0].poolCount, 1);
    EXPECT_EQ(parent.ownPoolCount, 1);

    // The parent's roll is constant 1 over a single entry, which draws nothing, so the subtable's
    // draws begin at the same generator state as a roll of sub alone. Items are compared by name
    // because bone is index 0 in sub but index 1 in parent.
    for (uint64_t seed : {3ull, 4ull, 5ull}) {
        LootRoll viaParent, alone;
        set_loot_seed(parent, &viaParent, seed);
        generate_loot(parent, &viaParent);
        set_loot_seed(sub, &alone, seed);
        generate_loot(sub, &alone);
        ASSERT_EQ(viaParent.stackCount, 2);
        ASSERT_EQ(alone.stackCount, 2);
        for (int i = 0; i < 2; ++i) {
            EXPECT_STREQ(loot_item_name(parent, viaParent.stacks[i].item), loot_item_name(sub, alone.stacks[i].item));
        }
    }
}

TEST(LootEngine, MergeThatCannotMapAnItemLeavesTheParentUnchanged) {
    // The entry points at item index 4, but sub lists only one item, so the merge cannot map it.
    LootTable sub = table_of({"bone"}, {pool_of(LR_CONSTANT, 1, 1, {entry_of(4, 1)})});
    LootTable parent = table_of({"coal"}, {pool_of(LR_CONSTANT, 1, 1, {entry_of(-2, 1)})});
    testing::internal::CaptureStderr();
    // On failure merge_subtable returns -1 and writes a line starting "ERR merge_subtable" to
    // stderr. The parent's items, pools and subtables stay as they were.
    EXPECT_EQ(merge_subtable(&parent, sub), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ERR merge_subtable"), std::string::npos);
    EXPECT_EQ(parent.itemNames.size(), 1u);
    EXPECT_EQ(parent.pools.size(), 1u);
    EXPECT_TRUE(parent.subtables.empty());

    // A subtable entry without a merged subtable adds nothing.
    LootRoll roll;
    set_loot_seed(parent, &roll, 1);
    generate_loot(parent, &roll);
    EXPECT_EQ(roll.stackCount, 0);
}

// The item list may hold duplicate names, and globalIds is set by hand to go with it.
TEST(LootEngine, ItemLookUpsAnswerMinusOneOrNullOutsideTheList) {
    LootTable t = table_of({"apple", "bone", "apple"}, {});
    t.globalIds = {2, 8, 2};
    EXPECT_EQ(loot_item_global_id(t, 1), 8);
    // Index 3 is one past the end, and both it and -1 give -1 (or nullptr from loot_item_name).
    EXPECT_EQ(loot_item_global_id(t, 3), -1);
    EXPECT_EQ(loot_item_global_id(t, -1), -1);
    EXPECT_EQ(loot_item_name(t, 3), nullptr);
    // The name lookup needs the full namespaced name. It answers 0 here even though
    // "minecraft:apple" also sits at index 2.
    EXPECT_EQ(loot_item_index_by_name(t, "minecraft:apple"), 0);
    EXPECT_EQ(loot_item_index_by_name(t, "apple"), -1);
    // loot_table_has_item takes a global id, not an index: 8 is the id stored for index 1.
    EXPECT_EQ(loot_table_has_item(t, 8), 1);
    EXPECT_EQ(loot_table_has_item(t, 9), 0);
}

}  // namespace
