// Surface tile rendering of a saved Java world: every zoom-4 tile from a cold cache on one
// thread, beside the floor of reading the region files and inflating the same chunks; serving
// a fresh cached tile; and the peak memory of rendering one region's tiles.
#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "render/tile_assembly.h"
#include "render/tile_renderer.h"
#include "render/tile_sources.h"
#include "world/region_reader.h"

namespace {

namespace fs = std::filesystem;
using namespace qm;

const std::string kWorld = std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default";

// Zoom-4 tiles of the world's four regions (-1..0 on both axes): tiles -4..3.
std::vector<std::pair<int32_t, int32_t>> zoom4_tiles() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (int32_t y = -4; y <= 3; ++y) {
        for (int32_t x = -4; x <= 3; ++x) out.emplace_back(x, y);
    }
    return out;
}

TileRequest request(int32_t x, int32_t y) {
    TileRequest r;
    r.world_dir = kWorld;
    r.edition = "java";
    r.dimension = "overworld";
    r.tile_x = x;
    r.tile_y = y;
    r.zoom = 4;
    return r;
}

fs::path scratch_root() {
    const char* tmp = std::getenv("TMPDIR");
    return fs::path(tmp && *tmp ? tmp : "/tmp") / ("quillmere-bench-tiles-" + std::to_string(::getpid()));
}

void BM_RenderZoom4ColdCache(benchmark::State& state) {
    const JavaChunkReader& reader = *world_tile_sources().java;
    const auto tiles = zoom4_tiles();
    const fs::path root = scratch_root();
    int64_t rendered = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root);
        state.ResumeTiming();
        for (auto [x, y] : tiles) {
            const JavaAttempt a = render_java_tile_task(reader, root, request(x, y), false);
            rendered += a.tile.has_value();
        }
    }
    fs::remove_all(root);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tiles.size()));
    state.counters["tiles_with_data"] = static_cast<double>(rendered) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RenderZoom4ColdCache)->Unit(benchmark::kMillisecond)->UseRealTime();

// The floor: per tile, read its region files whole and inflate each of its chunks.
void BM_ReadAndInflateFloor(benchmark::State& state) {
    const JavaChunkReader& reader = *world_tile_sources().java;
    const auto tiles = zoom4_tiles();
    for (auto _ : state) {
        for (auto [x, y] : tiles) {
            const ChunkRect rect = tile_geometry(x, y, 4).chunks;
            const auto path = reader.region_file(kWorld, "overworld", rect.min_cx >> 5, rect.min_cz >> 5);
            if (!path) continue;
            const auto bytes = read_file_bytes(*path);
            if (!bytes) continue;
            for (const ChunkPos& p : tile_chunk_list(rect)) {
                const ChunkRecord rec = locate_region_chunk(*bytes, p.cx & 31, p.cz & 31);
                if (rec.slot != ChunkSlot::Present) continue;
                auto raw = decompress_chunk_payload(rec.payload, rec.compression);
                benchmark::DoNotOptimize(raw);
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tiles.size()));
}
BENCHMARK(BM_ReadAndInflateFloor)->Unit(benchmark::kMillisecond)->UseRealTime();

// The part of a render that reads, inflates, decodes and colours the chunks.
void BM_SampleZoom4Chunks(benchmark::State& state) {
    const JavaChunkReader& reader = *world_tile_sources().java;
    const auto tiles = zoom4_tiles();
    for (auto _ : state) {
        for (auto [x, y] : tiles) {
            const auto chunks = tile_chunk_list(tile_geometry(x, y, 4).chunks);
            auto rasters = sample_java_tile_chunks(reader, kWorld, "overworld", chunks, SurfaceOptions{});
            benchmark::DoNotOptimize(rasters);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(tiles.size()));
}
BENCHMARK(BM_SampleZoom4Chunks)->Unit(benchmark::kMillisecond);

void BM_FreshCachedTile(benchmark::State& state) {
    const JavaChunkReader& reader = *world_tile_sources().java;
    const fs::path root = scratch_root();
    render_java_tile_task(reader, root, request(0, 0), false);
    for (auto _ : state) {
        const JavaAttempt a = render_java_tile_task(reader, root, request(0, 0), false);
        benchmark::DoNotOptimize(a);
    }
    fs::remove_all(root);
}
BENCHMARK(BM_FreshCachedTile)->Unit(benchmark::kMicrosecond);

// Peak resident memory of the process after rendering the 16 zoom-4 tiles of region (0, 0).
void BM_OneRegionPeakMemory(benchmark::State& state) {
    const JavaChunkReader& reader = *world_tile_sources().java;
    const fs::path root = scratch_root();
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(root);
        state.ResumeTiming();
        for (int32_t y = 0; y < 4; ++y) {
            for (int32_t x = 0; x < 4; ++x) render_java_tile_task(reader, root, request(x, y), false);
        }
    }
    fs::remove_all(root);
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mib"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_OneRegionPeakMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
