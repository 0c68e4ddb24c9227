// The selective NBT decode and the chunk decode built on it: what is kept, the
// checks on what is skipped, and equivalence with the full decoder on real
// chunks of every era (whole and damaged).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "world/chunk_columns.h"
#include "world/inflate.h"
#include "world/nbt.h"
#include "world/region_reader.h"
#include "world_test_support.h"

namespace qm {
namespace {

using test::Bytes;
using test::NbtWriter;

// Whole keeps a value entire, and Kind keeps only its tag with the contents dropped.
const NbtKeep kWhole{NbtKeep::Mode::Whole, {}, nullptr};
const NbtKeep kKind{NbtKeep::Mode::Kind, {}, nullptr};
// Members keeps only the listed names, each under its own rule; the third field is the rule for
// list elements. kKeepA keeps "a" whole and "k" by kind only.
const NbtKeep kKeepA{NbtKeep::Mode::Members, {{"a", &kWhole}, {"k", &kKind}}, nullptr};

TEST(NbtSelective, KeepsNamedMembersAndDropsTheRest) {
    NbtWriter w;
    // "skipped" and compound "c" are not listed, so they are read only to be checked; the "a"
    // inside "c" is not kept either.
    w.root().int_("a", 1).long_array("skipped", {1, 2, 3}).string_("k", "text").compound("c").int_("a", 9).end();
    w.int_("a", 2).end();  // a later duplicate wins, as in the full decode
    auto r = parse_nbt_selective(w.bytes, kKeepA);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(nbt_child(r.value(), "skipped"), nullptr);
    EXPECT_EQ(nbt_child(r.value(), "c"), nullptr);
    EXPECT_EQ(nbt_as_int(nbt_child(r.value(), "a")), 2);
    const NbtValue* k = nbt_child(r.value(), "k");
    ASSERT_NE(k, nullptr);  // Kind: present with its tag, contents dropped
    EXPECT_TRUE(k->is(NbtTag::String));
    EXPECT_EQ(nbt_as_string(k), "");
}

TEST(NbtSelective, ListsApplyTheElementRuleAndKeysCompareAfterConversion) {
    // A list rule has no members of its own and points to the rule for its elements; the root uses
    // it for both "l" and "s".
    const NbtKeep elements{NbtKeep::Mode::Members, {{"Name", &kWhole}}, nullptr};
    const NbtKeep list{NbtKeep::Mode::Members, {}, &elements};
    const NbtKeep root{NbtKeep::Mode::Members, {{"l", &list}, {"s", &list}}, nullptr};
    NbtWriter w;
    w.root().list("l", 10, 2);
    w.string_("Name", "x").string_("Other", "y").end();
    // Keys are compared after modified UTF-8 conversion, so the overlong spelling matches the rule
    // for "Name".
    w.string_("\xC1\x8E" "ame", "z").end();  // an overlong 'N' reads as "Name"
    w.string_list("s", {"plain", "str"});     // Strings under a Members rule come whole
    w.end();
    auto r = parse_nbt_selective(w.bytes, root);
    ASSERT_TRUE(r.ok()) << r.error();
    const NbtList* l = nbt_as_list(nbt_child(r.value(), "l"));
    ASSERT_NE(l, nullptr);
    ASSERT_EQ(l->items.size(), 2u);
    EXPECT_EQ(nbt_as_string(nbt_child(l->items[0], "Name")), "x");
    EXPECT_EQ(nbt_child(l->items[0], "Other"), nullptr);
    EXPECT_EQ(nbt_as_string(nbt_child(l->items[1], "Name")), "z");
    const NbtList* s = nbt_as_list(nbt_child(r.value(), "s"));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->items.size(), 2u);
    EXPECT_EQ(nbt_as_string(&s->items[1]), "str");
}

// Damage inside a skipped member must fail the selective decode exactly as it
// fails the full one.
struct SkippedDamage {
    const char* what;
    Bytes data;
};

// Root with a kept "a" and the raw payload as a further member; end() is never called, so the
// payload must provide the root's End, and the empty case has none.
Bytes root_with_skipped(std::initializer_list<std::uint8_t> payload) {
    NbtWriter w;
    w.root().int_("a", 1);
    w.bytes.insert(w.bytes.end(), payload);
    return w.bytes;
}

class SelectiveDamage : public ::testing::TestWithParam<SkippedDamage> {};

TEST_P(SelectiveDamage, FailsWhereTheFullDecodeFails) {
    const Bytes& data = GetParam().data;
    // The full decoder must fail first, so each case is damaged input and not a fault in the
    // builder.
    ASSERT_FALSE(parse_nbt(data).ok()) << GetParam().what;
    auto r = parse_nbt_selective(data, kKeepA);
    ASSERT_FALSE(r.ok()) << GetParam().what;
    EXPECT_FALSE(r.error().empty());
    // Every shorter prefix fails as well, wherever it is cut.
    for (std::size_t n = 0; n < data.size(); ++n)
        EXPECT_FALSE(parse_nbt_selective(std::span(data.data(), n), kKeepA).ok()) << GetParam().what << " cut at " << n;
}

INSTANTIATE_TEST_SUITE_P(
    Table, SelectiveDamage,
    ::testing::Values(
        SkippedDamage{"no End of the root", root_with_skipped({})},
        SkippedDamage{"unknown member tag", root_with_skipped({13, 0, 1, 'x', 0})},
        SkippedDamage{"unknown list element tag", root_with_skipped({9, 0, 1, 'x', 42, 0, 0, 0, 1, 0})},
        SkippedDamage{"long array count past the end", root_with_skipped({12, 0, 1, 'x', 0x7F, 0xFF, 0xFF, 0xFF, 0})},
        SkippedDamage{"negative int array count", root_with_skipped({11, 0, 1, 'x', 0xFF, 0xFF, 0xFF, 0xFF, 0})},
        SkippedDamage{"compound list count past the end",
                      root_with_skipped({9, 0, 1, 'x', 10, 0x00, 0x10, 0x00, 0x00, 0, 0})},
        SkippedDamage{"string length past the end", root_with_skipped({8, 0, 1, 'x', 0xFF, 0xFF, 'a', 0})},
        SkippedDamage{"nested compound cut short", root_with_skipped({10, 0, 1, 'x', 3, 0, 1, 'i', 0, 0, 0, 1})},
        SkippedDamage{"End-typed list cut short", root_with_skipped({9, 0, 1, 'x', 0, 0, 0})}));

TEST(NbtSelective, NestingLimitAndValueLimitHoldInSkippedParts) {
    // Same shape as the full decoder's nesting test, but the deep list sits in a member kKeepA
    // does not keep.
    auto nested = [](int levels) {
        NbtWriter w;
        w.root().int_("a", 1);
        w.list("deep", 9, 1);
        for (int i = 3; i < levels; ++i) w.u8(9).i32(1);
        w.u8(0).i32(0);
        w.end();
        return w.bytes;
    };
    EXPECT_TRUE(parse_nbt_selective(nested(kNbtMaxDepth), kKeepA).ok());
    auto deep = parse_nbt_selective(nested(kNbtMaxDepth + 1), kKeepA);
    ASSERT_FALSE(deep.ok());
    EXPECT_NE(deep.error().find("nesting"), std::string::npos) << deep.error();

    NbtWriter c;
    c.root();
    for (int i = 0; i < 100000; ++i) c.compound("c");
    // 100000 unclosed compounds in a skipped part must fail without exhausting the stack.
    EXPECT_FALSE(parse_nbt_selective(c.bytes, kKeepA).ok());

    // Skipped values count against the limit like built ones: root, a, list, 97 bytes.
    NbtWriter w;
    w.root().int_("a", 1).list("l", 1, 97);
    w.bytes.resize(w.bytes.size() + 97, 0);
    w.end();
    // Root, a, list and 97 elements make 100 values: a limit of 100 passes, 99 fails, and the full
    // decoder refuses 99 as well.
    EXPECT_TRUE(parse_nbt_selective(w.bytes, kKeepA, 100).ok());
    auto r = parse_nbt_selective(w.bytes, kKeepA, 99);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error().find("too many values"), std::string::npos);
    EXPECT_FALSE(parse_nbt(w.bytes, 99).ok());
}

// ---- equivalence with the full decoder on real chunks ----

bool same_columns(const std::vector<ColumnSample>& a, const std::vector<ColumnSample>& b) {
    // Only block, y and biome of each sample are compared, in order.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].block != b[i].block || a[i].y != b[i].y || a[i].biome != b[i].biome) return false;
    return true;
}

// Three views: the default, one with hide_water set, and one with cave_view set and a different
// third value.
const ColumnOptions kViews[] = {
    ColumnOptions{false, false, 0, -40, 40},
    ColumnOptions{true, false, 0, -40, 40},
    ColumnOptions{false, true, 30, -40, 40},
};

// Both decoders agree on success, and on success give the same columns in every view.
void expect_equivalent(std::span<const std::uint8_t> nbt, const std::string& where) {
    // parse_chunk_nbt_for_columns must succeed exactly when parse_nbt does; the ASSERTs end only
    // this helper call.
    auto full = parse_nbt(nbt);
    auto part = parse_chunk_nbt_for_columns(nbt);
    ASSERT_EQ(full.ok(), part.ok()) << where;
    if (!full.ok()) return;
    for (const ColumnOptions& view : kViews)
        ASSERT_TRUE(same_columns(parse_chunk_columns(full.value(), view), parse_chunk_columns(part.value(), view)))
            << where << " hide_water=" << view.hide_water << " cave=" << view.cave_view;
}

std::vector<std::filesystem::path> real_region_files() {
    // Every file in each era folder plus the fixture world's region folder, sorted so the order is
    // the same on every run.
    std::vector<std::filesystem::path> out;
    const auto eras = test::java_fixture("regions");
    for (const auto& era : std::filesystem::directory_iterator(eras))
        for (const auto& f : std::filesystem::directory_iterator(era.path())) out.push_back(f.path());
    for (const auto& f : std::filesystem::directory_iterator(test::java_fixture("1.18.1-default") / "region"))
        out.push_back(f.path());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ChunkNbtForColumns, MatchesTheFullDecoderOnRealChunksOfEveryEra) {
    const auto files = real_region_files();
    ASSERT_GE(files.size(), 12u);
    std::size_t chunks = 0, with_columns = 0;
    for (const auto& path : files) {
        const auto region = read_whole_file(path);
        ASSERT_TRUE(region) << path;
        for (int z = 0; z < 32; ++z) {
            for (int x = 0; x < 32; ++x) {
                const ChunkRecord rec = locate_region_chunk(*region, x, z);
                // Absent and Damaged slots and payloads that fail to inflate are skipped; only
                // decodable NBT is compared.
                if (rec.slot != ChunkSlot::Present) continue;
                const auto nbt = decompress_chunk_payload(rec.payload, rec.compression);
                if (!nbt) continue;
                const std::string where = path.string() + " chunk " + std::to_string(x) + "," + std::to_string(z);
                expect_equivalent(*nbt, where);
                ++chunks;
                auto full = parse_nbt(*nbt);
                // Counts chunks whose default view gives at least one column.
                with_columns += full.ok() && !parse_chunk_columns(full.value(), kViews[0]).empty();
            }
        }
    }
    EXPECT_GT(chunks, 1000u);
    EXPECT_GT(with_columns, 500u);  // the comparison covered real columns, not only empty answers
}

TEST(ChunkNbtForColumns, MatchesTheFullDecoderOnDamagedRealChunks) {
    for (const auto& path : real_region_files()) {
        const auto region = read_whole_file(path);
        ASSERT_TRUE(region) << path;
        int taken = 0;
        // Takes the first two present chunks of each file whose inflated NBT has at least 64
        // bytes.
        for (int i = 0; i < 1024 && taken < 2; ++i) {
            const ChunkRecord rec = locate_region_chunk(*region, i % 32, i / 32);
            if (rec.slot != ChunkSlot::Present) continue;
            const auto nbt = decompress_chunk_payload(rec.payload, rec.compression);
            if (!nbt || nbt->size() < 64) continue;
            ++taken;
            const std::size_t n = nbt->size();
            for (std::size_t k = 1; k <= 48; ++k) {
                // The 48 positions spread across the buffer and stay below n (for n = 4900: 100,
                // 200, ..., 4800); with n >= 64 each step is more than one byte, so no two are the
                // same.
                const std::size_t at = n * k / 49;
                const std::string where = path.string() + " chunk " + std::to_string(i) + " at " + std::to_string(at);
                expect_equivalent(std::span(nbt->data(), at), where + " (cut)");
                Bytes flipped = *nbt;
                flipped[at] ^= 0xFF;
                expect_equivalent(flipped, where + " (flipped)");
                Bytes tagged = *nbt;
                // k % 14 gives values 0 to 13, written into whatever byte lies at that position.
                tagged[at] = static_cast<std::uint8_t>(k % 14);  // tags, counts and lengths turned into others
                expect_equivalent(tagged, where + " (retagged)");
            }
        }
        EXPECT_EQ(taken, 2) << path;
    }
}

}  // namespace
}  // namespace qm
