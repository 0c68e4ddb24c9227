// The Java level.dat reader (the twin of bedrock/level_dat.h): builds the world
// summary from level.dat's fields, the side files newer game versions split off
// from it (world_gen_settings.dat, world_clocks.dat, game_rules.dat), and the
// players (player files and usercache.json).
// Free functions without shared state; safe to call from any thread (a
// format-change warning goes through format_guard's own lock).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/decimal.h"
#include "common/result.h"
#include "world/level_info.h"
#include "world/nbt.h"

namespace qm {

// The folder holding a file, or none for an empty path or a root. A bare
// file name has the empty path as its parent (the current folder).
std::optional<std::filesystem::path> parent_folder(const std::filesystem::path& file);

// Error texts: "level.dat has no parent directory", the texts of
// read_gzip_nbt_file, "Missing Data tag in level.dat", "Missing RandomSeed",
// "Missing WorldGenSettings.seed", "Cannot read world_gen_settings.dat: {}",
// "seed not found in world_gen_settings.dat".
Result<LevelInfo> read_java_level_dat(const std::filesystem::path& level_dat);

std::string world_type_of_generator(std::string_view generator);
std::string uuid_text_of_ints(const std::vector<std::int32_t>& ints);
std::optional<std::vector<double>> nbt_double_list(const NbtValue* value);
std::string dimension_id_of(const NbtValue* value);

// The game version name of a DataVersion ("pre-1.16" below 2566).
std::string version_name_of(std::int32_t data_version);


}  // namespace qm
