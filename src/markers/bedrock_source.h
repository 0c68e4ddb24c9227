// What the Bedrock marker readers take of an open world database: the value under a key. The
// loaders make one from the database open in the BedrockDbCache while they hold its lock; the
// readers never open, replace or close a database. Also the conversion of little-endian trees
// into Java trees, so that Bedrock block entities and entities go through the Java parsers.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include "bedrock/db_cache.h"
#include "bedrock/le_nbt.h"
#include "world/nbt.h"

namespace qm {

struct WorldDb;

inline constexpr std::uint8_t kBedrockBlockEntityTag = 49;
inline constexpr std::uint8_t kBedrockEntityTag = 50;

// A copy of the value under the key; none when the key is missing or cannot be read.
using BedrockValueGetter = std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)>;

// Reads from an open database handle (the caller holds the BedrockDbCache lock).
BedrockValueGetter bedrock_db_getter(WorldDb* db);

// With the cache lock held: a getter over the open database when it belongs to exactly
// `world_dir` (byte for byte), else none.
std::optional<BedrockValueGetter> bedrock_getter_locked(BedrockDbCache& cache, const std::string& world_dir);

// Bedrock names block entities in UpperCamelCase ("Chest", "MobSpawner", "BrewingStand"); the
// Java parsers know them in snake_case ("chest", "mob_spawner", "brewing_stand"). Ids with "_"
// or ":" (after "minecraft:" is removed) stay as they are; "EnchantTable" becomes
// "enchanting_table" and "PistonArm" "piston".
std::string java_block_entity_id(std::string_view bedrock_id);
// Bedrock loot tables are paths ("loot_tables/chests/simple_dungeon.json"); the Java form is
// "chests/simple_dungeon". Other texts stay as they are.
std::string java_loot_table(std::string_view bedrock_loot_table);
// A converted Bedrock block-entity root in the shape the Java parser reads: "id" set to `id`,
// a path-form "LootTable" in its Java form, and container items named by "Name" given an "id".
void adapt_bedrock_block_entity(NbtValue& root, const std::string& id);

// Tag for tag; containers nested deeper than kLeConvertMaxDepth convert as empty ones.
inline constexpr int kLeConvertMaxDepth = kNbtMaxDepth;
NbtValue le_nbt_to_nbt(const LeNbtValue& value);
// The root compounds of a database value, converted.
std::vector<NbtValue> le_nbt_roots_as_nbt(std::span<const std::uint8_t> value);

}  // namespace qm
