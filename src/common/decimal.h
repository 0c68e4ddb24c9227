// Decimal numbers in names and settings texts.
// Pure functions; safe to call from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm {

// An optional sign followed by decimal digits, within the signed 32-bit range;
// nothing else (no spaces, no empty digits).
std::optional<std::int32_t> parse_decimal_i32(std::string_view text);

}  // namespace qm
