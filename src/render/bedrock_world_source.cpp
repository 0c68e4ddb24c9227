// The Bedrock tile source over the Bedrock module's database cache, its chunk index and the
// surface column reader. Built when the Bedrock module is part of the tree.
#include <algorithm>
#include <array>
#include <string>

#include "bedrock/chunk_reader.h"
#include "bedrock/db_cache.h"
#include "render/tile_sources.h"

namespace qm {

namespace {

// Holds its own reference to the database: the cache may replace its entry meanwhile.
class DbChunkReader final : public BedrockChunkReader {
public:
    explicit DbChunkReader(std::shared_ptr<BedrockDb> db) : db_(std::move(db)), index_(db_->chunk_index()) {}

    void surface_columns(int32_t dimension, int32_t cx, int32_t cz, bool hide_water, std::optional<int32_t> cave_limit,
                         const ColumnSink& sink) override {
        // A read that failed (files that changed under the database, a damaged table), this
        // chunk's or the chunk index's, fails the tile instead of drawing it with holes; so does
        // any earlier failed read of a database whose files have changed since.
        if (!index_.failure().empty()) throw BedrockReadFailed(index_.failure());
        const auto check = [this] {
            if (auto read = db_->reads_since(0); !read) throw BedrockReadFailed(read.error());
        };
        check();
        // A chunk without sub-chunks has no block to show: nothing is read and nothing delivered.
        const BedrockChunkKeys* keys = index_.find(dimension, cx, cz);
        if (keys == nullptr || !keys->any_subchunk()) return;
        std::string failed;
        const std::vector<BedrockColumn> columns =
            read_bedrock_surface_columns(db_->handle(), cx, cz, dimension, hide_water, cave_limit, keys, &failed);
        if (!failed.empty()) throw BedrockReadFailed(db_->read_error(failed));
        check();
        std::array<SurfaceColumn, 256> views{};
        const size_t n = std::min(columns.size(), views.size());
        for (size_t k = 0; k < n; ++k) views[k] = SurfaceColumn{columns[k].block_name, columns[k].y, {}};
        sink(std::span<const SurfaceColumn>(views.data(), n));
    }

private:
    std::shared_ptr<BedrockDb> db_;
    const BedrockChunkIndex& index_;
};

class WorldBedrockSource final : public BedrockTileSource {
public:
    Status open_world(BedrockDbCache& cache, const std::string& world_dir) override {
        return bedrock_db_for_world(cache, world_dir);
    }
    std::unique_ptr<BedrockChunkReader> reader_for(BedrockDbCache& cache, const std::string& world_dir) override {
        std::shared_ptr<BedrockDb> db = cache.db_for(world_dir);
        if (!db) return nullptr;
        return std::make_unique<DbChunkReader>(std::move(db));
    }
};

}  // namespace

std::unique_ptr<BedrockChunkReader> bedrock_db_chunk_reader(std::shared_ptr<BedrockDb> db) {
    if (!db) return nullptr;
    return std::make_unique<DbChunkReader>(std::move(db));
}

BedrockTileSource& bedrock_world_tile_source() {
    static WorldBedrockSource source;
    return source;
}

}  // namespace qm
