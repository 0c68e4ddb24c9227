/*
 * Tests the little-endian NBT reader: every tag type in one compound, the exact error texts for
 * damaged input, empty and negative lengths, UTF-8 repair, the nesting limit, the skipper and
 * reading concatenated roots. The helper read_root reads the root's tag byte and name, and then
 * leaves the entries to read_le_nbt_compound.
 */
#include "bedrock/le_nbt.h"

#include <gtest/gtest.h>

#include "bedrock_test_support.h"

namespace qm {
namespace {

using test::LeBytes;

// Reads a whole root: the tag byte must be 10, then the name string, then the compound's entries
// up to the end byte.
Result<LeNbtValue> read_root(const std::vector<uint8_t>& bytes) {
    LeNbtCursor c(bytes);
    if (c.left() < 1 || bytes[0] != 10) return fail("not a root");
    // The tag byte was checked directly in the bytes, so the cursor is moved past it by hand.
    c.pos = 1;
    if (auto name = read_le_nbt_string(c); !name) return fail(name.error());
    return read_le_nbt_compound(c);
}

// 13 entries are written, including one of each tag from 1 to 12.
TEST(LeNbt, ReadsEveryTagOfARealisticCompound) {
    LeBytes b;
    b.root()
        .tag(1, "b").u8(0xFF)
        .tag(2, "s").i16(-2)
        .tag(3, "i").i32(-70000)
        .tag(4, "l").i64(-5000000000LL)
        .tag(5, "f").f32(1.5f)
        .tag(6, "d").f64(-2.25)
        .tag(7, "ba").i32(3).u8(1).u8(2).u8(0xFE)
        .tag(8, "str").str("minecraft:stone")
        .tag(9, "list").u8(3).i32(2).i32(7).i32(-7)
        .tag(10, "nested").tag(8, "name").str("x").end()
        .tag(11, "ia").i32(2).i32(1).i32(-1)
        .tag(12, "la").i32(1).i64(1LL << 40)
        .tag(3, "i").i32(42)  // a repeated name: the later entry wins
        .end();
    auto v = read_root(b.bytes);
    ASSERT_TRUE(v) << v.error();
    // get returns a pointer to the held alternative, and at throws if a name is missing.
    const auto& m = *v->get<LeNbtCompound>();
    EXPECT_EQ(*m.at("b").get<int8_t>(), -1);
    EXPECT_EQ(*m.at("s").get<int16_t>(), -2);
    EXPECT_EQ(*m.at("i").get<int32_t>(), 42);
    EXPECT_EQ(*m.at("l").get<int64_t>(), -5000000000LL);
    EXPECT_EQ(*m.at("f").get<float>(), 1.5f);
    EXPECT_EQ(*m.at("d").get<double>(), -2.25);
    EXPECT_EQ(*m.at("ba").get<std::vector<uint8_t>>(), (std::vector<uint8_t>{1, 2, 0xFE}));
    EXPECT_EQ(*m.at("str").get<std::string>(), "minecraft:stone");
    const auto& list = *m.at("list").get<LeNbtList>();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(*list[1].get<int32_t>(), -7);
    EXPECT_EQ(*m.at("nested").get<LeNbtCompound>()->at("name").get<std::string>(), "x");
    EXPECT_EQ(*m.at("ia").get<std::vector<int32_t>>(), (std::vector<int32_t>{1, -1}));
    EXPECT_EQ(*m.at("la").get<std::vector<int64_t>>(), (std::vector<int64_t>{1LL << 40}));
    EXPECT_EQ(m.at("la").tag(), 12);
    // 13 entries with 12 distinct names, because the second "i" replaced the first.
    EXPECT_EQ(m.size(), 12u);
}

struct ErrorCase {
    const char* what;
    std::vector<uint8_t> bytes;  // a whole root
    std::string message;
};

TEST(LeNbt, DamagedInputGivesTheExactErrorText) {
    // A list count or string length that runs past the data gets the generic text. Arrays, by
    // contrast, are checked against the remaining bytes first and name their length.
    const std::vector<ErrorCase> cases = {
        {"root name cut", {10, 5, 0, 'a'}, "failed to fill whole buffer"},
        {"entries end without the closing byte", LeBytes().root().tag(1, "a").u8(1).bytes, "failed to fill whole buffer"},
        {"int cut", LeBytes().root().tag(3, "a").u8(1).u8(2).bytes, "failed to fill whole buffer"},
        {"string bytes cut", LeBytes().root().tag(8, "a").i16(10).u8('x').bytes, "failed to fill whole buffer"},
        {"list header cut", LeBytes().root().tag(9, "a").u8(3).u8(1).bytes, "failed to fill whole buffer"},
        {"list count past the end", LeBytes().root().tag(9, "a").u8(3).i32(1000000).i32(1).bytes,
         "failed to fill whole buffer"},
        {"huge byte array", LeBytes().root().tag(7, "a").i32(2147483647).u8(1).end().bytes,
         "ByteArray length 2147483647 exceeds remaining buffer"},
        {"int array past the end", LeBytes().root().tag(11, "a").i32(3).i32(1).i32(2).end().bytes,
         "IntArray length 3 exceeds remaining buffer"},
        {"long array past the end", LeBytes().root().tag(12, "a").i32(2).i64(1).end().bytes,
         "LongArray length 2 exceeds remaining buffer"},
        {"tag 13", LeBytes().root().tag(13, "a").u8(0).end().bytes, "Unknown NBT tag id: 13"},
        {"list of end tags with a count", LeBytes().root().tag(9, "a").u8(0).i32(1).end().bytes,
         "Unknown NBT tag id: 0"},
    };
    for (const auto& c : cases) {
        auto v = read_root(c.bytes);
        ASSERT_FALSE(v) << c.what;
        EXPECT_EQ(v.error(), c.message) << c.what;
    }
}

TEST(LeNbt, EmptyAndDegenerateValues) {
    // A default cursor has no bytes, so even the first tag byte cannot be read.
    LeNbtCursor empty;
    auto e = read_le_nbt_compound(empty);
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error(), "failed to fill whole buffer");

    // Tag 10, a name length of 0 (two bytes), then the end byte.
    auto root = read_root({10, 0, 0, 0});
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->get<LeNbtCompound>()->empty());

    // Negative lengths, including INT32_MIN, read as empty arrays and lists, not as errors.
    auto v = read_root(LeBytes()
                           .root()
                           .tag(7, "ba").i32(-5)
                           .tag(11, "ia").i32(-1)
                           .tag(12, "la").i32(INT32_MIN)
                           .tag(9, "l").u8(0).i32(0)
                           .tag(9, "neg").u8(3).i32(-3)
                           .end()
                           .bytes);
    ASSERT_TRUE(v) << v.error();
    const auto& m = *v->get<LeNbtCompound>();
    EXPECT_TRUE(m.at("ba").get<std::vector<uint8_t>>()->empty());
    EXPECT_TRUE(m.at("ia").get<std::vector<int32_t>>()->empty());
    EXPECT_TRUE(m.at("la").get<std::vector<int64_t>>()->empty());
    EXPECT_TRUE(m.at("l").get<LeNbtList>()->empty());
    EXPECT_TRUE(m.at("neg").get<LeNbtList>()->empty());
}

TEST(LeNbt, InvalidUtf8BecomesReplacementCharacters) {
    // Each bad byte, including the lone lead byte C3 at the end, becomes U+FFFD (EF BF BD).
    auto v = read_root(LeBytes().root().tag(8, "n").str("a\xFF" "b\xC3").end().bytes);
    ASSERT_TRUE(v);
    EXPECT_EQ(*v->get<LeNbtCompound>()->at("n").get<std::string>(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST(LeNbt, NestingIsLimited) {
    // 600 nested lists of lists, and 600 nested compounds: both fail with the depth error
    // instead of exhausting the stack.
    LeBytes lists;
    lists.root().tag(9, "x");
    // 600 lists, each of element type 9 with one element, ending in an empty list of bytes.
    for (int i = 0; i < 600; ++i) lists.u8(9).i32(1);
    lists.u8(1).i32(0);
    auto a = read_root(lists.bytes);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error(), kLeNbtTooDeep);

    LeBytes compounds;
    compounds.root();
    for (int i = 0; i < 600; ++i) compounds.tag(10, "c");
    // 601 end bytes close the 600 nested compounds and the root.
    for (int i = 0; i < 601; ++i) compounds.end();
    auto b = read_root(compounds.bytes);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error(), kLeNbtTooDeep);

    // 500 levels are fine.
    LeBytes ok;
    ok.root();
    for (int i = 0; i < 500; ++i) ok.tag(10, "c");
    for (int i = 0; i < 501; ++i) ok.end();
    // The depth limit therefore lies between 500 and 600 levels.
    EXPECT_TRUE(read_root(ok.bytes));

    // The skipper gives up on too deep data by moving to the end, never crashing.
    LeNbtCursor c(compounds.bytes);
    // Past the tag byte and the two-byte empty name, so the cursor stands at the root's payload.
    c.pos = 3;
    skip_le_nbt_payload(c, 10);
    EXPECT_EQ(c.pos, c.size);
}

TEST(LeNbt, SkipMovesOverPayloadsWithoutFailing) {
    struct SkipCase {
        int tag;
        std::vector<uint8_t> bytes;
        size_t expected_pos;
    };
    // For example, the compound case: tag(1,"a") is 4 bytes plus 1 value byte, the list entry is 4
    // bytes plus type, count and one byte, making 15, and the end byte gives 16. Strings take 2
    // length bytes plus their text.
    const std::vector<SkipCase> cases = {
        {4, {1, 2, 3}, 8},                                        // a Long with 3 bytes left: past the end
        {8, LeBytes().str("abc").u8(9).bytes, 5},                 // string
        {7, LeBytes().i32(-4).u8(9).bytes, 4},                    // negative count skips nothing
        {11, LeBytes().i32(2).i32(1).i32(2).u8(9).bytes, 12},     // int array
        {9, LeBytes().u8(8).i32(2).str("a").str("bc").bytes, 12}, // list of strings
        {10, LeBytes().tag(1, "a").u8(1).tag(9, "l").u8(1).i32(1).u8(0).end().u8(9).bytes, 16},
        {10, LeBytes().tag(1, "a").bytes, 4},                     // cut compound: to the end
        {13, {1, 2}, 0},                                          // unknown tag: no movement
    };
    for (const auto& c : cases) {
        LeNbtCursor cur(c.bytes);
        skip_le_nbt_payload(cur, c.tag);
        EXPECT_EQ(cur.pos, c.expected_pos) << "tag " << c.tag;
    }
    // After skipping past the end, the next read fails cleanly.
    std::vector<uint8_t> three = {1, 2, 3};
    LeNbtCursor cur(three);
    skip_le_nbt_payload(cur, 4);
    // The cursor is at 8 with only 3 bytes, so reading a single byte fails with the usual error.
    auto next = read_le_nbt_payload(cur, 1);
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error(), "failed to fill whole buffer");
}

TEST(LeNbt, RootsReadsConcatenatedCompounds) {
    const auto one = LeBytes().root().tag(3, "id").i32(1).end().bytes;
    const auto two = LeBytes().root().tag(3, "id").i32(2).end().bytes;

    // The trailing 0 follows the second root.
    auto both = LeBytes().append(one).append(two).u8(0).bytes;
    auto roots = read_le_nbt_roots(both);
    ASSERT_EQ(roots.size(), 2u);
    EXPECT_EQ(*roots[1].at("id").get<int32_t>(), 2);

    auto cut = LeBytes().append(one).append(two).bytes;
    // Two bytes off the end cut the second root, which is dropped; the complete first root is
    // still returned.
    cut.resize(cut.size() - 2);
    EXPECT_EQ(read_le_nbt_roots(cut).size(), 1u);

    // The first byte is not a compound tag, so nothing is read, not even the valid root after it.
    EXPECT_TRUE(read_le_nbt_roots(LeBytes().u8(9).append(one).bytes).empty());
    EXPECT_TRUE(read_le_nbt_roots({}).empty());
}

}  // namespace
}  // namespace qm
