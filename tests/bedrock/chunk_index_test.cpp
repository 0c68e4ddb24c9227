// The chunk index records exactly the keys the tile and marker readers ask for, so that
// skipping the chunks it does not list changes no answer.
#include "bedrock/chunk_index.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace qm {
namespace {

std::vector<uint8_t> key(int32_t cx, int32_t cz, std::optional<int32_t> dim, uint8_t tag, std::vector<uint8_t> tail = {}) {
    std::vector<uint8_t> k;
    auto put = [&k](int32_t v) {
        for (int i = 0; i < 4; ++i) k.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    };
    put(cx);
    put(cz);
    if (dim) put(*dim);
    k.push_back(tag);
    k.insert(k.end(), tail.begin(), tail.end());
    return k;
}

struct KeyCase {
    const char* name;
    std::vector<uint8_t> key;
    int32_t dim, cx, cz;
    // What the index then holds for (dim, cx, cz); all false: no entry at all.
    int subchunk;  // an index that must be listed, or 999 for none
    bool block_entities, entities, listed;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.name; }

class ChunkIndexKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(ChunkIndexKeys, RecordsOnlyTheReadersKeys) {
    const KeyCase& c = GetParam();
    BedrockChunkIndex index;
    index.add_key(c.key);
    const BedrockChunkKeys* keys = index.find(c.dim, c.cx, c.cz);
    const bool any = c.subchunk != 999 || c.block_entities || c.entities || c.listed;
    ASSERT_EQ(keys != nullptr, any);
    EXPECT_EQ(index.size(), any ? 1u : 0u);
    if (!keys) return;
    for (int i = -128; i <= 127; ++i) EXPECT_EQ(keys->has_subchunk(i), i == c.subchunk) << i;
    EXPECT_EQ(keys->block_entities, c.block_entities);
    EXPECT_EQ(keys->entities, c.entities);
    EXPECT_EQ(keys->listed, c.listed);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, ChunkIndexKeys,
    ::testing::Values(
        KeyCase{"overworld_subchunk", key(3, -2, {}, 0x2F, {0xFC}), 0, 3, -2, -4, false, false, true},
        KeyCase{"overworld_top_subchunk", key(-1, 7, {}, 0x2F, {20}), 0, -1, 7, 20, false, false, true},
        KeyCase{"overworld_block_entities", key(5, 5, {}, 49), 0, 5, 5, 999, true, false, false},
        KeyCase{"overworld_entities", key(5, 5, {}, 50), 0, 5, 5, 999, false, true, false},
        KeyCase{"nether_subchunk", key(-9, 4, 1, 0x2F, {7}), 1, -9, 4, 7, false, false, true},
        KeyCase{"end_block_entities", key(0, 0, 2, 49), 2, 0, 0, 999, true, false, false},
        // A longer key with the sub-chunk tag still puts its region in the list, but is no
        // sub-chunk the readers ask for.
        KeyCase{"long_key_with_subchunk_tag", key(1, 1, 1, 0x2F, {1, 2}), 1, 1, 1, 999, false, false, true},
        KeyCase{"stored_dimension_zero", key(2, 2, 0, 0x2F, {1}), 0, 2, 2, 999, false, false, false},
        KeyCase{"other_overworld_tag", key(2, 2, {}, 0x2C), 0, 2, 2, 999, false, false, false},
        KeyCase{"subchunk_tag_without_index", key(2, 2, {}, 0x2F), 0, 2, 2, 999, false, false, false},
        KeyCase{"block_entity_tag_with_tail", key(2, 2, {}, 49, {0}), 0, 2, 2, 999, false, false, false},
        KeyCase{"eleven_bytes", key(2, 2, {}, 0x2F, {1, 2}), 0, 2, 2, 999, false, false, false},
        KeyCase{"named_key", std::vector<uint8_t>{'~', 'l', 'o', 'c', 'a', 'l', '_', 'p', 'l'}, 0,
                static_cast<int32_t>(0x636f6c7e), static_cast<int32_t>(0x705f6c61), 999, false, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Only sub-chunk values that carry the frame block's name can hold an end portal frame.
TEST(ChunkIndex, SubChunksNamingTheFrameBlock) {
    const std::string named = "\x0a\x08\x04name\x1aminecraft:end_portal_frame";  // a palette entry, in part
    const std::string bare = "end_portal_frame";
    const std::string other = "minecraft:end_portal";
    BedrockChunkIndex index;
    index.add_key(key(0, 0, {}, 0x2F, {3}), std::span(reinterpret_cast<const uint8_t*>(named.data()), named.size()));
    index.add_key(key(0, 0, {}, 0x2F, {4}), std::span(reinterpret_cast<const uint8_t*>(bare.data()), bare.size()));
    index.add_key(key(0, 0, {}, 0x2F, {5}), std::span(reinterpret_cast<const uint8_t*>(other.data()), other.size()));
    index.add_key(key(0, 0, {}, 0x2F, {6}));
    // Only sub-chunk values are looked at.
    index.add_key(key(0, 0, {}, 49), std::span(reinterpret_cast<const uint8_t*>(bare.data()), bare.size()));
    const BedrockChunkKeys* keys = index.find(0, 0, 0);
    ASSERT_NE(keys, nullptr);
    for (int i = -128; i <= 127; ++i) {
        EXPECT_EQ(keys->has_subchunk(i), i >= 3 && i <= 6) << i;
        EXPECT_EQ(keys->may_hold_frames(i), i == 3 || i == 4) << i;
    }
}

TEST(ChunkIndex, RectanglesListChunksRowByRowAndRegionsFloor) {
    BedrockChunkIndex index;
    for (const auto& [x, z] : std::vector<std::pair<int32_t, int32_t>>{
             {1, 0}, {0, 1}, {0, 0}, {-1, 0}, {5, -40}, {40, 40}, {INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}}) {
        index.add_key(key(x, z, {}, 0x2F, {0}));
    }
    index.add_key(key(0, 0, 1, 49));  // another dimension: never in an overworld rectangle

    const auto coords = [](const std::vector<BedrockChunkRef>& refs) {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const auto& r : refs) out.emplace_back(r.cx, r.cz);
        return out;
    };
    using P = std::vector<std::pair<int32_t, int32_t>>;
    EXPECT_EQ(coords(index.chunks_in(0, -1, 0, 1, 1)), (P{{-1, 0}, {0, 0}, {1, 0}, {0, 1}}));
    EXPECT_EQ(coords(index.chunks_in(0, 0, 0, 0, 1)), (P{{0, 0}, {0, 1}}));  // x bounds hold in every row
    EXPECT_EQ(coords(index.chunks_in(0, INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX)).size(), 8u);
    EXPECT_EQ(coords(index.chunks_in(0, 2, 0, 1, 5)), P{});  // maximum below minimum
    EXPECT_EQ(coords(index.chunks_in(1, -5, -5, 5, 5)), (P{{0, 0}}));
    EXPECT_EQ(index.chunks_in(1, -5, -5, 5, 5)[0].keys->block_entities, true);

    EXPECT_EQ(index.listed_regions(0), (std::vector<RegionPair>{{INT32_MIN >> 5, INT32_MIN >> 5},
                                                                 {-1, 0},
                                                                 {0, -2},
                                                                 {0, 0},
                                                                 {1, 1},
                                                                 {INT32_MAX >> 5, INT32_MAX >> 5}}));
    EXPECT_TRUE(index.listed_regions(1).empty());  // its only key is a block-entity value
}

}  // namespace
}  // namespace qm
