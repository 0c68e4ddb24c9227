// Pixel assembly: turns the chunk rasters of a tile into its 128 x 128 RGBA image, block by
// block at one block per pixel or less, by averaging samples above that, with height shading
// against the row to the north.
// Pure functions; safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <span>
#include <vector>

#include "render/chunk_sampling.h"
#include "render/tile_grid.h"

namespace qm {

// The rasters of a region that carry pixels, by chunk. Not thread-safe (it keeps its last answer).
class RasterIndex {
public:
    explicit RasterIndex(std::span<const ChunkRaster> rasters) {
        map_.reserve(rasters.size());
        for (const ChunkRaster& r : rasters) {
            if (r.present()) map_.emplace(key(r.cx, r.cz), r.pixels->data());
        }
    }
    bool empty() const { return map_.empty(); }
    // Neighbouring pixels mostly fall in the same chunk: the last answer is kept.
    const uint8_t* find(int32_t cx, int32_t cz) const {
        const uint64_t k = key(cx, cz);
        if (has_last_ && k == last_key_) return last_;
        auto it = map_.find(k);
        last_ = it == map_.end() ? nullptr : it->second;
        last_key_ = k;
        has_last_ = true;
        return last_;
    }

private:
    static uint64_t key(int32_t x, int32_t z) {
        return (uint64_t{static_cast<uint32_t>(x)} << 32) | static_cast<uint32_t>(z);
    }
    std::unordered_map<uint64_t, const uint8_t*> map_;
    mutable uint64_t last_key_ = 0;
    mutable const uint8_t* last_ = nullptr;
    mutable bool has_last_ = false;
};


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
