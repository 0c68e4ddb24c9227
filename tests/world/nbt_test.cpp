/*
 * Tests the NBT decoder, which turns a byte buffer built with test::NbtWriter into an NbtValue
 * tree that is read back through nbt_child and the typed nbt_as_* getters. The getters answer
 * empty or null when a value is missing or of another kind, so lookups can be chained without
 * checks. Modified UTF-8 conversion is checked both on its own and through string values and
 * compound keys. Damaged input, too deep nesting and too many values must all fail with a
 * non-empty error text instead of crashing, and sanitize_utf8 is checked separately.
 */
#include "world/nbt.h"

#include <gtest/gtest.h>

#include "world_test_support.h"
#include "../support/case_name.h"

namespace qm {
namespace {

using test::Bytes;
using test::NbtWriter;

// Lets tests pass the writer itself; parse_nbt only ever sees the bytes the writer has gathered so
// far.
Result<NbtValue> parse(const NbtWriter& w) { return parse_nbt(w.bytes); }

// Values lie outside the narrower types' ranges (-300 needs more than a byte, -5000000000 more
// than 32 bits), so a wrong width or byte order would change what comes back.
TEST(NbtDecode, ReadsEveryKindBigEndian) {
    NbtWriter w;
    w.root()
        .byte_("b", -1)
        .short_("s", -300)
        .int_("i", 123456789)
        .long_("l", -5000000000LL)
        .float_("f", 1.5f)
        .double_("d", -2.25)
        .string_("str", "hello")
        .int_array("ia", {1, -2, 3})
        .long_array("la", {std::int64_t{1} << 40, -1});
    // The byte array is written by hand with tag(), a 32-bit count of 3 and three single bytes;
    // the 0xFF byte comes back as -1 at the check below because the elements are int8_t.
    w.tag(7, "ba").i32(3).u8(1).u8(0xFF).u8(3);
    // The writer emits only the list header (element kind and count 2); the two elements follow as
    // raw i32 values, and the check below reads index 1 as 8.
    w.list("lst", 3, 2).i32(7).i32(8);
    // end() closes "c" before the root's own end(); without it the root's End would be taken as
    // the end of "c" and the input would run out.
    w.compound("c").string_("inner", "x").end();
    w.end();
    auto r = parse(w);
    ASSERT_TRUE(r.ok()) << r.error();
    const NbtValue& v = r.value();
    EXPECT_EQ(nbt_as_int(nbt_child(v, "b")), -1);
    EXPECT_EQ(nbt_as_int(nbt_child(v, "s")), -300);
    EXPECT_EQ(nbt_as_int(nbt_child(v, "i")), 123456789);
    EXPECT_EQ(nbt_as_long(nbt_child(v, "l")), -5000000000LL);
    // 1.5 is exactly representable, so comparing the widened float with == is exact.
    EXPECT_EQ(nbt_as_double(nbt_child(v, "f")), 1.5);
    EXPECT_EQ(nbt_as_double(nbt_child(v, "d")), -2.25);
    EXPECT_EQ(nbt_as_string(nbt_child(v, "str")), "hello");
    EXPECT_EQ(*nbt_as_int_array(nbt_child(v, "ia")), (std::vector<std::int32_t>{1, -2, 3}));
    EXPECT_EQ(*nbt_as_long_array(nbt_child(v, "la")), (std::vector<std::int64_t>{std::int64_t{1} << 40, -1}));
    // Read through std::get, which throws if the stored alternative is not a vector of int8_t.
    EXPECT_EQ(std::get<std::vector<std::int8_t>>(nbt_child(v, "ba")->data), (std::vector<std::int8_t>{1, -1, 3}));
    const NbtList* lst = nbt_as_list(nbt_child(v, "lst"));
    ASSERT_NE(lst, nullptr);
    ASSERT_EQ(lst->items.size(), 2u);
    EXPECT_EQ(nbt_as_int(&lst->items[1]), 8);
    EXPECT_EQ(nbt_as_string(nbt_child(nbt_child(v, "c"), "inner")), "x");
}

TEST(NbtDecode, TypedGettersAcceptOnlyTheirKinds) {
    NbtWriter w;
    // The first end() closes the empty compound "c" and the second closes the root.
    w.root().byte_("b", -1).short_("s", 2).int_("i", -5).long_("l", 9).float_("f", 1.5f).double_("d", 2.0)
        .string_("t", "42").compound("c").end().end();
    auto r = parse(w);
    ASSERT_TRUE(r.ok());
    const NbtValue& v = r.value();
    // nbt_as_int: Byte, Short, Int only.
    EXPECT_EQ(nbt_as_int(nbt_child(v, "b")), -1);
    EXPECT_EQ(nbt_as_int(nbt_child(v, "s")), 2);
    // "l" holds 9, which fits an int, so the refusal depends on the kind, not on the value.
    EXPECT_FALSE(nbt_as_int(nbt_child(v, "l")));
    EXPECT_FALSE(nbt_as_int(nbt_child(v, "t")));
    // nbt_as_long: Long or Int.
    EXPECT_EQ(nbt_as_long(nbt_child(v, "i")), -5);
    EXPECT_EQ(nbt_as_long(nbt_child(v, "l")), 9);
    EXPECT_FALSE(nbt_as_long(nbt_child(v, "s")));
    // nbt_as_double: Double or Float.
    EXPECT_EQ(nbt_as_double(nbt_child(v, "f")), 1.5);
    EXPECT_FALSE(nbt_as_double(nbt_child(v, "i")));
    // nbt_as_string: never a number as text.
    EXPECT_FALSE(nbt_as_string(nbt_child(v, "i")));
    // Absent children and lookups on non-compounds.
    EXPECT_FALSE(nbt_as_int(nbt_child(v, "missing")));
    // nbt_child on a String, on a compound without the key, or on nullptr all give nullptr.
    EXPECT_EQ(nbt_child(nbt_child(v, "t"), "x"), nullptr);
    EXPECT_EQ(nbt_child(nbt_child(v, "c"), "x"), nullptr);
    EXPECT_EQ(nbt_child(v, "B"), nullptr);  // case-sensitive
    EXPECT_EQ(nbt_child(nullptr, "b"), nullptr);
}

TEST(NbtDecode, LaterDuplicateKeyWins) {
    NbtWriter w;
    // Both members stay in the input; the decoder keeps the value read last.
    w.root().int_("k", 1).int_("k", 2).end();
    auto r = parse(w);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(nbt_as_int(nbt_child(r.value(), "k")), 2);
}

// what labels the case and becomes its test name; in is the raw input and out the expected UTF-8.
struct MutfCase {
    const char* what;
    std::string in;
    std::string out;
};
// Makes gtest print a failing case by its label instead of its raw bytes.
void PrintTo(const MutfCase& c, std::ostream* os) { *os << c.what; }

class ModifiedUtf8 : public ::testing::TestWithParam<MutfCase> {};

TEST_P(ModifiedUtf8, ConvertsToValidUtf8) {
    EXPECT_EQ(modified_utf8_to_utf8(GetParam().in), GetParam().out) << GetParam().what;
    // Strings inside NBT go through the same conversion (also compound keys).
    NbtWriter w;
    // The same text is the key and the value, so both conversion paths are checked against one
    // expected result.
    w.root().string_(GetParam().in, GetParam().in).end();
    auto r = parse_nbt(w.bytes);
    ASSERT_TRUE(r.ok());
    // Members are kept in an ordered vector of name and value, so entries[0] is the only member
    // here.
    const auto& entries = std::get<NbtCompound>(r.value().data).entries;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, GetParam().out);
    EXPECT_EQ(nbt_as_string(&entries[0].value), GetParam().out);
}

// Malformed pieces turn into the same three-byte replacement; the cut-off case gives two, one per
// leftover byte.
INSTANTIATE_TEST_SUITE_P(
    Table, ModifiedUtf8,
    ::testing::Values(
        MutfCase{"ascii", "Rover", "Rover"},
        MutfCase{"two-byte", "caf\xC3\xA9", "caf\xC3\xA9"},
        MutfCase{"three-byte", "\xE2\x82\xAC", "\xE2\x82\xAC"},
        MutfCase{"encoded NUL", std::string("a\xC0\x80" "b"), std::string("a\0b", 3)},
        // U+1F600 as the surrogate pair D83D DE00, each as three bytes.
        MutfCase{"surrogate pair joined", "\xED\xA0\xBD\xED\xB8\x80", "\xF0\x9F\x98\x80"},
        MutfCase{"lone high surrogate", "x\xED\xA0\xBDy", "x\xEF\xBF\xBDy"},
        MutfCase{"lone low surrogate", "\xED\xB8\x80", "\xEF\xBF\xBD"},
        MutfCase{"high then high", "\xED\xA0\xBD\xED\xA0\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        MutfCase{"stray continuation", "a\x80z", "a\xEF\xBF\xBDz"},
        MutfCase{"cut-off sequence", "a\xE2\x82", "a\xEF\xBF\xBD\xEF\xBF\xBD"},
        MutfCase{"invalid lead byte", "\xFF", "\xEF\xBF\xBD"},
        MutfCase{"four-byte utf-8 kept", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}),
    [](const ::testing::TestParamInfo<MutfCase>& info) { return test::case_name(info.param.what); });

TEST(NbtDecode, NestingLimitIs512Levels) {
    // With levels = 4: root (1), list "l" (2), one loop step adding a list element (3), and the
    // empty innermost list (4); levels = 2 writes no loop step.
    auto nested = [](int levels) {
        // Root compound, then levels-1 nested lists of lists.
        NbtWriter w;
        w.root();
        if (levels > 1) {
            w.list("l", 9, 1);
            for (int i = 3; i < levels; ++i) w.u8(9).i32(1);
            w.u8(0).i32(0);  // innermost list: empty
        }
        w.end();
        return w;
    };
    // kNbtMaxDepth levels pass, and one more fails with an error that mentions nesting.
    EXPECT_TRUE(parse_nbt(nested(kNbtMaxDepth).bytes).ok());
    auto deep = parse_nbt(nested(kNbtMaxDepth + 1).bytes);
    ASSERT_FALSE(deep.ok());
    EXPECT_NE(deep.error().find("nesting"), std::string::npos) << deep.error();

    // Compounds nest the same way; a very deep input fails without a crash.
    NbtWriter c;
    c.root();
    // The compounds are never closed; the input must fail through the depth limit or by running
    // out, without exhausting the stack.
    for (int i = 0; i < 100000; ++i) c.compound("c");
    EXPECT_FALSE(parse_nbt(c.bytes).ok());
}

struct DamagedCase {
    const char* what;
    Bytes data;
};
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.what; }

class DamagedNbt : public ::testing::TestWithParam<DamagedCase> {};

// Each damaged input must be refused and must carry a non-empty error message.
TEST_P(DamagedNbt, FailsWithATextInsteadOfCrashing) {
    auto r = parse_nbt(GetParam().data);
    ASSERT_FALSE(r.ok()) << GetParam().what;
    EXPECT_FALSE(r.error().empty());
}

// A fixed three-byte start, 10 followed by two zero bytes, with the case's bytes appended after
// it.
Bytes header_then(std::initializer_list<std::uint8_t> rest) {
    Bytes b(3, 0);
    b[0] = 10;
    for (std::uint8_t x : rest) b.push_back(x);
    return b;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedNbt,
    ::testing::Values(
        DamagedCase{"empty input", {}},
        DamagedCase{"root End tag", {0}},
        DamagedCase{"unknown root tag", {13, 0, 0}},
        DamagedCase{"root name cut short", {10, 0, 5, 'a'}},
        DamagedCase{"compound without End", header_then({3, 0, 1, 'i', 0, 0, 0, 1})},
        DamagedCase{"int cut short", header_then({3, 0, 1, 'i', 0, 0})},
        DamagedCase{"unknown tag inside", header_then({99, 0, 0, 0})},
        // A LongArray claiming 2^31-1 elements in a few bytes: refused before
        // anything is allocated for it.
        DamagedCase{"huge long array count", header_then({12, 0, 1, 'a', 0x7F, 0xFF, 0xFF, 0xFF, 0})},
        DamagedCase{"negative array count", header_then({11, 0, 1, 'a', 0xFF, 0xFF, 0xFF, 0xFF, 0})},
        DamagedCase{"huge list count", header_then({9, 0, 1, 'l', 3, 0x7F, 0xFF, 0xFF, 0xFF, 0})},
        DamagedCase{"huge compound list count", header_then({9, 0, 1, 'l', 10, 0x7F, 0xFF, 0xFF, 0xFF, 0})},
        DamagedCase{"unknown list element tag", header_then({9, 0, 1, 'l', 42, 0, 0, 0, 1, 0})},
        DamagedCase{"string length past end", header_then({8, 0, 1, 's', 0xFF, 0xFF, 'a', 0})}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return test::case_name(info.param.what); });

TEST(NbtDecode, EmptyListWithEndElementsAndTrailingBytes) {
    NbtWriter w;
    // Some writers give an End-typed list a count; it holds no elements.
    w.root().list("l", 0, 5).end();
    w.u8(0xAB).u8(0xCD);  // bytes after the root are ignored
    auto r = parse_nbt(w.bytes);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_TRUE(nbt_as_list(nbt_child(r.value(), "l"))->items.empty());
}

TEST(NbtDecode, RefusesMoreValuesThanTheLimit) {
    // A List of Bytes costs one value per element (plus the root and the list).
    NbtWriter w;
    w.root().list("l", 1, 98);
    // The 98 elements are appended as raw zero bytes after the list header.
    w.bytes.resize(w.bytes.size() + 98, 0);
    w.end();
    // Root, list and 98 elements make 100 values: a limit of 100 passes and 99 fails with "too
    // many values".
    EXPECT_TRUE(parse_nbt(w.bytes, 100).ok());
    auto r = parse_nbt(w.bytes, 99);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("too many values"), std::string::npos);
}

// sanitize_utf8 keeps valid sequences and replaces each invalid byte on its own, so a three-byte
// surrogate gives three replacements, where the modified UTF-8 conversion gives one.
TEST(Utf8, SanitizeReplacesInvalidBytesOnly) {
    EXPECT_EQ(sanitize_utf8("/home/\xC3\xA9t\xE9/w"), "/home/\xC3\xA9t\xEF\xBF\xBD/w");
    EXPECT_EQ(sanitize_utf8("\xED\xA0\xBD"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogates are not UTF-8
    EXPECT_EQ(sanitize_utf8("plain"), "plain");
}

}  // namespace
}  // namespace qm
