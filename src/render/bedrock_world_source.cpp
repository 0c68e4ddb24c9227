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

    void surface_columns(int32_t dimension, int32_t cx, int32_t cz, bool hide_water, std::optional<CaveWindow> cave,
                         const ColumnSink& sink) override {
        // A read that failed because the files changed under the database, this chunk's or the
        // chunk index's, fails the tile instead of drawing it with holes; so does any earlier
        // failed read of a database whose files have changed since. Damaged keys read as absent.
        if (!index_.failure().empty()) throw BedrockReadFailed(index_.failure());
        const auto check = [this] {
            if (auto read = db_->reads_since(0); !read) throw BedrockReadFailed(read.error());
        };
        check();
        // A chunk without sub-chunks has no block to show: nothing is read and nothing delivered.
        const BedrockChunkKeys* keys = index_.find(dimension, cx, cz);
        if (keys == nullptr || !keys->any_subchunk()) return;
        std::string failed;
        std::vector<BedrockColumn> columns =
            read_bedrock_surface_columns(db_->handle(), cx, cz, dimension, hide_water, cave, keys, &failed);
        if (!failed.empty()) {
            if (auto error = db_->read_failure(failed)) throw BedrockReadFailed(std::move(*error));
            // A damaged sub-chunk reads as absent: the columns are searched below it.
            columns = read_bedrock_surface_columns(db_->handle(), cx, cz, dimension, hide_water, cave, keys);
        }
        check();
        std::array<SurfaceColumn, 256> views{};
        const size_t n = std::min(columns.size(), views.size());
        for (size_t k = 0; k < n; ++k) views[k] = SurfaceColumn{columns[k].block_name, columns[k].y, {}};
        sink(std::span<const SurfaceColumn>(views.data(), n));
    }

    const DbFolderStamp* source_stamp() const override { return &db_->stamp(); }

private:
    std::shared_ptr<BedrockDb> db_;
    const BedrockChunkIndex& index_;
};

class WorldBedrockSource final : public BedrockTileSource {
public:
    Status open_world(BedrockDbCache& cache, const std::string& world_dir) override {
        return bedrock_db_for_world(cache, world_dir);
    }
    Result<std::unique_ptr<BedrockChunkReader>> reader_for(BedrockDbCache& cache,
                                                           const std::string& world_dir) override {
        auto db = cache.open(world_dir);
        if (!db) return fail(db.error());
        return std::unique_ptr<BedrockChunkReader>(std::make_unique<DbChunkReader>(std::move(db.value())));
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
