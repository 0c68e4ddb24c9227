// Climate biomes of the latest version at scale 4 over a 256 x 256 area, in
// nanoseconds per cell, beside the floor: sampling the climate noises alone
// for the same cells (no spline, no search).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "zadidiva/generator.h"

namespace {

// Raw malloc'd storage filled by setupBiomeGenerator and seeded for dimension 0; the caller
// releases it with free.
BiomeGenerator* seeded(int32_t version) {
    BiomeGenerator* g = static_cast<BiomeGenerator*>(std::malloc(sizeof(BiomeGenerator)));
    setupBiomeGenerator(g, version, 0);
    seedGenerator(g, 0, 7097794920999894490ULL);
    return g;
}

// Each iteration covers 256 x 256 cells, so the inverted iteration-invariant rate is seconds per
// 1e9 cells, that is, nanoseconds per cell. For example, 2 ms per iteration reads about 30.5 ns.
void perCell(benchmark::State& state) {
    state.counters["ns_per_cell"] = benchmark::Counter(
        256.0 * 256.0 / 1e9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_Climate_26_3_Scale4(benchmark::State& state) {
    BiomeGenerator* g = seeded(35);
    int32_t origin = 0;
    for (auto _ : state) {
        // The origin starts and steps as in the floor below, so both take the same cell
        // coordinates at each iteration.
        ScaledRange r{4, origin, -origin, 256, 256, 16, 1};
        int32_t* buf = newBiomeBuffer(g, &r);
        if (!buf || fillBiomeRange(g, buf, &r) != 0) state.SkipWithError("fill failed");
        benchmark::DoNotOptimize(buf);
        std::free(buf);
        origin += 256;
    }
    perCell(state);
    std::free(g);
}

void BM_ClimateNoiseFloor_26_3(benchmark::State& state) {
    BiomeGenerator* g = seeded(35);
    const BiomeNoise* bn = &g->climate;
    int32_t origin = 0;
    for (auto _ : state) {
        double sum = 0;
        for (int32_t j = 0; j < 256; j++)
            for (int32_t i = 0; i < 256; i++) {
                const int32_t x = origin + i, z = -origin + j;
                // Each coordinate is shifted by four times the shift noise, sampled with the
                // coordinates in rotated order per axis. The noises at indices 0, 1, 2, 3 and 5
                // are then sampled at the shifted point.
                const double px = x + 4.0 * sampleDualOctave(&bn->climate[ZD_CLIMATE_SHIFT], x, 0, z);
                const double pz = z + 4.0 * sampleDualOctave(&bn->climate[ZD_CLIMATE_SHIFT], z, x, 0);
                for (int p : {0, 1, 2, 3, 5}) sum += sampleDualOctave(&bn->climate[p], px, 0, pz);
            }
        // The sum keeps the samples from being optimized away.
        benchmark::DoNotOptimize(sum);
        origin += 256;
    }
    perCell(state);
    std::free(g);
}

BENCHMARK(BM_Climate_26_3_Scale4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClimateNoiseFloor_26_3)->Unit(benchmark::kMillisecond);

}  // namespace
