// Structure pieces and chests of the fixed-shape structures, shipwrecks and
// camps, checked against worked examples whose seeds come from the game's
// own draw order.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "../support/case_name.h"
#include "zadidiva/biomes.h"
#include "zadidiva/block_range.h"
#include "zadidiva/camp.h"
#include "zadidiva/end_city.h"
#include "zadidiva/fortress.h"
#include "zadidiva/rng.h"
#include "zadidiva/stronghold_layout.h"
#include "zadidiva/structure_pieces.h"

namespace {

// Zero-fills the records byte by byte, so a record that no generator touched keeps a null name and
// a zero chest count; several tests below rely on that to show nothing was written.
std::vector<StructurePiece> blank(size_t n) {
    std::vector<StructurePiece> v(n);
    std::memset(v.data(), 0, n * sizeof(StructurePiece));
    return v;
}

// Starts from initStructureLayout's defaults and lets a captureless lambda set only the fields a
// case needs, while nullptr keeps the defaults. The layout is returned by value, so every case
// owns its own copy and the tests pass its address.
StructureLayout layoutWith(void (*edit)(StructureLayout*)) {
    StructureLayout l;
    initStructureLayout(&l);
    if (edit) edit(&l);
    return l;
}

// One expected chest: its block column and its loot seed, where a seed of 0 means the seed is not
// compared.
struct Chest {
    int32_t x, z;
    int64_t seed;
};

// One worked example: the type and version, the salt pair, the layout, the structure's block
// position, the expected loot table (null skips the table check) and the chests in the order the
// generator writes them.
struct FixedCase {
    const char* name;
    int32_t type, version;
    StructureSaltConfig cfg;
    StructureLayout layout;
    int32_t blockX, blockZ;
    const char* table;
    std::vector<Chest> chests;
};

class FixedPieces : public testing::TestWithParam<FixedCase> {};

// The chests are read from the last record written, index n - 1. For the single-piece structures
// that is the only record, and for the igloo it is the bottom piece.
TEST_P(FixedPieces, ChestColumnsTablesAndSeeds) {
    const FixedCase& c = GetParam();
    auto pieces = blank(512);
    // Arguments are the record buffer and its capacity, the type, salt pair, layout, version, seed
    // 1 and the structure's block x and z. The answer is the number of records written, or -1 for
    // a type without pieces.
    const int32_t n = generateStructurePieces(pieces.data(), 512, c.type, c.cfg, &c.layout, c.version, 1, c.blockX,
                                              c.blockZ);
    // At least one record must exist before n - 1 is used as an index; an answer of 0 or -1 would
    // make that index invalid.
    ASSERT_GE(n, 1);
    const StructurePiece& p = pieces[size_t(n - 1)];
    // ASSERT rather than EXPECT, because a wrong count would make the loop read chest slots the
    // generator never filled.
    ASSERT_EQ(p.chestCount, int32_t(c.chests.size()));
    for (size_t i = 0; i < c.chests.size(); i++) {
        EXPECT_EQ(p.chestPos[i].x, c.chests[i].x) << i;
        EXPECT_EQ(p.chestPos[i].z, c.chests[i].z) << i;
        // Cases given a seed of 0 are checked on positions only: the bastion, both ruined portals,
        // the outpost, buried treasure and the rotation-2 shipwreck.
        if (c.chests[i].seed) { EXPECT_EQ(int64_t(p.lootSeed[i]), c.chests[i].seed) << i; }
        // The jungle pyramid and both shipwreck cases give no table, so only their positions and
        // seeds are compared.
        if (c.table) { EXPECT_STREQ(p.lootTable[i], c.table) << i; }
    }
}

// Salt pairs are written as {step, index}. The two desert pyramid cases share every chest column
// but not one seed, because version 22 discards a bounded draw first. The two ruined portal cases
// differ only in the sign of xSize, and that alone moves the chest from x 96 to x 80 while z stays
// 192.
const FixedCase kFixedCases[] = {
    {"desert_pyramid_v21", ST_DESERT_PYRAMID, 21, {4, 3}, layoutWith(nullptr), 160, -320, "chests/desert_pyramid",
     {{168, -310, 656317969376447497}, {170, -312, 949820241955445836}, {170, -308, 5835499515203970765},
      {172, -310, 2366164082219388954}}},
    {"desert_pyramid_v22_discards_a_bounded_draw", ST_DESERT_PYRAMID, 22, {4, 3}, layoutWith(nullptr), 160, -320,
     "chests/desert_pyramid",
     {{168, -310, -4924749537261210542}, {170, -312, -6361487267101690553}, {170, -308, -5991421505916226579},
      {172, -310, 1712195313967596991}}},
    {"jungle_pyramid_v22_skips_1511_then_11", ST_JUNGLE_PYRAMID, 22, {4, 2}, layoutWith(nullptr), 160, -320, nullptr,
     {{164, -318, -4002021179118859197}, {170, -316, -4093228022682225713}, {169, -316, -6709069807502730045},
      {168, -309, -704327658904316124}}},
    {"igloo_rotation1_count5", ST_IGLOO, 22, {4, 4},
     layoutWith([](StructureLayout* l) { l->basement = 1; l->count = 5; l->rotation = 1; l->mirror = 0; }), 160,
     -320, "chests/igloo_chest", {{164, -317, 6065657499740816743}}},
    {"bastion_treasure_rotation1", ST_BASTION, 22, {4, 0},
     layoutWith([](StructureLayout* l) { l->variant = 2; l->rotation = 1; }), 160, -320, "chests/bastion_other",
     {{183, -303, 0}, {185, -301, 0}}},
    {"ruined_portal_centre_chunk", ST_RUINED_PORTAL, 22, {4, 18},
     layoutWith([](StructureLayout* l) { l->xStart = -5; l->zStart = -7; l->xSize = 9; l->zSize = 13; }), 100, 200,
     "chests/ruined_portal", {{96, 192, 0}}},
    {"ruined_portal_negative_size", ST_RUINED_PORTAL, 22, {4, 18},
     layoutWith([](StructureLayout* l) { l->xStart = -5; l->zStart = -7; l->xSize = -9; l->zSize = 13; }), 100, 200,
     "chests/ruined_portal", {{80, 192, 0}}},
    {"outpost_rotation2", ST_OUTPOST, 22, {4, 0}, layoutWith([](StructureLayout* l) { l->rotation = 2; }), 160, -320,
     "chests/pillager_outpost", {{150, -330, 0}}},
    {"buried_treasure", ST_BURIED_TREASURE, 22, {3, 2}, layoutWith(nullptr), 165, -318, "chests/buried_treasure",
     {{169, -311, 0}}},
    {"shipwreck_with_mast_two_chunks", ST_SHIPWRECK, 22, {4, 5},
     layoutWith([](StructureLayout* l) { l->biome = deep_ocean; l->variant = 0; l->rotation = 0; l->xStart = 0; l->zStart = 0; }),
     160, -320, nullptr,
     {{164, -311, -4989581861188737608}, {165, -302, 5402543763358563827}, {166, -296, -3609049738610313574}}},
    {"shipwreck_rotation2_supply_chest", ST_SHIPWRECK, 22, {4, 5},
     layoutWith([](StructureLayout* l) { l->biome = ocean; l->variant = 0; l->rotation = 2; l->xStart = 8; l->zStart = 30; }),
     160, -320, nullptr, {{164, -299, 0}, {163, -308, 0}, {162, -314, 0}}},
};

// Each instance is named after the case's name field, so names must stay unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(WorkedExamples, FixedPieces, testing::ValuesIn(kFixedCases),
                         [](const testing::TestParamInfo<FixedCase>& i) { return std::string(i.param.name); });

// With a basement and count 5 the igloo is a top piece, five middle pieces and a bottom piece. The
// middles step down by 3 from y 87 (87, 84, 81, 78, 75), and the bottom sits at 72, three below
// the last middle.
TEST(FixedPieceRules, IglooPiecesAndHeights) {
    auto pieces = blank(512);
    StructureLayout l = layoutWith([](StructureLayout* x) { x->basement = 1; x->count = 5; x->rotation = 1; });
    // Seven records: one top, count middles and one bottom.
    ASSERT_EQ(generateStructurePieces(pieces.data(), 512, ST_IGLOO, {4, 4}, &l, 22, 1, 160, -320), 7);
    EXPECT_STREQ(pieces[0].name, "igloo/top");
    for (int32_t i = 0; i < 5; i++) {
        EXPECT_STREQ(pieces[size_t(1 + i)].name, "igloo/middle");
        EXPECT_EQ(pieces[size_t(1 + i)].y, 87 - 3 * i);
    }
    EXPECT_EQ(pieces[6].y, 72);
    // The same layout without a basement yields only the top record, and that record carries no
    // chest.
    l.basement = 0;
    auto top = blank(512);
    ASSERT_EQ(generateStructurePieces(top.data(), 512, ST_IGLOO, {4, 4}, &l, 22, 1, 160, -320), 1);
    EXPECT_EQ(top[0].chestCount, 0);
}

// The igloo's chest may stand in the next chunk, but its seed comes from the structure's chunk.
TEST(FixedPieceRules, IglooSeedComesFromTheStructuresChunk) {
    // With count 4 the igloo has six records (top, four middles, bottom), so the bottom piece
    // holding the chest is a[5].
    StructureLayout l = layoutWith([](StructureLayout* x) { x->basement = 1; x->count = 4; x->rotation = 0; x->mirror = 1; });
    auto a = blank(16), b = blank(16);
    // (N + 5, O + 6) with O = -16: the chest stands at z -10, in the same chunk row; move N so it crosses x.
    ASSERT_EQ(generateStructurePieces(a.data(), 16, ST_IGLOO, {4, 4}, &l, 22, 7, 12 * 16, -16), 6);
    const StructurePiece& bottom = a[5];
    VersionedRandom r{VR_XOROSHIRO_JAVA, 0, 0};
    // The random is seeded at the structure's block position (192, -16), not at the chest's. Two
    // versionedStep calls are thrown away before the long that becomes the loot seed.
    seedVersionedRandom(&r, chestChunkSeed(22, 7, {4, 4}, 12 * 16, -16));
    versionedStep(&r);
    versionedStep(&r);
    EXPECT_EQ(bottom.lootSeed[0], uint64_t(versionedNextLong(&r)));
    (void)b;
}

// Both bastion chests take consecutive longs from one random that is seeded once, at the first
// chest's block (-6, 4) rather than at the piece's position (0, -16).
TEST(FixedPieceRules, BastionChestsShareTheFirstChestsChunk) {
    StructureLayout l = layoutWith([](StructureLayout* x) { x->variant = 0; x->rotation = 0; });
    auto pieces = blank(4);
    // wall_base at N = 0, O = -16: chests (-6, 4) and (-6, 5), both in chunk (-1, 0).
    ASSERT_EQ(generateStructurePieces(pieces.data(), 4, ST_BASTION, {4, 0}, &l, 22, 99, 0, -16), 1);
    VersionedRandom r{VR_XOROSHIRO_JAVA, 0, 0};
    seedVersionedRandom(&r, chestChunkSeed(22, 99, {4, 0}, -6, 4));
    EXPECT_EQ(pieces[0].lootSeed[0], uint64_t(versionedNextLong(&r)));
    // The second chest continues the same random instead of being seeded again at its own block
    // (-6, 5).
    EXPECT_EQ(pieces[0].lootSeed[1], uint64_t(versionedNextLong(&r)));
}

// A type with no pieces answers -1, and the zeroed first record keeps its null name.
TEST(FixedPieceRules, TypesWithoutPiecesAnswerMinusOneAndWriteNothing) {
    StructureLayout l = layoutWith(nullptr);
    for (int32_t type : {5, 8, 13, 20, 0, 40}) {
        auto pieces = blank(8);
        EXPECT_EQ(generateStructurePieces(pieces.data(), 8, type, {4, 0}, &l, 22, 1, 0, 0), -1) << type;
        EXPECT_EQ(pieces[0].name, nullptr) << type;
    }
}

// Every generator stops at the caller's capacity: one record more than it may write stays untouched.
TEST(FixedPieceRules, CapacityIsNeverExceeded) {
    // Count 11 asks for thirteen records (top, eleven middles, bottom), which is more than any
    // capacity tried, so every run is cut short.
    StructureLayout igloo = layoutWith([](StructureLayout* x) { x->basement = 1; x->count = 11; });
    for (int32_t cap : {0, 1, 3, 12}) {
        // The record one past the capacity holds a sentinel name that must survive the call.
        auto pieces = blank(size_t(cap) + 1);
        pieces[size_t(cap)].name = "sentinel";
        const int32_t n = generateStructurePieces(pieces.data(), cap, ST_IGLOO, {4, 4}, &igloo, 22, 1, 0, 0);
        EXPECT_LE(n, cap);
        EXPECT_STREQ(pieces[size_t(cap)].name, "sentinel") << cap;
    }
    StructureLayout plain = layoutWith(nullptr);
    auto none = blank(1);
    none[0].name = "sentinel";
    // Capacity 0 for a type that does have pieces answers 0, not the -1 given to a type without
    // pieces.
    EXPECT_EQ(generateStructurePieces(none.data(), 0, ST_DESERT_PYRAMID, {4, 3}, &plain, 22, 1, 0, 0), 0);
    EXPECT_STREQ(none[0].name, "sentinel");
}

TEST(Shipwrecks, BeachedWreckUsesTheBeachedRowAndDrawsOnceMore) {
    // On a beach, variant 7 gives the degraded wreck with a mast, which carries three chests.
    StructureLayout l = layoutWith([](StructureLayout* x) { x->biome = beach; x->variant = 7; });
    auto pieces = blank(2);
    ASSERT_EQ(generateStructurePieces(pieces.data(), 2, ST_SHIPWRECK, {4, 6}, &l, 22, 1, 160, -320), 1);
    EXPECT_STREQ(pieces[0].name, "shipwreck/with_mast_degraded");
    EXPECT_EQ(pieces[0].chestCount, 3);
    // single-chest wreck: the seed is the first long after the discarded bounded draw
    l.variant = 2;  // beached row 5, sideways_fronthalf
    auto one = blank(2);
    ASSERT_EQ(generateStructurePieces(one.data(), 2, ST_SHIPWRECK, {4, 6}, &l, 22, 1, 160, -320), 1);
    EXPECT_STREQ(one[0].name, "shipwreck/sideways_fronthalf");
    VersionedRandom r{VR_XOROSHIRO_JAVA, 0, 0};
    // The seed comes from this chest's own block. The bounded draw of 3 is made and its result
    // ignored, and only the next long becomes the loot seed.
    seedVersionedRandom(&r, chestChunkSeed(22, 1, {4, 6}, one[0].chestPos[0].x, one[0].chestPos[0].z));
    versionedNextInt(&r, 3);
    EXPECT_EQ(one[0].lootSeed[0], uint64_t(versionedNextLong(&r)));
}

TEST(Shipwrecks, ThreeChestsInOneChunkTakeTheFourthToSixthLongs) {
    // with_mast at rotation 1 turns (dx, dz) into (-dz, dx): chests at x - 9, x - 18, x - 24 and z + 4 .. 6,
    // so a piece at x 40, z 0 keeps all three in chunk (1, 0).
    StructureLayout l = layoutWith([](StructureLayout* x) { x->biome = ocean; x->variant = 0; x->rotation = 1; x->xStart = 8; });
    auto pieces = blank(2);
    // The layout's xStart of 8 moves the piece from block 32 to x 40, which the next assertion
    // pins down.
    ASSERT_EQ(generateStructurePieces(pieces.data(), 2, ST_SHIPWRECK, {4, 5}, &l, 22, 3, 32, 0), 1);
    ASSERT_EQ(pieces[0].x, 40);
    const StructurePiece& p = pieces[0];
    // All three chests must share one chunk column, and >> 4 floors even negative blocks.
    // Otherwise the single-seed check below would not apply.
    ASSERT_EQ(p.chestPos[0].x >> 4, p.chestPos[2].x >> 4);
    ASSERT_EQ(p.chestPos[1].x >> 4, p.chestPos[2].x >> 4);
    VersionedRandom r{VR_XOROSHIRO_JAVA, 0, 0};
    // The random is seeded once at the first chest's block. Three longs are skipped, and the
    // chests then take the following longs in order.
    seedVersionedRandom(&r, chestChunkSeed(22, 3, {4, 5}, p.chestPos[0].x, p.chestPos[0].z));
    for (int i = 0; i < 3; i++) versionedNextLong(&r);
    for (int i = 0; i < 3; i++) { EXPECT_EQ(p.lootSeed[i], uint64_t(versionedNextLong(&r))) << i; }
}

TEST(Camps, WorkedExampleForestTentThreeAndCampsite38) {
    StructureLayout l = layoutWith([](StructureLayout* x) { x->biome = forest; x->variant = 3; x->rotation = 0; });
    auto pieces = blank(512);
    // A version-35 forest camp with variant 3 lays out two records: the first (tent) carries one
    // barrel and the second (site) carries a chest and a barrel.
    ASSERT_EQ(generateStructurePieces(pieces.data(), 512, ST_ABANDONED_CAMP, {4, 5}, &l, 35, 1, 160, -320), 2);
    const StructurePiece& tent = pieces[0];
    ASSERT_EQ(tent.chestCount, 1);
    EXPECT_STREQ(tent.lootTable[0], "barrels/abandoned_camp_barrel");
    EXPECT_EQ(tent.chestPos[0].x, 168);
    EXPECT_EQ(tent.chestPos[0].z, -312);
    EXPECT_EQ(int64_t(tent.lootSeed[0]), -3868397134238023313);
    const StructurePiece& site = pieces[1];
    EXPECT_EQ(site.kind, 38);
    EXPECT_STREQ(site.name, "abandoned_camp/camp/default/campsite_default_special_8");
    ASSERT_EQ(site.chestCount, 2);
    EXPECT_STREQ(site.lootTable[0], "chests/abandoned_camp_secret_chest");
    EXPECT_STREQ(site.lootTable[1], "barrels/abandoned_camp_barrel");
    EXPECT_EQ(site.chestPos[0].x, 152);
    EXPECT_EQ(site.chestPos[1].z, -312);
    EXPECT_EQ(int64_t(site.lootSeed[0]), -3700969655407616722);
    EXPECT_EQ(int64_t(site.lootSeed[1]), -8614994700449574098);
}

TEST(Camps, RotationAndBiomeCampsites) {
    // With rotation 1 and variant 4, the first record's three barrels all stand on block (152,
    // -312). The second record's first chest is at (152, -328), eight blocks from the structure's
    // position on each axis.
    StructureLayout l = layoutWith([](StructureLayout* x) { x->biome = forest; x->variant = 4; x->rotation = 1; });
    auto pieces = blank(4);
    ASSERT_EQ(generateStructurePieces(pieces.data(), 4, ST_ABANDONED_CAMP, {4, 5}, &l, 35, 1, 160, -320), 2);
    EXPECT_EQ(pieces[0].chestCount, 3);  // three barrels on one block
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(pieces[0].chestPos[i].x, 160 - 8);
        EXPECT_EQ(pieces[0].chestPos[i].z, -320 + 8);
    }
    EXPECT_EQ(pieces[1].chestPos[0].x, 160 - 8);
    EXPECT_EQ(pieces[1].chestPos[0].z, -320 - 8);
}

// A biome outside the camp table never indexes it: nothing is written.
TEST(Camps, BiomeWithoutCampsWritesNothing) {
    // Plains is a valid biome with no camps, while -1, 500 and 255 test values outside any table.
    // Each one answers 0 and leaves the first record's name null.
    for (int32_t biome : {int32_t(plains), -1, 500, 255}) {
        StructureLayout l = layoutWith(nullptr);
        // The layout holds the biome as int16_t, and all four values fit in it.
        l.biome = int16_t(biome);
        l.variant = 3;
        auto pieces = blank(2);
        EXPECT_EQ(generateStructurePieces(pieces.data(), 2, ST_ABANDONED_CAMP, {4, 5}, &l, 35, 1, 0, 0), 0) << biome;
        EXPECT_EQ(pieces[0].name, nullptr);
    }
    // campBiomeFolder gives null for plains, and for tall_birch_forest it gives a folder name that
    // differs from the biome's own name.
    EXPECT_EQ(campBiomeFolder(plains), nullptr);
    EXPECT_STREQ(campBiomeFolder(tall_birch_forest), "old_growth_birch_forest");
}

}  // namespace

// Positions past the working block range lay out nothing, promptly and without touching the
// records: near the int32 edges a stronghold's box would wrap and its chest walk never end.
TEST(FixedPieceRules, PositionsPastTheWorkingRangeLayOutNothing) {
    StructureLayout l = layoutWith(nullptr);
    // One chunk past the limit on the positive side; the negative test uses -past - 16, one chunk
    // further out still.
    const int32_t past = int32_t(ZD_BLOCK_LIMIT) + 16;
    const struct {
        int32_t x, z;
    } positions[] = {{INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MIN}, {INT32_MAX, 0}, {0, INT32_MIN},
                     {past, 0},              {0, -past - 16}};
    // Every listed type must answer -1 at every position and leave the first record's name null.
    for (int32_t type : {1, 2, 4, 7, 10, 11, 12, 14, 18, 19, 21, 26, 27})
        for (const auto& p : positions) {
            auto pieces = blank(512);
            EXPECT_EQ(generateStructurePieces(pieces.data(), 512, type, {4, 0}, &l, 22, 1, p.x, p.z), -1)
                << type << " at " << p.x << ", " << p.z;
            EXPECT_EQ(pieces[0].name, nullptr) << type;
        }
    for (const auto& p : positions) {
        auto pieces = blank(512);
        // Chunk coordinates come from an arithmetic shift, which floors, so INT32_MIN >> 4 still
        // lies far outside the range.
        const int32_t cx = p.x >> 4, cz = p.z >> 4;
        // The chunk-based layouts answer 0 records past the range, not -1.
        EXPECT_EQ(layoutStronghold(pieces.data(), 512, 22, 1, cx, cz), 0);
        EXPECT_EQ(generateStrongholdPieces(pieces.data(), 512, {4, 0}, 22, 1, cx, cz), 0);
        EXPECT_EQ(generateFortressPieces(pieces.data(), 512, 22, 1, cx, cz), 0);
        EXPECT_EQ(generateEndCityPieces(pieces.data(), 512, 1, cx, cz), 0);
    }
}

// The last chunks inside the range still lay out, and the chest walk over their box ends.
TEST(FixedPieceRules, StrongholdsAtTheEndOfTheRangeStillLayOut) {
    // last is the final chunk index inside the range. Each chunk is paired with its negation for
    // z, so the two axes test opposite edges.
    const int32_t last = int32_t(ZD_BLOCK_LIMIT / 16) - 1;
    int32_t chests = 0;
    for (int32_t c : {last, -last, last - 1000}) {
        auto layout = blank(512);
        // layoutStronghold's record count is the reference that generateStrongholdPieces must
        // reproduce at the same chunk.
        const int32_t expected = layoutStronghold(layout.data(), 512, 22, 1, c, -c);
        ASSERT_GT(expected, 0) << c;
        auto pieces = blank(512);
        EXPECT_EQ(generateStrongholdPieces(pieces.data(), 512, {4, 0}, 22, 1, c, -c), expected) << c;
        // Counts records that hold any chest, which shows the chest walk ran and ended near the
        // edge.
        for (int32_t i = 0; i < expected; i++) chests += pieces[size_t(i)].chestCount > 0;
    }
    EXPECT_GT(chests, 0);
}
