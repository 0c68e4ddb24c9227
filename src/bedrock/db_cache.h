// BedrockDbCache: the one open Bedrock world database and the world path it belongs to, and
// the only way to reach that database.
//
// A world is never opened in place: LevelDB's open writes into the database folder. Each open
// builds a private shadow below the application cache folder (symbolic links to the world's
// immutable tables, copies of CURRENT, the manifests and the logs) and opens that; LevelDB then
// writes only into the shadow. The shadow is removed when its database closes (the cache entry
// was replaced and no user holds it any more) and when the program stops (a stop signal or its
// end; common/temp_file_registry.h), and shadows left behind by ended processes (killed ones)
// are removed before the first open of a process.
//
// Ownership: the cache owns one reference to the open BedrockDb; a user takes another through
// `db_for` or `with_db` and keeps the database open (even past a replacement of the entry)
// until it lets go. Threads: opens run one at a time under a lock of their own; the entry's
// lock is held only to look at, replace or take a reference to the entry, never while a
// database opens, so a user of the open database never waits for another world's open. Reads
// through a taken reference run without any lock, from any number of threads at once
// (LevelDB's reads are thread-safe, and so is the chunk index once built).
//
// The world's files may change while its database is open (the game saving, a backup restored
// over the folder, a folder sync). Table files are read with pread (world_db.h), so such a
// change makes reads fail, never the process. Each database keeps a stamp of the world's db
// folder (name, size, modification time and inode of every file) taken before it opened; a
// lookup of the world (`db_for`, `with_db`, `bedrock_db_for_world`) compares it with the folder
// at most every `change_check_interval`, and at once after a read failed. When the folder
// differs and has settled (its newest file is `settle_time` old, or it was seen unchanged for
// that long), the world is opened afresh and the new database replaces the entry; while it
// still changes, the open database stays (its reads may fail). A reopen that fails empties
// the entry and is remembered as a failed open.
//
// A read that fails is never taken for an absent key: the request that met it answers
// `read_error` (the world's files changed under the read, or its tables are damaged, as they
// still are after a reopen over cut files), and so does every request that relies on the
// chunk index of a database whose key scan failed.
//
// The cache also remembers the last failed open (world path and error text) until that world
// opens, so the commands of a world whose database cannot be opened answer why.
//
// World paths are compared in the folder's canonical form (common/world_path.h): every spelling
// of one folder ("W", "W/.", a link to W) reaches the same open database.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "bedrock/chunk_index.h"
#include "common/result.h"

namespace qm {

struct WorldDb;

// A stamp of a database folder's files (all but LOCK and LevelDB's info logs).
struct DbFolderStamp {
    struct File {
        std::string name;
        std::uintmax_t size = 0;
        std::int64_t mtime_ns = 0;
        std::uint64_t inode = 0;
        bool operator==(const File&) const = default;
    };
    std::vector<File> files;  // sorted by name
    std::int64_t newest_mtime_ns = 0;
    bool operator==(const DbFolderStamp& o) const { return files == o.files; }
};
DbFolderStamp stamp_db_folder(const std::filesystem::path& db_dir);

// Thrown by readers behind an interface without an error channel (the tile sampler's chunk
// reader, the marker readers' value getter) when a read of the database failed; its text is
// BedrockDb::read_error's, which the request that catches it answers.
struct BedrockReadFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A shared open database: the shim handle, its shadow folder and the index of its chunk keys.
// Closing (the last reference going) closes the database and removes the shadow.
class BedrockDb {
public:
    // `source` is the world's db folder and `stamp` that folder as it was before the open;
    // `shadow_slot` is the shadow's place among the folders a stop removes
    // (common/temp_file_registry.h), taken off that list when the shadow goes.
    BedrockDb(WorldDb* db, std::filesystem::path shadow, std::filesystem::path source = {}, DbFolderStamp stamp = {},
              int shadow_slot = -1);
    ~BedrockDb();
    BedrockDb(const BedrockDb&) = delete;
    BedrockDb& operator=(const BedrockDb&) = delete;

    WorldDb* handle() const { return db_; }
    const std::filesystem::path& shadow() const { return shadow_; }

    // The chunk keys of the database, read from its keys on the first call (later and
    // concurrent callers wait for that one scan) and kept for the database's life. When that
    // scan met a failed read, the index's failure() holds read_error of it.
    const BedrockChunkIndex& chunk_index() const;
    // Fails with the chunk index's failure: the index is incomplete, so nothing can be taken
    // as absent from it. Builds the index if needed.
    Status index_status() const;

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
    // Unchanged files are looked at again at most every 250 ms.
    std::string read_error(const std::string& leveldb_text) const;

private:
    friend class BedrockDbCache;
    // The world's db folder differs from the stamp (once seen, for good).
    bool folder_changed() const;
    WorldDb* db_;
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
    mutable std::int64_t pending_since_ns_ = 0;
    mutable std::once_flag index_once_;
    mutable BedrockChunkIndex index_;
};

class BedrockDbCache {
public:
    // Where shadows are made; empty: "bedrock-db-shadows" below the application cache folder.
    // Set before the first open.
    std::filesystem::path shadow_root;
    // How often a lookup compares the world's db folder with the open database's stamp, and
    // how long changed files must rest before the world is opened afresh. Set before use.
    std::chrono::milliseconds change_check_interval{1000};
    std::chrono::milliseconds settle_time{2000};

    // A reference to the open database when it belongs to `world_path`, else null. The lock is held only while the reference is taken. When the
    // world's files changed and settled, the world is opened afresh first (see above); null
    // when that open failed.
    std::shared_ptr<BedrockDb> db_for(const std::string& world_path) const;
    // A reference to the open database, whichever world it belongs to; null when none is open.
    std::shared_ptr<BedrockDb> current() const;
    // Drops the cache's reference: the database closes (and its shadow goes) once no user
    // holds it, and the cache is empty again.
    void release();
    // The error of the last failed open when it was for exactly `world_path` and that world
    // has not been opened since; none otherwise.
    std::optional<std::string> open_failure(const std::string& world_path) const;

private:
    struct Entry {
        std::string world_path;  // exactly as the opener passed it
        std::shared_ptr<BedrockDb> db;
    };
    friend Status bedrock_db_for_world(BedrockDbCache& cache, const std::string& world_path);

    std::shared_ptr<BedrockDb> lookup(const std::string& world_path) const;
    bool check_due(const BedrockDb& db) const;
    // Compares the entry's folder stamp and reopens a changed, settled world; the entry's
    // database afterwards (null when none or the reopen failed). Needs open_mutex_.
    std::shared_ptr<BedrockDb> refresh_locked(const std::string& world_path) const;

    struct Failure {
        std::string world_path;
        std::string error;
    };

    // A lookup may reopen a changed world, so the entry changes under const lookups too.
    mutable std::mutex open_mutex_;         // one open at a time
    bool swept_ = false;                    // guarded by open_mutex_; stale shadows of ended processes removed
    mutable std::mutex mutex_;              // guards entry_ and failure_; never held while opening
    mutable std::optional<Entry> entry_;    // nothing open
    mutable std::optional<Failure> failure_;
};

// Makes sure the cache holds an open database for `world_path`: reuses the open one, or opens "<world_path>/db" through a fresh shadow and replaces
// the entry. Errors: "nul byte found in provided data at position: N", "LevelDB open failed:
// TEXT" (the entry then stays as it was and the failure is remembered for `world_path`). A
// world without db/CURRENT fails before LevelDB is called and creates nothing.
Status bedrock_db_for_world(BedrockDbCache& cache, const std::string& world_path);

// Calls `use(BedrockDb&)` with the open database of exactly `world_path`, holding a reference
// (not the cache lock) for the call. Returns its result, or none without calling it when the
// cache holds no database of that world; `use` returning nothing gives true / false.
template <class Use>
auto with_db(const BedrockDbCache& cache, const std::string& world_path, Use&& use) {
    using R = std::invoke_result_t<Use&, BedrockDb&>;
    const std::shared_ptr<BedrockDb> db = cache.db_for(world_path);
    if constexpr (std::is_void_v<R>) {
        if (!db) return false;
        use(*db);
        return true;
    } else {
        if (!db) return std::optional<R>();
        return std::optional<R>(use(*db));
    }
}

// Removes the shadows below `root` whose process has ended (a shadow's folder name begins with
// the process id that made it).
void remove_stale_bedrock_shadows(const std::filesystem::path& root);

// The default shadow root: "bedrock-db-shadows" below the application cache folder.
std::filesystem::path default_bedrock_shadow_root();

}  // namespace qm
