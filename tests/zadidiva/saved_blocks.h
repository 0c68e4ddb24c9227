// Test-only finder of named blocks in the game's saved chunks, for both chunk
// layouts (the "Level" compound up to 1.17, top-level sections from 1.18) and
// both packings of the block-state longs. Reads through the program's own
// region and NBT readers.
#pragma once

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct SavedBlock {
    int32_t x, y, z;
    int32_t name;  // index into the names asked for
};

struct SavedBlocks {
    std::vector<SavedBlock> blocks;            // only in fully generated chunks
    std::set<std::pair<int32_t, int32_t>> fullChunks;  // (chunk x, chunk z)
};

// Every block whose name (with "minecraft:") is one of names, in the fully
// generated chunks of the region files of folder. Fails the current test
// (ADD_FAILURE) on unreadable data.
SavedBlocks findSavedBlocks(const std::string& folder, const std::vector<std::string>& names);
