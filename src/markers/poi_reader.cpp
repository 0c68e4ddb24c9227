/*
 * Turns the points of interest of a world into PoiRecord lists and their JSON. For Java,
 * load_poi_markers hands the rectangle to collect_region_keyed, which keys each region's cached
 * list by the source id of its "poi" region file and decodes chunks through parse_poi_chunk only
 * for regions it does not find cached. For Bedrock, the open database is borrowed through with_db,
 * and collect_bedrock_chunks visits the chunks whose keys hold block entities; each entity's id is
 * mapped to a POI kind through bedrock_poi_kind. A budget passed in bounds the records a request
 * gathers; without one, a local budget is used.
 */
#include "markers/poi_reader.h"

#include <utility>

#include "bedrock/chunk_reader.h"
#include "markers/item_stack.h"
#include "markers/region_walk.h"
#include "world/chunk_columns.h"
#include "world/format_guard.h"
#include "world/region_reader.h"
#include "markers/marker_budget.h"

namespace qm {

std::vector<PoiRecord> parse_poi_chunk(const NbtValue& chunk) {
    std::vector<PoiRecord> out;
    // A value that is not a compound gives an empty list with no warning; only a compound that is
    // empty or lacks Sections is reported.
    if (!chunk.is(NbtTag::Compound)) return out;
    const NbtValue* sections = nbt_child(chunk, "Sections");
    if (!nbt_is_nonempty_compound(&chunk) || sections == nullptr) {
        warn_format_change("POI Sections",
                           "chunk has no Sections compound \xE2\x80\x94 all POI markers for it are silently dropped");
        return out;
    }
    // A Sections entry of another tag gives nothing, without the warning above.
    const NbtCompound* sec = nbt_as_compound(sections);
    if (sec == nullptr) return out;
    for (const NbtEntry& entry : sec->entries) {
        const NbtValue& s = entry.value;
        if (!s.is(NbtTag::Compound)) continue;
        // Only a Valid byte of exactly 0 skips a section; a missing Valid, or one of another type,
        // keeps it.
        if (const NbtValue* valid = nbt_child(s, "Valid")) {
            if (const auto* b = std::get_if<std::int8_t>(&valid->data); b && *b == 0) continue;
        }
        const NbtList* records = nbt_as_list(nbt_child(s, "Records"));
        if (records == nullptr) {
            warn_format_change("POI Records",
                               "a valid POI section has no Records list \xE2\x80\x94 its markers (job sites, beds, "
                               "etc.) are silently dropped");
            continue;
        }
        for (const NbtValue& r : records->items) {
            // A record is kept only with a non-empty kind and a pos of at least three ints; extra
            // pos entries are ignored, and a missing free_tickets counts as 0. For example, pos
            // [10, 64, -3] gives x 10, y 64, z -3.
            if (!nbt_is_nonempty_compound(&r)) continue;
            auto type = nbt_as_string(nbt_child(r, "type"));
            if (!type) continue;
            std::string kind(strip_minecraft_prefix(*type));
            if (kind.empty()) continue;
            const auto* pos = nbt_as_int_array(nbt_child(r, "pos"));
            if (pos == nullptr || pos->size() < 3) continue;
            out.push_back(PoiRecord{std::move(kind), (*pos)[0], (*pos)[1], (*pos)[2],
                                    nbt_get_int(r, "free_tickets").value_or(0)});
        }
    }
    return out;
}

MarkerList<PoiRecord> read_poi_region(const std::filesystem::path& world, const std::string& dimension,
                                       std::int32_t rx, std::int32_t rz) {
    // The path may be absent, and it goes to collect_region_list as it is.
    return collect_region_list(kind_region_file_path(world, dimension, "poi", rx, rz), parse_poi_chunk);
}

std::vector<PoiRecord> read_poi_markers(const std::string& world, const std::string& dimension, std::int32_t min_cx,
                                        std::int32_t min_cz, std::int32_t max_cx, std::int32_t max_cz,
                                        MarkerCache<PoiRecord>& cache, MarkerBudget* budget) {
    // Stands in for the caller's budget when none is passed, so each call without one is bounded
    // on its own.
    MarkerBudget own;
    // Shared by both callbacks: the build callback reads the path that the source callback stored
    // last. It therefore depends on being called right after the source look-up for the same
    // region.
    std::optional<std::filesystem::path> file;  // the region's file, found by its source
    return collect_region_keyed(cache, world, dimension, min_cx, min_cz, max_cx, max_cz,
                                [&](std::int32_t rx, std::int32_t rz) {
                                    file = kind_region_file_path(world, dimension, "poi", rx, rz);
                                    return file_source_id(file);
                                },
                                [&](std::int32_t, std::int32_t) {
                                    return collect_region_list(file, parse_poi_chunk);
                                }, budget ? *budget : own,
                                listed_region_files(world, dimension, {"poi"}, min_cx, min_cz, max_cx, max_cz));
}

// Matches the whole id exactly by a linear scan of the table; an id that is not in it gives an
// empty string, which read_bedrock_poi takes as "not a POI".
std::string bedrock_poi_kind(const std::string& id) {
    static constexpr std::pair<std::string_view, std::string_view> table[] = {
        {"bed", "minecraft:home"},
        {"bell", "minecraft:meeting_point"},
        {"loom", "minecraft:loom"},
        {"anvil", "minecraft:armorer"},
        {"smoker", "minecraft:smoker"},
        {"barrel", "minecraft:fisherman"},
        {"lectern", "minecraft:lectern"},
        {"cauldron", "minecraft:cauldron"},
        {"composter", "minecraft:composter"},
        {"lodestone", "minecraft:lodestone"},
        {"grindstone", "minecraft:grindstone"},
        {"brewing_stand", "minecraft:brewing_stand"},
        {"blast_furnace", "minecraft:blast_furnace"},
        {"smithing_table", "minecraft:smithing_table"},
        {"fletching_table", "minecraft:fletching_table"},
        {"cartography_table", "minecraft:cartography_table"},
        {"stonecutter_block", "minecraft:stonecutter"}};
    for (const auto& [from, kind] : table)
        if (from == id) return std::string(kind);
    return {};
}

std::vector<PoiRecord> read_bedrock_poi(const BedrockValueGetter& get, const std::string& world,
                                        const std::string& dimension, std::int32_t min_cx, std::int32_t min_cz,
                                        std::int32_t max_cx, std::int32_t max_cz, MarkerCache<PoiRecord>& cache,
                                        const BedrockChunkIndex* index, MarkerBudget* budget, std::uint64_t source) {
    const std::int32_t dim = bedrock_dimension_code(dimension);
    return collect_bedrock_chunks(
        cache, world, dimension, dim, min_cx, min_cz, max_cx, max_cz, index, budget,
        [](const BedrockChunkKeys& keys) { return keys.block_entities; },
        [&](std::int32_t cx, std::int32_t cz, const BedrockChunkKeys*) {
            std::vector<PoiRecord> out;
            auto value = get(bedrock_chunk_key(cx, cz, dim, kBedrockBlockEntityTag));
            // A chunk without a block-entity value adds no records.
            if (!value) return out;
            for (const NbtValue& root : le_nbt_roots_as_nbt(*value)) {
                auto id = nbt_as_string(nbt_child(root, "id"));
                if (!id) continue;
                // The id is first passed through java_block_entity_id, so the table is matched
                // against that result and not against the raw Bedrock id.
                std::string kind = bedrock_poi_kind(java_block_entity_id(*id));
                if (kind.empty()) continue;
                // Missing coordinates fall back to 0, and each Bedrock record gets a fixed
                // free_tickets of 1.
                out.push_back(PoiRecord{std::move(kind), nbt_get_int(root, "x").value_or(0),
                                        nbt_get_int(root, "y").value_or(0), nbt_get_int(root, "z").value_or(0), 1});
            }
            return out;
        }, source);
}

std::vector<PoiRecord> load_poi_markers(const std::string& world, const std::string& edition,
                                        const std::string& dimension, std::int32_t min_cx, std::int32_t min_cz,
                                        std::int32_t max_cx, std::int32_t max_cz, BedrockDbCache& db_cache,
                                        MarkerCache<PoiRecord>& cache, MarkerBudget* budget) {
    // Only the exact string "bedrock" picks the database path; any other edition is read as Java.
    if (edition == "bedrock") {
        return records_or_open_error(with_db(db_cache, world, [&](BedrockDb& db) {
                                         return read_bedrock_poi(bedrock_db_getter(db), world, dimension, min_cx,
                                                                 min_cz, max_cx, max_cz, cache, &db.chunk_index(),
                                                                 budget, db.id());
                                     }),
                                     budget);
    }
    return read_poi_markers(world, dimension, min_cx, min_cz, max_cx, max_cz, cache, budget);
}

// Serializes a one-element array so that the size uses the same field names and formatting as
// poi_records_json, then takes one byte off that array's text length.
std::size_t marker_json_bytes(const PoiRecord& r) { return json_value_bytes(poi_records_json({r})) - 1; }

Json poi_records_json(const std::vector<PoiRecord>& list) {
    Json out = Json::array();
    // Keeps the order of the input list, one object per record.
    for (const PoiRecord& r : list) {
        Json o = Json::object();
        o["kind"] = r.kind;
        o["x"] = r.x;
        o["y"] = r.y;
        o["z"] = r.z;
        o["freeTickets"] = r.free_tickets;
        out.push_back(std::move(o));
    }
    return out;
}

}  // namespace qm
