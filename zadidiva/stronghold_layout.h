// Strongholds: the game's maze of corridors, turns, stairs, crossings, rooms,
// libraries and one portal room grown from the start stairs by a weighted
// choice at every doorway, reproduced draw for draw; then a chunk-by-chunk
// replay of the draws that placing the blocks consumes, which gives every
// chest its loot seed and decides which end portal frames hold an eye.
//
// Ownership: the caller owns the piece array; the layout writes at most
// `capacity` records and links its pending list through the records' `next`
// (meaningless after return). Thread-safety: no shared mutable state.
#pragma once

#include <cstdint>

#include "zadidiva/rng.h"
#include "zadidiva/piece_record.h"

enum StrongholdPieceKind : int32_t {
    SH_STRAIGHT = 0,
    SH_PRISON_HALL = 1,
    SH_LEFT_TURN = 2,
    SH_RIGHT_TURN = 3,
    SH_ROOM_CROSSING = 4,
    SH_STRAIGHT_STAIRS_DOWN = 5,
    SH_STAIRS_DOWN = 6,
    SH_FIVE_WAY = 7,
    SH_CHEST_CORRIDOR = 8,
    SH_LIBRARY = 9,
    SH_PORTAL_ROOM = 10,
    SH_FILLER = 11,
};

// Attempts before the layout gives up on finding a portal room.
constexpr int32_t kStrongholdMaxAttempts = 256;

// One piece of a kind at an entrance into pieces[count], tested against the
// `count` pieces before it as the layout tests it (boxes reaching down to y 10
// are refused; filler corridors fit themselves to the piece ahead) and making
// the piece's own draws from `random`: 1 when written, 0 when refused.
int32_t createStrongholdPiece(StructurePiece* pieces, int32_t count, int32_t capacity, int32_t version,
                              LcgRandom* random, int32_t kind, int32_t x, int32_t y, int32_t z, int32_t depth,
                              int32_t facing);

// Lays out the stronghold whose start lies in chunk (chunkX, chunkZ): answers
// the number of pieces (at most capacity), or 0 when the capacity is below 2,
// the chunk lies outside the working block range (block_range.h), or no
// attempt within kStrongholdMaxAttempts placed a portal room.
int32_t layoutStronghold(StructurePiece* pieces, int32_t capacity, int32_t version, int64_t worldSeed,
                         int32_t chunkX, int32_t chunkZ);

// The layout plus its chests (columns, tables, loot seeds) and the portal
// room's eyes (flags bits 0..11); answers the layout's count.
int32_t generateStrongholdPieces(StructurePiece* pieces, int32_t capacity, StructureSaltConfig config,
                                 int32_t version, int64_t worldSeed, int32_t chunkX, int32_t chunkZ);
