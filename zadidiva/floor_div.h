// Integer division rounded toward negative infinity (and its ceiling
// partner), the way positions fall into cells, chunks and regions on both
// sides of 0; the language's own division rounds toward 0. Internal to the
// library.
// Pure functions; safe from any thread.
#pragma once

#include <cstdint>

// floor(a / b), b nonzero.
constexpr int64_t floorDiv(int64_t a, int64_t b) {
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// ceil(a / b), b nonzero.
constexpr int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }
