// Chunk columns read in place from NBT bytes: the same columns and the same
// failures as the tree decoder followed by the column choice, on hand-made
// chunks that probe the odd shapes, on damaged bytes and on real chunks of
// every era.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "world/chunk_columns.h"
#include "world/chunk_scan.h"
#include "world/inflate.h"
#include "world/nbt.h"
#include "world/region_reader.h"
#include "world_test_support.h"
#include "common/file_io.h"
#include "../support/case_name.h"

namespace qm {
namespace {

using test::Bytes;
using test::NbtWriter;

struct Scanned {
    bool ok = false;
    std::string error;
    std::vector<ColumnSample> columns;
};

// Runs the in-place scan with a local array of 256 views and a deque for names. It then copies
// each view's block and biome into owned strings, so the result no longer depends on those locals
// once they go out of scope.
Scanned scan(std::span<const std::uint8_t> nbt, const ColumnOptions& options = {},
             std::size_t max_values = kNbtMaxValues) {
    std::array<ColumnView, 256> views;
    std::deque<std::string> names;
    auto r = scan_chunk_columns(nbt, options, views, names, max_values);
    Scanned out;
    out.ok = r.ok();
    // A failed scan fills only `error`; `columns` stays empty.
    if (!r.ok()) {
        out.error = r.error();
        return out;
    }
    // A successful scan whose value is false keeps `ok` true but leaves `columns` empty. That
    // keeps "no columns" apart from a failure, which is the distinction `check` tests with
    // `columns.empty()`.
    if (!r.value()) return out;
    // All 256 views are copied in array order, so the comparison below also checks column order.
    for (const ColumnView& v : views) out.columns.push_back(ColumnSample{std::string(v.block), v.y, std::string(v.biome)});
    return out;
}

// Compares in order, field by field; a size mismatch fails before any element is looked at.
bool same_columns(const std::vector<ColumnSample>& a, const std::vector<ColumnSample>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].block != b[i].block || a[i].y != b[i].y || a[i].biome != b[i].biome) return false;
    return true;
}

// Every chunk is compared under each of these three option sets; only the first one feeds
// `shows_blocks`.
const ColumnOptions kViews[] = {
    ColumnOptions{false, false, 0, -40, 40},
    ColumnOptions{true, false, 0, -40, 40},
    ColumnOptions{false, true, 30, -40, 40},
};

// The scan and the tree decode agree on success, and on success give the same
// columns in every view.
// `shows_blocks` (when given) is set to whether the tree decode of the first view has columns.
void expect_equivalent(std::span<const std::uint8_t> nbt, const std::string& where, bool* shows_blocks = nullptr) {
    // Decoded once and reused for every view, since the tree does not depend on the options.
    auto full = parse_nbt(nbt);
    for (const ColumnOptions& view : kViews) {
        const Scanned s = scan(nbt, view);
        // ASSERT inside this void helper returns only from the helper, so the calling loop goes on
        // to the next chunk or shape.
        ASSERT_EQ(full.ok(), s.ok) << where;
        // When both fail there is nothing more to compare; the error texts themselves are not
        // checked for equality.
        if (!full.ok()) return;
        const auto columns = parse_chunk_columns(full.value(), view);
        // Pointer identity with the first array element picks out the first view.
        if (shows_blocks && &view == &kViews[0]) *shows_blocks = !columns.empty();
        ASSERT_TRUE(same_columns(columns, s.columns))
            << where << " hide_water=" << view.hide_water << " cave=" << view.cave_view;
    }
}

// One section of stone under grass at y 0..15 whose palette is written by `palette`.
void section_list(NbtWriter& w, const char* key, int count, const std::function<void(NbtWriter&, int)>& each) {
    // Tag 10 makes a list of compounds. Each element's members come from `each`, and `end` closes
    // that element, so the callback must not close it itself.
    w.list(key, 10, count);
    for (int i = 0; i < count; ++i) {
        each(w, i);
        w.end();
    }
}

// Writes a chunk shape (a root compound filled by `write`) and compares the
// scan with the tree decode; `columns`: the chunk shows blocks.
void check(const auto& shape) {
    // Opens the root, lets the shape write its members, then closes the root. The bytes are
    // compared with the tree decode under all views, and the default-option scan must show columns
    // exactly when `shape.columns` says so.
    NbtWriter w;
    w.root();
    shape.write(w);
    w.end();
    expect_equivalent(w.bytes, shape.what);
    EXPECT_EQ(!scan(w.bytes).columns.empty(), shape.columns) << shape.what;
}

TEST(ChunkScan, OddChunkShapesGiveTheTreeDecodersColumns) {
    const std::vector<std::int64_t> two_blocks(256, 0x1111111111111111LL);  // every block index 1
    // Thirty-seven zero words, written as heightmap arrays by the shapes below.
    const std::vector<std::int64_t> heights(37, 0);
    struct Shape {
        const char* what;
        std::function<void(NbtWriter&)> write;
        bool columns;  // the chunk shows blocks
    };
    // One section with an int Y, a two-entry block palette with its data, and a one-entry biome
    // palette.
    auto plain_section = [&](NbtWriter& s, int y) {
        s.int_("Y", y).compound("block_states").string_list("palette", {"minecraft:stone", "minecraft:grass_block"});
        s.long_array("data", two_blocks).end();
        s.compound("biomes").string_list("palette", {"minecraft:plains"}).end();
    };
    const Shape shapes[] = {
        {"plain chunk", [&](NbtWriter& w) {
             w.string_("Status", "full").int_("yPos", 0);
             section_list(w, "sections", 1, plain_section);
         }, true},
        {"later duplicates win: sections, Y, palette and data",
         [&](NbtWriter& w) {
             w.string_("Status", "full").int_("yPos", 0);
             section_list(w, "sections", 1, plain_section);
             // This second list replaces the first. Each of its sections then repeats Y as a byte,
             // adds a second block_states with a three-entry palette, and gives data first as
             // longs and then as a string, so the last value of each key decides.
             section_list(w, "sections", 2, [&](NbtWriter& s, int i) {
                 plain_section(s, 0);
                 s.byte_("Y", static_cast<std::int8_t>(i + 1));
                 s.compound("block_states").string_list("palette", {"dirt", "sand", "gravel"});
                 s.long_array("data", two_blocks).string_("data", "not words").end();
             });
         }, true},
        {"a later non-compound Heightmaps hides the heightmaps", [&](NbtWriter& w) {
             w.string_("Status", "full").int_("yPos", 0);
             w.compound("Heightmaps").long_array("MOTION_BLOCKING", heights).long_array("WORLD_SURFACE", heights).end();
             // The compound is written first, and then an int under the same key follows it.
             w.int_("Heightmaps", 3);
             section_list(w, "sections", 1, plain_section);
         }, true},
        {"a heightmap of the wrong kind stops the search: the sections are scanned", [&](NbtWriter& w) {
             w.string_("Status", "full").int_("yPos", 0);
             // MOTION_BLOCKING is an int rather than a long array, and the other heightmaps come
             // after it.
             w.compound("Heightmaps").int_("MOTION_BLOCKING", 1).long_array("WORLD_SURFACE", heights);
             w.long_array("OCEAN_FLOOR", heights).end();
             section_list(w, "sections", 1, plain_section);
         }, true},
        {"old layout under Level", [&](NbtWriter& w) {
             w.compound("Level").int_("yPos", 0);
             section_list(w, "sections", 1, plain_section);
             w.end();
         }, true},
        {"Status at the root wins over Level", [&](NbtWriter& w) {
             // No Status at the root; the sections live inside a Level compound.
             w.compound("Level").int_("yPos", 0);
             section_list(w, "sections", 1, plain_section);
             w.end();
             // The root Status comes after Level here, and the expected answer is no columns.
             w.string_("Status", "full");
         }, false},
        {"Level of another kind", [&](NbtWriter& w) { w.int_("Level", 1); }, false},
        {"no Status and no Level", [&](NbtWriter& w) { w.int_("yPos", 0); }, false},
        {"yPos of the wrong kind and sections without Y", [&](NbtWriter& w) {
             // yPos is a long, and the first section carries Y as a string after the int Y written
             // by `plain_section`.
             w.string_("Status", "full").long_("yPos", 0);
             section_list(w, "sections", 2, [&](NbtWriter& s, int i) {
                 plain_section(s, 0);
                 if (i == 0) s.string_("Y", "none");
             });
         }, true},
        {"palette entries as compounds, an overlong key, and unusable ones", [&](NbtWriter& w) {
             w.string_("Status", "full").int_("yPos", 0);
             section_list(w, "sections", 1, [&](NbtWriter& s, int) {
                 // Four compound entries. The first has Name and Properties, the second a
                 // different key in place of Name plus an int id, the third an int Name with a
                 // string id, and the last only an int Name.
                 s.int_("Y", 0).compound("block_states").list("palette", 10, 4);
                 s.string_("Name", "stone").compound("Properties").string_("x", "y").end().end();
                 s.string_("\xC1\x8E" "ame", "grass_block").int_("id", 2).end();
                 s.int_("Name", 1).string_("id", "dirt").end();
                 s.int_("Name", 1).end();
                 s.long_array("data", two_blocks).end();
             });
         }, true},
        {"names in Modified UTF-8", [&](NbtWriter& w) {
             w.string_("Status", "full").int_("yPos", 0);
             section_list(w, "sections", 1, [&](NbtWriter& s, int) {
                 s.int_("Y", 0).compound("block_states").string_list("palette", {"air", "caf\xC3\xA9_\xED\xA0\x80"});
                 s.long_array("data", two_blocks).end();
                 s.compound("biomes").string_list("palette", {"caf\xC3\xA9", "b"}).end();
             });
         }, true},
        {"a biome palette of compounds, an empty list of sections", [&](NbtWriter& w) {
             w.string_("Status", "full").int_("yPos", 0);
             section_list(w, "sections", 1, [&](NbtWriter& s, int) {
                 plain_section(s, 0);
                 // The biome palette is a list with one compound instead of strings, and an
                 // End-typed empty list follows at the root.
                 s.compound("biomes").list("palette", 10, 1).string_("Name", "plains").end().end();
             });
             w.list("ignored", 0, 0);
         }, true},
    };
    for (const Shape& shape : shapes) check(shape);
}

// The layouts saved before 1.18, under "Level": palettes with "BlockStates",
// numeric ids, chunk-wide biomes, and the same odd shapes.
TEST(ChunkScan, OddOlderChunkShapesGiveTheTreeDecodersColumns) {
    // Old-layout fixtures: 342 packed words, 36 heightmap words, 4096 block ids, and 2048 nibble
    // bytes.
    const std::vector<std::int64_t> words(342, 0x0842108421084210LL);
    const std::vector<std::int64_t> heights(36, 0x0040201008040201LL);
    const Bytes ids(4096, 2), nibbles(2048, 0x21);
    // Writes a byte-array tag header with its 32-bit length, then appends the raw bytes straight
    // to the buffer.
    auto byte_array = [](NbtWriter& w, const char* key, const Bytes& b) {
        w.tag(7, key).i32(static_cast<std::int32_t>(b.size()));
        w.bytes.insert(w.bytes.end(), b.begin(), b.end());
    };
    // Byte Y, a three-entry compound Palette, and BlockStates words.
    auto palette_section = [&](NbtWriter& s, int y) {
        s.byte_("Y", static_cast<std::int8_t>(y)).list("Palette", 10, 3);
        s.string_("Name", "minecraft:stone").end().string_("Name", "minecraft:sand").end().string_("Name", "water").end();
        s.long_array("BlockStates", words);
    };
    // Byte Y with Blocks and Data byte arrays, the numeric-id layout.
    auto numeric_section = [&](NbtWriter& s, int y) {
        s.byte_("Y", static_cast<std::int8_t>(y));
        byte_array(s, "Blocks", ids);
        byte_array(s, "Data", nibbles);
    };
    struct Shape {
        const char* what;
        std::function<void(NbtWriter&)> write;
        bool columns;
    };
    const Shape shapes[] = {
        {"palettes crossing words, heightmap of 36 words", [&](NbtWriter& w) {
             w.int_("DataVersion", 1976).compound("Level");
             w.compound("Heightmaps").long_array("MOTION_BLOCKING", heights).long_array("OCEAN_FLOOR", heights).end();
             w.int_array("Biomes", std::vector<std::int32_t>(256, 4));
             section_list(w, "Sections", 2, palette_section);
             w.end();
         }, true},
        {"palettes in whole words, biomes in cells", [&](NbtWriter& w) {
             w.compound("Level");
             w.int_array("Biomes", std::vector<std::int32_t>(1024, 24));
             section_list(w, "Sections", 1, palette_section);
             w.end();
             // DataVersion comes after Level is closed, unlike the first shape, which writes it
             // before.
             w.int_("DataVersion", 2586);
         }, true},
        {"numeric ids with byte biomes and an Add array", [&](NbtWriter& w) {
             w.compound("Level");
             section_list(w, "Sections", 2, [&](NbtWriter& s, int i) {
                 numeric_section(s, i);
                 byte_array(s, "Add", Bytes(2048, 0x10));  // every second id beyond the game's: air
             });
             byte_array(w, "Biomes", Bytes(256, 0xFF));
             w.end();
         }, true},
        {"later duplicates win: Sections, Palette, Blocks, Biomes and DataVersion", [&](NbtWriter& w) {
             w.int_("DataVersion", 2586).compound("Level");
             section_list(w, "Sections", 1, palette_section);
             // The second Sections list replaces the first. Section 0 then gets an int Palette and
             // section 1 an empty Palette list. Every section also gets Blocks and Data, and
             // section 2 a string Blocks after them.
             section_list(w, "Sections", 3, [&](NbtWriter& s, int i) {
                 palette_section(s, i);
                 if (i == 0) s.int_("Palette", 1);
                 if (i == 1) s.list("Palette", 10, 0);
                 numeric_section(s, i);
                 if (i == 2) s.string_("Blocks", "none");
             });
             // Biomes is written as an int array and then as a byte array, and DataVersion as an
             // int and then as a byte.
             w.int_array("Biomes", std::vector<std::int32_t>(1024, 24));
             byte_array(w, "Biomes", Bytes(256, 16));
             w.end();
             w.byte_("DataVersion", 100);
         }, true},
        {"numeric and palette sections with the same Y", [&](NbtWriter& w) {
             w.compound("Level");
             section_list(w, "Sections", 2, [&](NbtWriter& s, int i) {
                 // Both sections claim Y 0, one in the numeric layout and one with a palette.
                 if (i == 0) numeric_section(s, 0);
                 else palette_section(s, 0);
             });
             w.end();
         }, true},
        {"empty arrays, Sections of another kind, sections beside Sections", [&](NbtWriter& w) {
             // Sections is an int, Biomes is empty, and lowercase sections sits beside them; no
             // columns are expected.
             w.compound("Level").int_("Sections", 0);
             byte_array(w, "Biomes", Bytes{});
             w.list("sections", 10, 0);
             w.end();
         }, false},
        {"Sections at the root are not read", [&](NbtWriter& w) {
             // Uppercase Sections at the root next to Status is expected to give no columns.
             w.string_("Status", "full").int_("yPos", 0);
             section_list(w, "Sections", 1, palette_section);
         }, false},
    };
    for (const Shape& shape : shapes) check(shape);
}


// Damage inside a skipped member must fail the scan exactly as it fails the
// tree decode.
struct SkippedDamage {
    const char* what;
    Bytes data;
};
// Lets gtest print a failing case by its label instead of its raw bytes.
void PrintTo(const SkippedDamage& c, std::ostream* os) { *os << c.what; }

// The payload is appended after Status and the int member with no End written afterwards, so any
// closing byte must come from the payload itself.
Bytes root_with_skipped(std::initializer_list<std::uint8_t> payload) {
    NbtWriter w;
    w.root().string_("Status", "full").int_("a", 1);
    w.bytes.insert(w.bytes.end(), payload);
    return w.bytes;
}

class ScanDamage : public ::testing::TestWithParam<SkippedDamage> {};

TEST_P(ScanDamage, FailsWhereTheFullDecodeFails) {
    const Bytes& data = GetParam().data;
    // Each case has to fail the tree decode first, so the test checks agreement and not just scan
    // failure.
    ASSERT_FALSE(parse_nbt(data).ok()) << GetParam().what;
    const Scanned r = scan(data);
    ASSERT_FALSE(r.ok) << GetParam().what;
    EXPECT_FALSE(r.error.empty());
    // Every shorter prefix fails as well, wherever it is cut.
    for (std::size_t n = 0; n < data.size(); ++n)
        EXPECT_FALSE(scan(std::span(data.data(), n)).ok) << GetParam().what << " cut at " << n;
}

// Each payload is a single member after Status, placed where the scan is expected to skip it. Test
// names come from each label through `case_name`.
INSTANTIATE_TEST_SUITE_P(
    Table, ScanDamage,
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
        SkippedDamage{"End-typed list cut short", root_with_skipped({9, 0, 1, 'x', 0, 0, 0})}),
    [](const ::testing::TestParamInfo<SkippedDamage>& info) { return test::case_name(info.param.what); });

TEST(ChunkScan, NestingLimitAndValueLimitHoldInSkippedParts) {
    // Counting the root as level one, the result nests `levels` deep. For example, nested(5) is
    // root, "deep", two lists from the loop (i = 3, 4) and an End-typed empty list innermost.
    auto nested = [](int levels) {
        NbtWriter w;
        w.root().int_("a", 1);
        w.list("deep", 9, 1);
        for (int i = 3; i < levels; ++i) w.u8(9).i32(1);
        w.u8(0).i32(0);
        w.end();
        return w.bytes;
    };
    // Exactly at the limit passes, and one level more must fail with a message about nesting.
    EXPECT_TRUE(scan(nested(kNbtMaxDepth)).ok);
    const Scanned deep = scan(nested(kNbtMaxDepth + 1));
    ASSERT_FALSE(deep.ok);
    EXPECT_NE(deep.error.find("nesting"), std::string::npos) << deep.error;

    NbtWriter c;
    c.root();
    // A hundred thousand compounds are opened and never closed; only failure is checked here,
    // whatever the cause.
    for (int i = 0; i < 100000; ++i) c.compound("c");
    EXPECT_FALSE(scan(c.bytes).ok);

    // Skipped values count against the limit like read ones: the root, the
    // Status, the list and its 96 bytes, and the section list with its one
    // section make 101 values.
    NbtWriter w;
    // A list of 96 bytes (tag 1); its payload is appended as raw zero bytes.
    w.root().string_("Status", "full").list("l", 1, 96);
    w.bytes.resize(w.bytes.size() + 96, 0);
    // One compound element, closed by this `end`; the next `end` closes the root.
    w.list("sections", 10, 1).end();
    w.end();
    // The limit is inclusive: 101 values pass and 100 fail, in both decoders alike.
    EXPECT_TRUE(parse_nbt(w.bytes, 101).ok());
    EXPECT_FALSE(parse_nbt(w.bytes, 100).ok());
    EXPECT_TRUE(scan(w.bytes, {}, 101).ok);
    const Scanned r = scan(w.bytes, {}, 100);
    ASSERT_FALSE(r.ok);
    EXPECT_NE(r.error.find("too many values"), std::string::npos) << r.error;
}

// ---- equivalence with the tree decoder on real chunks ----

std::vector<std::filesystem::path> real_region_files() {
    // Collects every file from each era directory of the regions fixture and the region
    // directories of four worlds. Sorting fixes the order, since directory iteration order is
    // unspecified.
    std::vector<std::filesystem::path> out;
    const auto eras = test::java_fixture("regions");
    for (const auto& era : std::filesystem::directory_iterator(eras))
        for (const auto& f : std::filesystem::directory_iterator(era.path())) out.push_back(f.path());
    for (const char* world : {"1.14.4-default", "1.16.5-default", "1.17.1-default", "1.18.1-default"})
        for (const auto& f : std::filesystem::directory_iterator(test::java_fixture(world) / "region"))
            out.push_back(f.path());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(ChunkScan, MatchesTheTreeDecoderOnRealChunksOfEveryEra) {
    const auto files = real_region_files();
    ASSERT_GE(files.size(), 12u);
    std::size_t chunks = 0, with_columns = 0;
    for (const auto& path : files) {
        const auto region = read_whole_file(path);
        ASSERT_TRUE(region) << path;
        // A region file has 32 by 32 chunk slots.
        for (int z = 0; z < 32; ++z) {
            for (int x = 0; x < 32; ++x) {
                const ChunkRecord rec = locate_region_chunk(*region, x, z);
                // Absent slots and payloads that do not decompress are skipped; only the NBT
                // comparison is under test.
                if (rec.slot != ChunkSlot::Present) continue;
                const auto nbt = decompress_chunk_payload(rec.payload, rec.compression);
                if (!nbt) continue;
                const std::string where = path.string() + " chunk " + std::to_string(x) + "," + std::to_string(z);
                bool shows_blocks = false;
                expect_equivalent(*nbt, where, &shows_blocks);
                ++chunks;
                // The bool adds as 0 or 1.
                with_columns += shows_blocks;  // the tree decode read it and found columns
            }
        }
    }
    // These floors make sure the fixtures were actually found and read.
    EXPECT_GT(chunks, 5000u);
    EXPECT_GT(with_columns, 2500u);  // the comparison covered real columns, not only empty answers
}

TEST(ChunkScan, MatchesTheTreeDecoderOnDamagedRealChunks) {
    for (const auto& path : real_region_files()) {
        const auto region = read_whole_file(path);
        ASSERT_TRUE(region) << path;
        int taken = 0, present = 0;
        // Slot i maps to x = i % 32 and z = i / 32, so i = 33 is chunk 1,1.
        for (int i = 0; i < 1024; ++i) present += locate_region_chunk(*region, i % 32, i / 32).slot == ChunkSlot::Present;
        if (present == 0) continue;  // a region file the game left without chunks
        for (int i = 0; i < 1024 && taken < 2; ++i) {
            const ChunkRecord rec = locate_region_chunk(*region, i % 32, i / 32);
            if (rec.slot != ChunkSlot::Present) continue;
            const auto nbt = decompress_chunk_payload(rec.payload, rec.compression);
            // Only payloads of at least 64 bytes count, and at most two are taken per file.
            if (!nbt || nbt->size() < 64) continue;
            ++taken;
            const std::size_t n = nbt->size();
            for (std::size_t k = 1; k <= 48; ++k) {
                // For k from 1 to 48, `at` stays strictly below n, so the indexing below is in
                // range. For example, n = 4900 gives positions 100 up to 4800.
                const std::size_t at = n * k / 49;
                const std::string where = path.string() + " chunk " + std::to_string(i) + " at " + std::to_string(at);
                // The prefix of length `at`, cut just before the byte that is changed below.
                expect_equivalent(std::span(nbt->data(), at), where + " (cut)");
                Bytes flipped = *nbt;
                // Inverts every bit of one byte.
                flipped[at] ^= 0xFF;
                expect_equivalent(flipped, where + " (flipped)");
                Bytes tagged = *nbt;
                // Cycles the values 0 through 13 across the 48 positions.
                tagged[at] = static_cast<std::uint8_t>(k % 14);  // tags, counts and lengths turned into others
                expect_equivalent(tagged, where + " (retagged)");
            }
        }
        // Every file that has chunks must yield two payloads of at least 64 bytes.
        EXPECT_EQ(taken, 2) << path;
    }
}

}  // namespace
}  // namespace qm
