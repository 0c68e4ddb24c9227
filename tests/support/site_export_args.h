// The arguments of a small site export for command tests: one overworld, no tile layers beyond
// the surface, no loot, seed 1 as a 1.18.1 world.
#pragma once

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

namespace qm::test {

// Builds a fixed parameter object in which only the world folder and the output folder vary, so
// two calls with the same paths give equal objects.
inline nlohmann::json small_site_params(const std::string& world_dir, const std::filesystem::path& out) {
    using nlohmann::json;
    // Surface tiles only: every include flag is false, rollLootFor is empty and dimensions holds
    // only the overworld. The seed travels as seedLow 1 and seedHigh 0, markerGroups is sent as
    // JSON null rather than left out, and the border is 100 wide around 0,0.
    return json{{"worldDir", world_dir},
                {"edition", "java"},
                {"outputDir", out.string()},
                {"seedLow", 1},
                {"seedHigh", 0},
                {"mcVersion", 22},
                {"worldFlags", 0},
                {"levelName", "W"},
                {"dataVersion", 2865},
                {"versionName", "1.18.1"},
                {"worldType", "default"},
                {"difficulty", 2},
                {"worldTime", 0},
                {"borderCenterX", 0.0},
                {"borderCenterZ", 0.0},
                {"borderSize", 100.0},
                {"gameRules", json::object()},
                {"dimensions", json::array({"overworld"})},
                {"includeBiomeTiles", false},
                {"includeUndergroundTiles", false},
                {"includeChunkTiles", false},
                {"includeChunkHideWaterTiles", false},
                {"caveRangePresets", json::object()},
                {"includeOreVeins", false},
                {"includeCarvers", false},
                {"includeLocalDifficulty", false},
                {"rollLootFor", json::array()},
                {"defaultSettings", json::object()},
                {"markerGroups", nullptr}};
}

}  // namespace qm::test
