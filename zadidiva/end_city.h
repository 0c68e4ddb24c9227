// End cities: the game's tree of house, tower, fat tower and bridge templates
// with at most one end ship, grown by a recursive step that keeps a group of
// pieces only when it does not collide with an earlier group; and the chests
// of fat tower tops, the ship and third floors with their loot seeds.
// Groups are told apart by the full 32-bit draw of their tag.
//
// Ownership: the caller owns the piece array; the city is grown in scratch
// memory of the call and at most `capacity` records are written.
// Thread-safety: constant tables only; separate calls may run at once.
#pragma once

#include <cstdint>

#include "zadidiva/piece_record.h"

enum EndCityPieceKind : int32_t {
    EC_FAT_TOWER_TOP = 8,
    EC_SHIP = 12,
    EC_THIRD_FLOOR_2 = 14,
};

// Writes the city whose start lies in chunk (chunkX, chunkZ); answers the
// number of records written (never more than capacity; none for a chunk
// outside the working block range of block_range.h). `depth` holds the low
// 8 bits of each piece's group tag.
int32_t generateEndCityPieces(StructurePiece* pieces, int32_t capacity, uint64_t worldSeed, int32_t chunkX,
                              int32_t chunkZ);

// Chests of the first n pieces ("chests/end_city_treasure"), seeded per chunk
// group; every other piece gets chestCount 0.
void placeEndCityChests(StructurePiece* pieces, int32_t n, StructureSaltConfig config, int32_t version,
                        uint64_t worldSeed);
