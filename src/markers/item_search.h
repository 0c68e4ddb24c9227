// The item search over one Java world: every region of the overworld, the nether and the End
// (the block entities of its chunks and the entities of its entity file or, in older worlds,
// of its chunks), then the player files of "playerdata" and "players/data". It reports
// progress once per region and once at the end, stops before the next chunk when its cancel
// flag is set (a cancel stops it within a fraction of a second, also inside one region), and
// stops as soon as the matcher is full. A file that exists but cannot
// be read, or that holds damaged chunks, never stops the walk: it is named in that region's
// progress report with what went wrong.
//
// `search_world_items` runs on the calling thread (the blocking pool) and owns everything it
// reads; the cancel flag is the only thing shared, and is only read. The progress callback is
// called on the same thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "markers/item_match.h"
#include "world/nbt.h"

namespace qm {

// A region or entity file the search could not read in full.
struct UnreadableFile {
    std::string file;   // relative to the world folder, '/'-separated ("region/r.0.0.mca")
    std::string error;  // what went wrong
    bool operator==(const UnreadableFile&) const = default;
};

struct FindProgress {
    std::uint64_t done = 0;
    std::uint64_t total = 0;
    std::vector<UnreadableFile> unreadable;  // of the region just finished
};

using FindProgressFn = std::function<void(const FindProgress&)>;

struct FindAnswer {
    std::vector<ItemHit> hits;
    bool truncated = false;
    bool cancelled = false;
};

inline constexpr const char* kFindBedrockText = "Find isn't available for Bedrock worlds yet";

// The whole search; fails with kEmptyQueryText (then nothing is read and nothing reported), and
// when the world folder is deleted or replaced by another while it is searched
// (WorldFolderWatch, common/world_path.h: "The world folder ... no longer exists", or "...
// changed while it was read ..."): the walk stops after the region it was in, and no final
// progress is reported.
Result<FindAnswer> search_world_items(const std::filesystem::path& world, const FindQuery& query,
                                      const std::atomic<bool>& cancel, const FindProgressFn& progress);

// ---- steps of the walk ----

// The searchable block entities of a chunk root and its entity list (root first, then "Level").
const NbtList* block_entity_list_of_chunk(const NbtValue& chunk);
const NbtList* entity_list_of_chunk(const NbtValue& chunk);

// The block holding an entity: "Pos" (three Doubles) rounded down, saturated to 32 bits.
std::optional<BlockPosition> entity_block_position(const NbtValue& entity);

void search_block_entity_items(ItemMatcher& matcher, const NbtValue& block_entity, const std::string& dimension);
void search_entity_items(ItemMatcher& matcher, const NbtValue& entity, const std::string& dimension);

// The context of a player's inventory or ender chest.
HitContext player_hit_context(const NbtValue& player, const std::string& owner, std::optional<std::uint64_t> as_of,
                              const std::string& place, const std::string& holder);

// ---- JSON ----

// {"done", "total"} and, when a file could not be read, "unreadable": [{"file", "error"}].
Json find_progress_json(const FindProgress& progress);
// {"hits", "truncated", "cancelled"}
Json find_answer_json(const FindAnswer& answer);

}  // namespace qm
