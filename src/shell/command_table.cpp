/*
 * Lists every command by name as a CommandDef, built from shared argument groups. Each entry gives
 * its mode, the arguments it binds with their kinds, a lane and, for work that can grow large, a
 * cost function. The table is built once on first use and looked up by exact name. heavy_ticket
 * turns one request's cost estimate into a HeavyTicket: its byte counts and client, a cancellation
 * check tied to its request token, and the error answer given when the ticket is dropped before
 * any work.
 */
#include "shell/command_table.h"

#include <initializer_list>

#include "seedmap/cancel_requests.h"
#include "shell/commands/commands.h"

namespace qm {

namespace {

using K = ArgKind;

// Argument groups, always in this order.
std::vector<ArgSpec> args(std::initializer_list<std::initializer_list<ArgSpec>> parts) {
    // Keys are appended one group after another, each group's keys in their listed order. No key
    // is checked for duplicates, so a key shared by two groups would appear twice.
    std::vector<ArgSpec> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// W names a world and dimension by text and heads the block, tile, region and marker commands.
// get_inhabited_times and get_local_difficulties take worldDir and dimension without edition, so
// they list those two keys themselves.
const std::initializer_list<ArgSpec> W = {{"worldDir", K::String}, {"edition", K::String}, {"dimension", K::String}};
// G gives dimension as an I32, while W and biome_tile_args give it as a String. The same key
// therefore binds as a number or a text, depending on the group a command uses.
const std::initializer_list<ArgSpec> G = {{"slot", K::I32},      {"seedLow", K::I32},    {"seedHigh", K::I32},
                                          {"dimension", K::I32}, {"worldFlags", K::I32}, {"mcVersion", K::I32}};
// R and C both describe a chunk rectangle as four I32 values, under different key names. The
// marker commands take R (minCx to maxCz). Slime chunks, inhabited times, difficulties and the ore
// feature, carved column and ore vein column commands take C (cx0 to cz1).
const std::initializer_list<ArgSpec> R = {
    {"minCx", K::I32}, {"minCz", K::I32}, {"maxCx", K::I32}, {"maxCz", K::I32}};
const std::initializer_list<ArgSpec> C = {{"cx0", K::I32}, {"cz0", K::I32}, {"cx1", K::I32}, {"cz1", K::I32}};
// The two biome tile commands take the same arguments; `reqId` (optional) lets the page cancel a
// tile it no longer shows.
const std::vector<ArgSpec> biome_tile_args = {
    {"slot", K::I32},    {"seedLow", K::I32}, {"seedHigh", K::I32}, {"mcVersion", K::I32}, {"worldFlags", K::I32},
    {"dimension", K::String}, {"tileX", K::I32}, {"tileY", K::I32}, {"zoom", K::I32}, {"reqId", K::OptI64}};

// Entries fill CommandDef's fields by position: name, mode, arguments, two body slots, lane and
// two cost slots; fields left out take CommandDef's defaults. render_tile, export_world_map and
// export_static_site leave the first body slot null and fill the second. The marker commands put
// their cost in the second cost slot, while slime chunk, biome tile and generator commands use the
// first.
std::vector<CommandDef> build_table() {
    const Mode S = Mode::Sync;
    const Mode A = Mode::Async;
    // Synchronous bodies that read files, wait for locks or grow with their input run off the
    // dispatching thread; those that change what later calls see (the open world and its
    // database, the watch) run one at a time in call order.
    const Lane Pool = Lane::Pool;
    // Ordered serves read_level_dat, get_auto_load_data, watch_world and unwatch_world.
    // Synchronous entries that name no lane, such as is_slime_chunk, invalidate_marker_cache or
    // the cancel commands, take CommandDef's default.
    const Lane Ordered = Lane::Ordered;
    // Asynchronous bodies always run off the dispatching thread; their lane is unused.
    const Lane Here = Lane::Here;
    // Commands with no body here yet bind their arguments and answer "NAME is not available yet".
    return {
        {"read_level_dat", S, args({{{"path", K::String}}}), run_read_level_dat, nullptr, Ordered},
        {"get_auto_load_data", S, {}, run_get_auto_load_data, nullptr, Ordered},
        {"select_level_dat", A, {}, run_select_level_dat},
        {"select_world_dir", A, {}, run_select_world_dir},
        {"list_saves_worlds", S, {}, run_list_saves_worlds, nullptr, Pool},
        {"get_inhabited_times", A, args({{{"worldDir", K::String}, {"dimension", K::String}}, C}),
         run_get_inhabited_times},
        {"get_block_at", A,
         args({W,
               {{"hideWater", K::Bool},
                {"caveY", K::OptI32},
                {"caveScanLow", K::I32},
                {"caveScanHigh", K::I32},
                {"blockX", K::I32},
                {"blockZ", K::I32},
                {"gameDifficulty", K::OptI32},
                {"worldTime", K::OptI64}}}),
         run_get_block_at},
        {"get_local_difficulties", A,
         args({{{"worldDir", K::String}, {"dimension", K::String}},
               C,
               {{"gameDifficulty", K::I32}, {"worldTime", K::I64}}}),
         run_get_local_difficulties},
        {"is_slime_chunk", S,
         args({{{"seedLow", K::I32}, {"seedHigh", K::I32}, {"cx", K::I32}, {"cz", K::I32}}}),
         run_is_slime_chunk},
        {"get_slime_chunks", S, args({{{"seedLow", K::I32}, {"seedHigh", K::I32}}, C}), run_get_slime_chunks, nullptr,
         Pool, cost_get_slime_chunks},
        // Marker work is costed from the files it will read and what the caches already hold.
        {"get_block_entities_cmd", A, args({W, R}), run_get_block_entities_cmd, nullptr, Here, nullptr,
         cost_get_block_entities_cmd},
        {"get_entities_cmd", A, args({W, R}), run_get_entities_cmd, nullptr, Here, nullptr, cost_get_entities_cmd},
        {"get_poi_cmd", A, args({W, R}), run_get_poi_cmd, nullptr, Here, nullptr, cost_get_poi_cmd},
        {"get_region_markers_cmd", A, args({W, R}), run_get_region_markers_cmd, nullptr, Here, nullptr,
         cost_get_region_markers_cmd},
        {"render_biome_tile", A, biome_tile_args, run_render_biome_tile, nullptr, Here, cost_render_biome_tile},
        {"render_underground_biome_tile", A, biome_tile_args, run_render_underground_biome_tile, nullptr, Here,
         cost_render_biome_tile},
        {"render_tile", A,
         args({W,
               {{"tileX", K::I32},
                {"tileY", K::I32},
                {"zoom", K::I32},
                {"hideWater", K::Bool},
                {"caveY", K::OptI32},
                {"caveScanLow", K::I32},
                {"caveScanHigh", K::I32}}}),
         nullptr,
         run_render_tile},
        {"tile_source_mtime", S, args({W, {{"tileX", K::I32}, {"tileY", K::I32}, {"zoom", K::I32}}}),
         run_tile_source_mtime, nullptr, Pool},
        {"delete_tile_cache", S, args({{{"worldDir", K::String}}}), run_delete_tile_cache, nullptr, Pool},
        {"clear_biome_tile_cache", S, args({{{"seedLow", K::I32}, {"seedHigh", K::I32}}}),
         run_clear_biome_tile_cache, nullptr, Pool},
        {"invalidate_tile_cache", S, args({{{"worldDir", K::String}}}), run_invalidate_tile_cache, nullptr, Pool},
        {"invalidate_mca_tiles", S, args({{{"worldDir", K::String}, {"regions", K::RegionPairs}}}),
         run_invalidate_mca_tiles, nullptr, Pool},
        {"invalidate_marker_cache", S,
         args({{{"worldDir", K::String}, {"dimension", K::String}, {"regions", K::RegionPairs}}}),
         run_invalidate_marker_cache},
        {"list_regions", S, args({W}), run_list_regions, nullptr, Pool},
        {"list_chunk_tickets", S, args({W}), run_list_chunk_tickets, nullptr, Pool},
        {"select_export_path", A, args({{{"defaultName", K::String}}}), run_select_export_path},
        {"export_world_map", A,
         args({W,
               {{"outputPath", K::String},
                {"hideWater", K::Bool},
                {"blocksPerPixel", K::F64},
                {"seedLow", K::I32},
                {"seedHigh", K::I32},
                {"mcVersion", K::I32},
                {"worldFlags", K::I32}}}),
         nullptr, run_export_world_map},
        {"cancel_export", S, {}, run_cancel_export},
        {"select_export_dir", A, args({{{"defaultPath", K::OptString}}}), run_select_export_dir},
        {"export_static_site", A,
         args({{{"params", K::Structured}}}), nullptr, run_export_static_site},
        {"cancel_static_export", S, {}, run_cancel_static_export},
        {"find_items_cmd", A,
         args({{{"worldDir", K::String},
                {"edition", K::String},
                {"query", K::FindQuery}}}),
         run_find_items_cmd},
        {"cancel_find_cmd", S, {}, run_cancel_find_cmd},
        {"get_mca_metrics", S, {}, run_get_mca_metrics},
        {"reset_mca_metrics", S, {}, run_reset_mca_metrics},
        {"watch_world", S, args({{{"levelDatPath", K::String}}}), run_watch_world, nullptr, Ordered},
        {"unwatch_world", S, {}, run_unwatch_world, nullptr, Ordered},
        {"zadidiva_setup_generator", A,
         args({{{"seedLow", K::I32},
                {"seedHigh", K::I32},
                {"mcVersion", K::I32},
                {"dimension", K::I32},
                {"flags", K::I32}}}),
         run_zadidiva_setup_generator},
        {"zadidiva_get_biomes", A,
         args({G, {{"x", K::I32}, {"z", K::I32}, {"width", K::I32}, {"height", K::I32}, {"scale", K::I32}}}),
         run_zadidiva_get_biomes, nullptr, Here, cost_zadidiva_get_biomes},
        {"zadidiva_get_biomes_at", A,
         args({G,
               {{"x", K::I32},
                {"z", K::I32},
                {"width", K::I32},
                {"height", K::I32},
                {"scale", K::I32},
                {"y", K::I32}}}),
         run_zadidiva_get_biomes_at, nullptr, Here, cost_zadidiva_get_biomes},
        {"zadidiva_find_all_structures", A,
         args({{{"seedLow", K::I32},
                {"seedHigh", K::I32},
                {"mcVersion", K::I32},
                {"dimension", K::String},
                {"worldFlags", K::I32},
                {"bx0", K::I32},
                {"bz0", K::I32},
                {"bx1", K::I32},
                {"bz1", K::I32},
                {"enabled", K::Strings},
                {"reqId", K::OptI64}}}),
         run_zadidiva_find_all_structures, nullptr, Here, cost_zadidiva_find_all_structures},
        {"clear_structure_cache", S, args({{{"seedLow", K::I32}, {"seedHigh", K::I32}}}),
         run_clear_structure_cache, nullptr, Pool},
        {"zadidiva_get_hover_biome", A, args({G, {{"x", K::I32}, {"z", K::I32}, {"mode", K::String}}}),
         run_zadidiva_get_hover_biome},
        {"zadidiva_get_biomes_along_line", A, args({G, {{"points", K::SamplePoints}}}),
         run_zadidiva_get_biomes_along_line},
        {"zadidiva_get_spawn", A, args({G}), run_zadidiva_get_spawn},
        {"zadidiva_get_height_region", A,
         args({G, {{"x", K::I32}, {"z", K::I32}, {"w", K::I32}, {"h", K::I32}}}), run_zadidiva_get_height_region,
         nullptr, Here, cost_zadidiva_get_height_region},
        {"zadidiva_generate_ore_features", A, args({G, {{"oreTypes", K::Ints}}, C, {{"reqId", K::U64}}}),
         run_zadidiva_generate_ore_features, nullptr, Here, cost_zadidiva_generate_ore_features},
        {"zadidiva_get_carved_columns", A, args({G, C, {{"reqId", K::U64}}}), run_zadidiva_get_carved_columns, nullptr,
         Here, cost_zadidiva_get_carved_columns},
        {"zadidiva_get_ore_vein_columns", A, args({G, C, {{"reqId", K::U64}}}), run_zadidiva_get_ore_vein_columns,
         nullptr, Here, cost_zadidiva_get_ore_vein_columns},
        {"zadidiva_get_ore_vein_column_at", A, args({G, {{"bx", K::I32}, {"bz", K::I32}}}),
         run_zadidiva_get_ore_vein_column_at},
        {"zadidiva_cancel_request", S, args({{{"reqId", K::U64}}}), run_zadidiva_cancel_request},
        {"zadidiva_get_structure_loot", A,
         args({G, {{"structType", K::I32}, {"posX", K::I32}, {"posZ", K::I32}}}), run_zadidiva_get_structure_loot},
        {"zadidiva_get_structure_chests", A,
         args({G, {{"structType", K::I32}, {"posX", K::I32}, {"posZ", K::I32}}}),
         run_zadidiva_get_structure_chests},
        {"zadidiva_get_end_gateway_links", A, args({G}), run_zadidiva_get_end_gateway_links},
    };
}

}  // namespace

// The function-local static is built once, even when several threads make the first call (C++11
// static initialization). Every later call returns the same vector, so pointers from find_command
// stay valid.
const std::vector<CommandDef>& command_table() {
    static const std::vector<CommandDef> table = build_table();
    return table;
}

// Linear scan by exact name: if a name repeated, the first entry would win, and an unknown name
// gives null.
const CommandDef* find_command(std::string_view name) {
    for (const CommandDef& def : command_table()) {
        if (def.name == name) return &def;
    }
    return nullptr;
}

}  // namespace qm

namespace qm {

HeavyTicket heavy_ticket(const CommandDef& def, const BoundArgs& args, const WorkCost& cost,
                         const Responder& respond) {
    // Copies the estimate's byte counts and the request's client. A request token of zero leaves
    // abandoned unset, so the ticket then carries no cancellation check.
    HeavyTicket ticket;
    ticket.bytes = cost.bytes;
    ticket.answer_bytes = cost.answer_bytes;
    ticket.client = args.client();
    const uint64_t token = args.request_token();
    // The check captures the token by value rather than args, so it stays valid after this call
    // returns and asks request_cancelled each time it runs.
    if (token != 0) ticket.abandoned = [token] { return request_cancelled(token); };
    // Commands that take a request id answer their own cancel (their empty answer) before any work.
    for (const ArgSpec& spec : def.args) {
        if (spec.key == "reqId") ticket.work_answers_cancel = true;
    }
    // Given a refusal, it answers that text as the error. Given none, the request was cancelled
    // before it ran: end_request is called first, then an error naming the command goes out. name
    // is copied so the closure does not refer to def, and the captured Responder shares the
    // caller's channel.
    ticket.dropped = [token, respond, name = std::string(def.name)](std::optional<std::string> refusal) {
        if (refusal) return respond(Reply::error(std::move(*refusal)));
        end_request(token);  // the cancel is spent
        respond(Reply::error(name + " was cancelled before it started"));
    };
    return ticket;
}

}  // namespace qm
