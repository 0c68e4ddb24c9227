// Surface tile rendering of a saved Java world: every zoom-4 tile from a cold cache on one
// thread, beside the floor of reading the region files and inflating the same chunks; serving
// a fresh cached tile; and the peak memory of rendering one region's tiles.
#include <sys/resource.h>

#include <array>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "render/tile_assembly.h"
#include "render/tile_png.h"
#include "render/tile_renderer.h"
#include "render/tile_sources.h"
#include "world/chunk_columns.h"
#include "world/chunk_scan.h"
#include "world/inflate.h"
#include "world/nbt.h"
#include "world/region_reader.h"
#include "common/file_io.h"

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

// The floor: per tile, read its region file whole (as the render does) and inflate each of its
// chunks, with the same uncleared file buffer and reused inflate buffer as the render.
void BM_ReadAndInflateFloor(benchmark::State& state) {
    const JavaChunkReader& reader = *world_tile_sources().java;
    const auto tiles = zoom4_tiles();
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        for (auto [x, y] : tiles) {
            const ChunkRect rect = tile_geometry(x, y, 4).chunks;
            const auto path = reader.region_file(kWorld, "overworld", rect.min_cx >> 5, rect.min_cz >> 5);
            if (!path) continue;
            const auto bytes = read_whole_file_uncleared(*path);
            if (!bytes) continue;
            for (const ChunkPos& p : tile_chunk_list(rect)) {
                const ChunkRecord rec = locate_region_chunk(*bytes, p.cx & 31, p.cz & 31);
                if (rec.slot != ChunkSlot::Present) continue;
                auto raw = decompress_chunk_payload_into(rec.payload, rec.compression, buffer);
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

// Inflating the world's chunks (argument 0), then also decoding them in full and parsing their
// columns (argument 1), or scanning the columns in place (argument 2). The region files are
// read beforehand, so the differences are the decode's own cost.
void BM_DecodeChunkColumns(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> regions;
    for (int32_t rz = -1; rz <= 0; ++rz) {
        for (int32_t rx = -1; rx <= 0; ++rx) {
            auto bytes = read_whole_file(fs::path(kWorld) / "region" /
                                         ("r." + std::to_string(rx) + "." + std::to_string(rz) + ".mca"));
            if (bytes) regions.push_back(std::move(*bytes));
        }
    }
    std::vector<ChunkRecord> chunks;
    for (const auto& region : regions) {
        for (int i = 0; i < 1024; ++i) {
            const ChunkRecord rec = locate_region_chunk(region, i % 32, i / 32);
            if (rec.slot == ChunkSlot::Present) chunks.push_back(rec);
        }
    }
    const int64_t mode = state.range(0);
    std::vector<uint8_t> buffer;
    std::deque<std::string> names;
    std::array<ColumnView, 256> views;
    for (auto _ : state) {
        for (const ChunkRecord& rec : chunks) {
            auto raw = decompress_chunk_payload_into(rec.payload, rec.compression, buffer);
            if (!raw || mode == 0) {
                benchmark::DoNotOptimize(raw);
                continue;
            }
            if (mode == 2) {
                auto scanned = scan_chunk_columns(*raw, ColumnOptions{}, views, names);
                benchmark::DoNotOptimize(scanned);
                names.clear();
                continue;
            }
            auto root = parse_nbt(*raw);
            if (!root) continue;
            auto cols = parse_chunk_columns(root.value(), ColumnOptions{});
            benchmark::DoNotOptimize(cols);
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chunks.size()));
}
BENCHMARK(BM_DecodeChunkColumns)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Encoding the world's 16 zoom-4 tiles that hold chunks, from their assembled pixels; reports
// their mean size as well.
void BM_EncodeTilePngs(benchmark::State& state) {
    const JavaChunkReader& reader = *world_tile_sources().java;
    std::vector<std::vector<uint8_t>> images;
    for (auto [x, y] : zoom4_tiles()) {
        const TileGeometry g = tile_geometry(x, y, 4);
        const auto rasters = sample_java_tile_chunks(reader, kWorld, "overworld", tile_chunk_list(g.chunks), SurfaceOptions{});
        if (auto pixels = assemble_tile_pixels(g, rasters)) images.push_back(std::move(*pixels));
    }
    size_t bytes = 0;
    for (auto _ : state) {
        bytes = 0;
        for (const auto& px : images) bytes += encode_tile_png(px, 1, "0,0", ChunkRect{0, 7, 0, 7}, 0, 0).size();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(images.size()));
    state.counters["mean_png_bytes"] = images.empty() ? 0.0 : static_cast<double>(bytes) / static_cast<double>(images.size());
}
BENCHMARK(BM_EncodeTilePngs)->Unit(benchmark::kMillisecond);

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
