// The static web-site export: a whole world as a folder of files that a browser shows without
// the program. The driver prepares the folders, then exports each requested dimension that has
// regions (tile layers from the tile cache's renderers, overlay layers drawn here, marker,
// structure, spawn and gateway files), merges the small tiles into 512-pixel ones, writes
// meta.json and manifest.json, and reports progress; its caller tells the end. A Bedrock world's site gets
// nothing predicted from the seed (only Java generation is reproduced): no biome, ore-vein or
// carver tiles, no structures or End gateways, and its spawn file holds the spawn that the
// world's level.dat names. The manifest lists the data files written per dimension and kind.
//
// Layout below the chosen output folder: manifest.json, meta.json and a work folder named
// after the seed in signed decimal holding tiles/<dimension>/<layer>/<zoom>/<x>_<z>.png and
// data/<dimension>/... . The output folder must be given as an absolute path outside the world
// folder, and be missing, empty or a site export's own (it carries a marker file, as does the
// work folder); an export clears a work folder of the same seed only when it carries that marker.
// All of this is checked before anything is read or written; the output folder is then opened
// once, and every file, folder, rename and removal of the run goes below that open folder one
// name at a time, never through a link (static_site_files.h). Every file goes to a unique
// temporary name first (never through a planted link) and is renamed into place; manifest.json, which the viewer reads first,
// is written last, and a manifest of the same seed is removed before its work folder is
// cleared, so a site is complete or absent. A failure or cancellation leaves what was written.
//
// The world is checked to be the same folder throughout (before each tile and marker region and
// before the manifest): a world deleted or replaced while it is read fails the export.
// One export runs at a time ("A site export is already running."). Independent tiles and
// query cells run on several threads at once; surface tiles take a render permit each.
//
// Ownership: the environment's pointers belong to the caller and outlive the call; a run holds
// its own cancel flag and, for a Bedrock world, its own reference to the open database.
// Thread-safety: `run_static_export` blocks its caller; progress is called from the export's
// threads, one call at a time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/cancel_flag.h"
#include "common/result.h"
#include "exports/static_site_assets.h"
#include "exports/static_site_manifest.h"
#include "exports/static_site_params.h"
#include "markers/marker_cache.h"

namespace qm {

class BedrockDbCache;
class TileRenderSemaphore;
class JavaChunkReader;

// The payload of "static-export:progress".
struct StaticExportProgress {
    std::string stage;
    std::optional<std::string> dimension;
    uint32_t done = 0;
    uint32_t total = 0;
    // What of the world could not be read (a damaged Bedrock database), as the map's notice
    // says it; on every event of the run once known.
    std::optional<std::string> unreadable;
};

// What a finished run has to say: what of the world could not be read and so is missing from
// the site (none when the world was read whole).
struct StaticExportOutcome {
    std::optional<std::string> unreadable;
};

struct StaticExportEnv {
    StaticExportCancel* cancel = nullptr;
    // Set when the caller has installed the run's flag in `cancel` already (for its client, so
    // that its cancel reaches the run while it still waits for a thread); unset, the run installs
    // one of its own.
    CancelToken token;
    BedrockDbCache* db_cache = nullptr;
    TileRenderSemaphore* semaphore = nullptr;
    MarkerCache<BlockEntity>* block_entity_cache = nullptr;
    MarkerCache<GameEntity>* entity_cache = nullptr;
    MarkerCache<PoiRecord>* poi_cache = nullptr;
    const JavaChunkReader* java = nullptr;
    // The viewer files written beside the site (none when empty).
    ViewerAssets viewer;
    // The tile cache root; tile_cache_root() when unset.
    std::optional<std::filesystem::path> cache_root;
    unsigned threads = 0;  // 0: every core
    std::function<void(const StaticExportProgress&)> progress;
};

// The block rectangle that the seed-based layers cover: the bounds widened by the world-border
// square, whose half side is min(border size / 2, 8000) blocks.
BlockBounds generation_box(const BlockBounds& bounds, double border_center_x, double border_center_z,
                           double border_size);

// The tiles of a layer: inclusive block rectangle, zoom range, tile edge in pixels.
struct TilePyramid {
    int32_t min_x = 0, min_z = 0, max_x = 0, max_z = 0;
    int32_t min_zoom = 0, max_zoom = 0;
    int32_t tile_pixels = 128;
};
struct PyramidTile {
    int32_t zoom, x, z;
};
// Every tile of the pyramid, zoom by zoom, rows north to south, west to east within a row.
std::vector<PyramidTile> pyramid_tiles(const TilePyramid& p);

// The colours of the overlay layers: premultiplied nothing, plain RGBA; none leaves the pixel
// transparent.
struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};
// Copper-band and iron-band vein counts of a column.
std::optional<Rgba> ore_vein_colour(int32_t copper, int32_t iron);
// Carved blocks of a column.
std::optional<Rgba> carver_colour(int32_t carved);
// A chunk's local difficulty colour from its inhabited time; none for a chunk without data.
std::optional<Rgba> local_difficulty_colour(int32_t difficulty, int64_t world_time, int64_t inhabited);

// Runs the whole export. Errors: "A site export is already running.", the refusals of
// check_site_output_folder and check_viewer_folders (before any work), a world folder that is
// there but is no world of the edition (world_folder_error, common/world_path.h), "Export
// cancelled.", the folder and file texts of the stages, "LevelDB open failed: ..." for a
// Bedrock world whose database cannot be opened, the database's read error when its files
// change under the export, and a world folder deleted or replaced while the export read it
// (WorldFolderWatch: "The world folder ... no longer exists", "... changed while it was read
// ..."), which ends the run as a failed export: no manifest, what was written stays.
// A Bedrock world with damaged tables is exported with what could be read; the outcome, every
// progress event and the manifest's world say what could not.
Result<StaticExportOutcome> run_static_export(const StaticExportEnv& env, const StaticExportParams& params);

}  // namespace qm
