// Bedrock reading speed on the 1.18.0 fixture world (a private copy): a zoom-4 tile whose 64
// chunks all exist beside a Java zoom-4 tile of 64 chunks (compare the seconds per chunk), a
// zoom-2 tile, the markers of one region and of a 512 x 512-chunk rectangle (empty marker
// caches each time), and opening the world's database. Tiles are rendered as the map asks for
// them (render_map_tile), with the tile cache emptied before each render.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>

#include <benchmark/benchmark.h>

#include "bedrock/db_cache.h"
#include "common/runtime.h"
#include "markers/region_markers.h"
#include "render/tile_renderer.h"
#include "render/tile_semaphore.h"
#include "render/tile_sources.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;

const std::string kShared = QM_SHARED_DIR;

fs::path scratch() {
    const char* tmp = std::getenv("TMPDIR");
    static const fs::path root =
        fs::path(tmp && *tmp ? tmp : "/tmp") / ("quillmere-bench-bedrock-" + std::to_string(::getpid()));
    return root;
}

// The copy of the Bedrock fixture, made once per run and removed at exit.
const std::string& bedrock_world() {
    static const std::string world = [] {
        const fs::path w = scratch() / "world";
        fs::create_directories(scratch());
        fs::copy(kShared + "/fixtures/bedrock/1.18.0-default", w, fs::copy_options::recursive);
        for (auto& e : fs::recursive_directory_iterator(w)) {
            fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
        }
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(scratch(), ec);
        });
        return w.string();
    }();
    return world;
}

const std::string kJavaWorld = kShared + "/fixtures/java/1.18.1-default";

struct Renderer {
    Runtime runtime{2, 2};
    TileRenderSemaphore semaphore;
    BedrockDbCache db;
    TileRenderEnv env;
    fs::path tiles = scratch() / "tiles";

    Renderer() {
        db.shadow_root = scratch() / "shadows";
        env.runtime = &runtime;
        env.semaphore = &semaphore;
        env.db_cache = &db;
        env.java = world_tile_sources().java;
        env.bedrock = &bedrock_world_tile_source();
        env.cache_root = tiles;
    }

    bool render(const std::string& world, const std::string& edition, int32_t x, int32_t y, int32_t zoom) {
        TileRequest r;
        r.world_dir = world;
        r.edition = edition;
        r.dimension = "overworld";
        r.tile_x = x;
        r.tile_y = y;
        r.zoom = zoom;
        std::promise<TileAnswer> promise;
        auto future = promise.get_future();
        render_map_tile(env, r, [&promise](TileAnswer a) { promise.set_value(std::move(a)); });
        const TileAnswer a = future.get();
        return a.tile.has_value();
    }
};

void tile_bench(benchmark::State& state, const std::string& world, const std::string& edition, int32_t x, int32_t y,
                int32_t zoom, double chunks) {
    Renderer r;
    r.render(world, edition, x, y, zoom);  // opens the database
    bool drawn = true;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(r.tiles);
        state.ResumeTiming();
        drawn = r.render(world, edition, x, y, zoom) && drawn;
    }
    if (!drawn) state.SkipWithError("no tile");
    state.counters["chunks"] = chunks;
    // Seconds per chunk of the tile's rectangle.
    state.counters["per_chunk"] =
        benchmark::Counter(chunks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Tile (0, 0) at zoom 4: chunks 0..7 on both axes, all of them saved, in both worlds.
void BM_BedrockZoom4Tile(benchmark::State& state) { tile_bench(state, bedrock_world(), "bedrock", 0, 0, 4, 64); }
BENCHMARK(BM_BedrockZoom4Tile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_JavaZoom4Tile(benchmark::State& state) { tile_bench(state, kJavaWorld, "java", 0, 0, 4, 64); }
BENCHMARK(BM_JavaZoom4Tile)->Unit(benchmark::kMillisecond)->UseRealTime();

// Tile (0, 0) at zoom 2: region 0, 0 (1,024 chunks, not all saved).
void BM_BedrockZoom2Tile(benchmark::State& state) { tile_bench(state, bedrock_world(), "bedrock", 0, 0, 2, 1024); }
BENCHMARK(BM_BedrockZoom2Tile)->Unit(benchmark::kMillisecond)->UseRealTime();

void marker_bench(benchmark::State& state, int32_t min_c, int32_t max_c) {
    BedrockDbCache db;
    db.shadow_root = scratch() / "shadows";
    (void)bedrock_db_for_world(db, bedrock_world());
    (void)with_db(db, bedrock_world(), [](BedrockDb& open) { open.chunk_index(); });  // built once per open
    const MarkerRequest request{bedrock_world(), "bedrock", "overworld", min_c, min_c, max_c, max_c};
    size_t bytes = 0;
    for (auto _ : state) {
        MarkerCache<BlockEntity> be;
        MarkerCache<GameEntity> entities;
        MarkerCache<PoiRecord> poi;
        bytes = get_region_markers_command(request, db, be, entities, poi).value().dump().size();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["answer_bytes"] = static_cast<double>(bytes);
}

void BM_BedrockRegionMarkers(benchmark::State& state) { marker_bench(state, 0, 31); }
BENCHMARK(BM_BedrockRegionMarkers)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BedrockMarkers512(benchmark::State& state) { marker_bench(state, -256, 255); }
BENCHMARK(BM_BedrockMarkers512)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// Opening the world (shadow, LevelDB open) and one region's markers: the first request of a world.
void BM_BedrockOpenAndFirstRegion(benchmark::State& state) {
    for (auto _ : state) {
        BedrockDbCache db;
        db.shadow_root = scratch() / "shadows";
        (void)bedrock_db_for_world(db, bedrock_world());
        MarkerCache<BlockEntity> be;
        MarkerCache<GameEntity> entities;
        MarkerCache<PoiRecord> poi;
        const MarkerRequest request{bedrock_world(), "bedrock", "overworld", 0, 0, 31, 31};
        benchmark::DoNotOptimize(get_region_markers_command(request, db, be, entities, poi).value().dump().size());
    }
}
BENCHMARK(BM_BedrockOpenAndFirstRegion)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
