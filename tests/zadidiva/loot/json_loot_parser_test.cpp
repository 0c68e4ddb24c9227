/*
 * Checks the JSON loot table reader against the compiled-in loot tables and against small
 * hand-written tables. Each compiled-in variant is written out in the game's JSON form by
 * writeVariant and writeFunction and parsed back. Its subtables are then resolved one at a time,
 * in the order the parser asks for them. The parsed table and the compiled table are rolled with
 * the same seeds, so a difference in stacks or in the final random state shows up. Parameterised
 * suites then cover the cost in random draws of single pool features, spellings that must behave
 * alike, subtable resolution that refuses bad input and leaves the parent unchanged, loading from
 * file streams, and the messages and empty result of refused tables.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "../../support/case_name.h"
#include "loot_test_support.h"
#include "zadidiva/loot/enchanting.h"
#include "zadidiva/loot/item_registry.h"
#include "zadidiva/loot/json_loot_parser.h"
#include "zadidiva/loot/loot_tables.h"

namespace json_loot_parser_test {

using nlohmann::json;
using namespace loot_test;

// ---- the compiled-in tables written out in the game's JSON form ----

json numberOrUniform(int32_t a, int32_t b) {
    // A fixed range is written as a bare number and any other range as a uniform object. For
    // example, (3,3) gives 3, while (1,5) gives a uniform with min 1 and max 5. The round trip
    // relies on the parser reading both forms.
    if (a == b) return a;
    return json{{"type", "minecraft:uniform"}, {"min", a}, {"max", b}};
}

// Adds the namespace to the bare names held in the compiled specs, so "apple" becomes
// "minecraft:apple".
std::string ns(const char* name) { return std::string("minecraft:") + name; }

// The game writes enchanting functions with an "options" member from the
// versions that use enchantment tags on, and with "enchantments" before.
json writeFunction(const LootFnSpec& f, int32_t version, const char* item, size_t index) {
    // From version 26 on, enchanting functions are written with a tag-based "options" member.
    // Below that version, the older members are written, or none at all.
    const bool tags = version >= 26;
    json j;
    switch (f.kind) {
    case LFS_COUNT:
        j = {{"function", "minecraft:set_count"}, {"count", numberOrUniform(f.a, f.b)}, {"add", false}};
        break;
    case LFS_ENCHANT:
        j = {{"function", "minecraft:enchant_randomly"}};
        // Below version 26 this function is written with no member at all. The parser must then
        // pick the candidate set from the version alone, which
        // EnchantRandomlyWithoutOptionsFollowsTheVersion checks.
        if (tags) j["options"] = "#minecraft:on_random_loot";
        break;
    case LFS_LEVELS:
        j = {{"function", "minecraft:enchant_with_levels"}, {"levels", numberOrUniform(f.a, f.b)}};
        if (tags) {
            j["options"] = "#minecraft:on_random_loot";
        } else {
            // Older tables mark level-based enchanting with treasure true instead of naming a tag.
            j["treasure"] = true;
        }
        break;
    case LFS_ENCHANT_ONE:
        j = {{"function", "minecraft:enchant_randomly"}};
        if (tags) {
            // One enchantment is written as a plain string under options but as a one-element list
            // under enchantments. The spelling tests require both to roll alike.
            j["options"] = ns(f.name);
        } else {
            j["enchantments"] = json::array({ns(f.name)});
        }
        break;
    case LFS_ENCHANT_LIST: {
        json names = json::array();
        for (const char* n : f.names) names.push_back(ns(n));
        // Both spellings carry the same list of namespaced names. Only the member name depends on
        // the version.
        j = {{"function", "minecraft:enchant_randomly"}, {tags ? "options" : "enchantments", names}};
        break;
    }
    case LFS_SET_ENCHANT:
        // set_enchantments takes an object that maps each enchantment name to its fixed level.
        // Here it holds a single name, with f.a as the level.
        j = {{"function", "minecraft:set_enchantments"}, {"enchantments", {{ns(f.name), f.a}}}};
        break;
    case LFS_POTION:
        j = {{"function", "minecraft:set_potion"}, {"id", ns(f.name)}};
        break;
    case LFS_STEW: {
        json effects = json::array();
        for (const StewSpec& s : f.stew) {
            // Each stew effect gets a uniform duration in seconds. It is never written as a
            // constant duration, because the parser refuses that form.
            effects.push_back({{"type", ns(s.effect)},
                               {"duration", {{"type", "minecraft:uniform"}, {"min", s.minSeconds}, {"max", s.maxSeconds}}}});
        }
        j = {{"function", "minecraft:set_stew_effect"}, {"effects", effects}};
        break;
    }
    // The JSON function written for a skip spec depends on the item: the ominous bottle gets its
    // amplifier range and any other item a damage range. The draw tests show that each of these
    // costs one draw.
    case LFS_SKIP:
        if (std::string(item) == "ominous_bottle") {
            j = {{"function", "minecraft:set_ominous_bottle_amplifier"},
                 {"amplifier", {{"type", "minecraft:uniform"}, {"min", 0}, {"max", 4}}}};
        } else {
            j = {{"function", "minecraft:set_damage"}, {"damage", {{"type", "minecraft:uniform"}, {"min", 0.15}, {"max", 0.8}}}};
        }
        break;
    case LFS_NOOP: {
        static const char* const kUnmodelled[] = {"minecraft:exploration_map", "minecraft:set_name",
                                                  "minecraft:set_lore"};
        // The ignored function names are taken in turn by position, so a list of several no-ops
        // writes different names. For example, index 4 gives 4 % 3 = 1, which is set_name.
        j = {{"function", kUnmodelled[index % 3]}};
        break;
    }
    }
    return j;
}

// Serialises one compiled variant as a chest loot table. It writes each pool's entries with their
// functions, subtable references or empty entries, the pool's rolls, and any random_chance
// condition, pretty-printed with a two-space indent.
std::string writeVariant(const char* name, const LootVariantSpec& spec) {
    json pools = json::array();
    for (const LootPoolSpec& ps : spec.pools) {
        json entries = json::array();
        for (const LootEntrySpec& es : ps.entries) {
            json e;
            // An entry is an item when it names one and a subtable reference when its subtable
            // index is non-negative. Any other entry is written as empty.
            if (es.item != nullptr) {
                e = {{"type", "minecraft:item"}, {"name", ns(es.item)}};
                if (!es.functions.empty()) {
                    json fns = json::array();
                    for (size_t k = 0; k < es.functions.size(); ++k)
                        fns.push_back(writeFunction(es.functions[k], spec.version, es.item, k));
                    e["functions"] = fns;
                }
            } else if (es.subtable >= 0) {
                // The subtable index selects a bare name from the variant's own subtable list,
                // which is then namespaced for the JSON.
                e = {{"type", "minecraft:loot_table"}, {"value", ns(spec.subtables[size_t(es.subtable)])}};
            } else {
                e = {{"type", "minecraft:empty"}};
            }
            // Weights other than 1 are written as they are, including 0.
            if (es.weight != 1) e["weight"] = es.weight;  // the game leaves the default out
            entries.push_back(e);
        }
        // Uniform pools are written as a range object and fixed pools as a bare number. The draw
        // tests show that a bare number costs no count draw, while a uniform with equal ends still
        // costs one.
        json p = {{"rolls", ps.uniform ? json{{"type", "minecraft:uniform"}, {"min", ps.rollsMin}, {"max", ps.rollsMax}}
                                       : json(ps.rollsMin)},
                  {"bonus_rolls", 0.0},
                  {"entries", entries}};
        // A negative chance means the pool has no condition. Zero or more writes a single
        // random_chance condition, widened to double.
        if (ps.chance >= 0.0f)
            p["conditions"] = json::array({{{"condition", "minecraft:random_chance"}, {"chance", double(ps.chance)}}});
        pools.push_back(p);
    }
    // random_sequence carries the table's own namespaced name.
    return json{{"type", "minecraft:chest"}, {"pools", pools}, {"random_sequence", ns(name)}}.dump(2);
}

// The variant the compiled-in registry picks for a name at a version.
const LootVariantSpec* variantFor(const std::string& name, int32_t version) {
    // Finds the first family with this name that has bands. Within it, the highest-indexed band
    // whose first version the given version reaches is chosen, and the first band when none is
    // reached. For example, bands from 1, 20 and 26 at version 24 pick the band from 20. The
    // result is null when no family with bands matches.
    for (const LootTableFamily& f : builtin_loot_tables().families()) {
        if (name != f.name || f.bands.empty()) continue;
        size_t band = 0;
        for (size_t b = 1; b < f.bands.size(); ++b) {
            if (version >= f.bands[b].firstVersion) band = b;
        }
        return &f.bands[band].variant;
    }
    return nullptr;
}

// Parses a written variant and resolves its subtables the way a caller with
// the game's files would.
::testing::AssertionResult loadWritten(const char* name, const LootVariantSpec& spec, JsonLootTable* out) {
    // Parsing uses the variant's own version, so version-dependent defaults agree with the
    // compiled table.
    if (parse_loot_table_json(writeVariant(name, spec).c_str(), out, spec.version) != 0)
        return ::testing::AssertionFailure() << "parse failed";
    // Subtables must be resolved in the order the parser reports them. The loop therefore asks for
    // the next pending name each time instead of walking the spec's subtable list.
    while (unresolved_loot_subtables(*out) > 0) {
        const std::string next = next_unresolved_loot_subtable(*out);
        // Cuts the namespace off to get the bare name the compiled registry uses. writeVariant
        // always writes that prefix on subtable names.
        const std::string bare = next.substr(std::string("minecraft:").size());
        // A subtable is looked up at the parent's version, so the band chosen for it is the one in
        // force at that version.
        const LootVariantSpec* sub = variantFor(bare, spec.version);
        if (sub == nullptr) return ::testing::AssertionFailure() << "no table " << bare;
        if (resolve_loot_subtable(out, next.c_str(), writeVariant(bare.c_str(), *sub).c_str()) != 0)
            return ::testing::AssertionFailure() << "resolving " << next << " failed";
    }
    return ::testing::AssertionSuccess();
}

// Everything a roll produced, as text, so that a difference shows the stacks.
std::string describeRoll(const LootTable& t, const LootRoll& r) {
    // Truncation is part of the text, so two tables that fill the container differently count as
    // different.
    std::string out = r.truncated ? "truncated " : "";
    for (int32_t i = 0; i < r.stackCount; ++i) {
        const LootStack& s = r.stacks[i];
        // An item the table cannot name prints as a question mark instead of a null name being
        // used.
        const char* name = loot_item_name(t, s.item);
        out += std::string(name ? name : "?") + " x" + std::to_string(s.count);
        for (int32_t e = 0; e < s.enchantmentCount; ++e)
            out += " e" + std::to_string(s.enchantments[e].id) + "/" + std::to_string(s.enchantments[e].level);
        if (s.effectId >= 0) out += " fx" + std::to_string(s.effectId) + "/" + std::to_string(s.effectDuration);
        out += "; ";
    }
    return out;
}

// Scrambles a counter into a spread-out 64-bit value through multiply and shift-xor steps. Odd
// test indices therefore reach seeds far from the small ones.
uint64_t mixSeed(uint64_t i) {
    uint64_t z = i * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Rolls both tables with the same seeds; answers the first difference.
std::string firstDifference(const LootTable& a, const LootTable& b, int seeds) {
    for (int i = 0; i < seeds; ++i) {
        // Even indices use the small seeds 0, 1, 2 and so on, and odd indices use mixed seeds. For
        // example, i = 4 gives seed 2 and i = 5 gives mixSeed(5).
        const uint64_t seed = i % 2 ? mixSeed(uint64_t(i)) : uint64_t(i / 2);
        LootRoll ra, rb;
        set_loot_seed(a, &ra, seed);
        set_loot_seed(b, &rb, seed);
        generate_loot(a, &ra);
        generate_loot(b, &rb);
        const std::string da = describeRoll(a, ra), db = describeRoll(b, rb);
        if (da != db) return "seed " + std::to_string(seed) + ":\n  " + da + "\n  " + db;
        // Matching stacks are not enough. A table that uses a different number of draws but lands
        // on the same stacks still fails here, because the first word of the random state is
        // compared afterwards.
        if (ra.random.word0 != rb.random.word0) return "seed " + std::to_string(seed) + ": draws differ";
    }
    // An empty result means every seed agreed, which is what the callers compare against.
    return "";
}

// One band of one compiled family: its name, the first version it applies from, and a pointer to
// its variant inside the registry from builtin_loot_tables.
struct VariantCase {
    std::string name;
    int32_t firstVersion;
    const LootVariantSpec* spec;
};

// Lets gtest print a failing parameter as its name and version.
void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name << " from version " << c.firstVersion; }

// Every band of every family becomes its own case, so each version range of a table is checked
// separately.
std::vector<VariantCase> allVariants() {
    std::vector<VariantCase> out;
    for (const LootTableFamily& f : builtin_loot_tables().families())
        for (const LootVariantBand& b : f.bands) out.push_back(VariantCase{f.name, b.firstVersion, &b.variant});
    return out;
}

// Parameterised over each band listed by allVariants.
class CompiledTableRoundTrip : public testing::TestWithParam<VariantCase> {};

// Written as the game's JSON and read back, every compiled-in variant holds the
// same items and rolls the same stacks with the same draws.
TEST_P(CompiledTableRoundTrip, RollsTheSameStacks) {
    const VariantCase& c = GetParam();
    const LootTable* compiled = nullptr;
    // The compiled table is set up at the band's first version, so both sides describe the same
    // band.
    init_loot_table_name(&compiled, c.name.c_str(), c.firstVersion);
    ASSERT_NE(compiled, nullptr);
    JsonLootTable parsed;
    ASSERT_TRUE(loadWritten(c.name.c_str(), *c.spec, &parsed));
    // Item names, global ids, the own pool count and the total pool count must match before
    // rolling. Stack item indices can only be compared when the item lists line up.
    EXPECT_EQ(parsed.table.itemNames, compiled->itemNames);
    EXPECT_EQ(parsed.table.globalIds, compiled->globalIds);
    EXPECT_EQ(parsed.table.ownPoolCount, compiled->ownPoolCount);
    EXPECT_EQ(parsed.table.pools.size(), compiled->pools.size());
    // 3000 seeds, half small and half mixed, compare both the stacks and the random state after
    // each roll.
    EXPECT_EQ(firstDifference(*compiled, parsed.table, 3000), "");
}

// Each case name joins the family name and the band's first version, passed through case_name.
INSTANTIATE_TEST_SUITE_P(AllVariants, CompiledTableRoundTrip, testing::ValuesIn(allVariants()), [](const auto& info) {
    return qm::test::case_name(info.param.name + "_v" + std::to_string(info.param.firstVersion));
});

// ---- small tables ----

JsonLootTable parsed(const std::string& text, int32_t version = 26) {
    // Parses at version 26 unless told otherwise. A failure is recorded together with the text,
    // but whatever table was built is still returned.
    JsonLootTable t;
    EXPECT_EQ(parse_loot_table_json(text.c_str(), &t, version), 0) << text;
    return t;
}

// Draws and stacks of rolling a small table, for seeds whose bounded draws hit
// no rejection.
struct DrawCase {
    const char* name;
    const char* json;
    // The number of steps one roll advances the random state, counted by steps_between from the
    // state right after seeding.
    int steps;
    // The number of stacks one roll must yield.
    int stacks;
};

class JsonPoolDraws : public testing::TestWithParam<DrawCase> {};

TEST_P(JsonPoolDraws, StepsAndStacksOfOneRoll) {
    const JsonLootTable t = parsed(GetParam().json);
    // Each expected count must hold for all three seeds.
    for (uint64_t seed : {1ull, 77ull, 123456789ull}) {
        LootRoll roll;
        set_loot_seed(t.table, &roll, seed);
        // The state is captured after seeding, so the draws made by seeding itself are not
        // counted.
        const VersionedRandom before = roll.random;
        generate_loot(t.table, &roll);
        EXPECT_EQ(steps_between(before, roll.random), GetParam().steps) << seed;
        EXPECT_EQ(roll.stackCount, GetParam().stacks) << seed;
    }
}

// In the weight-0 case, four rolls each draw one ticket, giving 4 steps. All 4 stacks are apples,
// because the empty entry has no tickets to win.
INSTANTIATE_TEST_SUITE_P(
    Pools, JsonPoolDraws,
    testing::Values(
        DrawCase{"a table without pools rolls nothing", R"({"type":"minecraft:chest"})", 0, 0},
        DrawCase{"constant rolls draw no count",
                 R"({"pools":[{"rolls":3,"entries":[{"type":"minecraft:item","name":"minecraft:apple"}]}]})", 0, 3},
        DrawCase{"uniform rolls draw the count also when fixed",
                 R"({"pools":[{"rolls":{"type":"minecraft:uniform","min":2,"max":2},
                    "entries":[{"type":"minecraft:item","name":"minecraft:apple"}]}]})",
                 1, 2},
        DrawCase{"an entry of weight 0 still makes every roll draw a ticket",
                 R"({"pools":[{"rolls":4,"entries":[{"type":"minecraft:empty","weight":0},
                    {"type":"minecraft:item","name":"minecraft:apple"}]}]})",
                 4, 4},
        DrawCase{"a failing chance draws once and rolls nothing",
                 R"({"pools":[{"rolls":2,"conditions":[{"condition":"minecraft:random_chance","chance":0.0}],
                    "entries":[{"type":"minecraft:item","name":"minecraft:apple"}]}]})",
                 1, 0},
        DrawCase{"set_damage and the ominous amplifier skip one draw each",
                 R"({"pools":[{"rolls":1,"entries":[{"type":"minecraft:item","name":"minecraft:shield",
                    "functions":[{"function":"minecraft:set_damage"},
                                 {"function":"minecraft:set_ominous_bottle_amplifier"}]}]}]})",
                 2, 1},
        DrawCase{"functions the engine does not model draw nothing",
                 R"({"pools":[{"rolls":1,"entries":[{"type":"minecraft:item","name":"minecraft:map",
                    "functions":[{"function":"minecraft:exploration_map"},{"function":"minecraft:set_name"}]}]}]})",
                 0, 1},
        DrawCase{"a stew effect draws twice for a single choice",
                 R"({"pools":[{"rolls":1,"entries":[{"type":"minecraft:item","name":"minecraft:suspicious_stew",
                    "functions":[{"function":"minecraft:set_stew_effect","effects":[{"type":"minecraft:weakness",
                    "duration":{"type":"minecraft:uniform","min":6,"max":6}}]}]}]}]})",
                 2, 1}),
    [](const auto& info) { return qm::test::case_name(info.param.name); });

// With weights 0 and 3, the diamond holds no tickets. Every roll across 300 seeds must therefore
// yield a single bone.
TEST(JsonLootParser, WeightZeroIsNeverChosen) {
    const JsonLootTable t = parsed(R"({"pools":[{"rolls":1,"entries":[
        {"type":"minecraft:item","name":"minecraft:diamond","weight":0},
        {"type":"minecraft:item","name":"minecraft:bone","weight":3}]}]})");
    for (uint64_t seed = 0; seed < 300; ++seed) {
        LootRoll roll;
        set_loot_seed(t.table, &roll, seed);
        generate_loot(t.table, &roll);
        ASSERT_EQ(roll.stackCount, 1);
        ASSERT_STREQ(loot_item_name(t.table, roll.stacks[0].item), "minecraft:bone") << seed;
    }
}

// Two spellings of one table that must build the same behaviour.
struct SpellingCase {
    const char* name;
    const char* a;
    const char* b;
};

class SameTableTwoSpellings : public testing::TestWithParam<SpellingCase> {};

TEST_P(SameTableTwoSpellings, RollAlike) {
    const JsonLootTable a = parsed(GetParam().a);
    const JsonLootTable b = parsed(GetParam().b);
    // The first spelling must build at least one pool, so two empty tables cannot pass by
    // agreeing.
    ASSERT_GT(a.table.pools.size(), 0u);
    EXPECT_EQ(firstDifference(a.table, b.table, 400), "");
}

// Puts one entry in a pool that rolls 1 to 3 times, next to a bone of weight 2. The entry then
// competes for tickets and the roll count is drawn. The rolls object has no type member, and the
// parser must accept it. The argument must be a string literal for the concatenation to work.
#define ONE_ENTRY(entry) "{\"pools\":[{\"rolls\":{\"min\":1,\"max\":3},\"entries\":[" entry \
    ",{\"type\":\"minecraft:item\",\"name\":\"minecraft:bone\",\"weight\":2}]}]}"

// Each case pairs an alternative spelling with its plain form, and both must roll alike over 400
// seeds.
INSTANTIATE_TEST_SUITE_P(
    Spellings, SameTableTwoSpellings,
    testing::Values(
        SpellingCase{"a single function as an object or in a list",
                     ONE_ENTRY(R"({"type":"minecraft:item","name":"minecraft:book",
                        "functions":{"function":"minecraft:enchant_randomly"}})"),
                     ONE_ENTRY(R"({"type":"minecraft:item","name":"minecraft:book",
                        "functions":[{"function":"minecraft:enchant_randomly"}]})")},
        SpellingCase{"a missing weight counts 1",
                     ONE_ENTRY(R"({"type":"minecraft:item","name":"minecraft:apple"})"),
                     ONE_ENTRY(R"({"type":"minecraft:item","name":"minecraft:apple","weight":1})")},
        SpellingCase{"member names in any letter case",
                     R"({"POOLS":[{"Rolls":2,"Entries":[{"Type":"minecraft:item","Name":"minecraft:apple",
                        "Functions":[{"Function":"minecraft:set_count","Count":{"Min":1,"Max":5}}]},
                        {"type":"minecraft:empty"}]}]})",
                     R"({"pools":[{"rolls":2,"entries":[{"type":"minecraft:item","name":"minecraft:apple",
                        "functions":[{"function":"minecraft:set_count","count":{"min":1,"max":5}}]},
                        {"type":"minecraft:empty"}]}]})"},
        SpellingCase{"modifier in place of functions, type in place of function",
                     ONE_ENTRY(R"({"type":"minecraft:item","name":"minecraft:gold_ingot",
                        "modifier":[{"type":"minecraft:set_count","count":{"min":2,"max":7}}]})"),
                     ONE_ENTRY(R"({"type":"minecraft:item","name":"minecraft:gold_ingot",
                        "functions":[{"function":"minecraft:set_count","count":{"min":2,"max":7}}]})")},
        SpellingCase{"one enchantment as a name or a list of one",
                     ONE_ENTRY(R"({"type":"minecraft:item","name":"minecraft:book",
                        "functions":[{"function":"minecraft:enchant_randomly","options":"minecraft:soul_speed"}]})"),
                     ONE_ENTRY(R"({"type":"minecraft:item","name":"minecraft:book",
                        "functions":[{"function":"minecraft:enchant_randomly","enchantments":["minecraft:soul_speed"]}]})")}),
    [](const auto& info) { return qm::test::case_name(info.param.name); });

TEST(JsonLootParser, EnchantRandomlyWithoutOptionsFollowsTheVersion) {
    // The treasure member is present in this text, but the candidates must follow the version
    // alone.
    const std::string text = R"({"pools":[{"rolls":1,"entries":[{"type":"minecraft:item","name":"minecraft:book",
        "functions":[{"function":"minecraft:enchant_randomly","treasure":true}]}]}]})";
    const int32_t book = get_item_kind_from_name("minecraft:book");
    LootFunction all, tag;
    // The references are built for a book: init_enchant_randomly_all at version 30, and
    // init_enchant_randomly_tag with the in_enchanting_table tag at 31. The parsed function's
    // candidate ids must equal the reference for its version.
    init_enchant_randomly_all(&all, 30, book, 1);
    init_enchant_randomly_tag(&tag, 31, book, "#minecraft:in_enchanting_table", 1);
    auto ids = [](const LootFunction& f) {
        std::vector<int32_t> out;
        for (const EnchantChoice& c : f.candidates) out.push_back(c.id);
        return out;
    };
    const JsonLootTable at30 = parsed(text, 30);
    const JsonLootTable at31 = parsed(text, 31);
    EXPECT_EQ(ids(at30.table.pools[0].entries[0].functions[0]), ids(all));
    EXPECT_EQ(ids(at31.table.pools[0].entries[0].functions[0]), ids(tag));
    // Makes sure the two expectations cannot both pass only because the reference sets coincide.
    EXPECT_NE(ids(all), ids(tag));
}

TEST(JsonLootParser, DuplicateItemsAreKeptAndPointToTheFirst) {
    const JsonLootTable t = parsed(R"({"pools":[
        {"rolls":1,"entries":[{"type":"minecraft:item","name":"minecraft:bone"},
                              {"type":"minecraft:item","name":"minecraft:apple"}]},
        {"rolls":1,"entries":[{"type":"minecraft:item","name":"minecraft:bone","weight":2}]}]})");
    // Item names are not deduplicated, and the second bone gets a third slot of its own. Yet both
    // entries naming bone point at index 0, its first occurrence.
    EXPECT_EQ(t.table.itemNames, (std::vector<std::string>{"minecraft:bone", "minecraft:apple", "minecraft:bone"}));
    EXPECT_EQ(t.table.pools[0].entries[0].item, 0);
    EXPECT_EQ(t.table.pools[1].entries[0].item, 0);
    // Global ids are looked up per slot from the item registry by name.
    EXPECT_EQ(t.table.globalIds[0], item_name2global_id("minecraft:bone"));
}

TEST(JsonLootParser, FixedEnchantmentsAreApplied) {
    const JsonLootTable t = parsed(R"({"pools":[{"rolls":1,"entries":[{"type":"minecraft:item",
        "name":"minecraft:book","functions":[{"function":"minecraft:set_enchantments",
        "enchantments":{"minecraft:wind_burst":1}}]}]}]})");
    LootRoll roll;
    set_loot_seed(t.table, &roll, 5);
    generate_loot(t.table, &roll);
    ASSERT_EQ(roll.stackCount, 1);
    // The stack must carry exactly the one fixed enchantment, with its id looked up by name and
    // level 1.
    ASSERT_EQ(roll.stacks[0].enchantmentCount, 1);
    EXPECT_EQ(roll.stacks[0].enchantments[0].id, get_enchantment_from_name("minecraft:wind_burst"));
    EXPECT_EQ(roll.stacks[0].enchantments[0].level, 1);
}

TEST(JsonLootParser, HugeRollCountsStopAtAFullContainer) {
    // A roll count of 1e300 is accepted. Generation must stop once kMaxLootStacks stacks are
    // produced and flag the roll as truncated.
    const JsonLootTable t = parsed(R"({"pools":[{"rolls":1e300,"entries":[
        {"type":"minecraft:item","name":"minecraft:apple"}]}]})");
    LootRoll roll;
    set_loot_seed(t.table, &roll, 1);
    generate_loot(t.table, &roll);
    EXPECT_EQ(roll.stackCount, kMaxLootStacks);
    EXPECT_EQ(roll.truncated, 1);
}

// ---- subtables ----

const char* const kTwoSubtables = R"({"pools":[
    {"rolls":1,"entries":[{"type":"minecraft:loot_table","value":"minecraft:a","weight":3},
                          {"type":"minecraft:loot_table","value":"minecraft:b"},
                          {"type":"minecraft:item","name":"minecraft:bone"}]},
    {"rolls":1,"entries":[{"type":"minecraft:loot_table","value":"minecraft:a"}]}]})";
// kTwoSubtables names subtable a first, at weight 3 against b and a bone at weight 1, and names a
// again as the only entry of its second pool. Its subtable a rolls one apple.
const char* const kSubA = R"({"pools":[{"rolls":1,"entries":[{"type":"minecraft:item","name":"minecraft:apple"}]}]})";
// Subtable b rolls twice from bone and diamond, so it shares one item with the parent and brings
// one new item.
const char* const kSubB = R"({"pools":[{"rolls":2,"entries":[{"type":"minecraft:item","name":"minecraft:bone"},
    {"type":"minecraft:item","name":"minecraft:diamond"}]}]})";

TEST(JsonLootSubtables, NamesShareAnIndexInOrderOfFirstAppearance) {
    JsonLootTable t = parsed(kTwoSubtables);
    EXPECT_EQ(t.subtableNames, (std::vector<std::string>{"minecraft:a", "minecraft:b"}));
    // Pending subtable entries carry negative item indices: -2 for the first distinct name and -3
    // for the second. The repeat of a in the second pool reuses -2.
    EXPECT_EQ(t.table.pools[0].entries[0].item, -2);
    EXPECT_EQ(t.table.pools[0].entries[1].item, -3);
    EXPECT_EQ(t.table.pools[1].entries[0].item, -2);
    // Two distinct names are pending, and the next to resolve is the one that appeared first.
    ASSERT_EQ(unresolved_loot_subtables(t), 2);
    EXPECT_STREQ(next_unresolved_loot_subtable(t), "minecraft:a");
}

TEST(JsonLootSubtables, ResolvedInOrderTheyRollTheirPools) {
    JsonLootTable t = parsed(kTwoSubtables);
    // Resolution must follow the order of first appearance, a and then b.
    ASSERT_EQ(resolve_loot_subtable(&t, "minecraft:a", kSubA), 0);
    ASSERT_EQ(resolve_loot_subtable(&t, "minecraft:b", kSubB), 0);
    EXPECT_EQ(unresolved_loot_subtables(t), 0);
    EXPECT_EQ(next_unresolved_loot_subtable(t), nullptr);
    // After both resolve, the parent's item names are bone, apple and diamond. b's bone is not
    // added a second time.
    EXPECT_EQ(t.table.itemNames,
              (std::vector<std::string>{"minecraft:bone", "minecraft:apple", "minecraft:diamond"}));
    // The second pool always rolls subtable a, whose one item is an apple.
    for (uint64_t seed = 0; seed < 50; ++seed) {
        LootRoll roll;
        set_loot_seed(t.table, &roll, seed);
        generate_loot(t.table, &roll);
        // The last stack is checked because the second pool rolls after the first.
        ASSERT_GE(roll.stackCount, 1);
        EXPECT_STREQ(loot_item_name(t.table, roll.stacks[roll.stackCount - 1].item), "minecraft:apple");
    }
}

struct ResolveCase {
    const char* name;
    const char* parent;
    const char* subName;
    const char* subText;
    // Text that must appear somewhere in what the refused call prints to stderr.
    const char* message;
};

class JsonLootSubtableErrors : public testing::TestWithParam<ResolveCase> {};

TEST_P(JsonLootSubtableErrors, RefusedWithTheParentUnchanged) {
    JsonLootTable t = parsed(GetParam().parent);
    // A copy taken before the refused call. It shows that item names, pool count and pending
    // subtables are left unchanged.
    const JsonLootTable before = t;
    testing::internal::CaptureStderr();
    // Every case must return -1.
    EXPECT_EQ(resolve_loot_subtable(&t, GetParam().subName, GetParam().subText), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(GetParam().message), std::string::npos) << err;
    EXPECT_EQ(t.table.itemNames, before.table.itemNames);
    EXPECT_EQ(t.table.pools.size(), before.table.pools.size());
    EXPECT_EQ(unresolved_loot_subtables(t), unresolved_loot_subtables(before));
}

// The nested case offers kTwoSubtables as its own subtable, which names subtables itself. The
// nothing-left case resolves against a parent that names none.
INSTANTIATE_TEST_SUITE_P(
    Resolution, JsonLootSubtableErrors,
    testing::Values(
        ResolveCase{"out of order", kTwoSubtables, "minecraft:b", kSubB,
                    "../zadidiva/loot/loot_table_parser:905 - Incorrect subtable resolvement order.\n"
                    "All subtables must be resolved in order of appearance in the loot table:\n"
                    "Expected: minecraft:a\nGot: minecraft:b\n"},
        ResolveCase{"nothing left to resolve", kSubA, "minecraft:a", kSubA,
                    "../zadidiva/loot/loot_table_parser:881 - The loot table has no unresolved subtables\n"},
        ResolveCase{"a subtable that is not JSON", kTwoSubtables, "minecraft:a", "{\"pools\":[",
                    "../zadidiva/loot/loot_table_parser:888 - Could not parse subtable.\n"},
        ResolveCase{"a subtable with subtables of its own", kTwoSubtables, "minecraft:a", kTwoSubtables,
                    "../zadidiva/loot/loot_table_parser:895 - Doubly nested subtables are not supported.\n"}),
    [](const auto& info) { return qm::test::case_name(info.param.name); });

// ---- files ----

std::FILE* fileWith(const std::string& text) {
    // Writes the text to an anonymous temporary file, which is removed when closed. The result is
    // null if no such file can be made.
    std::FILE* f = std::tmpfile();
    if (f != nullptr) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fflush(f);  // left at its end: the loader reads from the start
    }
    return f;
}

TEST(JsonLootFiles, TablesAndSubtablesLoadFromStreams) {
    std::FILE* parent = fileWith(kTwoSubtables);
    std::FILE* a = fileWith(kSubA);
    std::FILE* b = fileWith(kSubB);
    // All three streams must exist before anything is loaded.
    ASSERT_TRUE(parent && a && b);
    JsonLootTable t;
    // Streams go through the same steps as text: the parent at version 26, then a and b in their
    // order of first appearance.
    EXPECT_EQ(load_loot_table_file(parent, &t, 26), 0);
    EXPECT_EQ(resolve_loot_subtable_file(&t, "minecraft:a", a), 0);
    EXPECT_EQ(resolve_loot_subtable_file(&t, "minecraft:b", b), 0);
    // Both resolved subtables end up stored in the table's subtables.
    EXPECT_EQ(t.table.subtables.size(), 2u);
    std::fclose(parent);
    std::fclose(a);
    std::fclose(b);
}

TEST(JsonLootFiles, AMissingStreamIsReported) {
    // t still has pending subtables, so the null stream is the only reason the resolution can be
    // refused.
    JsonLootTable t = parsed(kTwoSubtables);
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_loot_table_file(nullptr, &t, 26), -1);
    EXPECT_EQ(resolve_loot_subtable_file(&t, "minecraft:a", nullptr), -1);
    // Both refusals print the same single line each. The whole captured text is compared, so
    // nothing else may be printed.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "../zadidiva/loot/loot_table_parser:732 - Failed to read loot table file.\n"
              "../zadidiva/loot/loot_table_parser:959 - Failed to read loot table file.\n");
}

// ---- refused tables ----

struct RefusalCase {
    const char* name;
    std::string json;
    const char* message;  // "" when nothing is printed
};

// Prints only the case name, because one case's JSON is 200000 characters long.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

class JsonLootRefusals : public testing::TestWithParam<RefusalCase> {};

TEST_P(JsonLootRefusals, FailWithTheirMessageAndAnEmptyTable) {
    // Starts from a table that already holds a pool, so the test shows that a refusal empties it
    // instead of keeping the earlier content.
    JsonLootTable t = parsed(R"({"pools":[{"rolls":1,"entries":[{"type":"minecraft:empty"}]}]})");
    testing::internal::CaptureStderr();
    EXPECT_EQ(parse_loot_table_json(GetParam().json.c_str(), &t, 26), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    // An empty message means the refusal must be silent, as for text that is not readable JSON at
    // all.
    if (*GetParam().message == '\0') {
        EXPECT_EQ(err, "");
    } else {
        EXPECT_NE(err.find(GetParam().message), std::string::npos) << err;
    }
    // No backslash may reach stderr, so member names appear with plain quotes and no escape
    // characters.
    EXPECT_EQ(err.find('\\'), std::string::npos) << err;
    EXPECT_TRUE(t.table.pools.empty());
    EXPECT_TRUE(t.table.itemNames.empty());
    EXPECT_TRUE(t.subtableNames.empty());
}

// Wraps entries in a single pool that rolls once.
std::string withEntries(const std::string& entries) {
    return R"({"pools":[{"rolls":1,"entries":[)" + entries + "]}]}";
}

// Wraps a function list in a book item entry.
std::string withFunction(const std::string& function) {
    return withEntries(R"({"type":"minecraft:item","name":"minecraft:book","functions":[)" + function + "]}");
}

// Builds nine distinct subtable names, t0 to t8, one more than the eight the parser allows.
std::string nineSubtables() {
    std::string entries;
    for (int i = 0; i < 9; ++i) {
        if (i) entries += ",";
        entries += R"({"type":"minecraft:loot_table","value":"minecraft:t)" + std::to_string(i) + "\"}";
    }
    return withEntries(entries);
}

// The weight 1e12 is far above the 1048576 tickets a pool may hold. The count range from
// -2147483648 to 2147483647 spans 4294967296 values, more than a 32-bit count can hold. The
// nesting case of 100000 brackets must be refused without a message.
INSTANTIATE_TEST_SUITE_P(
    Hostile, JsonLootRefusals,
    testing::Values(
        RefusalCase{"truncated text", R"({"pools":[{"rolls":1,"entries":[{"type":"minec)", ""},
        RefusalCase{"empty text", "", ""},
        RefusalCase{"nesting deeper than the reader follows", std::string(100000, '[') + std::string(100000, ']'), ""},
        RefusalCase{"a table that is a list", R"([{"pools":[]}])",
                    "../zadidiva/loot/loot_table_parser:300 - A loot table must be a JSON object.\n"},
        RefusalCase{"pools that are an object", R"({"pools":{"rolls":1}})",
                    "../zadidiva/loot/loot_table_parser:320 - Loot table member \"pools\" must be an array.\n"},
        RefusalCase{"a weight that is text", withEntries(R"({"type":"minecraft:empty","weight":"5"})"),
                    "Loot table member \"weight\" must be a number."},
        RefusalCase{"a negative weight", withEntries(R"({"type":"minecraft:empty","weight":-1})"),
                    "../zadidiva/loot/loot_table_parser:410 - A loot entry weight must not be negative.\n"},
        RefusalCase{"weights too large to hold tickets for",
                    withEntries(R"({"type":"minecraft:empty","weight":1e12})"),
                    "The weights of a loot pool add up to more than 1048576."},
        RefusalCase{"more than eight subtables", nineSubtables(),
                    "../zadidiva/loot/loot_table_parser:450 - A loot table may name at most 8 subtables.\n"},
        RefusalCase{"a pool without entries", R"({"pools":[{"rolls":1,"entries":[]}]})",
                    "A loot pool must have entries."},
        RefusalCase{"a pool with rolls as text",
                    R"({"pools":[{"rolls":"2","entries":[{"type":"minecraft:empty"}]}]})",
                    "Loot table member \"rolls\" must be a number or an object."},
        RefusalCase{"an entry without a type", withEntries(R"({"name":"minecraft:apple"})"),
                    "Loot table member \"type\" must be a string."},
        RefusalCase{"an item name that is a number", withEntries(R"({"type":"minecraft:item","name":7})"),
                    "Loot table member \"name\" must be a string."},
        RefusalCase{"a subtable name that is a number", withEntries(R"({"type":"minecraft:loot_table","value":7})"),
                    "Loot table member \"value\" must be a string."},
        RefusalCase{"functions given as text",
                    withEntries(R"({"type":"minecraft:item","name":"minecraft:apple","functions":"set_count"})"),
                    "Loot table member \"functions\" must be an object or an array."},
        RefusalCase{"a count range too wide to draw",
                    withFunction(R"({"function":"minecraft:set_count","count":{"min":-2147483648,"max":2147483647}})"),
                    "../zadidiva/loot/loot_table_parser:430 - The range of set_count is too wide.\n"},
        RefusalCase{"a count without its maximum",
                    withFunction(R"({"function":"minecraft:set_count","count":{"min":1}})"),
                    "Loot table member \"max\" must be a number."},
        RefusalCase{"enchanting levels in the billions",
                    withFunction(R"({"function":"minecraft:enchant_with_levels","levels":1e9})"),
                    "Enchanting levels must lie between -1000 and 1000."},
        RefusalCase{"a stew effect lasting longer than ticks can count",
                    withFunction(R"({"function":"minecraft:set_stew_effect","effects":[{"type":"minecraft:poison",
                        "duration":{"type":"minecraft:uniform","min":1,"max":2000000000}}]})"),
                    "A stew effect duration is too long."},
        RefusalCase{"stew effects that are not a list",
                    withFunction(R"({"function":"minecraft:set_stew_effect","effects":{}})"), "effects must be array\n"},
        RefusalCase{"a stew effect of a fixed duration",
                    withFunction(R"({"function":"minecraft:set_stew_effect","effects":[{"type":"minecraft:poison",
                        "duration":{"type":"minecraft:constant","value":4}}]})"),
                    "unexpected duration type 'minecraft:constant'\n"},
        RefusalCase{"an unknown potion", withFunction(R"({"function":"minecraft:set_potion","id":"minecraft:luck_x"})"),
                    "Unknown potion in set_potion."},
        RefusalCase{"an unknown fixed enchantment",
                    withFunction(R"({"function":"minecraft:set_enchantments","enchantments":{"minecraft:nope":1}})"),
                    "Unknown enchantment minecraft:nope in set_enchantments."},
        RefusalCase{"a condition other than random chance",
                    R"({"pools":[{"rolls":1,"conditions":[{"condition":"minecraft:killed_by_player"}],
                        "entries":[{"type":"minecraft:empty"}]}]})",
                    "../zadidiva/loot/loot_table_parser:380 - unsupported loot item condition\n"
                    "condition_string: minecraft:killed_by_player\n"},
        RefusalCase{"a chance that is text",
                    R"({"pools":[{"rolls":1,"conditions":[{"condition":"minecraft:random_chance","chance":"0.5"}],
                        "entries":[{"type":"minecraft:empty"}]}]})",
                    "Loot table member \"chance\" must be a number."}),
    [](const auto& info) { return qm::test::case_name(info.param.name); });

// Every prefix of a real table is either refused or a table; none crashes.
TEST(JsonLootParser, EveryTruncationOfARealTableIsHandled) {
    // The version-31 shipwreck_supply table, written as JSON. variantFor must find it, because the
    // result is dereferenced.
    const std::string text = writeVariant("chests/shipwreck_supply", *variantFor("chests/shipwreck_supply", 31));
    int accepted = 0;
    // Refused prefixes print messages. They are captured to keep them out of the test output and
    // are then thrown away.
    testing::internal::CaptureStderr();
    // n stops one short of the full size, so every proper prefix is tried, including the empty
    // one.
    for (size_t n = 0; n < text.size(); ++n) {
        JsonLootTable t;
        const std::string prefix = text.substr(0, n);
        if (parse_loot_table_json(prefix.c_str(), &t, 31) == 0) ++accepted;
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(accepted, 0);  // only the closing brace makes it a table
    JsonLootTable whole;
    // The full text must still parse, so a zero count of accepted prefixes cannot come from the
    // table itself being refused.
    EXPECT_EQ(parse_loot_table_json(text.c_str(), &whole, 31), 0);
}

}  // namespace
