// The Java chunk reader of the tile sampler over the world module's region files, inflater,
// NBT decoder and column parser. Built when the world module is part of the tree.
#include <algorithm>
#include <array>
#include <deque>
#include <string>
#include <vector>

#include "render/tile_sources.h"
#include "world/chunk_columns.h"
#include "world/chunk_scan.h"
#include "world/region_reader.h"

namespace qm {

namespace {

class WorldJavaChunkReader final : public JavaChunkReader {
public:
    std::optional<std::filesystem::path> region_file(const std::string& world_dir, const std::string& dimension,
                                                     int32_t rx, int32_t rz) const override {
        return region_file_path(world_dir, dimension, rx, rz);
    }

    ChunkDecode decode_columns(uint8_t compression, std::span<const uint8_t> payload, const SurfaceOptions& options,
                               const ColumnSink& sink) const override {
        // One inflate buffer per thread, reused chunk after chunk; a buffer
        // that a huge chunk made large is given back afterwards.
        thread_local std::vector<uint8_t> buffer;
        thread_local std::deque<std::string> names;
        struct Trim {
            ~Trim() {
                if (buffer.size() > kKeptBuffer) std::vector<uint8_t>().swap(buffer);
                names.clear();
            }
        } trim;
        bool over_limit = false;
        const auto bytes = decompress_chunk_payload_into(payload, compression, buffer, &over_limit);
        if (!bytes) return over_limit ? ChunkDecode::CostlyTorn : ChunkDecode::Torn;
        std::array<ColumnView, 256> columns;
        const auto scanned = scan_chunk_columns(
            *bytes,
            ColumnOptions{options.hide_water, options.cave_y.has_value(), options.cave_y.value_or(0),
                          options.cave_scan_low, options.cave_scan_high},
            columns, names);
        if (!scanned) {
            const bool costly = bytes->size() > kCostlyChunkBytes || nbt_budget_error(scanned.error());
            return costly ? ChunkDecode::CostlyTorn : ChunkDecode::Torn;
        }
        if (!scanned.value()) return ChunkDecode::NoColumns;
        std::array<SurfaceColumn, 256> views;
        for (size_t k = 0; k < views.size(); ++k) views[k] = SurfaceColumn{columns[k].block, columns[k].y, columns[k].biome};
        sink(std::span<const SurfaceColumn>(views.data(), views.size()));
        return ChunkDecode::Columns;
    }

private:
    static constexpr size_t kKeptBuffer = size_t{4} << 20;
};

}  // namespace

const JavaChunkReader& java_world_chunk_reader() {
    static const WorldJavaChunkReader reader;
    return reader;
}

}  // namespace qm
