// BedrockDbCache: the Bedrock world databases open at a time, each with the world path it
// belongs to, and the only way to reach them.
//
// A lookup names its world and gets that world's database, opened when it is not open (the
// least recently used world is closed first when more than `max_open` would be open), or the
// error why it cannot be read; never another world's database and never "nothing". So pages
// and scripts on several worlds are answered side by side without reopening a database per
// request.
//
// A world is never opened in place: LevelDB's open writes into the database folder. Each open
// builds a private shadow of it (bedrock/db_shadow.h) and opens that. The shadow is removed when
// its database closes (the world left the cache and no user holds it any more) and when the
// program stops, and shadows left behind by ended processes (killed ones) are removed before
// the first open of a process. A world whose db folder is gone (deleted, moved away) leaves
// the cache at the next lookup of any world (looked at at most every `change_check_interval`)
// or read_afresh of any world, which looks at once; a watch of a world asks that every flush
// period.
//
// Ownership: the cache owns one reference to each open BedrockDb; a user takes another
// through `open`, `db_for` or `with_db` and keeps the database open (even past its leaving the
// cache) until it lets go. Threads: opens run one at a time under a lock of their own; the
// entries' lock is held only to look at, replace or take a reference to an entry, never while
// a database opens. A database that leaves the cache closes after both are let go, so other
// worlds' opens and change checks never wait for a close. Reads through a taken reference run
// without any lock, from any number of threads at once (LevelDB's reads are thread-safe, and so
// is the chunk index once built).
//
// The world's files may change while its database is open (the game saving, a backup restored
// over the folder, a folder sync, the folder replaced by another world). Table files are read
// with pread (world_db.h), so such a change makes reads fail, never the process. Each database
// keeps a stamp of the world's db folder (bedrock/db_folder_stamp.h) taken before it opened; a lookup of the world compares it with the
// folder at most every `change_check_interval`, and at once after a read failed. When the
// folder differs and has settled (its newest file is `settle_time` old, or it was seen
// unchanged for that long), the world is opened afresh and the new database replaces the
// entry; while it still changes, the open database stays (its reads may fail), but no longer
// than `settle_limit` after the change was first seen: files that keep changing (a game that
// keeps appending to its log) are then opened as they are, a log caught inside a record
// included. Each open has its own `id`, so what was read from a replaced database is told from
// the new one's. `read_afresh` lets a watch of the world learn when the changed files are open.
//
// A read that fails while the world's folder is what was opened is damage (a damaged table
// block, a table file that is missing or cannot be opened): the key reads as absent, and the
// chunk index built over a scan that met damage holds every key that could be read, with
// `damage()` telling how much could not (bedrock/db_damage.h). Records of the write-ahead log that the open passed
// over (they failed their check, or the log ends inside one) are damage too. A read that
// failed because the folder changed under it is never taken for an absent key: the request
// answers `read_error` ("changed while it was read"), and so does every request that relies
// on the chunk index of a database whose key scan met such a change. Whether the folder
// changed is looked at once per pause (`failure_look_pause`), however many reads fail.
//
// A world whose database cannot be opened (no db/CURRENT, an unreadable MANIFEST, ...) answers
// the open's error from every lookup; a table that the MANIFEST names and the folder lacks does
// not keep it from opening (world_db.h), it is a damaged table. The failure is remembered while
// the world's db folder stays as it was (looked at again at most every `change_check_interval`),
// so a broken world is not opened again for every tile, and a repaired or restored one opens at
// the next lookup after that.
//
// World paths are compared in the folder's canonical form (common/world_path.h): every spelling
// of one folder ("W", "W/.", a link to W) reaches the same open database.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "bedrock/chunk_index.h"
#include "bedrock/db_damage.h"
#include "bedrock/db_folder_stamp.h"
#include "bedrock/db_shadow.h"
#include "common/result.h"

namespace qm {

struct WorldDb;

// How many Bedrock worlds stay open at once (BedrockDbCache::max_open).
inline constexpr std::size_t kBedrockOpenWorlds = 4;

// Thrown by readers behind an interface without an error channel (the tile sampler's chunk
// reader, the marker readers' value getter) when a read of the database failed; its text is
// BedrockDb::read_error's, which the request that catches it answers.
struct BedrockReadFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// What BedrockDbCache::read_afresh finds for a world.
struct BedrockDbFreshness {
    // The world's db folder changed and its files have not settled yet: lookups still answer
    // the database opened before the change.
    bool settling = false;
    // The database lookups answer now (BedrockDb::id); 0 when the world is not open (never
    // opened, left the cache, its folder is gone, or its reopen failed: lookups answer why).
    std::uint64_t db = 0;
    bool operator==(const BedrockDbFreshness&) const = default;
};

// A shared open database: the shim handle, its shadow folder and the index of its chunk keys.
// Closing (the last reference going) closes the database and removes the shadow.
class BedrockDb {
public:
    // `source` is the world's db folder and `stamp` that folder as it was before the open;
    // `shadow_slot` is the shadow's place among the folders a stop removes
    // (common/temp_file_registry.h), taken off that list when the shadow goes; `look_pause` is
    // how long a look at the folder that found it unchanged stands for later failed reads.
    BedrockDb(WorldDb* db, std::filesystem::path shadow, std::filesystem::path source = {}, DbFolderStamp stamp = {},
              int shadow_slot = -1, std::chrono::nanoseconds look_pause = std::chrono::milliseconds(250));
    ~BedrockDb();
    BedrockDb(const BedrockDb&) = delete;
    BedrockDb& operator=(const BedrockDb&) = delete;

    WorldDb* handle() const { return db_; }
    // Unique among the databases this process opened (never 0): records read from this open
    // are keyed by it.
    std::uint64_t id() const { return id_; }
    const std::filesystem::path& shadow() const { return shadow_; }

    // The chunk keys of the database, read from its keys on the first call (later and
    // concurrent callers wait for that one scan) and kept for the database's life. When that
    // scan met a failed read, the index's failure() holds read_error of it.
    const BedrockChunkIndex& chunk_index() const;
    // Fails with the chunk index's failure: the index is incomplete, so nothing can be taken
    // as absent from it. Builds the index if needed.
    Status index_status() const;

    // What of the database could not be read because it is damaged, as found by the chunk
    // index's scan (built if needed) and by the open in the write-ahead logs; none when every
    // key was read. A log that ends inside a record while the world's files have changed
    // since the open is not damage: it was caught as it was written, and the world is read
    // afresh once its files settle.
    using Damage = BedrockDbDamage;
    const std::optional<Damage>& damage() const;

    // The stamp of the world's db folder taken before this database opened: the files it was
    // opened from (a Bedrock tile's source identity is theirs).
    const DbFolderStamp& stamp() const { return stamp_; }
    // How often the world's db folder was listed to check this database (a failed read, a due
    // change check) since it opened.
    std::uint64_t folder_looks() const { return folder_looks_.load(std::memory_order_acquire); }

    // What a request makes of a read of this database that failed with LevelDB's
    // `leveldb_text`: the error it answers (read_error) when the world's folder is no longer
    // what was opened; none when the files are unchanged, so the read met damage and the key
    // reads as absent (counted in damaged_reads). The folder is listed for the first failed
    // read after a look pause; the failed reads within the pause take that look's finding.
    std::optional<std::string> read_failure(const std::string& leveldb_text) const;
    // Gets taken for absent keys by read_failure.
    std::uint64_t damaged_reads() const { return damaged_reads_.load(std::memory_order_acquire); }

    // Reads of the database that failed so far (worldDbReadFailures).
    std::uint64_t read_failures() const;
    // Fails when reads failed since `mark` (a read_failures() value; 0: since the open) and the
    // world's db folder no longer is what was opened: the request answers this error (read_error
    // of the latest failed read) instead of a map or list mixed from old and new files. Reads
    // that failed over unchanged files (a damaged table) do not fail here; the request that met
    // them answers read_error itself.
    Status reads_since(std::uint64_t mark) const;
    // The text a request answers for a read of this database that failed with LevelDB's
    // `leveldb_text` (whose paths name the world's folder instead of the shadow):
    //   "The database in <db folder> changed while it was read (<text>); it is read afresh once
    //    its files settle" while the world's folder is not what was opened, else
    //   "The database in <db folder> is damaged and cannot be read (<text>)".
    // Unchanged files are looked at again at most once per look pause (250 ms).
    std::string read_error(const std::string& leveldb_text) const;

private:
    friend class BedrockDbCache;
    // The world's db folder differs from the stamp (once seen, for good). Unless `fresh`,
    // unchanged files are looked at again only after the look pause.
    bool folder_changed(bool fresh = false) const;
    // One listing of the world's db folder, counted in folder_looks; while it matches the
    // stamp, failed reads need no other look for the look pause, and once it differs the
    // database counts as changed for good.
    DbFolderStamp look_at_folder() const;
    WorldDb* db_;
    std::uint64_t id_ = 0;
    std::filesystem::path shadow_;
    std::filesystem::path source_;
    DbFolderStamp stamp_;
    int shadow_slot_ = -1;
    // When the folder is compared next (steady clock, ns), and the failures seen then.
    mutable std::atomic<std::int64_t> next_check_ns_{0};
    mutable std::atomic<std::uint64_t> failures_checked_{0};
    // A changed stamp seen by a check and since when (steady clock); guarded by the cache's
    // open lock.
    mutable std::optional<DbFolderStamp> pending_;
    // read_error: the folder was found changed; when unchanged files are looked at next.
    mutable std::atomic<bool> changed_{false};
    mutable std::atomic<std::int64_t> next_change_look_ns_{0};
    std::int64_t look_pause_ns_ = 0;
    mutable std::atomic<std::uint64_t> folder_looks_{0};
    // Called as the database closes (BedrockDbCache::on_close).
    std::function<void(const BedrockDb&)> on_close_;
    mutable std::int64_t pending_since_ns_ = 0;
    // When a check first found the folder changed (steady clock; 0: not yet); guarded by the
    // cache's open lock.
    mutable std::int64_t changed_since_ns_ = 0;
    mutable std::once_flag index_once_;
    mutable BedrockChunkIndex index_;
    mutable std::optional<Damage> damage_;  // set with the index
    mutable std::atomic<std::uint64_t> damaged_reads_{0};
};

class BedrockDbCache {
public:
    // Where shadows are made; empty: "bedrock-db-shadows" below the application cache folder.
    // Set before the first open.
    std::filesystem::path shadow_root;
    // How often a lookup compares the world's db folder with the open database's stamp (or
    // with the folder of a failed open), and how long changed files must rest before the
    // world is opened afresh. Set before use.
    std::chrono::milliseconds change_check_interval{1000};
    std::chrono::milliseconds settle_time{2000};
    // How long a change may keep the files from settling before they are opened as they are.
    // Set before use.
    std::chrono::milliseconds settle_limit{10000};
    // How many worlds stay open; opening one more closes the least recently used. Set before use.
    std::size_t max_open = kBedrockOpenWorlds;
    // How long a look at a database's folder that found it unchanged stands for the reads that
    // fail after it (each failed read would otherwise list the folder). Set before use.
    std::chrono::milliseconds failure_look_pause{250};
    // Called on the thread that closes a database this cache opened, just before it closes,
    // with no lock of the cache held (a seam for tests; it must outlive the databases). Set
    // before use.
    std::function<void(const BedrockDb&)> on_close;

    // The open database of `world_path`, opened now when it is not open (or when its files
    // changed and settled, see above); the open's error when it cannot be opened. With
    // `look_now` (the user opening the world) the folder is compared at once, not after the
    // check interval.
    Result<std::shared_ptr<BedrockDb>> open(const std::string& world_path, bool look_now = false) const;
    // For a watch of the world: compares the open database of `world_path` with its db folder
    // now and opens the world afresh when the folder changed and has settled (or kept changing
    // for `settle_limit`), as a lookup does, and says which database lookups answer then
    // (`settling` while a change still settles). A world that is not open, or whose reopen
    // failed, answers db 0; it is never opened here. A watch's look is no use of the world: it
    // keeps its place among the least recently used.
    BedrockDbFreshness read_afresh(const std::string& world_path) const;
    // The id of the database lookups of `world_path` answer now, 0 when it is not open; looks at
    // no file of the world.
    std::uint64_t open_db(const std::string& world_path) const;
    // open()'s database, or null when it cannot be opened.
    std::shared_ptr<BedrockDb> db_for(const std::string& world_path) const;
    // A reference to the most recently used open database; null when none is open.
    std::shared_ptr<BedrockDb> current() const;
    // The canonical paths of the open worlds, most recently used first.
    std::vector<std::string> open_worlds() const;
    // Drops the cache's references: the databases close (and their shadows go) once no user
    // holds them, and the cache is empty again.
    void release();
    // The error of the last failed open of exactly `world_path` while that world has not been
    // opened since; none otherwise.
    std::optional<std::string> open_failure(const std::string& world_path) const;

private:
    struct Entry {
        std::string world_path;  // canonical
        std::shared_ptr<BedrockDb> db;
        std::uint64_t used = 0;  // when last looked up (the cache's tick)
    };
    struct Failure {
        std::string world_path;
        std::string error;
        DbFolderStamp stamp;  // the db folder as it was when the open failed
        std::int64_t next_check_ns = 0;
    };
    friend Status bedrock_db_for_world(BedrockDbCache& cache, const std::string& world_path);

    // The databases that left the cache during an open; they close once the caller lets go of
    // the open lock, never under it (closing waits for the database's background work).
    using Leaving = std::vector<std::shared_ptr<BedrockDb>>;

    // The entry's database; with `use`, the lookup counts as a use of the world.
    std::shared_ptr<BedrockDb> lookup(const std::string& world_path, bool use = true) const;
    // Drops the entries whose db folder is gone (deleted, moved away): their databases close
    // (in `leaving`) once their users let go, and their shadows go with them. One stat per
    // open world; no lock of the cache is held while it looks.
    void drop_gone_worlds(Leaving& leaving) const;
    bool check_due(const BedrockDb& db) const;
    // Compares the entry's folder stamp and reopens a changed, settled world. Needs open_mutex_.
    // `settling` (when given) is set when the folder differs from the database answered and
    // has not settled yet.
    // `use` false: a watch's look, which leaves the world's place among the least recently used.
    Result<std::shared_ptr<BedrockDb>> refresh_locked(const std::string& world_path, Leaving& leaving,
                                                      bool look_now = false, bool* settling = nullptr,
                                                      bool use = true) const;
    // Opens a world that has no entry, unless its remembered failure still holds. Needs open_mutex_.
    Result<std::shared_ptr<BedrockDb>> open_locked(const std::string& world_path, Leaving& leaving,
                                                   bool look_now = false) const;
    // Opens `db_path` through a fresh shadow, with this cache's settings.
    Result<std::shared_ptr<BedrockDb>> open_through_shadow(const std::string& db_path) const;
    // Records a failed open of `world_path` over a folder stamped `stamp`. Needs mutex_.
    void remember_failure(const std::string& world_path, std::string error, DbFolderStamp stamp) const;

    // A lookup may open or reopen a world, so the entries change under const lookups too.
    mutable std::mutex open_mutex_;          // one open at a time
    mutable bool swept_ = false;             // guarded by open_mutex_; stale shadows of ended processes removed
    mutable std::mutex mutex_;               // guards entries_, failures_ and tick_; never held while opening
    mutable std::vector<Entry> entries_;     // at most max_open
    mutable std::vector<Failure> failures_;  // the latest few, newest last
    mutable std::uint64_t tick_ = 0;
    // When a lookup looks for worlds whose folder is gone next (steady clock, ns).
    mutable std::atomic<std::int64_t> next_gone_look_ns_{0};
};

// Makes sure the cache holds an open database for `world_path` (open() without the
// reference): reuses the open one, or opens "<world_path>/db" through a fresh shadow. Errors:
// "nul byte found in provided data at position: N", "LevelDB open failed: TEXT" (remembered
// for `world_path` as long as its db folder stays as it was). A world without db/CURRENT fails
// before LevelDB is called and creates nothing.
Status bedrock_db_for_world(BedrockDbCache& cache, const std::string& world_path);

// Calls `use(BedrockDb&)` with the database of `world_path` (opened when needed), holding a
// reference (not the cache lock) for the call. Returns its result (a Status when `use`
// returns nothing), or the open's error without calling it.
template <class Use>
auto with_db(const BedrockDbCache& cache, const std::string& world_path, Use&& use) {
    using R = std::invoke_result_t<Use&, BedrockDb&>;
    auto db = cache.open(world_path);
    if constexpr (std::is_void_v<R>) {
        if (!db) return Status(fail(db.error()));
        use(**db);
        return ok_status();
    } else {
        if (!db) return Result<R>(fail(db.error()));
        return Result<R>(use(**db));
    }
}

}  // namespace qm
