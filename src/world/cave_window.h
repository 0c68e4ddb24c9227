// The cave window as the map asks for it: an anchor `caveY` and a scan range of offsets from it
// (`caveScanLow` .. `caveScanHigh`), and the one rule by which a column is searched in it, shared
// by Java chunks (chunk_columns) and Bedrock chunks (bedrock/chunk_reader) so that the same window
// shows the same floors in both editions: inside the window and below the column's surface, the
// floor nearest the anchor, looked for from the anchor downwards first, then upwards.
// A floor is a block that is not an air kind with an air kind right above it.
// Pure functions; safe from any thread.
#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>

namespace qm {

struct CaveWindow {
    std::int32_t y = 0;           // the anchor (caveY)
    std::int32_t scan_low = -40;  // offsets from the anchor
    std::int32_t scan_high = 40;
};

// The window of a request: none without caveY.
inline std::optional<CaveWindow> cave_window_of(std::optional<std::int32_t> cave_y, std::int32_t scan_low,
                                                std::int32_t scan_high) {
    if (!cave_y) return std::nullopt;
    return CaveWindow{*cave_y, scan_low, scan_high};
}

// The heights one column is searched in: low..high, beginning at start.
struct CaveColumnSpan {
    std::int64_t low = 0;
    std::int64_t high = 0;
    std::int64_t start = 0;
};

// The span of a column whose lowest possible block is at min_y and whose surface (the top block
// seen from above) is at surface_y: the window, cut to the heights from min_y up to just below
// the surface. None when nothing of the window is left (also for a window wholly outside the
// heights the world has).
inline std::optional<CaveColumnSpan> cave_column_span(const CaveWindow& w, std::int64_t min_y,
                                                      std::int64_t surface_y) {
    const std::int64_t low = std::max<std::int64_t>(std::int64_t{w.y} + w.scan_low, min_y);
    const std::int64_t high = std::min<std::int64_t>(surface_y - 1, std::int64_t{w.y} + w.scan_high);
    if (high < low) return std::nullopt;
    return CaveColumnSpan{low, high, std::clamp<std::int64_t>(w.y, low, high)};
}

// The search order inside a span. `find(start, end, step)` looks for the first floor from start
// towards end (step -1 or +1, both ends included) and answers an optional; the first found wins.
template <class Find>
auto find_floor_in_span(const CaveColumnSpan& s, Find&& find) -> decltype(find(s.start, s.low, -1)) {
    auto floor = find(s.start, s.low, -1);
    if (!floor && s.start < s.high) floor = find(s.start + 1, s.high, +1);
    return floor;
}

}  // namespace qm
