// Structure search: which structures a seed places around a block rectangle
// of one dimension. The walk visits the 512 x 512-block cache regions around
// the rectangle, answers each from its cache file or scans it with the
// world-generation library (every catalogue kind of the dimension at once)
// and stores the result; strongholds are searched once per seed, version,
// flags and dimension and kept in a file of their own.
//
// Scans run on a generator of their own for the request's key (built once and
// shared read-only by later scans of the same key), never on the page's
// generator slots, so several scans run in parallel without GeneratorLock.
// The slot-based bridge functions below expect GeneratorLock to be held.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "seedmap/generator_bridge.h"
#include "seedmap/structure_cache.h"

struct BiomeGenerator;
struct SurfaceHeightNoise;

namespace qm {

struct StructureCatalogueRow {
    int32_t kind;        // 0 placed once per placement region, 1 per chunk, 2 the stronghold
    int32_t regionSize;  // chunks (0 for kinds 1 and 2)
    const char* name;
    int32_t structureType;  // -1 for the stronghold
    int32_t dimension;
};

// The 26 rows in catalogue order.
const std::vector<StructureCatalogueRow>& structure_catalogue();

struct StructureHit {
    std::string name;
    std::optional<std::string> variantTag;
    std::optional<std::string> variantColor;
    int32_t x = 0;
    int32_t z = 0;
    int32_t flags = 0;
};

// The tag and colour of a variant, if the name has one for these flags.
std::optional<std::pair<const char*, const char*>> structure_variant_style(const std::string& name, int32_t flags);

// The seed engine's generator for a key of its own (never one of the page's
// slots' places), shared read-only; null for a version the library does not know.
GeneratorRef structure_generator(uint64_t seed, int32_t mcVersion, int32_t dimension, int32_t worldFlags);

// Candidates of one type over the inclusive placement-region rectangle that
// pass the biome and terrain checks, as (x, z, flags) triples; empty for more
// than 65,536 regions.
// endNoise is needed only for End cities (null rejects them).
std::vector<int32_t> find_structures(const BiomeGenerator* g, const SurfaceHeightNoise* endNoise,
                                     int32_t structureType, int32_t rx0, int32_t rz0, int32_t rx1, int32_t rz1);
// Up to max strongholds of the generator, in search order.
std::vector<std::pair<int32_t, int32_t>> find_strongholds(const BiomeGenerator* g, int32_t max);

// The hits of the named catalogue rows of the generator's dimension around the block
// rectangle, on a generator the caller holds; takes no lock.
std::vector<StructureHit> scan_structure_region(const SharedGenerator& gen, int32_t x0, int32_t z0, int32_t x1,
                                                int32_t z1, const std::vector<std::string>& names);
// The same on the seed engine's generator for the key; none for a version the library does not know.
std::vector<StructureHit> scan_structure_region(uint64_t seed, int32_t mcVersion, int32_t dimension,
                                                int32_t worldFlags, int32_t x0, int32_t z0, int32_t x1, int32_t z1,
                                                const std::vector<std::string>& names);
// The most 512-block cache regions one search walks. The page asks for the view's rectangle;
// its widest view is at its lowest zoom, -2 (64 blocks per pixel; below that no structure is
// asked for): a 5K window of 5120 x 2880 pixels covers 640 x 360 regions, 643 x 363 with the
// walk's margins, 233,409 in all. The site export asks in cells of 8,192 blocks, 19 x 19
// regions each.
inline constexpr int64_t kMaxStructureSearchRegions = int64_t(1) << 18;

// Why a search is refused before any work or file: a version the library does not know, or a
// rectangle whose walk spans more than kMaxStructureSearchRegions regions.
std::optional<std::string> structure_search_error(int32_t mcVersion, int32_t bx0, int32_t bz0, int32_t bx1,
                                                  int32_t bz1);

// What a search may hold while it builds its answer, from its walk: about kStructureSearchBytesPerRegion
// per region (its hits, their keys and their text), up to kMaxStructureSearchBytes. A search of a
// few hundred regions, the page's view at its usual zooms, stays light.
inline constexpr uint64_t kStructureSearchBytesPerRegion = 16 << 10;
inline constexpr uint64_t kMaxStructureSearchBytes = uint64_t{256} << 20;
uint64_t structure_search_cost_bytes(int32_t bx0, int32_t bz0, int32_t bx1, int32_t bz1);

// The most cache files one search creates: regions beyond them are scanned but not stored, so
// one wide search (up to kMaxStructureSearchRegions) leaves at most this many new files behind;
// later searches of the same area store the next ones.
inline constexpr int64_t kMaxStructureCacheWritesPerSearch = 2048;

// Asked before each region; true stops the search, which then answers nothing.
using StructureSearchCancel = std::function<bool()>;

// The hits of the walk around the rectangle. A request that structure_search_error refuses
// finds nothing and writes no file; a cancelled one stops between regions and finds nothing.
// It writes the strongholds file and at most `max_region_writes` region files.
std::vector<StructureHit> find_all_structures_job(const std::filesystem::path& root, uint64_t seed,
                                                  int32_t mcVersion, int32_t dimension, int32_t worldFlags,
                                                  int32_t bx0, int32_t bz0, int32_t bx1, int32_t bz1,
                                                  const std::vector<std::string>& enabled,
                                                  const StructureSearchCancel& cancelled = {},
                                                  int64_t max_region_writes = kMaxStructureCacheWritesPerSearch);
// "end" 1, "nether" -1, anything else 0.
int32_t structure_dimension_number(const std::string& dimension);

// Slot bridge (GeneratorLock held): a heap buffer (count, then triples) to
// release with bridgeFree, or null; and the strongholds of the slot.
int32_t* bridgeFindStructures(int32_t slot, int32_t structureType, int32_t rx0, int32_t rz0, int32_t rx1,
                              int32_t rz1);
int32_t bridgeStrongholds(int32_t slot, int32_t max, int32_t* out);

}  // namespace qm
