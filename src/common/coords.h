// Small coordinate records shared across modules.
// Plain records; no shared state.
#pragma once

#include <cstdint>
#include <utility>

namespace qm {

// A region (or chunk) position as the page sends it: [x, z].
using RegionPair = std::pair<int32_t, int32_t>;

// A block position sampled along a line: {x, z}.
struct SamplePoint {
    int32_t x = 0;
    int32_t z = 0;
};

}  // namespace qm
