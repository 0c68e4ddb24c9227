/*
 * Reads one chunk of a Java world from its region file and answers, for a single block column, the
 * block that column shows, and its height. That block is the one seen from above, or the cave
 * floor when a cave anchor is given. The answer also carries the chunk's inhabited time and data
 * version, and the local difficulty when the game difficulty and world time are both known. Every
 * early return keeps the two null keys, and later keys are added only when their value was read.
 */
#include "world/block_at.h"

#include "world/chunk_columns.h"
#include "world/inflate.h"
#include "world/inhabited.h"
#include "world/region_reader.h"
#include "common/file_io.h"

namespace qm {

nlohmann::ordered_json block_at_java_task(const std::string& world_dir, const std::string& dimension, bool hide_water,
                                          std::optional<std::int32_t> cave_y, std::int32_t cave_scan_low,
                                          std::int32_t cave_scan_high, std::int32_t block_x, std::int32_t block_z,
                                          std::optional<std::int32_t> game_difficulty,
                                          std::optional<std::int64_t> world_time) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["blockName"] = nullptr;
    out["inhabitedTime"] = nullptr;

    // Floor division keeps negative blocks in the right chunk and region. For example, block_x -1
    // gives chunk -1, region floor_div(-1, 32) = -1 and slot floor_mod(-1, 32) = 31, where
    // truncation would give chunk 0 of region 0.
    const std::int64_t cx = floor_div(block_x, 16), cz = floor_div(block_z, 16);
    const auto path = region_file_path(world_dir, dimension, static_cast<std::int32_t>(floor_div(cx, 32)),
                                       static_cast<std::int32_t>(floor_div(cz, 32)));
    if (!path) return out;
    const auto bytes = read_whole_file(*path);
    // A missing or unreadable file, or one of at most 4095 bytes, answers with only the two null
    // keys.
    if (!bytes || bytes->size() <= 4095) return out;
    const auto root =
        read_region_chunk(*bytes, static_cast<int>(floor_mod(cx, 32)), static_cast<int>(floor_mod(cz, 32)));
    if (!root) return out;

    const auto inhabited = nbt_as_long(nbt_child(*root, "InhabitedTime"));
    if (inhabited) out["inhabitedTime"] = *inhabited;
    const auto data_version = nbt_as_int(nbt_child(*root, "DataVersion"));

    std::optional<RegionalDifficulty> diff;
    // All three values are needed; if any is unknown, "specialMultiplier" and "regionalDifficulty"
    // are left out.
    if (world_time && game_difficulty && inhabited)
        diff = regional_difficulty(*game_difficulty, *world_time, *inhabited);

    const auto columns = parse_chunk_columns(
        *root, ColumnOptions{hide_water, cave_y.has_value(), cave_y.value_or(0), cave_scan_low, cave_scan_high});
    // The columns are ordered z * 16 + x inside the chunk. For example, block (-1, 17) is x 15, z
    // 1, so index 31.
    const std::size_t index = static_cast<std::size_t>(floor_mod(block_z, 16) * 16 + floor_mod(block_x, 16));
    std::optional<std::int32_t> block_y;
    // parse_chunk_columns answers an empty vector when the chunk shows nothing, so the size check
    // keeps the index in range. An empty block name means the column shows nothing, and "blockY"
    // is then left out too.
    if (index < columns.size() && !columns[index].block.empty()) {
        out["blockName"] = std::string(strip_minecraft_prefix(columns[index].block));
        block_y = columns[index].y;
    }
    if (diff) {
        out["specialMultiplier"] = diff->special_multiplier;
        out["regionalDifficulty"] = diff->regional;
    }
    if (block_y) out["blockY"] = *block_y;
    if (data_version) out["dataVersion"] = *data_version;
    return out;
}

}  // namespace qm
