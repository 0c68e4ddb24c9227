// The slime layer asks for one map tile's chunks at a time; the dispatcher thread computes them.
#include <benchmark/benchmark.h>

#include "seedmap/slime.h"

static void BM_SlimeGridOfOneTile(benchmark::State& state) {
    const int32_t side = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        auto grid = qm::slime_chunk_grid(123456789, -42, -side / 2, -side / 2, side / 2 - 1, side / 2 - 1);
        benchmark::DoNotOptimize(grid);
    }
    state.SetItemsProcessed(state.iterations() * side * side);
}
BENCHMARK(BM_SlimeGridOfOneTile)->Arg(8)->Arg(128)->Arg(1024);
