// Block, chunk and region coordinate arithmetic (floor division and the
// non-negative remainder), in 64 bits.
// Pure arithmetic; safe to call from any thread.
#pragma once

#include <cstdint>

namespace qm {

// Floor division and the non-negative remainder used for block, chunk and
// region coordinates.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}
constexpr std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

}  // namespace qm
