/*
 * Parses an optional sign and decimal digits into a signed 32-bit integer, summing in 64 bits and
 * checking the range only once the sign is applied.
 */
#include "common/decimal.h"

#include <limits>

namespace qm {

std::optional<std::int32_t> parse_decimal_i32(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    std::int64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
        // Stops on long digit runs before the 64-bit sum can overflow. "-2147483648" passes here
        // (2147483648 is below 2^32), is negated, and fits the range; "+2147483648" passes here
        // but fails the range check below.
        if (v > (std::int64_t{1} << 32)) return std::nullopt;
    }
    if (negative) v = -v;
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return static_cast<std::int32_t>(v);
}

}  // namespace qm
