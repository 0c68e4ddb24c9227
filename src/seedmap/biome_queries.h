// Biome queries of the seed map: biome grids (at y 64 or at a chosen height),
// the biome under the pointer in its three modes, and the biomes at a list of
// points, each answered from the generator that a slot holds for the caller's key.
//
// Ownership: plain records in and out; nothing is kept between calls.
// Thread-safety: each call checks the slot once (under GeneratorLock, briefly)
// and then works on its own reference to the generator, so any number of calls
// run at once; a slot set up anew meanwhile does not change a running call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/coords.h"
#include "seedmap/generator_bridge.h"
#include "seedmap/surface_biome.h"

namespace qm {

// width x height biome ids, row by row along z, x fastest.
struct BiomeGrid {
    std::vector<int32_t> biomes;
    int32_t width = 0;
    int32_t height = 0;
};

// The refusal of a grid scale the library has no biome map for (it serves 1, 4, 16, 64 and
// 256 blocks per cell); none for those.
std::optional<std::string> biome_scale_error(int32_t scale);

// What a grid request holds while its answer is built: the library's buffer for the area, the
// ids and their text (at most "-1," or "255," per cell). 0 when the slot does not hold the key
// or the area is refused (such a request answers null at once). At the wrappers' cap of
// kMaxBridgeCells cells the answer text stays within 64 MiB.
uint64_t biome_grid_cost_bytes(int32_t slot, const GeneratorKey& key, int32_t width, int32_t height, int32_t scale);

// None when the slot does not hold the key or the library refused the area.
std::optional<BiomeGrid> biome_grid_job(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z, int32_t width,
                                        int32_t height, int32_t scale);
std::optional<BiomeGrid> biomes_at_job(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z, int32_t width,
                                       int32_t height, int32_t scale, int32_t y);
// Mode "surface", "underground", or anything else for the plain 2-D biome
// (cave biomes hidden). One biome id, or -1.
int32_t hover_biome_job(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z, const std::string& mode);
// One id per point, in order: the surface biome with cave biomes dropped; -1
// for every point when the slot does not hold the key.
std::vector<int32_t> biomes_along_line_job(int32_t slot, const GeneratorKey& key,
                                           const std::vector<SamplePoint>& points);

}  // namespace qm
