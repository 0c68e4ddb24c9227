/*
 * Grows an End city for a chunk as a list of boxed template pieces, writes it out as structure
 * records, then places the chests of three piece kinds. generateEndCityPieces seeds one City, lays
 * four fixed root pieces and calls group for the first tower. group calls tower, fatTower, bridge
 * or house; these add pieces through fromParent and recurse through group one depth deeper. Every
 * choice comes from the City's single LcgRandom in a fixed order, so the order of calls and draws
 * decides the whole city. placeEndCityChests reads only the kind, rotation and position of records
 * already written.
 */
#include "zadidiva/end_city.h"

#include <cstddef>
#include <vector>

#include "zadidiva/block_range.h"
#include "zadidiva/rng.h"

namespace {

// Size of the template in blocks along x, y and z before rotation; makePiece swaps the x and z
// sizes for rotations 1 and 3.
struct Template {
    const char* name;
    int32_t ext[3];
};

// Indexed by piece kind: each Kind value is the position of its template in this table.
const Template kTemplates[20] = {
    {"base_floor", {9, 3, 9}},         {"base_roof", {11, 1, 11}},       {"bridge_end", {4, 5, 1}},
    {"bridge_gentle_stairs", {4, 6, 7}}, {"bridge_piece", {4, 5, 3}},     {"bridge_steep_stairs", {4, 6, 3}},
    {"fat_tower_base", {12, 3, 12}},   {"fat_tower_middle", {12, 7, 12}}, {"fat_tower_top", {16, 5, 16}},
    {"second_floor_1", {11, 7, 11}},   {"second_floor_2", {11, 7, 11}},  {"second_roof", {13, 1, 13}},
    {"ship", {12, 23, 28}},            {"third_floor_1", {13, 7, 13}},   {"third_floor_2", {13, 7, 13}},
    {"third_roof", {15, 1, 15}},       {"tower_base", {6, 6, 6}},        {"tower_floor", {6, 3, 6}},
    {"tower_piece", {6, 3, 6}},        {"tower_top", {8, 4, 8}},
};

// generateEndCityPieces copies these values into the record's kind field, and placeEndCityChests
// compares that field with the EC_ values of the header.
enum Kind {
    BASE_FLOOR = 0, BASE_ROOF = 1, BRIDGE_END = 2, BRIDGE_GENTLE = 3, BRIDGE_PIECE = 4, BRIDGE_STEEP = 5,
    FAT_BASE = 6, FAT_MIDDLE = 7, FAT_TOP = 8, SECOND_FLOOR_1 = 9, SECOND_FLOOR_2 = 10, SECOND_ROOF = 11,
    SHIP = 12, THIRD_FLOOR_1 = 13, THIRD_FLOOR_2 = 14, THIRD_ROOF = 15, TOWER_BASE = 16, TOWER_PIECE = 18,
    TOWER_TOP = 19,
};

// A bridge exit of a tower level: dx, dy, dz place the bridge end relative to the tower piece, and
// step is added to the tower's rotation modulo 4 to turn the bridge.
struct Bridge {
    int32_t step, dx, dy, dz;
};
// Exits of a plain tower; tower draws one bit per row and builds only the rows whose bit is 1.
const Bridge kTowerBridges[4] = {{0, 1, -1, 0}, {1, 6, -1, 1}, {3, 0, -1, 5}, {2, 5, -1, 6}};
// Exits of each added fat tower middle, with wider offsets to suit its 12-block footprint.
const Bridge kFatTowerBridges[4] = {{0, 4, -1, 0}, {1, 12, -1, 4}, {3, 0, -1, 8}, {2, 8, -1, 12}};

// x, y, z is the placement corner and rot the rotation 0 to 3; tag marks the group the piece ends
// up in; box holds min x, y, z then max x, y, z.
struct Piece {
    int32_t kind, x, y, z, rot;
    int32_t tag;
    int32_t box[6];
};
using PieceList = std::vector<Piece>;

// Rotation 0 grows the box towards +x and +z, 1 towards -x and +z with the x and z sizes swapped,
// 2 towards -x and -z, and any other value towards +x and -z with the sizes swapped. For example
// BRIDGE_END (4, 5, 1) at (10, 0, 20) with rotation 1 gets x 9..10, y 0..5, z 20..24.
Piece makePiece(int32_t kind, int32_t x, int32_t y, int32_t z, int32_t r, int32_t tag = 0) {
    Piece p{kind, x, y, z, r, tag, {}};
    const int32_t sx = kTemplates[kind].ext[0], sy = kTemplates[kind].ext[1], sz = kTemplates[kind].ext[2];
    p.box[1] = y;
    p.box[4] = y + sy;
    switch (r) {
        case 0: p.box[0] = x; p.box[3] = x + sx; p.box[2] = z; p.box[5] = z + sz; break;
        case 1: p.box[0] = x - sz; p.box[3] = x; p.box[2] = z; p.box[5] = z + sx; break;
        case 2: p.box[0] = x - sx; p.box[3] = x; p.box[2] = z - sz; p.box[5] = z; break;
        default: p.box[0] = x; p.box[3] = x + sz; p.box[2] = z - sx; p.box[5] = z; break;
    }
    return p;
}

// A piece at an offset from its parent (turned by the parent's rotation).
Piece fromParent(const Piece& parent, int32_t kind, int32_t dx, int32_t dy, int32_t dz, int32_t r, int32_t tag = 0) {
    const BlockPos2 d = rotateOffset(dx, dz, parent.rot);
    return makePiece(kind, parent.x + d.x, parent.y + dy, parent.z + d.z, r, tag);
}

// State shared by the growth of one city: the random whose draw order fixes every choice, and
// whether the single ship has been placed.
struct City {
    LcgRandom rng;
    bool shipPlaced = false;

    enum Gen { TOWER, FAT_TOWER, BRIDGE, HOUSE };

    // Appends to the list and answers the appended piece (a copy: the list may grow).
    static Piece add(PieceList& list, const Piece& p) {
        list.push_back(p);
        return p;
    }

    // Builds one group at depth d into a scratch list, then tags and checks it before appending it
    // to into. Pieces added by nested group calls also land in the scratch list, so they take this
    // group's tag as well. For each new piece only the first earlier piece whose box intersects it
    // is examined: if that piece's tag differs from the parent's, the whole group is dropped and
    // false returned. Draws used by a dropped group are not given back.
    bool group(Gen g, int32_t d, const Piece& parent, PieceList& into, int32_t j = 0) {
        // Depth limit: a group deeper than 8 is refused before any draw, which bounds the
        // recursion.
        if (d > 8) return false;
        PieceList fresh;
        bool ok = false;
        switch (g) {
            case TOWER: ok = tower(d, parent, fresh); break;
            case FAT_TOWER: ok = fatTower(d, parent, fresh); break;
            case BRIDGE: ok = bridge(d, parent, fresh); break;
            case HOUSE: ok = house(d, parent, fresh, j); break;
        }
        if (!ok) return false;
        // The tag is drawn only after the builder succeeded, so a failed builder consumes no tag
        // draw.
        const int32_t tag = lcgNextBits(&rng, 32);
        for (Piece& p : fresh) {
            p.tag = tag;
            for (const Piece& q : into) {
                if (!boxesIntersect(p.box, q.box)) continue;
                if (q.tag != parent.tag) return false;
                break;
            }
        }
        into.insert(into.end(), fresh.begin(), fresh.end());
        return true;
    }

    // A tower: a base offset by 3 or 4 blocks, a first piece, zero to two extra pieces and a last
    // piece. With bridges it caps itself with a top and succeeds; without them it caps at depth 7,
    // or else continues as a fat tower one depth down and returns that group's result.
    bool tower(int32_t d, const Piece& P, PieceList& list) {
        const int32_t b = P.rot;
        const int32_t ox = 3 + lcgNextBits(&rng, 1), oz = 3 + lcgNextBits(&rng, 1);
        Piece base = add(list, fromParent(P, TOWER_BASE, ox, -3, oz, b));
        Piece t = add(list, fromParent(base, TOWER_PIECE, 0, 7, 0, b));
        // One chance in three before any extra piece; each extra piece then has a 1 bit that also
        // turns bridges on.
        bool withBridge = lcgNextInt(&rng, 3) == 0;
        const int32_t n = lcgNextInt(&rng, 3);
        for (int32_t i = 0; i < n; i++) {
            t = add(list, fromParent(t, TOWER_PIECE, 0, 4, 0, b));
            if (lcgNextBits(&rng, 1) == 1) withBridge = true;
        }
        t = add(list, fromParent(t, TOWER_PIECE, 0, 4, 0, b));
        if (withBridge) {
            for (const Bridge& row : kTowerBridges) {
                if (lcgNextBits(&rng, 1) != 1) continue;
                Piece end = add(list, fromParent(t, BRIDGE_END, row.dx, row.dy, row.dz, (b + row.step) % 4));
                // The bridge group's result is ignored, so a refused bridge still leaves its
                // bridge end in the list.
                group(BRIDGE, d + 1, end, list);
            }
            add(list, fromParent(t, TOWER_TOP, -1, 4, -1, b));
            return true;
        }
        // At depth 7 the tower is capped here rather than continued into a fat tower.
        if (d == 7) {
            add(list, fromParent(t, TOWER_TOP, -1, 4, -1, b));
            return true;
        }
        return group(FAT_TOWER, d + 1, t, list);
    }

    // A fat tower: a base, a first middle, then up to two more middles, each stopped by a
    // one-in-three draw and each trying four bridge exits with one bit per exit. It is always
    // capped by the wide top and always succeeds.
    bool fatTower(int32_t d, const Piece& P, PieceList& list) {
        const int32_t b = P.rot;
        Piece base = add(list, fromParent(P, FAT_BASE, -3, 4, -3, b));
        Piece mid = add(list, fromParent(base, FAT_MIDDLE, 0, 4, 0, b));
        for (int32_t i = 0; i < 2; i++) {
            if (lcgNextInt(&rng, 3) == 0) break;
            mid = add(list, fromParent(mid, FAT_MIDDLE, 0, 8, 0, b));
            for (const Bridge& row : kFatTowerBridges) {
                if (lcgNextBits(&rng, 1) != 1) continue;
                Piece end = add(list, fromParent(mid, BRIDGE_END, row.dx, row.dy, row.dz, (b + row.step) % 4));
                group(BRIDGE, d + 1, end, list);
            }
        }
        add(list, fromParent(mid, FAT_TOP, -2, 8, -2, b));
        return true;
    }

    // A bridge of one to four segments from the parent bridge end: a 1 bit adds a flat piece,
    // otherwise a steep or a gentle stair, which sets j = 4 so the next segment and the final
    // placement rise 4 blocks. The gentle stair sits 8 blocks further along instead of 4.
    bool bridge(int32_t d, const Piece& P, PieceList& list) {
        const int32_t b = P.rot;
        const int32_t n = lcgNextInt(&rng, 4) + 1;
        Piece piece = add(list, fromParent(P, BRIDGE_PIECE, 0, 0, -4, b, -1));
        int32_t j = 0;
        for (int32_t i = 0; i < n; i++) {
            if (lcgNextBits(&rng, 1) == 1) {
                piece = add(list, fromParent(piece, BRIDGE_PIECE, 0, j, -4, b));
                j = 0;
            } else {
                if (lcgNextBits(&rng, 1) == 1)
                    piece = add(list, fromParent(piece, BRIDGE_STEEP, 0, j, -4, b));
                else
                    piece = add(list, fromParent(piece, BRIDGE_GENTLE, 0, j, -8, b));
                j = 4;
            }
        }
        // At most one ship per city; its chance is 1 in 10 - d, so deeper bridges get it more
        // easily, e.g. 1 in 2 at depth 8.
        if (!shipPlaced && lcgNextInt(&rng, 10 - d) == 0) {
            // The ship is shifted sideways by -8 to -1 and placed 61 to 70 blocks beyond the last
            // segment, in the bridge's turned frame.
            const int32_t sx = lcgNextBits(&rng, 3) - 8, sz = lcgNextInt(&rng, 10) - 70;
            Piece ship = add(list, fromParent(piece, SHIP, sx, j, sz, b));
            shipPlaced = true;
            add(list, fromParent(ship, BRIDGE_END, 4, j, 0, (b + 2) % 4, -1));
            return true;
        }
        // Without a ship the bridge must end in a house; a refused house refuses the bridge and,
        // through group, its whole group.
        if (!group(HOUSE, d + 1, piece, list, j)) return false;
        add(list, fromParent(piece, BRIDGE_END, 4, j, 0, (b + 2) % 4, -1));
        return true;
    }

    // A house on the bridge end: a floor raised j + 1 blocks, then one of three shapes by a draw
    // of 3: a plain roof, a second floor with roof, or a second and third floor with roof. The two
    // taller shapes try a tower from their roof one depth down and ignore its result, so a house
    // always succeeds.
    bool house(int32_t d, const Piece& B, PieceList& list, int32_t j) {
        const int32_t h = B.rot;
        Piece floor = add(list, fromParent(B, BASE_FLOOR, -3, j + 1, -11, h));
        const int32_t i = lcgNextInt(&rng, 3);
        if (i == 0) {
            add(list, fromParent(floor, BASE_ROOF, -1, 4, -1, h));
        } else if (i == 1) {
            Piece s = add(list, fromParent(floor, SECOND_FLOOR_2, -1, 0, -1, h));
            Piece roof = add(list, fromParent(s, SECOND_ROOF, -1, 8, -1, h));
            group(TOWER, d + 1, roof, list);
        } else {
            Piece s = add(list, fromParent(floor, SECOND_FLOOR_2, -1, 0, -1, h));
            Piece t = add(list, fromParent(s, THIRD_FLOOR_2, -1, 4, -1, h));
            Piece roof = add(list, fromParent(t, THIRD_ROOF, -1, 8, -1, h));
            group(TOWER, d + 1, roof, list);
        }
        return true;
    }
};

// Chest positions for one piece kind: off gives the x, z offsets from the piece corner for each
// rotation and each of up to two chests; only the first count entries are used.
struct ChestRow {
    int32_t kind, count;
    int32_t off[4][2][2];  // by rotation, then chest
};
const ChestRow kChestRows[3] = {
    {EC_FAT_TOWER_TOP, 2, {{{2, 10}, {4, 12}}, {{-12, 2}, {-14, 4}}, {{-4, -12}, {-6, -14}}, {{10, -4}, {12, -6}}}},
    {EC_SHIP, 2, {{{4, 6}, {6, 6}}, {{-8, 4}, {-8, 6}}, {{-6, -8}, {-8, -8}}, {{6, -6}, {6, -8}}}},
    {EC_THIRD_FLOOR_2, 1, {{{5, 1}, {0, 0}}, {{-3, 5}, {0, 0}}, {{-7, -3}, {0, 0}}, {{1, -7}, {0, 0}}}},
};

}  // namespace

// The root is fixed: a base floor at block (chunkX * 16 + 8, 0, chunkZ * 16 + 8), then second
// floor, third floor and roof, all turned by one rotation drawn first. These four pieces keep tag
// 0; only the tower grown from the roof at depth 1 goes through group.
int32_t generateEndCityPieces(StructurePiece* out, int32_t capacity, uint64_t worldSeed, int32_t chunkX,
                              int32_t chunkZ) {
    // Zero capacity or an out-of-range chunk returns before any draw, so the chunk-to-block
    // products below are formed only for accepted chunks.
    if (capacity <= 0 || !zdChunksInRange(chunkX, 0) || !zdChunksInRange(chunkZ, 0)) return 0;
    City c;
    // Seeded from the world seed and the chunk alone, so the same seed and chunk always grow the
    // same city.
    c.rng = lcgSetSeed(uint64_t(largeFeatureSeed(int64_t(worldSeed), chunkX, chunkZ)));
    const int32_t r = lcgNextInt(&c.rng, 4);
    PieceList all;
    Piece p = City::add(all, makePiece(BASE_FLOOR, chunkX * 16 + 8, 0, chunkZ * 16 + 8, r));
    p = City::add(all, fromParent(p, SECOND_FLOOR_1, -1, 0, -1, r));
    p = City::add(all, fromParent(p, THIRD_FLOOR_1, -1, 4, -1, r));
    p = City::add(all, fromParent(p, THIRD_ROOF, -1, 8, -1, r));
    c.group(City::TOWER, 1, p, all);

    // The whole city is grown before truncating to capacity, so a smaller capacity yields a prefix
    // of the same list.
    const int32_t n = int32_t(all.size()) < capacity ? int32_t(all.size()) : capacity;
    for (int32_t i = 0; i < n; i++) {
        const Piece& q = all[std::size_t(i)];
        StructurePiece& o = out[i];
        o.name = kTemplates[q.kind].name;
        o.x = q.x;
        o.y = q.y;
        o.z = q.z;
        for (int32_t k = 0; k < 6; k++) o.box[k] = q.box[k];
        o.rotation = uint8_t(q.rot);
        // The tag is cut to its low 8 bits here, so records of different groups can share a depth
        // value.
        o.depth = int8_t(q.tag);
        o.kind = uint8_t(q.kind);
    }
    return n;
}

// Resets each piece's chest count; for a piece whose kind matches a chest row, writes its chest
// positions and loot table name and seeds them through seedChestsByChunk.
void placeEndCityChests(StructurePiece* pieces, int32_t n, StructureSaltConfig cfg, int32_t version,
                        uint64_t worldSeed) {
    for (int32_t i = 0; i < n; i++) {
        StructurePiece& p = pieces[i];
        p.chestCount = 0;
        for (const ChestRow& row : kChestRows) {
            if (row.kind != p.kind) continue;
            // Rotations above 3 are clamped so the offset table index stays in range.
            const int32_t r = p.rotation > 3 ? 3 : p.rotation;
            for (int32_t c = 0; c < row.count; c++) {
                p.chestPos[c] = BlockPos2{p.x + row.off[r][c][0], p.z + row.off[r][c][1]};
                p.lootTable[c] = "chests/end_city_treasure";
            }
            p.chestCount = row.count;
            seedChestsByChunk(&p, version, worldSeed, cfg, false);
        }
    }
}
