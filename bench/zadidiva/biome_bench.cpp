// Biome generation cost per cell over a 256 x 256 area.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "zadidiva/generator.h"

namespace {

// The generator is raw malloc'd storage that setupBiomeGenerator fills in, and it is released with
// free at the end. A failed buffer or fill marks the run as errored without leaving the loop, and
// freeing a null buffer does nothing. At 1 ms per iteration the counter reads about 15.3 ns per
// cell.
void runFill(benchmark::State& state, int32_t version, int32_t dimension, int32_t scale) {
    BiomeGenerator* g = static_cast<BiomeGenerator*>(std::malloc(sizeof(BiomeGenerator)));
    setupBiomeGenerator(g, version, 0);
    seedGenerator(g, dimension, 7097794920999894490ULL);
    int32_t origin = 0;
    for (auto _ : state) {
        // origin moves the range by 256 each time, with its two position fields moving in opposite
        // directions.
        ScaledRange r{scale, origin, -origin, 256, 256, 64, 1};
        int32_t* buf = newBiomeBuffer(g, &r);
        if (!buf || fillBiomeRange(g, buf, &r) != 0) state.SkipWithError("fill failed");
        benchmark::DoNotOptimize(buf);
        std::free(buf);
        origin += 256;  // a new area each time: nothing is cached between requests
    }
    // Inverted rate of (cells / 1e9) per iteration = nanoseconds per cell.
    state.counters["ns_per_cell"] = benchmark::Counter(
        256.0 * 256.0 / 1e9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    std::free(g);
}

// The arguments are version, dimension and scale, passed through unchanged.
void BM_Overworld_1_12_Scale4(benchmark::State& s) { runFill(s, 15, 0, 4); }
void BM_Overworld_1_12_Scale1(benchmark::State& s) { runFill(s, 15, 0, 1); }
void BM_Overworld_1_16_Scale4(benchmark::State& s) { runFill(s, 20, 0, 4); }
void BM_Overworld_1_16_Scale1(benchmark::State& s) { runFill(s, 20, 0, 1); }
void BM_Nether_1_16_Scale4(benchmark::State& s) { runFill(s, 20, -1, 4); }
void BM_End_1_16_Scale4(benchmark::State& s) { runFill(s, 20, 1, 4); }

BENCHMARK(BM_Overworld_1_12_Scale4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Overworld_1_12_Scale1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Overworld_1_16_Scale4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Overworld_1_16_Scale1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nether_1_16_Scale4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_End_1_16_Scale4)->Unit(benchmark::kMillisecond);

}  // namespace
