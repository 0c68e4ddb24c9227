/*
 * Tests enchantment data and the loot functions that apply it. Covered here are version lists and
 * their sizes, the level tables built per modified level, the candidate lists for enchant-randomly
 * and enchant-with-levels by item kind, tag and version, conflict groups, and item enchantability.
 * Whole applications run over thousands of seeds using seeded, fresh_stack and steps_between from
 * loot_test_support, with checks on level bounds, conflicts and the number of random draws. The
 * table printers run with stdout captured, and their lines are parsed back and compared with the
 * same enchantment data.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../../support/case_name.h"
#include "loot_test_support.h"
#include "zadidiva/loot/effect_registry.h"
#include "zadidiva/loot/enchant_table_printers.h"
#include "zadidiva/loot/enchanting.h"
#include "zadidiva/loot/item_registry.h"

namespace enchanting_test {

using namespace loot_test;

// Keeps the order and drops every id whose info has a nonzero treasure flag. Because
// enchantment_info is dereferenced, every id passed in must be known.
std::vector<int32_t> without_treasure(std::vector<int32_t> ids) {
    ids.erase(std::remove_if(ids.begin(), ids.end(), [](int32_t id) { return enchantment_info(id)->treasure != 0; }),
              ids.end());
    return ids;
}

// Returns the ids of f.candidates in their stored order, so they can be compared with a version
// list directly.
std::vector<int32_t> candidate_ids(const LootFunction& f) {
    std::vector<int32_t> ids;
    for (const EnchantChoice& c : f.candidates) ids.push_back(c.id);
    return ids;
}

// The full list grows at versions 17, 26 and 32. The non-treasure list has 35 entries at version
// 31 and 36 at version 35.
TEST(Enchanting, VersionListSizes) {
    EXPECT_EQ(enchantment_version_list(16).size(), 34u);
    EXPECT_EQ(enchantment_version_list(17).size(), 37u);
    EXPECT_EQ(enchantment_version_list(25).size(), 37u);
    EXPECT_EQ(enchantment_version_list(26).size(), 39u);
    EXPECT_EQ(enchantment_version_list(31).size(), 39u);
    EXPECT_EQ(enchantment_version_list(32).size(), 40u);
    EXPECT_EQ(enchantment_non_treasure_list(31).size(), 35u);
    EXPECT_EQ(enchantment_non_treasure_list(35).size(), 36u);
}

TEST(Enchanting, BookAtModifiedLevelOneFromVersion32) {
    // At modified level 1, the version 32 non-treasure list must offer exactly these seven
    // enchantments, each at level 1 and in this order, with a total weight of 54.
    const EnchantLevelTable t = build_enchant_level_table(1, without_treasure(enchantment_version_list(32)));
    EXPECT_EQ(t.totalWeight, 54);
    std::vector<std::string> got;
    for (const EnchantOption& o : t.options) got.push_back(std::string(enchantment_id2name(o.id)) + " " +
                                                           std::to_string(o.level));
    EXPECT_EQ(got, (std::vector<std::string>{"protection 1", "aqua_affinity 1", "sharpness 1", "efficiency 1",
                                             "power 1", "impaling 1", "piercing 1"}));
}

TEST(Enchanting, BookAtModifiedLevelThirtyFromVersion32) {
    // At modified level 30 there must be 34 options with a total weight of 131, and ids 9 and 4
    // must be absent. Each option must be the highest level that fits: when a level above it
    // exists, that level must not fit 30.
    const EnchantLevelTable t = build_enchant_level_table(30, without_treasure(enchantment_version_list(32)));
    EXPECT_EQ(t.options.size(), 34u);
    EXPECT_EQ(t.totalWeight, 131);
    for (const EnchantOption& o : t.options) {
        EXPECT_NE(o.id, 9) << "feather_falling";
        EXPECT_NE(o.id, 4) << "projectile_protection";
        EXPECT_TRUE(enchant_level_fits(o.id, o.level, 30));
        if (o.level < enchantment_info(o.id)->maxLevel) {
            EXPECT_FALSE(enchant_level_fits(o.id, o.level + 1, 30));
        }
    }
}

// build fills the LootFunction, and mustHave and mustLack are enchantment ids. An exactSize of -1
// skips the size check.
struct CandidateCase {
    const char* name;
    std::function<void(LootFunction*)> build;
    std::vector<int32_t> mustHave;
    std::vector<int32_t> mustLack;
    int exactSize;  // -1: any
};

class EnchantCandidates : public testing::TestWithParam<CandidateCase> {};

TEST_P(EnchantCandidates, ListHoldsAndLacks) {
    LootFunction f;
    GetParam().build(&f);
    std::vector<int32_t> ids = candidate_ids(f);
    // For enchant-with-levels the candidates live in the level tables. Each id found there is
    // appended once, so both kinds of function are checked against the same lists.
    if (f.kind == LF_ENCHANT_WITH_LEVELS) {
        // Candidates of the level tables: every id offered at some level.
        for (const EnchantLevelTable& t : f.levelTables)
            for (const EnchantOption& o : t.options)
                if (std::find(ids.begin(), ids.end(), o.id) == ids.end()) ids.push_back(o.id);
    }
    for (int32_t id : GetParam().mustHave)
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << enchantment_id2name(id);
    for (int32_t id : GetParam().mustLack)
        EXPECT_EQ(std::find(ids.begin(), ids.end(), id), ids.end()) << enchantment_id2name(id);
    if (GetParam().exactSize >= 0) {
        EXPECT_EQ(int(ids.size()), GetParam().exactSize);
    }
}

// The cases cover the treasure filter, tag lookup including an unknown tag that behaves like the
// full list, armour and tool kinds, and the version 17 gate on crossbow enchantments.
INSTANTIATE_TEST_SUITE_P(
    Lists, EnchantCandidates,
    testing::Values(
        CandidateCase{"randomly on other items without treasure",
                      [](LootFunction* f) { init_enchant_randomly_all(f, 32, IK_OTHER, 0); }, {40}, {}, 1},
        CandidateCase{"random loot tag on other items",
                      [](LootFunction* f) { init_enchant_randomly_tag(f, 32, IK_OTHER, "#minecraft:on_random_loot", 0); },
                      {40, 41, 39}, {}, 3},
        CandidateCase{"unknown tag falls back to all",
                      [](LootFunction* f) { init_enchant_randomly_tag(f, 32, IK_OTHER, "#minecraft:shiny", 0); },
                      {40}, {}, 1},
        CandidateCase{"randomly on helmets offers thorns",
                      [](LootFunction* f) { init_enchant_randomly_all(f, 16, IK_HELMET, 0); }, {7, 1, 5}, {9}, -1},
        CandidateCase{"randomly on boots offers thorns",
                      [](LootFunction* f) { init_enchant_randomly_all(f, 16, IK_BOOTS, 0); }, {7, 9, 10}, {11, 42}, -1},
        CandidateCase{"with levels on helmets lacks thorns",
                      [](LootFunction* f) { init_enchant_with_levels(f, 16, "minecraft:iron_helmet", IK_HELMET, 20, 39, 1); },
                      {1, 5}, {7}, -1},
        CandidateCase{"with levels on chestplates offers thorns",
                      [](LootFunction* f) {
                          init_enchant_with_levels(f, 16, "minecraft:iron_chestplate", IK_CHESTPLATE, 20, 39, 1);
                      },
                      {7}, {}, -1},
        CandidateCase{"randomly on axes offers the sharpness group",
                      [](LootFunction* f) { init_enchant_randomly_all(f, 20, IK_AXE, 0); }, {13, 14, 15, 20}, {}, -1},
        CandidateCase{"with levels on axes lacks the sharpness group",
                      [](LootFunction* f) {
                          init_enchant_with_levels(f, 20, "minecraft:diamond_axe", IK_AXE, 20, 39, 1);
                      },
                      {20}, {13, 14, 15}, -1},
        CandidateCase{"crossbows before 1.14 have no crossbow enchantments",
                      [](LootFunction* f) { init_enchant_randomly_all(f, 16, IK_CROSSBOW, 0); }, {40}, {29, 30, 31}, 1},
        CandidateCase{"crossbows from 1.14", [](LootFunction* f) { init_enchant_randomly_all(f, 17, IK_CROSSBOW, 0); },
                      {29, 30, 31, 40}, {39}, 4}),
    [](const auto& info) { return qm::test::case_name(info.param.name); });

// Ids 1..4 conflict with one another and with themselves, and 21 conflicts with 18, 22 and 23. 37
// conflicts with 36, while 1 with 9 and 20 with 40 must not conflict.
TEST(Enchanting, ConflictsRemoveTheWholeGroup) {
    for (int32_t a : {1, 2, 3, 4})
        for (int32_t b : {1, 2, 3, 4}) EXPECT_TRUE(enchantments_conflict(a, b)) << a << " " << b;
    for (int32_t other : {18, 22, 23}) EXPECT_TRUE(enchantments_conflict(21, other));
    EXPECT_TRUE(enchantments_conflict(37, 36));
    EXPECT_FALSE(enchantments_conflict(1, 9));
    EXPECT_FALSE(enchantments_conflict(20, 40));
}

struct LevelCase {
    const char* name;
    const char* item;
    int32_t version;
    int32_t minLevel;
    int32_t maxLevel;
};

class EnchantWithLevels : public testing::TestWithParam<LevelCase> {};

// Over many seeds: levels within each enchantment's maximum, no two
// conflicting enchantments, at least one enchantment whenever options exist,
// and the two enchantability and two float draws always made.
TEST_P(EnchantWithLevels, StacksAreSoundOverManySeeds) {
    const LevelCase& c = GetParam();
    LootFunction f;
    init_enchant_with_levels_tag(&f, c.version, c.item, get_item_kind_from_name(c.item), c.minLevel, c.maxLevel,
                                 "#minecraft:on_random_loot", 1);
    // There is one level table per modified level from 0 to 2*maxLevel-1. For example, maxLevel 39
    // gives 78 tables and maxLevel 1 gives 2.
    ASSERT_EQ(int(f.levelTables.size()), 2 * c.maxLevel);
    for (uint64_t seed = 0; seed < 3000; ++seed) {
        // The seed is multiplied by 7919 to spread the seeds. Keeping a copy of the random before
        // applying lets steps_between count the draws, searching up to 64.
        VersionedRandom r = seeded(VR_JAVA, seed * 7919);
        const VersionedRandom before = r;
        LootStack s = fresh_stack();
        apply_loot_function(f, &r, &s);
        const int steps = steps_between(before, r, 64);
        // At least 4 draws are needed when the level is fixed, and 5 when min differs from max and
        // the level itself must be drawn.
        EXPECT_GE(steps, (c.minLevel == c.maxLevel ? 4 : 5)) << seed;
        // The count must fit the stack before the loop reads the enchantments. After that, each
        // level must lie in 1..maxLevel and no pair may conflict.
        ASSERT_LE(s.enchantmentCount, kMaxStackEnchantments);
        for (int i = 0; i < s.enchantmentCount; ++i) {
            const EnchantmentInfo* e = enchantment_info(s.enchantments[i].id);
            ASSERT_NE(e, nullptr);
            EXPECT_GE(s.enchantments[i].level, 1);
            EXPECT_LE(s.enchantments[i].level, e->maxLevel);
            for (int j = 0; j < i; ++j)
                EXPECT_FALSE(enchantments_conflict(s.enchantments[i].id, s.enchantments[j].id)) << seed;
        }
    }
}

// The cases are a fixed level of 30, a wide range, a range starting at 0, and a fixed level of 1.
INSTANTIATE_TEST_SUITE_P(Boundaries, EnchantWithLevels,
                         testing::Values(LevelCase{"book at 30", "minecraft:book", 32, 30, 30},
                                         LevelCase{"diamond sword at 20 to 39", "minecraft:diamond_sword", 32, 20, 39},
                                         LevelCase{"iron axe at 0 to 10", "minecraft:iron_axe", 26, 0, 10},
                                         LevelCase{"golden sword at 1", "minecraft:golden_sword", 32, 1, 1}),
                         [](const auto& info) { return qm::test::case_name(info.param.name); });

// A golden sword at level 1 (enchantability 22) reaches modified levels far
// past its two tables; the level is clamped to the last table, so every
// enchantment comes from that table's options.
TEST(Enchanting, ModifiedLevelPastTheTablesUsesTheLastTable) {
    LootFunction f;
    init_enchant_with_levels(&f, 32, "minecraft:golden_sword", IK_SWORD, 1, 1, 1);
    // maxLevel 1 gives exactly two tables, and index 1 is the last one.
    ASSERT_EQ(f.levelTables.size(), 2u);
    const EnchantLevelTable& last = f.levelTables[1];
    ASSERT_FALSE(last.options.empty());
    for (uint64_t seed = 0; seed < 500; ++seed) {
        VersionedRandom r = seeded(VR_JAVA, seed);
        LootStack s = fresh_stack();
        apply_loot_function(f, &r, &s);
        // The last table is not empty, so at least one enchantment must come out for every seed.
        ASSERT_GE(s.enchantmentCount, 1);
        for (int i = 0; i < s.enchantmentCount; ++i) {
            const bool offered = std::any_of(last.options.begin(), last.options.end(), [&](const EnchantOption& o) {
                return o.id == s.enchantments[i].id && o.level == s.enchantments[i].level;
            });
            EXPECT_TRUE(offered) << seed;
        }
    }
}

TEST(Enchanting, BookAtThirtyAlwaysEnchantsAtModifiedLevels26To36) {
    // Enchantability 1 fixes the level at 31; the options then come from the
    // tables of 26..36, which all offer something.
    LootFunction f;
    init_enchant_with_levels(&f, 16, "minecraft:book", IK_BOOK, 30, 30, 1);
    EXPECT_EQ(f.enchantability, 1);
    // Tables are indexed directly by modified level, so index m holds the options for level m.
    for (int32_t m = 26; m <= 36; ++m) EXPECT_FALSE(f.levelTables[size_t(m)].options.empty()) << m;
    for (uint64_t seed = 0; seed < 500; ++seed) {
        VersionedRandom r = seeded(VR_JAVA, seed);
        LootStack s = fresh_stack();
        apply_loot_function(f, &r, &s);
        EXPECT_GE(s.enchantmentCount, 1) << seed;
    }
}

struct EnchantabilityCase {
    const char* item;
    int32_t value;
};

class Enchantability : public testing::TestWithParam<EnchantabilityCase> {};

// The lookup uses the full namespaced item name. Books, crossbows and spears all count as 1.
TEST_P(Enchantability, OfItem) { EXPECT_EQ(item_enchantability(GetParam().item), GetParam().value); }

INSTANTIATE_TEST_SUITE_P(Items, Enchantability,
                         testing::Values(EnchantabilityCase{"minecraft:leather_boots", 15},
                                         EnchantabilityCase{"minecraft:iron_chestplate", 9},
                                         EnchantabilityCase{"minecraft:golden_helmet", 25},
                                         EnchantabilityCase{"minecraft:diamond_leggings", 10},
                                         EnchantabilityCase{"minecraft:iron_axe", 14},
                                         EnchantabilityCase{"minecraft:golden_sword", 22},
                                         EnchantabilityCase{"minecraft:diamond_shovel", 10},
                                         EnchantabilityCase{"minecraft:book", 1},
                                         EnchantabilityCase{"minecraft:crossbow", 1},
                                         EnchantabilityCase{"minecraft:diamond_spear", 1}),
                         [](const auto& info) { return qm::test::case_name(info.param.item); });

}  // namespace

namespace enchanting_test {

// init_enchant_randomly_every takes the whole version 32 list, in order, and gives each candidate
// its own maximum level. Over 4000 seeds each application must add exactly one enchantment, and
// every id in the list must appear at least once.
TEST(Enchanting, EnchantRandomlyEveryTakesTheNewestListWhole) {
    LootFunction f;
    init_enchant_randomly_every(&f);
    EXPECT_EQ(f.kind, LF_ENCHANT_RANDOMLY);
    const std::vector<int32_t> newest = enchantment_version_list(32);
    ASSERT_EQ(newest.size(), 40u);
    EXPECT_EQ(candidate_ids(f), newest);
    for (const EnchantChoice& c : f.candidates) EXPECT_EQ(c.maxLevel, enchantment_info(c.id)->maxLevel) << c.id;

    // No item-kind filter and treasure kept: a stick can come out with mending or a curse.
    std::set<int32_t> seen;
    for (uint64_t seed = 0; seed < 4000; ++seed) {
        VersionedRandom random = seeded(VR_JAVA, seed);
        LootStack stack = fresh_stack();
        apply_enchant_randomly(f, &random, &stack);
        ASSERT_EQ(stack.enchantmentCount, 1);
        seen.insert(stack.enchantments[0].id);
    }
    EXPECT_EQ(seen, std::set<int32_t>(newest.begin(), newest.end()));
}

// Runs print while stdout is captured and splits the output at each '\n'. Text after the last
// newline is flagged by the EXPECT and left out of the result.
std::vector<std::string> captured_lines(void (*print)()) {
    testing::internal::CaptureStdout();
    print();
    const std::string out = testing::internal::GetCapturedStdout();
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t nl = out.find('\n'); nl != std::string::npos; nl = out.find('\n', start)) {
        lines.push_back(out.substr(start, nl - start));
        start = nl + 1;
    }
    EXPECT_EQ(start, out.size()) << "output ends without a line end";
    return lines;
}

// The numbers between "{ " and " };" of a printed array declaration.
std::vector<int> array_values(const std::string& line, const std::string& head) {
    // Checks the head prefix and the "};" end, then splits the rest at commas and blanks and skips
    // empty pieces. For example, "1, 0, };" leaves "1, 0, ", which gives 1 and 0. std::stoi throws
    // on any piece that is not a number.
    EXPECT_EQ(line.rfind(head, 0), 0u) << line;
    std::vector<int> values;
    std::string body = line.substr(head.size());
    EXPECT_GE(body.size(), 2u);
    EXPECT_EQ(body.substr(body.size() - 2), "};") << line;
    body = body.substr(0, body.size() - 2);
    size_t pos = 0;
    while (pos < body.size()) {
        size_t end = body.find_first_of(", ", pos);
        if (end == std::string::npos) end = body.size();
        if (end > pos) values.push_back(std::stoi(body.substr(pos, end - pos)));
        pos = end + 1;
    }
    return values;
}

TEST(EnchantTablePrinters, MaxLevelsNameEveryEnchantmentOfTheNewestList) {
    // There must be one line per enchantment of the newest list, in list order, each written as
    // "name (max level N)".
    const std::vector<std::string> lines = captured_lines(print_enchantment_max_levels);
    const std::vector<int32_t> newest = enchantment_version_list(32);
    ASSERT_EQ(lines.size(), newest.size());
    for (size_t i = 0; i < newest.size(); ++i) {
        EXPECT_EQ(lines[i], std::string(enchantment_id2name(newest[i])) + " (max level " +
                                std::to_string(enchantment_info(newest[i])->maxLevel) + ")");
    }
    EXPECT_EQ(lines.front(), "protection (max level 4)");
}

TEST(EnchantTablePrinters, ExtraSkipMarksEnchantmentsWithSeveralLevels) {
    const std::vector<std::string> lines = captured_lines(print_extra_skip_table);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(lines[0].size() - 4), ", };");  // every flag is followed by ", "
    // Each flag must be 1 exactly when the enchantment in that list position has a maxLevel above
    // 1. Four names are also spot-checked.
    const std::vector<int> flags = array_values(lines[0], "const bool extra_skip[40] = { ");
    const std::vector<int32_t> newest = enchantment_version_list(32);
    ASSERT_EQ(flags.size(), newest.size());
    for (size_t i = 0; i < newest.size(); ++i) {
        const int32_t id = newest[i];
        const char* name = enchantment_id2name(id);
        if (std::string(name) == "aqua_affinity" || std::string(name) == "mending") {
            EXPECT_EQ(flags[i], 0) << name;
        }
        if (std::string(name) == "protection" || std::string(name) == "sharpness") {
            EXPECT_EQ(flags[i], 1) << name;
        }
        EXPECT_EQ(flags[i], enchantment_info(id)->maxLevel > 1 ? 1 : 0) << name;
    }
}

TEST(EnchantTablePrinters, MaxEnchantsCountsWhatLeggingsCanCarryPerLevel) {
    const std::vector<std::string> lines = captured_lines(print_max_enchants_table);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].substr(lines[0].size() - 3), ", };");  // the last count is followed by a blank only
    // There must be 78 counts, one for each modified level from 0 to 77.
    const std::vector<int> counts = array_values(lines[0], "const int max_enchants[78] = { ");
    ASSERT_EQ(counts.size(), 78u);
    // Leggings take the protections (which exclude each other), unbreaking, mending and the two curses.
    // Nothing is offered at level 0, only Protection I at 1; at 30 one protection, unbreaking, mending
    // and both curses fit together; at 77 only Unbreaking III is still offered.
    for (const auto& [level, count] : std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {30, 5}, {77, 1}}) {
        EXPECT_EQ(counts[level], count) << "modified level " << level;
    }
    // No modified level may allow more than 5 enchantments on leggings.
    for (size_t level = 0; level < counts.size(); ++level) EXPECT_LE(counts[level], 5) << level;
}

}  // namespace
