#include "bedrock/bedrock_commands.h"

#include "bedrock/chunk_reader.h"
#include "bedrock/level_dat.h"

namespace qm {

Result<LevelInfo> bedrock_read_level_dat_command(const std::filesystem::path& level_dat, BedrockDbCache& cache) {
    auto info = read_bedrock_level_dat(level_dat);
    if (!info) return info;
    // A world whose database cannot be opened cannot be shown: its map would stay empty
    // without a word, so the open's error is the answer.
    if (auto opened = bedrock_db_for_world(cache, info->world_dir); !opened) return fail(opened.error());
    return info;
}

BedrockBranches bedrock_branches(BedrockDbCache& cache) {
    BedrockDbCache* db = &cache;
    BedrockBranches b;
    b.read_level_dat = [db](const std::filesystem::path& level_dat) {
        return bedrock_read_level_dat_command(level_dat, *db);
    };
    b.list_regions = [db](const std::string& world_dir, const std::string& dimension) {
        return bedrock_list_regions_command(*db, world_dir, dimension);
    };
    b.block_at = [db](const std::string& world_dir, const std::string& dimension, bool hide_water,
                      std::optional<int32_t> cave_y, int32_t x, int32_t z) {
        return bedrock_block_at_command(*db, world_dir, dimension, hide_water, cave_y, x, z);
    };
    return b;
}

BedrockBranches bedrock_level_file_branches() {
    BedrockBranches b = bedrock_not_available();
    b.read_level_dat = [](const std::filesystem::path& level_dat) { return read_bedrock_level_dat(level_dat); };
    return b;
}

Result<Json> bedrock_list_regions_command(BedrockDbCache& cache, const std::string& world_dir,
                                          const std::string& dimension) {
    const auto list = [&] {
        return with_db(cache, world_dir, [&](BedrockDb& db) -> Result<std::vector<RegionPair>> {
            // An index scan cut short by a failed read (files that changed under it, a damaged
            // table) answers why, not a short list.
            if (auto read = db.index_status(); !read) return fail(read.error());
            std::vector<RegionPair> regions = list_bedrock_regions(db.chunk_index(), bedrock_dimension_code(dimension));
            if (auto read = db.reads_since(0); !read) return fail(read.error());
            return regions;
        });
    };
    auto listed = list();
    if (!listed) {
        if (auto failure = cache.open_failure(world_dir)) return fail(std::move(*failure));
        // A world asked for before its level.dat was read: its database is opened now (it
        // replaces another world's), or the open's error says why there is no map.
        if (auto opened = bedrock_db_for_world(cache, world_dir); !opened) return fail(opened.error());
        listed = list();
        if (!listed) return fail("The database of " + world_dir + " was closed for another world's while its regions were listed");
    }
    if (!*listed) return fail(listed->error());
    const std::vector<RegionPair>& regions = listed->value();
    Json out = Json::array();
    for (const auto& [x, z] : regions) out.push_back(Json::array({x, z}));
    return out;
}

Result<Json> block_at_bedrock(const BedrockDb& db, const std::string& dimension, bool hide_water,
                              std::optional<int32_t> cave_y, int32_t block_x, int32_t block_z) {
    const int32_t chunk_x = block_x >> 4;  // floor division by 16
    const int32_t chunk_z = block_z >> 4;
    const int32_t dim = bedrock_dimension_code(dimension);
    // A chunk missing from an incomplete index may be one whose keys could not be read.
    if (auto read = db.index_status(); !read) return fail(read.error());
    const BedrockChunkKeys* keys = db.chunk_index().find(dim, chunk_x, chunk_z);
    const BedrockChunkKeys none;
    std::string failed;
    const auto columns = read_bedrock_surface_columns(db.handle(), chunk_x, chunk_z, dim, hide_water, cave_y,
                                                      keys ? keys : &none, &failed);
    if (!failed.empty()) return fail(db.read_error(failed));
    // Reads of this database failed over files that have changed since: what it holds is no
    // longer the world's.
    if (auto read = db.reads_since(0); !read) return fail(read.error());
    const size_t index = static_cast<size_t>((block_z & 15) * 16 + (block_x & 15));
    Json out = Json::object();
    std::optional<int32_t> y;
    if (index < columns.size() && !columns[index].block_name.empty()) {
        out["blockName"] = columns[index].block_name;
        y = columns[index].y;
    } else {
        out["blockName"] = nullptr;
        if (index < columns.size() && columns[index].y != 0) y = columns[index].y;
    }
    out["inhabitedTime"] = nullptr;
    if (y) out["blockY"] = *y;
    return out;
}

Result<Json> bedrock_block_at_command(BedrockDbCache& cache, const std::string& world_dir,
                                      const std::string& dimension, bool hide_water, std::optional<int32_t> cave_y,
                                      int32_t block_x, int32_t block_z) {
    return with_db(cache, world_dir, [&](BedrockDb& db) {
               return block_at_bedrock(db, dimension, hide_water, cave_y, block_x, block_z);
           }).value_or(Result<Json>(Json(nullptr)));
}

}  // namespace qm
