// What the Bedrock marker readers need of an open world database: chunk values by chunk key,
// root compounds of a value as Java trees, and the block storages of a sub-chunk. The database
// side fills it in while the BedrockDbCache lock is held; the readers never open, replace or
// close a database.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bedrock/db_cache.h"
#include "world/nbt.h"

namespace qm {

inline constexpr std::uint8_t kBedrockBlockEntityTag = 49;
inline constexpr std::uint8_t kBedrockEntityTag = 50;

// One block storage of a sub-chunk: names and eye flags come from the same palette, entry for
// entry. Block i (0..4095) is at local x = i >> 8, z = (i >> 4) & 15, y = i & 15.
struct BedrockBlockStorage {
    std::vector<std::string> palette;   // block names without "minecraft:"
    std::vector<std::uint8_t> eye_flags;  // per palette entry: 1 when "end_portal_eye_bit" is set
    std::vector<std::uint32_t> words;   // packed palette indices, 32 / bits per word, low bits first
    int bits = 0;                       // 0..32; 0: every block is entry 0
};

struct BedrockMarkerSource {
    // The value under the chunk key (chunk x, chunk z, dimension code, tag byte); none when the
    // key is missing or cannot be read.
    std::function<std::optional<std::vector<std::uint8_t>>(std::int32_t, std::int32_t, std::int32_t, std::uint8_t)>
        chunk_value;
    // The value of one sub-chunk (chunk x, chunk z, dimension code, sub-chunk index).
    std::function<std::optional<std::vector<std::uint8_t>>(std::int32_t, std::int32_t, std::int32_t, std::int8_t)>
        subchunk_value;
    // The root compounds of a value in stored order, converted to Java trees.
    std::function<std::vector<NbtValue>(std::span<const std::uint8_t>)> roots;
    // The block storages of a sub-chunk value; none when it does not decode.
    std::function<std::optional<std::vector<BedrockBlockStorage>>(std::span<const std::uint8_t>)> storages;
};

// "end" -> 2, "nether" -> 1, any other text -> 0.
std::int32_t marker_dimension_code(std::string_view dimension);

// With the cache lock held: the marker source of the open database when it belongs to exactly
// `world_dir` (byte for byte), else none.
std::optional<BedrockMarkerSource> bedrock_marker_source_locked(BedrockDbCache& cache, const std::string& world_dir);

}  // namespace qm
