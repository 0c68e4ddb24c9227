// BedrockDbCache: the one open Bedrock world database and the world path it belongs to, and
// the only way to reach that database.
//
// A world is never opened in place: LevelDB's open writes into the database folder. Each open
// builds a private shadow below the application cache folder (symbolic links to the world's
// immutable tables, copies of CURRENT, the manifests and the logs) and opens that; LevelDB then
// writes only into the shadow. The shadow is removed when its database closes (the cache entry
// was replaced and no user holds it any more), and shadows left behind by ended processes are
// removed before the first open of a process.
//
// Ownership: the cache owns one reference to the open BedrockDb; a user takes another through
// `db_for` or `with_db` and keeps the database open (even past a replacement of the entry)
// until it lets go. Threads: opens run one at a time under a lock of their own; the entry's
// lock is held only to look at, replace or take a reference to the entry, never while a
// database opens, so a user of the open database never waits for another world's open. Reads
// through a taken reference run without any lock, from any number of threads at once
// (LevelDB's reads are thread-safe, and so is the chunk index once built).
//
// The cache also remembers the last failed open (world path and error text) until that world
// opens, so the commands of a world whose database cannot be opened answer why.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>

#include "bedrock/chunk_index.h"
#include "common/result.h"

namespace qm {

struct WorldDb;

// A shared open database: the shim handle, its shadow folder and the index of its chunk keys.
// Closing (the last reference going) closes the database and removes the shadow.
class BedrockDb {
public:
    BedrockDb(WorldDb* db, std::filesystem::path shadow);
    ~BedrockDb();
    BedrockDb(const BedrockDb&) = delete;
    BedrockDb& operator=(const BedrockDb&) = delete;

    WorldDb* handle() const { return db_; }
    const std::filesystem::path& shadow() const { return shadow_; }

    // The chunk keys of the database, read from its keys on the first call (later and
    // concurrent callers wait for that one scan) and kept for the database's life.
    const BedrockChunkIndex& chunk_index() const;

private:
    WorldDb* db_;
    std::filesystem::path shadow_;
    mutable std::once_flag index_once_;
    mutable BedrockChunkIndex index_;
};

class BedrockDbCache {
public:
    // Where shadows are made; empty: "bedrock-db-shadows" below the application cache folder.
    // Set before the first open.
    std::filesystem::path shadow_root;

    // A reference to the open database when it belongs to exactly `world_path` (compared byte
    // for byte), else null. The lock is held only while the reference is taken.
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

    struct Failure {
        std::string world_path;
        std::string error;
    };

    std::mutex open_mutex_;        // one open at a time
    bool swept_ = false;           // guarded by open_mutex_; stale shadows of ended processes removed
    mutable std::mutex mutex_;     // guards entry_ and failure_; never held while opening
    std::optional<Entry> entry_;   // nothing open
    std::optional<Failure> failure_;
};

// Makes sure the cache holds an open database for exactly `world_path` (compared byte for
// byte): reuses the open one, or opens "<world_path>/db" through a fresh shadow and replaces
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
