// MarkerCache: parsed marker records per (world path, dimension, x, z), where x/z are
// region coordinates for Java worlds and chunk coordinates for Bedrock worlds. The world path
// is the one the caller keys by: the commands pass the folder's canonical form
// (common/world_path.h), so every spelling of a folder shares its entries.
// Entries are immutable shared lists. A key whose records passed its budget is stored with
// their contents cut, and one whose records would pass it even without contents as such,
// without records (marker_budget.h). A region without a source file gets no entry.
// An entry belongs to the files its records were read from (MarkerCacheKey::source): the Java
// readers look at their region's file (one stat) before each look-up, so a file the game
// rewrote, or another put in its place, is read again and its old entry leaves.
//
// Memory: the caches linked to one MarkerMemory (the program's three caches share the
// process's) hold at most its budget of bytes together, counted as the memory the entries
// really take (record_memory.h) with their keys. Past the budget the least recently used
// entries leave, whichever cache holds them; a key that left is read again from its source
// when asked, so answers do not change. An entry larger than the whole budget is not kept.
// Freed memory of left entries is handed back to the system (common/memory_return.h).
// Entries leave otherwise only through invalidation, or when the last handle of their cache
// goes.
//
// Thread-safety: every member may be called from any thread. The caches of one MarkerMemory
// share its mutex, held for one lookup, insert or sweep; never while a source is read, records
// are sized or copied, or evicted lists are released.
#pragma once

#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "markers/marker_budget.h"
#include "markers/record_memory.h"
#include "markers/records.h"
#include "common/coords.h"

namespace qm {

// What the program's marker caches may hold together.
inline constexpr std::size_t kMarkerCacheBudget = std::size_t{512} << 20;

struct MarkerCacheKey {
    std::string world;
    std::string dimension;
    int32_t x = 0;
    int32_t z = 0;
    // The identity of the files the records were read from (a region file, an open database),
    // as a hash the reader makes (0: none). The cache holds one entry per (world, dimension, x,
    // z), its slot: a look-up with another source finds no records and drops the entry it finds,
    // and storing a slot again replaces its entry whatever its source, so records read from
    // other files than the ones there now are never answered and do not linger.
    std::uint64_t source = 0;
    bool operator==(const MarkerCacheKey&) const = default;
    bool same_slot(const MarkerCacheKey& o) const {
        return x == o.x && z == o.z && world == o.world && dimension == o.dimension;
    }
};

// Hashes a key's slot (its source is left out).
struct MarkerCacheKeyHash {
    size_t operator()(const MarkerCacheKey& k) const {
        size_t h = std::hash<std::string>{}(k.world);
        h = h * 1000003u ^ std::hash<std::string>{}(k.dimension);
        h = h * 1000003u ^ std::hash<uint64_t>{}((static_cast<uint64_t>(static_cast<uint32_t>(k.x)) << 32) |
                                                  static_cast<uint32_t>(k.z));
        return h;
    }
};

// The entries of the caches linked to it, in one least-recently-used order under one budget.
// The lists are held type-erased; MarkerCache<T> gives them their type back.
class MarkerMemory {
public:
    explicit MarkerMemory(std::size_t budget = kMarkerCacheBudget) : budget_(budget) {}
    MarkerMemory(const MarkerMemory&) = delete;
    MarkerMemory& operator=(const MarkerMemory&) = delete;

    // The memory of every cache made without one of its own: the program's three caches.
    static const std::shared_ptr<MarkerMemory>& process();

    std::size_t budget() const { return budget_; }
    // The bytes the entries take now, and how many there are.
    std::size_t used() const;
    std::size_t entries() const;

    // ---- for MarkerCache ----
    std::uint64_t new_cache_id();
    // The list under the key, made the most recently used; null when none. An entry of the
    // key's slot read from another source is dropped.
    std::shared_ptr<const void> get(std::uint64_t cache, const MarkerCacheKey& key);
    // Stores the list of `bytes` bytes in the key's slot, replacing the entry there (of any
    // source), and evicts the least recently used entries while the budget is passed.
    void put(std::uint64_t cache, MarkerCacheKey key, std::shared_ptr<const void> list, std::size_t bytes);
    // Drops the cache's entries whose key `drop` answers true for.
    void erase_if(std::uint64_t cache, const std::function<bool(const MarkerCacheKey&)>& drop);
    std::size_t count(std::uint64_t cache) const;

    // What an entry takes besides its list: its key's texts and its places in the order and
    // the index.
    static std::size_t entry_overhead(const MarkerCacheKey& key);

private:
    struct Entry {
        std::uint64_t cache;
        MarkerCacheKey key;
        std::shared_ptr<const void> list;
        std::size_t bytes;
    };
    using Order = std::list<Entry>;  // most recently used first
    // One cache's slot: keys of one slot with different sources are the same index key.
    struct IndexKey {
        std::uint64_t cache;
        MarkerCacheKey key;
        bool operator==(const IndexKey& o) const { return cache == o.cache && key.same_slot(o.key); }
    };
    struct IndexKeyHash {
        size_t operator()(const IndexKey& k) const { return MarkerCacheKeyHash{}(k.key) * 31u ^ k.cache; }
    };
    // Unlinks the entry; its list goes to `released`.
    void remove_locked(Order::iterator it, std::vector<std::shared_ptr<const void>>& released);
    // Lets the lists go outside the lock and hands their memory back when it was much.
    static void release(std::vector<std::shared_ptr<const void>>& released, std::size_t bytes);

    const std::size_t budget_;
    mutable std::mutex mutex_;
    Order order_;
    std::unordered_map<IndexKey, Order::iterator, IndexKeyHash> index_;
    std::unordered_map<std::uint64_t, std::size_t> counts_;
    std::size_t used_ = 0;
    std::uint64_t next_cache_ = 1;
};

template <class T>
class MarkerCache {
public:
    using List = std::shared_ptr<const MarkerList<T>>;

    // A cache in the process's memory, or in `memory`.
    MarkerCache() : MarkerCache(MarkerMemory::process()) {}
    explicit MarkerCache(std::shared_ptr<MarkerMemory> memory) : shared_(std::make_shared<Shared>(std::move(memory))) {}

    List get(const MarkerCacheKey& key) const {
        return std::static_pointer_cast<const MarkerList<T>>(shared_->memory->get(shared_->id, key));
    }

    void insert(MarkerCacheKey key, List list) {
        if (!list) return;
        const std::size_t bytes = marker_list_memory(*list) + MarkerMemory::entry_overhead(key);
        shared_->memory->put(shared_->id, std::move(key), std::move(list), bytes);
    }
    // Stores plain records (measured against the budget like a reader's list).
    void insert(MarkerCacheKey key, const std::shared_ptr<std::vector<T>>& records) {
        insert(std::move(key), std::make_shared<const MarkerList<T>>(marker_list(std::vector<T>(*records))));
    }

    // Drops the world's entries: every dimension when `regions` is empty or `dimension` is "*",
    // otherwise the listed (x, z) of that dimension.
    void invalidate(const std::string& world, const std::string& dimension, const std::vector<RegionPair>& regions) {
        const bool whole_world = regions.empty() || dimension == "*";
        // One pass over the entries whatever the length of the list.
        std::unordered_set<int64_t> listed;
        if (!whole_world) {
            listed.reserve(regions.size());
            for (const RegionPair& r : regions) listed.insert(pair_key(r.first, r.second));
        }
        shared_->memory->erase_if(shared_->id, [&](const MarkerCacheKey& k) {
            if (k.world != world) return false;
            if (whole_world) return true;
            if (k.dimension != dimension) return false;
            return listed.contains(pair_key(k.x, k.z));
        });
    }

    size_t size() const { return shared_->memory->count(shared_->id); }
    const std::shared_ptr<MarkerMemory>& memory() const { return shared_->memory; }

private:
    static int64_t pair_key(int32_t x, int32_t z) {
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(z));
    }
    // The cache's identity in its memory; the last handle's going drops its entries.
    struct Shared {
        explicit Shared(std::shared_ptr<MarkerMemory> m) : memory(std::move(m)), id(memory->new_cache_id()) {}
        ~Shared() {
            memory->erase_if(id, [](const MarkerCacheKey&) { return true; });
        }
        Shared(const Shared&) = delete;
        Shared& operator=(const Shared&) = delete;
        std::shared_ptr<MarkerMemory> memory;
        std::uint64_t id;
    };
    std::shared_ptr<Shared> shared_;  // copies of the handle share one cache
};

// The largest chunk rectangle a marker request is served for: at most this many chunks a side
// (the page asks for the visible box, at most 16,384 chunks a side). A larger one answers an
// empty list, without visiting its keys or adding cache entries.
inline constexpr int64_t kMarkerMaxChunkSpan = 16384;

inline bool marker_rect_in_bounds(int32_t min_cx, int32_t min_cz, int32_t max_cx, int32_t max_cz) {
    return int64_t{max_cx} - min_cx + 1 <= kMarkerMaxChunkSpan && int64_t{max_cz} - min_cz + 1 <= kMarkerMaxChunkSpan;
}

namespace marker_detail {
// Appends the records of one key's list. A list that would take the request past its budget
// is appended with its contents cut to the room left (marker_budget.h). False, with the
// budget's error set, when the key's source was over its budget or its records would pass the
// request's even without contents; nothing is appended then.
template <class T>
bool append_list(std::vector<T>& out, const MarkerList<T>& list, MarkerBudget& budget, const char* kind,
                 const char* unit, std::int32_t x, std::int32_t z) {
    if (list.over_budget) {
        budget.error = marker_key_budget_text(kind, unit, x, z);
        return false;
    }
    if (list.read_error) {
        budget.error = marker_key_read_text(kind, unit, x, z, *list.read_error);
        return false;
    }
    const std::size_t room = budget.limit - budget.used;
    if (list.json_bytes <= room) {
        budget.used += list.json_bytes;
        out.insert(out.end(), list.records.begin(), list.records.end());
        return true;
    }
    if (list.min_bytes > room) {
        budget.error = marker_request_budget_text(kind);
        return false;
    }
    MarkerList<T> cut;
    cut.limit = room;
    for (const T& r : list.records) cut.add_one(T(r));
    budget.used += cut.json_bytes;
    out.insert(out.end(), std::make_move_iterator(cut.records.begin()), std::make_move_iterator(cut.records.end()));
    return true;
}

// Called, when set, after each region a Java reader has answered: a seam for tests that change
// a world in the middle of a request. Set it only while no request runs.
inline std::function<void(int32_t rx, int32_t rz)>& region_answered_hook() {
    static std::function<void(int32_t, int32_t)> hook;
    return hook;
}

template <class T, class Read>
typename MarkerCache<T>::List cached_list(MarkerCache<T>& cache, MarkerCacheKey key, Read&& read) {
    auto list = cache.get(key);
    if (!list) {
        list = std::make_shared<const MarkerList<T>>(read());
        // A region without a source file is read again when asked (a cheap look for the file),
        // so that a wide rectangle over unexplored land leaves nothing behind.
        if (!list->no_source) cache.insert(std::move(key), list);
    }
    return list;
}
}  // namespace marker_detail

// The names the budget's errors use for a record type.
template <class T>
const char* marker_kind_name();
template <>
inline const char* marker_kind_name<BlockEntity>() { return "block entities"; }
template <>
inline const char* marker_kind_name<GameEntity>() { return "entities"; }
template <>
inline const char* marker_kind_name<PoiRecord>() { return "points of interest"; }

// The per-key read of a Java reader: every region that the chunk rectangle touches (region x
// outer, region z inner, both ascending), from the cache or, on a miss, from
// `read_region(rx, rz)` (a MarkerList), whose list is then stored. `source_of(rx, rz)` is the
// identity of the region's files as they are now (file_source_id of the file read_region
// reads), looked at before the records are: records cached from other files are read again.
// read_region(rx, rz) is called, if at all, right after source_of(rx, rz), so a reader may
// read the file it found there.
// Records are not cut to the rectangle. Stops at the first key past the budget (its error
// set), keeping what came before.
// When set, `may_have_file(rx, rz)` tells, from a listing of the region folders made for the
// request, which regions may have a file: the others have no records and are not looked at
// (a wide rectangle over land without region files costs no look at the disk a region).
template <class T, class SourceOf, class ReadRegion>
std::vector<T> collect_region_keyed(MarkerCache<T>& cache, const std::string& world, const std::string& dimension,
                                    int32_t min_cx, int32_t min_cz, int32_t max_cx, int32_t max_cz,
                                    SourceOf&& source_of, ReadRegion&& read_region, MarkerBudget& budget,
                                    const std::function<bool(int32_t, int32_t)>& may_have_file = {}) {
    std::vector<T> out;
    if (!marker_rect_in_bounds(min_cx, min_cz, max_cx, max_cz)) return out;
    const int32_t rx0 = min_cx >> 5, rx1 = max_cx >> 5, rz0 = min_cz >> 5, rz1 = max_cz >> 5;
    if (rx1 < rx0 || rz1 < rz0) return out;
    for (int64_t rx = rx0; rx <= rx1; ++rx) {
        for (int64_t rz = rz0; rz <= rz1; ++rz) {
            const auto x = static_cast<int32_t>(rx), z = static_cast<int32_t>(rz);
            if (may_have_file && !may_have_file(x, z)) {
                if (const auto& hook = marker_detail::region_answered_hook()) hook(x, z);
                continue;
            }
            const std::uint64_t source = source_of(x, z);
            const auto list = marker_detail::cached_list(cache, MarkerCacheKey{world, dimension, x, z, source},
                                                         [&] { return read_region(x, z); });
            if (!marker_detail::append_list(out, *list, budget, marker_kind_name<T>(), "region", x, z)) return out;
            if (const auto& hook = marker_detail::region_answered_hook()) hook(x, z);
        }
    }
    return out;
}

// The per-key read of a Bedrock reader: every chunk of the rectangle (chunk z outer, chunk x
// inner), from the cache or from `read_chunk(cx, cz)`; the budget as above.
template <class T, class ReadChunk>
std::vector<T> collect_chunk_keyed(MarkerCache<T>& cache, const std::string& world, const std::string& dimension,
                                   int32_t min_cx, int32_t min_cz, int32_t max_cx, int32_t max_cz,
                                   ReadChunk&& read_chunk, MarkerBudget& budget) {
    std::vector<T> out;
    if (max_cz < min_cz || max_cx < min_cx) return out;
    if (!marker_rect_in_bounds(min_cx, min_cz, max_cx, max_cz)) return out;
    for (int64_t cz = min_cz; cz <= max_cz; ++cz) {
        for (int64_t cx = min_cx; cx <= max_cx; ++cx) {
            const auto x = static_cast<int32_t>(cx), z = static_cast<int32_t>(cz);
            const auto list = marker_detail::cached_list(cache, MarkerCacheKey{world, dimension, x, z},
                                                         [&] { return read_chunk(x, z); });
            if (!marker_detail::append_list(out, *list, budget, marker_kind_name<T>(), "chunk", x, z)) return out;
        }
    }
    return out;
}

// The invalidation behind the command invalidate_marker_cache: the block-entity cache, then the
// entity cache, then the POI cache, one lock at a time.
void invalidate_marker_caches(const std::string& world_dir, const std::string& dimension,
                              const std::vector<RegionPair>& regions, MarkerCache<BlockEntity>& block_entities,
                              MarkerCache<GameEntity>& entities, MarkerCache<PoiRecord>& poi);

}  // namespace qm
