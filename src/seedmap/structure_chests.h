// Chests of one structure of a seed: where each chest stands, which loot
// table it rolls and whether it stands on an End city ship. The record
// function lays the structure out with the world-generation library on a
// generator the caller holds and answers the chest list; the job checks the
// slot against the request's key and calls it. The bridge prints the same
// list as chest lines ("x\tz\ttable\tmarker\n") for the slot's generator.
//
// Ownership: the bridge's text belongs to the caller (bridgeFreeText); the
// lists returned belong to the caller.
// Thread-safety: bridgeStructureChests expects GeneratorLock to be held. The
// job takes it only to look the slot up; the layout runs on the job's own
// reference to the immutable generator, so chest requests run side by side
// and never hold up other users of the slots. The parser is a pure function.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "zadidiva/structure_pieces.h"

#include "seedmap/generator_bridge.h"

namespace qm {

struct StructureChest {
    std::string table;  // the loot table name as the library gives it, e.g. "chests/igloo_chest"
    int32_t chest_x = 0;
    int32_t chest_z = 0;
    bool is_ship = false;
    bool operator==(const StructureChest&) const = default;
};

// The pieces a structure of this type lays out at a block, from the generator's seed and
// version; none when the type has no pieces there (no salt for the type, version and biome) or
// when memory runs out.
std::optional<std::vector<StructurePiece>> structure_pieces_at(const BiomeGenerator* g, int32_t structType,
                                                               int32_t blockX, int32_t blockZ);
// How far chest j of a piece is listed east of its block: one block per earlier chest of the
// piece on the same block, so that two containers on one block stay apart.
int32_t chest_x_shift(const StructurePiece& p, int32_t j);

// GeneratorLock held. The chest lines of the structure of the type at the
// block position, or null for a bad slot, a type or version without a salt
// configuration, or an allocation failure; the empty text when the layout has
// no chests. Chests of one piece on one block are printed at x, x + 1, ...
char* bridgeStructureChests(int32_t slot, int32_t structType, int32_t blockX, int32_t blockZ);

// The chests of a chest-line text: lines split at "\n" (one "\r" before it
// dropped), fields at tabs; a line with fewer than three fields or whose first
// two fields are not signed 32-bit decimals is skipped.
std::vector<StructureChest> parse_structure_chests(std::string_view text);

// The chests of the structure on a generator the caller holds; takes no lock.
// None where the bridge answers null.
std::optional<std::vector<StructureChest>> structure_chests_of(const SharedGenerator& g, int32_t structType,
                                                               int32_t posX, int32_t posZ);

// Takes GeneratorLock for the slot look-up only; the empty list when the slot
// no longer holds the key or the bridge answers null.
std::vector<StructureChest> structure_chests_job(int32_t slot, const GeneratorKey& key, int32_t structType,
                                                 int32_t posX, int32_t posZ);

// The job for callers that must not fail: any failure of the job is the empty list.
std::vector<StructureChest> compute_structure_chests(int32_t slot, const GeneratorKey& key, int32_t structType,
                                                     int32_t posX, int32_t posZ);

}  // namespace qm
