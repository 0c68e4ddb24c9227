// What the Bedrock marker readers take of an open world database: the value under a key, and
// the database's chunk index, which tells the readers which chunks of a rectangle to visit.
// The loaders take a reference to the world's database from the BedrockDbCache (with_db,
// which opens it when needed) and keep it for the read; the readers never open, replace or close a database. Also the conversion of
// little-endian trees into Java trees, so that Bedrock block entities and entities go through
// the Java parsers.
//
// Threads: a getter over a held database may be called from several threads at once; the
// marker cache passed to collect_bedrock_chunks guards itself.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <span>
#include <vector>

#include "bedrock/chunk_index.h"
#include "bedrock/db_cache.h"
#include "bedrock/le_nbt.h"
#include "markers/marker_cache.h"
#include "world/nbt.h"

namespace qm {

struct WorldDb;

inline constexpr std::uint8_t kBedrockBlockEntityTag = 49;
inline constexpr std::uint8_t kBedrockEntityTag = 50;

// A copy of the value under the key; none when the key is missing or damaged. A key whose read
// failed because the world's files changed under it throws BedrockReadFailed with the text
// the request answers.
using BedrockValueGetter = std::function<std::optional<std::vector<std::uint8_t>>(std::span<const std::uint8_t>)>;

// Reads from an open database, which the caller keeps open while it uses the getter; a read
// that failed over damage (BedrockDb::read_failure) reads as absent, one that failed over
// changed files throws BedrockReadFailed with the database's read_error.
BedrockValueGetter bedrock_db_getter(const BedrockDb& db);

// True when chunk a's keys sort before chunk b's in the database (x, then z, little-endian).
bool bedrock_chunk_key_less(std::int32_t ax, std::int32_t az, std::int32_t bx, std::int32_t bz);

namespace marker_detail {
// collect_bedrock_chunks over a complete index (or none); failed reads throw from read_chunk.
template <class T, class Has, class ReadChunk>
std::vector<T> collect_indexed_chunks(MarkerCache<T>& cache, const std::string& world, const std::string& dimension,
                                      std::int32_t dimension_code, std::int32_t min_cx, std::int32_t min_cz,
                                      std::int32_t max_cx, std::int32_t max_cz, const BedrockChunkIndex* index,
                                      std::uint64_t source, MarkerBudget& spend, Has& has, ReadChunk& read_chunk) {
    // A chunk's records with the texts the page shows cut to length, bounded like a region's.
    const auto read_list = [&](std::int32_t cx, std::int32_t cz, const BedrockChunkKeys* keys) {
        std::vector<T> records = read_chunk(cx, cz, keys);
        for (T& r : records) cut_shown_texts(r);
        return marker_list(std::move(records));
    };
    if (index == nullptr) {
        return collect_chunk_keyed(cache, world, dimension, min_cx, min_cz, max_cx, max_cz,
                                   [&](std::int32_t cx, std::int32_t cz) { return read_list(cx, cz, nullptr); },
                                   spend);
    }
    std::vector<T> out;
    if (max_cz < min_cz || max_cx < min_cx) return out;
    if (!marker_rect_in_bounds(min_cx, min_cz, max_cx, max_cz)) return out;
    std::vector<BedrockChunkRef> chunks = index->chunks_in(dimension_code, min_cx, min_cz, max_cx, max_cz);
    std::erase_if(chunks, [&](const BedrockChunkRef& c) { return !has(*c.keys); });
    std::vector<std::size_t> order(chunks.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return bedrock_chunk_key_less(chunks[a].cx, chunks[a].cz, chunks[b].cx, chunks[b].cz);
    });
    // The lists are read in key order and checked against the budget as they come, so that an
    // oversized chunk stops the read (the contents of lists past the request's room are cut as
    // they are appended); the records are then appended in rectangle order.
    std::vector<typename MarkerCache<T>::List> lists(chunks.size());
    std::size_t total = 0;
    for (const std::size_t i : order) {
        const BedrockChunkRef& c = chunks[i];
        lists[i] = marker_detail::cached_list(cache, MarkerCacheKey{world, dimension, c.cx, c.cz, source},
                                              [&] { return read_list(c.cx, c.cz, c.keys); });
        total += lists[i]->min_bytes;
        if (lists[i]->over_budget) {
            spend.error = marker_key_budget_text(marker_kind_name<T>(), "chunk", c.cx, c.cz);
            return out;
        }
        if (total > spend.limit - spend.used) {
            spend.error = marker_request_budget_text(marker_kind_name<T>());
            return out;
        }
    }
    for (std::size_t i = 0; i < lists.size(); ++i) {
        if (!marker_detail::append_list(out, *lists[i], spend, marker_kind_name<T>(), "chunk", chunks[i].cx,
                                        chunks[i].cz))
            return out;
    }
    return out;
}
}  // namespace marker_detail

// The per-chunk read of a Bedrock reader over a chunk rectangle (chunk z outer, chunk x inner,
// both ascending), each chunk from the marker cache or from `read_chunk(cx, cz, keys)`. With
// an index, only the chunks whose index entry satisfies `has` are visited (`keys` is that
// entry); the others hold nothing to read and get no cache entry. Those chunks are read in the
// database's key order, so that neighbouring reads share the table blocks they decode; the
// records still come in rectangle order. Without an index every chunk of the rectangle is read
// (`keys` null). Rectangles beyond kMarkerMaxChunkSpan give nothing.
//
// A read that fails (`read_chunk` throwing BedrockReadFailed) or an incomplete index (its
// failure() set) stops the read with that text as the budget's error; the chunk that failed
// is not cached, so it is read again by the next request.
//
// `source` is the identity of the open database the records are read from (BedrockDb::id):
// the cached chunks are keyed by it, so the records of a database that was replaced (the
// world's files changed, another world copied into its folder) are never answered.
template <class T, class Has, class ReadChunk>
std::vector<T> collect_bedrock_chunks(MarkerCache<T>& cache, const std::string& world, const std::string& dimension,
                                      std::int32_t dimension_code, std::int32_t min_cx, std::int32_t min_cz,
                                      std::int32_t max_cx, std::int32_t max_cz, const BedrockChunkIndex* index,
                                      MarkerBudget* budget, Has&& has, ReadChunk&& read_chunk,
                                      std::uint64_t source = 0) {
    MarkerBudget own;
    MarkerBudget& spend = budget ? *budget : own;
    if (index != nullptr && !index->failure().empty()) {
        spend.error = index->failure();
        return {};
    }
    try {
        return marker_detail::collect_indexed_chunks(cache, world, dimension, dimension_code, min_cx, min_cz, max_cx,
                                                     max_cz, index, source, spend, has, read_chunk);
    } catch (const BedrockReadFailed& e) {
        spend.error = e.what();
        return {};
    }
}

// A loader's records, or none with the error of a database that could not be opened as the
// budget's error (when there is a budget): a world that cannot be read never answers "no
// markers".
template <class T>
std::vector<T> records_or_open_error(Result<std::vector<T>> read, MarkerBudget* budget) {
    if (read) return std::move(read.value());
    if (budget != nullptr && !budget->error) budget->error = read.error();
    return {};
}

// Bedrock names block entities in UpperCamelCase ("Chest", "MobSpawner", "BrewingStand"); the
// Java parsers know them in snake_case ("chest", "mob_spawner", "brewing_stand"). Ids with "_"
// or ":" (after "minecraft:" is removed) stay as they are; "EnchantTable" becomes
// "enchanting_table" and "PistonArm" "piston".
std::string java_block_entity_id(std::string_view bedrock_id);
// Bedrock loot tables are paths ("loot_tables/chests/simple_dungeon.json"); the Java form is
// "chests/simple_dungeon". Other texts stay as they are.
std::string java_loot_table(std::string_view bedrock_loot_table);
// A converted Bedrock block-entity root in the shape the Java parser reads: "id" set to `id`,
// a path-form "LootTable" in its Java form, and a spawner's "EntityIdentifier" given as the "id"
// of its "SpawnData". Container items stay as stored (the item reader reads Bedrock items).
void adapt_bedrock_block_entity(NbtValue& root, const std::string& id);

// Tag for tag; containers nested deeper than kLeConvertMaxDepth convert as empty ones.
inline constexpr int kLeConvertMaxDepth = kNbtMaxDepth;
NbtValue le_nbt_to_nbt(const LeNbtValue& value);
// The root compounds of a database value, converted.
std::vector<NbtValue> le_nbt_roots_as_nbt(std::span<const std::uint8_t> value);

}  // namespace qm
