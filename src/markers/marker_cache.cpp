/*
 * Keeps the entries of all caches linked to one MarkerMemory in one recency list (order_, most
 * recent first). An index maps each (cache, slot) to its list node, and a per-cache count lets a
 * cache with no entries be skipped. Every change happens under one mutex. Removed lists are
 * gathered into a vector and let go only after the lock is released, and the freed bytes are then
 * reported through note_freed_memory. The function at the end invalidates the three record caches
 * by the world folder's canonical path.
 */
#include "markers/marker_cache.h"

#include "common/memory_return.h"
#include "common/world_path.h"

namespace qm {

// A function-local static, made on its first call and shared by every cache built without its own
// memory.
const std::shared_ptr<MarkerMemory>& MarkerMemory::process() {
    static const std::shared_ptr<MarkerMemory> memory = std::make_shared<MarkerMemory>();
    return memory;
}

std::size_t MarkerMemory::used() const {
    std::lock_guard lock(mutex_);
    return used_;
}

std::size_t MarkerMemory::entries() const {
    std::lock_guard lock(mutex_);
    return order_.size();
}

// Ids start at 1 and only grow, so two caches in one memory never share entries.
std::uint64_t MarkerMemory::new_cache_id() {
    std::lock_guard lock(mutex_);
    return next_cache_++;
}

// Accounts for the list node (the Entry and two links), the hash node (IndexKey, iterator and two
// pointers), one bucket pointer, and the key's strings once in each copy.
std::size_t MarkerMemory::entry_overhead(const MarkerCacheKey& key) {
    // The key is held twice (the order and the index), each with its texts; the index adds its
    // node and a bucket.
    const std::size_t texts = heap_bytes(key.world) + heap_bytes(key.dimension);
    return heap_block_bytes(sizeof(Entry) + 2 * sizeof(void*)) +
           heap_block_bytes(sizeof(IndexKey) + sizeof(Order::iterator) + 2 * sizeof(void*)) + sizeof(void*) +
           2 * texts;
}

std::shared_ptr<const void> MarkerMemory::get(std::uint64_t cache, const MarkerCacheKey& key) {
    std::vector<std::shared_ptr<const void>> released;
    std::size_t released_bytes = 0;
    {
        std::lock_guard lock(mutex_);
        const auto it = index_.find(IndexKey{cache, key});
        if (it == index_.end()) return nullptr;
        // Index equality ignores the source, so this finds the slot's entry whatever it was read
        // from, and the source is compared here.
        if (it->second->key.source == key.source) {
            // Splice moves the node to the front without invalidating the iterator the index
            // holds.
            order_.splice(order_.begin(), order_, it->second);
            return it->second->list;
        }
        // Read from files that are no longer there: never answered again.
        released_bytes = it->second->bytes;
        remove_locked(it->second, released);
    }
    release(released, released_bytes);
    return nullptr;
}

// The index entry is erased through it->key before the node goes. A cache's count is erased at
// zero so erase_if can return early.
void MarkerMemory::remove_locked(Order::iterator it, std::vector<std::shared_ptr<const void>>& released) {
    used_ -= it->bytes;
    if (--counts_[it->cache] == 0) counts_.erase(it->cache);
    index_.erase(IndexKey{it->cache, it->key});
    released.push_back(std::move(it->list));
    order_.erase(it);
}

void MarkerMemory::release(std::vector<std::shared_ptr<const void>>& released, std::size_t bytes) {
    if (released.empty()) return;
    released.clear();  // the last holder frees the records, a request may still hold them
    note_freed_memory(bytes);
}

void MarkerMemory::put(std::uint64_t cache, MarkerCacheKey key, std::shared_ptr<const void> list, std::size_t bytes) {
    std::vector<std::shared_ptr<const void>> released;
    std::size_t released_bytes = 0;
    {
        std::lock_guard lock(mutex_);
        IndexKey index_key{cache, key};
        if (const auto it = index_.find(index_key); it != index_.end()) {
            released_bytes += it->second->bytes;
            remove_locked(it->second, released);
        }
        // A list larger than the whole budget is not stored, though it still replaces the slot's
        // old entry.
        if (bytes <= budget_) {
            order_.push_front(Entry{cache, std::move(key), std::move(list), bytes});
            index_.emplace(std::move(index_key), order_.begin());
            ++counts_[cache];
            used_ += bytes;
            // The new entry's bytes fit the budget, so eviction from the back stops before it:
            // with budget 100, used 90 and a put of 30, evicting a 25-byte entry leaves 95.
            while (used_ > budget_) {
                released_bytes += order_.back().bytes;
                remove_locked(std::prev(order_.end()), released);
            }
        }
    }
    release(released, released_bytes);
}

void MarkerMemory::erase_if(std::uint64_t cache, const std::function<bool(const MarkerCacheKey&)>& drop) {
    std::vector<std::shared_ptr<const void>> released;
    std::size_t released_bytes = 0;
    {
        std::lock_guard lock(mutex_);
        if (!counts_.contains(cache)) return;
        for (auto it = order_.begin(); it != order_.end();) {
            // The next node is taken before removal, because erasing the node invalidates `it`.
            const auto next = std::next(it);
            if (it->cache == cache && drop(it->key)) {
                released_bytes += it->bytes;
                remove_locked(it, released);
            }
            it = next;
        }
    }
    release(released, released_bytes);
}

std::size_t MarkerMemory::count(std::uint64_t cache) const {
    std::lock_guard lock(mutex_);
    const auto it = counts_.find(cache);
    return it == counts_.end() ? 0 : it->second;
}

void invalidate_marker_caches(const std::string& world_dir, const std::string& dimension,
                              const std::vector<RegionPair>& regions, MarkerCache<BlockEntity>& block_entities,
                              MarkerCache<GameEntity>& entities, MarkerCache<PoiRecord>& poi) {
    // The entries are keyed by the folder's canonical form: any spelling of it invalidates them.
    const std::string world = canonical_world_path(world_dir);
    block_entities.invalidate(world, dimension, regions);
    entities.invalidate(world, dimension, regions);
    poi.invalidate(world, dimension, regions);
}

}  // namespace qm
