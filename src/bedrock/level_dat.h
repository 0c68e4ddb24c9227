// The Bedrock level.dat reader: an 8-byte header (format version, NBT length) and one
// little-endian NBT root compound, read into the world summary.
// Free functions without shared state; safe to call from any thread.
#pragma once

#include <filesystem>

#include "world/level_info.h"
#include "common/result.h"

namespace qm {

// Reads the whole file. Errors: "level.dat has no parent", "Cannot read level.dat: ...",
// "Bedrock level.dat too short", "Expected root TAG_Compound (10), got N",
// "Missing RandomSeed in Bedrock level.dat", or the NBT reader's text.
Result<LevelInfo> read_bedrock_level_dat(const std::filesystem::path& level_dat);

// The same from the file's bytes; `world_dir` becomes the summary's worldDir.
Result<LevelInfo> parse_bedrock_level_dat(std::string_view bytes, const std::string& world_dir);

}  // namespace qm
