// Test-only reader of the structure starts that the game saved in a world's
// region files ("Level"/"Structures"/"Starts" before 1.18, "structures"/"starts"
// from 1.18 on): the game's own record of where each structure began.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SavedStart {
    std::string id;  // without the "minecraft:" prefix, lower case
    int32_t chunkX = 0, chunkZ = 0;
    int32_t box[6] = {0, 0, 0, 0, 0, 0};  // min x, y, z, max x, y, z (blocks)
};

// Every start (id other than "INVALID") of all "r.X.Z.mca" files of a folder.
std::vector<SavedStart> readSavedStarts(const std::string& regionFolder);
