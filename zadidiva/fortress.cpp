/*
 * Builds the piece list of a nether fortress from the world seed and a chunk. A random stream is
 * seeded, a fixed start piece is placed, and pieces are then expanded from a pending list chosen
 * at random. Each expansion draws weighted kinds at the piece's exits until one fits without
 * colliding with any earlier box, or an end filler is added instead. The Fortress record holds the
 * state every decision reads: the random, the pieces, the pending list, per-kind counts and the
 * last kind placed, so the order of draws decides the whole layout. placeFortressChests later
 * fills chest columns and loot seeds for the corridor turns that rolled a chest.
 */
#include "zadidiva/fortress.h"

#include <cstdlib>
#include <cstddef>
#include <vector>

#include "zadidiva/block_range.h"
#include "zadidiva/rng.h"

namespace {

// off is the corner offset from the piece point and ext is the box extent. twice lets a kind
// follow itself. weight enters the draw. max caps the count, where 0 means no cap.
struct FortressRule {
    int32_t off[3];
    int32_t ext[3];
    bool twice;
    int32_t weight;
    int32_t max;
    const char* name;
};

// The table is indexed by kind. Entries 1-6 form the bridge list and 7-13 the castle list that
// child draws from.
const FortressRule kRules[15] = {
    {{0, 0, 0}, {18, 9, 18}, false, 0, 0, "NeStart"},
    {{-1, -3, 0}, {4, 9, 18}, true, 30, 0, "NeBS"},
    {{-8, -3, 0}, {18, 9, 18}, false, 10, 4, "NeBCr"},
    {{-2, 0, 0}, {6, 8, 6}, false, 10, 4, "NeRC"},
    {{-2, 0, 0}, {6, 10, 6}, false, 10, 3, "NeSR"},
    {{-2, 0, 0}, {6, 7, 8}, false, 5, 2, "NeMT"},
    {{-5, -3, 0}, {12, 13, 12}, false, 5, 1, "NeCE"},
    {{-1, 0, 0}, {4, 6, 4}, true, 25, 0, "NeSC"},
    {{-1, 0, 0}, {4, 6, 4}, false, 15, 5, "NeSCSC"},
    {{-1, 0, 0}, {4, 6, 4}, false, 5, 10, "NeSCRT"},
    {{-1, 0, 0}, {4, 6, 4}, false, 5, 10, "NeSCLT"},
    {{-1, -7, 0}, {4, 13, 9}, true, 10, 3, "NeCCS"},
    {{-3, 0, 0}, {8, 6, 8}, false, 7, 2, "NeCTB"},
    {{-5, -3, 0}, {12, 13, 12}, false, 5, 2, "NeCSR"},
    {{-1, -3, 0}, {4, 9, 7}, false, 0, 0, "NeBEF"},
};

enum Side { FORWARD, LEFT, RIGHT };
enum List { BRIDGE, CASTLE };

// box[0..2] is the lower corner and box[3..5] the upper corner. chest is 1 when a turn rolled a
// chest.
struct FortressPiece {
    int32_t kind, x, y, z, rot, depth, chest;
    int32_t box[6];
};

struct Fortress {
    LcgRandom rng;
    std::vector<FortressPiece> pieces;
    std::vector<int32_t> pending;  // indices into pieces, in placing order
    // Counts per kind, checked against each kind's max.
    int32_t placed[15] = {};
    // The last kind placed, not counting end fillers. It blocks a non-twice kind from following
    // itself.
    int32_t last = 0;

    // For example, kind 3 at rotation 0 with offset (-2, 0, 0) and extent (6, 8, 6) gives x - 2..x
    // + 4, y..y + 8, z - 6..z.
    void boxOf(int32_t k, int32_t x, int32_t y, int32_t z, int32_t r, int32_t* b) const {
        const FortressRule& t = kRules[k];
        const int32_t ox = t.off[0], oy = t.off[1], oz = t.off[2];
        const int32_t sx = t.ext[0], sy = t.ext[1], sz = t.ext[2];
        b[1] = y + oy;
        b[4] = y + oy + sy;
        switch (r) {
            case 0: b[0] = x + ox; b[3] = x + ox + sx; b[2] = z + oz - sz; b[5] = z + oz; break;
            case 1: b[0] = x + oz; b[3] = x + oz + sz; b[2] = z + ox; b[5] = z + ox + sx; break;
            case 2: b[0] = x + ox; b[3] = x + ox + sx; b[2] = z + oz; b[5] = z + oz + sz; break;
            default: b[0] = x + oz - sz; b[3] = x + oz; b[2] = z + ox; b[5] = z + ox + sx; break;
        }
    }

    // Creates kind k at the point; false (no draw) when its box collides.
    bool create(int32_t k, int32_t x, int32_t y, int32_t z, int32_t r, int32_t depth, bool keep) {
        // The box is tested against every stored piece, end fillers included. Draws happen only
        // when the box fits, so a collision leaves the random untouched.
        FortressPiece p{k, x, y, z, r, depth, 0, {}};
        boxOf(k, x, y, z, r, p.box);
        for (const FortressPiece& q : pieces)
            if (boxesIntersect(p.box, q.box)) return false;
        // A turn has a 1-in-3 chance of a chest.
        if (k == FP_CORRIDOR_RIGHT_TURN || k == FP_CORRIDOR_LEFT_TURN) p.chest = lcgNextInt(&rng, 3) == 0;
        if (k == FP_END_FILLER) lcgNextBits(&rng, 32);
        // When keep is false, the draws above still advance the random but nothing is stored.
        if (!keep) return true;
        pieces.push_back(p);
        placed[k]++;
        if (k != FP_END_FILLER) last = k;
        pending.push_back(int32_t(pieces.size()) - 1);
        return true;
    }

    // a is the offset along the parent's side and b the height above its floor. The exit point and
    // the child's rotation come from the parent box.
    void child(int32_t parent, List list, int32_t a, int32_t b, Side side) {
        const FortressPiece P = pieces[std::size_t(parent)];
        const int32_t* B = P.box;
        int32_t x, z, r;
        if (side == FORWARD) {
            switch (P.rot) {
                case 0: x = B[0] + a; z = B[2] - 1; r = 0; break;
                case 1: x = B[3] + 1; z = B[2] + a; r = 1; break;
                case 2: x = B[0] + a; z = B[5] + 1; r = 2; break;
                default: x = B[0] - 1; z = B[2] + a; r = 3; break;
            }
        } else if (side == LEFT) {
            if (P.rot == 1 || P.rot == 3) { x = B[0] + a; z = B[2] - 1; r = 0; }
            else { x = B[0] - 1; z = B[2] + a; r = 3; }
        } else {
            if (P.rot == 1 || P.rot == 3) { x = B[0] + a; z = B[5] + 1; r = 2; }
            else { x = B[3] + 1; z = B[2] + a; r = 1; }
        }
        const int32_t y = B[1] + b, depth = P.depth + 1;
        const FortressPiece& start = pieces[0];
        // A child more than 112 blocks from the start corner on either axis only makes the end
        // filler's draw; nothing is stored.
        if (std::abs(x - start.box[0]) > 112 || std::abs(z - start.box[2]) > 112) {
            create(FP_END_FILLER, x, y, z, r, depth, false);
            return;
        }
        const int32_t k0 = list == BRIDGE ? 1 : 7, k1 = list == BRIDGE ? 6 : 13;
        int32_t total = 0;
        bool available = false;
        // Sums the weights of kinds under their cap. The draw below needs at least one capped kind
        // remaining.
        for (int32_t k = k0; k <= k1; k++) {
            const FortressRule& t = kRules[k];
            if (t.max > 0 && placed[k] >= t.max) continue;
            total += t.weight;
            if (t.max > 0) available = true;
        }
        // Past depth 30 no kind is drawn. The end filler at the bottom is used instead.
        if (P.depth < 30 && total > 0 && available) {
            for (int32_t attempt = 0; attempt < 5; attempt++) {
                // A bridge list with nothing capped out has a total of 70. For t = 35, kind 1
                // leaves 5, and kind 2 takes it to -5, so kind 2 is chosen.
                int32_t t = lcgNextInt(&rng, total);
                for (int32_t k = k0; k <= k1; k++) {
                    const FortressRule& rule = kRules[k];
                    if (rule.max > 0 && placed[k] >= rule.max) continue;
                    t -= rule.weight;
                    if (t >= 0) continue;
                    // Repeating the last kind ends this attempt, but its draw is still spent.
                    if (k == last && !rule.twice) break;
                    // When the chosen box collides, the loop goes on with t still negative, so
                    // each later uncapped kind is tried without a new draw.
                    if (create(k, x, y, z, r, depth, true)) return;
                }
            }
        }
        // This is reached when depth, weights or all five attempts fail. Unlike the out-of-range
        // case, this filler is stored.
        create(FP_END_FILLER, x, y, z, r, depth, true);
    }

    void expand(int32_t i) {
        const FortressPiece P = pieces[std::size_t(i)];
        switch (P.kind) {
            case 0: case 2:
                child(i, BRIDGE, 8, 3, FORWARD); child(i, BRIDGE, 8, 3, LEFT); child(i, BRIDGE, 8, 3, RIGHT); break;
            case 1: child(i, BRIDGE, 1, 3, FORWARD); break;
            case 3: child(i, BRIDGE, 2, 0, FORWARD); child(i, BRIDGE, 2, 0, LEFT); child(i, BRIDGE, 2, 0, RIGHT); break;
            case 4: child(i, BRIDGE, 2, 6, RIGHT); break;
            case 6: child(i, CASTLE, 5, 3, FORWARD); break;
            case 7: case 11: child(i, CASTLE, 1, 0, FORWARD); break;
            case 8: child(i, CASTLE, 1, 0, FORWARD); child(i, CASTLE, 1, 0, LEFT); child(i, CASTLE, 1, 0, RIGHT); break;
            case 9: child(i, CASTLE, 1, 0, RIGHT); break;
            case 10: child(i, CASTLE, 1, 0, LEFT); break;
            case 12: {
                // For the kind-12 piece, each side draws 3 bits, and a nonzero result (7 in 8)
                // takes the castle list.
                const int32_t h = (P.rot == 0 || P.rot == 3) ? 5 : 1;
                const bool c1 = lcgNextBits(&rng, 3) != 0;
                child(i, c1 ? CASTLE : BRIDGE, h, 0, LEFT);
                const bool c2 = lcgNextBits(&rng, 3) != 0;
                child(i, c2 ? CASTLE : BRIDGE, h, 0, RIGHT);
                break;
            }
            case 13: child(i, CASTLE, 5, 3, FORWARD); child(i, CASTLE, 5, 11, FORWARD); break;
            default: break;
        }
    }
};

}  // namespace

// Maps a piece-local column to world x and z by rotation. At rotation 0, lz counts back from the
// box's max z.
BlockPos2 pieceLocalColumn(const StructurePiece& p, int32_t lx, int32_t lz) {
    switch (p.rotation) {
        case 0: return BlockPos2{p.box[0] + lx, p.box[5] - lz};
        case 1: return BlockPos2{p.box[0] + lz, p.box[2] + lx};
        case 2: return BlockPos2{p.box[0] + lx, p.box[2] + lz};
        default: return BlockPos2{p.box[3] - lz, p.box[2] + lx};
    }
}

int32_t generateFortressPieces(StructurePiece* out, int32_t capacity, int32_t version, uint64_t worldSeed,
                               int32_t chunkX, int32_t chunkZ) {
    // Returns 0 with no output for a nonpositive capacity or a chunk out of range.
    if (capacity <= 0 || !zdChunksInRange(chunkX, 0) || !zdChunksInRange(chunkZ, 0)) return 0;
    Fortress f;
    int32_t r;
    // Before version 19 the seed uses the region coordinates (chunk >> 4), and fixed draws are
    // skipped before the rotation draw.
    if (version < 19) {
        f.rng = lcgSetSeed(worldSeed ^ uint64_t(int64_t(chunkX >> 4)) ^ uint64_t(int64_t(chunkZ >> 4) << 4));
        lcgNextBits(&f.rng, 32);
        lcgNextInt(&f.rng, 3);
        lcgNextBits(&f.rng, 32);
        lcgNextBits(&f.rng, 32);
        r = lcgNextInt(&f.rng, 4);
    } else {
        f.rng = lcgSetSeed(uint64_t(largeFeatureSeed(int64_t(worldSeed), chunkX, chunkZ)));
        r = lcgNextInt(&f.rng, 4);
    }
    // Up to version 10 the rotation is turned by two steps.
    if (version <= 10) r = (r + 2) % 4;
    const int32_t x0 = chunkX * 16 + 2, z0 = chunkZ * 16 + 2;
    // The start piece's box is fixed at 18 blocks past the point on x and z, and spans 64..73 in
    // height.
    f.pieces.push_back(FortressPiece{0, x0, 64, z0, r, 0, 0, {x0, 64, z0, chunkX * 16 + 20, 73, chunkZ * 16 + 20}});
    f.placed[0] = 1;
    f.expand(0);
    while (!f.pending.empty()) {
        // Any pending piece may expand next. erase keeps the others in order, and the loop ends
        // when no child stores a piece.
        const int32_t i = lcgNextInt(&f.rng, int32_t(f.pending.size()));
        const int32_t idx = f.pending[std::size_t(i)];
        f.pending.erase(f.pending.begin() + i);
        f.expand(idx);
    }
    // The whole fortress is generated first; pieces past capacity are then dropped.
    const int32_t n = int32_t(f.pieces.size()) < capacity ? int32_t(f.pieces.size()) : capacity;
    for (int32_t i = 0; i < n; i++) {
        const FortressPiece& p = f.pieces[std::size_t(i)];
        StructurePiece& o = out[i];
        o.name = kRules[p.kind].name;
        o.x = p.x;
        o.y = p.y;
        o.z = p.z;
        for (int32_t k = 0; k < 6; k++) o.box[k] = p.box[k];
        o.rotation = uint8_t(p.rot);
        o.depth = int8_t(p.depth);
        o.kind = uint8_t(p.kind);
        o.chestCount = p.chest;
        o.next = nullptr;
    }
    return n;
}

void placeFortressChests(StructurePiece* pieces, int32_t n, StructureSaltConfig cfg, int32_t version,
                         uint64_t worldSeed) {
    for (int32_t i = 0; i < n; i++) {
        StructurePiece& p = pieces[i];
        const bool turn = p.kind == FP_CORRIDOR_RIGHT_TURN || p.kind == FP_CORRIDOR_LEFT_TURN;
        // After this call, chestCount is 1 only for turns that rolled a chest.
        if (!turn || p.chestCount != 1) {
            p.chestCount = 0;
            continue;
        }
        // The chest column is local (1, 3) in a right turn and (3, 3) in a left turn.
        p.chestPos[0] = pieceLocalColumn(p, p.kind == FP_CORRIDOR_RIGHT_TURN ? 1 : 3, 3);
        p.lootTable[0] = "chests/nether_bridge";
        VersionedRandom r =
            chestRandom(version, chestChunkSeed(version, worldSeed, cfg, p.chestPos[0].x, p.chestPos[0].z));
        // The chunk's random serves its chests in piece order: earlier chests of the chunk drew first.
        for (int32_t j = 0; j < i; j++) {
            const StructurePiece& q = pieces[j];
            // Earlier chests in the same chunk (block >> 4 on both axes) each spend one nextLong
            // before this chest's seed is drawn.
            if (q.chestCount == 1 && (q.chestPos[0].x >> 4) == (p.chestPos[0].x >> 4) &&
                (q.chestPos[0].z >> 4) == (p.chestPos[0].z >> 4))
                versionedNextLong(&r);
        }
        p.lootSeed[0] = uint64_t(versionedNextLong(&r));
    }
}
