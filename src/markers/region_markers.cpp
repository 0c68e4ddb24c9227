/*
 * Answers the marker commands by loading records through the readers and caches with a fresh
 * MarkerBudget, then turning them into JSON. Each command starts a WorldFolderWatch on the folder
 * as given before reading, and keys its reads by the canonical folder. After the read, a change
 * seen by the watch is answered first, a budget error second, and only then is JSON written.
 * Records are released as soon as they are in the JSON or the answer fails, and a large release is
 * passed to note_freed_memory.
 */
#include "markers/region_markers.h"

#include <functional>

#include "common/memory_return.h"
#include "common/world_path.h"

#include "markers/block_entity_parser.h"
#include "markers/block_entity_reader.h"
#include "markers/entity_parser.h"
#include "markers/entity_reader.h"
#include "markers/poi_reader.h"
#include "markers/record_memory.h"

namespace qm {

namespace {

// The request with the world folder in the form the caches key by, looked up once for it.
MarkerRequest keyed_request(const MarkerRequest& r) {
    // Copies the whole request and replaces only the folder, so every reader and cache in one
    // request sees the same canonical key.
    MarkerRequest keyed = r;
    keyed.world_dir = canonical_world_path(r.world_dir);
    return keyed;
}

// Frees the answer's records (they are in its JSON now) and hands their memory back when it
// was much.
template <class T>
void release_records(std::vector<T>& records) {
    // Measured before the vector is emptied, while its capacity and nested blocks still exist.
    // Assigning an empty vector, unlike clear(), gives the buffer back too, so the figure matches
    // what is freed.
    const std::size_t bytes = heap_bytes(records);
    records = {};
    // Small releases are not reported; only one of at least kReturnAfterBytes counts toward
    // handing memory back.
    if (bytes >= kReturnAfterBytes) note_freed_memory(bytes);
}

// The answer, or the error of a world folder deleted or replaced while it was read (its
// records would be those of part of it, or of two worlds), or the budget's error when the
// request stopped at it.
template <class T>
Result<Json> answer_or_error(const WorldFolderWatch& world, const MarkerBudget& budget, std::vector<T>& records,
                             const std::function<Json(const std::vector<T>&)>& write) {
    // The folder check comes before the budget: records read from a changed folder make any budget
    // error moot, so the folder's error is the one answered. Records are released on every path,
    // failures included.
    if (Status same = world.check(); !same) {
        release_records(records);
        return fail(same.error());
    }
    if (budget.error) {
        release_records(records);
        return fail(*budget.error);
    }
    // The JSON is built while the records are still alive; they are released only afterwards.
    Json answer = write(records);
    release_records(records);
    return answer;
}

}  // namespace

Result<Json> get_poi_command(const MarkerRequest& request, BedrockDbCache& db, MarkerCache<PoiRecord>& cache) {
    // The watch is made from the folder as given and before any read, so a delete or replace at
    // any point during the load shows up when answer_or_error checks it.
    const WorldFolderWatch world(request.world_dir);
    const MarkerRequest r = keyed_request(request);
    MarkerBudget budget;
    // A fresh budget per request; the loader sets its error when the records pass it.
    auto records =
        load_poi_markers(r.world_dir, r.edition, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz, db, cache, &budget);
    return answer_or_error<PoiRecord>(world, budget, records, [](const auto& list) { return poi_records_json(list); });
}

Result<Json> get_entities_command(const MarkerRequest& request, BedrockDbCache& db, MarkerCache<GameEntity>& cache) {
    const WorldFolderWatch world(request.world_dir);
    const MarkerRequest r = keyed_request(request);
    MarkerBudget budget;
    auto records = load_entity_markers(r.world_dir, r.edition, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz,
                                       db, cache, &budget);
    return answer_or_error<GameEntity>(world, budget, records, [](const auto& list) { return game_entities_json(list); });
}

Result<Json> get_block_entities_command(const MarkerRequest& request, BedrockDbCache& db,
                                        MarkerCache<BlockEntity>& cache) {
    const WorldFolderWatch world(request.world_dir);
    const MarkerRequest r = keyed_request(request);
    MarkerBudget budget;
    auto records = load_block_entity_markers(r.world_dir, r.edition, r.dimension, r.min_cx, r.min_cz, r.max_cx,
                                             r.max_cz, db, cache, &budget);
    return answer_or_error<BlockEntity>(world, budget, records, [](const auto& list) { return block_entities_json(list); });
}

Result<Json> get_region_markers_command(const MarkerRequest& request, BedrockDbCache& db,
                                        MarkerCache<BlockEntity>& be_cache, MarkerCache<GameEntity>& entity_cache,
                                        MarkerCache<PoiRecord>& poi_cache) {
    const WorldFolderWatch world(request.world_dir);
    const MarkerRequest r = keyed_request(request);
    // One budget across the three kinds: the answer carries them all.
    MarkerBudget budget;
    std::vector<BlockEntity> block_entities;
    std::vector<GameEntity> entities;
    std::vector<PoiRecord> poi;
    // Only the exact text "bedrock" takes the database path; any other edition reads Java region
    // files.
    if (r.edition == "bedrock") {
        // All three reads run inside one with_db call, on one opened database, its chunk index and
        // its id.
        const Status opened = with_db(db, r.world_dir, [&](BedrockDb& open) {
            const BedrockValueGetter get = bedrock_db_getter(open);
            const BedrockChunkIndex* index = &open.chunk_index();
            block_entities = read_bedrock_block_entities(get, r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx,
                                                         r.max_cz, be_cache, index, &budget, open.id());
            // After a budget error the remaining kinds are not read and stay empty; the answer
            // fails anyway.
            if (budget.error) return;
            entities = read_bedrock_entities(get, r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz,
                                             entity_cache, index, &budget, open.id());
            if (budget.error) return;
            poi = read_bedrock_poi(get, r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz, poi_cache,
                                   index, &budget, open.id());
        });
        // A world whose database cannot be opened answers why, never "no markers".
        if (!opened && !budget.error) budget.error = opened.error();
    } else {
        block_entities = read_block_entity_markers(r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz,
                                                   be_cache, &budget);
        // The Java path stops the same way: each later kind is read only while the budget has no
        // error.
        if (!budget.error)
            entities = read_entity_markers(r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz,
                                           entity_cache, &budget);
        if (!budget.error)
            poi = read_poi_markers(r.world_dir, r.dimension, r.min_cx, r.min_cz, r.max_cx, r.max_cz, poi_cache,
                                   &budget);
    }
    // A changed world folder overrides any budget error already set, so it is what the caller
    // sees.
    if (Status same = world.check(); !same) budget.error = same.error();
    if (budget.error) {
        release_records(block_entities);
        release_records(entities);
        release_records(poi);
        return fail(*budget.error);
    }
    // Each kind is released right after its JSON part is made, so its records are freed before the
    // next kind is written.
    Json out = Json::object();
    out["blockEntities"] = block_entities_json(block_entities);
    release_records(block_entities);
    out["entities"] = game_entities_json(entities);
    release_records(entities);
    out["poi"] = poi_records_json(poi);
    release_records(poi);
    return out;
}

}  // namespace qm
