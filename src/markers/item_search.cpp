/*
 * Searches a whole Java world for items that match a find query. Each dimension's region files are
 * walked in sorted order; in each region every chunk's block entities and entities are searched,
 * the entities coming from the separate entity file when one was read. The player files follow.
 * All of these write into one ItemMatcher, which stops the walk once it is truncated. A progress
 * report, carrying the files that could not be read, is sent after each region, and a final report
 * is sent at the end. Cancellation is checked before each region and each chunk, and the world
 * folder is checked for replacement after each region and at the end.
 */
#include "markers/item_search.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <system_error>

#include "common/dimension.h"
#include "common/file_io.h"
#include "common/utf8.h"
#include "common/world_path.h"
#include "markers/item_stack.h"
#include "world/usercache.h"
#include "world/inflate.h"
#include "world/nbt_file.h"
#include "world/region_reader.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// Every region file starts with a 4096-byte table of chunk locations; a file shorter than that has
// no chunks to read.
constexpr std::size_t kLocationTableBytes = 4096;

// A region or entity file of the walk, read whole.
struct RegionData {
    bool found = false;  // a file exists for the region
    bool read = false;   // ... and was read
    FileBytes bytes;
    bool usable() const { return read && bytes.size() >= kLocationTableBytes; }
};

std::string shown_path(const fs::path& world, const fs::path& file) {
    fs::path rel = file.lexically_relative(world);
    if (rel.empty()) rel = file;
    return sanitize_utf8(rel.generic_string());
}

RegionData read_region_data(const fs::path& world, const std::optional<fs::path>& path,
                            std::vector<UnreadableFile>& unreadable) {
    RegionData out;
    // No path means no file for the region; nothing is reported, and found and read stay false.
    if (!path) return out;
    out.found = true;
    auto bytes = read_whole_file_or_error(*path);
    if (!bytes) {
        unreadable.push_back({shown_path(world, *path), "cannot be read: " + bytes.error()});
        return out;
    }
    out.read = true;
    out.bytes = std::move(*bytes);
    // A short file is still marked as read, but usable() is false, so its chunks are skipped and
    // this message is the only trace of it.
    if (out.bytes.size() < kLocationTableBytes) {
        unreadable.push_back({shown_path(world, *path),
                              "only " + std::to_string(out.bytes.size()) +
                                  " bytes long, shorter than its 4096-byte chunk table"});
    }
    return out;
}

// Counts the chunks of one file that have a location entry but do not decode.
struct DamageCount {
    std::size_t chunks = 0;
    RegionDamage cost;  // a damaged file costs a bounded amount of work
    void report(const fs::path& world, const std::optional<fs::path>& path, std::vector<UnreadableFile>& out) const {
        // Nothing is reported when no chunk was damaged; otherwise, for example, "3 chunks were
        // damaged or cut short and not searched".
        if (chunks == 0 || !path) return;
        out.push_back({shown_path(world, *path),
                       std::to_string(chunks) + (chunks == 1 ? " chunk was" : " chunks were") +
                           " damaged or cut short and not searched"});
    }
};

std::optional<NbtValue> read_chunk(const RegionData& data, int lx, int lz, DamageCount& damage) {
    ChunkRead r = read_region_chunk_ex(data.bytes, lx, lz, &damage.cost);
    // Only slots reported as Damaged are counted; an empty slot just yields no root.
    if (r.slot == ChunkSlot::Damaged) ++damage.chunks;
    return std::move(r.root);
}

// "minecraft:" removed; the id of a holder, or empty when it has none.
std::string holder_id(const NbtValue& holder) {
    // Holders without an id string are skipped by both search functions, which return when this is
    // empty.
    if (!nbt_is_nonempty_compound(&holder)) return {};
    const auto id = nbt_as_string(nbt_child(holder, "id"));
    if (!id) return {};
    return strip_prefix_copy(*id);
}

void search_entities_of_chunk(ItemMatcher& m, const NbtValue& chunk, const std::string& dimension) {
    const NbtList* list = entity_list_of_chunk(chunk);
    if (list == nullptr) return;
    for (const NbtValue& e : list->items) {
        if (m.truncated) return;
        // Non-compound elements of an entity list are ignored.
        if (e.is(NbtTag::Compound)) search_entity_items(m, e, dimension);
    }
}

void search_block_entities_of_chunk(ItemMatcher& m, const NbtValue& chunk, const std::string& dimension) {
    const NbtList* list = block_entity_list_of_chunk(chunk);
    if (list == nullptr) return;
    for (const NbtValue& be : list->items) {
        if (m.truncated) return;
        search_block_entity_items(m, be, dimension);
    }
}

// One region: block chunks with their block entities, and the entities of the entity file
// or, without one, of the block chunks. A cancel is looked at before each chunk (a region of
// full chunks takes seconds); false when it stopped the region.
bool search_region(ItemMatcher& m, const fs::path& world, const std::string& dimension, std::int32_t rx,
                   std::int32_t rz, const std::atomic<bool>& cancel, std::vector<UnreadableFile>& unreadable) {
    const auto region_path = region_file_path(world, dimension, rx, rz);
    const auto entities_path = entities_region_file_path(world, dimension, rx, rz);
    const RegionData region = read_region_data(world, region_path, unreadable);
    const RegionData entities = read_region_data(world, entities_path, unreadable);
    // Entities are taken from the block chunks only when no entity file was read for the region.
    const bool entities_in_chunks = !entities.read;
    DamageCount region_damage;
    DamageCount entity_damage;

    if (region.usable() || entities.usable()) {
        // 32 by 32 chunks per region, row by row in z and then x; each chunk slot is looked up in
        // both files.
        for (int lz = 0; lz < 32 && !m.truncated; ++lz) {
            for (int lx = 0; lx < 32 && !m.truncated; ++lx) {
                // Returning here skips the damage reports below, so a cancelled region reports no
                // damaged chunks.
                if (cancel.load()) return false;
                if (region.usable()) {
                    if (auto chunk = read_chunk(region, lx, lz, region_damage)) {
                        search_block_entities_of_chunk(m, *chunk, dimension);
                        if (entities_in_chunks) search_entities_of_chunk(m, *chunk, dimension);
                    }
                }
                // Truncation may have been reached within the block chunk just searched, so the
                // entity chunk is skipped then.
                if (entities.usable() && !m.truncated) {
                    if (auto chunk = read_chunk(entities, lx, lz, entity_damage)) {
                        search_entities_of_chunk(m, *chunk, dimension);
                    }
                }
            }
        }
    }
    region_damage.report(world, region_path, unreadable);
    entity_damage.report(world, entities_path, unreadable);
    return true;
}

std::optional<std::uint64_t> file_time_seconds(const fs::path& file) {
    std::error_code ec;
    const auto t = fs::last_write_time(file, ec);
    if (ec) return std::nullopt;
    const auto sys = std::chrono::file_clock::to_sys(t);
    const auto secs = std::chrono::floor<std::chrono::seconds>(sys.time_since_epoch()).count();
    // A modification time before 1970 yields no time rather than a wrapped value.
    if (secs < 0) return std::nullopt;
    return static_cast<std::uint64_t>(secs);
}

// The uuid of a player file name "<36 bytes with four '-'>.dat", lower-cased; none for other names.
std::optional<std::string> player_file_uuid(const std::string& name) {
    // The stem must be 36 bytes with four dashes and valid UTF-8, and the extension must be "dat";
    // ".dat" alone is refused by dot == 0.
    if (name == "..") return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || name.compare(dot + 1, std::string::npos, "dat") != 0)
        return std::nullopt;
    std::string stem = name.substr(0, dot);
    if (stem.size() != 36 || std::count(stem.begin(), stem.end(), '-') != 4) return std::nullopt;
    if (sanitize_utf8(stem) != stem) return std::nullopt;
    // Lower-casing makes the uuid match usercache keys and lets `seen` treat the same uuid in
    // different case or in both folders as one file.
    return lower_case(stem);
}

void search_player_files(ItemMatcher& m, const fs::path& world) {
    const auto names = read_usercache(world);
    std::set<std::string> seen;
    for (const char* folder : {"playerdata", "players/data"}) {
        std::error_code ec;
        fs::directory_iterator it(world / folder, ec);
        if (ec) continue;
        // A failing directory entry ends that folder but not the search; a missing folder is
        // skipped.
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) break;
            if (m.truncated) return;
            const fs::path file = it->path();
            auto uuid = player_file_uuid(file.filename().string());
            // The first file found for a uuid wins, and "playerdata" is searched before
            // "players/data".
            if (!uuid || !seen.insert(*uuid).second) continue;
            auto root = read_gzip_nbt_file(file);
            if (!root || !root->is(NbtTag::Compound)) continue;
            const auto known = names.find(*uuid);
            // A uuid that the user cache does not know is shown as the owner itself.
            const std::string owner = known != names.end() ? known->second : *uuid;
            const auto as_of = file_time_seconds(file);
            const HitContext inventory = player_hit_context(*root, owner, as_of, "player", "inventory");
            const HitContext ender = player_hit_context(*root, owner, as_of, "ender_chest", "ender_chest");
            // Inventory and equipment share the player's inventory context; the ender chest gets
            // its own place and holder.
            match_item_list(m, *root, "Inventory", inventory);
            if (const NbtValue* equipment = nbt_child(*root, "equipment"); nbt_is_nonempty_compound(equipment)) {
                for (const NbtEntry& e : std::get<NbtCompound>(equipment->data).entries) {
                    match_item_value(m, e.value, inventory);
                }
            }
            match_item_list(m, *root, "EnderItems", ender);
        }
    }
}

// The list under the first of "block_entities" and "TileEntities" that the compound holds.
const NbtList* first_block_entity_list(const NbtValue& compound, bool& found) {
    for (const char* key : {"block_entities", "TileEntities"}) {
        if (const NbtValue* v = nbt_child(compound, key)) {
            // `found` tells whether the key exists even when its value is not a list, in which
            // case the caller gets null and does not fall back.
            found = true;
            return nbt_as_list(v);
        }
    }
    found = false;
    return nullptr;
}

}  // namespace

const NbtList* block_entity_list_of_chunk(const NbtValue& chunk) {
    bool found = false;
    const NbtList* list = first_block_entity_list(chunk, found);
    // Newer chunks keep block entities at the top level and older ones under "Level"; a top-level
    // key, even of the wrong tag, takes precedence.
    if (found) return list;
    const NbtValue* level = nbt_child(chunk, "Level");
    if (!nbt_is_nonempty_compound(level)) return nullptr;
    return first_block_entity_list(*level, found);
}

const NbtList* entity_list_of_chunk(const NbtValue& chunk) {
    // Unlike block entities, a top-level "Entities" that is not a list falls back to the one under
    // "Level".
    if (const NbtList* list = nbt_as_list(nbt_child(chunk, "Entities"))) return list;
    const NbtValue* level = nbt_child(chunk, "Level");
    if (!nbt_is_nonempty_compound(level)) return nullptr;
    return nbt_as_list(nbt_child(*level, "Entities"));
}

std::optional<BlockPosition> entity_block_position(const NbtValue& entity) {
    const NbtList* pos = nbt_as_list(nbt_child(entity, "Pos"));
    if (pos == nullptr || pos->items.size() < 3) return std::nullopt;
    std::int32_t out[3];
    for (std::size_t i = 0; i < 3; ++i) {
        const auto* d = std::get_if<double>(&pos->items[i].data);
        // All three of the first elements must be doubles; otherwise the entity has no position.
        if (d == nullptr) return std::nullopt;
        // Coordinates are floored, so -0.5 gives block -1; NaN gives 0 and values beyond the int32
        // range are clamped, so 1e10 gives 2147483647.
        const double f = std::floor(*d);
        if (std::isnan(f)) {
            out[i] = 0;
        } else if (f <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
            out[i] = std::numeric_limits<std::int32_t>::min();
        } else if (f >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
            out[i] = std::numeric_limits<std::int32_t>::max();
        } else {
            out[i] = static_cast<std::int32_t>(f);
        }
    }
    return BlockPosition{out[0], out[1], out[2]};
}

void search_block_entity_items(ItemMatcher& m, const NbtValue& block_entity, const std::string& dimension) {
    std::string id = holder_id(block_entity);
    if (id.empty()) return;
    HitContext c;
    c.place = "block";
    c.holder = std::move(id);
    c.dimension = dimension;
    const auto x = nbt_get_int(block_entity, "x");
    const auto y = nbt_get_int(block_entity, "y");
    const auto z = nbt_get_int(block_entity, "z");
    // The position is set only when all three coordinates are present.
    if (x && y && z) c.position = BlockPosition{*x, *y, *z};
    // Both spellings of the item list are searched, as well as each single-item key below.
    match_item_list(m, block_entity, "Items", c);
    match_item_list(m, block_entity, "items", c);
    for (const char* key : {"RecordItem", "Book", "item", "Item"}) match_item_at(m, block_entity, key, c);
}

void search_entity_items(ItemMatcher& m, const NbtValue& entity, const std::string& dimension) {
    std::string id = holder_id(entity);
    if (id.empty()) return;
    HitContext c;
    // The bare id "item" is a dropped item; any id ending in "item_frame" counts as a frame.
    if (id == "item") {
        c.place = "dropped";
    } else if (id.ends_with("item_frame")) {
        c.place = "frame";
    } else {
        c.place = "entity";
    }
    c.holder = std::move(id);
    c.dimension = dimension;
    c.position = entity_block_position(entity);
    for (const char* key : {"Items", "Inventory", "ArmorItems", "HandItems"}) match_item_list(m, entity, key, c);
    for (const char* key : {"Item", "item", "SaddleItem", "ArmorItem", "body_armor_item"}) {
        match_item_at(m, entity, key, c);
    }
    if (const NbtValue* equipment = nbt_child(entity, "equipment"); nbt_is_nonempty_compound(equipment)) {
        for (const NbtEntry& e : std::get<NbtCompound>(equipment->data).entries) match_item_value(m, e.value, c);
    }
}

HitContext player_hit_context(const NbtValue& player, const std::string& owner, std::optional<std::uint64_t> as_of,
                              const std::string& place, const std::string& holder) {
    HitContext c;
    c.place = place;
    c.holder = holder;
    c.owner = owner;
    c.as_of = as_of;
    c.position = entity_block_position(player);
    const NbtValue* dim = nbt_child(player, "Dimension");
    if (dim != nullptr) {
        // The dimension may be stored as a game id string or as a Java dimension number; any other
        // tag leaves the hit without a dimension.
        if (const auto s = nbt_as_string(dim)) {
            c.dimension = dimension_name(dimension_of_game_id(*s));
        } else if (const auto* i = std::get_if<std::int32_t>(&dim->data)) {
            c.dimension = dimension_name(dimension_of_java_dimension_number(*i));
        }
    }
    return c;
}

Result<FindAnswer> search_world_items(const fs::path& world, const FindQuery& query,
                                      const std::atomic<bool>& cancel, const FindProgressFn& progress) {
    // A query that names nothing to search fails here, before any file is touched.
    auto built = build_item_matcher(query);
    if (!built) return Error{built.error()};
    ItemMatcher& m = built.value();
    // Hits of a world deleted or replaced while it was searched would be those of part of it.
    const WorldFolderWatch same_world(world.string());

    std::vector<RegionList> regions;
    // The player files count as one step of progress after all regions, so total is 1 plus the
    // number of regions.
    std::uint64_t total = 1;  // the player files
    for (const Dimension dimension : kAllDimensions) {
        RegionList list = list_java_regions(world, std::string(dimension_name(dimension)));
        // Regions are sorted so the walk, and therefore which hits survive a limit, follow a fixed
        // order.
        std::sort(list.begin(), list.end());
        total += list.size();
        regions.push_back(std::move(list));
    }

    FindAnswer answer;
    std::uint64_t done = 0;
    for (std::size_t d = 0; d < std::size(kAllDimensions) && !answer.cancelled && !m.truncated; ++d) {
        for (const auto& [rx, rz] : regions[d]) {
            if (cancel.load()) {
                answer.cancelled = true;
                break;
            }
            if (m.truncated) break;
            FindProgress report;
            if (!search_region(m, world, std::string(dimension_name(kAllDimensions[d])), rx, rz, cancel,
                               report.unreadable)) {
                // Hits found so far in this region stay in the answer, but its unreadable files
                // are dropped along with its progress report.
                answer.cancelled = true;  // within the region: its hits so far stay, its progress is not reported
                break;
            }
            // If the world folder has been replaced, the search fails and discards its hits, as it
            // would for a failing world at the end.
            if (Status same = same_world.check(); !same) return Error{same.error()};
            report.done = ++done;
            report.total = total;
            if (progress) progress(report);
        }
    }
    // Player files are skipped once the search is cancelled or full; the final report still says
    // done equals total.
    if (!answer.cancelled && !m.truncated) search_player_files(m, world);
    if (Status same = same_world.check(); !same) return Error{same.error()};
    if (progress) progress(FindProgress{total, total, {}});

    answer.hits = std::move(m.hits);
    answer.truncated = m.truncated;
    return answer;
}

Json find_progress_json(const FindProgress& progress) {
    Json out = Json::object();
    out["done"] = progress.done;
    out["total"] = progress.total;
    // The "unreadable" member appears only when some file of the step could not be read or
    // searched whole.
    if (!progress.unreadable.empty()) {
        Json list = Json::array();
        for (const UnreadableFile& f : progress.unreadable) {
            Json entry = Json::object();
            entry["file"] = f.file;
            entry["error"] = f.error;
            list.push_back(std::move(entry));
        }
        out["unreadable"] = std::move(list);
    }
    return out;
}

Json find_answer_json(const FindAnswer& answer) {
    Json out = Json::object();
    Json hits = Json::array();
    // Hits are written in the order they were found; truncated and cancelled are always present.
    for (const ItemHit& h : answer.hits) hits.push_back(item_hit_json(h));
    out["hits"] = std::move(hits);
    out["truncated"] = answer.truncated;
    out["cancelled"] = answer.cancelled;
    return out;
}

}  // namespace qm
