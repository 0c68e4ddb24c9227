// Test-only reader of the saved biomes in the game's region files: just
// enough of the region format and NBT to pull xPos, zPos, Status and the
// Biomes array out of old-format chunks. Not a general NBT reader.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SavedChunk {
    int32_t x = 0, z = 0;
    std::string status;
    std::vector<int32_t> biomes;
    std::vector<int64_t> oceanFloor;  // Heightmaps.OCEAN_FLOOR, packed 9-bit heights
};

// Height (top solid block + 1) of column (x, z) of the chunk's packed OCEAN_FLOOR map;
// -1 when the map is missing. Values span longs before 1.16 (spanning = true).
int32_t oceanFloorAt(const SavedChunk& c, int x, int z, bool spanning);

// Reads every chunk of one region file that has a Level compound with a Biomes
// array. Fails the current test (ADD_FAILURE) on unreadable data.
std::vector<SavedChunk> readRegionBiomes(const std::string& path);

// Reads all "r.X.Z.mca" files of a folder.
std::vector<SavedChunk> readFolderBiomes(const std::string& folder);

// "full" with or without the "minecraft:" prefix.
bool isFullChunk(const SavedChunk& c);
