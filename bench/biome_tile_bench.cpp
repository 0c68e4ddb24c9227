// Biome tiles end to end (26.3 overworld): key check, biome grid, relief
// heights, colouring, PNG encoding and writing into a fresh cache. One tile at
// a time, and the same 16 zoom-0 tiles one at a time and with 8 in flight, as
// the page keeps many biome requests in flight at once.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "render/biome_tiles.h"
#include "seedmap/generator_bridge.h"

namespace {

std::filesystem::path freshRoot() {
    char tmpl[] = "/tmp/qm-bench-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    return dir ? std::filesystem::path(dir) : std::filesystem::path();
}

qm::BiomeTileRequest request() {
    qm::BiomeTileRequest r;
    r.seed_low = 123;
    r.mc_version = 35;
    r.dimension = "overworld";
    r.slot = qm::setup_generator_job(123, 0, 35, 0, 0);
    return r;
}

void BM_BiomeTileZoom0(benchmark::State& state) {
    const std::filesystem::path root = freshRoot();
    if (root.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    qm::BiomeTileRequest r = request();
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

// 16 zoom-0 tiles (a 4 x 4 block) into a fresh cache per iteration, by
// state.range(0) threads taking tiles from one counter (1: one at a time).
void BM_BiomeTiles16(benchmark::State& state) {
    const int inFlight = int(state.range(0));
    const qm::BiomeTileRequest base = request();
    std::atomic<int> failures{0};
    for (auto _ : state) {
        state.PauseTiming();
        const std::filesystem::path root = freshRoot();
        state.ResumeTiming();
        std::atomic<int> next{0};
        auto work = [&] {
            for (int k = next++; k < 16; k = next++) {
                qm::BiomeTileRequest r = base;
                r.tile_x = k % 4 - 2;
                r.tile_y = k / 4 - 2;
                if (!qm::render_biome_tile_task(root, r).path) failures++;
            }
        };
        std::vector<std::thread> threads;
        for (int t = 1; t < inFlight; t++) threads.emplace_back(work);
        work();
        for (std::thread& t : threads) t.join();
        state.PauseTiming();
        std::filesystem::remove_all(root);
        state.ResumeTiming();
    }
    if (failures) state.SkipWithError("tile failed");
    state.counters["cores"] = double(std::thread::hardware_concurrency());
}
BENCHMARK(BM_BiomeTiles16)->Arg(1)->Arg(8)->ArgName("inFlight")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
