// Ore deposits over a rectangle of chunks of one generator: every block
// position that the requested ore features place, as (type, x, y, z) records.
// Ancient debris from 1.18 on drops positions that touch open space in the
// nether terrain, as the game discards such blocks.
// Ownership: the generator is read only; the answer is a new vector owned by
// the caller.
// Thread-safety: keeps no state; any number of calls may read one generator at
// once as long as nobody changes it meanwhile (its surface noise is built once
// under its own guard).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "seedmap/carved_columns.h"

namespace qm {

class SharedGenerator;

// The most int32 values one answer may hold (type, x, y, z per position): 16
// times what the page asks for at most (every ore kind over the 32 x 32 chunks
// of one tile, about 1.8 million values), and small enough that the answer's
// list and its JSON text stay within a few hundred MB. A request that would
// place more is refused with a text that names the cap.
inline constexpr int64_t kMaxOreFeatureValues = int64_t(1) << 24;

// The chunks whose deposits the library places, along x and z alike: a chunk
// nearer the edge of the int32 block range would reach past it. A rectangle
// that leaves this range is refused with a text that says so.
inline constexpr int32_t kFirstOreChunk = -134217724;
inline constexpr int32_t kLastOreChunk = 134217723;

// The types to place: those of `requested` that exist in the version, each
// once, in the order first asked. Anything else (repeats, numbers outside the
// catalogue, types absent in the version) is dropped, so a list never holds
// more than the version's types.
std::vector<int32_t> ore_types_to_place(const std::vector<int32_t>& requested, int32_t version);

// Flat records type, x, y, z: grouped by type in request order, then by chunk x,
// chunk z, then placement order. Empty for an empty list or a reversed
// rectangle. No answer for a rectangle above kMaxAreaChunks, one that leaves
// kFirstOreChunk .. kLastOreChunk, an answer above kMaxOreFeatureValues, a
// cancelled request or exhausted memory; for the rectangle past the edge and
// the answer above its cap `refused` (when given) receives a text that says why.
// Before the work, a large request places each type in the rectangle's corner
// chunks and is refused at once when that sample puts the answer above the cap;
// one that passes the sample but grows past the cap anyway stops there.
std::optional<std::vector<int32_t>> ore_feature_positions(const SharedGenerator& g,
                                                          const std::vector<int32_t>& oreTypes, int32_t cx0,
                                                          int32_t cz0, int32_t cx1, int32_t cz1,
                                                          const CancelCheck& cancelled = {},
                                                          std::string* refused = nullptr);

// The text of an answer refused for passing kMaxOreFeatureValues; `estimate` is
// the sampled number of values, or 0 when the answer grew past the cap.
std::string ore_feature_cap_text(int64_t estimate);

// The text of a rectangle refused for leaving kFirstOreChunk .. kLastOreChunk.
std::string ore_feature_edge_text(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1);

}  // namespace qm
