// The item search for a common item (rail: the dropped rails of the mineshafts) over every
// region of the 1.16.5 fixture world, cold: each iteration reads, inflates and decodes every
// region file and player file again; nothing is cached between searches.
#include <benchmark/benchmark.h>

#include <atomic>
#include <filesystem>

#include "markers/item_search.h"

namespace {

void BM_FindCommonItemCold(benchmark::State& state) {
    const std::filesystem::path world = std::filesystem::path(QM_SHARED_DIR) / "fixtures/java/1.16.5-default";
    const qm::FindQuery query{"minecraft:rail", std::nullopt, {}, false, std::nullopt};
    std::uint64_t regions = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        std::atomic<bool> cancel{false};
        auto answer = qm::search_world_items(world, query, cancel,
                                             [&](const qm::FindProgress& p) { regions = p.total - 1; });
        hits = answer ? answer->hits.size() : 0;
        benchmark::DoNotOptimize(hits);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(regions));
    state.counters["hits"] = static_cast<double>(hits);
    state.SetLabel("regions");
}
BENCHMARK(BM_FindCommonItemCold)->Unit(benchmark::kMillisecond);

}  // namespace
