// Block-entity markers of a chunk rectangle: from a Java world's region files (with the end
// portal frames found in the chunks' block palettes) or from a Bedrock world's database (with
// the frames found in its sub-chunks), kept per region or chunk in the block-entity cache.
//
// The lists returned belong to the caller; the cache and the database cache passed in guard
// themselves, so readers may run on several threads at once. A Bedrock read holds its own
// reference to the open database and visits only the chunks its chunk index lists.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "bedrock/chunk_reader.h"
#include "bedrock/db_cache.h"
#include "markers/bedrock_source.h"
#include "markers/marker_cache.h"
#include "markers/records.h"
#include "world/nbt.h"

namespace qm {

// The end-portal-frame markers of one decoded Java chunk (top-level "xPos", "zPos" and
// "sections"), sections in order, blocks in index order.
std::vector<BlockEntity> java_end_portal_frames(const NbtValue& chunk);
// Every record of one Java region: per chunk its block entities, then its frames.
MarkerList<BlockEntity> read_block_entity_region(const std::filesystem::path& world, const std::string& dimension,
                                                  std::int32_t rx, std::int32_t rz);
std::vector<BlockEntity> read_block_entity_markers(const std::string& world, const std::string& dimension,
                                                   std::int32_t min_cx, std::int32_t min_cz, std::int32_t max_cx,
                                                   std::int32_t max_cz, MarkerCache<BlockEntity>& cache,
    MarkerBudget* budget = nullptr);

// The frame blocks of one Bedrock block storage of sub-chunk `index` of chunk (cx, cz),
// appended in y, z, x order.
void bedrock_end_portal_frames(const SubChunkStorage& storage, std::int32_t cx, std::int32_t cz,
                               std::int32_t index, std::vector<BlockEntity>& out);
// The records of one Bedrock chunk's block-entity value roots (already Java trees).
std::vector<BlockEntity> bedrock_block_entities_of_roots(std::span<const NbtValue> roots);
std::vector<BlockEntity> read_bedrock_block_entities(const BedrockValueGetter& get, const std::string& world,
                                                     const std::string& dimension, std::int32_t min_cx,
                                                     std::int32_t min_cz, std::int32_t max_cx, std::int32_t max_cz,
                                                     MarkerCache<BlockEntity>& cache,
                                                     const BedrockChunkIndex* index = nullptr, MarkerBudget* budget = nullptr,
                                        std::uint64_t source = 0);

std::vector<BlockEntity> load_block_entity_markers(const std::string& world, const std::string& edition,
                                                   const std::string& dimension, std::int32_t min_cx,
                                                   std::int32_t min_cz, std::int32_t max_cx, std::int32_t max_cz,
                                                   BedrockDbCache& db_cache, MarkerCache<BlockEntity>& cache,
    MarkerBudget* budget = nullptr);

}  // namespace qm
