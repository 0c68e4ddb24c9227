/*
 * Tests the item search from request to hits. bind_find_query turns request JSON, given either as
 * an object or as a five-element array, into a FindQuery or an error string. build_item_matcher
 * refuses a query with nothing to look for, normalises ids and the name, and fixes the hit limit.
 * The match_item_* calls then walk stacks and record ItemHits on that same matcher, together with
 * the path of enclosing containers. Because hits and the truncated flag build up across calls, the
 * limit tests feed stacks one at a time to a single matcher.
 */
#include "markers/item_match.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marker_test_support.h"

namespace qm {
namespace {

using nlohmann::json;
using namespace test;

// ---- binding the query ----

struct BindCase {
    const char* name;
    const char* json;
    const char* error;  // null: binds
};
// Prints only the case name in gtest output, so a failing parameter is identified without dumping
// its fields.
void PrintTo(const BindCase& c, std::ostream* os) { *os << c.name; }

class QueryBinding : public ::testing::TestWithParam<BindCase> {};

TEST_P(QueryBinding, BindsOrNamesTheFault) {
    const BindCase& c = GetParam();
    auto r = bind_find_query(json::parse(c.json));
    if (c.error) {
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error(), c.error);
    } else {
        EXPECT_TRUE(r.ok()) << r.error();
    }
}

// The expected errors must match exactly. The rows show that unknown keys such as "extra" are
// ignored and that null counts as absent for the optional fields. A missing enchantments is
// reported before a missing onlyEnchanted. The array form needs exactly five elements, and each
// requirement is either a two-element array or an object with id and minLevel, whose level must
// fit in an i32.
INSTANTIATE_TEST_SUITE_P(
    Cases, QueryBinding,
    ::testing::Values(
        BindCase{"ObjectWithOnlyTheRequiredKeys", R"({"enchantments":[],"onlyEnchanted":false})", nullptr},
        BindCase{"NullsCountAsAbsent",
                 R"({"item":null,"name":null,"limit":null,"enchantments":[],"onlyEnchanted":true,"extra":1})",
                 nullptr},
        BindCase{"ArrayForm", R"(["elytra",null,[["mending",1],{"id":"unbreaking","minLevel":3}],false,null])",
                 nullptr},
        BindCase{"MissingEnchantmentsFirst", R"({"item":"x"})", "missing field `enchantments`"},
        BindCase{"MissingOnlyEnchanted", R"({"enchantments":[]})", "missing field `onlyEnchanted`"},
        BindCase{"NegativeLimit", R"({"enchantments":[],"onlyEnchanted":false,"limit":-1})",
                 "invalid value: integer `-1`, expected u64"},
        BindCase{"FractionalLimit", R"({"enchantments":[],"onlyEnchanted":false,"limit":2.0})",
                 "invalid type: floating point `2.0`, expected u64"},
        BindCase{"ItemNotAString", R"({"item":5,"enchantments":[],"onlyEnchanted":false})",
                 "invalid type: integer `5`, expected a string"},
        BindCase{"OnlyEnchantedNotABoolean", R"({"enchantments":[],"onlyEnchanted":"yes"})",
                 "invalid type: string \"yes\", expected a boolean"},
        BindCase{"NotARecord", R"("elytra")", "invalid type: string \"elytra\", expected struct FindQuery"},
        BindCase{"ArrayTooShort", R"(["elytra",null,[]])", "invalid length 3, expected struct FindQuery with 5 elements"},
        BindCase{"ArrayTooLong", R"([null,null,[],false,null,1])", "invalid length 6, expected fewer elements in array"},
        BindCase{"RequirementWithoutLevel", R"({"enchantments":[{"id":"mending"}],"onlyEnchanted":false})",
                 "missing field `minLevel`"},
        BindCase{"RequirementLevelOutOfRange",
                 R"({"enchantments":[{"id":"mending","minLevel":2147483648}],"onlyEnchanted":false})",
                 "invalid value: integer `2147483648`, expected i32"},
        BindCase{"RequirementArrayTooShort", R"({"enchantments":[["mending"]],"onlyEnchanted":false})",
                 "invalid length 1, expected struct EnchantRequirement with 2 elements"},
        BindCase{"RequirementArrayTooLong", R"({"enchantments":[["mending",1,2]],"onlyEnchanted":false})",
                 "invalid length 3, expected fewer elements in array"},
        BindCase{"RequirementNotARecord", R"({"enchantments":[7],"onlyEnchanted":false})",
                 "invalid type: integer `7`, expected struct EnchantRequirement"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QueryBinding, DeeplyNestedValuesAreRefusedWithoutRecursing) {
    // The outer bracket is the enchantments list, and its first element is read as a requirement
    // in array form. That requirement's first element should be the id string. Binding therefore
    // has to stop at the third level with "expected a string" rather than walk all 100000 levels.
    std::string deep = R"({"onlyEnchanted":false,"enchantments":)";
    for (int i = 0; i < 100000; ++i) deep += '[';
    for (int i = 0; i < 100000; ++i) deep += ']';
    deep += '}';
    auto r = bind_find_query(json::parse(deep));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), "invalid type: sequence, expected a string");
}

TEST(QueryBinding, ReadsEveryField) {
    auto r = bind_find_query(json::parse(
        R"({"item":"minecraft:elytra","name":" Wings ","enchantments":[{"id":"mending","minLevel":1}],
            "onlyEnchanted":true,"limit":7})"));
    ASSERT_TRUE(r.ok()) << r.error();
    // Binding keeps the values as given: the minecraft: prefix and the spaces around the name stay
    // until the matcher is built.
    EXPECT_EQ(r.value(), (FindQuery{"minecraft:elytra", " Wings ", {{"mending", 1}}, true, 7}));
}

// ---- preparing the matcher ----

struct MatcherCase {
    const char* name;
    FindQuery query;
    std::uint64_t limit;  // 0: refused
};
void PrintTo(const MatcherCase& c, std::ostream* os) { *os << c.name; }

class MatcherPreparation : public ::testing::TestWithParam<MatcherCase> {};

TEST_P(MatcherPreparation, LimitsAndRefusal) {
    const MatcherCase& c = GetParam();
    // Expected limits: an absent limit gives 2000, a limit of 0 gives 1, and limits above 20000
    // are capped at 20000. A name made only of spaces, a tab and an ideographic space counts as
    // nothing, so that query is refused, while an empty item id is still a criterion.
    auto m = build_item_matcher(c.query);
    if (c.limit == 0) {
        ASSERT_FALSE(m.ok());
        EXPECT_EQ(m.error(), "Choose an item, an enchantment or a name to search for");
        return;
    }
    ASSERT_TRUE(m.ok()) << m.error();
    EXPECT_EQ(m->limit, c.limit);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatcherPreparation,
    ::testing::Values(MatcherCase{"NothingToLookFor", FindQuery{}, 0},
                      MatcherCase{"OnlyBlankName", FindQuery{std::nullopt, " \t\u3000", {}, false, {}}, 0},
                      MatcherCase{"EmptyItemIsACriterion", FindQuery{"", std::nullopt, {}, false, {}}, 2000},
                      MatcherCase{"OnlyEnchanted", FindQuery{std::nullopt, std::nullopt, {}, true, {}}, 2000},
                      MatcherCase{"Requirement", FindQuery{std::nullopt, std::nullopt, {{"mending", 0}}, false, {}}, 2000},
                      MatcherCase{"LimitZeroAllowsOne", FindQuery{"x", std::nullopt, {}, false, 0}, 1},
                      MatcherCase{"LimitKept", FindQuery{"x", std::nullopt, {}, false, 20000}, 20000},
                      MatcherCase{"LimitCapped", FindQuery{"x", std::nullopt, {}, false, 1000000}, 20000}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the lower-case "minecraft:" prefix is stripped, from the item id and from each requirement
// id, so "Minecraft:x" stays as it is. The name is trimmed and lower-cased to form the needle.
TEST(MatcherPreparation, NormalisesIdsAndName) {
    auto m = build_item_matcher(
        FindQuery{"minecraft:elytra", "  Old SWORD\t", {{"minecraft:sharpness", 2}, {"Minecraft:x", 1}}, false, {}});
    ASSERT_TRUE(m.ok());
    EXPECT_EQ(m->item_id, "elytra");
    EXPECT_EQ(m->needle, "old sword");
    EXPECT_EQ(m->requirements, (std::vector<EnchantRequirement>{{"sharpness", 2}, {"Minecraft:x", 1}}));
}

TEST(LowerCase, FollowsUnicode) {
    EXPECT_EQ(lower_case("SWORDFISH"), "swordfish");
    EXPECT_EQ(lower_case("ÄRGER Ωμέγα ДОМ"), "ärger ωμέγα дом");
    EXPECT_EQ(lower_case("İ"), "i\u0307");
    EXPECT_EQ(lower_case("ΟΔΟΣ Σ"), "οδος σ");
}

// ---- matching stacks ----

NbtValue item(const std::string& id, int count = 1) { return C({{"id", S(id)}, {"Count", B(static_cast<std::int8_t>(count))}}); }

NbtValue named(NbtValue it, const std::string& name) {
    // Puts a tag holding display.Name as a JSON text component. Because enchanted also puts "tag",
    // the two helpers are never combined on one stack.
    put(it, "tag", C({{"display", C({{"Name", S(R"({"text":")" + name + R"("})")}})}}));
    return it;
}

NbtValue enchanted(NbtValue it, std::vector<std::pair<std::string, int>> list) {
    std::vector<NbtValue> entries;
    // Each level is stored as a Short, as in the older item layout.
    for (auto& [id, lvl] : list) entries.push_back(C({{"id", S(id)}, {"lvl", Sh(static_cast<std::int16_t>(lvl))}}));
    put(it, "tag", C({{"Enchantments", Lst(entries)}}));
    return it;
}

// A shulker box item in the older layout holding `items`.
NbtValue box(const std::string& id, std::vector<NbtValue> items, const std::string& name = "") {
    // The contents go under tag.BlockEntityTag.Items. An empty name leaves display out, so the box
    // has no custom name.
    NbtValue b = item(id);
    NbtValue tag = C({{"BlockEntityTag", C({{"Items", Lst(std::move(items))}})}});
    if (!name.empty()) put(tag, "display", C({{"Name", S(name)}}));
    put(b, "tag", tag);
    return b;
}

// The part of an ItemHit that the table compares: the stack id without namespace, and the ids of
// the boxes it was found in, outermost first.
struct Found {
    std::string id;
    std::vector<std::string> path;
    bool operator==(const Found&) const = default;
};

void PrintTo(const Found& f, std::ostream* os) {
    *os << f.id << " [";
    for (const auto& p : f.path) *os << p << " ";
    *os << "]";
}

struct StackCase {
    const char* name;
    FindQuery query;
    NbtValue stack;
    std::vector<Found> expected;
};
void PrintTo(const StackCase& c, std::ostream* os) { *os << c.name; }

class StackMatching : public ::testing::TestWithParam<StackCase> {};

TEST_P(StackMatching, FindsTheMatchingStacksWithTheirContainers) {
    const StackCase& c = GetParam();
    auto m = build_item_matcher(c.query);
    ASSERT_TRUE(m.ok());
    // The context is only copied into the hits; the table rows check ids and paths alone.
    HitContext ctx{"block", "chest", "overworld", std::nullopt, BlockPosition{1, 2, 3}, std::nullopt};
    match_item_value(*m, c.stack, ctx);
    std::vector<Found> found;
    for (const ItemHit& h : m->hits) found.push_back({h.id, h.path});
    EXPECT_EQ(found, c.expected);
    // No table row comes near the default limit of 2000, so truncation must stay off.
    EXPECT_FALSE(m->truncated);
}

FindQuery by_item(const char* id) { return FindQuery{id, std::nullopt, {}, false, {}}; }
FindQuery by_name(const char* name) { return FindQuery{std::nullopt, name, {}, false, {}}; }
FindQuery by_enchantments(std::vector<EnchantRequirement> reqs, bool only = false) {
    return FindQuery{std::nullopt, std::nullopt, std::move(reqs), only, {}};
}

// Ids compare case-sensitively once a lower-case minecraft: prefix is stripped. An empty id
// matches nothing, even inside a box. A name matches as a case-insensitive piece of the custom
// name. Each requirement needs the enchantment at or above its level, and any entry with that id
// can satisfy it. Hits appear in walk order, the box before its contents.
INSTANTIATE_TEST_SUITE_P(
    Cases, StackMatching,
    ::testing::Values(
        StackCase{"IdWithNamespace", by_item("minecraft:diamond_sword"), item("minecraft:diamond_sword"),
                  {{"diamond_sword", {}}}},
        StackCase{"IdWithoutNamespace", by_item("diamond_sword"), item("minecraft:diamond_sword"),
                  {{"diamond_sword", {}}}},
        StackCase{"IdCaseCounts", by_item("DIAMOND_SWORD"), item("minecraft:diamond_sword"), {}},
        StackCase{"NamespaceCaseCounts", by_item("Minecraft:diamond_sword"), item("minecraft:diamond_sword"), {}},
        StackCase{"OtherNamespaceKept", by_item("mod:gear"), item("mod:gear"), {{"mod:gear", {}}}},
        StackCase{"EmptyItemMatchesNothing", by_item(""), box("minecraft:shulker_box", {item("stone")}), {}},
        StackCase{"NamePieceAnyCase", by_name("  sword "), named(item("iron_sword"), "Old SWORD"),
                  {{"iron_sword", {}}}},
        StackCase{"NameNeedsACustomName", by_name("sword"), item("iron_sword"), {}},
        StackCase{"LevelAtLeast", by_enchantments({{"minecraft:sharpness", 4}}),
                  enchanted(item("iron_sword"), {{"minecraft:sharpness", 5}}), {{"iron_sword", {}}}},
        StackCase{"LevelTooLow", by_enchantments({{"sharpness", 5}}),
                  enchanted(item("iron_sword"), {{"minecraft:sharpness", 4}}), {}},
        StackCase{"LaterEntryOfTheSameIdCounts", by_enchantments({{"sharpness", 5}}),
                  enchanted(item("iron_sword"), {{"sharpness", 1}, {"sharpness", 5}}), {{"iron_sword", {}}}},
        StackCase{"EveryRequirementNeeded", by_enchantments({{"sharpness", 1}, {"mending", 1}}),
                  enchanted(item("iron_sword"), {{"sharpness", 5}}), {}},
        StackCase{"LevelZeroStillNeedsTheEnchantment", by_enchantments({{"mending", 0}}), item("iron_sword"), {}},
        StackCase{"NegativeLevelMetByLevelZero", by_enchantments({{"mending", -3}}),
                  enchanted(item("iron_sword"), {{"mending", 0}}), {{"iron_sword", {}}}},
        StackCase{"OnlyEnchanted", by_enchantments({}, true),
                  box("minecraft:shulker_box", {item("stone"), enchanted(item("bow"), {{"power", 1}})}),
                  {{"bow", {"shulker_box"}}}},
        StackCase{"BoxAndItsContents", by_name("loot"),
                  box("minecraft:shulker_box",
                      {named(item("diamond"), "Loot A"), item("dirt"), named(item("emerald"), "more loot")},
                      "Loot box"),
                  {{"shulker_box", {}}, {"diamond", {"shulker_box"}}, {"emerald", {"shulker_box"}}}},
        StackCase{"BoxesInBoxes", by_item("elytra"),
                  box("minecraft:shulker_box",
                      {item("elytra"), box("minecraft:red_shulker_box", {item("elytra")}), item("elytra")}),
                  {{"elytra", {"shulker_box"}},
                   {"elytra", {"shulker_box", "red_shulker_box"}},
                   {"elytra", {"shulker_box"}}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StackMatching, HitCarriesTheStackAndItsHolder) {
    auto m = build_item_matcher(by_item("elytra"));
    ASSERT_TRUE(m.ok());
    HitContext ctx{"player", "inventory", "nether", "Alex", BlockPosition{-1, 64, 7}, 1700000000};
    // A stack in the newer layout: a lower-case Int count, and components with a JSON-string
    // custom_name and an enchantments.levels map.
    NbtValue newer = C({{"id", S("minecraft:elytra")},
                        {"count", I(1)},
                        {"components", C({{"minecraft:custom_name", S(R"("Wings")")},
                                          {"minecraft:enchantments", C({{"levels", C({{"minecraft:mending", I(1)}})}})}})}});
    match_item_value(*m, newer, ctx);
    ASSERT_EQ(m->hits.size(), 1u);
    // The hit JSON gives the stack's id, count, enchantments and plain-text name, followed by the
    // context. The path key is left out when the stack was matched directly.
    EXPECT_EQ(item_hit_json(m->hits[0]).dump(),
              R"({"id":"elytra","count":1,"enchantments":[{"id":"mending","level":1}],"customName":"Wings",)"
              R"("place":"player","holder":"inventory","dimension":"nether","x":-1,"y":64,"z":7,"owner":"Alex",)"
              R"("asOf":1700000000})");
    // Context fields left as nullopt are omitted from the JSON. A stack found inside a box carries
    // the path ["shulker_box"].
    HitContext bare{"block", "chest", std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    auto b = build_item_matcher(by_item("dirt"));
    match_item_value(*b, box("shulker_box", {item("dirt", 3)}), bare);
    ASSERT_EQ(b->hits.size(), 1u);
    EXPECT_EQ(item_hit_json(b->hits[0]).dump(),
              R"({"id":"dirt","count":3,"place":"block","holder":"chest","path":["shulker_box"]})");
}

TEST(StackMatching, ValuesThatAreNoItemsAreSkipped) {
    auto m = build_item_matcher(by_item("stone"));
    // Of the Items entries, a String, a compound without id and the bare id "minecraft:" do not
    // match; only the last stone is a hit.
    NbtValue holder = C({{"Items", Lst({S("stone"), C({{"Count", B(1)}}), item("minecraft:"), item("stone")})},
                         {"Item", Lst({item("stone")})},
                         {"Book", item("stone")}});
    HitContext ctx{"block", "lectern", "overworld", std::nullopt, std::nullopt, std::nullopt};
    match_item_list(*m, holder, "Items", ctx);
    match_item_list(*m, holder, "Book", ctx);  // not a List
    match_item_at(*m, holder, "Item", ctx);    // not a Compound
    match_item_at(*m, holder, "Book", ctx);
    // One hit comes from the last Items entry and the other from the Book compound.
    EXPECT_EQ(m->hits.size(), 2u);
}

// ---- the limit ----

struct LimitCase {
    const char* name;
    std::uint64_t limit;
    int stacks;  // matching stacks offered one after another
    std::size_t hits;
    bool truncated;
};
void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class HitLimit : public ::testing::TestWithParam<LimitCase> {};

TEST_P(HitLimit, TruncatedExactlyWhenMoreMatched) {
    const LimitCase& c = GetParam();
    auto m = build_item_matcher(FindQuery{"dirt", std::nullopt, {}, false, c.limit});
    HitContext ctx{"block", "chest", "overworld", std::nullopt, std::nullopt, std::nullopt};
    // Every offered stack matches, so the limit alone decides how many hits are kept.
    for (int i = 0; i < c.stacks; ++i) match_item_value(*m, item("dirt"), ctx);
    EXPECT_EQ(m->hits.size(), c.hits);
    EXPECT_EQ(m->truncated, c.truncated);
}

// A limit of 0 still keeps one hit. truncated becomes true only when a matching stack arrives
// after the list is full, so exactly the limit stays untruncated.
INSTANTIATE_TEST_SUITE_P(Cases, HitLimit,
                         ::testing::Values(LimitCase{"ExactlyTheLimit", 3, 3, 3, false},
                                           LimitCase{"OneMore", 3, 4, 3, true},
                                           LimitCase{"ZeroAllowsOne", 0, 2, 1, true},
                                           LimitCase{"AbsentAllowsTwoThousand", 2000, 2001, 2000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HitLimit, FullAtAContainerLeavesItClosed) {
    // A limit of 1, with "x" as the name needle matched by both the dirt and the box.
    auto m = build_item_matcher(FindQuery{std::nullopt, "x", {}, false, 1});
    HitContext ctx{"block", "chest", "overworld", std::nullopt, std::nullopt, std::nullopt};
    match_item_value(*m, named(item("dirt"), "x"), ctx);
    // The box matches too, so the list is full at the box: its contents are never examined.
    match_item_value(*m, box("shulker_box", {named(item("dirt"), "x")}, "x"), ctx);
    ASSERT_EQ(m->hits.size(), 1u);
    EXPECT_TRUE(m->truncated);
    // The single hit is the loose dirt, found directly with an empty path.
    EXPECT_TRUE(m->hits[0].path.empty());
}

}  // namespace
}  // namespace qm
