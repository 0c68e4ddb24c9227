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
#include <vector>

#include "seedmap/carved_columns.h"

namespace qm {

class SharedGenerator;

// The most int32 values one answer may hold (type, x, y, z per position); a
// request that would place more answers nothing.
inline constexpr int64_t kMaxOreFeatureValues = int64_t(1) << 26;

// The types to place: those of `requested` that exist in the version, each
// once, in the order first asked. Anything else (repeats, numbers outside the
// catalogue, types absent in the version) is dropped, so a list never holds
// more than the version's types.
std::vector<int32_t> ore_types_to_place(const std::vector<int32_t>& requested, int32_t version);

// Flat records type, x, y, z: grouped by type in request order, then by chunk x,
// chunk z, then placement order. Empty for an empty list or a reversed
// rectangle. No answer for a rectangle above kMaxAreaChunks, an answer above
// kMaxOreFeatureValues, a cancelled request or exhausted memory.
std::optional<std::vector<int32_t>> ore_feature_positions(const SharedGenerator& g,
                                                          const std::vector<int32_t>& oreTypes, int32_t cx0,
                                                          int32_t cz0, int32_t cx1, int32_t cz1,
                                                          const CancelCheck& cancelled = {});

}  // namespace qm
