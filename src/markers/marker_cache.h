// MarkerCache: parsed marker records per (world path, dimension, x, z), where x/z are
// region coordinates for Java worlds and chunk coordinates for Bedrock worlds.
// Entries are immutable shared lists; they leave only through invalidation.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "markers/records.h"
#include "common/coords.h"

namespace qm {

struct MarkerCacheKey {
    std::string world;
    std::string dimension;
    int32_t x = 0;
    int32_t z = 0;
    bool operator==(const MarkerCacheKey&) const = default;
};

struct MarkerCacheKeyHash {
    size_t operator()(const MarkerCacheKey& k) const {
        size_t h = std::hash<std::string>{}(k.world);
        h = h * 1000003u ^ std::hash<std::string>{}(k.dimension);
        h = h * 1000003u ^ std::hash<uint64_t>{}((static_cast<uint64_t>(static_cast<uint32_t>(k.x)) << 32) |
                                                  static_cast<uint32_t>(k.z));
        return h;
    }
};

template <class T>
class MarkerCache {
public:
    using List = std::shared_ptr<const std::vector<T>>;

    MarkerCache() : shared_(std::make_shared<Shared>()) {}

    List get(const MarkerCacheKey& key) const {
        std::lock_guard lock(shared_->mutex);
        auto it = shared_->map.find(key);
        return it == shared_->map.end() ? nullptr : it->second;
    }

    void insert(MarkerCacheKey key, List list) {
        std::lock_guard lock(shared_->mutex);
        shared_->map.insert_or_assign(std::move(key), std::move(list));
    }

    // Drops the world's entries: every dimension when `regions` is empty or `dimension` is "*",
    // otherwise the listed (x, z) of that dimension.
    void invalidate(const std::string& world, const std::string& dimension, const std::vector<RegionPair>& regions) {
        const bool whole_world = regions.empty() || dimension == "*";
        std::lock_guard lock(shared_->mutex);
        std::erase_if(shared_->map, [&](const auto& entry) {
            const MarkerCacheKey& k = entry.first;
            if (k.world != world) return false;
            if (whole_world) return true;
            if (k.dimension != dimension) return false;
            for (const RegionPair& r : regions) {
                if (r.first == k.x && r.second == k.z) return true;
            }
            return false;
        });
    }

    size_t size() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->map.size();
    }

private:
    struct Shared {
        mutable std::mutex mutex;
        std::unordered_map<MarkerCacheKey, List, MarkerCacheKeyHash> map;
    };
    std::shared_ptr<Shared> shared_;  // copies of the handle share one map
};

// The invalidation behind the command invalidate_marker_cache: the block-entity cache, then the
// entity cache, then the POI cache, one lock at a time.
void invalidate_marker_caches(const std::string& world_dir, const std::string& dimension,
                              const std::vector<RegionPair>& regions, MarkerCache<BlockEntity>& block_entities,
                              MarkerCache<GameEntity>& entities, MarkerCache<PoiRecord>& poi);

}  // namespace qm
