// The world-map export of java/1.18.1-default (four regions, a 4 x 4 box) at one block per
// pixel: its time and its peak heap beside one row of regions of the image (the target is under
// twice that), and the time of rendering the same chunks as zoom-4 tiles from a cold cache (the
// target is the export within 1.5 times that). Every allocation through operator new is counted,
// so the peak is the heap the export itself held at its highest.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "exports/world_map_export.h"
#include "render/biome_tiles.h"
#include "render/tile_renderer.h"
#include "render/tile_sources.h"
#include "world/region_reader.h"

namespace {

std::atomic<int64_t> g_live{0};
std::atomic<int64_t> g_peak{0};

void* counted(void* p) {
    if (!p) throw std::bad_alloc();
    const int64_t now = g_live.fetch_add(int64_t(malloc_usable_size(p))) + int64_t(malloc_usable_size(p));
    int64_t peak = g_peak.load();
    while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
    }
    return p;
}
void uncounted(void* p) {
    if (!p) return;
    g_live.fetch_sub(int64_t(malloc_usable_size(p)));
    std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted(std::malloc(n ? n : 1)); }
void* operator new[](std::size_t n) { return counted(std::malloc(n ? n : 1)); }
void* operator new(std::size_t n, std::align_val_t a) {
    return counted(std::aligned_alloc(std::size_t(a), (n + std::size_t(a) - 1) / std::size_t(a) * std::size_t(a)));
}
void* operator new[](std::size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }

namespace {

namespace fs = std::filesystem;
using namespace qm;

const std::string kWorld = std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default";

fs::path scratch(const std::string& what) {
    const char* tmp = std::getenv("TMPDIR");
    const fs::path p = fs::path(tmp && *tmp ? tmp : "/tmp") / ("quillmere-bench-" + what + "-" + std::to_string(::getpid()));
    fs::create_directories(p);
    return p;
}

WorldMapJob export_job(const fs::path& out) {
    WorldMapJob job;
    job.regions = list_java_regions(kWorld, "overworld");
    job.dimension = "overworld";
    job.output_path = out;
    const JavaChunkReader* reader = &java_world_chunk_reader();
    job.sample = [reader](std::span<const ChunkPos> chunks) {
        return sample_java_tile_chunks(*reader, kWorld, "overworld", chunks, SurfaceOptions{});
    };
    job.blocks_per_pixel = 1;
    job.seed_low = 1902876885;  // 8611159317257361621
    job.seed_high = 2004941766;
    job.mc_version = 22;
    job.cancel = std::make_shared<std::atomic<bool>>(false);
    return job;
}

void BM_ExportJavaWorldMapBpp1(benchmark::State& state) {
    const fs::path dir = scratch("tiff");
    const WorldMapJob job = export_job(dir / "map.tif");
    const auto g = world_map_geometry(job.regions, job.blocks_per_pixel);
    if (!g) {
        state.SkipWithError(g.error().c_str());
        return;
    }
    // One generator build is paid once per process: take it outside the timing.
    {
        std::vector<uint8_t> warm(size_t(g->px) * g->px * 4);
        fill_biome_underlay(job.seed_low, job.seed_high, job.mc_version, 0, "overworld", 0, 0, 1, g->px, warm.data());
    }
    int64_t worst = 0;
    for (auto _ : state) {
        const int64_t base = g_live.load();
        g_peak.store(base);
        const Status st = run_world_map_job(job);
        if (!st) {
            state.SkipWithError(st.error().c_str());
            break;
        }
        worst = std::max(worst, g_peak.load() - base);
    }
    const double row = double(g->width) * g->px * 4;
    state.counters["peak_heap_mib"] = double(worst) / (1 << 20);
    state.counters["row_of_regions_mib"] = row / (1 << 20);
    state.counters["peak_per_row"] = double(worst) / row;
    state.counters["image_mib"] = double(g->width * g->height * 4) / (1 << 20);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["process_max_rss_mib"] = double(usage.ru_maxrss) / 1024.0;
    fs::remove_all(dir);
}
BENCHMARK(BM_ExportJavaWorldMapBpp1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// The same chunks as the 64 zoom-4 tiles of the four regions, rendered from a cold cache.
void BM_RenderSameChunksAsZoom4Tiles(benchmark::State& state) {
    const JavaChunkReader& reader = java_world_chunk_reader();
    const fs::path root = scratch("tiles");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root);
        state.ResumeTiming();
        for (int32_t y = -4; y <= 3; ++y)
            for (int32_t x = -4; x <= 3; ++x) {
                TileRequest r;
                r.world_dir = kWorld;
                r.edition = "java";
                r.dimension = "overworld";
                r.tile_x = x;
                r.tile_y = y;
                r.zoom = 4;
                benchmark::DoNotOptimize(render_java_tile_task(reader, root, r, false));
            }
    }
    fs::remove_all(root);
}
BENCHMARK(BM_RenderSameChunksAsZoom4Tiles)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

namespace {
// The export's biome background alone: the 16 regions of the box, one after the other on one
// thread (the export spreads each row's regions over several threads).
void BM_BiomeBackgroundOfTheBox(benchmark::State& state) {
    const WorldMapJob job = export_job("unused.tif");
    std::vector<uint8_t> region(512 * 512 * 4);
    for (auto _ : state) {
        for (int32_t rz = -2; rz <= 1; ++rz)
            for (int32_t rx = -2; rx <= 1; ++rx)
                fill_biome_underlay(job.seed_low, job.seed_high, job.mc_version, 0, "overworld", rx * 512, rz * 512, 1,
                                    512, region.data());
        benchmark::DoNotOptimize(region.data());
    }
}
BENCHMARK(BM_BiomeBackgroundOfTheBox)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
}  // namespace
