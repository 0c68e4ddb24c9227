// The JSON of the seed map's records: a structure hit, a chest, a rolled loot
// stack, a gateway link and the predicted spawn, each written by one function
// for both places they leave the program. The commands answer the page with
// snake_case keys (KeyStyle::Command); the static site's data files use
// camelCase (KeyStyle::Site). Keys come in the same order in both spellings.
//
// Ownership: every function answers a new value owned by the caller.
// Thread-safety: pure functions.
#pragma once

#include <vector>

#include "common/json.h"
#include "seedmap/seed_points.h"
#include "seedmap/structure_chests.h"
#include "seedmap/structure_loot.h"
#include "seedmap/structure_search.h"

namespace qm {

enum class KeyStyle { Command, Site };

// {"struct_type" | "structType", "x", "z", "flags", and with a variant tag "variant_tag" |
// "variantTag", "variant_color" | "variantColor" (empty when the hit has no colour)}.
Json record_json(const StructureHit& hit, KeyStyle style);
// {"chest_x" | "chestX", "chest_z" | "chestZ", "table", "is_ship" | "isShip"}.
Json record_json(const StructureChest& chest, KeyStyle style);
// {"chest_x" | "chestX", "chest_z" | "chestZ", "item", "count", "potion" (only when set),
// "enchantments": [{"name", "level"}, ...]}.
Json record_json(const LootItem& item, KeyStyle style);
// {"src_x" | "srcX", "src_z" | "srcZ", "dst_x" | "dstX", "dst_z" | "dstZ"}.
Json record_json(const GatewayLink& link, KeyStyle style);
// The command's [x, z]; the site's {"x", "z"}.
Json record_json(const SpawnPoint& spawn, KeyStyle style);

// The records as an array, in list order.
template <class Record>
Json records_json(const std::vector<Record>& records, KeyStyle style) {
    Json out = Json::array();
    for (const Record& r : records) out.push_back(record_json(r, style));
    return out;
}

}  // namespace qm
