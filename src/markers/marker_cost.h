// What a marker request will hold while it builds its answer, estimated before it runs, so
// that the heavy lane's budget bounds marker work as it bounds other heavy requests.
//
// A Java region that is not in the marker cache is read whole, inflated and decoded, and its
// records are built: that takes many times its file's size (a region of chests full of shulker
// boxes, whose file is small because its contents repeat, takes the most of all), up to what
// the region budget lets one region's records grow to (marker_budget.h). A region already in
// the cache is not built again: the answer copies its records and writes them, which takes a
// few times the bytes of their JSON text, known from the cached list. A region without a file
// costs nothing. The estimate looks only at the file system's sizes (stat calls and, for wide
// rectangles, a listing of the dimension's folders) and at the caches; it reads no file.
//
// Bedrock requests are estimated from their rectangle by their callers: their records come
// from the open database, whose values' sizes are not known without reading them.
//
// Callers that build markers outside the heavy lane (the site export's marker files, several
// regions at once on threads of their own) hold a MarkerBuildBudget for the same estimates.
//
// Plain functions; safe from any thread (the caches take their own locks; a cache look-up
// counts as a use of that entry). A MarkerBuildBudget may be shared by any number of threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "markers/marker_cache.h"
#include "markers/records.h"

namespace qm {

// The kinds a request builds (bits, combined with |).
enum MarkerKindBits : unsigned {
    kMarkerBlockEntities = 1,
    kMarkerEntities = 2,
    kMarkerPoi = 4,
    kMarkerAllKinds = 7,
};

// Memory that building an uncached region's records takes per byte of the file they are read
// from, whatever their kinds (measured on a storage-hall region: 1,024 chests of 27 full
// shulker boxes, a 520 KiB file whose block entities took 484 MiB at their peak: the records,
// their copies for the answer, its JSON tree and its text).
inline constexpr std::uint64_t kMarkerBuildPerFileByte = 960;
// The most one kind of one uncached region takes while it is built and answered: its records
// are cut to the region budget as they are read (the storage-hall region reaches it).
inline constexpr std::uint64_t kMarkerBuildPerRegion = std::uint64_t{496} << 20;
// What answering takes per byte of a cached list's JSON text: the records' copies, the answer's
// JSON tree and its text (measured: 332 MiB for the storage-hall region's 24 MiB of text).
inline constexpr std::uint64_t kMarkerAnswerPerTextByte = 14;
// The most one request takes: its answer holds at most the request budget of records (cut past
// it), besides the region being built.
inline constexpr std::uint64_t kMarkerBuildPerRequest =
    kMarkerAnswerPerTextByte * kMarkerRequestBudget + kMarkerBuildPerRegion;
// Up to this many regions in the rectangle their files are looked up one by one; a wider
// rectangle lists the dimension's folders once instead.
inline constexpr std::uint64_t kMarkerCostStatRegions = 256;

struct MarkerCostCaches {
    const MarkerCache<BlockEntity>* block_entities = nullptr;
    const MarkerCache<GameEntity>* entities = nullptr;
    const MarkerCache<PoiRecord>* poi = nullptr;
};

// The bytes a Java marker request of `kinds` over the inclusive chunk rectangle will hold while
// it builds its answer (0 for a rectangle that answers empty without reading anything).
// `world_dir` as the request spells it; the caches are keyed by its canonical form. A cache left
// null counts its kind as uncached.
std::uint64_t java_marker_build_bytes(const std::string& world_dir, const std::string& dimension, std::int32_t min_cx,
                                      std::int32_t min_cz, std::int32_t max_cx, std::int32_t max_cz, unsigned kinds,
                                      const MarkerCostCaches& caches);

// Bytes that threads building markers hold together: each takes its request's estimate before
// it builds and gives it back after, waiting while the rest would not fit. A take larger than
// the whole budget takes all of it: it waits until nothing is held and then builds alone.
class MarkerBuildBudget {
public:
    explicit MarkerBuildBudget(std::uint64_t total) : total_(total) {}
    MarkerBuildBudget(const MarkerBuildBudget&) = delete;
    MarkerBuildBudget& operator=(const MarkerBuildBudget&) = delete;

    // Held bytes, given back when it goes.
    class Hold {
    public:
        Hold(MarkerBuildBudget& budget, std::uint64_t bytes) : budget_(&budget), bytes_(bytes) {}
        Hold(Hold&& o) noexcept : budget_(o.budget_), bytes_(o.bytes_) { o.budget_ = nullptr; }
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        Hold& operator=(Hold&&) = delete;
        ~Hold() {
            if (budget_) budget_->give_back(bytes_);
        }

    private:
        MarkerBuildBudget* budget_;
        std::uint64_t bytes_;
    };

    // Waits until `bytes` (at most the whole budget) fit beside what is held, and holds them.
    Hold take(std::uint64_t bytes);
    std::uint64_t held() const;

private:
    void give_back(std::uint64_t bytes);
    const std::uint64_t total_;
    mutable std::mutex mutex_;
    std::condition_variable freed_;
    std::uint64_t held_ = 0;
};

}  // namespace qm
