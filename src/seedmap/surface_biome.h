// Biomes at one block as the map shows them: the cave biomes, the levels of the
// underground search, and the rules that pick the biome at the surface and the
// cave biome below a block, from one shared generator.
//
// Ownership: the functions read the generator they are given and keep nothing.
// Thread-safety: pure; any number of calls at once on one generator.
#pragma once

#include <cstdint>

#include "seedmap/generator_bridge.h"

namespace qm {

// Biome ids that count as cave biomes: dripstone_caves, lush_caves, deep_dark, sulfur_caves.
bool is_cave_biome(int32_t id);

// The 1:4 cell levels of the underground search, top down (blocks 20, 4, -12, -28, -44, -60).
inline constexpr int32_t kCaveScanLevels[6] = {5, 1, -3, -7, -11, -15};

// Rounded half away from zero, saturated to the int32 range.
int32_t rounded_height(float h);

// What becomes of a cave biome met at the surface.
enum class SurfaceCaves {
    Keep,  // the hover bar: a cave biome may be the answer
    Drop,  // the biomes along a line: a cave biome (or a failed re-sample) is -1
};

// The biome at the surface of block (x, z): the biome one block above the
// rounded surface height, or nine blocks above when that one is a cave biome;
// the 2-D biome when the block has no usable surface height. -1 when nothing
// can be answered.
int32_t surface_biome_at(const SharedGenerator& g, int32_t x, int32_t z, SurfaceCaves caves);

// The first cave biome below the surface of block (x, z), searching the scan
// levels below the rounded surface height (all of them without a usable
// height); -1 when none.
int32_t underground_biome_at(const SharedGenerator& g, int32_t x, int32_t z);

// The 2-D biome of block (x, z) at y 64; -1 for a failure or a cave biome.
int32_t plain_biome_at(const SharedGenerator& g, int32_t x, int32_t z);

}  // namespace qm
