// Nether fortresses: the game's piece-by-piece growth of bridges, rooms,
// corridors and turns from the start piece, with its random sequence, and the
// chests of the small corridor turns with their columns and loot seeds.
//
// Ownership: the caller owns the piece array; the generator grows the whole
// fortress in scratch memory of its own and writes at most `capacity` records.
// Thread-safety: constant tables only; separate calls may run at once.
#pragma once

#include <cstdint>

#include "zadidiva/piece_record.h"

// Piece kinds of the fortress table (0 "NeStart" ... 14 "NeBEF").
enum FortressPieceKind : int32_t {
    FP_START = 0,
    FP_CORRIDOR_RIGHT_TURN = 9,   // "NeSCRT"
    FP_CORRIDOR_LEFT_TURN = 10,   // "NeSCLT"
    FP_END_FILLER = 14,
};

// Writes the fortress whose start lies in chunk (chunkX, chunkZ) and answers
// the number of records written (at least 1 when capacity > 0 and the chunk
// lies in the working block range of block_range.h, else 0; never more than
// capacity). chestCount is 1 on corridor turns that carry a chest.
int32_t generateFortressPieces(StructurePiece* pieces, int32_t capacity, int32_t version, uint64_t worldSeed,
                               int32_t chunkX, int32_t chunkZ);

// Turns the chest flags of the first n pieces into chests: the turn's chest
// stands inside the piece (local (1, 2, 3) turning right, (3, 2, 3) turning
// left, placed through the piece's facing) and draws its seed from its own
// chunk. Every other piece gets chestCount 0.
void placeFortressChests(StructurePiece* pieces, int32_t n, StructureSaltConfig config, int32_t version,
                         uint64_t worldSeed);

// World column of a piece-local column (lx across the piece, lz along it) by
// the piece's facing (0 north, 1 east, 2 south, 3 west) and box.
BlockPos2 pieceLocalColumn(const StructurePiece& piece, int32_t lx, int32_t lz);
