// The area request that every biome generation path answers: a scale, an
// origin and a size in cells of that scale, and a range of levels.
// A plain record owned by the caller; nothing here keeps state, so it is safe
// from any thread.
#pragma once

#include <cstdint>

// scale: 1 (blocks), 4, 16, 64 or 256 blocks per cell, or 0 for the custom
// layer entry of the layered path. x, z: origin in cells of the scale; sx, sz:
// cells along x and z. y: the level in cells of the scale (used by the 3-D
// paths); sy: levels, 0 counting as 1. Results are laid out level by level,
// each level row by row along z.
struct ScaledRange {
    int32_t scale;
    int32_t x, z, sx, sz;
    int32_t y, sy;
};
