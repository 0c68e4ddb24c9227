// One zoom-4 surface tile of a world saved by 1.16.5 (chunk sections with palettes under
// "Level" and chunk-wide biomes) beside one of a world saved by 1.18.1 (the current layout),
// rendered from a cold cache, with the time per chunk of the tile.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "render/chunk_sampling.h"
#include "render/tile_assembly.h"
#include "render/tile_grid.h"
#include "render/tile_renderer.h"
#include "render/tile_sources.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;

const char* const kWorlds[] = {"1.16.5-default", "1.18.1-default"};

void BM_Zoom4TileByEra(benchmark::State& state) {
    const std::string world = std::string(QM_SHARED_DIR) + "/fixtures/java/" + kWorlds[state.range(0)];
    state.SetLabel(kWorlds[state.range(0)]);
    const JavaChunkReader& reader = *world_tile_sources().java;
    const char* tmp = std::getenv("TMPDIR");
    const fs::path root = fs::path(tmp && *tmp ? tmp : "/tmp") / ("quillmere-bench-eras-" + std::to_string(::getpid()));
    TileRequest r;
    r.world_dir = world;
    r.edition = "java";
    r.dimension = "overworld";
    r.tile_x = 0;
    r.tile_y = 0;
    r.zoom = 4;
    // The chunks of the tile that the world holds.
    const auto chunks = tile_chunk_list(tile_geometry(0, 0, 4).chunks);
    int64_t present = 0;
    for (const ChunkRaster& c : sample_java_tile_chunks(reader, world, "overworld", chunks, SurfaceOptions{}))
        present += c.present();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root);
        state.ResumeTiming();
        const JavaAttempt a = render_java_tile_task(reader, root, r, false);
        benchmark::DoNotOptimize(a);
    }
    fs::remove_all(root);
    state.counters["chunks"] = static_cast<double>(present);
    state.counters["per_chunk"] = benchmark::Counter(static_cast<double>(present) * static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Zoom4TileByEra)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
