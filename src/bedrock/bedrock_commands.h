// The Bedrock side of the world-information commands, as plain functions over the
// BedrockDbCache: reading a Bedrock level.dat (which opens the world's database), the region
// list of the open database, and the block seen from above at a position.
//
// They own nothing beyond the call; each takes its own reference to the open database through
// the cache, so they may run on several threads at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "bedrock/db_cache.h"
#include "world/level_info.h"
#include "world/world_commands.h"
#include "common/json.h"
#include "common/result.h"

namespace qm {

// read_level_dat / get_auto_load_data for a Bedrock world: the summary, or the reader's error
// text. The world's database is opened into the cache (or the open one reused); a database
// that cannot be opened answers the open's error ("LevelDB open failed: ...").
Result<LevelInfo> bedrock_read_level_dat_command(const std::filesystem::path& level_dat, BedrockDbCache& cache);

// list_regions for a Bedrock world: [[x, z], ...] of its database (opened when it is not
// open), answered from the chunk index. A database part of which could not be read (damage:
// BedrockDb::damage) answers {"regions": [[x, z], ...], "unreadable": {"message", "tables",
// "ofTables", "missingTables", "logs"}}: the regions of what could be read, the notice for the
// page, and the counts of the Damage record. A database that cannot be opened answers the
// open's error.
Result<Json> bedrock_list_regions_command(BedrockDbCache& cache, const std::string& world_dir,
                                          const std::string& dimension);

// get_block_at for a Bedrock world, from its database (opened when it is not open):
// {"blockName", "inhabitedTime": null[, "blockY"]}; the open's error when the database cannot
// be opened, or the error of a read that failed because the world's files changed under it
// (BedrockDb::read_error). A damaged sub-chunk reads as absent.
Result<Json> bedrock_block_at_command(BedrockDbCache& cache, const std::string& world_dir,
                                      const std::string& dimension, bool hide_water, std::optional<CaveWindow> cave,
                                      int32_t block_x, int32_t block_z);

// The Bedrock side of the world module's edition-neutral functions (read_world_summary,
// list_regions_command, get_block_at_command), answered from the database open in `cache`;
// reading a level.dat opens the world's database. `cache` must outlive the answer.
BedrockBranches bedrock_branches(BedrockDbCache& cache);
// The same for readers that only read level.dat and never open or touch a database (the world
// watch): region lists and blocks answer as if no database were open.
BedrockBranches bedrock_level_file_branches();

// The answer object for one position of an open database, or the error of a read that failed
// over changed files.
Result<Json> block_at_bedrock(const BedrockDb& db, const std::string& dimension, bool hide_water,
                              std::optional<CaveWindow> cave, int32_t block_x, int32_t block_z);

}  // namespace qm
