// Chunk columns for every chunk of the 1.18.1 fixture world's region files,
// beside the floor: reading and inflating the same chunks alone. Target:
// columns cost no more than twice the floor.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "world/chunk_columns.h"
#include "world/inflate.h"
#include "world/region_reader.h"
#include "common/file_io.h"

namespace {

namespace fs = std::filesystem;

// Every entry of the fixture's region folder, in whatever order the directory yields them; a
// missing folder throws.
std::vector<fs::path> region_files() {
    std::vector<fs::path> out;
    const fs::path dir = fs::path(QM_SHARED_DIR) / "fixtures/java/1.18.1-default/region";
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path());
    return out;
}

// Each iteration reads every file whole and walks its 1024 slots, slot i being x = i % 32, z = i /
// 32, so slot 33 is x 1, z 1. Empty slots are skipped, and file reading is inside the timing.
void BM_ReadAndInflateChunks(benchmark::State& state) {
    const auto files = region_files();
    std::int64_t chunks = 0;
    for (auto _ : state) {
        for (const auto& f : files) {
            const auto bytes = qm::read_whole_file(f);
            for (int i = 0; i < 1024; ++i) {
                const auto rec = qm::locate_region_chunk(*bytes, i % 32, i / 32);
                if (rec.slot != qm::ChunkSlot::Present) continue;
                auto raw = qm::decompress_chunk_payload(rec.payload, rec.compression);
                benchmark::DoNotOptimize(raw);
                ++chunks;
            }
        }
    }
    // The count runs over all iterations, so items per second is chunks per second.
    state.SetItemsProcessed(chunks);
    state.SetLabel("floor: read + inflate");
}
BENCHMARK(BM_ReadAndInflateChunks)->Unit(benchmark::kMillisecond);

void BM_ReadInflateAndDecodeChunks(benchmark::State& state) {
    const auto files = region_files();
    std::int64_t chunks = 0;
    for (auto _ : state) {
        for (const auto& f : files) {
            const auto bytes = qm::read_whole_file(f);
            for (int i = 0; i < 1024; ++i) {
                auto root = qm::read_region_chunk(*bytes, i % 32, i / 32);
                benchmark::DoNotOptimize(root);
                // A slot that yields no root is still timed but not counted.
                chunks += root.has_value();
            }
        }
    }
    state.SetItemsProcessed(chunks);
    state.SetLabel("read + inflate + NBT");
}
BENCHMARK(BM_ReadInflateAndDecodeChunks)->Unit(benchmark::kMillisecond);

void BM_ChunkColumns(benchmark::State& state) {
    const auto files = region_files();
    // The argument sets only the first option, read back as hide_water for the label, so 0 and 1
    // compare the two settings.
    const qm::ColumnOptions opt{state.range(0) != 0, false, 0, -40, 40};
    std::int64_t chunks = 0;
    for (auto _ : state) {
        for (const auto& f : files) {
            const auto bytes = qm::read_whole_file(f);
            for (int i = 0; i < 1024; ++i) {
                auto root = qm::read_region_chunk(*bytes, i % 32, i / 32);
                // Slots that yield no decoded root are skipped before column parsing.
                if (!root) continue;
                auto cols = qm::parse_chunk_columns(*root, opt);
                benchmark::DoNotOptimize(cols);
                ++chunks;
            }
        }
    }
    state.SetItemsProcessed(chunks);
    state.SetLabel(opt.hide_water ? "columns, water hidden" : "columns");
}
BENCHMARK(BM_ChunkColumns)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

// Supplies main for the benchmark binary this file is linked into.
BENCHMARK_MAIN();
