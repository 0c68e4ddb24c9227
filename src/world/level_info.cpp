/*
 * Turns a LevelInfo and its players into an ordered JSON object, and appends that object's compact
 * text to a string. Members appear in the order they are assigned, so reordering the assignments
 * changes the output. level_info_to_json builds one object per player through player_info_to_json,
 * and write_level_info_json serialises the whole result.
 */
#include "world/level_info.h"

#include <cmath>

namespace qm {

using ojson = nlohmann::ordered_json;

namespace {

// Non-finite numbers are written as null.
ojson number(double v) { return std::isfinite(v) ? ojson(v) : ojson(nullptr); }

// An absent optional becomes null. A present double goes through number, so NaN or infinity also
// become null, and any other type is stored as it is.
template <class T>
ojson opt(const std::optional<T>& v) {
    if (!v) return nullptr;
    if constexpr (std::is_same_v<T, double>)
        return number(*v);
    else
        return ojson(*v);
}

}  // namespace

ojson player_info_to_json(const PlayerInfo& p) {
    ojson j = ojson::object();
    j["uuid"] = p.uuid;
    j["name"] = p.name;
    j["x"] = number(p.x);
    j["y"] = number(p.y);
    j["z"] = number(p.z);
    j["dimension"] = p.dimension;
    j["isHost"] = p.is_host;
    // Absent mount and respawn members are left out of the player object entirely, whereas the
    // level's optional members below are written as null.
    if (p.mount_type) j["mountType"] = *p.mount_type;
    if (p.mount_name) j["mountName"] = *p.mount_name;
    if (p.respawn_x) j["respawnX"] = *p.respawn_x;
    if (p.respawn_y) j["respawnY"] = *p.respawn_y;
    if (p.respawn_z) j["respawnZ"] = *p.respawn_z;
    if (p.respawn_dimension) j["respawnDimension"] = *p.respawn_dimension;
    return j;
}

ojson level_info_to_json(const LevelInfo& info) {
    ojson j = ojson::object();
    j["seed"] = info.seed;
    j["dataVersion"] = info.data_version;
    j["versionName"] = info.version_name;
    j["levelName"] = info.level_name;
    j["worldType"] = info.world_type;
    j["spawnX"] = info.spawn_x;
    j["spawnZ"] = info.spawn_z;
    j["spawnChunkRadius"] = opt(info.spawn_chunk_radius);
    j["playerX"] = opt(info.player_x);
    j["playerY"] = opt(info.player_y);
    j["playerZ"] = opt(info.player_z);
    j["playerDimension"] = opt(info.player_dimension);
    j["dayTime"] = opt(info.day_time);
    j["worldDir"] = info.world_dir;
    j["difficulty"] = info.difficulty;
    j["worldTime"] = opt(info.world_time);
    // Any edition other than Bedrock is written as "java".
    j["edition"] = info.edition == Edition::Bedrock ? "bedrock" : "java";
    ojson players = ojson::array();
    for (const PlayerInfo& p : info.players) players.push_back(player_info_to_json(p));
    j["players"] = std::move(players);
    ojson brands = ojson::array();
    for (const std::string& b : info.server_brands) brands.push_back(b);
    j["serverBrands"] = std::move(brands);
    j["borderCenterX"] = number(info.border_center_x);
    j["borderCenterZ"] = number(info.border_center_z);
    j["borderSize"] = number(info.border_size);
    ojson rules = ojson::object();
    // game_rules is a std::map, so the rules come out sorted by name, not in save order.
    for (const auto& [k, v] : info.game_rules) rules[k] = v;
    j["gameRules"] = std::move(rules);
    if (info.allow_commands) j["allowCommands"] = *info.allow_commands;
    // Added after every other member, and only for a save without a difficulty, so that the
    // object of every other save is unchanged.
    if (!info.difficulty_saved) j["difficultySaved"] = false;
    return j;
}

void write_level_info_json(const LevelInfo& info, std::string& out) {
    // dump(-1) writes no indentation or newlines. The replace handler substitutes U+FFFD for
    // invalid UTF-8 instead of throwing.
    out += level_info_to_json(info).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace qm
