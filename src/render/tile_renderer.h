// Surface tiles: render_map_tile serves a fresh cached tile or renders it from chunk rasters
// (Java: region files on the blocking pool, with retries of torn tiles on timers; Bedrock:
// the world's database, opened when needed, through a reference taken from the BedrockDbCache,
// on the blocking pool),
// writes it into the tile cache and answers its path, source time and source identity.
//
// Ownership: the environment's pointers belong to the caller and outlive each request.
// Threads: any number of tiles render at once, Java and Bedrock alike, bounded by the render
// permits.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/result.h"
#include "render/chunk_sampling.h"
#include "render/tile_cache.h"
#include "render/tile_grid.h"
#include "render/tile_png.h"

namespace qm {

class Runtime;
class TileRenderSemaphore;
struct BedrockDbCache;

struct TileRequest {
    std::string world_dir;
    std::string edition;  // exactly "bedrock" for Bedrock; anything else is Java
    std::string dimension;
    int32_t tile_x = 0;
    int32_t tile_y = 0;
    int32_t zoom = 0;
    bool hide_water = false;
    std::optional<int32_t> cave_y;
    int32_t cave_scan_low = 0;
    int32_t cave_scan_high = 0;

    SurfaceTileKey cache_key() const;
};

struct RenderedTile {
    std::string path;  // UTF-8
    uint64_t mtime = 0;
    // The identity of the files the tile was drawn from (its "source-id", source_id_text), also
    // for a tile served from the cache: it changes whenever those files do, within a second too.
    uint64_t source_id = 0;
};

// failure | none | tile. A failure carries an error text when the tile could not be written
// (answered as that text), and no text when the render could not run at all.
struct TileAnswer {
    bool failed = false;
    std::optional<RenderedTile> tile;
    std::optional<std::string> error;
};

// What the Bedrock world reader offers the tile renderer.
class BedrockTileSource {
public:
    virtual ~BedrockTileSource() = default;
    // Opens the world's database into the cache, or keeps it when it is already open for
    // exactly this path; the open's error text when it cannot be opened (the tile answers it).
    virtual Status open_world(BedrockDbCache& cache, const std::string& world_dir) = 0;
    // A reader of the world's database (opened when it is not open), or the open's error. The
    // reader keeps its own reference to the database, and readers of several tiles may be used
    // on several threads at once.
    virtual Result<std::unique_ptr<BedrockChunkReader>> reader_for(BedrockDbCache& cache,
                                                                   const std::string& world_dir) = 0;
};

using RetryDelays = std::array<std::chrono::milliseconds, 3>;
inline constexpr RetryDelays kTornRetryDelays = {std::chrono::seconds(6), std::chrono::seconds(12),
                                                 std::chrono::seconds(24)};

struct TileRenderEnv {
    Runtime* runtime = nullptr;
    TileRenderSemaphore* semaphore = nullptr;
    BedrockDbCache* db_cache = nullptr;
    const JavaChunkReader* java = nullptr;
    BedrockTileSource* bedrock = nullptr;
    RetryDelays retry_delays = kTornRetryDelays;
    // Lines about torn tiles; standard error when unset.
    std::function<void(const std::string&)> warn;
    // The cache root; tile_cache_root() when unset.
    std::optional<std::filesystem::path> cache_root;
};

// Answers through `done` exactly once, from a runtime thread; a zoom below
// kLowestSurfaceTileZoom fails with its refusal before anything is read. No thread waits for a permit or
// sleeps between retries. `env`'s pointers must outlive the request.
void render_map_tile(const TileRenderEnv& env, TileRequest request, std::function<void(TileAnswer)> done);

// One Java attempt, blocking: serve a fresh cached tile (unless skip_cache_check) or render.
struct JavaAttempt {
    std::optional<RenderedTile> tile;
    bool torn = false;
    std::optional<std::string> write_error;  // rendered, but the file could not be written
};
JavaAttempt render_java_tile_task(const JavaChunkReader& reader, const std::filesystem::path& root,
                                  const TileRequest& request, bool skip_cache_check);

// A Bedrock tile from an open database; the caller holds the database. An error when the
// rendered tile could not be written. The tile carries the source of the database the reader
// reads (its source_stamp: the files as they were when it opened), and a cached tile is fresh
// only for that source: a tile drawn from a database whose folder has since been replaced is
// drawn again once the new files are open. A reader without a stamp takes the folder as it is.
Result<std::optional<RenderedTile>> render_bedrock_tile(BedrockChunkReader& reader, const std::filesystem::path& root,
                                                const TileRequest& request);

// Newest modification time (Unix seconds) of the region files under a chunk rectangle; 0 when
// none exists. Regions are visited one by one, never chunk by chunk.
uint64_t java_regions_mtime(const JavaChunkReader& reader, const std::string& world_dir, const std::string& dimension,
                            const ChunkRect& chunks);

// Newest modification time of the files of the database in <world>/db as the database cache
// stamps them (bedrock/db_folder_stamp.h: every regular file but LOCK and LevelDB's info logs
// LOG and LOG.old), the write-ahead log included; 0 when none.
uint64_t bedrock_db_mtime(const std::filesystem::path& world_dir);

// What a tile is rendered from now (render/tile_png.h): for Java the newest time and the
// identities of the region files under the chunk rectangle (one stat per region file); for
// Bedrock those of the database files bedrock_db_mtime counts (the write-ahead log included: a
// change the game has only logged is another source), with the db folder's own device and inode
// (one listing of the folder), or the same of a stamp of the folder taken earlier.
TileSource java_regions_source(const JavaChunkReader& reader, const std::string& world_dir,
                               const std::string& dimension, const ChunkRect& chunks);
TileSource bedrock_tile_source(const std::filesystem::path& world_dir);
TileSource bedrock_tile_source(const DbFolderStamp& stamp);

// The lowest zoom of a surface tile. The map never shows surface tiles below its normal
// minimum zoom (its surface layer renders at zooms 3 and 4, the site export at 2 to 4), and a
// tile's region rectangle grows four times with every step down (16 x 16 regions here, over
// four million at zoom -10), so a surface tile below it is refused rather than rendered or
// checked.
inline constexpr int32_t kLowestSurfaceTileZoom = -2;

// The refusal of a surface tile zoom below kLowestSurfaceTileZoom; none for any other zoom.
std::optional<std::string> surface_tile_zoom_error(int32_t zoom);

// The current source time of a surface tile (the tile_source_mtime command), or the zoom's
// refusal.
Result<uint64_t> tile_source_mtime(const JavaChunkReader& reader, const std::string& world_dir, const std::string& edition,
                           const std::string& dimension, int32_t tile_x, int32_t tile_y, int32_t zoom);

}  // namespace qm
