// The page's underground requests over a generator slot: carved columns, ore
// vein columns and the ore vein summary of one column, and ore deposits. Each
// area request is cancellable by its request id: it answers the empty list at
// once when its id was cancelled before it started, and stops between chunks
// when the id is cancelled while it runs. Every request answers the empty list
// when the slot does not hold the key, the rectangle exceeds kMaxAreaChunks or
// is empty, or the work fails; the commands refuse a rectangle above the cap
// with area_cap_error before they start a job.
// Ownership: plain values in and out; nothing is kept between calls.
// Thread-safety: each call checks the slot once (under GeneratorLock, briefly)
// and then works on its own reference to the generator with its own scratch
// state, so any number of calls run at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "seedmap/generator_bridge.h"

namespace qm {

// w, h, then 256 carved counts per chunk (see carved_columns), or [].
std::vector<int32_t> carved_columns_job(int32_t slot, const GeneratorKey& key, int32_t cx0, int32_t cz0,
                                        int32_t cx1, int32_t cz1, uint64_t reqId);
// w, h, then two vein counts per column (see ore_vein_columns), or [].
std::vector<int32_t> ore_vein_columns_job(int32_t slot, const GeneratorKey& key, int32_t cx0, int32_t cz0,
                                          int32_t cx1, int32_t cz1, uint64_t reqId);
// Copper count, lowest and highest y, iron count, lowest and highest y of block
// column (bx, bz); INT32_MIN stands for no y. [] when the slot does not hold the key.
std::vector<int32_t> ore_vein_column_at_job(int32_t slot, const GeneratorKey& key, int32_t bx, int32_t bz);
// type, x, y, z per position (see ore_feature_positions), or []; an answer
// refused for passing its cap leaves the text that names the cap in `refused`.
std::vector<int32_t> ore_features_job(int32_t slot, const GeneratorKey& key, const std::vector<int32_t>& oreTypes,
                                      int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1, uint64_t reqId,
                                      std::string* refused = nullptr);

// Why an area request is refused before any work: a rectangle of more than
// kMaxAreaChunks chunks (reversed rectangles are no refusal: they answer []).
std::optional<std::string> area_cap_error(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1);

// What a carved-columns or ore-vein request holds while its answer is built: its numbers and their
// text (0 for a rectangle that is empty or refused). At kMaxAreaChunks chunks the texts stay
// within what the transports hold for one answer: carved counts (at most 3 digits and a comma)
// 64 MiB, vein counts (at most 2 digits and a comma) 96 MiB.
uint64_t carved_columns_cost_bytes(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1);
uint64_t ore_vein_columns_cost_bytes(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1);

}  // namespace qm
