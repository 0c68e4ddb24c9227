// LevelInfo: the one summary of a world (either edition) that the page sees,
// and its JSON form (members in a fixed order).
// Plain records and pure functions; safe to call from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "world/edition.h"

namespace qm {

struct PlayerInfo {
    std::string uuid;
    std::string name;
    double x = 0, y = 0, z = 0;
    std::string dimension;
    bool is_host = false;
    std::optional<std::string> mount_type;
    std::optional<std::string> mount_name;
    std::optional<std::int32_t> respawn_x, respawn_y, respawn_z;
    std::optional<std::string> respawn_dimension;
};

struct LevelInfo {
    std::string seed;  // signed 64-bit decimal
    std::int32_t data_version = 0;
    std::string version_name;
    std::string level_name;
    std::string world_type;
    std::int32_t spawn_x = 0, spawn_z = 0;
    std::optional<std::int32_t> spawn_chunk_radius;
    std::optional<double> player_x, player_y, player_z;
    std::optional<std::string> player_dimension;
    std::optional<std::int32_t> day_time;
    std::string world_dir;
    std::int32_t difficulty = 2;
    // False when the save holds no difficulty (Java worlds before 1.8 keep it in the game's
    // options): `difficulty` then holds the game's default, and the JSON says so.
    bool difficulty_saved = true;
    std::optional<std::int64_t> world_time;
    Edition edition = Edition::Java;
    std::vector<PlayerInfo> players;
    std::vector<std::string> server_brands;
    double border_center_x = 0, border_center_z = 0;
    double border_size = 60000000.0;
    std::map<std::string, std::string> game_rules;
    std::optional<bool> allow_commands;
};

// The JSON object, members in the fixed order; texts must be valid UTF-8
// (the readers make them so).
nlohmann::ordered_json level_info_to_json(const LevelInfo& info);
nlohmann::ordered_json player_info_to_json(const PlayerInfo& player);

// Appends the compact JSON text (no blanks) to `out`. Invalid UTF-8 that
// slipped through is replaced rather than failing.
void write_level_info_json(const LevelInfo& info, std::string& out);

}  // namespace qm
