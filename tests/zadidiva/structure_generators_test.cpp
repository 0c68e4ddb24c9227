// Grown structures: nether fortresses, End cities and strongholds, checked
// against worked examples and, over many random seeds, against properties
// that every layout must keep.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "zadidiva/end_city.h"
#include "zadidiva/fortress.h"
#include "zadidiva/rng.h"
#include "zadidiva/stronghold_layout.h"
#include "zadidiva/structure_pieces.h"

namespace structure_generators_test {

// Zeroes the whole array so unused pieces have null names and zero counts, which the nullptr and
// sentinel checks below rely on.
std::vector<StructurePiece> blank(size_t n) {
    std::vector<StructurePiece> v(n);
    std::memset(v.data(), 0, n * sizeof(StructurePiece));
    return v;
}

int32_t pieces(std::vector<StructurePiece>& out, int32_t type, StructureSaltConfig cfg, int32_t version, uint64_t seed,
               int32_t x, int32_t z) {
    // Each call starts from a freshly initialised StructureLayout and passes the array's full size
    // as its capacity.
    StructureLayout l;
    initStructureLayout(&l);
    return generateStructurePieces(out.data(), int32_t(out.size()), type, cfg, &l, version, seed, x, z);
}

int64_t seedOf(int32_t version, uint64_t world, StructureSaltConfig cfg, BlockPos2 c) {
    // Recomputes a chest's loot seed as the first long of the version's chest random, seeded from
    // world seed, salt and the chest's x and z. A second chest in the same chunk takes a later
    // long, so this matches only the first.
    VersionedRandom r{chestRandomKind(version), 0, 0};
    seedVersionedRandom(&r, chestChunkSeed(version, world, cfg, c.x, c.z));
    return versionedNextLong(&r);
}

bool insideBox(const StructurePiece& p, BlockPos2 c) {
    // Only x and z are compared: box[0] and box[3] bound x, box[2] and box[5] bound z, and y is
    // ignored.
    return c.x >= p.box[0] && c.x <= p.box[3] && c.z >= p.box[2] && c.z <= p.box[5];
}

// ---------------------------------------------------------------- fortress

// World seed 1, chunk (10, -7), version 22: 140 pieces with chests on four
// corridor turns. Each chest stands inside its own turn (local (1, 2, 3) turning
// right, (3, 2, 3) turning left) and draws from its own chunk.
TEST(Fortress, WorkedExampleWithChestsInsideTheirTurns) {
    auto out = blank(512);
    // Chunk (10, -7) is passed in blocks, 10 * 16 = 160 and -7 * 16 = -112.
    const int32_t n = pieces(out, ST_FORTRESS, {7, 0}, 22, 1, 10 * 16, -7 * 16);
    ASSERT_EQ(n, 140);
    struct Expect {
        int32_t record;
        const char* name;
        BlockPos2 chest;
    };
    // record 73: box x 146..150, z -107..-103, facing east: local (1, 3) is (146 + 3, -107 + 1)
    struct Pinned {
        int32_t record;
        BlockPos2 chest;
        int64_t seed;
    };
    // A seed of 0 skips the seed check in this loop; record 97's seed is checked in the block
    // below.
    const Pinned kPinned[] = {{17, {140, -114}, 4864271592909444019},
                              {73, {149, -106}, 9170560927893059577},
                              {88, {95, -129}, -2832320721198194280},
                              {97, {95, -141}, 0}};
    for (const Pinned& e : kPinned) {
        EXPECT_EQ(out[size_t(e.record)].chestPos[0].x, e.chest.x) << e.record;
        EXPECT_EQ(out[size_t(e.record)].chestPos[0].z, e.chest.z) << e.record;
        if (e.seed) { EXPECT_EQ(int64_t(out[size_t(e.record)].lootSeed[0]), e.seed) << e.record; }
    }
    // records 88 and 97 hold their chests in one chunk: 97 takes that chunk's second long
    {
        VersionedRandom r{VR_XOROSHIRO_JAVA, 0, 0};
        // Chests at (95, -129) and (95, -141) both lie in chunk (5, -9), so record 97 gets the
        // long after the one record 88 gets.
        seedVersionedRandom(&r, chestChunkSeed(22, 1, {7, 0}, 95, -141));
        versionedNextLong(&r);
        EXPECT_EQ(int64_t(out[97].lootSeed[0]), versionedNextLong(&r));
        EXPECT_NE(out[97].lootSeed[0], out[88].lootSeed[0]);
    }
    // A chest of {0, 0} skips the position check, so here only record 73's position is pinned
    // again.
    const Expect kChests[] = {{17, "NeSCRT", {0, 0}}, {73, "NeSCRT", {149, -106}}, {88, "NeSCLT", {0, 0}},
                              {97, "NeSCRT", {0, 0}}};
    int32_t withChest = 0;
    for (int32_t i = 0; i < n; i++) withChest += out[size_t(i)].chestCount;
    EXPECT_EQ(withChest, 4);
    for (const Expect& e : kChests) {
        const StructurePiece& p = out[size_t(e.record)];
        EXPECT_STREQ(p.name, e.name) << e.record;
        ASSERT_EQ(p.chestCount, 1) << e.record;
        EXPECT_STREQ(p.lootTable[0], "chests/nether_bridge");
        EXPECT_TRUE(insideBox(p, p.chestPos[0])) << e.record;
        if (e.chest.x) {
            EXPECT_EQ(p.chestPos[0].x, e.chest.x);
            EXPECT_EQ(p.chestPos[0].z, e.chest.z);
        }
        // Record 97 is left out because seedOf returns only the first long of its chunk.
        if (e.record != 97) { EXPECT_EQ(int64_t(p.lootSeed[0]), seedOf(22, 1, {7, 0}, p.chestPos[0])) << e.record; }
    }
    const StructurePiece& r73 = out[73];
    EXPECT_EQ(r73.box[0], 146);
    EXPECT_EQ(r73.box[3], 150);
    EXPECT_EQ(r73.box[2], -107);
    EXPECT_EQ(r73.box[5], -103);
}

TEST(Fortress, StartRandomDiffersBetweenVersions18And19) {
    auto a = blank(512), b = blank(512);
    // These coordinates are in chunks: the start box below begins at block 162, inside chunk 10
    // (blocks 160 to 175).
    const int32_t na = generateFortressPieces(a.data(), 512, 18, 1, 10, -7);
    const int32_t nb = generateFortressPieces(b.data(), 512, 19, 1, 10, -7);
    // The layouts count as different if the piece counts or any piece kind differ.
    bool differ = na != nb;
    for (int32_t i = 0; !differ && i < na; i++) differ = a[size_t(i)].kind != b[size_t(i)].kind;
    EXPECT_TRUE(differ);
    EXPECT_STREQ(a[0].name, "NeStart");
    EXPECT_EQ(a[0].box[0], 162);
    EXPECT_EQ(a[0].box[5], -112 + 20);
}

// ---------------------------------------------------------------- End city

TEST(EndCity, WorkedExample) {
    auto out = blank(512);
    // Block (1600, 1600) lies in chunk (100, 100).
    const int32_t n = pieces(out, ST_END_CITY, {4, 11}, 22, 1, 1600, 1600);
    ASSERT_EQ(n, 65);
    const char* start[4] = {"base_floor", "second_floor_1", "third_floor_1", "third_roof"};
    // The first four pieces are these, in this order, all at depth 0.
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(out[size_t(i)].name, start[i]);
        EXPECT_EQ(out[size_t(i)].depth, 0);
    }
    const StructurePiece& third = out[26];
    EXPECT_STREQ(third.name, "third_floor_2");
    EXPECT_EQ(third.rotation, 3);
    ASSERT_EQ(third.chestCount, 1);
    EXPECT_EQ(third.chestPos[0].x, 1577);
    EXPECT_EQ(third.chestPos[0].z, 1586);
    EXPECT_EQ(int64_t(third.lootSeed[0]), 1934605976929349243);
    const StructurePiece& ship = out[50];
    EXPECT_STREQ(ship.name, "ship");
    EXPECT_EQ(ship.rotation, 2);
    ASSERT_EQ(ship.chestCount, 2);
    EXPECT_EQ(ship.chestPos[0].x, 1610);
    EXPECT_EQ(ship.chestPos[1].x, 1608);
    EXPECT_EQ(ship.chestPos[1].z, 1665);
    EXPECT_EQ(int64_t(ship.lootSeed[0]), 8433299337379207584);
    EXPECT_EQ(int64_t(ship.lootSeed[1]), -6641003561656458678);
    const StructurePiece& top = out[52];
    EXPECT_STREQ(top.name, "fat_tower_top");
    EXPECT_EQ(top.chestPos[0].x, 1605);
    EXPECT_EQ(top.chestPos[1].z, 1590);
    EXPECT_EQ(int64_t(top.lootSeed[0]), -547337670247176305);
    EXPECT_EQ(int64_t(top.lootSeed[1]), 5435405393622167306);
}

TEST(EndCity, CapacityOf420IsRefusedAndSmallArraysAreNeverOverrun) {
    auto out = blank(421);
    // Capacity 421 is accepted and 65 pieces are written; at 420 the call returns -1 before
    // writing anything, as small[0].name stays null.
    EXPECT_EQ(pieces(out, ST_END_CITY, {4, 11}, 22, 1, 1600, 1600), 65);
    auto small = blank(420);
    EXPECT_EQ(pieces(small, ST_END_CITY, {4, 11}, 22, 1, 1600, 1600), -1);
    EXPECT_EQ(small[0].name, nullptr);
    auto ten = blank(11);
    ten[10].name = "sentinel";
    // Called directly with capacity 10, the generator fills all 10 slots, returns 10 and leaves
    // slot 10 untouched: the limit truncates here instead of refusing.
    EXPECT_EQ(generateEndCityPieces(ten.data(), 10, 1, 100, 100), 10);
    EXPECT_STREQ(ten[10].name, "sentinel");
}

// Groups are told apart by their full 32-bit tag. Read as 8 bits, unrelated
// groups of these cities share a tag, a colliding group is accepted and the
// cities grow to 70 and 159 pieces.
TEST(EndCity, GroupsAreToldApartByTheFullTag) {
    auto out = blank(512);
    EXPECT_EQ(generateEndCityPieces(out.data(), 512, 12, 8, -24), 59);
    auto other = blank(512);
    EXPECT_EQ(generateEndCityPieces(other.data(), 512, 8, -16, -32), 149);
}

// ---------------------------------------------------------------- stronghold

TEST(Stronghold, WorkedExampleLayout) {
    for (int32_t version : {21, 22}) {
        auto out = blank(512);
        // (10, -20) is the chunk holding the block coordinates (160, -320) used below, and
        // versions 21 and 22 both give 102 pieces.
        ASSERT_EQ(layoutStronghold(out.data(), 512, version, 12345, 10, -20), 102) << version;
        EXPECT_STREQ(out[0].name, "SHSD");
        EXPECT_EQ(out[0].rotation, 0);
        EXPECT_EQ(out[0].flags, 1);
        const StructurePiece& five = out[1];
        EXPECT_STREQ(five.name, "SH5C");
        EXPECT_EQ(five.x, 163);
        EXPECT_EQ(five.y, 65);
        EXPECT_EQ(five.z, -319);
        const int32_t box5[6] = {159, 62, -329, 168, 70, -319};
        for (int k = 0; k < 6; k++) { EXPECT_EQ(five.box[k], box5[k]) << k; }
        EXPECT_EQ(five.depth, 1);
        EXPECT_EQ(five.flags, 10);
        const StructurePiece& portal = out[20];
        EXPECT_STREQ(portal.name, "SHPR");
        EXPECT_EQ(portal.x, 152);
        EXPECT_EQ(portal.y, 63);
        EXPECT_EQ(portal.z, -346);
        const int32_t boxP[6] = {148, 62, -361, 158, 69, -346};
        for (int k = 0; k < 6; k++) { EXPECT_EQ(portal.box[k], boxP[k]) << k; }
        EXPECT_EQ(portal.depth, 6);
    }
}

TEST(Stronghold, WorkedExampleChests) {
    auto v21 = blank(512), v22 = blank(512);
    // The same stronghold as in the worked layout, now generated with chests and salt {5, 0}.
    ASSERT_EQ(pieces(v21, ST_STRONGHOLD, {5, 0}, 21, 12345, 160, -320), 102);
    ASSERT_EQ(pieces(v22, ST_STRONGHOLD, {5, 0}, 22, 12345, 160, -320), 102);
    const StructurePiece& corridor = v21[11];
    EXPECT_STREQ(corridor.name, "SHCC");
    ASSERT_EQ(corridor.chestCount, 1);
    EXPECT_EQ(corridor.chestPos[0].x, 185);
    EXPECT_EQ(corridor.chestPos[0].z, -314);
    EXPECT_STREQ(corridor.lootTable[0], "chests/stronghold_corridor");
    EXPECT_EQ(int64_t(corridor.lootSeed[0]), 1929986801229395016);
    // Version 22 gives record 11's chest a different loot seed than version 21.
    EXPECT_EQ(int64_t(v22[11].lootSeed[0]), -6617803142275586381);
    const StructurePiece& library = v21[27];
    EXPECT_STREQ(library.name, "SHLi");
    ASSERT_EQ(library.chestCount, 2);
    EXPECT_EQ(library.chestPos[0].x, 199);
    EXPECT_EQ(library.chestPos[0].z, -322);
    EXPECT_EQ(library.chestPos[1].x, 195);
    EXPECT_EQ(library.chestPos[1].z, -313);
    EXPECT_EQ(int64_t(library.lootSeed[0]), 3071000857656887890);
    EXPECT_EQ(int64_t(library.lootSeed[1]), 745778103298213771);
    EXPECT_EQ(v21[20].flags, 16);
    // The portal room (record 20) carries one more flag bit, 1024, under version 22.
    EXPECT_EQ(v22[20].flags, 1040);
}

// Another salt moves every seed but no position.
TEST(Stronghold, SaltChangesSeedsOnly) {
    auto a = blank(512), b = blank(512);
    ASSERT_EQ(pieces(a, ST_STRONGHOLD, {5, 0}, 21, 12345, 160, -320), 102);
    ASSERT_EQ(pieces(b, ST_STRONGHOLD, {4, 8}, 21, 12345, 160, -320), 102);
    EXPECT_EQ(a[27].chestPos[1].x, b[27].chestPos[1].x);
    EXPECT_NE(a[27].lootSeed[1], b[27].lootSeed[1]);
    EXPECT_NE(a[11].lootSeed[0], b[11].lootSeed[0]);
}

// A capacity below 2 writes nothing; a small one fills its array and no further.
TEST(Stronghold, TinyCapacitiesStayInBounds) {
    for (int32_t cap : {0, 1}) {
        auto out = blank(4);
        out[0].name = "sentinel";
        EXPECT_EQ(layoutStronghold(out.data(), cap, 22, 12345, 10, -20), 0) << cap;
        EXPECT_STREQ(out[0].name, "sentinel");
    }
    auto out = blank(31);
    out[30].name = "sentinel";
    const int32_t n = layoutStronghold(out.data(), 30, 22, 12345, 10, -20);
    EXPECT_LE(n, 30);
    EXPECT_STREQ(out[30].name, "sentinel");
}

// ---------------------------------------------------------------- properties

struct Rand {
    // A fixed seed makes every property run draw the same seeds and chunks, so a failure can be
    // reproduced.
    std::mt19937_64 g{20261214};
    uint64_t seed() { return g(); }
    // Spreads g() over 2 * range + 1 values and centres them: range 2000 yields -2000 to 2000.
    int32_t chunk(int32_t range) { return int32_t(g() % uint64_t(2 * range + 1)) - range; }
};

TEST(GrownStructureProperties, ChestsInsideTheirPiecesAndCountsWithinCapacity) {
    Rand rnd;
    for (int32_t i = 0; i < 2000; i++) {
        const uint64_t seed = rnd.seed();
        const int32_t cx = rnd.chunk(2000), cz = rnd.chunk(2000);
        // Odd rounds use version 22, even rounds version 20.
        const int32_t version = i % 2 ? 22 : 20;
        for (int32_t type : {int32_t(ST_FORTRESS), int32_t(ST_END_CITY)}) {
            auto out = blank(513);
            out[512].name = "sentinel";
            // used holds 512 zeroed pieces, the capacity that n is checked against.
            std::vector<StructurePiece> used(out.begin(), out.end() - 1);
            const int32_t n = pieces(used, type, {7, 1}, version, seed, cx * 16, cz * 16);
            ASSERT_GE(n, 1);
            ASSERT_LE(n, 512);
            int32_t ships = 0;
            for (int32_t k = 0; k < n; k++) {
                const StructurePiece& p = used[size_t(k)];
                // Pieces are counted as ships only for End cities.
                ships += p.kind == EC_SHIP && type == ST_END_CITY;
                for (int32_t c = 0; c < p.chestCount; c++)
                    ASSERT_TRUE(insideBox(p, p.chestPos[c])) << type << " seed " << seed << " piece " << k;
            }
            EXPECT_LE(ships, 1);
        }
    }
}

TEST(GrownStructureProperties, EveryStrongholdHasItsPortalRoomAndChestsInside) {
    Rand rnd;
    for (int32_t i = 0; i < 1500; i++) {
        const uint64_t seed = rnd.seed();
        const int32_t cx = rnd.chunk(400), cz = rnd.chunk(400);
        // Versions cycle through 16 to 23.
        const int32_t version = 16 + i % 8;
        auto out = blank(512);
        const int32_t n = pieces(out, ST_STRONGHOLD, {5, 0}, version, seed, cx * 16, cz * 16);
        ASSERT_GT(n, 1) << seed;
        ASSERT_LE(n, 512);
        int32_t portals = 0, libraries = 0;
        for (int32_t k = 0; k < n; k++) {
            const StructurePiece& p = out[size_t(k)];
            portals += p.kind == SH_PORTAL_ROOM;
            libraries += p.kind == SH_LIBRARY;
            if (p.kind == SH_LIBRARY) { EXPECT_GE(p.depth, 5); }
            if (p.kind == SH_PORTAL_ROOM) { EXPECT_GE(p.depth, 6); }
            // Every piece after the start, other than filler, must keep its bottom above y 10, the
            // limit the depth cases below pin piece by piece.
            if (p.kind != SH_FILLER && k > 0) { EXPECT_GT(p.box[1], 10) << "seed " << seed << " piece " << k; }
            for (int32_t c = 0; c < p.chestCount; c++) { ASSERT_TRUE(insideBox(p, p.chestPos[c])) << seed; }
        }
        EXPECT_EQ(portals, 1) << seed;
        EXPECT_LE(libraries, 2) << seed;
    }
}

}  // namespace

namespace structure_generators_test {

// Pieces whose box reaches down to y 10 are refused, also where nothing is in
// their way; above that only a collision refuses them.
struct DepthCase {
    const char* name;
    int32_t kind;
    int32_t entranceY;
    bool overlapping;
    int32_t made;
};

class StrongholdPieceDepth : public testing::TestWithParam<DepthCase> {};

TEST_P(StrongholdPieceDepth, BottomAtTenOrLowerIsRefused) {
    const DepthCase c = GetParam();
    auto out = blank(4);
    // the start piece far away, and a block of stone-free space where the new piece goes
    out[0].name = "SHSD";
    const int32_t start[6] = {0, 64, 0, 4, 74, 4};
    std::memcpy(out[0].box, start, sizeof start);
    int32_t count = 1;
    if (c.overlapping) {
        // This box spans x and z 95 to 105 and y 0 to 80, covering the placement point at every
        // tested height.
        const int32_t other[6] = {95, 0, 95, 105, 80, 105};
        std::memcpy(out[1].box, other, sizeof other);
        count = 2;
    }
    LcgRandom r = lcgSetSeed(1);
    const LcgRandom before = r;
    // The piece is tried at x 100, z 100 with the case's entrance height; on success it is written
    // at index count.
    EXPECT_EQ(createStrongholdPiece(out.data(), count, 4, 22, &r, c.kind, 100, c.entranceY, 100, 3, 2), c.made);
    if (!c.made) { EXPECT_EQ(r, before); }  // a refused piece draws nothing
    if (c.made) { EXPECT_GT(out[size_t(count)].box[1], 10); }
}

// The case names give the bottom that each entrance height produces: a straight corridor entered
// at 12 bottoms at 11, and stairs entered at 11 reach down to 4.
const DepthCase kDepthCases[] = {
    {"corridor_bottom_at_11_taken", SH_STRAIGHT, 12, false, 1},
    {"corridor_bottom_at_10_refused", SH_STRAIGHT, 11, false, 0},
    {"corridor_bottom_at_10_overlapping_refused", SH_STRAIGHT, 11, true, 0},
    {"corridor_bottom_at_11_overlapping_refused", SH_STRAIGHT, 12, true, 0},
    {"stairs_bottom_at_4_refused", SH_STAIRS_DOWN, 11, false, 0},
    {"portal_room_bottom_at_9_refused", SH_PORTAL_ROOM, 10, false, 0},
    {"library_bottom_at_10_refused", SH_LIBRARY, 11, false, 0},
    {"library_bottom_at_20_taken", SH_LIBRARY, 21, false, 1},
};

INSTANTIATE_TEST_SUITE_P(Table, StrongholdPieceDepth, testing::ValuesIn(kDepthCases),
                         [](const testing::TestParamInfo<DepthCase>& i) { return std::string(i.param.name); });

// The attempts are capped: a layout that can never hold its portal room ends.
TEST(Stronghold, LayoutWithoutRoomForAPortalEndsWithNothing) {
    auto out = blank(6);
    // With capacity 5, the result 0 shows that the capped attempts end with nothing instead of
    // returning a partial layout.
    EXPECT_EQ(layoutStronghold(out.data(), 5, 22, 12345, 10, -20), 0);
}

TEST(Fortress, SmallArraysAreNeverOverrun) {
    for (int32_t cap : {0, 1, 17}) {
        auto out = blank(size_t(cap) + 1);
        out[size_t(cap)].name = "sentinel";
        StructureLayout l;
        initStructureLayout(&l);
        const int32_t n = generateStructurePieces(out.data(), cap, ST_FORTRESS, {7, 0}, &l, 22, 1, 160, -112);
        // Unlike an End city through generateStructurePieces, a fortress fills a small array
        // exactly to capacity and reports that count.
        EXPECT_EQ(n, cap);
        EXPECT_STREQ(out[size_t(cap)].name, "sentinel");
    }
}

}  // namespace
