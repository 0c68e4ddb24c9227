/*
 * Turns a tile request into a cached PNG tile and answers it once through a callback.
 * render_map_tile checks the zoom and the cache root, then sends Java requests through a JavaJob
 * (a permit from the shared semaphore, a blocking attempt, timer retries while chunks read torn)
 * and Bedrock requests through render_bedrock (open the database, then a permit and a blocking
 * render). Both paths end in a render function that first tries serve_cached against the current
 * source, and otherwise samples chunk rasters and writes them with finish_tile. The source time
 * and identity come from region files or the database folder stamp and are stored in the PNG, so
 * later requests can judge freshness.
 */
#include "render/tile_renderer.h"

#include <exception>
#include <iostream>
#include <mutex>
#include <string>

#include <asio/steady_timer.hpp>

#include "bedrock/db_cache.h"
#include "common/utf8.h"
#include "render/tile_assembly.h"
#include "render/tile_png.h"
#include "render/tile_semaphore.h"
#include "render/tile_trace.h"
#include "common/runtime.h"
#include "world/cave_window.h"
#include "world/inflate.h"
#include "world/region_reader.h"
#include "common/file_io.h"

namespace qm {

namespace fs = std::filesystem;

namespace {

// Example: zoom 3, tile 5,-2 gives "z=3 tile=5,-2".
std::string tile_label(const TileRequest& r) {
    return "z=" + std::to_string(r.zoom) + " tile=" + std::to_string(r.tile_x) + "," + std::to_string(r.tile_y);
}

// The current source is passed as a callback so that it is computed only when tracing is on;
// stored is the time recorded in the cached file.
void trace_served(const TileRequest& r, uint64_t stored, const std::function<uint64_t()>& current) {
    if (!tile_trace_enabled()) return;
    tile_trace("serve-cached " + tile_label(r) + " stored=" + std::to_string(stored) +
               " current=" + std::to_string(current()));
}

// Reports how many sampled chunks read torn out of all of them, e.g. "torn=2/16", with the source
// time the tile will carry.
void trace_render(const TileRequest& r, const std::vector<ChunkRaster>& rasters, uint64_t mtime) {
    if (!tile_trace_enabled()) return;
    size_t torn = 0;
    for (const auto& c : rasters) torn += c.torn;
    tile_trace("render " + tile_label(r) + " torn=" + std::to_string(torn) + "/" + std::to_string(rasters.size()) +
               " data_mtime=" + std::to_string(mtime));
}

// Serves the cached file when it is fresh; deletes it when stale. None: render.
std::optional<RenderedTile> serve_cached(const fs::path& path, const TileRequest& r, const ChunkRect& rect,
                                         const TileSourceFn& source) {
    // A missing or unreadable file falls straight through to a render, and nothing is deleted in
    // that case.
    const auto bytes = read_whole_file(path);
    if (!bytes) return std::nullopt;
    const Freshness f = cached_tile_is_fresh(*bytes, rect, source);
    if (f.fresh) {
        trace_served(r, f.stored, [&] { return source(rect).mtime; });
        // The answer carries the time and identity stored in the file, not the current ones, with
        // the path as sanitized UTF-8.
        return RenderedTile{sanitize_utf8(path.string()), f.stored, f.source_id};
    }
    // The error_code overload keeps a failed removal from throwing, and the failure is not
    // reported.
    std::error_code ec;
    fs::remove(path, ec);
    return std::nullopt;
}

// Assembles and writes a tile; none when no raster is present, an error when the file cannot
// be written.
Result<std::optional<RenderedTile>> finish_tile(const fs::path& path, const TileGeometry& g,
                                                const std::vector<ChunkRaster>& rasters, const TileSource& source) {
    // The time and identity written into the PNG come from the source the caller captured, so they
    // describe the files as they were before sampling.
    const uint64_t mtime = source.mtime;
    const auto pixels = assemble_tile_pixels(g, rasters);
    // When assemble_tile_pixels yields nothing, the result is a success with no tile and no file
    // is written.
    if (!pixels) return std::optional<RenderedTile>{};
    const auto png = encode_tile_png(*pixels, mtime, regions_text(g.chunks), g.chunks, g.x0, g.z0, source.identity);
    // A write failure is returned as an error rather than an empty tile, so the caller can tell
    // "nothing to draw" from "could not cache".
    if (auto written = write_file_atomically(path, png); !written) {
        return fail("tile not cached: " + sanitize_utf8(written.error()));
    }
    return std::optional<RenderedTile>{RenderedTile{sanitize_utf8(path.string()), mtime, source.identity}};
}

std::optional<fs::path> root_of(const TileRenderEnv& env) {
    if (env.cache_root) return env.cache_root;
    return tile_cache_root();
}

// One Java request: permit, attempt on the blocking pool, and up to three retries on timers.
struct JavaJob : std::enable_shared_from_this<JavaJob> {
    // A copy of the caller's environment; the pointers in it still belong to the caller.
    TileRenderEnv env;
    TileRequest request;
    fs::path root;
    std::function<void(TileAnswer)> done;
    // The number of retries already scheduled; it indexes env.retry_delays and stops the retries
    // at 3.
    int attempt = 0;
    // Set before each retry, so a retry renders again instead of serving the file that the torn
    // attempt may just have written.
    bool skip_cache_check = false;

    void start() {
        // The job keeps itself alive through this captured pointer while it waits for a permit,
        // renders and waits on a timer.
        auto self = shared_from_this();
        // The callback runs on the worker executor once a permit is held, and only then hands the
        // render to the blocking pool, so no thread blocks while waiting.
        env.semaphore->async_acquire(env.runtime->worker_executor(), [self] {
            // Wrapping the held permit in TilePermit releases it exactly once, when the last copy
            // of this pointer goes, even if the blocking task never runs.
            auto permit = std::make_shared<TilePermit>(*self->env.semaphore);
            self->env.runtime->spawn_blocking([self, permit = std::move(permit)]() mutable {
                std::optional<JavaAttempt> outcome;
                try {
                    outcome = render_java_tile_task(*self->env.java, self->root, self->request, self->skip_cache_check);
                } catch (...) {
                    // the render did not run to its end
                }
                permit.reset();  // the permit goes back before any wait
                self->finish(std::move(outcome));
            });
        });
    }

    void finish(std::optional<JavaAttempt> outcome) {
        // No outcome means the attempt threw, which is answered as a failure without text.
        if (!outcome) return done(TileAnswer{true, std::nullopt, std::nullopt});
        // A write error is checked before tornness, so a tile that could not be cached is never
        // retried.
        if (outcome->write_error) return done(TileAnswer{true, std::nullopt, outcome->write_error});
        // Success covers a cleanly read tile and also no tile at all, torn or not: only a tile
        // that was written from a torn read is retried.
        if (!outcome->tile || !outcome->torn) return done(TileAnswer{false, std::move(outcome->tile), std::nullopt});
        const TileRequest& r = request;
        const std::string where = "quillmere: tile z=" + std::to_string(r.zoom) + " (" + std::to_string(r.tile_x) + "," +
                                  std::to_string(r.tile_y) + ") ";
        // After the third retry, which is the fourth attempt, the torn tile is answered as it is.
        if (attempt >= 3) {
            warn(where + "still torn after 3 retries \u2014 giving up, caching as-is");
            return done(TileAnswer{false, std::move(outcome->tile), std::nullopt});
        }
        // These seconds only label the message; the actual wait is env.retry_delays[attempt],
        // which an environment may set differently.
        static constexpr int kNominalSeconds[3] = {6, 12, 24};
        warn(where + "read torn (Minecraft mid-flush) \u2014 retry " + std::to_string(attempt + 1) + "/3 in " +
             std::to_string(kNominalSeconds[attempt]) + "s");
        // attempt is 0, 1 or 2 here, so the index stays within the three delays.
        auto timer = std::make_shared<asio::steady_timer>(env.runtime->worker_executor(),
                                                          env.retry_delays[static_cast<size_t>(attempt)]);
        ++attempt;
        skip_cache_check = true;
        auto self = shared_from_this();
        // The timer is captured to keep it alive until it fires; the wait's error code is ignored,
        // so a cancelled wait also starts the next attempt.
        timer->async_wait([self, timer](const std::error_code&) { self->start(); });
    }

    void warn(const std::string& line) const {
        if (env.warn) {
            env.warn(line);
        } else {
            std::cerr << line << '\n';
        }
    }
};

void render_bedrock(const TileRenderEnv& env, const TileRequest& request, const fs::path& root,
                    const std::function<void(TileAnswer)>& done) {
    // Runs on a blocking-pool thread, and opens the database before any permit is taken.
    try {
        // A database that cannot be opened fails the tile with the open's error: the map
        // must not look empty without a word.
        if (auto opened = env.bedrock->open_world(*env.db_cache, request.world_dir); !opened) {
            return done(TileAnswer{true, std::nullopt, opened.error()});
        }
    } catch (...) {
        // An exception from the open becomes a failure without text.
        return done(TileAnswer{true, std::nullopt, std::nullopt});
    }
    // env is the copy made in render_map_tile, captured by value again so the callback outlives
    // this frame.
    env.semaphore->async_acquire(env.runtime->worker_executor(), [env, request, root, done] {
        auto permit = std::make_shared<TilePermit>(*env.semaphore);
        env.runtime->spawn_blocking([env, request, root, done, permit = std::move(permit)]() mutable {
            // Defaults to not failed with no tile, which stays the answer when reader_for succeeds
            // but yields a null reader.
            TileAnswer answer;
            try {
                // The reader holds its own reference to the database; tiles read it side by side.
                auto reader = env.bedrock->reader_for(*env.db_cache, request.world_dir);
                if (!reader) {
                    answer = TileAnswer{true, std::nullopt, reader.error()};
                } else if (*reader) {
                    auto tile = render_bedrock_tile(**reader, root, request);
                    if (tile) {
                        answer.tile = std::move(tile.value());
                    } else {
                        answer = TileAnswer{true, std::nullopt, tile.error()};
                    }
                }
            } catch (const BedrockReadFailed& e) {
                answer = TileAnswer{true, std::nullopt, std::string(e.what())};
            } catch (...) {
                answer = TileAnswer{true, std::nullopt, std::nullopt};
            }
            permit.reset();  // the permit goes back before the answer
            done(std::move(answer));
        });
    });
}

}  // namespace

SurfaceTileKey TileRequest::cache_key() const {
    // Every request field except edition is part of the key.
    return SurfaceTileKey{world_dir, dimension, hide_water, tile_x, tile_y, zoom, cave_y, cave_scan_low, cave_scan_high};
}

uint64_t java_regions_mtime(const JavaChunkReader& reader, const std::string& world_dir, const std::string& dimension,
                            const ChunkRect& chunks) {
    const RegionRect r = regions_of(chunks);
    uint64_t newest = 0;
    // An empty rectangle visits nothing and reports 0, the same as when no region file exists.
    if (r.empty()) return newest;
    // Both bounds are inclusive: a rectangle spanning regions -1..0 on both axes checks four
    // files.
    for (int64_t rx = r.min_rx; rx <= r.max_rx; ++rx) {
        for (int64_t rz = r.min_rz; rz <= r.max_rz; ++rz) {
            const auto path =
                reader.region_file(world_dir, dimension, static_cast<int32_t>(rx), static_cast<int32_t>(rz));
            // A region without a file is skipped, so the newest time covers only the files that
            // exist.
            if (!path) continue;
            newest = std::max(newest, file_mtime_secs(*path));
        }
    }
    return newest;
}

namespace {

// Negative times clamp to 0, and others truncate: 2'500'000'000 ns gives 2 s.
uint64_t whole_seconds(int64_t mtime_ns) { return mtime_ns < 0 ? 0 : static_cast<uint64_t>(mtime_ns / 1'000'000'000); }

}  // namespace

uint64_t bedrock_db_mtime(const fs::path& world_dir) { return bedrock_tile_source(world_dir).mtime; }

TileSource java_regions_source(const JavaChunkReader& reader, const std::string& world_dir,
                               const std::string& dimension, const ChunkRect& chunks) {
    // With no region files the result is time 0 and the starting hash, whatever the rectangle.
    TileSource out{0, kIdentityHashStart};
    const RegionRect r = regions_of(chunks);
    if (r.empty()) return out;
    for (int64_t rx = r.min_rx; rx <= r.max_rx; ++rx) {
        for (int64_t rz = r.min_rz; rz <= r.max_rz; ++rz) {
            const auto path =
                reader.region_file(world_dir, dimension, static_cast<int32_t>(rx), static_cast<int32_t>(rz));
            if (!path) continue;
            const auto id = file_identity(*path);
            // A file whose identity cannot be taken is skipped like a missing one.
            if (!id) continue;
            out.mtime = std::max(out.mtime, whole_seconds(id->mtime_ns));
            // The region's coordinates are mixed in before its file identity, so the same file
            // under another region gives another identity; regions enter in x-then-z order.
            out.identity = mix_identity(mix_identity(out.identity, static_cast<uint64_t>(rx)), static_cast<uint64_t>(rz));
            out.identity = mix_identity(out.identity, *id);
        }
    }
    return out;
}

TileSource bedrock_tile_source(const fs::path& world_dir) {
    return bedrock_tile_source(stamp_db_folder(world_dir / "db"));
}

TileSource bedrock_tile_source(const DbFolderStamp& stamp) {
    TileSource out{0, kIdentityHashStart};
    // The folder's device and inode go in only when it exists, so a folder replaced by another one
    // gives a new identity even when the files match.
    if (stamp.exists) out.identity = mix_identity(mix_identity(out.identity, stamp.device), stamp.inode);
    // Every file of the database, the write-ahead log included: the game writes its changes
    // there first and moves them into tables only now and then.
    for (const DbFolderStamp::File& f : stamp.files) {
        out.mtime = std::max(out.mtime, whole_seconds(f.mtime_ns));
        // Each byte of the name is mixed in, so renaming or adding a file changes the identity
        // even when sizes and times do not change.
        for (const char c : f.name) out.identity = mix_identity(out.identity, static_cast<uint8_t>(c));
        // The device field is 0 here because the folder's device was already mixed in above.
        out.identity = mix_identity(out.identity, FileIdentity{0, f.inode, f.size, f.mtime_ns, f.ctime_ns});
    }
    return out;
}

std::optional<std::string> surface_tile_zoom_error(int32_t zoom) {
    if (zoom >= kLowestSurfaceTileZoom) return std::nullopt;
    return "zoom " + std::to_string(zoom) + " is below the lowest surface tile zoom " +
           std::to_string(kLowestSurfaceTileZoom);
}

Result<uint64_t> tile_source_mtime(const JavaChunkReader& reader, const std::string& world_dir,
                                   const std::string& edition, const std::string& dimension, int32_t tile_x,
                                   int32_t tile_y, int32_t zoom) {
    // The zoom is refused before any file is touched.
    if (auto refused = surface_tile_zoom_error(zoom)) return fail(std::move(*refused));
    // Only the exact text "bedrock" selects Bedrock, and the tile coordinates then play no part
    // because the whole database is one source.
    if (edition == "bedrock") return bedrock_db_mtime(world_dir);
    return java_regions_mtime(reader, world_dir, dimension, tile_geometry(tile_x, tile_y, zoom).chunks);
}

JavaAttempt render_java_tile_task(const JavaChunkReader& reader, const fs::path& root, const TileRequest& r,
                                  bool skip_cache_check) {
    // Without a cache path nothing can be written, so the attempt is empty and the job answers it
    // as no tile.
    const auto path = tile_cache_path(root, r.cache_key());
    if (!path) return {};
    const TileGeometry g = tile_geometry(r.tile_x, r.tile_y, r.zoom);
    // The cache check and the render share this source function over the tile's chunk rectangle.
    const TileSourceFn source_of = [&](const ChunkRect& rect) {
        return java_regions_source(reader, r.world_dir, r.dimension, rect);
    };
    if (!skip_cache_check) {
        // A tile served from the cache is never marked torn.
        if (auto cached = serve_cached(*path, r, g.chunks, source_of)) return {std::move(cached), false};
    }
    const std::vector<ChunkPos> chunks = tile_sampled_chunks(g);
    // Taken before sampling, so the stored source is never newer than the data that was actually
    // read.
    const TileSource source = source_of(g.chunks);  // before any chunk is read
    const uint64_t mtime = source.mtime;
    const SurfaceOptions options{r.hide_water, r.cave_y, r.cave_scan_low, r.cave_scan_high};
    const std::vector<ChunkRaster> rasters = sample_java_tile_chunks(reader, r.world_dir, r.dimension, chunks, options);
    bool torn = false;
    // A single torn chunk marks the whole attempt torn.
    for (const auto& c : rasters) torn = torn || c.torn;
    trace_render(r, rasters, mtime);
    auto tile = finish_tile(*path, g, rasters, source);
    // Tornness is kept beside the write error, although JavaJob::finish acts on the error first.
    if (!tile) return {std::nullopt, torn, tile.error()};
    return {std::move(tile.value()), torn, std::nullopt};
}

namespace {

// Bedrock cave tiles of older builds showed the highest block under the window's top instead of
// the window's floors: a cave tile's source identity carries the floor rule, so theirs is stale.
constexpr uint64_t kBedrockCaveFloorRule = 0x6361766566'6c72ull;

// The files of the database that draws the tile, not the folder as it is now: between a folder
// being replaced and its files being opened, tiles are still drawn from the old ones.
TileSource bedrock_request_source(const BedrockChunkReader& reader, const TileRequest& r) {
    const DbFolderStamp* drawn_from = reader.source_stamp();
    TileSource s = drawn_from ? bedrock_tile_source(*drawn_from) : bedrock_tile_source(r.world_dir);
    if (r.cave_y) s.identity = mix_identity(s.identity, kBedrockCaveFloorRule);
    return s;
}

}  // namespace

Result<std::optional<RenderedTile>> render_bedrock_tile(BedrockChunkReader& reader, const fs::path& root,
                                                       const TileRequest& r) {
    const auto path = tile_cache_path(root, r.cache_key());
    if (!path) return std::optional<RenderedTile>{};
    const TileGeometry g = tile_geometry(r.tile_x, r.tile_y, r.zoom);
    // The rectangle is ignored: a Bedrock tile's source is the whole database the reader reads,
    // with the cave rule mixed in for cave tiles.
    const TileSourceFn source_of = [&](const ChunkRect&) { return bedrock_request_source(reader, r); };
    // There is no skip flag here, so every call checks the cache; Bedrock tiles are never retried
    // as torn.
    if (auto cached = serve_cached(*path, r, g.chunks, source_of)) return cached;
    const std::vector<ChunkPos> chunks = tile_sampled_chunks(g);
    const TileSource source = bedrock_request_source(reader, r);  // before sampling
    const std::vector<ChunkRaster> rasters = sample_bedrock_tile_chunks(
        reader, r.dimension, chunks, r.hide_water, cave_window_of(r.cave_y, r.cave_scan_low, r.cave_scan_high));
    trace_render(r, rasters, source.mtime);
    return finish_tile(*path, g, rasters, source);
}

void render_map_tile(const TileRenderEnv& env, TileRequest request, std::function<void(TileAnswer)> done) {
    // The refusal text becomes the answer's error, so the caller gets the reason before anything
    // is read.
    if (auto refused = surface_tile_zoom_error(request.zoom)) return done(TileAnswer{true, std::nullopt, refused});
    const auto root = root_of(env);
    if (!root) return done(TileAnswer{});  // no usable cache folder: nothing can be written
    if (request.edition == "bedrock") {
        // The environment is copied so that the blocking task does not depend on the caller's env
        // reference after this function returns.
        TileRenderEnv copy = env;
        // The Bedrock path moves to the blocking pool at once because opening the database can
        // block.
        env.runtime->spawn_blocking([copy, request = std::move(request), root = *root, done = std::move(done)] {
            render_bedrock(copy, request, root, done);
        });
        return;
    }
    // From here on the job is held only through the callbacks that start captures.
    auto job = std::make_shared<JavaJob>();
    job->env = env;
    job->request = std::move(request);
    job->root = *root;
    job->done = std::move(done);
    job->start();
}

}  // namespace qm
