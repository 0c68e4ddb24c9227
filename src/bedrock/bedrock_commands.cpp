#include "bedrock/bedrock_commands.h"

#include "bedrock/chunk_reader.h"
#include "bedrock/level_dat.h"

namespace qm {

Result<LevelInfo> bedrock_read_level_dat_command(const std::filesystem::path& level_dat, BedrockDbCache& cache) {
    auto info = read_bedrock_level_dat(level_dat);
    if (!info) return info;
    // A world whose database cannot be opened cannot be shown: its map would stay empty
    // without a word, so the open's error is the answer.
    // The user opening the world: its folder is looked at now, so a repaired world opens.
    if (auto opened = cache.open(info->world_dir, true); !opened) return fail(opened.error());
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
                      std::optional<CaveWindow> cave, int32_t x, int32_t z) {
        return bedrock_block_at_command(*db, world_dir, dimension, hide_water, cave, x, z);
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
    struct Listed {
        std::vector<RegionPair> regions;
        std::optional<BedrockDb::Damage> damage;
    };
    auto listed = with_db(cache, world_dir, [&](BedrockDb& db) -> Result<Listed> {
        // An index scan cut short by files that changed under it answers why, not a short list.
        if (auto read = db.index_status(); !read) return fail(read.error());
        Listed out{list_bedrock_regions(db.chunk_index(), bedrock_dimension_code(dimension)), db.damage()};
        if (auto read = db.reads_since(0); !read) return fail(read.error());
        return out;
    });
    if (!listed) return fail(listed.error());
    if (!listed.value()) return fail(listed.value().error());
    const Listed& l = listed.value().value();
    Json regions = Json::array();
    for (const auto& [x, z] : l.regions) regions.push_back(Json::array({x, z}));
    if (!l.damage) return regions;
    // A damaged database still shows what could be read; the page tells what is missing.
    Json unreadable = Json::object();
    unreadable["message"] = l.damage->message;
    unreadable["tables"] = l.damage->tables;
    unreadable["ofTables"] = l.damage->of_tables;
    unreadable["missingTables"] = l.damage->missing_tables;
    unreadable["logs"] = l.damage->logs;
    Json out = Json::object();
    out["regions"] = std::move(regions);
    out["unreadable"] = std::move(unreadable);
    return out;
}

Result<Json> block_at_bedrock(const BedrockDb& db, const std::string& dimension, bool hide_water,
                              std::optional<CaveWindow> cave, int32_t block_x, int32_t block_z) {
    const int32_t chunk_x = block_x >> 4;  // floor division by 16
    const int32_t chunk_z = block_z >> 4;
    const int32_t dim = bedrock_dimension_code(dimension);
    // A chunk missing from an incomplete index may be one whose keys could not be read.
    if (auto read = db.index_status(); !read) return fail(read.error());
    const BedrockChunkKeys* keys = db.chunk_index().find(dim, chunk_x, chunk_z);
    const BedrockChunkKeys none;
    std::string failed;
    auto columns = read_bedrock_surface_columns(db.handle(), chunk_x, chunk_z, dim, hide_water, cave,
                                                keys ? keys : &none, &failed);
    if (!failed.empty()) {
        if (auto error = db.read_failure(failed)) return fail(std::move(*error));
        // A damaged sub-chunk reads as absent: the search goes on below it.
        columns = read_bedrock_surface_columns(db.handle(), chunk_x, chunk_z, dim, hide_water, cave,
                                               keys ? keys : &none, nullptr);
    }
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
                                      const std::string& dimension, bool hide_water, std::optional<CaveWindow> cave,
                                      int32_t block_x, int32_t block_z) {
    auto answer = with_db(cache, world_dir, [&](BedrockDb& db) {
        return block_at_bedrock(db, dimension, hide_water, cave, block_x, block_z);
    });
    if (!answer) return fail(answer.error());
    return std::move(answer.value());
}

}  // namespace qm
