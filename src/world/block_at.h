// The block seen from above at one block position of a Java world, with the
// chunk's inhabited time and local difficulty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace qm {

// {"blockName", "inhabitedTime", then "specialMultiplier",
// "regionalDifficulty", "blockY", "dataVersion" only when known}. Runs on the
// blocking pool; never fails.
nlohmann::ordered_json block_at_java_task(const std::string& world_dir, const std::string& dimension,
                                          bool hide_water, std::optional<std::int32_t> cave_y,
                                          std::int32_t cave_scan_low, std::int32_t cave_scan_high,
                                          std::int32_t block_x, std::int32_t block_z,
                                          std::optional<std::int32_t> game_difficulty,
                                          std::optional<std::int64_t> world_time);

}  // namespace qm
