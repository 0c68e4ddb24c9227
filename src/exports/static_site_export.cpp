/*
 * Builds a static site from a world or from a seed alone. run_static_export admits one export per
 * process, fills a Run with the run's inputs and the state its threads share, and calls run_export
 * while a heartbeat resends stale progress. run_export checks the output and world folders, opens
 * a Bedrock database when needed, opens the output folder once, drops an old manifest of the same
 * seed, prepares the work folder and writes the viewer files. It then lists each dimension's
 * regions and hands each non-empty dimension to export_dimension, which draws tile layers through
 * run_tiles and writes marker, structure and small data files into that dimension's record. After
 * all dimensions, composite_site_tiles merges the tiles, and the meta file and manifest are
 * written last; run.world.check() between steps fails the run when the world folder changes
 * underneath it.
 */
#include "exports/static_site_export.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <tuple>

#include "bedrock/chunk_reader.h"
#include "bedrock/db_cache.h"
#include "bedrock/level_dat.h"
#include "common/dimension.h"
#include "common/file_io.h"
#include "common/json.h"
#include "common/world_path.h"
#include "exports/static_site_compositing.h"
#include "exports/static_site_files.h"
#include "exports/static_site_png.h"
#include "exports/static_site_workers.h"
#include "common/runtime.h"
#include "markers/marker_cost.h"
#include "markers/region_markers.h"
#include "render/biome_tiles.h"
#include "render/tile_cache.h"
#include "render/tile_grid.h"
#include "render/tile_renderer.h"
#include "render/tile_semaphore.h"
#include "render/tile_sources.h"
#include "seedmap/carved_columns.h"
#include "seedmap/generator_bridge.h"
#include "seedmap/seed_points.h"
#include "seedmap/seed_records_json.h"
#include "seedmap/structure_chests.h"
#include "seedmap/structure_loot.h"
#include "seedmap/structure_search.h"
#include "world/inhabited.h"
#include "world/region_reader.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// Text of every failure caused by the cancel token; run_tiles, export_overlay_layer,
// export_structures and run_export all return it, so a cancellation reads the same wherever it is
// noticed.
constexpr const char* kCancelled = "Export cancelled.";
// Edge in pixels of the overlay tiles drawn in export_overlay_layer; the overlay pyramids in
// export_dimension are built with the same 512 as tile_pixels, so tile coordinates and the drawn
// buffer agree.
constexpr uint32_t kOverlayEdge = 512;
// Edge in blocks of the square cells the structure search is split into; 8192 is 2^13, which
// matches the x >> 13 and z >> 13 that group hits into files, although the search cells start at
// the box corner and the file cells at multiples of 8192.
constexpr int32_t kStructureCell = 8192;
// Progress goes out every 64 tiles, and also whenever this much time passed without any.
constexpr auto kProgressInterval = std::chrono::seconds(2);

// Set while an export runs; run_static_export flips it with exchange, so a second concurrent call
// is refused instead of writing into the same output, and its Release guard clears it on every
// return path.
std::atomic<bool> g_export_running{false};

// Views a string's characters as bytes without copying; the view lives only as long as the string,
// so callers pass it straight into the write.
std::span<const uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Tile file name in the X_Z.png form the compositing step takes as a tile; x = -3, z = 7 gives
// -3_7.png.
std::string tile_file_name(int32_t x, int32_t z) { return std::to_string(x) + "_" + std::to_string(z) + ".png"; }

// Block to chunk coordinate: the arithmetic shift rounds toward negative infinity, so block -1
// lands in chunk -1 and block 15 in chunk 0, where division by 16 would give 0 for both.
int32_t floor_shift4(int32_t v) { return v >> 4; }

// One run of the export: its inputs and the state its threads share.
struct Run {
    // Both references are borrowed for the whole run; run_static_export keeps env and params alive
    // until run_export returns.
    const StaticExportEnv& env;
    const StaticExportParams& p;
    // Flag shared with the caller; cancelled() loads it, and every stage polls it between tiles,
    // regions and structure hits.
    CancelToken cancel;
    // The output folder as given; work is the seed-named folder below it that holds this site's
    // tiles and data files.
    fs::path output;
    DirHandle root;  // the output folder, opened once: every file of the site is written below it
    fs::path work;
    // Names the seed's folder and prefixes every path recorded in the manifest entries, as in
    // SEED/tiles/... and SEED/data/....
    std::string seed_text;
    // Folder of the tile cache; when it is empty, the biome, chunk and structure stages produce
    // nothing instead of failing.
    std::optional<fs::path> cache_root;
    std::shared_ptr<BedrockDb> db;  // held for the whole run of a Bedrock world
    // The world folder the run reads: a site of a world deleted or replaced meanwhile would hold
    // part of it, or parts of two worlds, so the run fails instead (not watched for a seed-only
    // site, whose world folder is not there).
    WorldFolderWatch world;
    // What of a Bedrock world's database could not be read (damaged tables): said by the
    // progress events, the answer and the manifest.
    std::optional<std::string> unreadable;
    // Worker count for every parallel stage; run_static_export takes it from the environment or
    // from site_export_threads().
    unsigned threads = 1;

    // Guards last_progress and last_event, which tile workers and the heartbeat both touch; send
    // takes no lock itself, so every caller of send holds this one.
    std::mutex progress_mutex;
    // Time of the last event sent; both the tile throttle and the heartbeat compare against it
    // with kProgressInterval.
    std::chrono::steady_clock::time_point last_progress = std::chrono::steady_clock::now();

    bool cancelled() const { return cancel->load(); }

    // Copy of the latest event so repeat_stale_progress can resend it; empty until the first
    // event, and then nothing is repeated.
    std::optional<StaticExportProgress> last_event;

    // Stamps the time before calling out, attaches the unreadable-database note to every event,
    // and keeps the event for repeats. Callers must hold progress_mutex.
    void send(StaticExportProgress event) {
        last_progress = std::chrono::steady_clock::now();
        event.unreadable = unreadable;
        if (env.progress) env.progress(event);
        last_event = std::move(event);
    }
    // Stage-level events always go out, unlike tile_progress, which throttles.
    void progress(const std::string& stage, std::optional<std::string> dimension, uint32_t done, uint32_t total) {
        std::lock_guard lock(progress_mutex);
        send(StaticExportProgress{stage, std::move(dimension), done, total});
    }
    // Progress of a tile stage: every 64 tiles, or when the last report is getting old.
    void tile_progress(const std::string& stage, const std::string& dimension, uint32_t done, uint32_t total) {
        std::lock_guard lock(progress_mutex);
        const auto now = std::chrono::steady_clock::now();
        // With 1000 tiles, done = 64, 128, ... always report; done = 65 reports only when two
        // seconds passed since any event. done starts at 1, so the last tile reports only on a
        // multiple of 64 or after the interval.
        if (done % 64 != 0 && now - last_progress < kProgressInterval) return;
        send(StaticExportProgress{stage, dimension, done, total});
    }
    // While a long piece runs (a slow tile, the structure search, the marker files) nothing
    // else reports: the last event goes out again, so the page sees the export alive.
    void repeat_stale_progress() {
        std::lock_guard lock(progress_mutex);
        // Nothing is repeated before the first event, and a recent event of any kind suppresses
        // the repeat.
        if (!last_event || std::chrono::steady_clock::now() - last_progress < kProgressInterval) return;
        send(*last_event);
    }
};

// Runs `fn` for every tile of the pyramid on the run's threads; the first failure (in tile
// order) or a cancellation ends the stage.
Status run_tiles(Run& run, const std::string& stage, const std::string& dimension, const TilePyramid& pyramid,
                 const std::function<Status(const PyramidTile&)>& fn) {
    // The whole pyramid is listed up front, so each worker index stands for a fixed tile and
    // failures can be ordered by that index.
    const std::vector<PyramidTile> tiles = pyramid_tiles(pyramid);
    const uint32_t total = uint32_t(tiles.size());
    std::atomic<uint32_t> done{0};
    std::mutex error_mutex;
    // Keeps the failure with the lowest tile index rather than the first in time, so the reported
    // error is the same whichever thread finishes first.
    std::optional<std::pair<size_t, std::string>> first_error;
    // Records an error and answers false, the worker's failure result for parallel_indices.
    auto note = [&](size_t i, std::string text) {
        std::lock_guard lock(error_mutex);
        if (!first_error || i < first_error->first) first_error = {i, std::move(text)};
        return false;
    };
    parallel_indices(tiles.size(), run.threads, [&](size_t i) {
        if (run.cancelled()) return note(i, kCancelled);
        // The world is checked before each tile, so a world deleted or replaced mid-stage fails
        // the stage instead of yielding tiles of two worlds.
        if (Status same = run.world.check(); !same) return note(i, same.error());
        Status st = ok_status();
        // A renderer's exception becomes this tile's error instead of leaving the worker thread;
        // out-of-memory and other exceptions get texts that name the stage and the dimension.
        try {
            st = fn(tiles[i]);
        } catch (const BedrockReadFailed& e) {
            st = fail(e.what());  // says itself what happened to the database
        } catch (const std::bad_alloc&) {
            st = fail("The export ran out of memory while drawing the " + stage + " tiles of the " + dimension + ".");
        } catch (const std::exception& e) {
            st = fail("The export failed while drawing the " + stage + " tiles of the " + dimension + ": " + e.what());
        }
        // A tile that failed because the world went away says that.
        if (!st) {
            // A failed tile is checked against the world again: when the world has gone, that
            // message replaces the renderer's, so the cause is reported rather than the symptom.
            if (Status same = run.world.check(); !same) st = same;
        }
        if (!st) return note(i, st.error());
        // Counted only after success, so done counts finished tiles; with several threads the
        // counts can reach tile_progress out of order.
        run.tile_progress(stage, dimension, ++done, total);
        return true;
    });
    if (first_error) return fail(first_error->second);
    return ok_status();
}

// Folder of one layer below the work folder; the layer name may hold a slash, as cave/ID does,
// giving a nested folder.
fs::path layer_folder(const Run& run, const std::string& dimension, const std::string& layer) {
    return run.work / "tiles" / dimension / fs::path(layer);
}

// Manifest entry of a layer: its site-relative path, its zoom range and the pixel edge it was
// drawn at; composite_site_tiles later sets the edge to the merged one.
TileLayerEntry layer_entry(const Run& run, const std::string& dimension, const std::string& layer,
                           const TilePyramid& p) {
    return {run.seed_text + "/tiles/" + dimension + "/" + layer, p.min_zoom, p.max_zoom, p.tile_pixels};
}

// Copies a tile of the tile cache into the site, byte for byte. A failed copy leaves no file.
Status copy_cached_tile(const DirHandle& root, const fs::path& source, const fs::path& layer, int32_t zoom, int32_t x,
                        int32_t z) {
    // Zoom folders are made on demand, so a zoom that gets no tile leaves no folder.
    const fs::path folder = layer / std::to_string(zoom);
    if (auto made = create_site_folder(root, folder); !made) return made;
    const fs::path dest = folder / tile_file_name(x, z);
    // A file larger than kSmallFileLimit fails the read, and that is reported as a failed copy.
    auto bytes = read_file(source, kSmallFileLimit);  // a cached tile is a few kilobytes
    if (!bytes) return fail("Couldn't copy tile to " + dest.string() + ": " + bytes.error());
    return write_site_file(root, dest, *bytes, "Couldn't copy tile to " + dest.string());
}

// Writes a 512 x 512 overlay tile unless every pixel is transparent.
Status write_rgba_tile(const DirHandle& root, const std::vector<uint8_t>& rgba, const fs::path& layer, int32_t zoom,
                       int32_t x, int32_t z) {
    // Reads only the alpha byte of each pixel (offsets 3, 7, 11, ...); a fully transparent tile is
    // skipped and no folder is made for it.
    bool any = false;
    for (size_t i = 3; i < rgba.size(); i += 4) {
        if (rgba[i] != 0) {
            any = true;
            break;
        }
    }
    if (!any) return ok_status();
    // The edge passed is kOverlayEdge, so rgba must hold 512 x 512 pixels of four bytes each, as
    // export_overlay_layer allocates.
    auto png = encode_png(rgba, kOverlayEdge);
    if (!png) return Error{png.error()};
    const fs::path folder = layer / std::to_string(zoom);
    if (auto made = create_site_folder(root, folder); !made) return made;
    const fs::path dest = folder / tile_file_name(x, z);
    return write_site_file(root, dest, *png, "Couldn't write " + dest.string());
}

// ---- tile layers from the tile cache's renderers ----

Result<TileLayerEntry> export_biome_layer(Run& run, const std::string& dimension, const std::string& layer,
                                          const TilePyramid& pyramid, bool underground) {
    // Each tile is rendered into the tile cache by the biome or underground task and then copied
    // into the site; an empty cache root or a tile the generator does not give leaves a gap, not
    // an error.
    const fs::path folder = layer_folder(run, dimension, layer);
    auto st = run_tiles(run, layer, dimension, pyramid, [&](const PyramidTile& t) -> Status {
        if (!run.cache_root) return ok_status();
        BiomeTileRequest r;
        r.slot = kExportSlot;
        r.seed_low = run.p.seed_low;
        r.seed_high = run.p.seed_high;
        r.mc_version = run.p.mc_version;
        r.world_flags = run.p.world_flags;
        r.dimension = dimension;
        r.tile_x = t.x;
        // The renderers' y coordinate is the map's z.
        r.tile_y = t.z;
        r.zoom = t.zoom;
        const BiomeTileOutcome out =
            underground ? render_underground_tile_task(*run.cache_root, r) : render_biome_tile_task(*run.cache_root, r);
        if (!out.path) return ok_status();  // the generator gave no tile: left out
        return copy_cached_tile(run.root, *out.path, folder, t.zoom, t.x, t.z);
    });
    if (!st) return Error{st.error()};
    return layer_entry(run, dimension, layer, pyramid);
}

// Chunk renderer options: hidden water, or a cave view with a fixed cave_y and a preset's scan
// range; the defaults give the plain surface.
struct SurfaceOptions {
    bool hide_water = false;
    std::optional<int32_t> cave_y;
    int32_t scan_low = 0;
    int32_t scan_high = 0;
};

Result<TileLayerEntry> export_chunk_layer(Run& run, const std::string& dimension, const std::string& layer,
                                          const TilePyramid& pyramid, const SurfaceOptions& o) {
    const fs::path folder = layer_folder(run, dimension, layer);
    // Bedrock tiles are read through the database the run holds, Java tiles through the
    // environment's Java renderer.
    const bool bedrock = run.p.edition == "bedrock";
    auto st = run_tiles(run, layer, dimension, pyramid, [&](const PyramidTile& t) -> Status {
        if (!run.cache_root) return ok_status();
        TileRequest r;
        r.world_dir = run.p.world_dir;
        r.edition = run.p.edition;
        r.dimension = dimension;
        r.tile_x = t.x;
        r.tile_y = t.z;
        r.zoom = t.zoom;
        r.hide_water = o.hide_water;
        r.cave_y = o.cave_y;
        r.cave_scan_low = o.scan_low;
        r.cave_scan_high = o.scan_high;
        std::optional<RenderedTile> tile;
        {
            // The render runs inside this block after acquiring the shared tile semaphore; the
            // permit's scope ends before the file copy below, so the copy happens outside the
            // block.
            run.env.semaphore->acquire();
            TilePermit permit(*run.env.semaphore);
            const auto not_drawn = [&](const std::string& why) {
                return fail("Couldn't draw " + layer + " tile " + std::to_string(t.zoom) + "/" + tile_file_name(t.x, t.z) +
                            " of the " + dimension + " (" + why + ")");
            };
            if (bedrock) {
                // A chunk reader is made for each tile over the run's shared database handle.
                auto reader = bedrock_db_chunk_reader(run.db);
                auto rendered = render_bedrock_tile(*reader, *run.cache_root, r);
                if (!rendered) return not_drawn(rendered.error());
                tile = std::move(*rendered);
            } else {
                // A chunk met mid-write is taken as read: the site is a snapshot.
                JavaAttempt attempt = render_java_tile_task(*run.env.java, *run.cache_root, r, false);
                if (attempt.write_error) return not_drawn(*attempt.write_error);
                tile = std::move(attempt.tile);
            }
        }
        if (!tile) return ok_status();  // no chunk in the tile's window
        return copy_cached_tile(run.root, tile->path, folder, t.zoom, t.x, t.z);
    });
    if (!st) return Error{st.error()};
    return layer_entry(run, dimension, layer, pyramid);
}

// ---- overlay layers drawn here ----

enum class OverlayKind { OreVeins, Carvers, LocalDifficulty };

// Draws overlay tiles here rather than from the tile cache: for each tile it maps pixels to block
// columns, fetches per-chunk data for the chunks the tile covers (generator columns for ore veins
// and carvers, inhabited times for local difficulty), colours each pixel and writes the tile
// unless it is empty.
Result<TileLayerEntry> export_overlay_layer(Run& run, const std::string& dimension, OverlayKind kind,
                                            const TilePyramid& pyramid, const GeneratorKey& key) {
    const std::string layer = kind == OverlayKind::OreVeins  ? "ore-veins"
                              : kind == OverlayKind::Carvers ? "carvers"
                                                             : "local-difficulty";
    const fs::path folder = layer_folder(run, dimension, layer);
    GeneratorRef gen;
    // Local difficulty is read from the world, so no generator is taken for it.
    if (kind != OverlayKind::LocalDifficulty) gen = slot_generator(kExportSlot, key);
    // Lets the column searches stop early once the export is cancelled.
    const CancelCheck stop = [&run] { return run.cancelled(); };

    auto st = run_tiles(run, layer, dimension, pyramid, [&](const PyramidTile& t) -> Status {
        // Blocks per pixel: 16 at zoom 0, halving with each zoom; at zoom 4 it is 1, so a
        // 512-pixel tile covers 512 blocks.
        const double bpp = 16.0 / std::ldexp(1.0, t.zoom);
        // Blocks per tile edge; at zoom 2 bpp is 4 and span is 2048, so tile x = -1 covers blocks
        // -2048 to -1.
        const int64_t span = int64_t(kOverlayEdge * bpp);
        const int64_t bx0 = int64_t(t.x) * span, bz0 = int64_t(t.z) * span;
        const int64_t bx1 = bx0 + span - 1, bz1 = bz0 + span - 1;
        // The tile's block bounds are computed in 64 bits, so a tile past the int32 block range is
        // skipped instead of wrapping.
        if (bx0 < INT32_MIN || bz0 < INT32_MIN || bx1 > INT32_MAX || bz1 > INT32_MAX) return ok_status();
        // Chunk bounds of the tile; for the tile above, blocks -2048..-1 give chunks -128..-1.
        const int32_t cx0 = floor_shift4(int32_t(bx0)), cz0 = floor_shift4(int32_t(bz0));
        const int32_t cx1 = floor_shift4(int32_t(bx1)), cz1 = floor_shift4(int32_t(bz1));

        std::vector<int32_t> columns;
        std::vector<int64_t> inhabited;
        int64_t width = 0, height = 0;
        if (kind == OverlayKind::LocalDifficulty) {
            inhabited = inhabited_times_task(run.p.world_dir, dimension, cx0, cz0, cx1, cz1);
            // No inhabited data for the window means no tile for it.
            if (inhabited.empty()) return ok_status();
            // The inhabited times are read row by row over the chunk window, width chunks per row;
            // no height is kept, so rows are bounded only by the vector's length.
            width = int64_t(cx1) - cx0 + 1;
        } else {
            if (!gen) return ok_status();
            auto grid = kind == OverlayKind::OreVeins ? ore_vein_columns(gen->generator(), cx0, cz0, cx1, cz1, stop)
                                                      : carved_columns(gen->generator(), cx0, cz0, cx1, cz1, stop);
            // A missing grid means a cancellation when the token is set, and otherwise only an
            // empty tile.
            if (!grid) return run.cancelled() ? fail(kCancelled) : ok_status();
            columns = std::move(*grid);
            // The grid starts with its width and height in chunks, followed by 256 column values
            // per chunk: two per column for ore veins and one for carvers.
            if (columns.size() < 2 || columns[0] < 1 || columns[1] < 1) return ok_status();
            width = columns[0];
            height = columns[1];
            const size_t per_column = kind == OverlayKind::OreVeins ? 2 : 1;
            // A grid shorter than its header promises is dropped whole, so the indexing below
            // stays inside the vector.
            if (columns.size() < 2 + size_t(width * height) * 256 * per_column) return ok_status();
        }

        std::vector<uint8_t> rgba(size_t(kOverlayEdge) * kOverlayEdge * 4, 0);
        for (uint32_t row = 0; row < kOverlayEdge; ++row) {
            // Each pixel samples the block under its centre: at bpp 4, row 0 takes block bz0 + 2.
            const int64_t bz = int64_t(std::floor(double(bz0) + (row + 0.5) * bpp));
            // Chunk and the 0..15 offset within it, both floored, so bz = -1 gives cz = -1 and lz
            // = 15.
            const int64_t cz = bz >> 4, lz = bz - cz * 16;
            for (uint32_t col = 0; col < kOverlayEdge; ++col) {
                const int64_t bx = int64_t(std::floor(double(bx0) + (col + 0.5) * bpp));
                const int64_t cx = bx >> 4, lx = bx - cx * 16;
                const int64_t dx = cx - cx0, dz = cz - cz0;
                std::optional<Rgba> c;
                if (kind == OverlayKind::LocalDifficulty) {
                    if (dx < 0 || dx >= width || dz < 0) continue;
                    const int64_t k = dx + width * dz;
                    if (k >= int64_t(inhabited.size())) continue;
                    c = local_difficulty_colour(run.p.difficulty, run.p.world_time, inhabited[size_t(k)]);
                } else {
                    if (dx < 0 || dx >= width || dz < 0 || dz >= height) continue;
                    // Column index: chunks row by row, then 16 x 16 columns per chunk in z-major
                    // order; ore veins double it below because each column holds two values.
                    const size_t cell = size_t((dz * width + dx) * 256 + lz * 16 + lx);
                    c = kind == OverlayKind::OreVeins ? ore_vein_colour(columns[2 + 2 * cell], columns[3 + 2 * cell])
                                                      : carver_colour(columns[2 + cell]);
                }
                if (!c) continue;
                uint8_t* px = &rgba[(size_t(row) * kOverlayEdge + col) * 4];
                px[0] = c->r;
                px[1] = c->g;
                px[2] = c->b;
                px[3] = c->a;
            }
        }
        return write_rgba_tile(run.root, rgba, folder, t.zoom, t.x, t.z);
    });
    if (!st) return Error{st.error()};
    return layer_entry(run, dimension, layer, pyramid);
}

// ---- data files ----

enum class MarkerKind { Poi, BlockEntities, Entities };

// Writes one JSON file per region, named RX_RZ.json, for one kind of markers, and answers the
// sorted list of regions that got a file.
Result<DataFileEntry> export_marker_files(Run& run, const std::string& dimension, MarkerKind kind,
                                          const std::vector<RegionPair>& regions) {
    const std::string kind_text = kind == MarkerKind::Poi             ? "poi"
                                  : kind == MarkerKind::BlockEntities ? "block-entities"
                                                                      : "entities";
    const fs::path folder = run.work / "data" / dimension / kind_text;
    std::mutex error_mutex;
    std::optional<std::pair<size_t, std::string>> first_error;
    std::vector<RegionPair> written;
    // The regions' records are built on several threads within the budget of heavy requests,
    // each region holding its estimate (markers/marker_cost.h) while it is built and written.
    MarkerBuildBudget build_budget(kDefaultAnswerBudget);
    // Chooses which kind of markers the Java cost estimate measures.
    const unsigned kind_bit = kind == MarkerKind::Poi             ? kMarkerPoi
                              : kind == MarkerKind::BlockEntities ? kMarkerBlockEntities
                                                                  : kMarkerEntities;
    const MarkerCostCaches caches{run.env.block_entity_cache, run.env.entity_cache, run.env.poi_cache};
    parallel_indices(regions.size(), run.threads, [&](size_t i) {
        // In 64 bits: a file named for a region past the 32-bit chunk range (r.2147483647.0.mca)
        // holds no chunk the world can name, so no markers.
        const auto [rx, rz] = regions[i];
        const int64_t cx0 = int64_t(rx) * 32, cz0 = int64_t(rz) * 32;
        if (cx0 < INT32_MIN || cz0 < INT32_MIN || cx0 + 31 > INT32_MAX || cz0 + 31 > INT32_MAX) return true;
        if (Status same = run.world.check(); !same) {
            std::lock_guard lock(error_mutex);
            if (!first_error || i < first_error->first) first_error = {i, same.error()};
            return false;
        }
        MarkerRequest r{run.p.world_dir, run.p.edition, dimension, int32_t(cx0), int32_t(cz0), int32_t(cx0 + 31),
                        int32_t(cz0 + 31)};
        // Bedrock regions are estimated at zero and take nothing from the budget; Java regions are
        // estimated from the marker caches before reading.
        const uint64_t estimate =
            r.edition == "bedrock" ? 0
                                   : java_marker_build_bytes(r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx,
                                                             r.max_cz, kind_bit, caches);
        const MarkerBuildBudget::Hold hold = build_budget.take(estimate);
        // Starts as an empty JSON value; each case of the switch replaces it.
        Result<Json> answer = Json();
        // On a thread of its own: what goes wrong is this region's error, never the process's end.
        try {
            switch (kind) {
                case MarkerKind::Poi: answer = get_poi_command(r, *run.env.db_cache, *run.env.poi_cache); break;
                case MarkerKind::BlockEntities:
                    answer = get_block_entities_command(r, *run.env.db_cache, *run.env.block_entity_cache);
                    break;
                case MarkerKind::Entities:
                    answer = get_entities_command(r, *run.env.db_cache, *run.env.entity_cache);
                    break;
            }
        } catch (const BedrockReadFailed& e) {
            answer = fail(e.what());
        } catch (const std::bad_alloc&) {
            answer = fail("The export ran out of memory while reading the " + kind_text + " of region (" +
                          std::to_string(rx) + "," + std::to_string(rz) + ").");
        } catch (const std::exception& e) {
            answer = fail("The export failed while reading the " + kind_text + " of region (" + std::to_string(rx) +
                          "," + std::to_string(rz) + "): " + e.what());
        }
        // A region is written as the page is answered: past the markers' budget with its records'
        // contents cut; only a region whose records would pass it even without contents fails
        // the export, with the budget's text.
        Status st = answer ? ok_status() : Status(fail(answer.error()));
        const Json records = answer ? std::move(answer).value() : Json();
        // An answer that is not an array, or an empty one, writes nothing and leaves the region
        // out of the list.
        if (st && (!records.is_array() || records.empty())) return true;
        // The kind's folder is made only once a region has records, so a dimension without markers
        // of this kind leaves no folder.
        if (st) st = create_site_folder(run.root, folder);
        if (st) {
            const std::string where = std::to_string(rx) + "_" + std::to_string(rz) + ".json";
            st = write_site_file(run.root, folder / where, bytes_of(records.dump()),
                                 "Couldn't write " + kind_text + " region (" + std::to_string(rx) + "," +
                                     std::to_string(rz) + ")");
        }
        // The lock guards written as well as first_error, since regions finish on several threads;
        // written is sorted afterwards to remove that order.
        std::lock_guard lock(error_mutex);
        if (st) {
            written.emplace_back(rx, rz);
            return true;
        }
        if (!first_error || i < first_error->first) first_error = {i, st.error()};
        return false;
    });
    if (first_error) return fail(first_error->second);
    std::sort(written.begin(), written.end());
    return DataFileEntry{run.seed_text + "/data/" + dimension + "/" + kind_text, kind_text, std::move(written)};
}

// Maps a catalogue structure name to the type number the chest and loot computations take; a name
// missing from the map gets neither chests nor loot.
std::optional<int32_t> structure_type_of(const std::string& name) {
    static const std::map<std::string, int32_t> kTypes = {
        {"desert_temple", 1}, {"jungle_temple", 2}, {"igloo", 4},    {"shipwreck", 7},       {"outpost", 10},
        {"ruined_portal", 11}, {"ruined_portal_nether", 12}, {"buried_treasure", 14}, {"fortress", 18},
        {"bastion", 19},      {"end_city", 21},    {"abandoned_camp", 26}, {"stronghold", 27}};
    auto it = kTypes.find(name);
    if (it == kTypes.end()) return std::nullopt;
    return it->second;
}

// A hit of the structures files: the hit's record, its chests and, when rolled, its loot.
Json structure_record_json(const StructureHit& hit, const std::vector<StructureChest>& chests,
                           const std::optional<std::vector<LootItem>>& loot) {
    Json o = record_json(hit, KeyStyle::Site);
    o["chests"] = records_json(chests, KeyStyle::Site);
    if (loot) o["loot"] = records_json(*loot, KeyStyle::Site);
    return o;
}

// Searches the generation box for structures in parallel cells, drops duplicates and hits outside
// the box, adds chests and optionally rolled loot, and writes one JSON array per 8192-block cell.
Result<DataFileEntry> export_structures(Run& run, const std::string& dimension, const GeneratorKey& key,
                                        const BlockBounds& box) {
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> cells;
    // Cells start at the box corner and step by kStructureCell, the last row and column clipped to
    // the box: a box from 0 to 10000 gives cells 0..8191 and 8192..10000. The loop variables are
    // 64-bit so the step past the end cannot overflow.
    for (int64_t x0 = box.min_x; x0 <= box.max_x; x0 += kStructureCell) {
        for (int64_t z0 = box.min_z; z0 <= box.max_z; z0 += kStructureCell) {
            cells.emplace_back(int32_t(x0), int32_t(z0), int32_t(std::min<int64_t>(x0 + kStructureCell - 1, box.max_x)),
                               int32_t(std::min<int64_t>(z0 + kStructureCell - 1, box.max_z)));
        }
    }
    std::vector<std::string> names;
    for (const StructureCatalogueRow& row : structure_catalogue()) names.emplace_back(row.name);
    const int32_t dim_number = structure_dimension_number(dimension);
    // One result slot per cell, so the workers write without a lock.
    std::vector<std::vector<StructureHit>> found(cells.size());
    parallel_indices(cells.size(), run.threads, [&](size_t i) {
        // An empty cache root or a cancellation stops the search; a cancellation is reported after
        // the loop.
        if (run.cancelled() || !run.cache_root) return false;
        const auto [x0, z0, x1, z1] = cells[i];
        found[i] = find_all_structures_job(*run.cache_root, uint64_t(run.p.seed()), run.p.mc_version, dim_number,
                                           run.p.world_flags, x0, z0, x1, z1, names);
        return true;
    });
    if (run.cancelled()) return fail(kCancelled);

    // A structure near a cell edge can be found by two cells; name and position identify it, so a
    // repeat is skipped.
    std::set<std::tuple<std::string, int32_t, int32_t>> seen;
    std::map<std::pair<int32_t, int32_t>, Json> by_cell;
    const bool roll_any = !run.p.roll_loot_for.empty();
    for (const auto& hits : found) {
        for (const StructureHit& hit : hits) {
            if (!seen.insert({hit.name, hit.x, hit.z}).second) continue;
            if (run.cancelled()) return fail(kCancelled);
            // Only hits inside the box are written.
            if (hit.x < box.min_x || hit.x > box.max_x || hit.z < box.min_z || hit.z > box.max_z) continue;
            std::vector<StructureChest> chests;
            std::optional<std::vector<LootItem>> loot;
            if (auto type = structure_type_of(hit.name)) {
                chests = compute_structure_chests(kExportSlot, key, *type, hit.x, hit.z);
                // Loot is rolled only for names in roll_loot_for, and only when chests were found.
                const bool roll = roll_any && std::find(run.p.roll_loot_for.begin(), run.p.roll_loot_for.end(),
                                                        hit.name) != run.p.roll_loot_for.end();
                if (!chests.empty() && roll) loot = compute_structure_loot(kExportSlot, key, *type, hit.x, hit.z);
            }
            // Files group hits by aligned 8192-block cells (x >> 13 floors, so x = -1 lands in
            // cell -1), independent of the search cells above; the map keeps the cells sorted.
            Json& list = by_cell[{hit.x >> 13, hit.z >> 13}];
            if (list.is_null()) list = Json::array();
            list.push_back(structure_record_json(hit, chests, loot));
        }
    }
    const fs::path folder = run.work / "data" / dimension / "structures";
    std::vector<RegionPair> written;
    for (const auto& [cell, records] : by_cell) {
        // The folder is made only when at least one cell has hits.
        if (auto made = create_site_folder(run.root, folder); !made) return Error{made.error()};
        const std::string cx = std::to_string(cell.first), cz = std::to_string(cell.second);
        if (auto st = write_site_file(run.root, folder / (cx + "_" + cz + ".json"), bytes_of(records.dump()),
                                      "Couldn't write structures region (" + cx + "," + cz + ")");
            !st) {
            return Error{st.error()};
        }
        written.push_back(cell);  // the map's order: by x, then z
    }
    return DataFileEntry{run.seed_text + "/data/" + dimension + "/structures", "structures", std::move(written)};
}

// Writes an optional text into the dimension's data folder and answers its site path; no text
// means no file and an empty answer, not an error.
Result<std::optional<std::string>> export_small_file(Run& run, const std::string& dimension, const std::string& name,
                                                     const std::optional<std::string>& text) {
    if (!text) return std::optional<std::string>{};
    const fs::path folder = run.work / "data" / dimension;
    if (auto made = create_site_folder(run.root, folder); !made) return Error{made.error()};
    if (auto st = write_site_file(run.root, folder / name, bytes_of(*text), "Couldn't write " + name); !st) {
        return Error{st.error()};
    }
    return std::optional<std::string>{run.seed_text + "/data/" + dimension + "/" + name};
}

// Spawn predicted from the seed as a site record; none when the spawn job gives none.
std::optional<std::string> spawn_text(const GeneratorKey& key) {
    auto spawn = spawn_job(kExportSlot, key);
    if (!spawn) return std::nullopt;
    return record_json(*spawn, KeyStyle::Site).dump();
}

// The spawn that the world's own level.dat names (a Bedrock world's, whose generation is not
// predicted); none when level.dat cannot be read.
std::optional<std::string> bedrock_spawn_text(const StaticExportParams& p) {
    auto info = read_bedrock_level_dat(fs::path(p.world_dir) / "level.dat");
    if (!info) return std::nullopt;
    Json spawn = Json::object();
    spawn["x"] = info->spawn_x;
    spawn["z"] = info->spawn_z;
    return spawn.dump();
}

// No links means no file.
std::optional<std::string> gateway_links_text(const GeneratorKey& key) {
    const std::vector<GatewayLink> links = end_gateway_links_job(kExportSlot, key);
    if (links.empty()) return std::nullopt;
    return records_json(links, KeyStyle::Site).dump();
}

// Removes output/manifest.json when it describes the site of this seed.
Status drop_manifest_of_seed(const DirHandle& output, const std::string& seed_text) {
    // Reads manifest.json only when it is a regular file; an unreadable, unparsable or differently
    // shaped manifest, or one of another seed, is left in place without an error.
    const fs::path manifest = output.path() / "manifest.json";
    if (output.kind_of("manifest.json") != DirHandle::Kind::File) return ok_status();
    auto bytes = read_file_in(output, "manifest.json", kSmallFileLimit);
    if (!bytes) return ok_status();
    // Parsed without exceptions: a broken file gives a discarded value, which is not an object and
    // so is kept.
    const auto doc = nlohmann::json::parse(bytes->begin(), bytes->end(), nullptr, false);
    if (!doc.is_object() || !doc.contains("world") || !doc["world"].is_object()) return ok_status();
    const auto seed = doc["world"].find("seed");
    // The seed must be a JSON string equal to seed_text; a number there does not match, and that
    // manifest stays.
    if (seed == doc["world"].end() || *seed != seed_text) return ok_status();
    if (auto removed = output.remove_file("manifest.json"); !removed) {
        return fail("Couldn't clear previous export at " + manifest.string() + ": " + removed.error());
    }
    return ok_status();
}

// ---- one dimension ----

Status export_dimension(Run& run, const std::string& name, std::vector<RegionPair> regions, ExportedDimension& out) {
    // Draws every chosen layer and data file of one dimension into out; the first failure ends it
    // and leaves out partly filled.
    const StaticExportParams& p = run.p;
    // bounds covers the world's regions; box widens it by the area around the border centre, at
    // most 8000 blocks each way. Predicted layers are drawn over box, world-read layers over
    // bounds.
    const BlockBounds bounds = bounds_of_regions(regions);
    const BlockBounds box = generation_box(bounds, p.border_center_x, p.border_center_z, p.border_size);
    const int32_t dim_code = generator_dimension_code(name);
    // Only Java generation is predicted: a Bedrock world's site holds what the world holds.
    const bool predict = p.predicts_from_seed();
    if (predict) {
        // The export generator is set up under the generator lock, before any predicted layer is
        // drawn.
        std::lock_guard lock(generator_lock());
        bridgeSetupExportGenerator(uint32_t(p.seed_low), uint32_t(p.seed_high), p.mc_version, dim_code,
                                   uint32_t(p.world_flags));
    }
    const GeneratorKey key = make_generator_key(p.seed_low, p.seed_high, dim_code, p.world_flags, p.mc_version);

    // Sorted so the record's regions and the marker files come out in a fixed order.
    std::sort(regions.begin(), regions.end());
    out.dimension = name;
    out.bounds = bounds;
    out.regions = regions;
    out.cave_range_presets = p.presets_for(name);

    // Pyramids per layer: biome layers zoom -2..2 at 128 pixels, chunk layers 2..4, cave layers
    // zoom 4 only, overlays 512 pixels.
    auto pyramid = [](const BlockBounds& b, int32_t z0, int32_t z1, int32_t px) {
        return TilePyramid{b.min_x, b.min_z, b.max_x, b.max_z, z0, z1, px};
    };
    auto keep = [](Result<TileLayerEntry> r, std::optional<TileLayerEntry>& slot) -> Status {
        if (!r) return Error{r.error()};
        slot = std::move(*r);
        return ok_status();
    };
    SiteTileLayers& t = out.tiles;
    if (predict && p.include_biome_tiles) {
        if (auto st = keep(export_biome_layer(run, name, "biome", pyramid(box, -2, 2, 128), false), t.biome); !st) return st;
    }
    if (predict && p.include_underground_tiles && name == "overworld") {
        if (auto st = keep(export_biome_layer(run, name, "underground", pyramid(box, -2, 2, 128), true), t.underground);
            !st)
            return st;
    }
    if (p.include_chunk_tiles) {
        if (auto st = keep(export_chunk_layer(run, name, "chunk", pyramid(bounds, 2, 4, 128), {}), t.chunk); !st) return st;
    }
    if (p.include_chunk_hide_water_tiles) {
        SurfaceOptions o;
        o.hide_water = true;
        if (auto st = keep(export_chunk_layer(run, name, "chunk-hide-water", pyramid(bounds, 2, 4, 128), o),
                           t.chunk_hide_water);
            !st)
            return st;
    }
    // The end gets no cave layers.
    if (name != "end") {
        for (const CaveRangePreset& preset : out.cave_range_presets) {
            SurfaceOptions o;
            o.cave_y = 0;
            o.scan_low = preset.low;
            o.scan_high = preset.high;
            // Each preset gets its own layer folder cave/ID, drawn at zoom 4 only with cave_y 0
            // and the preset's scan range.
            auto entry = export_chunk_layer(run, name, "cave/" + preset.id, pyramid(bounds, 4, 4, 128), o);
            if (!entry) return Error{entry.error()};
            t.cave[preset.id] = std::move(*entry);
        }
    }
    if (predict && p.include_ore_veins && name == "overworld") {
        if (auto st = keep(export_overlay_layer(run, name, OverlayKind::OreVeins, pyramid(box, 4, 4, 512), key),
                           t.ore_veins);
            !st)
            return st;
    }
    if (predict && p.include_carvers && name != "end") {
        if (auto st = keep(export_overlay_layer(run, name, OverlayKind::Carvers, pyramid(box, 4, 4, 512), key),
                           t.carvers);
            !st)
            return st;
    }
    // Local difficulty needs the world's inhabited times, so it is drawn for Java worlds even
    // without prediction, over bounds rather than box.
    if (p.include_local_difficulty && p.edition == "java") {
        if (auto st = keep(export_overlay_layer(run, name, OverlayKind::LocalDifficulty, pyramid(bounds, 2, 4, 512),
                                                key),
                           t.local_difficulty);
            !st)
            return st;
    }

    SiteDataFiles& d = out.data;
    // The three marker kinds run in turn, each over all regions, each writing into its own slot of
    // out.data.
    for (auto [kind, slot] : {std::pair{MarkerKind::Poi, &d.poi}, std::pair{MarkerKind::BlockEntities, &d.block_entities},
                              std::pair{MarkerKind::Entities, &d.entities}}) {
        auto entry = export_marker_files(run, name, kind, regions);
        if (!entry) return Error{entry.error()};
        *slot = std::move(*entry);
    }
    if (predict) {
        auto structures = export_structures(run, name, key, box);
        if (!structures) return Error{structures.error()};
        d.structures = std::move(*structures);
    }
    if (predict && name == "end") {
        auto links = export_small_file(run, name, "gateway-links.json", gateway_links_text(key));
        if (!links) return Error{links.error()};
        d.gateway_links = std::move(*links);
    }
    if (name == "overworld") {
        // A Bedrock world's spawn comes from its level.dat, since its generation is not predicted.
        auto spawn = export_small_file(run, name, "spawn.json", predict ? spawn_text(key) : bedrock_spawn_text(p));
        if (!spawn) return Error{spawn.error()};
        d.spawn = std::move(*spawn);
    }
    return ok_status();
}

// Runs the export in a fixed order: refuse bad paths, verify the world, open the database and the
// output folder, drop an old manifest, prepare and fill the work folder, merge tiles, then write
// meta and manifest.
Status run_export(Run& run, ManifestContext& context) {
    const StaticExportParams& p = run.p;
    // Every path first: nothing is read, drawn or written for a folder that is refused.
    if (auto st = check_site_output_folder(run.output, p.world_dir, run.seed_text); !st) return st;
    if (auto st = check_viewer_folders(run.output, run.env.viewer); !st) return st;
    // A site of a seed alone names no world folder that is there; a path that is there must be
    // a world of the edition.
    if (!p.world_dir.empty() && !world_folder_is_gone(p.world_dir)) {
        if (auto refused = world_folder_error(p.world_dir, p.edition)) return fail(std::move(*refused));
    }
    // From here on run.world.check() fails the run when the world folder is deleted or replaced.
    run.world = WorldFolderWatch(p.world_dir);
    // A Bedrock world's database is opened next and held to the end; an export of a world
    // that cannot be read writes nothing.
    if (p.edition == "bedrock") {
        auto opened = run.env.db_cache->open(p.world_dir);
        if (!opened) return fail(opened.error());
        run.db = std::move(opened.value());
        // Keys that could not be read because the files changed under the scan: the site would
        // miss regions without a word. (Damaged parts only leave their own chunks out.)
        if (auto read = run.db->index_status(); !read) return read;
        // Damaged parts leave their chunks out of the site: the run says so throughout.
        if (const auto& damage = run.db->damage()) run.unreadable = damage->message;
    }
    // The output folder is opened once; every later write goes below that open folder.
    auto root = open_site_output_folder(run.output, p.world_dir);
    if (!root) return Error{root.error()};
    run.root = std::move(root).value();
    if (auto st = mark_site_output_folder(run.root); !st) return st;
    // A manifest that describes the work folder about to be cleared would point at missing
    // files: the site is absent until the new manifest is in place.
    if (auto st = drop_manifest_of_seed(run.root, run.seed_text); !st) return st;
    if (auto st = prepare_work_folder(run.root, run.work); !st) return st;
    // The viewer next: a site is only usable with it, and its files are replaced on every export.
    if (auto st = write_viewer_assets(run.root, run.env.viewer); !st) return st;
    // Stage "site" with one step per requested dimension.
    run.progress("site", std::nullopt, 0, uint32_t(p.dimensions.size()));

    context.unreadable = run.unreadable;
    std::vector<ExportedDimension> records;

    for (size_t i = 0; i < p.dimensions.size(); ++i) {
        const std::string& name = p.dimensions[i];
        if (run.cancelled()) return fail(kCancelled);
        run.progress("regions", name, uint32_t(i), uint32_t(p.dimensions.size()));
        std::vector<RegionPair> regions;
        // A Bedrock run lists regions from the held database's chunk index, a Java run from the
        // world folder.
        if (run.db) {
            const int32_t number = bedrock_dimension_code(name);
            regions = list_bedrock_regions(run.db->chunk_index(), number);
        } else {
            regions = list_java_regions(p.world_dir, name);
        }
        // A world that went away lists no regions: that is no empty dimension.
        if (Status same = run.world.check(); !same) return same;
        // A dimension without regions gets no record and no files.
        if (regions.empty()) continue;
        ExportedDimension record;
        if (auto st = export_dimension(run, name, std::move(regions), record); !st) return st;
        records.push_back(std::move(record));
    }
    if (run.cancelled()) return fail(kCancelled);
    if (Status same = run.world.check(); !same) return same;
    // Compositing is reported as a single step; composite_site_tiles merges the tile folders and
    // answers the records with merged tile edges.
    run.progress("compositing", std::nullopt, 0, 1);
    auto merged = composite_site_tiles(run.root, std::move(records), run.threads);
    if (!merged) return Error{merged.error()};
    // The site is of the world as it was read throughout, or it is no site.
    if (Status same = run.world.check(); !same) return same;
    // The manifest last: the viewer finds a site only once all its files are in place.
    if (auto st = write_meta(site_meta(p, *merged, utc_timestamp()), run.root); !st) return st;
    return write_manifest(context, *merged, run.root);
}

}  // namespace

// Half the size is capped at 8000 blocks; the comparison is false for NaN, so a NaN size also
// gives 8000. Centre 0,0 with size 1000 gives -500..500, joined with bounds by min and max, so the
// box never shrinks below the regions.
BlockBounds generation_box(const BlockBounds& bounds, double cx, double cz, double size) {
    const double half = size * 0.5 < 8000.0 ? size * 0.5 : 8000.0;  // also for not-a-number
    const int32_t x0 = saturate_i32(std::floor(cx - half)), z0 = saturate_i32(std::floor(cz - half));
    const int32_t x1 = saturate_i32(std::ceil(cx + half)), z1 = saturate_i32(std::ceil(cz + half));
    return {std::min(bounds.min_x, x0), std::min(bounds.min_z, z0), std::max(bounds.max_x, x1),
            std::max(bounds.max_z, z1)};
}

// Lists every tile covering the block bounds, zoom by zoom and row by row. The tile edge in blocks
// is 16 / 2^zoom times tile_pixels: at zoom 2 and 128 pixels it is 512, so blocks -1..1023 give
// tiles x = -1..1.
std::vector<PyramidTile> pyramid_tiles(const TilePyramid& p) {
    std::vector<PyramidTile> out;
    for (int32_t zoom = p.min_zoom; zoom <= p.max_zoom; ++zoom) {
        const double edge = 16.0 / std::ldexp(1.0, zoom) * p.tile_pixels;
        const int32_t x0 = saturate_i32(std::floor(p.min_x / edge)), x1 = saturate_i32(std::floor(p.max_x / edge));
        const int32_t z0 = saturate_i32(std::floor(p.min_z / edge)), z1 = saturate_i32(std::floor(p.max_z / edge));
        // The loops run in 64 bits, so an upper bound of INT32_MAX ends them instead of
        // overflowing.
        for (int64_t z = z0; z <= z1; ++z) {
            for (int64_t x = x0; x <= x1; ++x) out.push_back({zoom, int32_t(x), int32_t(z)});
        }
        // Stops at INT32_MAX so ++zoom cannot overflow.
        if (zoom == INT32_MAX) break;
    }
    return out;
}

// Nothing when both counts are zero; otherwise alpha is 80 plus 14 per unit of the larger count,
// capped at 235. Counts 3 and 1 give alpha 122 and the first colour, since copper >= iron.
std::optional<Rgba> ore_vein_colour(int32_t copper, int32_t iron) {
    if (copper == 0 && iron == 0) return std::nullopt;
    const int64_t alpha = std::min<int64_t>(80 + 14 * int64_t(std::max(copper, iron)), 235);
    if (copper >= iron) return Rgba{210, 120, 30, uint8_t(std::max<int64_t>(alpha, 0))};
    return Rgba{165, 165, 170, uint8_t(std::max<int64_t>(alpha, 0))};
}

// carved = 1 gives alpha 80; 15 or more reach the cap of 220.
std::optional<Rgba> carver_colour(int32_t carved) {
    if (carved < 1) return std::nullopt;
    return Rgba{56, 132, 156, uint8_t(std::min<int64_t>(70 + 10 * int64_t(carved), 220))};
}

// With difficulty d, v = d/3 × (0.75 × a + 0.25 × table[day & 7]) + 0.4 × i, clamped to 0..1; a
// reaches 1 at day 63, i at 3600000. Difficulty 3, day 64 (table 1.0), inhabited 0 gives v = 1,
// drawn as {220, 40, 40, 180}; difficulty 0 gives v = 0 and alpha 80.
std::optional<Rgba> local_difficulty_colour(int32_t difficulty, int64_t world_time, int64_t inhabited) {
    if (inhabited < 0) return std::nullopt;
    static constexpr double kMoon[8] = {1.0, 0.75, 0.5, 0.25, 0.0, 0.25, 0.5, 0.75};
    double v = 0;
    if (difficulty != 0) {
        const int64_t day = world_time / 24000;
        const double a = std::clamp(double(day) / 63.0, 0.0, 1.0);
        const double phase = kMoon[uint64_t(day) & 7];
        const double i = std::min(double(inhabited) / 3600000.0, 1.0);
        v = std::clamp(double(difficulty) / 3.0 * (0.75 * a + 0.25 * phase) + 0.4 * i, 0.0, 1.0);
    }
    auto channel = [](double x) { return uint8_t(std::clamp(std::round(x), 0.0, 255.0)); };
    if (v > 0.5) return Rgba{220, channel(200 - 320 * (v - 0.5)), 40, 180};
    return Rgba{channel(360 * v + 40), channel(40 * v + 180), 40, uint8_t(v == 0 ? 80 : 180)};
}

// Admits one export per process, sets up the run with defaults for token, cache root and threads,
// runs it under a 500 ms heartbeat, and on success answers the unreadable-database note.
Result<StaticExportOutcome> run_static_export(const StaticExportEnv& env, const StaticExportParams& params) {
    if (g_export_running.exchange(true)) return fail("A site export is already running.");
    struct Release {
        ~Release() { g_export_running.store(false); }
    } release;
    // A token given in env is used as is; otherwise a fresh one is installed on the environment's
    // cancel source.
    Run run{env, params, env.token ? env.token : env.cancel->install()};
    run.output = fs::path(params.output_dir);
    run.seed_text = params.seed_text();
    run.work = run.output / run.seed_text;
    run.cache_root = env.cache_root ? env.cache_root : tile_cache_root();
    run.threads = env.threads ? env.threads : site_export_threads();
    Status st = ok_status();
    ManifestContext context = manifest_context(params);
    {
        // The heartbeat exists only inside this block, whose scope ends before the result is
        // returned.
        Heartbeat heartbeat(std::chrono::milliseconds(500), [&run] { run.repeat_stale_progress(); });
        st = run_export(run, context);
    }
    if (!st) return Error{st.error()};
    return StaticExportOutcome{run.unreadable};
}

}  // namespace qm
