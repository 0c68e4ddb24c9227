// Structure search over 16,384 x 16,384 blocks of version 35 with every
// catalogue kind enabled: a cold cache (every region scanned and written) and
// a warm one (every region read back), one request at a time and 8 in flight.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "seedmap/structure_search.h"

namespace {

namespace fs = std::filesystem;

std::vector<std::string> all_names() {
    std::vector<std::string> names;
    for (const auto& row : qm::structure_catalogue()) names.emplace_back(row.name);
    return names;
}

fs::path bench_root() {
    std::string tmpl = (fs::temp_directory_path() / "qm-structure-bench-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
}

// Request r of n covers its own share of the square, so 8 in flight scan 8 different areas.
void run_requests(const fs::path& root, uint64_t seed, int32_t inFlight) {
    const auto names = all_names();
    const int32_t half = 8192;
    std::vector<std::thread> workers;
    for (int32_t r = 0; r < inFlight; r++) {
        workers.emplace_back([&, r] {
            const int32_t stripe = 2 * half / inFlight;
            const int32_t x0 = -half + r * stripe;
            auto hits = qm::find_all_structures_job(root, seed, 35, 0, 0, x0, -half, x0 + stripe - 1, half - 1, names);
            benchmark::DoNotOptimize(hits);
        });
    }
    for (auto& w : workers) w.join();
}

void BM_StructureSearchCold(benchmark::State& state) {
    const int32_t inFlight = int32_t(state.range(0));
    const fs::path root = bench_root();
    uint64_t seed = 1000;
    for (auto _ : state) run_requests(root, seed++, inFlight);
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_StructureSearchCold)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_StructureSearchWarm(benchmark::State& state) {
    const int32_t inFlight = int32_t(state.range(0));
    const fs::path root = bench_root();
    run_requests(root, 77, inFlight);  // fills the cache
    for (auto _ : state) run_requests(root, 77, inFlight);
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_StructureSearchWarm)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
