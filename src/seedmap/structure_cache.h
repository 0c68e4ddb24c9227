// The structure disk cache: one gzip-compressed JSON file of structure hits
// per 512 x 512-block cache region and one strongholds file, below
// <tile-cache root>/structures/<seed>/<dimension>_v<version>_f<flags>_g2/.
// Files are written once (through a temporary name of the writer's own and a
// rename) and only read afterwards.
//
// Ownership: records are plain values. Thread-safety: any number of readers
// and writers may work on one folder at once; a reader sees no file or a
// complete one, and concurrent writers never share a temporary file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace qm {

inline constexpr int32_t kStructureCacheGeneration = 2;

struct CachedHit {
    std::string t;  // a structure catalogue name
    int32_t x = 0;
    int32_t z = 0;
    int32_t f = 0;  // variant flag bits

    bool operator==(const CachedHit&) const = default;
};

// "end" for 1, "nether" for -1, "overworld" otherwise.
const char* structure_dimension_name(int32_t dimension);
// root / "structures" / 16 lowercase hex digits of the seed.
std::filesystem::path structure_seed_folder(const std::filesystem::path& root, uint64_t seed);
// The seed folder / "<dimension>_v<version>_f<flags>_g2".
std::filesystem::path structure_cache_folder(const std::filesystem::path& root, uint64_t seed, int32_t mcVersion,
                                             int32_t dimension, int32_t worldFlags);
// "<rx>_<rz>.json.gz".
std::string structure_region_file_name(int32_t rx, int32_t rz);

// The file's hits, or none when it is missing, not gzip, damaged or not a
// JSON array of hit objects. Inflation is capped at 64 MiB.
std::optional<std::vector<CachedHit>> read_structure_cache_file(const std::filesystem::path& path);
// The compact JSON text of the hits ("f" only when not 0).
std::string structure_cache_json(const std::vector<CachedHit>& hits);
// Creates the folder, writes a temporary file of this writer's own next to the
// final name and renames it into place.
Status write_structure_cache_file(const std::filesystem::path& path, const std::vector<CachedHit>& hits);
// Removes the seed's whole folder; every failure is ignored.
void clear_structure_cache(const std::filesystem::path& root, uint64_t seed);

}  // namespace qm
