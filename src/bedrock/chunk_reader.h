// Bedrock chunk data in the world database: chunk keys, sub-chunk block storages, the highest
// visible block of each column of a chunk, and the regions of a dimension that hold terrain.
//
// Plain functions over an open database handle (see world_db.h), which the caller keeps open
// for the call; they own nothing and may run on several threads at once.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bedrock/chunk_index.h"
#include "common/coords.h"
#include "common/dimension.h"
#include "world/cave_window.h"

namespace qm {

struct WorldDb;

// Dimension numbers of the database: bedrock_dimension_code (common/dimension.h).
// The sub-chunk key tag, kSubChunkTag, comes with chunk_index.h.

// A chunk key: chunk x, chunk z (little-endian i32), the dimension (little-endian i32, left
// out for the overworld), the tag byte, and for sub-chunks (tag 0x2F) the sub-chunk index.
std::vector<uint8_t> bedrock_chunk_key(int32_t chunk_x, int32_t chunk_z, int32_t dimension, uint8_t tag);
std::vector<uint8_t> bedrock_subchunk_key(int32_t chunk_x, int32_t chunk_z, int32_t dimension, int8_t index);

// One block storage of a sub-chunk. Block i (0..4095) is at local x = i >> 8,
// z = (i >> 4) & 15, y = i & 15.
struct SubChunkStorage {
    std::vector<std::string> palette;  // normalised block names
    std::vector<uint8_t> eye_flags;    // per palette entry: 1 when "end_portal_eye_bit" is set
    std::vector<uint32_t> words;       // packed palette indices as stored
    int bits = 0;                      // bits per block, 0..32

    // Palette index of block i (0 with 0 bits).
    uint32_t index_at(int i) const;
    // The block name of block i: "air" when the index is outside the palette.
    const std::string& name_at(int i) const;
};

// Decodes a sub-chunk value (format 1, 8 or 9). Nothing when the value cannot be decoded; an
// empty list for a valid value without storages.
std::optional<std::vector<SubChunkStorage>> decode_subchunk_storage(std::span<const uint8_t> value);

// A stored block name as the map uses it: "minecraft:" dropped, legacy names mapped.
std::string normalize_bedrock_block_name(std::string_view stored);

struct BedrockColumn {
    std::string block_name;  // empty: no block found
    int32_t y = 0;
};

// Per column of the chunk (index z * 16 + x): without a cave window, the highest block that is
// not air (nor water with `hide_water`); with one, the floor the window shows below that surface
// by the rule every cave view shares (world/cave_window.h), or an empty column. Reads sub-chunks
// from the top down, each at most once, and stops once every column is resolved. With `present`
// (the chunk's entry of the database's chunk index) only the sub-chunks it lists are asked for.
// A sub-chunk that cannot be read (a damaged table, not an absent key) stops the search: with
// `error` it is set to LevelDB's text and the columns are incomplete; without, the sub-chunk
// counts as absent.
std::vector<BedrockColumn> read_bedrock_surface_columns(WorldDb* db, int32_t chunk_x, int32_t chunk_z,
                                                        int32_t dimension, bool hide_water,
                                                        std::optional<CaveWindow> cave,
                                                        const BedrockChunkKeys* present = nullptr,
                                                        std::string* error = nullptr);

// The regions (chunk >> 5) of the dimension that hold any sub-chunk, each once, sorted: from
// the database's chunk index (whose failure() tells whether it is complete), or by reading
// every key of the database (a scan cut short by a failed read lists what it saw).
std::vector<RegionPair> list_bedrock_regions(const BedrockChunkIndex& index, int32_t dimension);
std::vector<RegionPair> list_bedrock_regions(WorldDb* db, int32_t dimension);

}  // namespace qm
