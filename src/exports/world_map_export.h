// The world-map export: one dimension of a world as a single TIFF image. Every region that
// holds chunk data is drawn with its surface colours over a background of biome colours
// predicted from the seed; the image covers the bounding box of those regions widened by one
// region on every side, and every region of the box gets at least its biome background. A
// Bedrock world's generation is not predicted: its background stays transparent.
//
// The image is assembled one row of regions at a time and each finished row goes to the file
// at once (world_map_tiff.h), so memory holds one row of regions, never the whole image. The
// biome background of a row's regions is drawn on several short-lived threads of the job. Sizes
// (the 131,072-pixel edge, the TIFF's 4 GiB, the memory for one row) are checked before any
// drawing. Only one export runs at a time; a running export stops at the next row of regions
// once its cancel flag is set, and a stopped or failed export leaves no file behind (an earlier
// file at the output path stays as it was). The output path is checked before any work: it
// must be absolute, lie outside the world folder, and be free or hold a map this program wrote.
//
// Ownership: a job owns its inputs, the cancel flag shared with the ExportCancel slot, and for
// a Bedrock world its own reference to the open database, held until the job ends.
// Thread-safety: the pure functions may run anywhere; a job runs on the caller's thread, which
// alone samples chunks and calls the progress callback; the background threads it starts end
// before each row is written. The biome background takes a generator for
// its own key and never sets up one of the page's generator slots.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/cancel_flag.h"
#include "common/coords.h"
#include "common/result.h"
#include "common/world_path.h"
#include "render/chunk_sampling.h"

namespace qm {

class BedrockDbCache;

// The listed regions widened by one region on every side.
struct RegionBox {
    int32_t min_rx = 0, min_rz = 0, max_rx = 0, max_rz = 0;
    uint64_t cols() const { return uint64_t(int64_t(max_rx) - min_rx + 1); }
    uint64_t rows() const { return uint64_t(int64_t(max_rz) - min_rz + 1); }
};

// Blocks per pixel edge limited to 0.25 .. 16 (not-a-number: 0.25).
double clamp_blocks_per_pixel(double blocks_per_pixel);
// Pixels along one region edge: round(512 / bpp) of a clamped bpp (32 .. 2048).
uint32_t region_pixel_edge(double clamped_bpp);

struct WorldMapGeometry {
    RegionBox box;
    double bpp = 1;     // clamped
    uint32_t px = 512;  // pixels per region edge
    uint64_t width = 0;
    uint64_t height = 0;
};

// The image of the listed regions at the requested scale. Regions so far out that their
// blocks pass the 32-bit range hold no game data and are not drawn. Errors: "No generated
// chunks found for this dimension.", "Export dimensions W×H out of range." (either edge
// outside 1 .. 131072).
Result<WorldMapGeometry> world_map_geometry(std::span<const RegionPair> regions, double blocks_per_pixel);

// Bytes held in memory while a job draws: one row of regions.
uint64_t world_map_working_bytes(const WorldMapGeometry& g);

// Draws the surface of region (rx, rz) from its chunk rasters over px x px RGBA pixels (rows
// `row_stride` bytes apart, px * 4 when 0) that already hold the background: pixels with no
// column keep it. At one block per pixel or
// less a pixel shows its block, shaded against the block to the north (level on the region's
// northmost row); above that it averages a sparse grid of samples and shades against the pixel
// above it.
void paint_region_surface(std::span<const ChunkRaster> rasters, int32_t rx, int32_t rz, double bpp, uint32_t px,
                          uint8_t* rgba, size_t row_stride = 0);

// The payload of "export:progress": regions finished with only the biome background, regions
// sampled for chunks, and all regions of the box.
struct MapExportProgress {
    uint32_t done_biome = 0;
    uint32_t done_chunk = 0;
    uint32_t total = 0;
    // What of the world could not be read (a damaged Bedrock database), as the map's notice
    // says it; on every event of the job.
    std::optional<std::string> unreadable;
};

// What a finished export has to say: what of the world could not be read and so is missing
// from the image (none when the world was read whole).
struct MapExportOutcome {
    std::optional<std::string> unreadable;
};

// The chunk rasters of one region's 1,024 chunks, in one call.
using RegionChunkSampler = std::function<std::vector<ChunkRaster>(std::span<const ChunkPos>)>;

struct WorldMapJob {
    std::vector<RegionPair> regions;
    std::string dimension;
    std::filesystem::path output_path;
    // The world folder read: the output's folder, once open, must not lie inside it.
    std::filesystem::path world_dir;
    RegionChunkSampler sample;
    double blocks_per_pixel = 1;  // as received
    int32_t seed_low = 0;
    int32_t seed_high = 0;
    int32_t mc_version = 0;
    int32_t world_flags = 0;
    // The background of every region: biome colours predicted from the seed, or transparent
    // (a Bedrock world, whose generation is not predicted, shows only what it holds).
    bool biome_background = true;
    CancelToken cancel;
    std::function<void(const MapExportProgress&)> progress;
    // The memory the machine can give the job; read from the system when unset.
    std::optional<uint64_t> available_memory;
    // The world folder as it was when the export began: one deleted or replaced meanwhile ends
    // the job with its error before each row and before the file is put in place, so no image
    // of part of a world (or of two) is left as a finished map.
    WorldFolderWatch world;
    // Said by every progress event (MapExportProgress::unreadable).
    std::optional<std::string> unreadable;
};

// Draws and writes the image. Errors: those of world_map_geometry, the TIFF's size limit, the
// memory for one row of regions, "Export cancelled.", the file's texts (world_map_tiff.h), and
// the world folder's (WorldFolderWatch::check).
Status run_world_map_job(const WorldMapJob& job);

// Memory the system can give now (MemAvailable); none when unknown.
std::optional<uint64_t> system_available_memory();

// ---- the command ----

struct WorldMapRequest {
    std::string world_dir;
    std::string edition;  // exactly "bedrock" for Bedrock; anything else is Java
    std::string dimension;
    std::string output_path;
    bool hide_water = false;
    double blocks_per_pixel = 1;
    int32_t seed_low = 0;
    int32_t seed_high = 0;
    int32_t mc_version = 0;
    int32_t world_flags = 0;
};

struct WorldMapEnv {
    ExportCancel* cancel = nullptr;
    // Set when the caller has already begun the export in `cancel` (ExportCancel::try_begin, so
    // that a cancel of its client reaches it while it still waits for a thread) and ends it
    // there itself; the export then polls this flag.
    CancelToken begun;
    BedrockDbCache* db_cache = nullptr;
    const JavaChunkReader* java = nullptr;
    std::function<void(const MapExportProgress&)> progress;
    std::optional<uint64_t> available_memory;
};

// The checks on the chosen image path, made before any region is listed or drawn. Errors, each
// "Cannot create output file: " + the reason: "no file chosen" (empty path), PATH + " is not an
// absolute path", PATH + " lies inside the world folder WORLD that the export reads" (compared
// after resolving links and ".."), "Is a directory", and PATH + " exists and is not a TIFF map
// this program wrote" (a link included). A map that this program wrote may be replaced.
Status check_world_map_output(const std::string& output_path, const std::string& world_dir);

// The export command's work, blocking: refuses while another export runs ("A world-map export
// is already running."), installs a fresh cancel flag, checks the output path
// (check_world_map_output), finds the world's regions (Bedrock:
// opens the database into the cache and keeps its own reference, or fails with "Bedrock world
// DB not open") and runs the job; its caller tells the export's end once the slot is free. The world folder is watched from the start
// (WorldMapJob::world); a Bedrock world with damaged tables is drawn with what could be read,
// and the outcome and the progress say what could not.
Result<MapExportOutcome> export_world_map(const WorldMapEnv& env, const WorldMapRequest& request);

}  // namespace qm
