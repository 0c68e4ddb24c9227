/*
 * Watches one world at a time and reports its changes to pages as events. watch_world checks the
 * path, stops any previous watch under WatchLock, and start_world_watch installs two debounced
 * watchers: one on level.dat (plus Java player-data folders) that re-reads the world summary, and
 * one on region files (Java) or the db folder (Bedrock). Java region changes pass through
 * RegionHolds: a reported region is held for kRegionHold, further changes wait, and a periodic
 * flush pass sends the settled ones. A Bedrock change becomes a whole-world refresh once the
 * program reads a database not reported yet. Every watch event goes through emit, which tags it
 * with the watch's level.dat and falls silent once end_reports has run.
 */
#include "shell/world_watch.h"

#include <sys/stat.h>

#include <cassert>
#include <cerrno>

#include "common/decimal.h"
#include "common/dimension.h"
#include "common/utf8.h"
#include "world/edition.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

using RegionList = std::vector<std::pair<int32_t, int32_t>>;

// "[(0, -1), (2, 3)]"
std::string regions_text(const RegionList& regions) {
    std::string out = "[";
    for (size_t i = 0; i < regions.size(); ++i) {
        // A separator goes before every element but the first; an empty list gives "[]".
        if (i) out += ", ";
        out += '(';
        out += std::to_string(regions[i].first);
        out += ", ";
        out += std::to_string(regions[i].second);
        out += ')';
    }
    return out + "]";
}

// Does nothing when the environment has no trace function.
void trace(const WatchEnv& env, const std::string& line) {
    if (env.trace) env.trace(line);
}

// Sends an event of the watch of `world` (none: a handler called on its own, in tests), unless
// that watch has ended. The payload names the watch's level.dat, so that a page tells the reports
// of its world from those of another page's.
void emit(const WatchEnv& env, const WatchedWorld* world, const std::string& name, const Json& payload) {
    // report_mutex stays locked across env.emit, so end_reports waits for an emit under way, and
    // nothing is sent once it returns. Non-object payloads are sent untagged. Exceptions are
    // swallowed so a watcher or flush thread is not ended by a failing sink.
    if (!env.emit) return;
    std::unique_lock<std::mutex> lock;
    if (world) {
        lock = std::unique_lock(world->report_mutex);
        if (world->ended) return;
    }
    try {
        if (world && payload.is_object()) {
            Json named = payload;
            named["levelDatPath"] = world->level_dat_path;
            env.emit(name, named);
        } else {
            env.emit(name, payload);
        }
    } catch (...) {
        // A failed emit is ignored.
    }
}

// Tells every page which level.dat the program watches now (null: none).
void emit_watch_changed(const WatchEnv& env, const WatchState& state) {
    // Not tied to any watch, so it is never silenced by `ended`. After a stop, state.world is
    // empty and the payload's levelDatPath is null.
    if (!env.emit) return;
    Json payload = Json::object();
    payload["levelDatPath"] = state.world ? Json(state.world->level_dat_path) : Json(nullptr);
    try {
        env.emit("watch:changed", payload);
    } catch (...) {
        // A failed emit is ignored.
    }
}

// Valid Unicode text: sanitising changes nothing.
bool valid_utf8(const std::string& s) { return sanitize_utf8(s) == s; }

// The error_code overload makes a missing or unreadable path count as not a directory instead of
// throwing.
bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

}  // namespace

// Records the folder's device and inode at the start of the watch, so a different folder later
// created at the same path counts as gone. If stat fails, `found` stays false, and only the
// folder's absence can mark it gone.
WatchedWorld::WatchedWorld(std::string level_dat_as_given, std::string folder_as_given, const fs::path& path)
    : level_dat_path(std::move(level_dat_as_given)), folder(std::move(folder_as_given)) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        device = static_cast<std::uint64_t>(st.st_dev);
        inode = static_cast<std::uint64_t>(st.st_ino);
        found = true;
    }
}

// `gone` is sticky. A stat failing with ENOENT or ENOTDIR means gone, while other errors such as
// EACCES do not. A changed device or inode also means gone. exchange makes the seed:error go out
// once even when the level and world handlers race.
bool watched_world_gone(const WatchEnv& env, WatchedWorld& world) {
    if (world.gone.load()) return true;
    struct stat st {};
    bool gone = false;
    if (::stat(world.folder.c_str(), &st) != 0) {
        gone = errno == ENOENT || errno == ENOTDIR;
    } else if (world.found) {
        gone = static_cast<std::uint64_t>(st.st_dev) != world.device || static_cast<std::uint64_t>(st.st_ino) != world.inode;
    }
    if (!gone) return false;
    if (!world.gone.exchange(true)) emit(env, &world, "seed:error", seed_error_payload("The world folder " + world.folder + " no longer exists"));
    return true;
}

// Gives {"message": message}.
Json seed_error_payload(const std::string& message) {
    Json out = Json::object();
    out["message"] = message;
    return out;
}

// For example, ("overworld", {(0, -1)}) gives {"dimension":"overworld","regions":[[0,-1]]}.
// Callers use dimension "*" with no regions to ask for a whole-world refresh.
Json region_changed_payload(const std::string& dimension, const RegionList& regions) {
    Json out = Json::object();
    out["dimension"] = dimension;
    Json list = Json::array();
    for (const auto& [x, z] : regions) list.push_back(Json::array({x, z}));
    out["regions"] = std::move(list);
    return out;
}

// Takes world_dir/region/r.3.-4.mca, keyed as overworld at (3, -4). The name needs an "mca"
// extension after a non-leading dot, a parent folder named "region" that exists, and an existing
// dimension folder above that. A dimension folder that dimension_of_folder does not know keeps its
// own name. The stem is split on dots and needs "r" then two 32-bit decimals; later pieces are
// ignored. The comparison with world_dir is by path text, so batch paths must share its form.
std::optional<RegionChangeKey> region_of_path(const fs::path& world_dir, const fs::path& path) {
    const fs::path name = path.filename();
    if (name.empty() || name == "..") return std::nullopt;
    const std::string n = name.string();
    const size_t dot = n.rfind('.');
    if (dot == std::string::npos || dot == 0 || n.substr(dot + 1) != "mca") return std::nullopt;
    const fs::path region_dir = path.parent_path();
    if (region_dir.filename() != "region" || !is_dir(region_dir)) return std::nullopt;
    const fs::path dim_dir = region_dir.parent_path();
    if (dim_dir.empty() || !is_dir(dim_dir)) return std::nullopt;

    std::string dimension;
    if (dim_dir == world_dir) {
        dimension = "overworld";
    } else {
        const std::string d = dim_dir.filename().string();
        if (d.empty() || !valid_utf8(d)) return std::nullopt;
        if (auto known = dimension_of_folder(d)) dimension = dimension_name(*known);
        else dimension = d;
    }

    const std::string stem = n.substr(0, dot);
    if (!valid_utf8(stem)) return std::nullopt;
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t p = stem.find('.', start);
        pieces.push_back(stem.substr(start, p == std::string::npos ? std::string::npos : p - start));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    if (pieces.size() < 3 || pieces[0] != "r") return std::nullopt;
    auto x = parse_decimal_i32(pieces[1]);
    auto z = parse_decimal_i32(pieces[2]);
    if (!x || !z) return std::nullopt;
    return RegionChangeKey{dimension, *x, *z};
}

// A gone world or an erroring batch stops here; an error drops the batch's paths. A region outside
// any hold is emitted at once, with its hold set to now plus kRegionHold. A change within the hold
// only marks it held for flush_settled_regions. Immediate regions go out as one event per
// dimension, ordered by name. An overflow then adds a whole-world refresh.
void on_region_files_changed(const WatchEnv& env, const fs::path& world_dir, RegionHolds& holds,
                             const WatchBatch& batch, WatchTime now, WatchedWorld* world) {
    if (world && watched_world_gone(env, *world)) return;
    if (batch.error) {
        trace(env, "region watcher error (events may be dropped): " + *batch.error);
        return;
    }
    // Merged before any lock is taken: a region counts once per batch.
    std::set<RegionChangeKey> changed;
    for (const auto& p : batch.paths) {
        if (auto key = region_of_path(world_dir, p)) changed.insert(*key);
    }
    std::map<std::string, RegionList> immediate;
    {
        // Same lock order as flush_settled_regions, hold_mutex then held_mutex; keeping one order
        // across both avoids a deadlock between the watcher and flush threads.
        std::lock_guard hold_lock(holds.hold_mutex);
        std::lock_guard held_lock(holds.held_mutex);
        for (const auto& key : changed) {
            auto it = holds.hold_until.find(key);
            if (it != holds.hold_until.end() && now < it->second) {
                holds.held_regions.insert(key);
            } else {
                holds.hold_until[key] = now + kRegionHold;
                immediate[key.dimension].emplace_back(key.x, key.z);
            }
        }
    }
    for (const auto& [dimension, regions] : immediate) {
        trace(env, "region:changed dim=" + dimension + " regions=" + regions_text(regions));
        emit(env, world, "region:changed", region_changed_payload(dimension, regions));
    }
    if (batch.overflow) {
        // Changes were lost: the page refreshes the whole world.
        trace(env, "region watcher overflow (events were dropped): refreshing the whole world");
        emit(env, world, "region:changed", region_changed_payload("*", {}));
    }
}

// Checks only the sticky `gone` flag, so this pass never stats the folder or sends seed:error. A
// held region whose hold has expired is emitted and held again for kRegionHold. A quiet region's
// hold entry is erased a full kRegionHold after its hold ends, so with a hold set at t to t+H, the
// entry goes at the first pass at or after t+2H.
void flush_settled_regions(const WatchEnv& env, RegionHolds& holds, WatchTime now, const WatchedWorld* world) {
    if (world && world->gone.load()) return;
    std::map<std::string, RegionList> settled;
    {
        std::lock_guard hold_lock(holds.hold_mutex);
        std::lock_guard held_lock(holds.held_mutex);
        for (auto it = holds.held_regions.begin(); it != holds.held_regions.end();) {
            auto h = holds.hold_until.find(*it);
            if (h != holds.hold_until.end() && now < h->second) {
                ++it;
                continue;
            }
            holds.hold_until[*it] = now + kRegionHold;
            settled[it->dimension].emplace_back(it->x, it->z);
            it = holds.held_regions.erase(it);
        }
        for (auto it = holds.hold_until.begin(); it != holds.hold_until.end();) {
            if (!holds.held_regions.count(it->first) && now >= it->second + kRegionHold) it = holds.hold_until.erase(it);
            else ++it;
        }
    }
    for (const auto& [dimension, regions] : settled) {
        trace(env, "region:changed (settled) dim=" + dimension + " regions=" + regions_text(regions));
        emit(env, world, "region:changed", region_changed_payload(dimension, regions));
    }
}

// Batch errors are ignored silently, and nothing is read when the environment has no summary
// reader. A successful read is sent as seed:changed; a failure is sent as seed:error carrying the
// read's error text.
void on_level_dat_changed(const WatchEnv& env, const std::string& level_dat_path, const WatchBatch& batch,
                          WatchedWorld* world) {
    if (world && watched_world_gone(env, *world)) return;
    if (batch.error) return;
    if (!env.read_summary) return;
    Result<Json> info = env.read_summary(level_dat_path);
    if (info) emit(env, world, "seed:changed", info.value());
    else emit(env, world, "seed:error", seed_error_payload(info.error()));
}

namespace {

// Asks for the world's database to be read afresh, and reports the waiting change of `change`
// when the program now reads a database that has not been reported yet.
void look_at_bedrock_db(const WatchEnv& env, BedrockDbChange& change, const WatchedWorld* world) {
    {
        // Asks for a fresh read on every call, even with nothing waiting. While the database is
        // settling, the change stays waiting for the flush pass to try again. A db of 0 counts as
        // no open database, so it never matches reported_db and is always reported. The emit
        // happens after the change's lock is released.
        std::lock_guard lock(change.mutex);
        const BedrockDbFreshness now = env.bedrock_read_afresh(change.world_dir);
        if (!change.waiting || now.settling) return;
        if (world && world->gone.load()) return;
        change.waiting = false;
        // The database reported last already holds the change: it was read afresh, and
        // reported, before this batch came. A world that is not open is reported each time.
        if (now.db != 0 && now.db == change.reported_db) return;
        change.reported_db = now.db;
    }
    emit(env, world, "region:changed", region_changed_payload("*", {}));
}

}  // namespace

// Without a change record or a fresh-read function, every batch becomes a whole-world refresh.
// Otherwise the batch marks a change as waiting, and look_at_bedrock_db decides whether to report
// it.
void on_bedrock_db_changed(const WatchEnv& env, const WatchBatch& batch, WatchedWorld* world, BedrockDbChange* change) {
    if (world && watched_world_gone(env, *world)) return;
    if (batch.error) return;
    if (!change || !env.bedrock_read_afresh) {
        emit(env, world, "region:changed", region_changed_payload("*", {}));
        return;
    }
    {
        std::lock_guard lock(change->mutex);
        change->waiting = true;
    }
    look_at_bedrock_db(env, *change, world);
}

// The periodic retry for a change that was still settling when its batch came.
void flush_bedrock_db_change(const WatchEnv& env, BedrockDbChange& change, const WatchedWorld* world) {
    if (!env.bedrock_read_afresh) return;
    look_at_bedrock_db(env, change, world);
}

// The functions keep a raw pointer to `cache`, so the cache must outlive this env and every copy
// of it the watch handlers capture.
void read_bedrock_worlds_through(WatchEnv& env, const BedrockDbCache& cache) {
    const BedrockDbCache* c = &cache;
    env.bedrock_read_afresh = [c](const std::string& world_dir) { return c->read_afresh(world_dir); };
    env.bedrock_open_db = [c](const std::string& world_dir) { return c->open_db(world_dir); };
}

// Taking report_mutex waits out any emit of this watch already under way.
void end_reports(WatchedWorld& world) {
    std::lock_guard lock(world.report_mutex);
    world.ended = true;
}

// Reports end first, then the watchers go. The flush thread is woken by clearing `running` under
// its mutex and notifying, and it is joined before the holds, the Bedrock change and the world
// record are dropped.
void stop_world_watch(WatchState& state, [[maybe_unused]] const WatchLock& held) {
    assert(held.owns_lock() && held.mutex() == &state.mutex);
    // First, so that a handler already under way (the watchers are released without waiting for
    // their threads) sends nothing after the stop.
    if (state.world) end_reports(*state.world);
    state.level_debouncer.reset();
    state.world_debouncer.reset();
    if (auto signal = std::move(state.flush_running)) {
        {
            std::lock_guard lock(signal->mutex);
            signal->running = false;
        }
        signal->wake.notify_all();
    }
    state.flush_running.reset();
    if (state.flush_thread) {
        if (state.flush_thread->joinable()) state.flush_thread->join();
        state.flush_thread.reset();
    }
    state.holds.reset();
    state.bedrock_change.reset();
    state.world.reset();
}

// Takes its own lock on `mutex`, so the state must not be destroyed while any caller still holds
// it.
WatchState::~WatchState() { stop_world_watch(*this, WatchLock(mutex)); }

// watch:changed is sent only if something was watched, so a second unwatch sends nothing; its
// payload is null because the stop cleared the world.
void unwatch_world(WatchState& state, const WatchLock& held, const WatchEnv& env) {
    const bool watching = state.world || state.level_debouncer || state.world_debouncer;
    stop_world_watch(state, held);
    if (watching) emit_watch_changed(env, state);
}

namespace {

// Installs the watch's flush signal and, with threads, the flush thread, which runs `pass`
// every flush period until the watch stops.
void start_flush_thread(WatchState& state, const WatchEnv& env, std::function<void()> pass) {
    // The signal is installed even without threads, but only with env.threads does a thread run.
    // wait_for with a predicate wakes at once when `running` was cleared before the wait began.
    // `pass` runs outside the signal's mutex.
    auto signal = std::make_shared<FlushSignal>();
    state.flush_running = signal;
    if (!env.threads) return;
    state.flush_thread.emplace([period = env.flush_period, signal, pass = std::move(pass)] {
        for (;;) {
            {
                std::unique_lock lock(signal->mutex);
                signal->wake.wait_for(lock, period, [&] { return !signal->running.load(); });
            }
            if (!signal->running) return;
            pass();
        }
    });
}

// The watch of a world once the one before has stopped; what it leaves installed on a failure
// is the partial watch.
Status start_world_watch(WatchState& state, const std::string& level_dat_path, const WatchEnv& env) {
    // The handlers capture `shared`, a copy of the environment, so they do not depend on the
    // caller's env. state.world is set once level.dat is watched, so a later failure leaves a
    // partial watch. For Java, missing or unwatchable player-data folders are skipped.
    const fs::path level_dat(level_dat_path);
    const fs::path world_dir = level_dat.parent_path();
    const bool bedrock = is_bedrock_world(world_dir);
    const WatchEnv shared = env;
    auto watched = std::make_shared<WatchedWorld>(level_dat_path, world_dir.string(), world_dir);

    auto level = DebouncedWatcher::create(
        env.level_delay,
        [shared, level_dat_path, watched](const WatchBatch& b) {
            on_level_dat_changed(shared, level_dat_path, b, watched.get());
        },
        env.clock, env.threads);
    if (!level) return fail(level.error());
    if (auto s = level.value()->watch(level_dat, false); !s) return fail(s.error());
    if (!bedrock) {
        for (const fs::path& players : {world_dir / "playerdata", world_dir / "players" / "data"}) {
            if (is_dir(players)) (void)level.value()->watch(players, false);
        }
    }
    state.level_debouncer = std::move(level.value());
    state.world = watched;

    if (bedrock) {
        auto change = std::make_shared<BedrockDbChange>(world_dir.string());
        // Starts from the database open now, so a later fresh read of that same database is not
        // reported again.
        if (env.bedrock_open_db) change->reported_db = env.bedrock_open_db(change->world_dir);
        auto world = DebouncedWatcher::create(
            env.world_delay,
            [shared, watched, change](const WatchBatch& b) { on_bedrock_db_changed(shared, b, watched.get(), change.get()); },
            env.clock, env.threads);
        if (!world) return fail(world.error());
        // The db folder is watched only if it exists, and not recursively; its absence is not a
        // failure.
        if (is_dir(world_dir / "db")) (void)world.value()->watch(world_dir / "db", false);
        state.world_debouncer = std::move(world.value());
        state.bedrock_change = change;
        if (env.bedrock_read_afresh) {
            start_flush_thread(state, shared, [shared, change, watched] { flush_bedrock_db_change(shared, *change, watched.get()); });
        }
        return ok_status();
    }

    auto holds = std::make_shared<RegionHolds>();
    auto world = DebouncedWatcher::create(
        env.world_delay,
        [shared, world_dir, holds, watched](const WatchBatch& b) {
            on_region_files_changed(shared, world_dir, *holds, b, shared.clock->now(), watched.get());
        },
        env.clock, env.threads);
    if (!world) return fail(world.error());
    // The whole world folder is watched recursively; region_of_path then drops paths that are not
    // region files.
    if (auto s = world.value()->watch(world_dir, true); !s) return fail(s.error());
    state.world_debouncer = std::move(world.value());
    state.holds = holds;

    start_flush_thread(state, shared,
                       [shared, holds, watched] { flush_settled_regions(shared, *holds, shared.clock->now(), watched.get()); });
    return ok_status();
}

}  // namespace

// The path is checked before the current watch stops, so a rejected path leaves that watch
// running. For example, a bare "level.dat" has no parent and fails. After a start, watch:changed
// goes out even on failure, naming the partial watch's level.dat if one was installed, else null.
Status watch_world(WatchState& state, const WatchLock& held, const std::string& level_dat_path, const WatchEnv& env) {
    assert(held.owns_lock() && held.mutex() == &state.mutex);
    const fs::path level_dat(level_dat_path);
    const fs::path world_dir = level_dat.parent_path();
    if (world_dir.empty() || level_dat == level_dat.root_path()) return fail("level.dat has no parent");
    // Only a world's level.dat is watched: any other file would make the watch read and
    // report a file that is not a world summary.
    if (level_dat.filename() != "level.dat") return fail("watch_world expects the path of a level.dat, got " + level_dat_path);

    stop_world_watch(state, held);
    Status started = start_world_watch(state, level_dat_path, env);
    // Still under the lock: pages learn of the watches in the order they were made.
    emit_watch_changed(env, state);
    return started;
}

}  // namespace qm
