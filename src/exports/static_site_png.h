// Square RGBA tile images of the exported site: encoding pixels to PNG bytes and loading a tile
// file back into pixels.
// Pure functions over their inputs (loading reads one file); safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/dir_handle.h"
#include "common/result.h"

namespace qm {

// 8-bit RGBA, not interlaced, without ancillary chunks, with the tile cache's compression
// settings. `rgba` must hold edge x edge x 4 bytes; otherwise, or when the encoder fails, the
// error text says why.
Result<std::vector<uint8_t>> encode_png(std::span<const uint8_t> rgba, uint32_t edge);

struct LoadedTile {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba;  // height rows of width x 4 bytes
};

// The pixels of a PNG file that is 8-bit RGBA (colour type 6, depth 8); none for a file that
// cannot be read, is no valid PNG, or holds another pixel format.
std::optional<LoadedTile> load_png_tile(const std::filesystem::path& path);
// The same for the file `name` in the open folder `folder`; a link there is not followed.
std::optional<LoadedTile> load_png_tile_in(const DirHandle& folder, const std::string& name);

}  // namespace qm
