#include "world/chunk_columns.h"

#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "world/format_guard.h"
#include "world/inflate.h"
#include "world/region_reader.h"
#include "world_test_support.h"
#include "common/file_io.h"

namespace qm {
namespace {

using test::NbtWriter;

// Packs values with `bits` bits each, floor(64/bits) per word.
std::vector<std::int64_t> pack(const std::vector<std::uint64_t>& values, int bits) {
    const std::size_t per = static_cast<std::size_t>(64 / bits);
    std::vector<std::int64_t> out((values.size() + per - 1) / per, 0);
    for (std::size_t i = 0; i < values.size(); ++i)
        out[i / per] = static_cast<std::int64_t>(static_cast<std::uint64_t>(out[i / per]) |
                                                 (values[i] << (bits * static_cast<int>(i % per))));
    return out;
}

struct SectionSpec {
    std::int32_t y;
    std::vector<std::string> palette;
    std::vector<std::uint64_t> blocks;  // 4096 indices or empty
    std::vector<std::string> biomes;
    std::vector<std::uint64_t> biome_cells;  // 64 indices or empty
};

int bits_of(std::size_t n, int min) {
    int b = 0;
    while ((std::size_t{1} << b) < n) ++b;
    return std::max(b, min);
}

void write_section(NbtWriter& w, const SectionSpec& s) {
    w.u8(10);  // list element: compound
    w.int_("Y", s.y);
    w.compound("block_states");
    w.list("palette", 10, static_cast<std::int32_t>(s.palette.size()));
    for (const auto& n : s.palette) w.string_("Name", n).end();
    if (!s.blocks.empty()) w.long_array("data", pack(s.blocks, bits_of(s.palette.size(), 4)));
    w.end();
    if (!s.biomes.empty()) {
        w.compound("biomes");
        w.string_list("palette", s.biomes);
        if (!s.biome_cells.empty()) w.long_array("data", pack(s.biome_cells, bits_of(s.biomes.size(), 1)));
        w.end();
    }
    w.end();
}

struct ChunkSpec {
    std::optional<std::int32_t> y_pos = -4;
    std::map<std::string, std::vector<std::int64_t>> heightmaps;
    std::vector<SectionSpec> sections;
};

NbtValue build_chunk(const ChunkSpec& c) {
    NbtWriter w;
    w.root().string_("Status", "minecraft:full");
    if (c.y_pos) w.int_("yPos", *c.y_pos);
    if (!c.heightmaps.empty()) {
        w.compound("Heightmaps");
        for (const auto& [k, v] : c.heightmaps) w.long_array(k, v);
        w.end();
    }
    w.list("sections", 10, static_cast<std::int32_t>(c.sections.size()));
    for (const auto& s : c.sections) {
        // write_section writes a leading tag byte for convenience; lists hold
        // bare payloads, so drop it.
        NbtWriter sw;
        write_section(sw, s);
        w.bytes.insert(w.bytes.end(), sw.bytes.begin() + 1, sw.bytes.end());
    }
    w.end();
    auto r = parse_nbt(w.bytes);
    EXPECT_TRUE(r.ok()) << r.error();
    return std::move(r).value();
}

// A column of blocks: layers[y] for y from base upwards, in one section list.
// Builds sections from a function of (x, y, z).
std::vector<SectionSpec> sections_from(std::int32_t y_lo, std::int32_t y_hi,
                                       const std::function<std::string(int, int, int)>& at) {
    std::vector<SectionSpec> out;
    for (std::int32_t sy = static_cast<std::int32_t>(floor_div(y_lo, 16)); sy <= floor_div(y_hi, 16); ++sy) {
        SectionSpec s{sy, {"minecraft:air"}, std::vector<std::uint64_t>(4096, 0), {"minecraft:plains"}, {}};
        std::map<std::string, std::uint64_t> ids{{"minecraft:air", 0}};
        for (int ly = 0; ly < 16; ++ly)
            for (int z = 0; z < 16; ++z)
                for (int x = 0; x < 16; ++x) {
                    const int y = sy * 16 + ly;
                    std::string n = (y >= y_lo && y <= y_hi) ? at(x, y, z) : "air";
                    if (n.find(':') == std::string::npos) n = "minecraft:" + n;
                    auto [it, fresh] = ids.emplace(n, ids.size());
                    if (fresh) s.palette.push_back(n);
                    s.blocks[static_cast<std::size_t>(ly * 256 + z * 16 + x)] = it->second;
                }
        out.push_back(std::move(s));
    }
    return out;
}

TEST(PackedArrays, EntriesNeverSpanWords) {
    // 17 palette names: 5-bit entries, 12 per word; entry 12 opens word 1.
    std::vector<std::int64_t> data = {0, 0b10101};
    EXPECT_EQ(packed_entry(data, 5, 12), 0b10101u);
    EXPECT_EQ(packed_entry(data, 5, 11), 0u);
    EXPECT_FALSE(packed_entry(data, 5, 24));
    // Heightmap: 9 bits, 7 per word; the top bit of the word is ignored.
    std::vector<std::int64_t> hm = {static_cast<std::int64_t>(0x8000000000000000ULL | (std::uint64_t{300} << 54))};
    EXPECT_EQ(packed_entry(hm, 9, 6), 300u);
}

TEST(PackedArrays, EveryWidthAgreesWithPlainWordArithmetic) {
    std::vector<std::int64_t> words(70000);
    std::uint64_t x = 0x9E3779B97F4A7C15ULL;
    for (auto& w : words) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        w = static_cast<std::int64_t>(x);
    }
    for (int bits = 1; bits <= 64; ++bits) {
        const std::size_t per_word = static_cast<std::size_t>(64 / bits);
        for (std::size_t index : {0ul, 1ul, 63ul, 64ul, 4095ul, 4096ul, 32767ul, 65535ul, 65536ul, 69999ul}) {
            for (std::size_t i = index; i < index + 70 && i < 70000 * per_word; ++i) {
                const std::size_t word = i / per_word;
                if (word >= words.size()) break;
                const unsigned shift = static_cast<unsigned>(bits * (i % per_word));
                const std::uint64_t mask = bits == 64 ? ~0ULL : (1ULL << bits) - 1;
                ASSERT_EQ(packed_entry(words, bits, i), (static_cast<std::uint64_t>(words[word]) >> shift) & mask)
                    << bits << " bits, entry " << i;
            }
        }
    }
}

TEST(ChunkSections, PaletteShapesAndBits) {
    // Palette: String, Int (unknown shape), Compound with Name, with id only,
    // with the empty key, with nothing usable.
    NbtWriter w;
    w.root().int_("Y", 0).compound("block_states");
    w.list("palette", 10, 4);
    w.string_("Name", "minecraft:oak_log").end();
    w.string_("id", "minecraft:stone").end();
    w.string_("", "dirt").end();
    w.int_("Name", 5).end();
    w.end().end();
    auto r = parse_nbt(w.bytes);
    ASSERT_TRUE(r.ok());
    auto s = parse_chunk_section(r.value());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->block_palette, (std::vector<std::string_view>{"oak_log", "stone", "dirt"}));
    EXPECT_EQ(s->block_bits, 4);
    EXPECT_TRUE(format_warning_reported("block_states palette"));
    EXPECT_FALSE(s->has_biome_palette);

    // Bits by palette size: 4 minimum, then ceil(log2 n).
    const std::pair<std::size_t, int> bits[] = {{1, 4}, {2, 4}, {16, 4}, {17, 5}, {33, 6}, {300, 9}};
    for (auto [n, b] : bits) {
        NbtWriter p;
        p.root().compound("block_states");
        p.list("palette", 8, static_cast<std::int32_t>(n));
        for (std::size_t i = 0; i < n; ++i) p.str(std::string("b").append(std::to_string(i)));
        p.end().end();
        auto pr = parse_nbt(p.bytes);
        ASSERT_TRUE(pr.ok());
        EXPECT_EQ(parse_chunk_section(pr.value())->block_bits, b) << n;
    }

    // No block_states, or an empty palette: no section.
    NbtWriter e;
    e.root().compound("block_states").list("palette", 10, 0).end().end();
    EXPECT_FALSE(parse_chunk_section(parse_nbt(e.bytes).value()));
}

TEST(ChunkSections, BlockAndBiomeLookups) {
    SectionMap map;
    // Section -1: 17 names, block at local (x 3, y 15, z 2) = index 16.
    SectionSpec s17{-1, {}, std::vector<std::uint64_t>(4096, 0), {"minecraft:plains", "minecraft:desert"}, {}};
    for (int i = 0; i < 17; ++i) s17.palette.push_back(std::string("minecraft:b") + std::to_string(i));
    s17.blocks[15 * 256 + 2 * 16 + 3] = 16;
    s17.biome_cells.assign(64, 0);
    s17.biome_cells[(15 / 4) * 16 + (2 / 4) * 4 + 3 / 4] = 1;
    // Section -4: a single name, no data; one biome without data.
    SectionSpec single{-4, {"minecraft:stone"}, {}, {"minecraft:deep_dark"}, {}};
    // Section 0: two names with data cut short (only one word).
    SectionSpec cut{0, {"minecraft:dirt", "minecraft:sand"}, {}, {}, {}};
    // Section 1: index equal to the palette size.
    SectionSpec bad{1, {"minecraft:dirt", "minecraft:sand"}, std::vector<std::uint64_t>(4096, 2), {}, {}};
    ChunkSpec c;
    c.sections = {s17, single, cut, bad};
    NbtValue root = build_chunk(c);
    // Cut section 0's data to one word by hand.
    for (const NbtValue& sec : nbt_as_list(nbt_child(root, "sections"))->items) {
        auto parsed = parse_chunk_section(sec);
        ASSERT_TRUE(parsed);
        const auto y = *nbt_as_int(nbt_child(sec, "Y"));
        if (y == 0) {
            static const std::vector<std::int64_t> one = {0x10};  // entry 1 = sand, rest dirt
            parsed->block_data = one;
        }
        map.insert(y, std::move(*parsed));
    }
    EXPECT_EQ(block_name_at(map, -1, 3, 2), "b16");          // y -1: section -1, local y 15
    EXPECT_EQ(block_name_at(map, -1, 4, 2), "b0");
    EXPECT_EQ(biome_name_at(map, -1, 3, 2), "desert");
    EXPECT_EQ(biome_name_at(map, -16, 3, 2), "plains");
    EXPECT_EQ(block_name_at(map, -64, 0, 0), "stone");        // y -64: section -4, local y 0
    EXPECT_EQ(block_name_at(map, -49, 15, 15), "stone");
    EXPECT_EQ(biome_name_at(map, -50, 7, 7), "deep_dark");
    EXPECT_EQ(block_name_at(map, 0, 1, 0), "sand");
    EXPECT_EQ(block_name_at(map, 0, 0, 0), "dirt");
    EXPECT_EQ(block_name_at(map, 15, 15, 15), "dirt");        // beyond the data: first name
    EXPECT_EQ(block_name_at(map, 20, 0, 0), "air");           // value 2 of 2 names
    EXPECT_EQ(biome_name_at(map, 20, 0, 0), "");               // no biome palette
    EXPECT_EQ(block_name_at(map, 100, 0, 0), "air");          // no section
    EXPECT_EQ(biome_name_at(map, 100, 0, 0), "");
}

TEST(ChunkSections, BiomePaletteShapes) {
    // Biome palette of compounds: absent, with a one-time warning.
    NbtWriter w;
    w.root().compound("block_states").string_list("palette", {"stone"}).end();
    w.compound("biomes").list("palette", 10, 1).string_("Name", "plains").end().end();
    w.end();
    auto s = parse_chunk_section(parse_nbt(w.bytes).value());
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->has_biome_palette);
    EXPECT_TRUE(format_warning_reported("biome palette"));
    // Two biomes: 1-bit entries, 64 per word.
    SectionMap map;
    std::vector<std::int64_t> data = {static_cast<std::int64_t>(std::uint64_t{1} << 63)};
    ChunkSection two;
    two.block_palette = {"stone"};
    two.has_biome_palette = true;
    two.biome_palette = {"a", "b"};
    two.biome_bits = 1;
    two.biome_data = data;
    map.insert(0, two);
    EXPECT_EQ(biome_name_at(map, 15, 15, 15), "b");  // cell 63
    EXPECT_EQ(biome_name_at(map, 0, 0, 0), "a");
}

constexpr int kCol = 5 * 16 + 3;  // column x 3, z 5

TEST(ChunkColumns, ChunkShapesThatGiveNoList) {
    NbtWriter none;
    none.root().int_("xPos", 0).end();
    EXPECT_TRUE(parse_chunk_columns(parse_nbt(none.bytes).value(), {}).empty());
    // No heightmap, sections all air: empty list.
    ChunkSpec air;
    air.sections = {SectionSpec{0, {"minecraft:air", "minecraft:cave_air"}, {}, {}, {}}};
    EXPECT_TRUE(parse_chunk_columns(build_chunk(air), {}).empty());
    ChunkSpec nothing;
    EXPECT_TRUE(parse_chunk_columns(build_chunk(nothing), {}).empty());
    // With a usable heightmap the same chunk gives 256 empty samples.
    nothing.heightmaps["MOTION_BLOCKING"] = std::vector<std::int64_t>(37, 0);
    const auto cols = parse_chunk_columns(build_chunk(nothing), {});
    ASSERT_EQ(cols.size(), 256u);
    for (const auto& c : cols) EXPECT_TRUE(c.block.empty());
}

TEST(ChunkColumns, HeightmapAndDownwardScan) {
    // Stone up to y 10, water up to y 20, everything in sections 0 and 1.
    ChunkSpec c;
    c.y_pos = 0;
    c.sections = sections_from(0, 31, [](int, int y, int) { return y <= 10 ? "stone" : y <= 20 ? "water" : "air"; });
    // 36 words: not usable, the scan finds the blocks.
    c.heightmaps["MOTION_BLOCKING"] = std::vector<std::int64_t>(36, 0);
    auto shown = parse_chunk_columns(build_chunk(c), {});
    ASSERT_EQ(shown.size(), 256u);
    EXPECT_EQ(shown[kCol].block, "water");
    EXPECT_EQ(shown[kCol].y, 20);
    EXPECT_EQ(shown[kCol].biome, "plains");
    ColumnOptions hide;
    hide.hide_water = true;
    auto hidden = parse_chunk_columns(build_chunk(c), hide);
    EXPECT_EQ(hidden[kCol].block, "stone");
    EXPECT_EQ(hidden[kCol].y, 10);

    // A usable heightmap is trusted: value 6 at min y 0 means y 5.
    std::vector<std::uint64_t> hv(256, 6);
    c.heightmaps["MOTION_BLOCKING"] = pack(hv, 9);
    ASSERT_EQ(c.heightmaps["MOTION_BLOCKING"].size(), 37u);
    auto trusted = parse_chunk_columns(build_chunk(c), {});
    EXPECT_EQ(trusted[kCol].block, "stone");
    EXPECT_EQ(trusted[kCol].y, 5);
    // Water hidden takes OCEAN_FLOOR first.
    std::vector<std::uint64_t> fv(256, 11);
    c.heightmaps["OCEAN_FLOOR"] = pack(fv, 9);
    EXPECT_EQ(parse_chunk_columns(build_chunk(c), hide)[kCol].y, 10);
    // A heightmap entry of 0: nothing in the column.
    c.heightmaps["MOTION_BLOCKING"] = std::vector<std::int64_t>(37, 0);
    EXPECT_TRUE(parse_chunk_columns(build_chunk(c), {})[kCol].block.empty());
}

TEST(ChunkColumns, LookingThroughIce) {
    struct Case {
        const char* what;
        std::vector<std::string> column;  // from y 0 upwards
        bool heightmap;
        std::string block;
        int y;
    };
    const Case cases[] = {
        {"ice over water over sand", {"sand", "water", "water", "ice"}, true, "sand", 0},
        {"ice over air", {"stone", "air", "ice"}, true, "ice", 2},
        {"ice over water over bubble column", {"stone", "bubble_column", "water", "ice"}, true, "bubble_column", 1},
        {"frosted ice over ice over gravel", {"gravel", "ice", "frosted_ice"}, true, "gravel", 0},
        {"scan passes ice, water and air alike", {"dirt", "air", "water", "ice"}, false, "dirt", 0},
    };
    for (const Case& k : cases) {
        ChunkSpec c;
        c.y_pos = 0;
        c.sections = sections_from(0, 15, [&](int, int y, int) {
            return y < static_cast<int>(k.column.size()) ? k.column[static_cast<std::size_t>(y)] : "air";
        });
        if (k.heightmap) {
            std::vector<std::uint64_t> top(256, k.column.size());
            c.heightmaps["OCEAN_FLOOR"] = pack(top, 9);
        }
        ColumnOptions hide;
        hide.hide_water = true;
        const auto cols = parse_chunk_columns(build_chunk(c), hide);
        ASSERT_EQ(cols.size(), 256u) << k.what;
        EXPECT_EQ(cols[kCol].block, k.block) << k.what;
        EXPECT_EQ(cols[kCol].y, k.y) << k.what;
    }
}

TEST(ChunkColumns, CaveView) {
    // Surface at 70; air from 20 to 35 inside stone; stone at 19.
    ChunkSpec c;
    c.y_pos = -4;
    c.sections = sections_from(-64, 79, [](int, int y, int) {
        if (y > 70) return "air";
        if (y >= 20 && y <= 35) return "cave_air";
        return "stone";
    });
    struct Case {
        const char* what;
        std::int32_t cave_y, low, high;
        std::string block;
        int y;
    };
    const Case cases[] = {
        {"floor below cave y", 30, -40, 40, "stone", 19},
        {"cave y below the cave: scan upward", 10, -5, 40, "stone", 19},
        {"cave y above the surface: surface is never a candidate", 200, -300, 300, "stone", 19},
        {"no floor in range", 50, -5, 5, "", 0},
        {"range reversed", 30, 10, -10, "", 0},
        {"scan bounds far apart are added in 64 bits", 30, -40, std::numeric_limits<std::int32_t>::max(), "stone", 19},
        {"extreme cave y", std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::min(),
         std::numeric_limits<std::int32_t>::max(), "stone", 19},
        {"cave y at the bottom: nothing below, stone above", std::numeric_limits<std::int32_t>::min(),
         std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(), "", 0},
    };
    for (const Case& k : cases) {
        ColumnOptions o;
        o.cave_view = true;
        o.cave_y = k.cave_y;
        o.cave_scan_low = k.low;
        o.cave_scan_high = k.high;
        const auto cols = parse_chunk_columns(build_chunk(c), o);
        ASSERT_EQ(cols.size(), 256u) << k.what;
        EXPECT_EQ(cols[kCol].block, k.block) << k.what;
        EXPECT_EQ(cols[kCol].y, k.y) << k.what;
    }
}

TEST(ChunkColumns, MissingYPosAndSectionY) {
    NbtWriter w;
    w.root().string_("Status", "full");
    w.list("sections", 10, 3);
    // Section without Y: dropped.
    w.compound("block_states").string_list("palette", {"minecraft:gold_block"}).end().end();
    // Two sections with Y -4: the later one counts.
    w.int_("Y", -4).compound("block_states").string_list("palette", {"minecraft:dirt"}).end().end();
    w.int_("Y", -4).compound("block_states").string_list("palette", {"minecraft:stone"}).end().end();
    w.end();
    const auto cols = parse_chunk_columns(parse_nbt(w.bytes).value(), {});
    ASSERT_EQ(cols.size(), 256u);
    EXPECT_EQ(cols[0].block, "stone");
    EXPECT_EQ(cols[0].y, -49);  // default min y -64, section -4
    EXPECT_TRUE(format_warning_reported("chunk yPos"));
    EXPECT_TRUE(format_warning_reported("chunk section Y"));
}

TEST(ChunkColumns, CorruptSectionYDoesNotScanTheGap) {
    // Sections at Y -4 and at Y 2^31 - 1, no heightmap: the scan covers the
    // two sections only, so this returns at once where a scan of the gap
    // would run for hours (and the topmost block's height does not fit in 32
    // bits, so that column stays empty instead of wrapping).
    ChunkSpec c;
    c.sections = {SectionSpec{std::numeric_limits<std::int32_t>::max(), {"minecraft:stone"}, {}, {}, {}},
                  SectionSpec{-4, {"minecraft:dirt"}, {}, {}, {}}};
    auto cols = parse_chunk_columns(build_chunk(c), {});
    ColumnOptions cave;
    cave.cave_view = true;
    cave.cave_y = 0;
    cave.cave_scan_low = std::numeric_limits<std::int32_t>::min();
    cave.cave_scan_high = std::numeric_limits<std::int32_t>::max();
    auto cave_cols = parse_chunk_columns(build_chunk(c), cave);
    ASSERT_EQ(cols.size(), 256u);
    EXPECT_TRUE(cols[0].block.empty());
    // The cave floor is the top of the dirt section.
    EXPECT_EQ(cave_cols[0].block, "dirt");
    EXPECT_EQ(cave_cols[0].y, -49);

    // A yPos whose heights overflow 32 bits: no column, no wrap-around.
    ChunkSpec high;
    high.y_pos = std::numeric_limits<std::int32_t>::max();
    high.heightmaps["MOTION_BLOCKING"] = pack(std::vector<std::uint64_t>(256, 5), 9);
    high.sections = {SectionSpec{std::numeric_limits<std::int32_t>::max(), {"minecraft:stone"}, {}, {}, {}}};
    for (const auto& s : parse_chunk_columns(build_chunk(high), {})) EXPECT_TRUE(s.block.empty());
}

TEST(ChunkColumns, ManySectionsStayCheap) {
    // Single-name water sections listed from the top down, ice in the
    // topmost: scans pass over whole sections and give the same answers as
    // block by block.
    constexpr std::int32_t kCount = 3000;
    NbtWriter w;
    w.root().string_("Status", "full").int_("yPos", 0);
    w.list("sections", 10, kCount);
    for (std::int32_t y = kCount - 1; y >= 0; --y) {
        w.int_("Y", y).compound("block_states").string_list("palette", {y == kCount - 1 ? "ice" : "water"}).end();
        w.end();
    }
    w.end();
    const NbtValue root = parse_nbt(w.bytes).value();
    ColumnOptions hide;
    hide.hide_water = true;
    const auto shown = parse_chunk_columns(root, {});
    const auto hidden = parse_chunk_columns(root, hide);
    ColumnOptions cave;
    cave.cave_view = true;
    cave.cave_y = 0;
    cave.cave_scan_low = std::numeric_limits<std::int32_t>::min();
    cave.cave_scan_high = std::numeric_limits<std::int32_t>::max();
    const auto caves = parse_chunk_columns(root, cave);
    ASSERT_EQ(shown.size(), 256u);
    EXPECT_EQ(shown[0].block, "ice");
    EXPECT_EQ(shown[0].y, kCount * 16 - 1);
    // Hidden water: the scan passes everything, so nothing is seen.
    EXPECT_TRUE(hidden[0].block.empty());
    EXPECT_TRUE(caves[0].block.empty());
}

// Real chunks of the 1.18.1 fixture world (values read from the saved data).
class RealChunks : public ::testing::Test {
protected:
    static NbtValue chunk(const char* region, int lx, int lz) {
        const auto bytes =
            read_whole_file(test::java_fixture("1.18.1-default") / "region" / region);
        EXPECT_TRUE(bytes);
        auto root = read_region_chunk(*bytes, lx, lz);
        EXPECT_TRUE(root);
        return std::move(*root);
    }
};

TEST_F(RealChunks, SurfaceBlocksHeightsAndBiomes) {
    struct Case {
        const char* region;
        int lx, lz, x, z;
        bool hide_water;
        const char* block;
        int y;
        const char* biome;
    };
    const Case cases[] = {
        {"r.-1.-1.mca", 19, 19, 0, 0, false, "spruce_leaves", 72, "forest"},     // chunk (-13,-13)
        {"r.-1.-1.mca", 19, 19, 7, 9, false, "oak_leaves", 69, "forest"},
        {"r.-1.-1.mca", 20, 19, 0, 0, false, "grass_block", 62, "forest"},       // chunk (-12,-13)
        {"r.-1.-1.mca", 21, 19, 0, 0, false, "water", 62, "river"},              // chunk (-11,-13)
        {"r.-1.-1.mca", 21, 19, 0, 0, true, "dirt", 57, "river"},                // 5 blocks of water
        {"r.-1.-1.mca", 25, 21, 7, 9, false, "diorite", 49, "dripstone_caves"},  // chunk (-7,-11)
        {"r.-1.0.mca", 21, 6, 0, 0, false, "andesite", 33, "taiga"},             // chunk (-11, 6)
        {"r.-1.0.mca", 20, 11, 0, 0, false, "coarse_dirt", 57, "old_growth_spruce_taiga"},
    };
    for (const Case& k : cases) {
        ColumnOptions o;
        o.hide_water = k.hide_water;
        const auto cols = parse_chunk_columns(chunk(k.region, k.lx, k.lz), o);
        ASSERT_EQ(cols.size(), 256u);
        const auto& s = cols[static_cast<std::size_t>(k.z * 16 + k.x)];
        EXPECT_EQ(s.block, k.block) << k.region << " " << k.lx << "," << k.lz;
        EXPECT_EQ(s.y, k.y) << k.region << " " << k.lx << "," << k.lz;
        EXPECT_EQ(s.biome, k.biome) << k.region << " " << k.lx << "," << k.lz;
    }
}

TEST_F(RealChunks, CaveFloors) {
    const NbtValue root = chunk("r.-1.-1.mca", 25, 21);  // chunk (-7,-11), dripstone caves
    struct Case {
        int cave_y, x, z;
        const char* block;
        int y;
    };
    const Case cases[] = {
        {30, 0, 0, "dripstone_block", 33}, {30, 5, 5, "andesite", 33}, {30, 15, 15, "stone", 21},
        {30, 7, 9, "", 0},                 {0, 5, 5, "deepslate", -22}, {0, 15, 15, "pointed_dripstone", -38},
        {-30, 7, 9, "gravel", -24},        {-30, 0, 0, "", 0},
    };
    for (const Case& k : cases) {
        ColumnOptions o;
        o.cave_view = true;
        o.cave_y = k.cave_y;
        const auto cols = parse_chunk_columns(root, o);
        ASSERT_EQ(cols.size(), 256u);
        const auto& s = cols[static_cast<std::size_t>(k.z * 16 + k.x)];
        EXPECT_EQ(s.block, k.block) << k.cave_y << " " << k.x << "," << k.z;
        EXPECT_EQ(s.y, k.y) << k.cave_y << " " << k.x << "," << k.z;
        if (!s.block.empty()) {
            EXPECT_EQ(s.biome, "dripstone_caves");
        }
    }
}

// Well-known places of real chunks of every era: the sea shows water (and
// with water hidden its floor), beaches show sand, plains and forests grass
// or leaves. Each region file holds only some of these places.
struct EraPlaces {
    const char* era;
    bool sea, beach, land;
};
void PrintTo(const EraPlaces& e, std::ostream* os) { *os << e.era; }

class ChunkColumnsEras : public ::testing::TestWithParam<EraPlaces> {};

TEST_P(ChunkColumnsEras, WellKnownPlacesShowTheirBlocks) {
    const EraPlaces& e = GetParam();
    const auto dir = test::shared_dir() / "fixtures/java/regions" / e.era;
    const auto bytes = read_whole_file(std::filesystem::directory_iterator(dir)->path());
    ASSERT_TRUE(bytes);
    int shown = 0, sea = 0, water = 0, beach = 0, sand = 0, land = 0, green = 0, hidden_sea = 0, floor = 0;
    for (int i = 0; i < 1024; ++i) {
        auto root = read_region_chunk(*bytes, i % 32, i / 32);
        if (!root) continue;
        const auto cols = parse_chunk_columns(*root, {});
        const auto hidden = parse_chunk_columns(*root, ColumnOptions{true, false, 0, -40, 40});
        for (std::size_t k = 0; k < cols.size(); ++k) {
            const ColumnSample& c = cols[k];
            if (c.block.empty()) continue;
            ++shown;
            // Old biome borders are coarse: beaches reach into the sea, and
            // rivers have banks. Beaches count only where they are dry land.
            if (c.biome.ends_with("ocean")) {
                ++sea;
                water += c.block == "water";
                if (c.block == "water" && !hidden[k].block.empty()) {
                    ++hidden_sea;
                    floor += hidden[k].block != "water" && hidden[k].y < c.y;
                }
            } else if (c.biome == "beach" && c.block != "water") {
                ++beach;
                sand += c.block == "sand";
            } else if (c.biome == "plains" || c.biome == "forest") {
                ++land;
                green += c.block == "grass_block" || c.block == "grass" || c.block == "tall_grass" ||
                         c.block.ends_with("_leaves");
            }
        }
    }
    EXPECT_GT(shown, 0) << e.era;
    if (e.sea) {
        ASSERT_GT(sea, 1000) << e.era;
        EXPECT_GE(water, 0.95 * sea) << e.era << ": " << water << " of " << sea;
        EXPECT_GE(floor, 0.95 * hidden_sea) << e.era << ": " << floor << " of " << hidden_sea;
        EXPECT_GT(hidden_sea, 0) << e.era;
    }
    if (e.beach) {
        ASSERT_GT(beach, 1000) << e.era;
        EXPECT_GE(sand, 0.9 * beach) << e.era << ": " << sand << " of " << beach;
    }
    if (e.land) {
        ASSERT_GT(land, 1000) << e.era;
        EXPECT_GE(green, 0.6 * land) << e.era << ": " << green << " of " << land;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Regions, ChunkColumnsEras,
    ::testing::Values(EraPlaces{"1.8.9", true, true, true}, EraPlaces{"1.9", true, true, true},
                      EraPlaces{"1.11.2", false, false, true}, EraPlaces{"1.12.2", false, false, true},
                      EraPlaces{"1.13.2", false, false, true}, EraPlaces{"1.14.4", true, true, true},
                      EraPlaces{"1.16", false, false, true}, EraPlaces{"1.17.1", false, false, false},
                      EraPlaces{"1.18.2", true, false, false}, EraPlaces{"1.21.1", false, false, true}),
    [](const auto& info) {
        std::string n = std::string("v") + info.param.era;
        std::replace(n.begin(), n.end(), '.', '_');
        return n;
    });

}  // namespace
}  // namespace qm
