// Bodies of watch_world and unwatch_world: the one world watch of the managed state, which
// sends its events to every page.
#include <mutex>

#include "bedrock/bedrock_commands.h"
#include "render/tile_trace.h"
#include "shell/app_state.h"
#include "shell/commands/commands.h"
#include "shell/events.h"
#include "world/world_commands.h"

namespace qm {

namespace {

// What a world watch started by a command uses: events go to every page, the summary comes
// from the level.dat readers of both editions, trace lines go to the tile trace log.
WatchEnv command_watch_env(CommandContext& c) {
    WatchEnv env;
    EventHub* events = &c.events;  // lives as long as the process
    env.emit = [events](const std::string& name, const Json& payload) { events->emit(name, payload); };
    // The summary is read from the file alone, without the world's database.
    env.read_summary = [](const std::string& path) -> Result<Json> {
        auto info = read_level_dat_command(path, bedrock_level_file_branches());
        if (!info) return Error{info.error()};
        return std::move(info).value();
    };
    env.trace = [](const std::string& line) { tile_trace(line); };
    // A Bedrock database change is reported once the program reads the changed database.
    read_bedrock_worlds_through(env, c.state.db_cache);  // the cache lives as long as the process
    return env;
}

}  // namespace

Reply run_watch_world(CommandContext& c, const BoundArgs& a) {
    const WatchLock held(c.state.watch.mutex);
    auto status = watch_world(c.state.watch, held, a.str("levelDatPath"), command_watch_env(c));
    if (!status) return Reply::error(status.error());
    return Reply::value(Json(nullptr));
}

Reply run_unwatch_world(CommandContext& c, const BoundArgs&) {
    const WatchLock held(c.state.watch.mutex);
    unwatch_world(c.state.watch, held, command_watch_env(c));
    return Reply::value(Json(nullptr));
}

}  // namespace qm
