/*
 * Lays out the tile cache on disk and removes parts of it. tile_cache_root picks a versioned
 * folder under the per-user cache, or a fixed shared folder that prepare_private_root must claim
 * first. tile_cache_path joins a hashed world key, a layer name, the zoom and an x_y.png name. The
 * removal functions rebuild world keys and tile names the same way, so those helpers must stay in
 * step with tile_cache_path or stale files would be missed.
 */
#include "render/tile_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/app_paths.h"
#include "common/decimal.h"
#include "common/dimension.h"
#include "common/world_path.h"
#include "render/tile_grid.h"
#include "render/tile_trace.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// Whether the per-user cache folder can be formed (the rules of app_cache_dir without its
// last-resort temporary folder, which here gives way to the fixed shared root).
bool has_user_cache_folder() {
    // An XDG_CACHE_HOME that is unset, empty or relative falls through to HOME, and either one
    // counts only when it starts with '/'.
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg == '/') return true;
    const char* home = std::getenv("HOME");
    return home && *home == '/';
}

// For tile (-3, 5) this gives "-3_5.png"; invalidate_region_tiles rebuilds names with it to find
// the files to remove.
std::string tile_file_name(int64_t x, int64_t y) {
    std::string name = std::to_string(x);
    name += '_';
    name += std::to_string(y);
    name += ".png";
    return name;
}

}  // namespace

// A folder that already exists (EEXIST) is accepted, then checked with lstat, so a symbolic link
// reports as a link and fails the folder test instead of being followed.
Status prepare_private_root(const fs::path& root) {
    if (::mkdir(root.c_str(), 0700) != 0 && errno != EEXIST) {
        return fail("cannot create " + root.string() + ": " + std::strerror(errno));
    }
    struct stat st {};
    if (::lstat(root.c_str(), &st) != 0) return fail("cannot read " + root.string());
    if (!S_ISDIR(st.st_mode)) return fail(root.string() + " is not a folder");
    // Only a folder owned by the effective user is taken; any group or other permission bits are
    // then cleared with chmod.
    if (st.st_uid != ::geteuid()) return fail(root.string() + " belongs to another user");
    if ((st.st_mode & 077) != 0 && ::chmod(root.c_str(), 0700) != 0) {
        return fail("cannot make " + root.string() + " private");
    }
    return ok_status();
}

// The per-user root carries a "v<version>" folder, so raising kTileCacheVersion starts a new tree;
// the shared fallback root has no version folder.
std::optional<fs::path> tile_cache_root() {
    if (has_user_cache_folder()) {
        std::string version = "v";
        version += std::to_string(kTileCacheVersion);
        return app_cache_dir() / "tile-cache" / version;
    }
    const fs::path root = kFallbackTileCacheRoot;
    if (!prepare_private_root(root)) return std::nullopt;
    return root;
}

std::string world_cache_key(std::string_view world_path) {
    // FNV-1a over every byte (xor, then multiply); only the low 48 bits are printed, as exactly 12
    // hex digits, which with the NUL fit in buf.
    uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char byte : world_path) {
        hash ^= byte;
        hash *= 0x100000001b3ull;
    }
    char buf[16];
    std::snprintf(buf, sizeof buf, "%012llx", static_cast<unsigned long long>(hash & 0xFFFFFFFFFFFFull));
    return buf;
}

std::string world_folder_key(std::string_view world_path) {
    return world_cache_key(canonical_world_path(std::string(world_path)));
}

std::string seed_folder_name(int64_t seed) {
    char buf[20];
    // The seed is reinterpreted as unsigned, so -1 becomes "ffffffffffffffff"; 16 digits and the
    // NUL fit in buf.
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(static_cast<uint64_t>(seed)));
    return buf;
}

std::optional<std::string> tile_layer_name(const SurfaceTileKey& key) {
    if (!parse_dimension(key.dimension)) return std::nullopt;
    std::string name = key.dimension;
    name += key.hide_water ? "_hw1" : "_hw0";
    // A cave layer adds the cave height and scan bounds: the nether with water shown, cave_y 40,
    // low -16 and high 16 gives "nether_hw0_c40_l-16_h16".
    if (key.cave_y) {
        name += "_c";
        name += std::to_string(*key.cave_y);
        name += "_l";
        name += std::to_string(key.cave_scan_low);
        name += "_h";
        name += std::to_string(key.cave_scan_high);
    }
    return name;
}

std::optional<fs::path> tile_cache_path(const fs::path& root, const SurfaceTileKey& key) {
    auto layer = tile_layer_name(key);
    if (!layer) return std::nullopt;
    return root / world_folder_key(key.world_dir) / *layer / std::to_string(key.zoom) /
           tile_file_name(key.tile_x, key.tile_y);
}

void delete_world_tiles(const fs::path& root, std::string_view world_dir) {
    std::error_code ec;
    fs::remove_all(root / world_folder_key(world_dir), ec);
}

void delete_biome_tiles(const fs::path& root, int64_t seed) {
    const std::string name = seed_folder_name(seed);
    std::error_code ec;
    fs::remove_all(root / "biome" / name, ec);
    fs::remove_all(root / "underground" / name, ec);
}

void invalidate_region_tiles(const fs::path& root, std::string_view world_dir, const std::vector<RegionPair>& regions) {
    const fs::path world = root / world_folder_key(world_dir);
    std::error_code ec;
    if (!fs::is_directory(world, ec)) return;  // nothing was ever cached for this world

    // Each level has its own error code, so an error while listing one layer's zoom folders ends
    // only that inner loop; the walk goes on with the next layer.
    for (fs::directory_iterator layers(world, ec), end; !ec && layers != end; layers.increment(ec)) {
        std::error_code lec;
        if (!layers->is_directory(lec)) continue;
        for (fs::directory_iterator zooms(layers->path(), lec); !lec && zooms != end; zooms.increment(lec)) {
            std::error_code zec;
            if (!zooms->is_directory(zec)) continue;
            const auto zoom = parse_decimal_i32(zooms->path().filename().string());
            if (!zoom) continue;
            const int32_t edge = tile_edge_blocks(*zoom);
            // From zoom 12 on the edge truncates below one block (0.5 at zoom 12), so no tile
            // names can be formed and the folder is skipped.
            if (edge < 1) continue;
            for (const auto& [rx, rz] : regions) {
                const TileRange t = tiles_of_region(rx, rz, edge);
                for (int64_t x = t.x0; x <= t.x1; ++x) {
                    for (int64_t y = t.y0; y <= t.y1; ++y) {
                        const fs::path file = zooms->path() / tile_file_name(x, y);
                        // A file that is not there fails unlink and is passed over; only actual
                        // deletions are traced. Example: region (1, 0) at zoom 0 has edge 2048 and
                        // blocks 512..1023 by 0..511, so only 0_0.png is tried.
                        if (::unlink(file.c_str()) == 0) {
                            tile_trace("invalidate del z=" + std::to_string(*zoom) + " tile=" + std::to_string(x) +
                                       "," + std::to_string(y) + " (region " + std::to_string(rx) + "," +
                                       std::to_string(rz) + ")");
                        }
                    }
                }
            }
        }
    }
}

}  // namespace qm
