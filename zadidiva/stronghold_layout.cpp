/*
 * Grows a stronghold draw for draw and then replays, chunk by chunk, the draws that its blocks
 * consume. StrongholdGenerator holds the state of one attempt: the caller's piece array, the
 * random, the count of each kind, and a pending list threaded through the records' next pointers.
 * layoutStronghold places the start stairs and then keeps taking a random pending piece and
 * expanding it. Expanding calls forward, left or right, which reach addChild; addChild picks a
 * kind and calls create to test the piece and write it. generateStrongholdPieces runs the layout
 * first, so the chest seeds and eyes depend on the finished array order.
 */
#include "zadidiva/stronghold_layout.h"

#include <cstdlib>
#include <cstring>

#include "zadidiva/block_range.h"
#include "zadidiva/fortress.h"
#include "zadidiva/loot/skip_draws.h"
#include "zadidiva/rng.h"

namespace {

// Indexed by kind. Each row holds the box offset from the entrance (dx, dy, dz), the box size, the
// choice weight, the most pieces of the kind that may be placed (0 means no limit), the least
// depth at which the kind may be chosen, and the record name.
struct StrongholdPieceRule {
    int32_t dx, dy, dz;
    int32_t sx, sy, sz;
    int32_t weight, max, minDepth;
    const char* code;
};

const StrongholdPieceRule kStrongholdRules[12] = {
    {-1, -1, 0, 5, 5, 7, 40, 0, 0, "SHS"},     {-1, -1, 0, 9, 5, 11, 5, 5, 0, "SHPH"},
    {-1, -1, 0, 5, 5, 5, 20, 0, 0, "SHLT"},    {-1, -1, 0, 5, 5, 5, 20, 0, 0, "SHRT"},
    {-4, -1, 0, 11, 7, 11, 10, 6, 0, "SHRC"},  {-1, -7, 0, 5, 11, 8, 5, 5, 0, "SHSSD"},
    {-1, -7, 0, 5, 11, 5, 5, 5, 0, "SHSD"},    {-4, -3, 0, 10, 9, 11, 5, 4, 0, "SH5C"},
    {-1, -1, 0, 5, 5, 7, 5, 4, 0, "SHCC"},     {-4, -1, 0, 14, 11, 15, 10, 2, 5, "SHLi"},
    {-4, -1, 0, 11, 8, 16, 20, 1, 6, "SHPR"},  {-1, -1, 0, 5, 5, 4, -1, -1, -1, "SHFC"},
};
// This is the sum of the weights of kinds 0 to 10: 40+5+20+20+10+5+5+5+5+10+20 = 145. The filler's
// -1 is left out because addChild's draw stops at the portal room.
constexpr int32_t kTotalWeight = 145;
// Kinds 1 and 4..10: the ones with a maximum.
constexpr uint16_t kLimitedKinds = (1u << 1) | (1u << 4) | (1u << 5) | (1u << 6) | (1u << 7) | (1u << 8) |
                                   (1u << 9) | (1u << 10);
enum Facing { NORTH = 0, EAST = 1, SOUTH = 2, WEST = 3 };

// Writes the world box into b as min x, min y, min z, max x, max y, max z. North and south keep dx
// and sx along x; east and west swap, so dz and sz run along x and dx and sx along z. Example:
// facing south with dx=-1, sx=5 and sz=7 at x=0, z=0 gives x from -1 to 3 and z from 0 to 6.
// Facing north, the same piece spans z from -6 to 0.
void orientedBox(int32_t dx, int32_t dy, int32_t dz, int32_t sx, int32_t sy, int32_t sz, int32_t x, int32_t y,
                 int32_t z, int32_t f, int32_t* b) {
    b[1] = y + dy;
    b[4] = y + dy + sy - 1;
    switch (f) {
        case SOUTH: b[0] = x + dx; b[3] = x + dx + sx - 1; b[2] = z + dz; b[5] = z + dz + sz - 1; break;
        case NORTH: b[0] = x + dx; b[3] = x + dx + sx - 1; b[2] = z + dz - sz + 1; b[5] = z + dz; break;
        case WEST: b[0] = x + dz - sz + 1; b[3] = x + dz; b[2] = z + dx; b[5] = z + dx + sx - 1; break;
        default: b[0] = x + dz; b[3] = x + dz + sz - 1; b[2] = z + dx; b[5] = z + dx + sx - 1; break;
    }
}

struct StrongholdGenerator {
    int32_t version;
    StructurePiece* pieces;
    int32_t pieceCount;
    LcgRandom random;
    // Set by create when a portal room is written; layoutStronghold accepts an attempt only with
    // it set.
    int32_t portalPlaced;
    // A kind forced onto the next addChild, or -1. It is cleared by that one call whether or not
    // the piece fits.
    int32_t imposedKind;
    // The kind taken by the last weighted draw; the next draw refuses it, so no kind is drawn
    // twice in a row.
    int32_t lastKind;
    int32_t capacity;
    int32_t placedCount[12];
    // Bit k is set once kind k reaches its maximum; that kind leaves the draw and its weight
    // leaves totalWeight.
    uint16_t removedKinds;
    int32_t totalWeight;
    // Nonzero once the array is full or every limited kind is used up; addChild places nothing
    // after that.
    int32_t done;
    // The last record of the pending list, which starts after pieces[0]; create appends each new
    // piece here.
    StructurePiece* pendingTail;

    bool collides(const int32_t* box) const {
        for (int32_t i = 0; i < pieceCount; i++)
            if (boxesIntersect(box, pieces[i].box)) return true;
        return false;
    }

    // Tests a piece of kind k at an entrance and, if it fits, writes it at pieces[pieceCount] and
    // appends it to the pending list; answers 1 or 0. Every refusal returns before any draw, so a
    // refused piece leaves the random untouched.
    int32_t create(int32_t k, int32_t x, int32_t y, int32_t z, int32_t depth, int32_t f) {
        if (pieceCount >= capacity) return 0;
        // For version 16 and below a right turn is built as a left turn, with the left turn's row
        // and kind.
        if (version <= 16 && k == SH_RIGHT_TURN) k = SH_LEFT_TURN;
        const StrongholdPieceRule& row = kStrongholdRules[k];
        int32_t box[6];
        if (k == SH_LIBRARY) {
            orientedBox(row.dx, row.dy, row.dz, row.sx, row.sy, row.sz, x, y, z, f, box);
            // A library first tries its full height of 11. If that box is too deep or collides, it
            // retries with height 6; visitPiece later tells the two apart by that height.
            if (box[1] <= 10 || collides(box)) {
                orientedBox(row.dx, row.dy, row.dz, row.sx, 6, row.sz, x, y, z, f, box);
                // Too deep, or in the way of another piece: no library here.
                if (box[1] <= 10 || collides(box)) return 0;
            }
        } else if (k == SH_FILLER) {
            // The filler first tests a box 4 long and goes on only when that box hits a piece
            // whose floor is at the same height and at least 2. It then shrinks to stop just in
            // front of that piece.
            orientedBox(row.dx, row.dy, row.dz, row.sx, row.sy, 4, x, y, z, f, box);
            const StructurePiece* hit = nullptr;
            for (int32_t i = 0; i < pieceCount && !hit; i++)
                if (boxesIntersect(box, pieces[i].box)) hit = &pieces[i];
            if (!hit || hit->box[1] != box[1] || box[1] < 2) return 0;
            int32_t len = 0;
            int32_t test[6];
            // Tries lengths 2 and 1, and 0 as well for version 20 and below. The first test box of
            // length l that is clear of the hit piece gives a corridor of l+1. Example: facing
            // south with the hit piece starting three blocks ahead, the test of length 2 is clear,
            // so len is 3 and the corridor ends just before that piece.
            for (int32_t l = 2; l >= (version <= 20 ? 0 : 1); l--) {
                orientedBox(row.dx, row.dy, row.dz, row.sx, row.sy, l, x, y, z, f, test);
                if (!boxesIntersect(test, hit->box)) {
                    len = l + 1;
                    break;
                }
            }
            // No tested length cleared the hit piece, so no filler is built.
            if (len == 0) return 0;
            orientedBox(row.dx, row.dy, row.dz, row.sx, row.sy, len, x, y, z, f, box);
        } else {
            orientedBox(row.dx, row.dy, row.dz, row.sx, row.sy, row.sz, x, y, z, f, box);
            // Pieces reaching down to y 10 are never built, as in the game.
            if (box[1] <= 10 || collides(box)) return 0;
        }
        StructurePiece* p = &pieces[pieceCount];
        std::memset(p, 0, sizeof *p);
        p->name = row.code;
        p->x = x;
        p->y = y;
        p->z = z;
        std::memcpy(p->box, box, sizeof box);
        p->rotation = uint8_t(f);
        p->depth = int8_t(depth);
        p->kind = uint8_t(k);
        // Every kind up to the library makes one nextInt(5) draw for itself before any flag draws;
        // the filler and the portal room make none.
        if (k <= SH_LIBRARY) lcgNextInt(&random, 5);
        if (k == SH_STRAIGHT) {
            // Flags 1 and 2 open a straight's two side exits, which expand reads.
            if (lcgNextInt(&random, 2) == 0) p->flags |= 1;
            if (lcgNextInt(&random, 2) == 0) p->flags |= 2;
        } else if (k == SH_ROOM_CROSSING) {
            // A crossing holds a chest only when this draw is 2; visitPiece reads flag 1.
            if (lcgNextInt(&random, 5) == 2) p->flags |= 1;
        } else if (k == SH_FIVE_WAY) {
            // Flags 1, 2 and 4 take one bit each, and flag 8 is set two times in three. expand
            // reads them as the four side exits.
            if (lcgNextBits(&random, 1)) p->flags |= 1;
            if (lcgNextBits(&random, 1)) p->flags |= 2;
            if (lcgNextBits(&random, 1)) p->flags |= 4;
            if (lcgNextInt(&random, 3) != 0) p->flags |= 8;
        } else if (k == SH_PORTAL_ROOM) {
            portalPlaced = 1;
        }
        pieceCount++;
        // Appending at the tail keeps the pending list in creation order, and layoutStronghold
        // picks from it by position.
        pendingTail->next = p;
        pendingTail = p;
        if (pieceCount >= capacity) done = 1;
        return 1;
    }

    // Adds the child of a piece of depth d at an entrance. It does nothing past depth 50, more
    // than 112 blocks on x or z from the start box's min corner, or once done is set.
    void addChild(int32_t d, int32_t x, int32_t y, int32_t z, int32_t f) {
        const StructurePiece& start = pieces[0];
        if (d > 50 || std::abs(x - start.box[0]) > 112 || std::abs(z - start.box[2]) > 112 || done) return;
        const int32_t depth = d + 1;
        // An imposed kind skips the weighted draw and its limits. If it is refused, the normal
        // draw follows.
        if (imposedKind != -1) {
            const int32_t k = imposedKind;
            imposedKind = -1;
            if (create(k, x, y, z, depth, f)) return;
        }
        for (int32_t attempt = 0; attempt < 5; attempt++) {
            // r is lowered by each remaining weight in table order until it goes negative. Example
            // with no kind removed: r = 50 leaves 10 after the straight, 5 after the prison hall
            // and -15 at the left turn, so a left turn is chosen.
            int32_t r = lcgNextInt(&random, totalWeight);
            for (int32_t k = 0; k <= SH_PORTAL_ROOM; k++) {
                if (removedKinds & (1u << k)) continue;
                const StrongholdPieceRule& row = kStrongholdRules[k];
                r -= row.weight;
                if (r >= 0) continue;
                // A chosen kind that is full, too shallow or the same as the last kind ends this
                // attempt. A kind that does not fit instead falls through to the following kinds,
                // because r stays negative.
                if ((row.max != 0 && placedCount[k] >= row.max) || depth < row.minDepth || k == lastKind) break;
                if (!create(k, x, y, z, depth, f)) continue;
                placedCount[k]++;
                lastKind = k;
                if (row.max != 0 && placedCount[k] >= row.max) {
                    totalWeight -= row.weight;
                    removedKinds = uint16_t(removedKinds | (1u << k));
                    // Once all eight limited kinds are full, growth stops for this attempt.
                    if ((removedKinds & kLimitedKinds) == kLimitedKinds) done = 1;
                }
                return;
            }
        }
        // After five attempts without a piece, a filler corridor is tried.
        create(SH_FILLER, x, y, z, depth, f);
    }

    // The child straight ahead starts one block above the floor, o blocks in along the width, just
    // past the far face of the box.
    void forward(const StructurePiece& p, int32_t o) {
        const int32_t* b = p.box;
        switch (p.rotation) {
            case NORTH: addChild(p.depth, b[0] + o, b[1] + 1, b[2] - 1, NORTH); break;
            case SOUTH: addChild(p.depth, b[0] + o, b[1] + 1, b[5] + 1, SOUTH); break;
            case WEST: addChild(p.depth, b[0] - 1, b[1] + 1, b[2] + o, WEST); break;
            default: addChild(p.depth, b[3] + 1, b[1] + 1, b[2] + o, EAST); break;
        }
    }
    // left always goes west past min x for north and south pieces, and north past min z otherwise.
    // u is the height above the floor and o the offset along that side.
    void left(const StructurePiece& p, int32_t u, int32_t o) {
        const int32_t* b = p.box;
        if (p.rotation == NORTH || p.rotation == SOUTH)
            addChild(p.depth, b[0] - 1, b[1] + u, b[2] + o, WEST);
        else
            addChild(p.depth, b[0] + o, b[1] + u, b[2] - 1, NORTH);
    }
    // right always goes to the opposite axis side: east past max x, or south past max z.
    void right(const StructurePiece& p, int32_t u, int32_t o) {
        const int32_t* b = p.box;
        if (p.rotation == NORTH || p.rotation == SOUTH)
            addChild(p.depth, b[3] + 1, b[1] + u, b[2] + o, EAST);
        else
            addChild(p.depth, b[0] + o, b[1] + u, b[5] + 1, SOUTH);
    }

    void expand(StructurePiece* piece) {
        const StructurePiece p = *piece;  // children may not move it, but read a stable copy
        const int32_t f = p.rotation;
        switch (p.kind) {
            case SH_STRAIGHT:
                forward(p, 1);
                if (p.flags & 1) left(p, 1, 2);
                if (p.flags & 2) right(p, 1, 2);
                break;
            case SH_PRISON_HALL: case SH_STRAIGHT_STAIRS_DOWN: case SH_CHEST_CORRIDOR: forward(p, 1); break;
            case SH_LEFT_TURN:
                // Because left and right are fixed to axes, a left turn facing north or east opens
                // through left(), and facing south or west through right(); the right turn does
                // the reverse.
                if (f == NORTH || f == EAST) left(p, 1, 1); else right(p, 1, 1);
                break;
            case SH_RIGHT_TURN:
                if (f == NORTH || f == EAST) right(p, 1, 1); else left(p, 1, 1);
                break;
            case SH_ROOM_CROSSING: forward(p, 4); left(p, 1, 4); right(p, 1, 4); break;
            case SH_STAIRS_DOWN:
                // A stairs-down with flags set forces a five-way as its child. Only the start
                // piece is given flags (1).
                if (p.flags != 0) imposedKind = SH_FIVE_WAY;
                forward(p, 1);
                break;
            case SH_FIVE_WAY: {
                // For east and south facings, the side exits at offsets 1 and 7 swap their heights
                // of 3 and 5.
                const bool es = f == EAST || f == SOUTH;
                const int32_t i = es ? 3 : 5, j = es ? 5 : 3;
                forward(p, 5);
                if (p.flags & 1) left(p, i, 1);
                if (p.flags & 2) left(p, j, 7);
                if (p.flags & 4) right(p, i, 1);
                if (p.flags & 8) right(p, j, 7);
                break;
            }
            default: break;
        }
    }
};

}  // namespace

// Runs create alone against the caller's count pieces, on a copy of the random that is written
// back whether or not the piece fits. The appended link lands in a local record, and a written
// piece's next is cleared.
int32_t createStrongholdPiece(StructurePiece* pieces, int32_t count, int32_t capacity, int32_t version,
                              LcgRandom* random, int32_t kind, int32_t x, int32_t y, int32_t z, int32_t depth,
                              int32_t facing) {
    // Refuses an empty array, a full one, and any kind outside 0 to SH_FILLER.
    if (count < 1 || count >= capacity || kind < 0 || kind > SH_FILLER) return 0;
    StrongholdGenerator g{};
    g.version = version;
    g.pieces = pieces;
    g.pieceCount = count;
    g.random = *random;
    g.capacity = capacity;
    StructurePiece tail{};
    g.pendingTail = &tail;
    const int32_t made = g.create(kind, x, y, z, depth, facing);
    *random = g.random;
    if (made) pieces[count].next = nullptr;
    return made;
}

// Tries up to kStrongholdMaxAttempts layouts and keeps the first one that holds a portal room.
int32_t layoutStronghold(StructurePiece* pieces, int32_t capacity, int32_t version, int64_t worldSeed,
                         int32_t chunkX, int32_t chunkZ) {
    if (capacity < 2 || !zdChunksInRange(chunkX, 0) || !zdChunksInRange(chunkZ, 0)) return 0;
    StrongholdGenerator g{};
    g.version = version;
    g.pieces = pieces;
    g.capacity = capacity;
    g.portalPlaced = 0;
    // For version 15 and below one random, seeded from the chunk and moved past one 32-bit draw,
    // runs through every attempt. Later versions reseed each attempt from the world seed plus the
    // attempt number.
    if (version <= 15) {
        g.random = lcgSetSeed(uint64_t(largeFeatureSeed(worldSeed, chunkX, chunkZ)));
        lcgNextBits(&g.random, 32);
    }
    for (int32_t a = 0; a < kStrongholdMaxAttempts; a++) {
        if (version >= 16)
            g.random = lcgSetSeed(uint64_t(largeFeatureSeed(int64_t(uint64_t(worldSeed) + uint64_t(a)), chunkX, chunkZ)));
        // Resets the per-attempt state; records left by a failed attempt are overwritten.
        g.pieceCount = 1;
        std::memset(g.placedCount, 0, sizeof g.placedCount);
        g.removedKinds = 0;
        g.totalWeight = kTotalWeight;
        g.imposedKind = -1;
        g.lastKind = -1;
        g.done = 0;

        // The start is a stairs-down at chunk corner + 2 on x and z, whose box spans 5 blocks on x
        // and z and y 64 to 74.
        StructurePiece* s = &pieces[0];
        std::memset(s, 0, sizeof *s);
        s->name = "SHSD";
        s->kind = SH_STAIRS_DOWN;
        s->x = chunkX * 16 + 2;
        s->y = 64;
        s->z = chunkZ * 16 + 2;
        const int32_t box[6] = {s->x, 64, s->z, chunkX * 16 + 6, 74, chunkZ * 16 + 6};
        std::memcpy(s->box, box, sizeof box);
        // One facing draw; version 10 and below map that draw through kOld.
        int32_t f = lcgNextInt(&g.random, 4);
        if (version <= 10) {
            static const int32_t kOld[4] = {SOUTH, WEST, NORTH, EAST};
            f = kOld[f];
        }
        s->rotation = uint8_t(f);
        // Flags 1 makes the start's child a five-way.
        s->flags = 1;
        g.pendingTail = s;

        g.expand(s);
        // Counts the pending list, draws an index, unlinks that piece and expands it. The tail
        // moves back when the taken piece was last. This repeats until the list empties or done is
        // set.
        while (s->next && !g.done) {
            int32_t n = 0;
            for (StructurePiece* p = s->next; p; p = p->next) n++;
            int32_t i = lcgNextInt(&g.random, n);
            StructurePiece* prev = s;
            StructurePiece* take = s->next;
            while (i-- > 0) {
                prev = take;
                take = take->next;
            }
            prev->next = take->next;
            if (g.pendingTail == take) g.pendingTail = prev;
            take->next = nullptr;
            g.expand(take);
        }
        // The next pointers are cleared so no record points into the spent pending list.
        if (g.portalPlaced) {
            for (int32_t i = 0; i < g.pieceCount; i++) pieces[i].next = nullptr;
            return g.pieceCount;
        }
    }
    return 0;
}

namespace {

// The local (x, z) columns of the portal room's twelve frames, in the order of their eye draws.
const int32_t kFrames[12][2] = {{4, 8}, {5, 8}, {6, 8}, {4, 12}, {5, 12}, {6, 12},
                                {3, 9}, {3, 10}, {3, 11}, {7, 9}, {7, 10}, {7, 11}};

bool inChunk(BlockPos2 c, int32_t cx, int32_t cz) {
    return c.x >= cx && c.x <= cx + 15 && c.z >= cz && c.z <= cz + 15;
}

// One draw per surface block of the piece's box whose column lies in the chunk.
void skipShellDraws(const StructurePiece* p, int32_t cx, int32_t cz, VersionedRandom* r) {
    const StrongholdPieceRule& row = kStrongholdRules[p->kind];
    // Within one chunk, each edge column of the piece draws once per block of height H and each
    // inner column draws twice. Example: a straight of 5 by 7 with height 5, wholly in the chunk,
    // has 20 edge and 15 inner columns, so 20*5 + 15*2 = 130 draws.
    const int32_t W = row.sx, L = row.sz, H = p->box[4] - p->box[1] + 1;
    int32_t draws = 0;
    for (int32_t lx = 0; lx < W; lx++) {
        for (int32_t lz = 0; lz < L; lz++) {
            if (!inChunk(pieceLocalColumn(*p, lx, lz), cx, cz)) continue;
            draws += (lx == 0 || lx == W - 1 || lz == 0 || lz == L - 1) ? H : 2;
        }
    }
    apply_skip_draws(r, draws);
}

// Records a chest and takes its loot seed as the chunk random's next long only in the chunk that
// holds its column. Other chunks make no draw for it.
void placeChest(StructurePiece* p, int32_t slot, int32_t lx, int32_t lz, const char* table, int32_t cx, int32_t cz,
                VersionedRandom* r) {
    const BlockPos2 c = pieceLocalColumn(*p, lx, lz);
    if (!inChunk(c, cx, cz)) return;
    p->chestPos[slot] = c;
    p->lootTable[slot] = table;
    p->lootSeed[slot] = uint64_t(versionedNextLong(r));
    if (p->kind == SH_ROOM_CROSSING || p->kind == SH_CHEST_CORRIDOR) p->chestCount = 1;
}

// Replays one piece's draws within one chunk: its shell, a fixed extra count for its kind, then
// its chests or eyes. Kinds without chests set chestCount to 0 on every visit.
void visitPiece(StructurePiece* p, int32_t cx, int32_t cz, VersionedRandom* r) {
    switch (p->kind) {
        case SH_STRAIGHT: skipShellDraws(p, cx, cz, r); apply_skip_draws(r, 4); p->chestCount = 0; break;
        case SH_PRISON_HALL: skipShellDraws(p, cx, cz, r); apply_skip_draws(r, 12); p->chestCount = 0; break;
        case SH_LEFT_TURN: case SH_RIGHT_TURN: case SH_STRAIGHT_STAIRS_DOWN: case SH_STAIRS_DOWN:
            skipShellDraws(p, cx, cz, r);
            p->chestCount = 0;
            break;
        case SH_ROOM_CROSSING:
            skipShellDraws(p, cx, cz, r);
            if (p->flags & 1)
                placeChest(p, 0, 3, 8, "chests/stronghold_crossing", cx, cz, r);
            else
                p->chestCount = 0;
            break;
        case SH_FIVE_WAY: skipShellDraws(p, cx, cz, r); apply_skip_draws(r, 109); p->chestCount = 0; break;
        case SH_CHEST_CORRIDOR:
            skipShellDraws(p, cx, cz, r);
            placeChest(p, 0, 3, 3, "chests/stronghold_corridor", cx, cz, r);
            break;
        case SH_LIBRARY: {
            // Height 11 marks the full library from create, which holds a second chest.
            const bool tall = p->box[4] - p->box[1] + 1 == 11;
            p->chestCount = tall ? 2 : 1;
            skipShellDraws(p, cx, cz, r);
            apply_skip_draws(r, 520);
            placeChest(p, 0, 3, 5, "chests/stronghold_library", cx, cz, r);
            if (tall) placeChest(p, 1, 12, 1, "chests/stronghold_library", cx, cz, r);
            break;
        }
        case SH_PORTAL_ROOM:
            // The portal room makes no shell draws. Every chunk it touches draws one float per
            // frame after the fixed skip, but an eye is recorded only in the chunk that holds that
            // frame's column.
            apply_skip_draws(r, 760);
            for (int32_t j = 0; j < 12; j++) {
                const bool eye = versionedNextFloat(r) > 0.9f;
                if (eye && inChunk(pieceLocalColumn(*p, kFrames[j][0], kFrames[j][1]), cx, cz)) p->flags |= 1 << j;
            }
            p->chestCount = 0;
            break;
        default: p->chestCount = 0; break;
    }
}

}  // namespace

int32_t generateStrongholdPieces(StructurePiece* pieces, int32_t capacity, StructureSaltConfig cfg, int32_t version,
                                 int64_t worldSeed, int32_t chunkX, int32_t chunkZ) {
    const int32_t count = layoutStronghold(pieces, capacity, version, worldSeed, chunkX, chunkZ);
    if (count <= 0) return 0;
    // The bounding box of all pieces decides which chunks are replayed.
    int32_t minX = pieces[0].box[0], minZ = pieces[0].box[2], maxX = pieces[0].box[3], maxZ = pieces[0].box[5];
    for (int32_t i = 1; i < count; i++) {
        if (pieces[i].box[0] < minX) minX = pieces[i].box[0];
        if (pieces[i].box[2] < minZ) minZ = pieces[i].box[2];
        if (pieces[i].box[3] > maxX) maxX = pieces[i].box[3];
        if (pieces[i].box[5] > maxZ) maxZ = pieces[i].box[5];
    }
    // Chunk corners counted in 64 bits: a box that reaches the last chunk of the range must not
    // wrap the step past it.
    for (int64_t x = minX & ~15; x <= (maxX & ~15); x += 16) {
        // Chunks run x outer, z inner, and each has its own random. The pieces overlapping a chunk
        // are visited in array order, so their draws follow layout order.
        for (int64_t z = minZ & ~15; z <= (maxZ & ~15); z += 16) {
            const int32_t cx = int32_t(x), cz = int32_t(z);
            VersionedRandom r = chestRandom(version, chestChunkSeed(version, uint64_t(worldSeed), cfg, cx, cz));
            for (int32_t i = 0; i < count; i++) {
                StructurePiece* p = &pieces[i];
                if (p->box[0] <= x + 15 && p->box[3] >= x && p->box[2] <= z + 15 && p->box[5] >= z)
                    visitPiece(p, cx, cz, &r);
            }
        }
    }
    return count;
}
