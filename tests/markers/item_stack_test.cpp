/*
 * Checks how item stacks, custom names and text components are read from hand-built NBT values.
 * Each item compound goes through read_item_stack with zeroes for its last two arguments. The
 * optional result is then checked field by field, or as the exact compact dump of item_stack_json.
 * Table tests pair a description with an input and an expected output, and stream the description
 * into each assertion so a failing case can be told from the others. The nesting tests build
 * shulker boxes and bundles to check the depth limit, the 1024-entry cap shared across sources,
 * and how entries without a slot are numbered.
 */
#include <gtest/gtest.h>

#include "markers/item_stack.h"
#include "marker_test_support.h"

namespace qm {
namespace {

using namespace qm::test;

// In the older layout, Count, Slot and tag hold the data. The expected dump shows both ids with
// their namespace stripped, lvl read into level, and a display Name stored as JSON text reduced to
// its text. Since the dump is compared as one string, the key order slot, id, count, enchantments,
// customName is part of what is checked.
TEST(ItemStack, OlderLayoutWithSlotCountEnchantmentsAndName) {
    NbtValue item = C({{"id", S("minecraft:diamond_sword")},
                       {"Count", B(1)},
                       {"Slot", B(3)},
                       {"tag", C({{"Enchantments", Lst({C({{"id", S("minecraft:sharpness")}, {"lvl", Sh(5)}})})},
                                  {"display", C({{"Name", S(R"({"text":"Blade"})")}})}})}});
    auto s = read_item_stack(item, 0, 0);
    ASSERT_TRUE(s);
    EXPECT_EQ(item_stack_json(*s).dump(),
              R"({"slot":3,"id":"diamond_sword","count":1,"enchantments":[{"id":"sharpness","level":5}],)"
              R"("customName":"Blade"})");
}

// Runs once with the id-to-level map wrapped under levels beside show_in_tooltip, and once with
// the map as the component itself; both must give the same list. Unbreaking is stored before
// mending but expected after it, so the list comes out sorted by id rather than in stored order.
TEST(ItemStack, NewerLayoutSortsEnchantmentsOfBothComponentForms) {
    for (bool nested_levels : {true, false}) {
        NbtValue levels = C({{"minecraft:unbreaking", I(3)}, {"minecraft:mending", I(1)}});
        NbtValue comp = nested_levels ? C({{"levels", levels}, {"show_in_tooltip", B(1)}}) : levels;
        NbtValue book = C({{"id", S("minecraft:enchanted_book")},
                           {"count", I(1)},
                           {"components", C({{"minecraft:stored_enchantments", comp}})}});
        auto s = read_item_stack(book, 0, 0);
        ASSERT_TRUE(s);
        ASSERT_TRUE(s->enchantments);
        // The streamed flag tells which of the two component forms failed.
        EXPECT_EQ(*s->enchantments, (std::vector<EnchantmentLevel>{{"mending", 1}, {"unbreaking", 3}}))
            << nested_levels;
    }
}

// An expected json of "" means read_item_stack must return nothing. A short id of 1 becomes stone,
// but an int id of 4000 is refused. A bare namespace is refused, while air is kept. A long Count
// is ignored, so the count falls back to 1. A negative byte Slot keeps its sign. Lower-case count
// wins over Count even when it is zero. potion comes from potion_contents first and from
// tag.Potion only when the component has no potion key; an arrow gets none either way.
TEST(ItemStack, IdsCountsSlotsAndPotionsAsATable) {
    struct Case {
        const char* what;
        NbtValue item;
        const char* json;  // "" for no item
    };
    const Case cases[] = {
        {"no id", C({{"Count", B(1)}}), ""},
        {"id of another tag", C({{"id", Lg(1)}}), ""},
        {"numeric id of worlds before 1.8", C({{"id", Sh(1)}}), R"({"slot":0,"id":"stone","count":1})"},
        {"numeric id the game never had", C({{"id", I(4000)}}), ""},
        {"id that is only the prefix", C({{"id", S("minecraft:")}}), ""},
        {"air is an item", C({{"id", S("minecraft:air")}}), R"({"slot":0,"id":"air","count":1})"},
        {"other namespace", C({{"id", S("mod:gem")}, {"count", I(64)}}), R"({"slot":0,"id":"mod:gem","count":64})"},
        {"long count is missing", C({{"id", S("stone")}, {"Count", Lg(3)}}), R"({"slot":0,"id":"stone","count":1})"},
        {"off-hand slot is signed", C({{"id", S("stone")}, {"Slot", B(-106)}}),
         R"({"slot":-106,"id":"stone","count":1})"},
        {"count before Count", C({{"id", S("stone")}, {"Count", B(2)}, {"count", I(0)}}),
         R"({"slot":0,"id":"stone","count":0})"},
        {"newer potion", C({{"id", S("minecraft:potion")},
                            {"components", C({{"minecraft:potion_contents", C({{"potion", S("minecraft:swiftness")}})}})},
                            {"tag", C({{"Potion", S("minecraft:healing")}})}}),
         R"({"slot":0,"id":"potion","count":1,"potion":"swiftness"})"},
        {"colour-only contents fall back to tag.Potion",
         C({{"id", S("minecraft:splash_potion")},
            {"components", C({{"minecraft:potion_contents", C({{"custom_color", I(5)}})}})},
            {"tag", C({{"Potion", S("minecraft:healing")}})}}),
         R"({"slot":0,"id":"splash_potion","count":1,"potion":"healing"})"},
        {"shorthand string contents give nothing",
         C({{"id", S("minecraft:potion")},
            {"components", C({{"minecraft:potion_contents", S("minecraft:swiftness")}})}}),
         R"({"slot":0,"id":"potion","count":1})"},
        {"arrow never has a potion", C({{"id", S("minecraft:arrow")}, {"tag", C({{"Potion", S("minecraft:healing")}})}}),
         R"({"slot":0,"id":"arrow","count":1})"},
    };
    for (const Case& c : cases) {
        auto s = read_item_stack(c.item, 0, 0);
        if (std::string(c.json).empty()) {
            EXPECT_FALSE(s) << c.what;
        } else {
            // ASSERT_TRUE returns from the whole test, so cases after the first one with no item
            // are not checked.
            ASSERT_TRUE(s) << c.what;
            EXPECT_EQ(item_stack_json(*s).dump(), c.json) << c.what;
        }
    }
}

// A plain string is kept as it is, and a JSON string loses its quotes. Text that starts with a
// brace after spaces but fails to parse comes back unchanged, spaces included. extra parts are
// joined whether they are objects or strings, and a translate-only part adds nothing, giving
// "ABC". An NBT compound is flattened the same way. A custom_name component whose text is empty
// gives no name even though tag.display.Name holds Bob. A display that is not a compound gives
// none.
TEST(ItemStack, CustomNamesOfStringAndTextComponentShapes) {
    struct Case {
        const char* what;
        NbtValue item;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"plain old name", C({{"id", S("a")}, {"tag", C({{"display", C({{"Name", S("Bob")}})}})}}), "Bob"},
        {"json string", C({{"id", S("a")}, {"tag", C({{"display", C({{"Name", S("\"Bob\"")}})}})}}), "Bob"},
        {"spaces then broken json stay as stored",
         C({{"id", S("a")}, {"tag", C({{"display", C({{"Name", S("  {not json")}})}})}}), "  {not json"},
        {"only spaces", C({{"id", S("a")}, {"tag", C({{"display", C({{"Name", S("  ")}})}})}}), "  "},
        {"text, extra with object, string and translate-only",
         C({{"id", S("a")},
            {"tag", C({{"display",
                        C({{"Name", S(R"({"text":"A","extra":[{"text":"B"},"C",{"translate":"x"}]})")}})}})}}),
         "ABC"},
        // From 1.21.5 the game stores the component as NBT: a compound with text and extra.
        {"component as NBT compound",
         C({{"id", S("a")},
            {"components",
             C({{"minecraft:custom_name", C({{"text", S("Sir ")}, {"extra", Lst({C({{"text", S("Bob")}}), S("!")})}})}})}}),
         "Sir Bob!"},
        {"empty component hides the older name",
         C({{"id", S("a")},
            {"components", C({{"minecraft:custom_name", S(R"({"text":""})")}})},
            {"tag", C({{"display", C({{"Name", S("Bob")}})}})}}),
         std::nullopt},
        {"display of another tag", C({{"id", S("a")}, {"tag", C({{"display", S("Bob")}})}}), std::nullopt},
    };
    // Comparing optionals checks presence as well as value, so a nullopt case fails if any name is
    // found.
    for (const Case& c : cases) EXPECT_EQ(read_custom_name(c.item), c.name) << c.what;
}

// Puts the item at slot 0 of a shulker box's container component, each entry a compound of slot
// and item; the nesting tests wrap items in this repeatedly to build depth.
NbtValue shulker_holding(NbtValue inner) {
    return C({{"id", S("minecraft:shulker_box")},
              {"components", C({{"minecraft:container", Lst({C({{"slot", I(0)}, {"item", std::move(inner)}})})}})}});
}

// Six wrappings leave six box levels under the top item. The walk follows the single entry at each
// level and counts the steps, so a count of 4 rather than 6 shows where reading stops, and the
// stone at the bottom is never reached.
TEST(ItemStack, NestedContentsStopAtDepthFour) {
    NbtValue item = C({{"id", S("minecraft:stone")}});
    for (int i = 0; i < 6; ++i) item = shulker_holding(item);
    auto s = read_item_stack(item, 0, 0);
    ASSERT_TRUE(s);
    const ItemStack* level = &*s;
    int depth = 0;
    while (level->contents) {
        ASSERT_EQ(level->contents->size(), 1u);
        level = &level->contents->front();
        ++depth;
    }
    EXPECT_EQ(depth, 4);  // items at depths 1 to 4 are read; depth 4 has no contents
}

// Bundle entries carry no slot key, so each takes its position as its slot: the 1024th kept entry
// has slot 1023 and the rest of the 2000 are dropped. In the second item the container list alone
// fills 1024, so the gold ingot from bundle_contents and the emerald from BlockEntityTag are both
// left out, and every kept stack is dirt.
TEST(ItemStack, NestedEntriesAreCutAt1024AcrossSources) {
    std::vector<NbtValue> many;
    for (int i = 0; i < 2000; ++i) many.push_back(C({{"id", S("minecraft:dirt")}}));
    NbtValue big = C({{"id", S("minecraft:bundle")},
                      {"components", C({{"minecraft:bundle_contents", Lst(many)}})}});
    auto s = read_item_stack(big, 0, 0);
    ASSERT_TRUE(s && s->contents);
    EXPECT_EQ(s->contents->size(), 1024u);
    EXPECT_EQ(s->contents->back().slot, 1023);

    std::vector<NbtValue> full(1024, C({{"id", S("minecraft:dirt")}}));
    NbtValue both = C({{"id", S("minecraft:shulker_box")},
                       {"components", C({{"minecraft:container", Lst(full)},
                                         {"minecraft:bundle_contents", Lst({C({{"id", S("minecraft:gold_ingot")}})})}})},
                       {"tag", C({{"BlockEntityTag", C({{"Items", Lst({C({{"id", S("minecraft:emerald")}})})}})}})}});
    s = read_item_stack(both, 0, 0);
    ASSERT_TRUE(s && s->contents);
    EXPECT_EQ(s->contents->size(), 1024u);
    for (const ItemStack& i : *s->contents) EXPECT_EQ(i.id, "dirt");
}

// No entry has a Slot key, so the apple's slot comes from its position in the list.
TEST(ItemStack, NestedPositionsCountEntriesThatYieldNothing) {
    NbtValue box = C({{"id", S("minecraft:shulker_box")},
                      {"tag", C({{"BlockEntityTag", C({{"Items", Lst({C({{"id", S("minecraft:")}}), S("not a compound"),
                                                                         C({{"id", S("minecraft:apple")}})})}})}})}});
    auto s = read_item_stack(box, 0, 0);
    ASSERT_TRUE(s && s->contents);
    ASSERT_EQ(s->contents->size(), 1u);
    EXPECT_EQ(s->contents->front().slot, 1);  // the bad compound used position 0; the string does not count
}

// A string of 200,000 nested arrays must be returned as it is rather than flattened. A 400-deep
// chain of compounds with empty text must give an empty string.
TEST(ItemStack, DeeplyNestedTextComponentsDoNotRunAway) {
    std::string deep_json(200000, '[');
    deep_json += "\"x\"";
    deep_json += std::string(200000, ']');
    NbtValue deep_nbt = S("leaf");
    for (int i = 0; i < 400; ++i) deep_nbt = C({{"text", S("")}, {"extra", Lst({deep_nbt})}});
    // Too deep to parse as JSON: kept as stored, never a crash.
    EXPECT_EQ(text_component_to_plain(S(deep_json)), deep_json);
    // If all 400 levels were followed, "leaf" would be appended, so the empty result shows that
    // reading stops well above the bottom.
    EXPECT_EQ(text_component_to_plain(deep_nbt), "");
    // Four nested arrays still parse and flatten to "x", so ordinary nesting stays within the
    // limit.
    EXPECT_EQ(text_component_to_plain(S(R"([[[["x"]]]])")), "x");
}

}  // namespace
}  // namespace qm
