// A world seed from the two 32-bit halves it travels in across the command channel.
// Pure function; safe to call from any thread.
#pragma once

#include <cstdint>

namespace qm {

// (high << 32) | (low as unsigned 32 bits), as a signed 64-bit seed.
constexpr std::int64_t seed_from_halves(std::int32_t low, std::int32_t high) {
    const std::uint64_t bits =
        (static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32) | static_cast<std::uint32_t>(low);
    return static_cast<std::int64_t>(bits);
}

}  // namespace qm
