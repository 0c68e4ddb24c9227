// Chunk columns straight from a chunk's NBT bytes: the parts the column
// choice reads (status, data version, heightmaps, yPos, the sections' Y,
// block states and biomes, and under "Level" the older sections with their
// palettes or numeric ids and the chunk-wide biomes) are read in place;
// everything else is walked under the tree decoder's checks without being
// stored. This is what the map tiles use: no tree is built and no array is
// copied.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <span>

#include "common/result.h"
#include "world/chunk_columns.h"

namespace qm {

// Writes the chunk's 256 columns into `out` and answers true, or answers
// false when the chunk has no columns. Fails exactly when parse_nbt fails on
// the same bytes (except near the node budget, which the scan also charges for
// its larger per-section records); otherwise the columns equal those parse_chunk_columns
// chooses from parse_nbt's tree, and the same format warnings are reported.
// The views in `out` point into `nbt` and into `names`, which keeps the few
// names that needed converting to UTF-8; both must outlive their use.
Result<bool> scan_chunk_columns(std::span<const std::uint8_t> nbt, const ColumnOptions& options,
                                std::span<ColumnView, 256> out, std::deque<std::string>& names,
                                std::size_t max_values = kNbtMaxValues);

}  // namespace qm
