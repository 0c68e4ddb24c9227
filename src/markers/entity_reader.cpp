/*
 * Reads entity markers for a chunk rectangle from either edition and turns each entity compound
 * into a GameEntity through parse_game_entity. On the Java path each region's source file is
 * chosen, its chunks are decoded, and their entity lists are parsed, with results kept per region
 * through collect_region_keyed. On the Bedrock path each indexed chunk's entity value is fetched
 * from the database, its roots get a single normalized "id", and are then parsed.
 * load_entity_markers picks the path from the edition string.
 */
#include "markers/entity_reader.h"

#include "markers/entity_parser.h"
#include "bedrock/chunk_reader.h"
#include "markers/item_stack.h"
#include "markers/region_walk.h"
#include "world/chunk_columns.h"
#include "world/region_reader.h"

namespace qm {

std::vector<GameEntity> parse_chunk_entities(const NbtValue& chunk) {
    std::vector<GameEntity> out;
    // A non-compound or empty chunk yields an empty list.
    if (!nbt_is_nonempty_compound(&chunk)) return out;
    const NbtList* list = nbt_as_list(nbt_child(chunk, "Entities"));
    // Chunks without a root "Entities" list fall back to the list nested under "Level".
    if (list == nullptr) {
        const NbtValue* level = nbt_child(chunk, "Level");
        if (nbt_is_nonempty_compound(level)) list = nbt_as_list(nbt_child(*level, "Entities"));
    }
    if (list == nullptr) return out;
    for (const NbtValue& e : list->items) {
        // Non-compound elements are skipped, and entities parse_game_entity rejects are dropped,
        // so the result can be shorter than the list.
        if (!e.is(NbtTag::Compound)) continue;
        if (auto g = parse_game_entity(e)) out.push_back(std::move(*g));
    }
    return out;
}

namespace {

// The file a region's entities are read from: its entity region file, or for older worlds
// without one the block region file, whose chunks hold them.
std::optional<std::filesystem::path> entity_source_file(const std::filesystem::path& world,
                                                        const std::string& dimension, std::int32_t rx,
                                                        std::int32_t rz) {
    auto path = entities_region_file_path(world, dimension, rx, rz);
    // When no entity region file is found, the block region file is used; the result is empty only
    // if neither exists.
    if (!path) path = region_file_path(world, dimension, rx, rz);
    return path;
}

}  // namespace

MarkerList<GameEntity> read_entity_region(const std::filesystem::path& world, const std::string& dimension,
                                           std::int32_t rx, std::int32_t rz) {
    return collect_region_list(entity_source_file(world, dimension, rx, rz), parse_chunk_entities);
}

std::vector<GameEntity> read_entity_markers(const std::string& world, const std::string& dimension,
                                            std::int32_t min_cx, std::int32_t min_cz, std::int32_t max_cx,
                                            std::int32_t max_cz, MarkerCache<GameEntity>& cache, MarkerBudget* budget) {
    // Used as the budget when the caller passes none, so a call without a budget is still bounded
    // per call.
    MarkerBudget own;
    // Shared by both lambdas: the key lambda stores the region's file and the loader reads it.
    // This relies on the key lambda running before the loader for the same region.
    std::optional<std::filesystem::path> file;  // the region's file, found by its source
    return collect_region_keyed(cache, world, dimension, min_cx, min_cz, max_cx, max_cz,
                                [&](std::int32_t rx, std::int32_t rz) {
                                    file = entity_source_file(world, dimension, rx, rz);
                                    return file_source_id(file);
                                },
                                [&](std::int32_t, std::int32_t) {
                                    return collect_region_list(file, parse_chunk_entities);
                                }, budget ? *budget : own,
                                listed_region_files(world, dimension, {"entities", "region"}, min_cx, min_cz, max_cx, max_cz));
}

std::vector<GameEntity> bedrock_entities_of_roots(std::span<const NbtValue> roots) {
    std::vector<GameEntity> out;
    for (const NbtValue& root : roots) {
        if (!root.is(NbtTag::Compound)) continue;
        // Stays "unknown" when neither key holds a string or the root is empty.
        std::string id = "unknown";
        // "identifier" is preferred; "id" is read only when it is absent.
        const NbtValue* found = nbt_child(root, "identifier");
        if (found == nullptr) found = nbt_child(root, "id");
        if (nbt_is_nonempty_compound(&root) && found != nullptr) {
            if (auto s = nbt_as_string(found)) id = std::string(strip_minecraft_prefix(*s));
        }
        // The root is const, so a copy is edited. Every existing "id" entry is removed before one
        // is appended, so the parsed entity sees exactly one string id, e.g. an "identifier" of
        // "minecraft:cow" becomes the id that strip_minecraft_prefix returns for it.
        NbtValue entity = root;
        auto& entries = std::get<NbtCompound>(entity.data).entries;
        std::erase_if(entries, [](const NbtEntry& e) { return e.name == "id"; });
        entries.push_back(NbtEntry{"id", NbtValue{id}});
        if (auto g = parse_game_entity(entity)) out.push_back(std::move(*g));
    }
    return out;
}

std::vector<GameEntity> read_bedrock_entities(const BedrockValueGetter& get, const std::string& world,
                                              const std::string& dimension, std::int32_t min_cx, std::int32_t min_cz,
                                              std::int32_t max_cx, std::int32_t max_cz,
                                              MarkerCache<GameEntity>& cache, const BedrockChunkIndex* index, MarkerBudget* budget, std::uint64_t source) {
    const std::int32_t dim = bedrock_dimension_code(dimension);
    return collect_bedrock_chunks(cache, world, dimension, dim, min_cx, min_cz, max_cx, max_cz, index, budget,
                                  [](const BedrockChunkKeys& keys) { return keys.entities; },
                               [&](std::int32_t cx, std::int32_t cz, const BedrockChunkKeys*) {
                                   auto value = get(bedrock_chunk_key(cx, cz, dim, kBedrockEntityTag));
                                   // A missing value gives an empty list for that chunk.
                                   if (!value) return std::vector<GameEntity>{};
                                   return bedrock_entities_of_roots(le_nbt_roots_as_nbt(*value));
                               }, source);
}

std::vector<GameEntity> load_entity_markers(const std::string& world, const std::string& edition,
                                            const std::string& dimension, std::int32_t min_cx, std::int32_t min_cz,
                                            std::int32_t max_cx, std::int32_t max_cz, BedrockDbCache& db_cache,
                                            MarkerCache<GameEntity>& cache, MarkerBudget* budget) {
    // Only the exact string "bedrock" selects the database path; every other edition reads Java
    // files.
    if (edition == "bedrock") {
        return records_or_open_error(with_db(db_cache, world, [&](BedrockDb& db) {
                                         return read_bedrock_entities(bedrock_db_getter(db), world, dimension, min_cx,
                                                                      min_cz, max_cx, max_cz, cache,
                                                                      &db.chunk_index(), budget, db.id());
                                     }),
                                     budget);
    }
    return read_entity_markers(world, dimension, min_cx, min_cz, max_cx, max_cz, cache, budget);
}

}  // namespace qm
