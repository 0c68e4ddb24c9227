// The world seed as the page sends it: two 32-bit halves.
//
// Offers one pure helper; no state, safe on any thread.
#pragma once

#include <cstdint>

namespace qm {

// (high << 32) | low, both halves taken as unsigned 32 bits, as a signed 64-bit seed.
constexpr int64_t seed_of_halves(int32_t low, int32_t high) {
    return int64_t((uint64_t(uint32_t(high)) << 32) | uint64_t(uint32_t(low)));
}

}  // namespace qm
