/*
 * Jumps xoroshiro128++ through 64 precomputed powers of its transition matrix over GF(2), built
 * once and then only read, and derives a chunk's population seed from two odd multipliers drawn
 * from an LCG up to version 21 and from xoroshiro after.
 */
#include "rng.h"

namespace {

// A 128-bit vector over GF(2): word 0 holds the lo state word, word 1 the hi word.
struct Vec128 {
    uint64_t w[2];
};

// Transition matrix stored by columns: column b is the image of basis vector b.
struct Matrix128 {
    Vec128 col[128];
};

// XORs the columns chosen by v's set bits; bit b sits in word b >> 6 at position b & 63, so bit 70
// is word 1, bit 6.
Vec128 applyMatrix(const Matrix128& m, Vec128 v) {
    Vec128 r{{0, 0}};
    for (int b = 0; b < 128; b++) {
        if ((v.w[b >> 6] >> (b & 63)) & 1) {
            r.w[0] ^= m.col[b].w[0];
            r.w[1] ^= m.col[b].w[1];
        }
    }
    return r;
}

struct JumpTable {
    Matrix128 pow[64];  // pow[k] = transition applied 2^k times
    JumpTable() {
        for (int b = 0; b < 128; b++) {
            // Column b is one step from the state holding only bit b; each later power squares the
            // one before.
            XoroshiroRandom x{b < 64 ? (1ULL << b) : 0, b >= 64 ? (1ULL << (b - 64)) : 0};
            xNextLong(&x);
            pow[0].col[b] = Vec128{{x.lo, x.hi}};
        }
        for (int k = 1; k < 64; k++)
            for (int b = 0; b < 128; b++) pow[k].col[b] = applyMatrix(pow[k - 1], pow[k - 1].col[b]);
    }
};

const JumpTable& jumpTable() {
    static const JumpTable* table = new JumpTable();
    return *table;
}

}  // namespace

void xSkip(XoroshiroRandom* x, uint64_t n) {
    if (n == 0) return;
    if (n < 64) {
        while (n--) xNextLong(x);
        return;
    }
    const JumpTable& t = jumpTable();
    Vec128 v{{x->lo, x->hi}};
    for (int k = 0; k < 64; k++)
        if ((n >> k) & 1) v = applyMatrix(t.pow[k], v);
    x->lo = v.w[0];
    x->hi = v.w[1];
}

uint64_t populationSeed(int32_t version, int64_t worldSeed, int32_t blockX, int32_t blockZ) {
    uint64_t a, b;
    if (version <= 21) {
        LcgRandom r = lcgSetSeed(uint64_t(worldSeed));
        int64_t sa = lcgNextLong(&r), sb = lcgNextLong(&r);
        // Up to 15, (v / 2) * 2 + 1 truncates toward zero: -3 gives -1, where | 1 leaves -3.
        if (version <= 15) {
            sa = (sa / 2) * 2 + 1;
            sb = (sb / 2) * 2 + 1;
        } else {
            sa |= 1;
            sb |= 1;
        }
        a = uint64_t(sa);
        b = uint64_t(sb);
    } else {
        XoroshiroRandom x = xoroshiroFromSeed(uint64_t(worldSeed));
        a = uint64_t(xNextLongJava(&x)) | 1;
        b = uint64_t(xNextLongJava(&x)) | 1;
    }
    return uint64_t(worldSeed) ^ (uint64_t(int64_t(blockX)) * a + uint64_t(int64_t(blockZ)) * b);
}
