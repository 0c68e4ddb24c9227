// Block-by-block comparison of the ore-vein decision with the game's saved
// 1.18.1 world: every block of y -60..50 in its fully generated chunks. The
// game takes the vein toggle and ridges at noise-cell corners and
// interpolates; sampled at every block instead, 81.2% of the predicted vein
// blocks in the ground agreed (2112 of them held no vein kind at all, against
// 1162 interpolated) and 34 of the 37 raw-ore blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "saved_blocks.h"
#include "zadidiva/ore_veins.h"

namespace ore_vein_blocks_test {

const std::string kShared = QM_SHARED_DIR;
constexpr uint64_t kSeed = 8611159317257361621ULL;

// What the saved world holds at a block, as far as veins are concerned.
enum Saved : int { COPPER_ORE, IRON_ORE, RAW_COPPER, RAW_IRON, GRANITE, TUFF, STONE, OPEN, OTHER };

const std::vector<std::pair<std::string, Saved>> kNames = {
    {"minecraft:copper_ore", COPPER_ORE}, {"minecraft:deepslate_copper_ore", COPPER_ORE},
    {"minecraft:iron_ore", IRON_ORE},     {"minecraft:deepslate_iron_ore", IRON_ORE},
    {"minecraft:raw_copper_block", RAW_COPPER}, {"minecraft:raw_iron_block", RAW_IRON},
    {"minecraft:granite", GRANITE},       {"minecraft:tuff", TUFF},
    {"minecraft:stone", STONE},           {"minecraft:deepslate", STONE},
    {"minecraft:air", OPEN},              {"minecraft:cave_air", OPEN},
    {"minecraft:water", OPEN},            {"minecraft:lava", OPEN},
};

Saved expectedFor(int32_t block) {
    switch (block) {
        case 6: return COPPER_ORE;
        case 16: return IRON_ORE;
        case 22: return RAW_COPPER;
        case 23: return RAW_IRON;
        case 13: return GRANITE;
        case 27: return TUFF;
        default: return OTHER;
    }
}

int64_t key(int32_t x, int32_t y, int32_t z) {
    return (int64_t(x) & 0xFFFFFF) | ((int64_t(z) & 0xFFFFFF) << 24) | (int64_t(y + 128) << 48);
}

struct Figures {
    int64_t predicted = 0, predictedInGround = 0, matched = 0;
    int64_t savedRaw = 0, rawMatched = 0;
    std::map<int, int64_t> mismatches;  // saved class of predicted blocks that disagree
};

TEST(OreVeinBlocks, SavedWorld_1_18_1) {
    std::vector<std::string> names;
    for (const auto& [n, c] : kNames) names.push_back(n);
    const SavedBlocks saved = findSavedBlocks(kShared + "/fixtures/java/1.18.1-default/region", names);
    ASSERT_FALSE(saved.fullChunks.empty());
    OreVeinParameters p;
    ASSERT_EQ(initOreVeinNoise(&p, kSeed, 22), 1);
    // The program's answer for every vein block of the saved chunks; a column
    // without vein blocks answers -1 at every height.
    std::unordered_map<int64_t, int32_t> predicted;
    std::map<std::pair<int32_t, int32_t>, OreVeinColumn> columns;
    for (const auto& [cx, cz] : saved.fullChunks)
        for (int32_t x = cx * 16; x < cx * 16 + 16; x++)
            for (int32_t z = cz * 16; z < cz * 16 + 16; z++) {
                const OreVeinColumn col = oreVeinColumnAt(x, z, &p);
                columns[{x, z}] = col;
                if (col.upperCount == 0 && col.lowerCount == 0) continue;
                for (int32_t y = -60; y <= 50; y++)
                    if (const int32_t v = oreVeinBlockAt(x, y, z, &p); v >= 0) predicted[key(x, y, z)] = v;
            }
    std::unordered_map<int64_t, Saved> savedAtPredicted;
    Figures f;
    std::set<std::pair<int32_t, int32_t>> rawColumns, rawColumnsCounted;
    for (const SavedBlock& b : saved.blocks) {
        if (b.y < -60 || b.y > 50) continue;
        const Saved s = kNames[size_t(b.name)].second;
        const auto it = predicted.find(key(b.x, b.y, b.z));
        if (it != predicted.end()) savedAtPredicted[it->first] = s;
        if (s != RAW_COPPER && s != RAW_IRON) continue;
        f.savedRaw++;
        f.rawMatched += it != predicted.end() && expectedFor(it->second) == s;
        rawColumns.insert({b.x, b.z});
        const OreVeinColumn& col = columns[{b.x, b.z}];
        if ((s == RAW_COPPER ? col.upperCount : col.lowerCount) > 0) rawColumnsCounted.insert({b.x, b.z});
    }
    for (const auto& [k, v] : predicted) {
        const auto it = savedAtPredicted.find(k);
        const Saved s = it == savedAtPredicted.end() ? OTHER : it->second;
        f.predicted++;
        if (s == OPEN) continue;  // a cave or water: the terrain is not known
        f.predictedInGround++;
        if (expectedFor(v) == s) f.matched++;
        else f.mismatches[s]++;
    }
    std::printf("vein blocks predicted %lld, in the ground %lld, agreeing %lld (%.2f%%); raw-ore blocks %lld of %lld; "
                "raw-ore columns counted %zu of %zu\n",
                (long long)f.predicted, (long long)f.predictedInGround, (long long)f.matched,
                100.0 * double(f.matched) / double(f.predictedInGround), (long long)f.rawMatched,
                (long long)f.savedRaw, rawColumnsCounted.size(), rawColumns.size());
    for (const auto& [s, n] : f.mismatches) std::printf("  disagreeing, saved class %d: %lld\n", s, (long long)n);
    RecordProperty("vein_blocks_agreeing_permille", int(1000 * f.matched / f.predictedInGround));
    // Interpolated as the game does: 11673 of 12905 (90.45%). The others are
    // blocks that later features put over the vein (diorite, andesite,
    // gravel and dirt blobs, other ores, copper and iron ore blobs over the
    // filler, dripstone); none is plain stone or deepslate, where a vein
    // edge in the wrong place would show.
    EXPECT_GE(f.matched * 1000, 904 * f.predictedInGround);
    EXPECT_EQ(f.mismatches[STONE], 0);
    EXPECT_GE(f.predictedInGround, 12000);
    EXPECT_EQ(f.rawMatched, f.savedRaw);
    EXPECT_EQ(f.savedRaw, 37);
    EXPECT_EQ(rawColumnsCounted.size(), rawColumns.size());
}

}  // namespace
