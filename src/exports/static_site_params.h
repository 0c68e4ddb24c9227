// The request of a static web-site export: the record that the export command's `params`
// argument binds to, with its cave range presets, and the binding itself (object form keyed by
// the JSON names, or an array of all fields in declaration order).
//
// Binding also refuses what would let the request steer files outside the export's own
// folders: dimension names other than "overworld", "nether" and "end" (each at most once) and
// cave preset ids other than [A-Za-z0-9_-]+, both of which become folder names. Nothing is
// written or started by binding, so a refused request can simply be repeated.
//
// Ownership: a bound record owns all its texts, lists and JSON values; it is read-only after
// binding. Thread-safety: plain functions and values; safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace qm {

// One cave layer of a dimension: its tile folder is "cave/" + id.
struct CaveRangePreset {
    std::string id;
    std::string label;
    int32_t low = 0;
    int32_t high = 0;

    bool operator==(const CaveRangePreset&) const = default;
};

struct StaticExportParams {
    std::string world_dir;
    std::string edition;  // exactly "bedrock" selects the Bedrock database; anything else is Java
    std::string output_dir;
    int32_t seed_low = 0;
    int32_t seed_high = 0;
    int32_t mc_version = 0;
    int32_t world_flags = 0;
    std::string level_name;
    int32_t data_version = 0;
    std::string version_name;
    std::string world_type;
    int32_t difficulty = 0;
    int64_t world_time = 0;
    double border_center_x = 0;
    double border_center_z = 0;
    double border_size = 0;
    std::map<std::string, std::string> game_rules;
    std::optional<bool> allow_commands;
    std::vector<std::string> dimensions;
    bool include_biome_tiles = false;
    bool include_underground_tiles = false;
    bool include_chunk_tiles = false;
    bool include_chunk_hide_water_tiles = false;
    std::map<std::string, std::vector<CaveRangePreset>> cave_range_presets;
    bool include_ore_veins = false;
    bool include_carvers = false;
    bool include_local_difficulty = false;
    std::vector<std::string> roll_loot_for;
    nlohmann::json default_settings;
    nlohmann::json marker_groups;

    // (seed_high << 32) | (seed_low as unsigned 32 bits).
    int64_t seed() const;
    // The seed in signed decimal: the work folder's name and the prefix of every site path.
    std::string seed_text() const;
    // The preset list of a dimension (empty when the request has none for it).
    std::vector<CaveRangePreset> presets_for(const std::string& dimension) const;
    // Whether any preset list, of any key, holds a preset.
    bool any_cave_presets() const;
    // Whether the site gets what the world generator predicts from the seed (biome, ore-vein and
    // carver tiles, structures, End gateways, the predicted spawn). Only Java generation is
    // reproduced: a Bedrock world's site, like the page, shows what the world itself holds.
    bool predicts_from_seed() const { return edition != "bedrock"; }
};

// Binds `params`. Errors are the JSON reader's messages: "invalid type: ..., expected ...",
// "invalid value: ...", "missing field `KEY`", "invalid length N, expected ...", each naming
// the field it concerns; the first error in ascending key order (object form) or element
// order (array form) wins, then missing fields in declaration order, then the checks of
// dimension names and preset ids.
Result<StaticExportParams> parse_static_export_params(const nlohmann::json& value);

// Whether a cave preset id is usable as a folder name: one or more of A-Z, a-z, 0-9, "_", "-".
bool is_valid_preset_id(const std::string& id);

}  // namespace qm
