// BedrockDbCache: the one open Bedrock world database and the world path it belongs to.
//
// A world is never opened in place: LevelDB's open writes into the database folder. Each open
// builds a private shadow below the application cache folder (symbolic links to the world's
// immutable tables, copies of CURRENT, the manifests and the logs) and opens that; LevelDB then
// writes only into the shadow. The shadow is removed when its database closes (the cache entry
// was replaced and no user holds it any more), and shadows left behind by ended processes are
// removed before the first open of a process.
#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "common/result.h"

namespace qm {

struct WorldDb;

// A shared open database: the shim handle and its shadow folder. Closing (the last reference
// going) closes the database and removes the shadow.
class BedrockDb {
public:
    BedrockDb(WorldDb* db, std::filesystem::path shadow);
    ~BedrockDb();
    BedrockDb(const BedrockDb&) = delete;
    BedrockDb& operator=(const BedrockDb&) = delete;

    WorldDb* handle() const { return db_; }
    const std::filesystem::path& shadow() const { return shadow_; }

private:
    WorldDb* db_;
    std::filesystem::path shadow_;
};

struct BedrockDbCache {
    struct Entry {
        std::string world_path;  // exactly as the opener passed it
        std::shared_ptr<BedrockDb> db;
    };

    std::mutex mutex;
    std::optional<Entry> entry;  // nothing open
    // Where shadows are made; empty: "bedrock-db-shadows" below the application cache folder.
    std::filesystem::path shadow_root;
    bool swept = false;  // stale shadows of ended processes removed
};

// Makes sure the cache holds an open database for exactly `world_path` (compared byte for
// byte): reuses the open one, or opens "<world_path>/db" through a fresh shadow and replaces
// the entry. Errors: "nul byte found in provided data at position: N", "LevelDB open failed:
// TEXT" (the entry then stays as it was). A world without db/CURRENT fails before LevelDB is
// called and creates nothing.
Status bedrock_db_for_world(BedrockDbCache& cache, const std::string& world_path);

// With the cache lock held: the open database when it belongs to exactly `world_path`, else null.
BedrockDb* bedrock_db_locked(const BedrockDbCache& cache, const std::string& world_path);

// Removes the shadows below `root` whose process has ended (a shadow's folder name begins with
// the process id that made it).
void remove_stale_bedrock_shadows(const std::filesystem::path& root);

// The default shadow root: "bedrock-db-shadows" below the application cache folder.
std::filesystem::path default_bedrock_shadow_root();

}  // namespace qm
