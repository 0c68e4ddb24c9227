// The cave window as the map asks for it: a centre `caveY` and a scan range of offsets from it
// (`caveScanLow` .. `caveScanHigh`). A Java chunk is searched inside the whole window; a Bedrock
// chunk shows the highest block at or below one limit, the window's top, so that the same window
// shows the same heights in both editions.
// Pure functions; safe from any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace qm {

// The highest block y a Bedrock cave window shows: caveY + caveScanHigh (held within 32 bits);
// none without a cave window.
inline std::optional<std::int32_t> bedrock_cave_limit(std::optional<std::int32_t> cave_y, std::int32_t cave_scan_high) {
    if (!cave_y) return std::nullopt;
    const std::int64_t top = std::int64_t{*cave_y} + cave_scan_high;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(top, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

}  // namespace qm
