// Numeric ids of Java worlds saved before the game named its blocks and
// biomes: a block id with its 4-bit data value becomes the block's name
// (without "minecraft:"), and a biome id becomes the name the game gives that
// biome today, so the biome-dependent map colours apply to old worlds too.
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

}  // namespace qm
