// Command bodies of the biome and underground-biome tiles: bind the request,
// render (or find) the tile in the tile cache, answer [path, time] or null.
//
// Ownership: nothing is kept between calls; the tile files belong to the tile cache.
// Thread-safety: asynchronous commands; any number run at once on the blocking pool.
#pragma once

namespace qm {

struct CommandContext;
class BoundArgs;
struct Reply;

Reply render_biome_tile_cmd(CommandContext& ctx, const BoundArgs& args);
Reply render_underground_biome_tile_cmd(CommandContext& ctx, const BoundArgs& args);

}  // namespace qm
