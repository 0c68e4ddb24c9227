// Biome tiles end to end (26.3): key check, biome grid, relief heights,
// colouring, PNG encoding and writing into a fresh cache. One zoom-0 tile at a
// time in each dimension (the End's relief comes from its own terrain), and
// the same 16 overworld zoom-0 tiles one at a time and with 8 in flight, as
// the page keeps many biome requests in flight at once.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "render/biome_tiles.h"
#include "seedmap/generator_bridge.h"
#include "zadidiva/end.h"

namespace {

std::filesystem::path freshRoot() {
    char tmpl[] = "/tmp/qm-bench-XXXXXX";
    const char* dir = mkdtemp(tmpl);
    return dir ? std::filesystem::path(dir) : std::filesystem::path();
}

// dimension: 0 overworld, -1 Nether, 1 End.
qm::BiomeTileRequest request(int32_t dimension = 0) {
    qm::BiomeTileRequest r;
    r.seed_low = 123;
    r.mc_version = 35;
    r.dimension = dimension == 0 ? "overworld" : dimension < 0 ? "nether" : "end";
    r.slot = qm::setup_generator_job(123, 0, 35, dimension, 0);
    return r;
}

void BM_BiomeTileZoom0(benchmark::State& state) {
    const std::filesystem::path root = freshRoot();
    if (root.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    qm::BiomeTileRequest r = request(int32_t(state.range(0)));
    int32_t x = 0;
    for (auto _ : state) {
        r.tile_x = x++;  // a new tile each time: never a cache hit
        auto out = qm::render_biome_tile_task(root, r);
        if (!out.path) state.SkipWithError("tile failed");
        benchmark::DoNotOptimize(out);
    }
    std::filesystem::remove_all(root);
}
BENCHMARK(BM_BiomeTileZoom0)->Arg(0)->Arg(-1)->Arg(1)->ArgName("dimension")->Unit(benchmark::kMillisecond);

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

// The End's relief grid of one zoom-0 biome tile (129 x 129 points 16 blocks apart, from block
// (-16, -16)): arg 0 asks for the height of each point's cell alone, arg 1 for the whole grid at
// once (columns share the island noise).
void BM_EndReliefGrid(benchmark::State& state) {
    EndIslandNoise en;
    seedEndNoise(&en, 35, 123);
    auto* sn = static_cast<SurfaceHeightNoise*>(std::malloc(sizeof(SurfaceHeightNoise)));
    initSurfaceHeightNoise(sn, 1, 123);
    constexpr int32_t n = 129, step = 16;
    std::vector<int32_t> grid(size_t(n) * n);
    int32_t origin = -16;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            for (int32_t j = 0; j < n; j++)
                for (int32_t i = 0; i < n; i++) {
                    float v = 0;
                    endSurfaceHeights(&v, &en, sn, (origin + i * step) >> 2, (-16 + j * step) >> 2, 1, 1, 4, 0);
                    grid[size_t(j) * n + size_t(i)] = int32_t(v);
                }
        } else {
            endSurfaceHeightGrid(grid.data(), &en, sn, origin, -16, n, n, step);
        }
        benchmark::DoNotOptimize(grid.data());
        origin += 2048;  // the next tile east: never the same columns twice
    }
    std::free(sn);
}
BENCHMARK(BM_EndReliefGrid)->Arg(0)->Arg(1)->ArgName("sharedGrid")->Unit(benchmark::kMillisecond);
