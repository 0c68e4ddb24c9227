// Pixel assembly: turns the chunk rasters of a tile into its 128 x 128 RGBA image, block by
// block at one block per pixel or less, by averaging samples above that, with height shading
// against the row to the north.
// Pure functions; safe to call from any thread.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "render/chunk_sampling.h"
#include "render/tile_grid.h"

namespace qm {

// The tile's RGBA pixels (65,536 bytes, rows north to south), or none when no raster is present.
std::optional<std::vector<uint8_t>> assemble_tile_pixels(const TileGeometry& geometry,
                                                         std::span<const ChunkRaster> rasters);

// The chunks of a rectangle in sampling order: chunk x outer, chunk z inner.
std::vector<ChunkPos> tile_chunk_list(const ChunkRect& chunks);

// The chunks a tile's pixels read, in the same order: every chunk of the tile's rectangle down
// to zoom -2; below that the pixels sample fewer chunks than the rectangle holds (a zoom -10
// tile spans 131,072 chunks a side but reads at most 512), and only those are listed.
std::vector<ChunkPos> tile_sampled_chunks(const TileGeometry& geometry);

}  // namespace qm
