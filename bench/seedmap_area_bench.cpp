// The per-column area requests over 32 x 32 chunks: carved columns (1.16 and
// 26.3), ore vein columns (26.3), ore deposits of every ore kind the page
// shows (26.3); one request alone, and 8 requests in flight on one shared
// read-only generator.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "seedmap/carved_columns.h"
#include "seedmap/generator_bridge.h"
#include "seedmap/ore_features_area.h"
#include "zadidiva/generator.h"

namespace {

// Both generators are seeded once, by a static initializer the language runs only once even if
// threads race. Any version but 20 gets the version-35 one, which all workers share read-only.
const BiomeGenerator& generator(int32_t version) {
    static BiomeGenerator v20, v35;
    static const bool ready = [] {
        setupBiomeGenerator(&v20, 20, 0);
        seedGenerator(&v20, 0, 123);
        setupBiomeGenerator(&v35, 35, 0);
        seedGenerator(&v35, 0, 123);
        return true;
    }();
    (void)ready;
    return version == 20 ? v20 : v35;
}

// Each iteration starts range(1) threads, with thread i asking for the 32-wide strip at origin + i
// * 32, then joins them, so thread start-up is timed too. With 8 in flight the origins run 0 to
// 224, and the next iteration starts at 256, so no strip repeats.
template <auto Fn>
void runArea(benchmark::State& state) {
    const BiomeGenerator& g = generator(int32_t(state.range(0)));
    const int inFlight = int(state.range(1));
    int32_t origin = 0;
    for (auto _ : state) {
        std::vector<std::thread> workers;
        for (int i = 0; i < inFlight; i++)
            workers.emplace_back([&g, o = origin + i * 32] { benchmark::DoNotOptimize(Fn(g, o, 0, o + 31, 31, {})); });
        for (auto& w : workers) w.join();
        origin += inFlight * 32;
    }
    // One item is one finished request.
    state.SetItemsProcessed(state.iterations() * inFlight);
}

void BM_CarvedColumns32x32(benchmark::State& s) { runArea<qm::carved_columns>(s); }
void BM_OreVeinColumns32x32(benchmark::State& s) { runArea<qm::ore_vein_columns>(s); }

// Diamond, gold, iron, redstone, emerald, lapis, copper and coal features of 1.18 and later.
const std::vector<int32_t> kOreKinds = {10, 2, 23, 31, 15, 14, 27, 32, 38, 45, 36, 29, 13, 20, 3, 6, 21, 25, 42};

// range(0) is not read here: the generator is always the one keyed for version 35.
void BM_OreFeatures32x32(benchmark::State& state) {
    static const qm::SharedGenerator g(qm::make_generator_key(123, 0, 0, 0, 35));
    const int inFlight = int(state.range(1));
    int32_t origin = 0;
    size_t positions = 0;
    for (auto _ : state) {
        std::vector<std::thread> workers;
        std::vector<size_t> sizes(static_cast<size_t>(inFlight), 0);
        for (int i = 0; i < inFlight; i++)
            workers.emplace_back([&sizes, i, o = origin + i * 32] {
                auto out = qm::ore_feature_positions(g, kOreKinds, o, 0, o + 31, 31);
                // Each worker writes only its own slot, so no lock is needed. A missing result
                // counts zero, and every four entries of a result count as one position.
                sizes[size_t(i)] = out ? out->size() / 4 : 0;
            });
        for (auto& w : workers) w.join();
        for (size_t n : sizes) positions += n;
        origin += inFlight * 32;
    }
    state.SetItemsProcessed(state.iterations() * inFlight);
    state.counters["positions_per_request"] =
        benchmark::Counter(double(positions) / double(state.iterations() * inFlight));
}

// The arguments are the version and the number of requests in flight. Real time is used because
// the work runs off the main thread.
BENCHMARK(BM_CarvedColumns32x32)->Args({35, 1})->Args({35, 8})->Args({20, 1})->Args({20, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OreVeinColumns32x32)->Args({35, 1})->Args({35, 8})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OreFeatures32x32)->Args({35, 1})->Args({35, 8})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
