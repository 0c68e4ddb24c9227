/*
 * Tests the Bedrock sub-chunk decoder, block-name normalisation, database key layout,
 * surface-column reading and region listing. The decoder tests build values by hand with LeBytes:
 * palette_entry and storage make one storage, and v8 wraps storages in a version-8 header. The
 * later tests read real fixture worlds through the WorldDb C functions. open_fixture copies each
 * world once into a temporary folder and keeps it open for the whole run. The surface tests check
 * results against the height maps the game itself stored.
 */
#include "bedrock/chunk_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

#include "bedrock/db_cache.h"
#include "bedrock/world_db.h"
#include "bedrock_test_support.h"

namespace qm {
namespace {

using test::LeBytes;

// ---- hand-made sub-chunk values ----

std::vector<uint8_t> palette_entry(std::string_view name) {
    // A root compound with a "name" string (tag 8), an empty "states" compound and a fixed
    // "version" int (tag 3). Its length grows only with the name, which the size check in the
    // versions test relies on.
    return LeBytes().root().tag(8, "name").str(name).tag(10, "states").end().tag(3, "version").i32(17959425).end().bytes;
}

// A storage of `bits` bits per block whose block i has palette index index_of(i).
template <class F>
std::vector<uint8_t> storage(int bits, F index_of, const std::vector<std::string>& palette) {
    LeBytes b;
    // The header byte holds the bit width shifted up by one, so 5 bits are written as 10. Width 0
    // writes no words, only the palette.
    b.u8(static_cast<uint8_t>(bits << 1));
    if (bits > 0) {
        // Indices never straddle a word, so the high bits that are left over stay zero: 5 bits fit
        // 6 per word, using 30 of the 32 bits.
        const int per_word = 32 / bits;
        // A ceiling division: 4096 / 6 = 682.67, so 683 words, and the last one is only partly
        // used.
        const int words = (4096 + per_word - 1) / per_word;
        for (int w = 0; w < words; ++w) {
            uint32_t word = 0;
            for (int k = 0; k < per_word; ++k) {
                const int i = w * per_word + k;
                // Block i goes k * bits from the low end of its word. Slots past block 4095 in the
                // last word stay zero.
                if (i < 4096) word |= static_cast<uint32_t>(index_of(i)) << (k * bits);
            }
            // Each packed word is written as a little-endian 32-bit int, the same as the game's
            // layout.
            b.i32(static_cast<int32_t>(word));
        }
    }
    // The palette count comes after the words as an int32, followed by one entry per name.
    b.i32(static_cast<int32_t>(palette.size()));
    for (const auto& p : palette) b.append(palette_entry(p));
    return b.bytes;
}

// A version-8 value: the version byte, a storage-count byte, then the storages back to back.
std::vector<uint8_t> v8(const std::vector<std::vector<uint8_t>>& storages) {
    LeBytes b;
    b.u8(8).u8(static_cast<uint8_t>(storages.size()));
    for (const auto& s : storages) b.append(s);
    return b.bytes;
}

// One 5-bit storage decoded from version 1, 8 and 9 values, checking that the packed indices come
// out right in all three.
TEST(SubChunk, DecodesVersions189AndTheirPackedIndices) {
    // 5 bits per block: 6 indices per word, 683 words; block 4095 sits in word 682 at bit 15.
    auto idx = [](int i) { return i % 20; };
    std::vector<std::string> names;
    for (int k = 0; k < 20; ++k) names.push_back("minecraft:block_" + std::to_string(k));
    const auto s = storage(5, idx, names);
    // 1 header byte, 683 words of 4 bytes, a 4-byte palette count and 20 entries. The extra 10
    // bytes are because block_10 to block_19 have one more character than block_0.
    ASSERT_EQ(s.size(), 1u + 683u * 4u + 4u + 20u * palette_entry("minecraft:block_0").size() + 10u);

    // Version 1 has no count byte and holds a single storage. Version 9 puts an index byte after
    // the count, which the decoder skips.
    const std::vector<std::vector<uint8_t>> values = {
        LeBytes().u8(1).append(s).bytes,          // version 1: one storage at offset 1
        v8({s}),                                   // version 8
        LeBytes().u8(9).u8(1).u8(0xFC).append(s).bytes,  // version 9: index byte after the count
    };
    for (const auto& value : values) {
        auto d = decode_subchunk_storage(value);
        ASSERT_TRUE(d) << "version " << int(value[0]);
        ASSERT_EQ(d->size(), 1u);
        const auto& st = (*d)[0];
        EXPECT_EQ(st.bits, 5);
        EXPECT_EQ(st.words.size(), 683u);
        EXPECT_EQ(st.palette.size(), 20u);
        // name_at drops the "minecraft:" prefix. Blocks 5 and 6 sit on either side of the boundary
        // between words 0 and 1.
        for (int i : {0, 1, 5, 6, 4094, 4095}) EXPECT_EQ(st.name_at(i), "block_" + std::to_string(i % 20)) << i;
        // 4095 = 682 * 6 + 3, so the block is slot 3 of word 682, at bit 3 * 5 = 15, and its index
        // is 4095 % 20 = 15.
        EXPECT_EQ((st.words[682] >> 15) & 31u, 4095u % 20u);
    }
}

TEST(SubChunk, EdgeCasesOfTheLayout) {
    // A zero-bit storage: header 0, palette count 1 and one entry, with no index words.
    const auto stone0 = LeBytes().u8(0).i32(1).append(palette_entry("minecraft:stone")).bytes;
    // Header 0 with one palette entry: every block is that entry.
    auto all_stone = decode_subchunk_storage(v8({stone0}));
    ASSERT_TRUE(all_stone);
    EXPECT_EQ((*all_stone)[0].bits, 0);
    EXPECT_EQ((*all_stone)[0].name_at(0), "stone");
    EXPECT_EQ((*all_stone)[0].name_at(4095), "stone");

    // A one-kind storage written without its palette count (as in 1.18 worlds).
    auto no_count = decode_subchunk_storage(
        LeBytes().u8(9).u8(1).u8(3).u8(0).append(palette_entry("minecraft:stone")).bytes);
    ASSERT_TRUE(no_count);
    ASSERT_EQ((*no_count)[0].palette.size(), 1u);
    EXPECT_EQ((*no_count)[0].name_at(77), "stone");

    // Storage count 0: a valid, empty value.
    auto none = decode_subchunk_storage(std::vector<uint8_t>{8, 0});
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // Undecodable values.
    const std::vector<std::vector<uint8_t>> bad = {
        {},
        {8},
        {7, 1, 0},
        {8, 1, 66},                                       // header above 65
        LeBytes().u8(8).u8(1).u8(2).i32(0).bytes,         // ends inside the words
        LeBytes().u8(8).u8(1).u8(0).u8(1).u8(0).bytes,    // palette count cut
    };
    // The streamed size tells the failing cases apart in the output.
    for (const auto& v : bad) EXPECT_FALSE(decode_subchunk_storage(v)) << v.size();

    // A storage cut short ends the list: the storages before it are kept.
    auto cut = v8({stone0, stone0});
    // The value now ends right after the first storage, while its count still says 2.
    cut.resize(2 + stone0.size());
    auto first_only = decode_subchunk_storage(cut);
    ASSERT_TRUE(first_only);
    EXPECT_EQ(first_only->size(), 1u);

    // Palette counts that do not match the data reserve nothing and read what is there.
    for (int32_t count : {-1, 0, 2000000000}) {
        auto v = LeBytes().u8(8).u8(1).u8(0).i32(count).append(palette_entry("minecraft:dirt")).bytes;
        auto d = decode_subchunk_storage(v);
        ASSERT_TRUE(d) << count;
        EXPECT_EQ((*d)[0].palette.size(), count > 0 ? 1u : 0u) << count;
        EXPECT_EQ((*d)[0].name_at(0), count > 0 ? "dirt" : "air") << count;
    }

    // A palette index equal to the palette length reads as air.
    auto two = decode_subchunk_storage(v8({storage(1, [](int i) { return i & 1; }, {"minecraft:stone"})}));
    ASSERT_TRUE(two);
    EXPECT_EQ((*two)[0].name_at(0), "stone");
    EXPECT_EQ((*two)[0].name_at(1), "air");
}

TEST(SubChunk, PaletteEntriesNamesAndEyeBits) {
    // An entry with no "name" tag; it decodes as "air".
    auto entry_without_name = LeBytes().root().tag(3, "version").i32(1).end().bytes;
    // The eye bit is a byte tag inside "states". It is read into eye_flags, which runs parallel to
    // the palette.
    auto eye = LeBytes()
                   .root()
                   .tag(8, "name").str("minecraft:end_portal_frame")
                   .tag(10, "states").tag(8, "direction").str("north").tag(1, "end_portal_eye_bit").u8(1).end()
                   .end()
                   .bytes;
    // The version int has only one of its four bytes and the compound has no end byte, yet the
    // name before the cut is still used.
    auto truncated = LeBytes().root().tag(8, "name").str("minecraft:log2").tag(3, "version").u8(1).bytes;
    auto v = LeBytes().u8(8).u8(1).u8(0).i32(3).append(entry_without_name).append(eye).append(truncated).bytes;
    auto d = decode_subchunk_storage(v);
    ASSERT_TRUE(d);
    const auto& st = (*d)[0];
    ASSERT_EQ(st.palette.size(), 3u);
    EXPECT_EQ(st.palette[0], "air");
    EXPECT_EQ(st.palette[1], "end_portal_frame");
    EXPECT_EQ(st.eye_flags, (std::vector<uint8_t>{0, 1, 0}));
    EXPECT_EQ(st.palette[2], "dark_oak_log");  // cut short, but the name was read

    // The mapping follows the stored spelling exactly: "movingBlock" becomes air, but
    // "MovingBlock" only loses its prefix. A name without the prefix is returned as it is.
    const std::vector<std::pair<std::string, std::string>> names = {
        {"minecraft:log2", "dark_oak_log"}, {"minecraft:oak_log", "oak_log"}, {"minecraft:grass", "grass_block"},
        {"minecraft:movingBlock", "air"},  {"minecraft:MovingBlock", "MovingBlock"}, {"minecraft:", ""},
        {"stone", "stone"},                {"minecraft:tallgrass", "grass"}, {"minecraft:border_block", "bedrock"},
    };
    for (const auto& [stored, used] : names) EXPECT_EQ(normalize_bedrock_block_name(stored), used) << stored;
}

// A sub-chunk key is x and z as little-endian int32s, then the dimension int32 only when it is not
// 0, then tag 0x2F and the signed index byte. That makes 10 bytes for the overworld and 14 for the
// other dimensions.
TEST(ChunkKey, LayoutPerDimension) {
    EXPECT_EQ(bedrock_subchunk_key(1, -1, 0, -4),
              (std::vector<uint8_t>{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x2F, 0xFC}));
    EXPECT_EQ(bedrock_subchunk_key(1, -1, 1, 3),
              (std::vector<uint8_t>{1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 0x2F, 3}));
    // A chunk key with no sub-chunk index: 4 + 4 + 4 + 1 = 13 bytes in dimension 2.
    EXPECT_EQ(bedrock_chunk_key(0, 0, 2, 0x31).size(), 13u);
    EXPECT_EQ(bedrock_dimension_code("nether"), 1);
    EXPECT_EQ(bedrock_dimension_code("end"), 2);
    // Dimension names are matched case-sensitively, and an unknown name gives 0.
    EXPECT_EQ(bedrock_dimension_code("End"), 0);
}

// ---- the game's own databases ----

struct OpenWorld {
    // Declared first, so it is destroyed last: the cache and handle go away before the copied
    // world's folder is removed.
    test::TempDir dir;
    std::filesystem::path world;
    // Owns the open database. db is a handle borrowed from it.
    BedrockDbCache cache;
    WorldDb* db = nullptr;
};

// One open copy per fixture for the whole run.
OpenWorld& open_fixture(const std::string& name) {
    // Static, so each fixture is copied and opened once and then shared by every test for the rest
    // of the process.
    static std::map<std::string, std::unique_ptr<OpenWorld>> open;
    auto& slot = open[name];
    if (!slot) {
        slot = std::make_unique<OpenWorld>();
        slot->world = test::copy_fixture(name, slot->dir.path());
        // Shadow copies are kept inside the same temporary folder as the world.
        slot->cache.shadow_root = slot->dir / "shadows";
        auto st = bedrock_db_for_world(slot->cache, slot->world.string());
        // EXPECT rather than ASSERT, because this helper returns a reference. On failure db stays
        // null, and each caller checks it with ASSERT_TRUE.
        EXPECT_TRUE(st) << st.error();
        if (st) slot->db = slot->cache.current()->handle();
    }
    return *slot;
}

// Copies the value out and releases the library's buffer. A missing key gives an empty vector.
std::vector<uint8_t> get_value(WorldDb* db, const std::vector<uint8_t>& key) {
    int32_t len = 0;
    uint8_t* v = worldDbGet(db, key.data(), static_cast<int32_t>(key.size()), &len);
    std::vector<uint8_t> out;
    if (v) out.assign(v, v + len);
    worldDbFree(v);
    return out;
}

// Real values read from the fixture worlds: the flat world's version-8 layers, and version-9
// values from two game releases.
TEST(SubChunkFixtures, RealRecordsOfVersions189) {
    // flat-game-db: version 8, 2 bits, the flat layers bedrock, dirt, dirt, grass.
    auto& flat = open_fixture("flat-game-db");
    ASSERT_TRUE(flat.db);
    std::vector<uint8_t> v8_value = get_value(flat.db, bedrock_subchunk_key(0, 0, 0, 0));
    ASSERT_FALSE(v8_value.empty());
    ASSERT_EQ(v8_value[0], 8);
    // The same storage as a version-1 value.
    std::vector<uint8_t> v1_value = {1};
    // A version-1 value is the same storage with the version and count bytes removed and the byte
    // 1 put in front.
    v1_value.insert(v1_value.end(), v8_value.begin() + 2, v8_value.end());
    for (const std::vector<uint8_t>* value : {&v8_value, &v1_value}) {
        auto d = decode_subchunk_storage(*value);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->size(), 1u);
        const auto& st = (*d)[0];
        EXPECT_EQ(st.bits, 2);
        EXPECT_EQ(st.palette, (std::vector<std::string>{"bedrock", "dirt", "grass_block", "air"}));
        for (int i = 0; i < 4096; ++i) {
            // The low four bits of the block index are y, so i & 15 is the height within the
            // sub-chunk for every x and z.
            const int y = i & 15;
            const char* want = y == 0 ? "bedrock" : y <= 2 ? "dirt" : y == 3 ? "grass_block" : "air";
            ASSERT_EQ(st.name_at(i), want) << i;
        }
    }

    // 1.17.40 (version 9, 5 bits) and 1.18.0 (version 9, sub-chunk -4): a floor of bedrock.
    struct V9 {
        const char* world;
        int8_t index;
        int bits;
    };
    // In the 1.18 world the lowest overworld sub-chunk has index -4, so its key ends with 0xFC.
    for (const V9& c : {V9{"1.17.40-default", 0, 5}, V9{"1.18.0-default", -4, 3}}) {
        auto& w = open_fixture(c.world);
        ASSERT_TRUE(w.db);
        const auto value = get_value(w.db, bedrock_subchunk_key(0, 0, 0, c.index));
        ASSERT_GE(value.size(), 3u);
        EXPECT_EQ(value[0], 9);
        // In version 9 the third byte repeats the sub-chunk index, and the decoder reads past it.
        EXPECT_EQ(static_cast<int8_t>(value[2]), c.index);  // the index byte that is skipped
        auto d = decode_subchunk_storage(value);
        ASSERT_TRUE(d) << c.world;
        const auto& st = (*d)[0];
        EXPECT_EQ(st.bits, c.bits) << c.world;
        EXPECT_EQ(st.palette[0], "bedrock");
        for (int i = 0; i < 4096; ++i) {
            if ((i & 15) == 0) {
                ASSERT_EQ(st.name_at(i), "bedrock") << c.world << " " << i;
            } else if ((i & 15) >= 5) {
                ASSERT_NE(st.name_at(i), "bedrock") << c.world << " " << i;
            }
        }
    }
}

TEST(SubChunkFixtures, EverySubChunkOfEveryWorldDecodes) {
    for (const char* name : {"flat-game-db", "1.16.100-example", "1.17.40-default", "1.18.0-default"}) {
        auto& w = open_fixture(name);
        ASSERT_TRUE(w.db);
        int count = 0, seen = 0;
        // Every sub-chunk of the small worlds, every fifth of the large one.
        const int stride = std::string_view(name) == "1.18.0-default" ? 5 : 1;
        WorldDbIter* it = worldDbIterPrefix(w.db, nullptr, 0);
        for (; worldDbIterValid(it); worldDbIterNext(it)) {
            int32_t kl = 0, vl = 0;
            const uint8_t* k = worldDbIterKey(it, &kl);
            // A sub-chunk key is 10 bytes with tag 0x2F at offset 8 in the overworld, or 14 bytes
            // with the tag at offset 12 in another dimension. All other records are skipped.
            if (!((kl == 10 && k[8] == 0x2F) || (kl == 14 && k[12] == 0x2F))) continue;
            // seen counts every sub-chunk key, so with a stride of 5 the 1st, 6th, 11th and so on
            // are decoded.
            if (seen++ % stride != 0) continue;
            const uint8_t* v = worldDbIterValue(it, &vl);
            // The iterator's value is decoded before the iterator moves, while the bytes it points
            // to are still valid.
            auto d = decode_subchunk_storage({v, static_cast<size_t>(vl)});
            ASSERT_TRUE(d) << name;
            ASSERT_FALSE(d->empty()) << name;
            ASSERT_FALSE((*d)[0].palette.empty()) << name;
            ++count;
        }
        worldDbIterFree(it);
        EXPECT_GT(count, 50) << name;
    }
}

// The game's height map (Data2D 0x2D: heights from y 0; Data3D 0x2B: heights from y -64) is
// one above the highest block that blocks light. The surface search may stop higher, at
// plants, snow layers and the like, but never below it, and for solid ground it agrees.
TEST(SurfaceColumns, AgreeWithTheGamesHeightMaps) {
    const std::set<std::string> solid = {"grass_block", "stone", "sand", "dirt", "gravel", "water", "sandstone",
                                         "deepslate", "bedrock"};
    for (const char* name : {"flat-game-db", "1.16.100-example", "1.17.40-default", "1.18.0-default"}) {
        auto& w = open_fixture(name);
        ASSERT_TRUE(w.db);
        std::set<RegionPair> chunks;
        WorldDbIter* it = worldDbIterPrefix(w.db, nullptr, 0);
        for (; worldDbIterValid(it); worldDbIterNext(it)) {
            int32_t kl = 0;
            const uint8_t* k = worldDbIterKey(it, &kl);
            // Nine-byte keys are overworld chunk records. Data3D (0x2B) or Data2D (0x2D) marks a
            // chunk that has a height map.
            if (kl == 9 && (k[8] == 0x2B || k[8] == 0x2D)) {
                int32_t cx, cz;
                std::memcpy(&cx, k, 4);
                std::memcpy(&cz, k + 4, 4);
                chunks.insert({cx, cz});
            }
        }
        worldDbIterFree(it);
        ASSERT_FALSE(chunks.empty()) << name;
        // An even sample of at most 100 chunks keeps the run short.
        std::vector<RegionPair> sample;
        // A ceiling division: for example 250 chunks give a stride of 3, and so 84 sampled chunks.
        const size_t stride = (chunks.size() + 99) / 100;
        size_t k = 0;
        for (const auto& c : chunks) {
            if (k++ % stride == 0) sample.push_back(c);
        }
        int exact = 0, solid_columns = 0;
        for (const auto& [cx, cz] : sample) {
            // Data3D is preferred. Fewer than 512 bytes, which is 256 int16 heights, means it is
            // missing, and Data2D is read instead with a base of 0.
            auto hm = get_value(w.db, bedrock_chunk_key(cx, cz, 0, 0x2B));
            int base = -64;
            if (hm.size() < 512) {
                hm = get_value(w.db, bedrock_chunk_key(cx, cz, 0, 0x2D));
                base = 0;
            }
            ASSERT_GE(hm.size(), 512u);
            const auto cols = read_bedrock_surface_columns(w.db, cx, cz, 0, false, std::nullopt);
            ASSERT_EQ(cols.size(), 256u);
            for (int i = 0; i < 256; ++i) {
                if (cols[i].block_name.empty()) continue;
                int16_t h;
                std::memcpy(&h, hm.data() + 2 * i, 2);
                // For example, a Data3D height of 158 gives -64 + 158 - 1 = 93, the grass height
                // of the 1.18 chunk below.
                const int top = base + h - 1;
                ASSERT_GE(cols[i].y, top) << name << " chunk " << cx << "," << cz << " column " << i;
                if (solid.count(cols[i].block_name)) {
                    ++solid_columns;
                    ASSERT_EQ(cols[i].y, top) << name << " " << cols[i].block_name;
                }
                if (cols[i].y == top) ++exact;
            }
        }
        EXPECT_GT(solid_columns, 300) << name;
        // On average more than half of the 256 columns per chunk must match the height map
        // exactly.
        EXPECT_GT(exact, static_cast<int>(sample.size()) * 128) << name;
    }
}

TEST(SurfaceColumns, KnownChunksWaterAndCaveViews) {
    auto& flat = open_fixture("flat-game-db");
    // The flat world's layers are bedrock, dirt, dirt and grass at y 0 to 3, so every column's top
    // is grass at 3.
    for (const auto& c : read_bedrock_surface_columns(flat.db, 0, 0, 0, false, std::nullopt)) {
        EXPECT_EQ(c.block_name, "grass_block");
        EXPECT_EQ(c.y, 3);
    }
    // Cave view of the flat world: solid ground under the grass holds no floor, and a window
    // below the world holds nothing at all.
    for (const auto& window : {CaveWindow{2, -10, 10}, CaveWindow{-100, -20, 20}}) {
        for (const auto& c : read_bedrock_surface_columns(flat.db, 0, 0, 0, false, window)) {
            EXPECT_TRUE(c.block_name.empty());
            EXPECT_EQ(c.y, 0);
        }
    }
    // The nether of a world without one: nothing resolves.
    for (const auto& c : read_bedrock_surface_columns(flat.db, 0, 0, 1, false, std::nullopt)) {
        EXPECT_TRUE(c.block_name.empty());
    }

    // 1.17.40 chunk (0, 0) is ocean: water at 62; with water hidden, the sea floor below.
    auto& ocean = open_fixture("1.17.40-default");
    const auto wet = read_bedrock_surface_columns(ocean.db, 0, 0, 0, false, std::nullopt);
    // The fourth argument hides water, so the search goes down past it.
    const auto dry = read_bedrock_surface_columns(ocean.db, 0, 0, 0, true, std::nullopt);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(wet[i].block_name, "water");
        EXPECT_EQ(wet[i].y, 62);
        EXPECT_NE(dry[i].block_name, "water");
        EXPECT_NE(dry[i].block_name, "flowing_water");
        EXPECT_FALSE(dry[i].block_name.empty());
        EXPECT_LT(dry[i].y, 62);
    }

    // 1.18.0 chunk (0, 0): grass at 93 in column 0; a cave view around 40 reports floors inside
    // the window and below the surface.
    auto& w18 = open_fixture("1.18.0-default");
    const auto top = read_bedrock_surface_columns(w18.db, 0, 0, 0, false, std::nullopt);
    EXPECT_EQ(top[0].block_name, "grass_block");
    EXPECT_EQ(top[0].y, 93);
    // The window {40, -40, 40} is checked below as covering y 0 to 80.
    const auto cave = read_bedrock_surface_columns(w18.db, 0, 0, 0, false, CaveWindow{40, -40, 40});
    for (size_t i = 0; i < cave.size(); ++i) {
        if (cave[i].block_name.empty()) continue;
        EXPECT_NE(cave[i].block_name, "air");
        EXPECT_GE(cave[i].y, 0);
        EXPECT_LE(cave[i].y, 80);
        EXPECT_LT(cave[i].y, top[i].y);
    }
}

// Each result is compared as an ordered vector, so the order counts as well: by x, then by z.
TEST(BedrockRegions, ListsEachFixturesRegions) {
    const std::vector<std::pair<const char*, std::vector<RegionPair>>> overworld = {
        {"flat-game-db", {{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}},
        {"1.16.100-example", {{0, 0}, {1, 0}}},
        {"1.17.40-default", {{-1, -1}, {-1, 0}, {0, -1}, {0, 0}, {2, 0}, {3, -1}, {3, 0}}},
        {"1.18.0-default", {{-2, -3}, {-2, -2}, {-2, -1}, {-1, -3}, {-1, -2}, {-1, -1}, {-1, 0}, {-1, 1}, {0, -3},
                            {0, -1},  {0, 0},   {0, 1},   {1, -1},  {1, 0},   {1, 1},   {2, -1}, {2, 0},  {3, -1},
                            {3, 0},   {4, -1},  {4, 0},   {5, -1},  {5, 0},   {6, -1},  {6, 0},  {7, -1}, {7, 0},
                            {8, -1},  {8, 0},   {9, -1},  {9, 0},   {10, -1}, {10, 0}}},
    };
    for (const auto& [name, regions] : overworld) {
        auto& w = open_fixture(name);
        EXPECT_EQ(list_bedrock_regions(w.db, 0), regions) << name;
    }
    auto& w18 = open_fixture("1.18.0-default");
    const std::vector<RegionPair> four = {{-1, -1}, {-1, 0}, {0, -1}, {0, 0}};
    EXPECT_EQ(list_bedrock_regions(w18.db, 1), four);
    EXPECT_EQ(list_bedrock_regions(w18.db, 2), four);
    // The 1.17.40 world has no nether regions, and a null database gives an empty list.
    EXPECT_TRUE(list_bedrock_regions(open_fixture("1.17.40-default").db, 1).empty());
    EXPECT_TRUE(list_bedrock_regions(nullptr, 0).empty());
}

}  // namespace
}  // namespace qm
