// Points of interest: the records of a Java world's POI region files, the records a Bedrock
// world's block entities stand for, their JSON, and the loader that picks the edition's reader.
//
// The lists returned belong to the caller; the caches passed in guard themselves, so readers
// may run on several threads at once. A Bedrock read holds its own reference to the open
// database and visits only the chunks its chunk index lists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bedrock/db_cache.h"
#include "common/json.h"
#include "markers/bedrock_source.h"
#include "markers/marker_cache.h"
#include "markers/records.h"
#include "world/nbt.h"

namespace qm {

// The records of one decoded POI chunk, in section iteration and list order.
std::vector<PoiRecord> parse_poi_chunk(const NbtValue& chunk);
// The records of one POI region file (empty when it is missing or unreadable).
MarkerList<PoiRecord> read_poi_region(const std::filesystem::path& world, const std::string& dimension,
                                       std::int32_t rx, std::int32_t rz);
std::vector<PoiRecord> read_poi_markers(const std::string& world, const std::string& dimension, std::int32_t min_cx,
                                        std::int32_t min_cz, std::int32_t max_cx, std::int32_t max_cz,
                                        MarkerCache<PoiRecord>& cache,
    MarkerBudget* budget = nullptr);

// The kind a Bedrock block-entity id stands for ("bed" -> "minecraft:home"); empty for none.
std::string bedrock_poi_kind(const std::string& id_without_prefix);
std::vector<PoiRecord> read_bedrock_poi(const BedrockValueGetter& get, const std::string& world,
                                        const std::string& dimension, std::int32_t min_cx, std::int32_t min_cz,
                                        std::int32_t max_cx, std::int32_t max_cz, MarkerCache<PoiRecord>& cache,
                                        const BedrockChunkIndex* index = nullptr, MarkerBudget* budget = nullptr,
                                        std::uint64_t source = 0);

std::vector<PoiRecord> load_poi_markers(const std::string& world, const std::string& edition,
                                        const std::string& dimension, std::int32_t min_cx, std::int32_t min_cz,
                                        std::int32_t max_cx, std::int32_t max_cz, BedrockDbCache& db_cache,
                                        MarkerCache<PoiRecord>& cache,
    MarkerBudget* budget = nullptr);

Json poi_records_json(const std::vector<PoiRecord>& list);

}  // namespace qm
