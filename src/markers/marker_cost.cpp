#include "markers/marker_cost.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <map>
#include <optional>
#include <utility>

#include "common/world_path.h"
#include "world/region_reader.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

using RegionXZ = std::pair<std::int32_t, std::int32_t>;

struct RegionRange {
    std::int32_t x0, z0, x1, z1;
    bool contains(RegionXZ r) const { return r.first >= x0 && r.first <= x1 && r.second >= z0 && r.second <= z1; }
    std::uint64_t count() const {
        return std::uint64_t(std::int64_t{x1} - x0 + 1) * std::uint64_t(std::int64_t{z1} - z0 + 1);
    }
};

// "r.X.Z.mca" → (X, Z).
std::optional<RegionXZ> region_of_name(const std::string& name) {
    if (name.size() < 9 || name.compare(0, 2, "r.") != 0 || name.compare(name.size() - 4, 4, ".mca") != 0)
        return std::nullopt;
    const char* p = name.data() + 2;
    const char* end = name.data() + name.size() - 4;
    std::int32_t x = 0, z = 0;
    auto rx = std::from_chars(p, end, x);
    if (rx.ec != std::errc() || rx.ptr == end || *rx.ptr != '.') return std::nullopt;
    auto rz = std::from_chars(rx.ptr + 1, end, z);
    if (rz.ec != std::errc() || rz.ptr != end) return std::nullopt;
    return RegionXZ{x, z};
}

// A region file's size, and the identity its records are cached under (as the readers key them).
struct KindFile {
    std::uint64_t size = 0;
    std::uint64_t source = 0;
};

std::optional<KindFile> kind_file_of(const fs::path& file) {
    const auto id = file_identity(file);
    if (!id) return std::nullopt;
    return KindFile{id->size, file_source_id(*id)};
}

// The file sizes of one kind's region files in the range: each region's file in the new
// layout's folder when it has one there, else in the legacy folder's (as the readers pick).
class KindFiles {
public:
    KindFiles(const fs::path& world, const std::string& dimension, const char* kind, const RegionRange& range)
        : world_(world), dimension_(dimension), kind_(kind) {
        listed_ = range.count() > kMarkerCostStatRegions;
        if (!listed_) return;
        for (const fs::path& dir : dimension_dirs(world, dimension, kind)) {
            std::error_code ec;
            fs::directory_iterator it(dir, ec);
            for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
                const auto xz = region_of_name(it->path().filename().string());
                if (!xz || !range.contains(*xz) || files_.contains(*xz)) continue;
                if (const auto file = kind_file_of(it->path())) files_.emplace(*xz, *file);
            }
        }
    }

    // The file's size and identity; none without a file.
    std::optional<KindFile> file(RegionXZ r) const {
        if (listed_) {
            auto it = files_.find(r);
            if (it == files_.end()) return std::nullopt;
            return it->second;
        }
        const auto path = kind_region_file_path(world_, dimension_, kind_, r.first, r.second);
        if (!path) return std::nullopt;
        return kind_file_of(*path);
    }

    // The regions that have a file (only when the folders were listed).
    template <class Visit>
    void for_each_listed(Visit&& visit) const {
        for (const auto& [xz, file] : files_) visit(xz);
    }

private:
    const fs::path& world_;
    const std::string& dimension_;
    const char* kind_;
    bool listed_ = false;
    std::map<RegionXZ, KindFile> files_;
};

// What building the records of `kinds` kinds from a file of `file_bytes` takes: the records a
// file yields come from its bytes, whatever their kinds, and each kind is cut to its budget.
std::uint64_t build_cost(std::uint64_t file_bytes, unsigned kinds) {
    const std::uint64_t most = kMarkerBuildPerRegion * kinds;
    if (file_bytes > most / kMarkerBuildPerFileByte) return most;
    return file_bytes * kMarkerBuildPerFileByte;
}

// What answering a cached list takes; none when the key is not cached.
template <class T>
std::optional<std::uint64_t> cached_answer_cost(const MarkerCache<T>* cache, const std::string& world,
                                                const std::string& dimension, RegionXZ r, std::uint64_t source) {
    if (!cache) return std::nullopt;
    auto list = cache->get(MarkerCacheKey{world, dimension, r.first, r.second, source});
    if (!list) return std::nullopt;
    // A list over its budget answers an error and nothing else.
    if (list->over_budget || list->read_error) return 0;
    return std::uint64_t(list->json_bytes) * kMarkerAnswerPerTextByte;
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

}  // namespace

std::uint64_t java_marker_build_bytes(const std::string& world_dir, const std::string& dimension, std::int32_t min_cx,
                                      std::int32_t min_cz, std::int32_t max_cx, std::int32_t max_cz, unsigned kinds,
                                      const MarkerCostCaches& caches) {
    // The rectangles the readers answer empty without looking at anything.
    if (!marker_rect_in_bounds(min_cx, min_cz, max_cx, max_cz)) return 0;
    const RegionRange range{min_cx >> 5, min_cz >> 5, max_cx >> 5, max_cz >> 5};
    if (range.x1 < range.x0 || range.z1 < range.z0) return 0;
    const bool blocks_wanted = kinds & kMarkerBlockEntities;
    const bool entities_wanted = kinds & kMarkerEntities;
    const bool poi_wanted = kinds & kMarkerPoi;

    const std::string world = canonical_world_path(world_dir);
    const fs::path root(world);
    // Entities come from the entity file, or from the block chunks of a world without one.
    std::optional<KindFiles> block_files, entity_files, poi_files;
    if (blocks_wanted || entities_wanted) block_files.emplace(root, dimension, "region", range);
    if (entities_wanted) entity_files.emplace(root, dimension, "entities", range);
    if (poi_wanted) poi_files.emplace(root, dimension, "poi", range);

    auto region_cost = [&](RegionXZ r) {
        std::uint64_t cost = 0;
        const auto block_file = block_files ? block_files->file(r) : std::nullopt;
        unsigned block_file_kinds = 0;  // uncached kinds read from the block file
        if (blocks_wanted && block_file) {
            if (auto answer = cached_answer_cost(caches.block_entities, world, dimension, r, block_file->source)) {
                cost = saturating_add(cost, *answer);
            } else {
                block_file_kinds++;
            }
        }
        if (entities_wanted) {
            const auto entity_file = entity_files->file(r);
            if (entity_file || block_file) {
                const std::uint64_t source = entity_file ? entity_file->source : block_file->source;
                if (auto answer = cached_answer_cost(caches.entities, world, dimension, r, source)) {
                    cost = saturating_add(cost, *answer);
                } else if (entity_file) {
                    cost = saturating_add(cost, build_cost(entity_file->size, 1));
                } else {
                    block_file_kinds++;
                }
            }
        }
        if (block_file_kinds > 0) cost = saturating_add(cost, build_cost(block_file->size, block_file_kinds));
        if (poi_wanted) {
            if (const auto poi_file = poi_files->file(r)) {
                const auto answer = cached_answer_cost(caches.poi, world, dimension, r, poi_file->source);
                cost = saturating_add(cost, answer ? *answer : build_cost(poi_file->size, 1));
            }
        }
        return cost;
    };

    std::uint64_t total = 0;
    if (range.count() > kMarkerCostStatRegions) {
        // Only the regions with a file of a wanted kind can cost anything.
        std::map<RegionXZ, bool> with_files;
        for (const auto* files : {&block_files, &entity_files, &poi_files})
            if (*files) (*files)->for_each_listed([&](RegionXZ r) { with_files[r] = true; });
        for (const auto& [r, _] : with_files) total = saturating_add(total, region_cost(r));
    } else {
        for (std::int64_t x = range.x0; x <= range.x1; ++x)
            for (std::int64_t z = range.z0; z <= range.z1; ++z)
                total = saturating_add(total, region_cost(RegionXZ{std::int32_t(x), std::int32_t(z)}));
    }
    // The answer is cut to the request budget, and reading stops at a region past it.
    return std::min(total, kMarkerBuildPerRequest);
}

MarkerBuildBudget::Hold MarkerBuildBudget::take(std::uint64_t bytes) {
    bytes = std::min(bytes, total_);
    std::unique_lock lock(mutex_);
    freed_.wait(lock, [&] { return held_ + bytes <= total_; });
    held_ += bytes;
    return Hold(*this, bytes);
}

std::uint64_t MarkerBuildBudget::held() const {
    std::lock_guard lock(mutex_);
    return held_;
}

void MarkerBuildBudget::give_back(std::uint64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        held_ -= bytes;
    }
    freed_.notify_all();
}

}  // namespace qm
