// Slime chunks: whether a chunk is a slime chunk follows from the seed and its coordinates.
//
// Pure functions: no state, nothing owned, safe on any thread at any time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

bool slime_chunk_test(uint64_t seed, int32_t cx, int32_t cz);

// The test for every chunk of the inclusive rectangle, rows along z, x fastest.
// An empty or reversed rectangle, or one of more than kMaxSlimeGridChunks chunks, gives an
// empty list; the command refuses the latter with slime_grid_cap_error. The cap is 16 times
// the page's largest request (one 256-pixel tile at 64 blocks per pixel: 1024 x 1024 chunks).
inline constexpr int64_t kMaxSlimeGridChunks = 16'777'216;
std::vector<bool> slime_chunk_grid(int32_t seed_low, int32_t seed_high, int32_t cx0, int32_t cz0, int32_t cx1,
                                   int32_t cz1);

// Why a slime grid is refused: more than kMaxSlimeGridChunks chunks. At the cap the answer text
// ("false," at most per chunk) is 96 MiB, within what the transports hold for one answer.
std::optional<std::string> slime_grid_cap_error(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1);
// What a slime grid holds while its answer is built: the flags and their text (0 for a grid
// that is empty or refused).
uint64_t slime_grid_cost_bytes(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1);

}  // namespace qm
