// Entity markers of a chunk rectangle: from a Java world's entity region files (or, for older
// worlds, the entity lists inside the block region files' chunks) or from a Bedrock world's
// database, kept per region or chunk in the entity cache.
//
// The lists returned belong to the caller; the caches passed in guard themselves, so readers
// may run on several threads at once. A Bedrock read holds its own reference to the open
// database and visits only the chunks its chunk index lists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "bedrock/db_cache.h"
#include "markers/bedrock_source.h"
#include "markers/marker_cache.h"
#include "markers/records.h"
#include "world/nbt.h"

namespace qm {

// The entities of one decoded chunk: its root "Entities" list, else "Level"."Entities".
std::vector<GameEntity> parse_chunk_entities(const NbtValue& chunk);
MarkerList<GameEntity> read_entity_region(const std::filesystem::path& world, const std::string& dimension,
                                           std::int32_t rx, std::int32_t rz);
std::vector<GameEntity> read_entity_markers(const std::string& world, const std::string& dimension,
                                            std::int32_t min_cx, std::int32_t min_cz, std::int32_t max_cx,
                                            std::int32_t max_cz, MarkerCache<GameEntity>& cache,
    MarkerBudget* budget = nullptr);

// The records of one Bedrock chunk's entity value roots (already Java trees).
std::vector<GameEntity> bedrock_entities_of_roots(std::span<const NbtValue> roots);
std::vector<GameEntity> read_bedrock_entities(const BedrockValueGetter& get, const std::string& world,
                                              const std::string& dimension, std::int32_t min_cx, std::int32_t min_cz,
                                              std::int32_t max_cx, std::int32_t max_cz,
                                              MarkerCache<GameEntity>& cache,
                                              const BedrockChunkIndex* index = nullptr, MarkerBudget* budget = nullptr,
                                        std::uint64_t source = 0);

std::vector<GameEntity> load_entity_markers(const std::string& world, const std::string& edition,
                                            const std::string& dimension, std::int32_t min_cx, std::int32_t min_cz,
                                            std::int32_t max_cx, std::int32_t max_cz, BedrockDbCache& db_cache,
                                            MarkerCache<GameEntity>& cache,
    MarkerBudget* budget = nullptr);

}  // namespace qm
