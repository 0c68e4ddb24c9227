// get_region_markers_cmd for every region of the 1.16.5 fixture world, each asked with its
// region's chunk rectangle as the static-site export does: cold (empty caches, every region
// file read and parsed) and warm (every region answered from the caches).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "markers/region_markers.h"
#include "world/region_reader.h"

namespace {

const std::string& world() {
    static const std::string w = (std::filesystem::path(QM_SHARED_DIR) / "fixtures/java/1.16.5-default").string();
    return w;
}

struct Caches {
    qm::BedrockDbCache db;
    qm::MarkerCache<qm::BlockEntity> be;
    qm::MarkerCache<qm::GameEntity> entities;
    qm::MarkerCache<qm::PoiRecord> poi;
};

std::size_t all_regions(Caches& c, const qm::RegionList& regions) {
    std::size_t bytes = 0;
    for (auto [rx, rz] : regions) {
        const qm::MarkerRequest r{world(), "java", "overworld", rx * 32, rz * 32, rx * 32 + 31, rz * 32 + 31};
        bytes += qm::get_region_markers_command(r, c.db, c.be, c.entities, c.poi).value().dump().size();
    }
    return bytes;
}

void BM_RegionMarkersCold(benchmark::State& state) {
    const auto regions = qm::list_java_regions(world(), "overworld");
    for (auto _ : state) {
        Caches c;
        benchmark::DoNotOptimize(all_regions(c, regions));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(regions.size()));
    state.SetLabel("regions, empty caches");
}
BENCHMARK(BM_RegionMarkersCold)->Unit(benchmark::kMillisecond);

void BM_RegionMarkersWarm(benchmark::State& state) {
    const auto regions = qm::list_java_regions(world(), "overworld");
    Caches c;
    all_regions(c, regions);
    for (auto _ : state) benchmark::DoNotOptimize(all_regions(c, regions));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(regions.size()));
    state.SetLabel("regions, filled caches");
}
BENCHMARK(BM_RegionMarkersWarm)->Unit(benchmark::kMillisecond);

}  // namespace
