#include "shell/command_table.h"

#include <initializer_list>

#include "bedrock/bedrock_commands.h"
#include "bedrock/level_dat.h"
#include "markers/item_search.h"
#include "markers/marker_cache.h"
#include "markers/region_markers.h"
#include "render/metrics.h"
#include "render/tile_cache.h"
#include "render/tile_renderer.h"
#include "render/tile_sources.h"
#include "render/tile_trace.h"
#include "seedmap/cancel_requests.h"
#include "seedmap/seed_points.h"
#include "seedmap/slime.h"
#include "seedmap/structure_search.h"
#include "shell/app_state.h"
#include "shell/commands/biome_tiles.h"
#include "shell/commands/seedmap.h"
#include "shell/dialogs.h"
#include "shell/events.h"
#include "shell/world_watch.h"
#include "world/saved_worlds.h"
#include "world/world_commands.h"

namespace qm {

namespace {

using K = ArgKind;

// Argument groups, always in this order.
std::vector<ArgSpec> args(std::initializer_list<std::initializer_list<ArgSpec>> parts) {
    std::vector<ArgSpec> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
const std::initializer_list<ArgSpec> W = {{"worldDir", K::String}, {"edition", K::String}, {"dimension", K::String}};
const std::initializer_list<ArgSpec> G = {{"slot", K::I32},      {"seedLow", K::I32},    {"seedHigh", K::I32},
                                          {"dimension", K::I32}, {"worldFlags", K::I32}, {"mcVersion", K::I32}};
const std::initializer_list<ArgSpec> R = {
    {"minCx", K::I32}, {"minCz", K::I32}, {"maxCx", K::I32}, {"maxCz", K::I32}};
const std::initializer_list<ArgSpec> C = {{"cx0", K::I32}, {"cz0", K::I32}, {"cx1", K::I32}, {"cz1", K::I32}};
const ArgSpec App = {"", K::App};
const ArgSpec DbCache = {"dbCache", K::DbCache};
const ArgSpec Sem = {"sem", K::TileSemaphore};
// The two biome tile commands take the same arguments.
const std::vector<ArgSpec> biome_tile_args = {
    App, {"slot", K::I32}, {"seedLow", K::I32}, {"seedHigh", K::I32}, {"mcVersion", K::I32}, {"worldFlags", K::I32},
    {"dimension", K::String}, {"tileX", K::I32}, {"tileY", K::I32}, {"zoom", K::I32}};

Json null_json() { return Json(nullptr); }

// ---- bodies of the commands that live in this table's neighbourhood ----

Reply is_slime_chunk(CommandContext&, const BoundArgs& a) {
    return Reply::value(slime_chunk_test(static_cast<uint64_t>(a.seed()), a.i32("cx"), a.i32("cz")));
}

Reply get_slime_chunks(CommandContext&, const BoundArgs& a) {
    auto grid = slime_chunk_grid(a.i32("seedLow"), a.i32("seedHigh"), a.i32("cx0"), a.i32("cz0"), a.i32("cx1"),
                                 a.i32("cz1"));
    Json out = Json::array();
    for (bool b : grid) out.push_back(b);
    return Reply::value(std::move(out));
}

Reply invalidate_marker_cache(CommandContext& c, const BoundArgs& a) {
    invalidate_marker_caches(a.str("worldDir"), a.str("dimension"), a.pairs("regions"), c.state.block_entity_cache,
                             c.state.entity_cache, c.state.poi_cache);
    return Reply::value(null_json());
}

Reply cancel_export(CommandContext& c, const BoundArgs&) {
    c.state.export_cancel.cancel();
    return Reply::value(null_json());
}

Reply cancel_static_export(CommandContext& c, const BoundArgs&) {
    c.state.static_export_cancel.cancel();
    return Reply::value(null_json());
}

Reply cancel_find(CommandContext& c, const BoundArgs&) {
    c.state.find_cancel.cancel();
    return Reply::value(null_json());
}

// ---- item search ----

Reply find_items(CommandContext& c, const BoundArgs& a) {
    const FindQuery query = bind_find_query(a.structured("query")).value();  // checked when bound
    if (a.str("edition") == "bedrock") return Reply::error(kFindBedrockText);
    const CancelToken cancel = c.state.find_cancel.install();
    EventHub* events = &c.events;
    try {
        auto answer = search_world_items(a.str("worldDir"), query, *cancel, [events](const FindProgress& p) {
            events->emit("find:progress", find_progress_json(p));
        });
        if (!answer) return Reply::error(answer.error());
        return Reply::value(find_answer_json(answer.value()));
    } catch (const std::exception& e) {
        return Reply::error(std::string("Search stopped unexpectedly: ") + e.what());
    }
}

Reply cancel_generation_request(CommandContext&, const BoundArgs& a) {
    cancel_request(a.u64("reqId"));
    return Reply::value(null_json());
}

Reply get_mca_metrics(CommandContext&, const BoundArgs&) { return Reply::value(mca_metrics()); }

Reply reset_mca_metrics(CommandContext&, const BoundArgs&) { return Reply::value(null_json()); }

// ---- surface tiles and the tile cache ----

void render_tile(CommandContext& c, BoundArgs a, Responder respond) {
    TileRequest request;
    request.world_dir = a.str("worldDir");
    request.edition = a.str("edition");
    request.dimension = a.str("dimension");
    request.tile_x = a.i32("tileX");
    request.tile_y = a.i32("tileY");
    request.zoom = a.i32("zoom");
    request.hide_water = a.flag("hideWater");
    request.cave_y = a.opt_i32("caveY");
    request.cave_scan_low = a.i32("caveScanLow");
    request.cave_scan_high = a.i32("caveScanHigh");

    const TileSources sources = world_tile_sources();
    TileRenderEnv env;
    env.runtime = &c.runtime;
    env.semaphore = &c.state.tile_semaphore;
    env.db_cache = &c.state.db_cache;
    env.java = sources.java;
    env.bedrock = sources.bedrock;
    render_map_tile(env, std::move(request), [respond](TileAnswer answer) {
        if (answer.failed) {
            return respond(answer.error ? Reply::error(*answer.error) : Reply::error_value(null_json()));
        }
        if (!answer.tile) return respond(Reply::value(null_json()));
        respond(Reply::value(Json::array({answer.tile->path, answer.tile->mtime})));
    });
}

Reply tile_source_mtime_cmd(CommandContext&, const BoundArgs& a) {
    return Reply::value(tile_source_mtime(*world_tile_sources().java, a.str("worldDir"), a.str("edition"),
                                          a.str("dimension"), a.i32("tileX"), a.i32("tileY"), a.i32("zoom")));
}

Reply delete_tile_cache(CommandContext&, const BoundArgs& a) {
    if (auto root = tile_cache_root()) delete_world_tiles(*root, a.str("worldDir"));
    return Reply::value(null_json());
}

Reply clear_biome_tile_cache(CommandContext&, const BoundArgs& a) {
    if (auto root = tile_cache_root()) delete_biome_tiles(*root, a.seed());
    return Reply::value(null_json());
}

Reply zadidiva_find_all_structures_cmd(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json::array(), [&] {
        auto root = tile_cache_root();
        if (!root) return Json::array();
        return structure_hits_json(find_all_structures_job(
            *root, uint64_t(a.seed()), a.i32("mcVersion"), structure_dimension_number(a.str("dimension")),
            a.i32("worldFlags"), a.i32("bx0"), a.i32("bz0"), a.i32("bx1"), a.i32("bz1"), a.strings("enabled")));
    });
}

Reply clear_structure_cache_cmd(CommandContext&, const BoundArgs& a) {
    if (auto root = tile_cache_root()) clear_structure_cache(*root, uint64_t(a.seed()));
    return Reply::value(null_json());
}

Reply invalidate_mca_tiles(CommandContext&, const BoundArgs& a) {
    if (auto root = tile_cache_root()) invalidate_region_tiles(*root, a.str("worldDir"), a.pairs("regions"));
    return Reply::value(null_json());
}

Reply saves_worlds(CommandContext&, const BoundArgs&) {
    return Reply::value(list_saves_worlds(saves_folders_from_environment()));
}

// ---- world information ----

// ---- markers ----

MarkerRequest marker_request(const BoundArgs& a) {
    return MarkerRequest{a.str("worldDir"), a.str("edition"), a.str("dimension"), a.i32("minCx"),
                         a.i32("minCz"),    a.i32("maxCx"),   a.i32("maxCz")};
}

// The marker commands have no error of their own: a read that cannot finish answers empty arrays.
Reply get_block_entities(CommandContext& c, const BoundArgs& a) {
    return reply_or_empty(Json::array(), [&] {
        return get_block_entities_command(marker_request(a), c.state.db_cache, c.state.block_entity_cache);
    });
}

Reply get_entities(CommandContext& c, const BoundArgs& a) {
    return reply_or_empty(Json::array(),
                    [&] { return get_entities_command(marker_request(a), c.state.db_cache, c.state.entity_cache); });
}

Reply get_poi(CommandContext& c, const BoundArgs& a) {
    return reply_or_empty(Json::array(),
                    [&] { return get_poi_command(marker_request(a), c.state.db_cache, c.state.poi_cache); });
}

Reply get_region_markers(CommandContext& c, const BoundArgs& a) {
    Json empty = Json::object();
    empty["blockEntities"] = Json::array();
    empty["entities"] = Json::array();
    empty["poi"] = Json::array();
    return reply_or_empty(std::move(empty), [&] {
        return get_region_markers_command(marker_request(a), c.state.db_cache, c.state.block_entity_cache,
                                          c.state.entity_cache, c.state.poi_cache);
    });
}


// The Bedrock side of the world commands, answered from the open database of `dbCache`.
BedrockBranches bedrock_branches(CommandContext& c) {
    BedrockDbCache* cache = &c.state.db_cache;
    BedrockBranches b;
    b.read_level_dat = [cache](const std::filesystem::path& level_dat) {
        return bedrock_read_level_dat_command(level_dat, *cache);
    };
    b.list_regions = [cache](const std::string& world_dir, const std::string& dimension) {
        return bedrock_list_regions_command(*cache, world_dir, dimension);
    };
    b.block_at = [cache](const std::string& world_dir, const std::string& dimension, bool hide_water,
                         std::optional<int32_t> cave_y, int32_t x, int32_t z) {
        return bedrock_block_at_command(*cache, world_dir, dimension, hide_water, cave_y, x, z);
    };
    return b;
}

Reply read_level_dat(CommandContext& c, const BoundArgs& a) {
    auto info = read_level_dat_command(a.str("path"), bedrock_branches(c));
    return info ? Reply::value(std::move(info.value())) : Reply::error(info.error());
}

Reply get_auto_load_data(CommandContext& c, const BoundArgs&) {
    return Reply::value(get_auto_load_data_command(c.launch.level_dat, bedrock_branches(c)));
}

Reply list_regions(CommandContext& c, const BoundArgs& a) {
    return Reply::value(
        list_regions_command(a.str("worldDir"), a.str("edition"), a.str("dimension"), bedrock_branches(c)));
}

Reply list_chunk_tickets(CommandContext&, const BoundArgs& a) {
    return Reply::value(list_chunk_tickets_command(a.str("worldDir"), a.str("edition"), a.str("dimension")));
}

Reply get_inhabited_times(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json::array(), [&] {
        return get_inhabited_times_command(a.str("worldDir"), a.str("dimension"), a.i32("cx0"), a.i32("cz0"),
                                           a.i32("cx1"), a.i32("cz1"));
    });
}

Reply get_local_difficulties(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json::array(), [&] {
        return get_local_difficulties_command(a.str("worldDir"), a.str("dimension"), a.i32("cx0"), a.i32("cz0"),
                                              a.i32("cx1"), a.i32("cz1"), a.i32("gameDifficulty"),
                                              a.i64("worldTime"));
    });
}

Reply get_block_at(CommandContext& c, const BoundArgs& a) {
    return reply_or_empty(Json(nullptr), [&] {
        return get_block_at_command(a.str("worldDir"), a.str("edition"), a.str("dimension"), a.flag("hideWater"),
                                    a.opt_i32("caveY"), a.i32("caveScanLow"), a.i32("caveScanHigh"),
                                    a.i32("blockX"), a.i32("blockZ"), a.opt_i32("gameDifficulty"),
                                    a.opt_i64("worldTime"), bedrock_branches(c));
    });
}

// What a world watch started by a command uses: events go to every page, the summary comes
// from the level.dat readers of both editions, trace lines go to the tile trace log.
WatchEnv command_watch_env(CommandContext& c) {
    WatchEnv env;
    EventHub* events = &c.events;  // lives as long as the process
    env.emit = [events](const std::string& name, const Json& payload) { events->emit(name, payload); };
    env.read_java_level = [](const std::string& path) { return read_level_dat_command(path); };
    // A watch reads the file alone; it never opens or touches the world's database.
    env.read_bedrock_level = [](const std::string& path) -> Result<Json> {
        auto info = read_bedrock_level_dat(path);
        if (!info) return Error{info.error()};
        return level_info_to_json(info.value());
    };
    env.trace = [](const std::string& line) { tile_trace(line); };
    return env;
}

Reply watch_world_cmd(CommandContext& c, const BoundArgs& a) {
    std::lock_guard lock(c.state.watch_mutex);
    auto status = watch_world(c.state.watch, a.str("levelDatPath"), command_watch_env(c));
    if (!status) return Reply::error(status.error());
    return Reply::value(null_json());
}

Reply unwatch_world_cmd(CommandContext& c, const BoundArgs&) {
    std::lock_guard lock(c.state.watch_mutex);
    stop_world_watch(c.state.watch);
    return Reply::value(null_json());
}

std::vector<CommandDef> build_table() {
    const Mode S = Mode::Sync;
    const Mode A = Mode::Async;
    // Commands with no body here yet bind their arguments and answer "NAME is not available yet".
    return {
        {"read_level_dat", S, args({{{"path", K::String}, DbCache}}), read_level_dat},
        {"get_auto_load_data", S, args({{DbCache}}), get_auto_load_data},
        {"select_level_dat", A, args({{App}}), select_level_dat},
        {"select_world_dir", A, args({{App}}), select_world_dir},
        {"list_saves_worlds", S, {}, saves_worlds},
        {"get_inhabited_times", A, args({{{"worldDir", K::String}, {"dimension", K::String}}, C}),
         get_inhabited_times},
        {"get_block_at", A,
         args({W,
               {{"hideWater", K::Bool},
                {"caveY", K::OptI32},
                {"caveScanLow", K::I32},
                {"caveScanHigh", K::I32},
                {"blockX", K::I32},
                {"blockZ", K::I32},
                {"gameDifficulty", K::OptI32},
                {"worldTime", K::OptI64},
                DbCache}}),
         get_block_at},
        {"get_local_difficulties", A,
         args({{{"worldDir", K::String}, {"dimension", K::String}},
               C,
               {{"gameDifficulty", K::I32}, {"worldTime", K::I64}}}),
         get_local_difficulties},
        {"is_slime_chunk", S,
         args({{{"seedLow", K::I32}, {"seedHigh", K::I32}, {"cx", K::I32}, {"cz", K::I32}}}),
         is_slime_chunk},
        {"get_slime_chunks", S, args({{{"seedLow", K::I32}, {"seedHigh", K::I32}}, C}), get_slime_chunks},
        {"get_block_entities_cmd", A, args({W, R, {DbCache, {"markerCache", K::BlockEntityCache}}}),
         get_block_entities},
        {"get_entities_cmd", A, args({W, R, {DbCache, {"markerCache", K::EntityCache}}}), get_entities},
        {"get_poi_cmd", A, args({W, R, {DbCache, {"markerCache", K::PoiCache}}}), get_poi},
        {"get_region_markers_cmd", A,
         args({W,
               R,
               {DbCache,
                {"beCache", K::BlockEntityCache},
                {"entityCache", K::EntityCache},
                {"poiCache", K::PoiCache}}}),
         get_region_markers},
        {"render_biome_tile", A, biome_tile_args, render_biome_tile_cmd},
        {"render_underground_biome_tile", A, biome_tile_args, render_underground_biome_tile_cmd},
        {"render_tile", A,
         args({{App, Sem, DbCache},
               W,
               {{"tileX", K::I32},
                {"tileY", K::I32},
                {"zoom", K::I32},
                {"hideWater", K::Bool},
                {"caveY", K::OptI32},
                {"caveScanLow", K::I32},
                {"caveScanHigh", K::I32}}}),
         nullptr,
         render_tile},
        {"tile_source_mtime", S, args({W, {{"tileX", K::I32}, {"tileY", K::I32}, {"zoom", K::I32}}}),
         tile_source_mtime_cmd},
        {"delete_tile_cache", S, args({{App, {"worldDir", K::String}}}), delete_tile_cache},
        {"clear_biome_tile_cache", S, args({{App, {"seedLow", K::I32}, {"seedHigh", K::I32}}}),
         clear_biome_tile_cache},
        {"invalidate_tile_cache", S, args({{App, {"worldDir", K::String}}}), delete_tile_cache},
        {"invalidate_mca_tiles", S, args({{App, {"worldDir", K::String}, {"regions", K::RegionPairs}}}),
         invalidate_mca_tiles},
        {"invalidate_marker_cache", S,
         args({{{"worldDir", K::String},
                {"dimension", K::String},
                {"regions", K::RegionPairs},
                {"beCache", K::BlockEntityCache},
                {"entityCache", K::EntityCache},
                {"poiCache", K::PoiCache}}}),
         invalidate_marker_cache},
        {"list_regions", S, args({W, {DbCache}}), list_regions},
        {"list_chunk_tickets", S, args({W}), list_chunk_tickets},
        {"select_export_path", A, args({{App, {"defaultName", K::String}}}), select_export_path},
        {"export_world_map", A,
         args({{App, DbCache},
               W,
               {{"outputPath", K::String},
                {"hideWater", K::Bool},
                {"blocksPerPixel", K::F64},
                {"seedLow", K::I32},
                {"seedHigh", K::I32},
                {"mcVersion", K::I32},
                {"worldFlags", K::I32}}})},
        {"cancel_export", S, args({{App}}), cancel_export},
        {"select_export_dir", A, args({{App, {"defaultPath", K::OptString}}}), select_export_dir},
        {"export_static_site", A,
         args({{App,
                Sem,
                DbCache,
                {"beCache", K::BlockEntityCache},
                {"entityCache", K::EntityCache},
                {"poiCache", K::PoiCache},
                {"cancel", K::StaticExportCancel},
                {"params", K::Structured}}})},
        {"cancel_static_export", S, args({{App}}), cancel_static_export},
        {"find_items_cmd", A,
         args({{App,
                {"cancel", K::FindCancel},
                {"worldDir", K::String},
                {"edition", K::String},
                {"query", K::FindQuery}}}),
         find_items},
        {"cancel_find_cmd", S, args({{{"cancel", K::FindCancel}}}), cancel_find},
        {"get_mca_metrics", S, {}, get_mca_metrics},
        {"reset_mca_metrics", S, {}, reset_mca_metrics},
        {"watch_world", S, args({{App, {"state", K::WatchState}, {"levelDatPath", K::String}}}), watch_world_cmd},
        {"unwatch_world", S, args({{{"state", K::WatchState}}}), unwatch_world_cmd},
        {"zadidiva_setup_generator", A,
         args({{{"seedLow", K::I32},
                {"seedHigh", K::I32},
                {"mcVersion", K::I32},
                {"dimension", K::I32},
                {"flags", K::I32}}}),
         zadidiva_setup_generator_cmd},
        {"zadidiva_get_biomes", A,
         args({G, {{"x", K::I32}, {"z", K::I32}, {"width", K::I32}, {"height", K::I32}, {"scale", K::I32}}}),
         zadidiva_get_biomes_cmd},
        {"zadidiva_get_biomes_at", A,
         args({G,
               {{"x", K::I32},
                {"z", K::I32},
                {"width", K::I32},
                {"height", K::I32},
                {"scale", K::I32},
                {"y", K::I32}}}),
         zadidiva_get_biomes_at_cmd},
        {"zadidiva_find_all_structures", A,
         args({{App,
                {"seedLow", K::I32},
                {"seedHigh", K::I32},
                {"mcVersion", K::I32},
                {"dimension", K::String},
                {"worldFlags", K::I32},
                {"bx0", K::I32},
                {"bz0", K::I32},
                {"bx1", K::I32},
                {"bz1", K::I32},
                {"enabled", K::Strings}}}),
         zadidiva_find_all_structures_cmd},
        {"clear_structure_cache", S, args({{App, {"seedLow", K::I32}, {"seedHigh", K::I32}}}),
         clear_structure_cache_cmd},
        {"zadidiva_get_hover_biome", A, args({G, {{"x", K::I32}, {"z", K::I32}, {"mode", K::String}}}),
         zadidiva_get_hover_biome_cmd},
        {"zadidiva_get_biomes_along_line", A, args({G, {{"points", K::SamplePoints}}}),
         zadidiva_get_biomes_along_line_cmd},
        {"zadidiva_get_spawn", A, args({G}), zadidiva_get_spawn_cmd},
        {"zadidiva_get_height_region", A,
         args({G, {{"x", K::I32}, {"z", K::I32}, {"w", K::I32}, {"h", K::I32}}}), zadidiva_get_height_region_cmd},
        {"zadidiva_generate_ore_features", A, args({G, {{"oreTypes", K::Ints}}, C, {{"reqId", K::U64}}})},
        {"zadidiva_get_carved_columns", A, args({G, C, {{"reqId", K::U64}}})},
        {"zadidiva_get_ore_vein_columns", A, args({G, C, {{"reqId", K::U64}}})},
        {"zadidiva_get_ore_vein_column_at", A, args({G, {{"bx", K::I32}, {"bz", K::I32}}})},
        {"zadidiva_cancel_request", S, args({{{"reqId", K::U64}}}), cancel_generation_request},
        {"zadidiva_get_structure_loot", A,
         args({G, {{"structType", K::I32}, {"posX", K::I32}, {"posZ", K::I32}}})},
        {"zadidiva_get_structure_chests", A,
         args({G, {{"structType", K::I32}, {"posX", K::I32}, {"posZ", K::I32}}})},
        {"zadidiva_get_end_gateway_links", A, args({G}), zadidiva_get_end_gateway_links_cmd},
    };
}

}  // namespace

const std::vector<CommandDef>& command_table() {
    static const std::vector<CommandDef> table = build_table();
    return table;
}

const CommandDef* find_command(std::string_view name) {
    for (const CommandDef& def : command_table()) {
        if (def.name == name) return &def;
    }
    return nullptr;
}

}  // namespace qm
