// libFuzzer target: chunk column parsing of a decoded chunk of any layout the
// game has saved (the seed corpus holds chunks of numeric ids, of palettes
// crossing words and of the current sections), with viewing
// options taken from the input's last bytes. The map's in-place chunk scan
// must fail exactly when the tree decode fails and give the same columns.
#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <cstdlib>
#include <cstring>
#include <span>

#include "world/chunk_columns.h"
#include "world/chunk_scan.h"
#include "world/nbt.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qm::ColumnOptions opt;
    if (size >= 13) {
        const std::uint8_t* tail = data + size - 13;
        opt.hide_water = tail[0] & 1;
        opt.cave_view = tail[0] & 2;
        std::memcpy(&opt.cave_y, tail + 1, 4);
        std::memcpy(&opt.cave_scan_low, tail + 5, 4);
        std::memcpy(&opt.cave_scan_high, tail + 9, 4);
        if (tail[0] & 4) {
            // Mostly keep the page's ranges so floors are actually found.
            opt.cave_y = static_cast<std::int8_t>(tail[1]);
            opt.cave_scan_low = -40;
            opt.cave_scan_high = 40;
        }
    }
    const std::span<const std::uint8_t> bytes(data, size);
    auto root = qm::parse_nbt(bytes);
    std::array<qm::ColumnView, 256> views;
    std::deque<std::string> names;
    auto part = qm::scan_chunk_columns(bytes, opt, views, names);
    if (root.ok() != part.ok()) std::abort();
    if (!root) return 0;
    const auto cols = qm::parse_chunk_columns(root.value(), opt);
    if (!cols.empty() && cols.size() != 256) std::abort();
    for (const auto& c : cols)
        if (c.block.empty() && c.y != 0) std::abort();
    if (part.value() != !cols.empty()) std::abort();
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (views[i].block != cols[i].block || views[i].y != cols[i].y || views[i].biome != cols[i].biome) std::abort();
    return 0;
}
