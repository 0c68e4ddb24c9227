// The tile cache on disk: its root folder, the key of a world, where a surface tile lies, safe
// writing of cache files, and the removals the cache commands and region changes ask for.
// Thread-safety: free functions, safe from any thread; the file system is the only shared state
// (files are replaced atomically).
//
//   <root>/<world folder key>/<layer>/<zoom>/<x>_<y>.png     surface tiles
//   <root>/biome/<seed>/..., <root>/underground/<seed>/...   biome tiles
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/coords.h"
#include "common/file_io.h"  // the cache files are written and dated through it
#include "common/result.h"

namespace qm {

inline constexpr int kTileCacheVersion = 13;
inline constexpr const char* kFallbackTileCacheRoot = "/tmp/zvk-tile-cache";

// <application cache folder>/tile-cache/v13. Without a per-user cache folder (neither
// XDG_CACHE_HOME nor HOME usable) the root is /tmp/zvk-tile-cache, created private (0700);
// that folder is refused (none) when it is a link, not a folder, or owned by another user.
std::optional<std::filesystem::path> tile_cache_root();

// Makes sure a shared-folder root is ours and private; exposed for tests.
Status prepare_private_root(const std::filesystem::path& root);

// The 48-bit FNV-1a key of the world path's bytes, as 12 lower-case hex digits.
std::string world_cache_key(std::string_view world_path);
// The key of the world's folder as the cache names it: world_cache_key of the folder's
// canonical form (common/world_path.h), so that every spelling of a folder shares its tiles. An
// absolute path without links, "." or ".." parts or a trailing separator keeps its key; one
// that does not name a folder is keyed as spelled.
std::string world_folder_key(std::string_view world_path);

// The seed folder of biome tiles: the seed as unsigned 64 bits in 16 lower-case hex digits.
std::string seed_folder_name(int64_t seed);

struct SurfaceTileKey {
    std::string world_dir;
    std::string dimension;  // "overworld", "nether" or "end"
    bool hide_water = false;
    int32_t tile_x = 0;
    int32_t tile_y = 0;
    int32_t zoom = 0;
    std::optional<int32_t> cave_y;
    int32_t cave_scan_low = 0;
    int32_t cave_scan_high = 0;
};

// "overworld_hw0", "nether_hw1_c40_l-16_h16", ...; none for any other dimension text.
std::optional<std::string> tile_layer_name(const SurfaceTileKey& key);

// root/world folder key/layer/zoom/x_y.png (the world folder is looked up once, for its key);
// none for a dimension other than the three names.
std::optional<std::filesystem::path> tile_cache_path(const std::filesystem::path& root, const SurfaceTileKey& key);

// root/<world key> with everything below; failures are ignored.
void delete_world_tiles(const std::filesystem::path& root, std::string_view world_dir);
// root/biome/<seed> and then root/underground/<seed>; failures are ignored.
void delete_biome_tiles(const std::filesystem::path& root, int64_t seed);

// Removes, in every layer and zoom folder of the world, the surface tiles that overlap one of
// the regions (tile names computed per region; nothing is listed to find tiles). Zoom folders
// of zoom 12 and above are left alone. Failures are ignored.
void invalidate_region_tiles(const std::filesystem::path& root, std::string_view world_dir,
                             const std::vector<RegionPair>& regions);

}  // namespace qm
