// Map colours of blocks and biomes: the two colour tables of the surface and biome tiles and
// the rules that extend the block table to names it does not hold. Pure functions over
// compiled-in tables; every block name gets a colour.
// Safe to call from any thread.
//
// A packed colour holds red in bits 0-7, green in bits 8-15 and blue in bits 16-23.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

using PackedColor = uint32_t;

// 0xRRGGBB (as colours are written) -> packed.
constexpr PackedColor rgb(uint32_t rrggbb) {
    return ((rrggbb >> 16) & 0xFF) | (rrggbb & 0xFF00) | ((rrggbb & 0xFF) << 16);
}
constexpr uint8_t red_of(PackedColor c) { return static_cast<uint8_t>(c); }
constexpr uint8_t green_of(PackedColor c) { return static_cast<uint8_t>(c >> 8); }
constexpr uint8_t blue_of(PackedColor c) { return static_cast<uint8_t>(c >> 16); }

// The colour a surface column shows for block `name` (without "minecraft:") at height y.
// Water is shaded by depth; names the table and its rules do not reach get a grey from a
// hash of the name.
PackedColor block_map_color(std::string_view name, int32_t y);

// Water of colour `rrggbb` (0xRRGGBB) with its surface at y, darkened with depth below y 63;
// blue is lifted by 28. Plain water is kWaterColor; the Java sampler passes its biome's water.
inline constexpr uint32_t kWaterColor = 0x3F76E4;
PackedColor water_map_color(uint32_t rrggbb, int32_t y);

// The table lookup with the suffix rules (stairs, slabs, walls, ... take their base's colour).
std::optional<PackedColor> block_color_lookup(std::string_view name);

// The colour of a biome id of the world generator; ids without their own colour (and every
// id outside 0..188, negative ones included) give 505050.
PackedColor biome_color(int32_t id);

// Sizes of the compiled-in tables.
size_t block_color_table_size();
size_t block_color_distinct_colors();
inline constexpr int kBiomeColorCount = 189;

}  // namespace qm
