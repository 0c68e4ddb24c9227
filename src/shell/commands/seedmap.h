// Command bodies of the seed map's biome and height queries: each binds its
// arguments, calls the seedmap module and answers JSON. A job that does not run
// to its end answers the command's empty answer (-1, null or []).
//
// Ownership: nothing is kept between calls.
// Thread-safety: asynchronous commands; any number run at once on the blocking pool.
#pragma once

#include <vector>

#include "common/json.h"

namespace qm {

struct CommandContext;
class BoundArgs;
struct Reply;

Reply zadidiva_setup_generator_cmd(CommandContext& ctx, const BoundArgs& args);
Reply zadidiva_get_biomes_cmd(CommandContext& ctx, const BoundArgs& args);
Reply zadidiva_get_biomes_at_cmd(CommandContext& ctx, const BoundArgs& args);
Reply zadidiva_get_hover_biome_cmd(CommandContext& ctx, const BoundArgs& args);
Reply zadidiva_get_biomes_along_line_cmd(CommandContext& ctx, const BoundArgs& args);
Reply zadidiva_get_height_region_cmd(CommandContext& ctx, const BoundArgs& args);

// The height region's answer: each finite height as the shortest number that
// reads back as the same 32-bit float, every other value as null.
Json height_region_json(const std::vector<float>& heights);

}  // namespace qm
