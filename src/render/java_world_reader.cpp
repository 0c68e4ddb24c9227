// The Java chunk reader of the tile sampler over the world module's region files, inflater,
// NBT decoder and column parser. Built when the world module is part of the tree.
#include <algorithm>
#include <array>

#include "render/tile_sources.h"
#include "world/chunk_columns.h"
#include "world/nbt.h"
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
        const auto bytes = decompress_chunk_payload(payload, compression);
        if (!bytes) return ChunkDecode::Torn;
        const auto root = parse_nbt(*bytes);
        if (!root) return ChunkDecode::Torn;
        const std::vector<ColumnSample> columns = parse_chunk_columns(
            root.value(), ColumnOptions{options.hide_water, options.cave_y.has_value(), options.cave_y.value_or(0),
                                        options.cave_scan_low, options.cave_scan_high});
        if (columns.empty()) return ChunkDecode::NoColumns;
        std::array<SurfaceColumn, 256> views{};
        const size_t n = std::min<size_t>(columns.size(), views.size());
        for (size_t k = 0; k < n; ++k) views[k] = SurfaceColumn{columns[k].block, columns[k].y, columns[k].biome};
        sink(std::span<const SurfaceColumn>(views.data(), n));
        return ChunkDecode::Columns;
    }
};

}  // namespace

const JavaChunkReader& java_world_chunk_reader() {
    static const WorldJavaChunkReader reader;
    return reader;
}

}  // namespace qm
