// The two editions of a world and the one rule that tells them apart: a world is a Bedrock
// world when the file "CURRENT" exists in its "db" folder. Everything that needs a world's
// edition (the world summary, the saved-worlds list, the world watch) asks is_bedrock_world.
// Free functions without shared state; safe to call from any thread.
#pragma once

#include <filesystem>

namespace qm {

enum class Edition { Java, Bedrock };

// Whether <world_dir>/db/CURRENT exists (following links).
bool is_bedrock_world(const std::filesystem::path& world_dir);

}  // namespace qm
