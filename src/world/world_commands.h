// The world-information answers as domain functions (the command bodies in
// shell/commands/world.cpp call them): read_level_dat, get_auto_load_data,
// list_regions, get_inhabited_times, get_local_difficulties, get_block_at,
// list_chunk_tickets. The world summary of either edition is built here once,
// the edition decided by is_bedrock_world; the Bedrock side plugs in through
// BedrockBranches (bedrock_branches in the Bedrock module). Answers are JSON
// values with members in their fixed order; the asynchronous ones are plain
// synchronous functions that the caller runs on the blocking pool.
// Free functions without shared state of their own; safe to call from any thread (the Bedrock
// branches take the database lock themselves).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"
#include "world/cave_window.h"
#include "world/edition.h"
#include "world/level_info.h"

namespace qm {

// The Bedrock side of the commands, supplied by the Bedrock module (which
// holds the open database). The defaults answer as if no Bedrock database
// were open: reading a Bedrock level.dat fails with
// "Bedrock worlds are not available yet", region lists are empty and the
// block query answers null.
struct BedrockBranches {
    // Reads a Bedrock level.dat and opens (or reuses) the world's database.
    std::function<Result<LevelInfo>(const std::filesystem::path& level_dat)> read_level_dat;
    // [[x, z], ...] of the world's database when it is the open one, the error of its failed
    // open, else [].
    std::function<Result<nlohmann::ordered_json>(const std::string& world_dir, const std::string& dimension)>
        list_regions;
    // The block query of the open database, null, or the error of a read that failed; with a
    // cave window, the floor it shows (world/cave_window.h).
    std::function<Result<nlohmann::ordered_json>(const std::string& world_dir, const std::string& dimension,
                                                 bool hide_water, std::optional<CaveWindow> cave,
                                                 std::int32_t block_x, std::int32_t block_z)>
        block_at;
};
const BedrockBranches& bedrock_not_available();

// The world summary of a level.dat of either edition (Bedrock through the
// branch), as read_level_dat and the world watch's "seed:changed" use it.
Result<LevelInfo> read_world_summary(const std::string& level_dat_path,
                                     const BedrockBranches& bedrock = bedrock_not_available());

// "The folder FOLDER holds worlds, not a world: open one of the folders inside it"
std::string folder_of_worlds_text(const std::string& folder);

// Why a Java level.dat that is not there cannot be read, when its folder says more than the
// reader's "No such file": for nothing at FOLDER/level.dat in a folder that is no world (not
// even while the game saves it), folder_of_worlds_text when some folder inside it holds a
// level.dat (a saves folder), else the words of world_folder_error (common/world_path.h), e.g.
// "The folder FOLDER is not a Java world: it holds no level.dat". None otherwise (a file of
// another name, a folder that is gone or is a file: the reader says those).
std::optional<std::string> missing_level_dat_text(const std::filesystem::path& level_dat);

// read_level_dat: the LevelInfo JSON, or the reader's error text (missing_level_dat_text for a
// level.dat that is not there).
Result<nlohmann::ordered_json> read_level_dat_command(const std::string& path,
                                                      const BedrockBranches& bedrock = bedrock_not_available());

// The text after "--level-dat=" of the first process argument (the program's
// own path included) that begins with it; none without such an argument.
std::optional<std::string> find_level_dat_argument(const std::vector<std::string>& args);

// get_auto_load_data: `level_dat_arg` is the text after "--level-dat=" of the
// first such process argument (none without one). null without a path (no
// argument, or nothing after "="), [path as given (invalid UTF-8 replaced),
// LevelInfo] when it reads, else the reader's error, so that a world named on
// the command line that cannot be opened is reported instead of ignored. A level.dat whose
// folder is gone answers "The world folder FOLDER no longer exists", as read_level_dat does.
Result<nlohmann::ordered_json> get_auto_load_data_command(const std::optional<std::string>& level_dat_arg,
                                                  const BedrockBranches& bedrock = bedrock_not_available());

// list_regions: [[x, z], ...]; for Bedrock the error of the world's failed database open.
Result<nlohmann::ordered_json> list_regions_command(const std::string& world_dir, const std::string& edition,
                                                    const std::string& dimension,
                                                    const BedrockBranches& bedrock = bedrock_not_available());

// get_inhabited_times: flat array of integers (-1: chunk not read).
nlohmann::ordered_json get_inhabited_times_command(const std::string& world_dir, const std::string& dimension,
                                                   std::int32_t cx0, std::int32_t cz0, std::int32_t cx1,
                                                   std::int32_t cz1);

// get_local_difficulties: flat array of numbers (-1: chunk not read).
nlohmann::ordered_json get_local_difficulties_command(const std::string& world_dir, const std::string& dimension,
                                                      std::int32_t cx0, std::int32_t cz0, std::int32_t cx1,
                                                      std::int32_t cz1, std::int32_t game_difficulty,
                                                      std::int64_t world_time);

// get_block_at: null or {"blockName", "inhabitedTime", ...}; a Bedrock world whose database
// cannot be read answers the branch's error.
Result<nlohmann::ordered_json> get_block_at_command(const std::string& world_dir, const std::string& edition,
                                                    const std::string& dimension, bool hide_water,
                                                    std::optional<std::int32_t> cave_y, std::int32_t cave_scan_low,
                                                    std::int32_t cave_scan_high, std::int32_t block_x,
                                                    std::int32_t block_z,
                                                    std::optional<std::int32_t> game_difficulty,
                                                    std::optional<std::int64_t> world_time,
                                                    const BedrockBranches& bedrock = bedrock_not_available());

// list_chunk_tickets: [{"chunkX", "chunkZ", "ticketType", "level"}].
nlohmann::ordered_json list_chunk_tickets_command(const std::string& world_dir, const std::string& edition,
                                                  const std::string& dimension);

}  // namespace qm
