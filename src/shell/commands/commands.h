// The command bodies, one file per area under shell/commands/. A body binds nothing itself: it
// takes the arguments the command table bound, calls the domain modules and turns their answer
// into the command's JSON or error. Naming rule: the body of command NAME is `run_NAME`.
// A body reaches shared state only through the CommandContext (managed state, runtime, events,
// launch options, dialogs), never through arguments.
// Thread-safety: plain bodies of synchronous commands run on the thread that dispatched them,
// those of asynchronous commands on the blocking pool; task bodies start on a worker thread and
// answer through their Responder from whichever thread finishes. Each body takes the locks of
// the state it touches itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "shell/args.h"
#include "shell/command.h"

namespace qm {

// ---- the rectangle of an area command (commands/area.cpp) ----
// How a command names its rectangle: two corners (inclusive), or a corner and a size.
enum class AreaForm { Corners, Size };
struct AreaKeys {
    std::string_view a, b, c, d;  // x0, z0, then x1, z1 (Corners) or width, height (Size)
    AreaForm form;
};
inline constexpr AreaKeys kChunkCorners{"cx0", "cz0", "cx1", "cz1", AreaForm::Corners};
inline constexpr AreaKeys kMarkerChunks{"minCx", "minCz", "maxCx", "maxCz", AreaForm::Corners};
inline constexpr AreaKeys kBlockCorners{"bx0", "bz0", "bx1", "bz1", AreaForm::Corners};
inline constexpr AreaKeys kGridSize{"x", "z", "width", "height", AreaForm::Size};
inline constexpr AreaKeys kHeightSize{"x", "z", "w", "h", AreaForm::Size};
// The four values as bound (in key order) and the rectangle's extent, in 64-bit arithmetic.
struct AreaArgs {
    int32_t a = 0, b = 0, c = 0, d = 0;
    int64_t width = 0, height = 0;
    bool empty() const { return width <= 0 || height <= 0; }
    uint64_t cells() const;                // 0 when empty
    uint64_t regions(int shift) const;     // Corners: cells of 2^shift per side that it meets
};
AreaArgs read_area(const BoundArgs& a, const AreaKeys& keys);

// ---- world (commands/world.cpp) ----
Reply run_read_level_dat(CommandContext& c, const BoundArgs& a);
Reply run_get_auto_load_data(CommandContext& c, const BoundArgs& a);
Reply run_list_saves_worlds(CommandContext& c, const BoundArgs& a);
Reply run_list_regions(CommandContext& c, const BoundArgs& a);
Reply run_list_chunk_tickets(CommandContext& c, const BoundArgs& a);
Reply run_get_inhabited_times(CommandContext& c, const BoundArgs& a);
Reply run_get_local_difficulties(CommandContext& c, const BoundArgs& a);
Reply run_get_block_at(CommandContext& c, const BoundArgs& a);

// ---- dialogs (commands/dialogs.cpp); without a dialog service (no window) each answers null ----
Reply run_select_level_dat(CommandContext& c, const BoundArgs& a);
Reply run_select_world_dir(CommandContext& c, const BoundArgs& a);
Reply run_select_export_path(CommandContext& c, const BoundArgs& a);
Reply run_select_export_dir(CommandContext& c, const BoundArgs& a);

// ---- surface tiles and the tile cache (commands/tiles.cpp) ----
void run_render_tile(CommandContext& c, BoundArgs a, Responder respond);
Reply run_tile_source_mtime(CommandContext& c, const BoundArgs& a);
Reply run_delete_tile_cache(CommandContext& c, const BoundArgs& a);
Reply run_invalidate_tile_cache(CommandContext& c, const BoundArgs& a);
Reply run_clear_biome_tile_cache(CommandContext& c, const BoundArgs& a);
Reply run_invalidate_mca_tiles(CommandContext& c, const BoundArgs& a);
Reply run_get_mca_metrics(CommandContext& c, const BoundArgs& a);
Reply run_reset_mca_metrics(CommandContext& c, const BoundArgs& a);

// ---- markers and the item search (commands/markers.cpp) ----
Reply run_get_block_entities_cmd(CommandContext& c, const BoundArgs& a);
Reply run_get_entities_cmd(CommandContext& c, const BoundArgs& a);
Reply run_get_poi_cmd(CommandContext& c, const BoundArgs& a);
Reply run_get_region_markers_cmd(CommandContext& c, const BoundArgs& a);
Reply run_invalidate_marker_cache(CommandContext& c, const BoundArgs& a);
Reply run_find_items_cmd(CommandContext& c, const BoundArgs& a);
Reply run_cancel_find_cmd(CommandContext& c, const BoundArgs& a);
// What a marker request holds: for a Java world what building the records of its uncached
// regions takes (from their files' sizes) and what answering its cached ones takes, never less
// than its records' JSON tree and text per region it meets; at most the whole heavy budget.
WorkCost cost_get_block_entities_cmd(CommandContext& c, const BoundArgs& a);
WorkCost cost_get_entities_cmd(CommandContext& c, const BoundArgs& a);
WorkCost cost_get_poi_cmd(CommandContext& c, const BoundArgs& a);
WorkCost cost_get_region_markers_cmd(CommandContext& c, const BoundArgs& a);

// ---- seed map (commands/seedmap.cpp); a generation job that does not run to its end answers
// the command's empty answer (-1, null or []) ----
Reply run_zadidiva_setup_generator(CommandContext& c, const BoundArgs& a);
Reply run_zadidiva_get_biomes(CommandContext& c, const BoundArgs& a);
Reply run_zadidiva_get_biomes_at(CommandContext& c, const BoundArgs& a);
Reply run_zadidiva_get_hover_biome(CommandContext& c, const BoundArgs& a);
Reply run_zadidiva_get_biomes_along_line(CommandContext& c, const BoundArgs& a);
Reply run_zadidiva_get_height_region(CommandContext& c, const BoundArgs& a);
Reply run_is_slime_chunk(CommandContext& c, const BoundArgs& a);
Reply run_get_slime_chunks(CommandContext& c, const BoundArgs& a);
Reply run_zadidiva_cancel_request(CommandContext& c, const BoundArgs& a);
Reply run_zadidiva_find_all_structures(CommandContext& c, const BoundArgs& a);
Reply run_clear_structure_cache(CommandContext& c, const BoundArgs& a);
Reply run_zadidiva_get_spawn(CommandContext& c, const BoundArgs& a);
Reply run_zadidiva_get_end_gateway_links(CommandContext& c, const BoundArgs& a);
// What the area commands hold while they build their answers (refusing those past their caps);
// `zadidiva_get_biomes_at` shares the grid's cost.
WorkCost cost_zadidiva_get_biomes(const BoundArgs& a);
WorkCost cost_zadidiva_get_height_region(const BoundArgs& a);
WorkCost cost_get_slime_chunks(const BoundArgs& a);
WorkCost cost_zadidiva_find_all_structures(const BoundArgs& a);

// ---- structure chests (commands/structure_chests.cpp): [] on every failure ----
Reply run_zadidiva_get_structure_chests(CommandContext& c, const BoundArgs& a);

// ---- structure loot (commands/structure_loot.cpp): [] on every failure ----
Reply run_zadidiva_get_structure_loot(CommandContext& c, const BoundArgs& a);

// ---- biome tiles (commands/biome_tiles.cpp): [path, time] of the tile in the tile cache, or
// null ----
Reply run_render_biome_tile(CommandContext& c, const BoundArgs& a);
Reply run_render_underground_biome_tile(CommandContext& c, const BoundArgs& a);
// What a biome tile holds while it renders: its grid of biome ids (up to 1024 x 1024 cells at the
// lowest zooms), the library's buffer for it and the tile's pixels.
WorkCost cost_render_biome_tile(const BoundArgs& a);

// ---- exports (commands/exports.cpp) ----
Reply run_cancel_export(CommandContext& c, const BoundArgs& a);
Reply run_cancel_static_export(CommandContext& c, const BoundArgs& a);
// The world-map image: null once the file is in place; "export:progress" after each region and
// "export:done" after the file; one export at a time.
void run_export_world_map(CommandContext& c, BoundArgs a, Responder respond);

// ---- the world watch (commands/watch.cpp) ----
Reply run_watch_world(CommandContext& c, const BoundArgs& a);
Reply run_unwatch_world(CommandContext& c, const BoundArgs& a);

// ---- caves and ores of the seed map (commands/ores.cpp); [] when the job does not run to its end ----
Reply run_zadidiva_get_carved_columns(CommandContext& c, const BoundArgs& a);
Reply run_zadidiva_generate_ore_features(CommandContext& c, const BoundArgs& a);
WorkCost cost_zadidiva_get_carved_columns(const BoundArgs& a);
WorkCost cost_zadidiva_generate_ore_features(const BoundArgs& a);
WorkCost cost_zadidiva_get_ore_vein_columns(const BoundArgs& a);
Reply run_zadidiva_get_ore_vein_columns(CommandContext& c, const BoundArgs& a);
Reply run_zadidiva_get_ore_vein_column_at(CommandContext& c, const BoundArgs& a);

// ---- the site export (commands/static_site.cpp): null once the site is complete; progress,
// done and error events on the way; one export at a time ----
void run_export_static_site(CommandContext& c, BoundArgs a, Responder respond);

}  // namespace qm
