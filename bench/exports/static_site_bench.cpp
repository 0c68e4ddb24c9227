// The default site export of java/1.18.1-default: every layer, the world border of its
// level.dat (a generation box of 16,001 x 16,001 blocks around the four regions), on one thread
// and on every core, from a cold tile cache. Reports wall time and the process's peak resident
// memory.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bedrock/db_cache.h"
#include "exports/static_site_export.h"
#include "markers/marker_cache.h"
#include "render/tile_semaphore.h"
#include "render/tile_sources.h"

namespace {

namespace fs = std::filesystem;

// Builds the export request as JSON for parse_static_export_params: every include flag set, all
// three dimensions listed, empty objects for the settings maps, and the output placed under the
// given directory.
nlohmann::json default_params(const fs::path& out) {
    return {{"worldDir", std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default"},
            {"edition", "java"},
            {"outputDir", out.string()},
            {"seedLow", 1902876885},
            {"seedHigh", 2004941766},
            {"mcVersion", 22},
            {"worldFlags", 0},
            {"levelName", "1.18.1"},
            {"dataVersion", 2865},
            {"versionName", "1.18.1"},
            {"worldType", "default"},
            {"difficulty", 2},
            {"worldTime", 0},
            {"borderCenterX", 0.0},
            {"borderCenterZ", 0.0},
            {"borderSize", 59999968.0},
            {"gameRules", nlohmann::json::object()},
            {"dimensions", {"overworld", "nether", "end"}},
            {"includeBiomeTiles", true},
            {"includeUndergroundTiles", true},
            {"includeChunkTiles", true},
            {"includeChunkHideWaterTiles", true},
            {"caveRangePresets", nlohmann::json::object()},
            {"includeOreVeins", true},
            {"includeCarvers", true},
            {"includeLocalDifficulty", true},
            {"rollLootFor", nlohmann::json::array()},
            {"defaultSettings", nlohmann::json::object()},
            {"markerGroups", nullptr}};
}

void BM_DefaultSiteExport(benchmark::State& state) {
    // Argument 0 means every core, taken from hardware_concurrency and floored at 1 because that
    // call may report 0; any other argument is the thread count itself, so Arg(1) gives one
    // thread.
    const unsigned threads = state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency()) : unsigned(state.range(0));
    // The root is keyed by process id and holds both the tile cache and the site output.
    const fs::path root = fs::temp_directory_path() / ("qm-site-bench-" + std::to_string(::getpid()));
    // Kept outside the loop so the counter reports the worst gap across all iterations.
    double max_gap = 0;
    for (auto _ : state) {
        // The old output is removed and fresh caches are built while timing is paused. Each timed
        // export therefore starts cold, and only run_static_export is measured.
        state.PauseTiming();
        fs::remove_all(root);
        qm::StaticExportCancel cancel;
        qm::BedrockDbCache db;
        qm::TileRenderSemaphore sem;
        qm::MarkerCache<qm::BlockEntity> be;
        qm::MarkerCache<qm::GameEntity> ent;
        qm::MarkerCache<qm::PoiRecord> poi;
        qm::StaticExportEnv env;
        env.cancel = &cancel;
        env.db_cache = &db;
        env.semaphore = &sem;
        env.block_entity_cache = &be;
        env.entity_cache = &ent;
        env.poi_cache = &poi;
        env.java = qm::world_tile_sources().java;
        env.cache_root = root / "cache";
        // env only borrows these locals by pointer; they stay alive until the iteration ends,
        // after run_static_export has returned.
        env.threads = threads;
        // The longest wait between two progress events (and from the start to the first and
        // from the last to the end): the page's progress bar must move at least every 5 s.
        const auto start = std::chrono::steady_clock::now();
        // last starts at start, so the first gap runs from the start to the first progress event.
        auto last = start;
        // Each event records the time since the previous one; events at 1.0 s and 4.5 s give a gap
        // of 3.5 s.
        env.progress = [&](const qm::StaticExportProgress& p) {
            const auto now = std::chrono::steady_clock::now();
            const double gap = std::chrono::duration<double>(now - last).count();
            max_gap = std::max(max_gap, gap);
            last = now;
            // Any value of QM_BENCH_VERBOSE prints one line per event: elapsed seconds, the gap,
            // the stage, the dimension or "-", and done/total.
            if (std::getenv("QM_BENCH_VERBOSE"))
                std::fprintf(stderr, "%8.2f s (+%.2f) %s %s %u/%u\n", std::chrono::duration<double>(now - start).count(), gap,
                             p.stage.c_str(), p.dimension.value_or("-").c_str(), p.done, p.total);
        };
        // Parsing happens before ResumeTiming, so validating the parameters stays out of the
        // measured time.
        auto params = qm::parse_static_export_params(default_params(root / "site"));
        state.ResumeTiming();
        auto st = qm::run_static_export(env, *params);
        // Closes the final interval, from the last progress event to the end, so a long silent
        // tail also counts.
        max_gap = std::max(max_gap, std::chrono::duration<double>(std::chrono::steady_clock::now() - last).count());
        // A failed export marks the run with its error text instead of reporting a time.
        if (!st) state.SkipWithError(st.error().c_str());
    }
    fs::remove_all(root);
    // On Linux ru_maxrss is in kibibytes, hence the division by 1024; it is the process's lifetime
    // peak, so it includes benchmarks that ran earlier in the same process.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["threads"] = threads;
    state.counters["max_progress_gap_s"] = max_gap;
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}
// 0: every core.
BENCHMARK(BM_DefaultSiteExport)->Arg(1)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
