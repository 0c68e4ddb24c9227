/*
 * Decides whether chunks are slime chunks from the world seed and chunk coordinates. Each chunk's
 * state is the seed plus an x term and a z term, with 32-bit wrapping where the game wraps; it is
 * scrambled once, and the chunk is a slime chunk when the drawn number is divisible by 10. The
 * grid reuses one z term per row. The cap check and the cost estimate share the rectangle sizing.
 */
#include "seedmap/slime.h"

#include <cstddef>

#include "common/seed.h"

namespace qm {

namespace {

// 32-bit wrapping product, sign-extended to 64 bits.
uint64_t wrap32(int32_t a, int32_t b) {
    uint32_t p = static_cast<uint32_t>(a) * static_cast<uint32_t>(b);
    return static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(p)));
}

uint64_t x_terms(int32_t cx) {
    int32_t square = static_cast<int32_t>(wrap32(cx, cx));
    // The square wraps to 32 bits before being multiplied, and that product wraps again.
    return wrap32(square, 4987142) + wrap32(cx, 5947611);
}

uint64_t z_terms(int32_t cz) {
    // Unlike x, the z square's product is taken in 64 bits after sign extension.
    return wrap32(cz, cz) * 4392871u + wrap32(cz, 389711);
}

bool draw(uint64_t s) {
    s ^= 0x5E434E432ull;
    s = s * 0x5DEECE66Dull + 11u;
    // Keeps bits 17 through 47 of the state, so carries above bit 47 from the 64-bit product never
    // matter.
    uint32_t r = static_cast<uint32_t>(s >> 17) & 0x7FFFFFFFu;
    return r % 10u == 0;
}

}  // namespace

bool slime_chunk_test(uint64_t seed, int32_t cx, int32_t cz) { return draw(seed + x_terms(cx) + z_terms(cz)); }

std::vector<bool> slime_chunk_grid(int32_t seed_low, int32_t seed_high, int32_t cx0, int32_t cz0, int32_t cx1,
                                   int32_t cz1) {
    // Taken in 64 bits: a span of the whole int32 range is 2^32 chunks, which fits.
    const int64_t nx = int64_t{cx1} - cx0 + 1;
    const int64_t nz = int64_t{cz1} - cz0 + 1;
    // Each side is capped before the product, which keeps the product within 2^48 and free of
    // overflow.
    if (nx <= 0 || nz <= 0 || nx > kMaxSlimeGridChunks || nz > kMaxSlimeGridChunks ||
        nx * nz > kMaxSlimeGridChunks) {
        return {};
    }
    const uint64_t seed = static_cast<uint64_t>(seed_from_halves(seed_low, seed_high));
    std::vector<bool> out(static_cast<size_t>(nx * nz), false);
    size_t i = 0;
    for (int64_t z = cz0; z <= cz1; ++z) {
        // The addition wraps in 64 bits, so seed + z + x equals slime_chunk_test's seed + x + z.
        const uint64_t row = seed + z_terms(static_cast<int32_t>(z));
        for (int64_t x = cx0; x <= cx1; ++x) out[i++] = draw(row + x_terms(static_cast<int32_t>(x)));
    }
    return out;
}

std::optional<std::string> slime_grid_cap_error(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1) {
    const int64_t nx = int64_t{cx1} - cx0 + 1;
    const int64_t nz = int64_t{cz1} - cz0 + 1;
    if (nx <= 0 || nz <= 0 || (nx <= kMaxSlimeGridChunks && nz <= kMaxSlimeGridChunks && nx * nz <= kMaxSlimeGridChunks)) return std::nullopt;
    return "the rectangle of " + std::to_string(nx) + " x " + std::to_string(nz) + " chunks is more than the cap of " +
           std::to_string(kMaxSlimeGridChunks) + " chunks per request";
}

uint64_t slime_grid_cost_bytes(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1) {
    const int64_t nx = int64_t{cx1} - cx0 + 1;
    const int64_t nz = int64_t{cz1} - cz0 + 1;
    if (nx <= 0 || nz <= 0 || slime_grid_cap_error(cx0, cz0, cx1, cz1)) return 0;
    // About 6 text bytes ("false,") and one bit per flag: 1024 x 1024 chunks cost 6,291,456 +
    // 131,072 bytes.
    return uint64_t(nx * nz) * 6 + uint64_t(nx * nz) / 8;
}

}  // namespace qm
