// A zoom-0 biome tile end to end (26.3 overworld): key check, biome grid,
// relief heights, colouring, PNG encoding and writing into a fresh cache.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "render/biome_tiles.h"
#include "seedmap/biome_queries.h"
#include "seedmap/generator_bridge.h"

namespace {

void BM_BiomeTileZoom0(benchmark::State& state) {
    char tmpl[] = "/tmp/qm-bench-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    if (!dir) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::filesystem::path root = dir;
    qm::BiomeTileRequest r;
    r.seed_low = 123;
    r.mc_version = 35;
    r.dimension = "overworld";
    r.slot = qm::setup_generator_job(123, 0, 35, 0, 0);
    int32_t x = 0;
    for (auto _ : state) {
        r.tile_x = x++;  // a new tile each time: never a cache hit
        auto out = qm::render_biome_tile_task(root, r);
        if (!out.path) state.SkipWithError("tile failed");
        benchmark::DoNotOptimize(out);
    }
    std::filesystem::remove_all(root);
}

BENCHMARK(BM_BiomeTileZoom0)->Unit(benchmark::kMillisecond);

}  // namespace
