// Per-column counts of the blocks that caves and canyons carve, and of the
// copper and iron vein blocks, over a rectangle of chunks of one generator.
// Ownership: the generator is read only; the answers are new vectors owned by
// the caller.
// Thread-safety: the functions keep no state; several may read one generator
// at once as long as nobody changes it meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

struct BiomeGenerator;

namespace qm {

// The largest rectangle one area request may cover.
inline constexpr int64_t kMaxAreaChunks = 65'536;

// Asked between chunks; true ends the request with no answer.
using CancelCheck = std::function<bool()>;

// w, h, then per chunk (rows along z, x fastest) 256 carved counts, column
// lz * 16 + lx. No answer for a reversed or empty rectangle, one above
// kMaxAreaChunks, one whose carvers would reach (8 chunks around it) past the
// library's working block range, a cancelled request or exhausted memory.
// Versions and dimensions without carvers give zero counts.
std::optional<std::vector<int32_t>> carved_columns(const BiomeGenerator& g, int32_t cx0, int32_t cz0, int32_t cx1,
                                                   int32_t cz1, const CancelCheck& cancelled = {});

// w, h, then per chunk (rows along z, x fastest) and column (lz outer, lx
// inner) two counts: vein blocks at y 0..50 and at y -60..-1 (fillers
// included). Versions before 1.18 give zero counts. Same refusals as above,
// the range applying to the rectangle's own blocks.
std::optional<std::vector<int32_t>> ore_vein_columns(const BiomeGenerator& g, int32_t cx0, int32_t cz0, int32_t cx1,
                                                     int32_t cz1, const CancelCheck& cancelled = {});

}  // namespace qm
