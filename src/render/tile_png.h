// Tile images: 128 x 128 RGBA PNGs with text chunks that record what a tile was rendered
// from, and the freshness test that decides whether a cached tile may be served.
// Pure functions; safe to call from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "common/result.h"
#include "render/tile_grid.h"

namespace qm {

inline constexpr int kTilePixels = 128;
inline constexpr size_t kTileRgbaBytes = size_t{kTilePixels} * kTilePixels * 4;

using PngText = std::pair<std::string, std::string>;  // keyword, Latin-1 text

// The current time in whole Unix seconds (0 before 1970), as the "rendered-at" texts hold it.
uint64_t unix_seconds_now();

// Encodes an edge x edge RGBA image (rows north to south, 4 bytes per pixel), 8-bit, not
// interlaced, with uncompressed tEXt chunks (empty texts skipped) placed before the image data
// in the given order, at the tile cache's compression settings. The error says why it failed
// (a wrong byte count, a keyword of no or more than 79 characters, the encoder).
Result<std::vector<uint8_t>> encode_square_png(std::span<const uint8_t> rgba, uint32_t edge,
                                               const std::vector<PngText>& texts = {});

// A 128 x 128 tile with texts. Stops the process with the encoder's error should it fail
// (the program's own tiles never give it cause).
std::vector<uint8_t> encode_png_rgba(std::span<const uint8_t> rgba, const std::vector<PngText>& texts);

// A surface tile: the texts "mca-mtime", "rendered-at" (now), "regions", "chunk-bounds"
// and "block-origin", in that order, then "source-id" (source_id_text) when a source identity
// is given.
std::vector<uint8_t> encode_tile_png(std::span<const uint8_t> rgba, uint64_t mtime, const std::string& regions,
                                     const ChunkRect& chunks, int32_t x0, int32_t z0,
                                     std::optional<uint64_t> source_id = std::nullopt);

// The "source-id" text of a source identity: 16 lower-case hex digits.
std::string source_id_text(uint64_t source_id);

// The tEXt chunks met before the first image data (zTXt and iTXt are left out); none when the
// PNG cannot be read that far (bad signature, damaged or truncated chunk, over 64 MiB).
std::optional<std::vector<PngText>> read_png_texts(std::span<const uint8_t> png);

// Decodes a whole PNG into 8-bit RGBA (for tests and tools): width, height, pixels.
struct DecodedPng {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;
};
std::optional<DecodedPng> decode_png_rgba(std::span<const uint8_t> png);

// "+"? digits, no other character, within 64 bits.
std::optional<uint64_t> parse_unsigned_decimal(std::string_view text);

struct Freshness {
    bool fresh = false;
    uint64_t stored = 0;     // the "mca-mtime" value; meaningful when fresh
    uint64_t source_id = 0;  // the tile's source identity (its "source-id"); set when fresh by that test
};

// The current source time of a chunk rectangle (Unix seconds, 0 = no source).
using SourceTimeFn = std::function<uint64_t(const ChunkRect&)>;

// Whether the bytes end with the IEND chunk, as every whole PNG does.
bool ends_with_iend(std::span<const uint8_t> png);

// Fresh when the file ends with IEND, its first "mca-mtime" text (before the image data) is a
// positive number and the current source time is between 1 and that number. The source time
// is asked for only when the file passed every other check.
Freshness cached_tile_is_fresh(std::span<const uint8_t> png, const ChunkRect& chunks, const SourceTimeFn& source_time);

// What a surface tile is rendered from as it stands now: its source time and the identity of
// its source files (a hash of the region files' identities for Java, of the database folder's
// files for Bedrock; file_identity in world/region_reader.h).
struct TileSource {
    uint64_t mtime = 0;
    uint64_t identity = 0;
};
using TileSourceFn = std::function<TileSource(const ChunkRect&)>;

// The test the renderer serves cached tiles by: the time test above, and the tile's first
// "source-id" text (before the image data) names the identity of the current source files. A
// tile without one (from an older build) is stale, and so is one rendered from other files,
// also when those had the same times (a world folder replaced by a copy that kept them). The
// source is asked for once, only when the file passed every other check. A fresh answer carries
// the current identity, which is the stored one.
Freshness cached_tile_is_fresh(std::span<const uint8_t> png, const ChunkRect& chunks, const TileSourceFn& source);

}  // namespace qm
