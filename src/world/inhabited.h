// Inhabited time per chunk and the local difficulty derived from it.
// Free functions without shared state; safe to call from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm {

inline constexpr std::int64_t kMaxChunkRect = 65536;

// InhabitedTime of each chunk of the inclusive rectangle, rows of constant z
// (index (cz - cz0) * w + (cx - cx0)): the value (Long or Int), 0 for a chunk
// read without it, -1 for a chunk not read. Empty for a reversed rectangle or
// one of more than 65,536 chunks; nothing is allocated for those. Each region
// file is read at most once.
std::vector<std::int64_t> read_inhabited_grid(const std::filesystem::path& world, const std::string& dimension,
                                              std::int32_t cx0, std::int32_t cz0, std::int32_t cx1,
                                              std::int32_t cz1);

struct RegionalDifficulty {
    double special_multiplier = 0;  // 0..1
    double regional = 0;            // 0..6.75
};

RegionalDifficulty regional_difficulty(std::int32_t difficulty, std::int64_t world_time, std::int64_t inhabited);

// The bodies of get_inhabited_times and get_local_difficulties (run on the
// blocking pool; they never fail).
std::vector<std::int64_t> inhabited_times_task(const std::string& world_dir, const std::string& dimension,
                                               std::int32_t cx0, std::int32_t cz0, std::int32_t cx1,
                                               std::int32_t cz1);
std::vector<double> local_difficulties_task(const std::string& world_dir, const std::string& dimension,
                                            std::int32_t cx0, std::int32_t cz0, std::int32_t cx1, std::int32_t cz1,
                                            std::int32_t game_difficulty, std::int64_t world_time);

}  // namespace qm
