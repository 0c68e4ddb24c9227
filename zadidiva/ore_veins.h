// Copper and iron ore veins (1.18 and later): the four vein noises of a world
// and the block-by-block decision whether a position is ore, raw ore block or
// the vein's filler stone. As in the game, the toggle and the two ridge noises
// are taken at the corners of the 4 x 8 x 4 noise cells (y -60..50, 0 outside)
// and interpolated; the gap noise and the random draws are per block. The
// terrain is not consulted: caves and air count as stone. Any int32
// coordinate is accepted.
// Ownership: OreVeinParameters belongs to the caller and holds no pointers
// to outside storage except its own lattice array.
// Thread-safety: after initOreVeinNoise the record is read-only, so any
// number of threads may call oreVeinBlockAt on it at once.
#pragma once

#include <cstdint>

#include "zadidiva/noise.h"

struct OreVeinParameters {
    PerlinLattice lattices[8];
    DualOctaveNoise veinToggle;
    DualOctaveNoise veinRidgeA;
    DualOctaveNoise veinRidgeB;
    DualOctaveNoise veinGap;
    uint64_t positionalLo;
    uint64_t positionalHi;
};

// 0 for versions up to 21 (record untouched), else 1.
int32_t initOreVeinNoise(OreVeinParameters* params, uint64_t seed, int32_t version);
// -1 outside every vein, else an ore block id: copper_ore 6, granite 13,
// iron_ore 16, raw_copper_block 22, raw_iron_block 23, tuff 27.
int32_t oreVeinBlockAt(int32_t x, int32_t y, int32_t z, const OreVeinParameters* params);

// Vein hits of one column: y 0..50 (copper band) and y -60..-1 (iron band).
struct OreVeinColumn {
    int32_t upperCount, upperMin, upperMax;
    int32_t lowerCount, lowerMin, lowerMax;
};
OreVeinColumn oreVeinColumnAt(int32_t x, int32_t z, const OreVeinParameters* params);
