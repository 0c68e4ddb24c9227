// The world watch: follows what the game writes into the open world and reports it as
// events for the page. A change of level.dat (or of a Java world's player files) sends the
// re-read world summary as "seed:changed" (or the reader's error as "seed:error"); a changed
// Java region file sends "region:changed" with its dimension and region, at once for the
// first change and then at most once per 20 seconds per region; a change in a Bedrock
// world's database sends "region:changed" for every dimension ("*", no regions) once the
// program reads the changed database (it reads it afresh once its files have settled, or
// have kept changing for a while; bedrock/db_cache.h): at once when it already does, else from
// the watch's flush thread. Changes that come meanwhile are reported with it, so the page's
// last report of a change always comes after the database holding it is open; each database
// read is reported once (a batch of changes that the database reported last already holds
// reports nothing). The flush thread asks for the database to be read afresh every flush
// period, whether or not a change waits, so that a change is seen, and the time its files
// take to settle is counted, from soon after it was made.
// A watch that has been stopped or replaced reports nothing more: once stop_world_watch (and so
// watch_world) has returned, no event of the old watch is sent, even by a handler that was
// already reading when the stop came. Events and command replies reach a page in the order they
// were sent, so the page knows that whatever comes after its watch_world answer is of that world.
// Every report names its world: "seed:changed" is the world summary, "seed:error" is
// {"message": the error text}, "region:changed" is {"dimension", "regions"}, and each object ends
// with "levelDatPath", the level.dat path as watch_world was given it.
// There is one watch per program, whichever page (or other client) asked for it; every change
// of it is told to every page as "watch:changed" {"levelDatPath": the path as given, or null
// when nothing is watched}, sent by watch_world (also when it failed after the old watch
// stopped: the partial watch's path, or null) and by unwatch_world when it ended a watch, in the
// order the watches were made. A page whose world was watched learns from it that another
// world's watch took its place.
// When the watched world folder is gone (deleted, moved away, or another folder put in its
// place), whichever handler first sees it sends "seed:error" with "The world folder FOLDER no
// longer exists" (FOLDER: the folder of the level.dat path as watch_world was given it) once, and
// the watch reports nothing more.
// Thread-safety: watch_world and stop_world_watch take a lock of the WatchState's own mutex from
// their caller (checked in debug builds); handlers run on the watchers' threads and the flush
// thread, guarded by RegionHolds' two mutexes (hold_mutex first) or BedrockDbChange's mutex.
#pragma once

#include <atomic>
#include <chrono>
#include <compare>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bedrock/db_cache.h"
#include "common/json.h"
#include "common/result.h"
#include "shell/file_watcher.h"

namespace qm {

// Reads a level.dat of either edition into the world summary JSON (the answer of
// read_level_dat), without opening the world's database.
using LevelSummaryReader = std::function<Result<Json>(const std::string& level_dat_path)>;

// What a watch needs from the rest of the program.
struct WatchEnv {
    std::function<void(const std::string& event, const Json& payload)> emit;
    LevelSummaryReader read_summary;
    std::function<void(const std::string& line)> trace;  // the tile trace log
    // Bedrock worlds: whether the database the program reads for the world folder is now what
    // its db folder holds, reading a changed one afresh when its files have settled, and which
    // database it reads then (BedrockDbCache::read_afresh); called on the watch's threads. None:
    // every change counts as read at once.
    std::function<BedrockDbFreshness(const std::string& world_dir)> bedrock_read_afresh;
    // Which database the program reads for the world folder now, 0 when none
    // (BedrockDbCache::open_db); asked once as the watch begins.
    std::function<std::uint64_t(const std::string& world_dir)> bedrock_open_db;
    std::shared_ptr<const WatchClock> clock = steady_watch_clock();
    // false: no threads run; tests step the watchers and the flush passes themselves.
    bool threads = true;
    std::chrono::milliseconds level_delay{500};
    std::chrono::milliseconds world_delay{5000};
    std::chrono::milliseconds flush_period{500};
};

// Lets a watch's environment ask `cache` (which must outlive the watch) about Bedrock worlds.
void read_bedrock_worlds_through(WatchEnv& env, const BedrockDbCache& cache);

// One region of one dimension.
struct RegionChangeKey {
    std::string dimension;
    int32_t x = 0;
    int32_t z = 0;
    auto operator<=>(const RegionChangeKey&) const = default;
};

// The hold state of a Java watch, shared by its region handler and its flush thread.
struct RegionHolds {
    std::mutex hold_mutex;  // always taken first
    std::map<RegionChangeKey, WatchTime> hold_until;
    std::mutex held_mutex;
    std::set<RegionChangeKey> held_regions;
};

constexpr std::chrono::seconds kRegionHold{20};

// The change of a Bedrock watch's database that waits to be reported until the program reads
// the changed database; shared by the database handler and the flush thread of that watch. A
// read of the database is reported once: a batch whose changes the database reported last
// already holds (read afresh before the batch came) reports nothing.
struct BedrockDbChange {
    explicit BedrockDbChange(std::string dir) : world_dir(std::move(dir)) {}
    const std::string world_dir;  // the level.dat path's folder as given
    std::mutex mutex;             // guards the members below; held while the database is looked at
    bool waiting = false;
    // The database of the last report, or the one the program read when the watch began
    // (BedrockDb::id; 0: none open).
    std::uint64_t reported_db = 0;
};

// The watched world folder: the folder as spelled and which folder it was when the watch began.
struct WatchedWorld {
    WatchedWorld(std::string level_dat_as_given, std::string folder_as_given, const std::filesystem::path& folder);
    std::string level_dat_path;  // as given to watch_world; every report carries it
    std::string folder;          // the level.dat path's folder as given
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool found = false;  // the folder could be looked at when the watch began
    std::atomic<bool> gone{false};
    // Held while a handler sends an event and while the watch ends: once `ended` is set, the
    // watch's handlers send nothing.
    mutable std::mutex report_mutex;
    bool ended = false;
};

// Ends the reports of a watch: returns once no handler of it sends an event any more.
void end_reports(WatchedWorld& world);

// Whether the watched folder is gone: nothing at its path, a part of the path is not a folder,
// or another folder stands there now (one stat). The first call that finds it so sends the
// "seed:error" (once for the watch); afterwards it answers true without looking. A missing
// level.dat in a folder that is still there is not gone: the game replaces level.dat by
// renaming when it saves.
bool watched_world_gone(const WatchEnv& env, WatchedWorld& world);

// The flush thread's stop signal.
struct FlushSignal {
    std::atomic<bool> running{true};
    std::mutex mutex;
    std::condition_variable wake;
};

// The current watch; all empty when no world is watched.
struct WatchState {
    std::mutex mutex;  // guards the members below; its users take it
    std::unique_ptr<DebouncedWatcher> level_debouncer;
    std::unique_ptr<DebouncedWatcher> world_debouncer;
    std::shared_ptr<FlushSignal> flush_running;
    std::optional<std::thread> flush_thread;
    // The hold state of the current Java watch, or the waiting change of the current Bedrock
    // watch (kept for stepping the flush in tests).
    std::shared_ptr<RegionHolds> holds;
    std::shared_ptr<BedrockDbChange> bedrock_change;
    // The folder of the current watch.
    std::shared_ptr<WatchedWorld> world;

    WatchState() = default;
    WatchState(const WatchState&) = delete;
    WatchState& operator=(const WatchState&) = delete;
    ~WatchState();
};

using WatchLock = std::unique_lock<std::mutex>;

// Replaces the current watch by a watch of the world of `level_dat_path`; `held` locks
// `state.mutex`. Fails with "level.dat has no parent", when the path does not name a file
// called level.dat, or with the watcher's error text.
Status watch_world(WatchState& state, const WatchLock& held, const std::string& level_dat_path, const WatchEnv& env);

// Ends the current watch; nothing more is reported. `held` locks `state.mutex`.
void stop_world_watch(WatchState& state, const WatchLock& held);

// Ends the current watch, as stop_world_watch, and tells the pages ("watch:changed" with null)
// when there was one.
void unwatch_world(WatchState& state, const WatchLock& held, const WatchEnv& env);

// The region a changed path belongs to, by the region path rule; none when it is not a region file.
std::optional<RegionChangeKey> region_of_path(const std::filesystem::path& world_dir,
                                              const std::filesystem::path& path);

// The handlers, called by the debounced watchers, and one pass of the flush thread. With a
// watched world, every batch first asks watched_world_gone and, once it is gone, reports nothing
// (the flush pass only looks at the flag).
void on_region_files_changed(const WatchEnv& env, const std::filesystem::path& world_dir, RegionHolds& holds,
                             const WatchBatch& batch, WatchTime now, WatchedWorld* world = nullptr);
void flush_settled_regions(const WatchEnv& env, RegionHolds& holds, WatchTime now,
                           const WatchedWorld* world = nullptr);
void on_level_dat_changed(const WatchEnv& env, const std::string& level_dat_path, const WatchBatch& batch,
                          WatchedWorld* world = nullptr);
// Without `change` every batch is reported at once.
void on_bedrock_db_changed(const WatchEnv& env, const WatchBatch& batch, WatchedWorld* world = nullptr,
                           BedrockDbChange* change = nullptr);
// One pass of a Bedrock watch's flush thread: asks for the world's database to be read afresh
// whether or not a change waits (so that a change is seen, and its settle time counted, from
// soon after it was made; also once the world is gone, which lets the program close it), and
// reports the waiting change once the program reads the changed database.
void flush_bedrock_db_change(const WatchEnv& env, BedrockDbChange& change, const WatchedWorld* world = nullptr);

// {"message": text}, the "seed:error" payload before the watch names its world.
Json seed_error_payload(const std::string& message);

// {"dimension":..., "regions":[[x,z],...]}
Json region_changed_payload(const std::string& dimension, const std::vector<std::pair<int32_t, int32_t>>& regions);

}  // namespace qm
