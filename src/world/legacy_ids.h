// Numeric ids of Java worlds saved before the game named its blocks and
// biomes: a block id with its 4-bit data value becomes the block's name
// (without "minecraft:"), and a biome id becomes the name the game gives that
// biome today, so the biome-dependent map colours apply to old worlds too.
// Likewise the ids of items, block entities and entities that the game has
// renamed since (numeric item ids before 1.8, item names before 1.13, block
// entity and entity names before 1.11), so old worlds' markers read as new ones.
// Pure functions over compiled-in tables; the returned names are static and
// safe to use from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace qm {

// The block of id 0..4095 (block byte plus the "Add" nibble) and data value
// 0..15. Ids the game never had read as "air", as the game itself loads them.
std::string_view legacy_block_name(std::uint32_t id, std::uint32_t data);

// Whether the block is the upper half of a two-block-tall plant, whose kind
// is stored only in the lower half.
bool legacy_is_upper_plant_half(std::uint32_t id, std::uint32_t data);

// The biome of a numeric biome id; empty for ids without a biome (among them
// 255, which old chunks store for columns not generated yet, and negative ids).
std::string_view legacy_biome_name(std::int32_t id);

// The item of a numeric item id (blocks 0..255, items from 256, discs from 2256)
// with its damage value, by today's name; empty for 0 and ids the game never had.
std::string_view legacy_item_name(std::uint32_t id, std::uint32_t damage);
// The item of a name worlds before 1.13 store ("wool", "dye", "record_13", without
// "minecraft:") with its damage value, by today's name; empty for other names.
std::string_view legacy_named_item(std::string_view name, std::uint32_t damage);
// Today's id of a block entity id of worlds before 1.11 ("Chest", "MobSpawner");
// empty for any other id.
std::string_view legacy_block_entity_name(std::string_view id);
// Today's id of an entity id of worlds before 1.11 ("EntityHorse", "PigZombie")
// or of a later name the game has changed since ("zombie_pigman", "snowman");
// empty for any other id. `variant` is the kind some of them stored apart:
// "Type" of EntityHorse and Minecart, "SkeletonType" of Skeleton, "ZombieType"
// of Zombie (1 for an "IsVillager" zombie of older worlds), "Elder" of Guardian.
std::string_view legacy_entity_name(std::string_view id, std::int32_t variant = 0);
// Today's profession of a villager of worlds before 1.14, by its "Profession" and "Career";
// empty for a profession number the game never had.
std::string_view legacy_villager_profession(std::int32_t profession, std::int32_t career);

}  // namespace qm
