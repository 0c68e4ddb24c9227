// Test-only reader of chunks in the sections layout ("1.18" and later): the
// biome palette of every 4x4x4 section cell and the WORLD_SURFACE heightmap,
// read through the program's own region and NBT readers.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct SectionBiomes {
    int32_t y = 0;
    std::array<std::string, 64> names;  // index (y * 4 + z) * 4 + x, without "minecraft:"
};

struct SectionChunk {
    int32_t x = 0, z = 0;
    std::string status;
    std::vector<SectionBiomes> sections;
    std::vector<int32_t> worldSurface;  // 256 heights (top block + 1) in x + 16 z order, or empty
    std::vector<int32_t> oceanFloor;    // the same for OCEAN_FLOOR
};

// Every chunk of the region files of a folder. Fails the current test
// (ADD_FAILURE) on unreadable data.
std::vector<SectionChunk> readSectionChunks(const std::string& folder);
