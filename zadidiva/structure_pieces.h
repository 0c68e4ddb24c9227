// Structure pieces and chests: for one structure at a known position, the
// pieces that matter for its chests and, for every chest, its block column,
// its loot table and the 64-bit loot seed the game draws when it fills the
// chest. Fixed-shape structures (pyramids, swamp hut, igloo, outpost, ruined
// portals, buried treasure, bastion remnants) and shipwrecks are laid out
// here; abandoned camps, nether fortresses, End cities and strongholds have
// generators of their own (camp.h, fortress.h, end_city.h,
// stronghold_layout.h) that this entry point hands over to; the piece record
// and the chest helpers they all share are in piece_record.h.
//
// Ownership: the caller owns the piece array and passes it cleared to zero;
// every generator writes records from index 0 and never more than the
// capacity. Names and table names are static texts of the library.
// Thread-safety: no shared mutable state; separate calls may run at once on
// separate arrays.
#pragma once

#include <cstdint>

#include "zadidiva/piece_record.h"
#include "zadidiva/structure_salts.h"
#include "zadidiva/structures.h"

// Lays out the structure of the type at (blockX, blockZ) with the layout that
// computeStructureLayout gave for the same type, position, version and seed.
// Answers the number of records written (never above capacity), or -1 for a
// type without pieces here, an End city with a capacity of 420 or less, or a
// position outside the working block range (block_range.h).
int32_t generateStructurePieces(StructurePiece* pieces, int32_t capacity, int32_t structureType,
                                StructureSaltConfig config, const StructureLayout* layout, int32_t version,
                                uint64_t worldSeed, int32_t blockX, int32_t blockZ);
