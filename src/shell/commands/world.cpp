// Bodies of the world-information commands: the world summary, saved worlds, region lists,
// chunk tickets, inhabited times, local difficulty and the block at a position.
#include "bedrock/bedrock_commands.h"
#include "shell/app_state.h"
#include "shell/commands/commands.h"
#include "world/saved_worlds.h"
#include "world/world_commands.h"

namespace qm {

namespace {

// The Bedrock side of the world commands, answered from the open database of the managed cache.
BedrockBranches open_database(CommandContext& c) { return bedrock_branches(c.state.db_cache); }

}  // namespace

// The Bedrock side is read from the cache's open database, and the reader's error text is answered
// unchanged.
Reply run_read_level_dat(CommandContext& c, const BoundArgs& a) {
    auto info = read_level_dat_command(a.str("path"), open_database(c));
    return info ? Reply::value(std::move(info.value())) : Reply::error(info.error());
}

// Uses the level.dat path given at launch, not an argument, so the answer depends only on how the
// program was started.
Reply run_get_auto_load_data(CommandContext& c, const BoundArgs&) {
    auto auto_load = get_auto_load_data_command(c.launch.level_dat, open_database(c));
    return auto_load ? Reply::value(std::move(auto_load.value())) : Reply::error(auto_load.error());
}

// The folders searched come from the environment, and the list is answered without an error path.
Reply run_list_saves_worlds(CommandContext&, const BoundArgs&) {
    return Reply::value(list_saves_worlds(saves_folders_from_environment()));
}

// Like the summary, the Bedrock regions come from the cached open database, and a failure answers
// the command's error text.
Reply run_list_regions(CommandContext& c, const BoundArgs& a) {
    auto regions = list_regions_command(a.str("worldDir"), a.str("edition"), a.str("dimension"), open_database(c));
    if (!regions) return Reply::error(regions.error());
    return Reply::value(std::move(regions.value()));
}

// This command gets no database and has no error path, so Java and Bedrock alike go through the
// same call.
Reply run_list_chunk_tickets(CommandContext&, const BoundArgs& a) {
    return Reply::value(list_chunk_tickets_command(a.str("worldDir"), a.str("edition"), a.str("dimension")));
}

// Any failure inside the lambda answers an empty array instead of an error.
Reply run_get_inhabited_times(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json::array(), [&] {
        return get_inhabited_times_command(a.str("worldDir"), a.str("dimension"), a.i32("cx0"), a.i32("cz0"),
                                           a.i32("cx1"), a.i32("cz1"));
    });
}

// Same chunk rectangle as the inhabited times, plus the game difficulty and a 64-bit world time
// that the computation needs.
Reply run_get_local_difficulties(CommandContext&, const BoundArgs& a) {
    return reply_or_empty(Json::array(), [&] {
        return get_local_difficulties_command(a.str("worldDir"), a.str("dimension"), a.i32("cx0"), a.i32("cz0"),
                                              a.i32("cx1"), a.i32("cz1"), a.i32("gameDifficulty"),
                                              a.i64("worldTime"));
    });
}

// Two failure paths: an error reported by get_block_at_command is answered as an error, while
// anything else that keeps the lambda from finishing answers null. caveY, gameDifficulty and
// worldTime are optional and are passed through as given.
Reply run_get_block_at(CommandContext& c, const BoundArgs& a) {
    return reply_or_empty(Json(nullptr), [&] {
        auto answer = get_block_at_command(a.str("worldDir"), a.str("edition"), a.str("dimension"), a.flag("hideWater"),
                                           a.opt_i32("caveY"), a.i32("caveScanLow"), a.i32("caveScanHigh"),
                                           a.i32("blockX"), a.i32("blockZ"), a.opt_i32("gameDifficulty"),
                                           a.opt_i64("worldTime"), open_database(c));
        if (!answer) return Reply::error(answer.error());  // a damaged Bedrock database says so
        return Reply::value(std::move(answer).value());
    });
}

}  // namespace qm
