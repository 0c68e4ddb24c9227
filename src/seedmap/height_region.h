// Approximate surface heights of a rectangle of 1:4 cells from the generator
// that a slot holds for the caller's key.
//
// Ownership: the heights are returned by value; nothing is kept.
// Thread-safety: any number of calls at once (see generator_bridge.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "seedmap/generator_bridge.h"

namespace qm {

// The w * h heights, row by row along z; none when the slot no longer holds
// the key or the library refused the request.
std::optional<std::vector<float>> height_region_job(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z,
                                                    int32_t w, int32_t h);

// The most cells one height region answers: each height is written in at most 11 characters and
// its comma ("-63.9999962,"), so the answer text stays below 100 MB, within what the transports
// hold for one answer.
inline constexpr int64_t kMaxHeightRegionCells = int64_t(1) << 23;
inline constexpr uint64_t kHeightTextBytesPerCell = 12;

// Why a height region is refused before any work: more than kMaxHeightRegionCells
// cells (a negative size is no refusal: it answers null).
std::optional<std::string> height_region_cap_error(int32_t w, int32_t h);
// What a height region holds while its answer is built: the heights and their text.
uint64_t height_region_cost_bytes(int32_t w, int32_t h);

}  // namespace qm
