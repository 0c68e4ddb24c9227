// The biome query commands: generator set-up, biome grids (at y 64 or a chosen
// height), the hover biome in its three modes and the biomes along a line.
// The jobs hold the logic; the command bodies only bind and answer JSON.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/coords.h"
#include "common/json.h"
#include "seedmap/generator_bridge.h"

namespace qm {

struct CommandContext;
class BoundArgs;
struct Reply;

// Biome ids that count as cave biomes: dripstone_caves, lush_caves, deep_dark, sulfur_caves.
bool is_cave_biome(int32_t id);

// The slot 0-3 of the set-up generator.
int32_t setup_generator_job(int32_t seedLow, int32_t seedHigh, int32_t mcVersion, int32_t dimension, int32_t flags);
// {"biomes", "width", "height"} or null.
Json biome_grid_job(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z, int32_t width, int32_t height,
                    int32_t scale);
Json biomes_at_job(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z, int32_t width, int32_t height,
                   int32_t scale, int32_t y);
// One biome id, or -1.
int32_t hover_biome_job(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z, const std::string& mode);
// One id (or -1) per point, in order.
std::vector<int32_t> biomes_along_line_job(int32_t slot, const GeneratorKey& key,
                                           const std::vector<SamplePoint>& points);

// Command bodies (asynchronous commands; they run on the blocking pool).
Reply zadidiva_setup_generator_cmd(CommandContext& ctx, const BoundArgs& args);
Reply zadidiva_get_biomes_cmd(CommandContext& ctx, const BoundArgs& args);
Reply zadidiva_get_biomes_at_cmd(CommandContext& ctx, const BoundArgs& args);
Reply zadidiva_get_hover_biome_cmd(CommandContext& ctx, const BoundArgs& args);
Reply zadidiva_get_biomes_along_line_cmd(CommandContext& ctx, const BoundArgs& args);

}  // namespace qm
