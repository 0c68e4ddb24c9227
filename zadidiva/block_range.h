// The block range the library works in. Everything it builds around one
// position (structure pieces, carver tunnels and the chunks they start in,
// chunk neighbourhoods, sample grids) stays within a few thousand blocks of
// that position, so positions within +-2^30 blocks keep every coordinate the
// library derives from them within 32 bits. Entry points that walk chunks or
// blocks around a given position refuse positions outside this range instead
// of letting their coordinates wrap. (The biome fills refuse coordinates past
// the same limit, ZD_MAX_COORDINATE.)
// Plain constants and pure functions; safe from any thread.
#pragma once

#include <cstdint>

enum : int64_t {
    ZD_BLOCK_LIMIT = int64_t(1) << 30,
};

// True when block coordinate b lies in [-ZD_BLOCK_LIMIT, ZD_BLOCK_LIMIT].
inline bool zdBlockInRange(int64_t b) { return b >= -ZD_BLOCK_LIMIT && b <= ZD_BLOCK_LIMIT; }

// True when every block of the chunks c - margin .. c + margin lies in range.
inline bool zdChunksInRange(int64_t c, int64_t margin) {
    return zdBlockInRange((c - margin) * 16) && zdBlockInRange((c + margin) * 16 + 15);
}
