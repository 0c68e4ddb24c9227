// The two random sources of world generation: the game's 48-bit linear
// congruential generator and xoroshiro128++, with the Java-style bounded draws
// on xoroshiro, a record that wraps either behind one interface
// (VersionedRandom), and the per-chunk seeds derived from a world seed
// (largeFeatureSeed, populationSeed). All arithmetic wraps through unsigned
// types.
// Ownership: a random state is a plain value owned by the caller; every
// operation advances the state passed by pointer and nothing allocates.
// Thread-safety: a state must not be shared between threads without a lock;
// the jump matrices behind xSkip are built once on first use (a thread-safe
// static, kept for the life of the process) and then only read.
#pragma once

#include <cstdint>

// 48-bit LCG state (always within 0 .. 2^48 - 1).
typedef int64_t LcgRandom;

struct XoroshiroRandom {
    uint64_t lo;
    uint64_t hi;
};

namespace zd_detail {
constexpr uint64_t kLcgMul = 0x5DEECE66DULL;
constexpr uint64_t kLcgAdd = 11;
constexpr uint64_t kLcgMask = (1ULL << 48) - 1;
inline uint64_t rotl64(uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }
}  // namespace zd_detail

inline LcgRandom lcgSetSeed(uint64_t seed) {
    return LcgRandom((seed ^ zd_detail::kLcgMul) & zd_detail::kLcgMask);
}

inline int32_t lcgNextBits(LcgRandom* state, int bits) {
    uint64_t s = (uint64_t(*state) * zd_detail::kLcgMul + zd_detail::kLcgAdd) & zd_detail::kLcgMask;
    *state = LcgRandom(s);
    return int32_t(uint32_t(s >> (48 - bits)));
}

inline int32_t lcgNextInt(LcgRandom* state, int32_t n) {
    if ((n & (n - 1)) == 0) {
        return int32_t((int64_t(n) * int64_t(lcgNextBits(state, 31))) >> 31);
    }
    int32_t r, v;
    do {
        r = lcgNextBits(state, 31);
        v = r % n;
    } while (int32_t(uint32_t(r) - uint32_t(v) + uint32_t(n - 1)) < 0);
    return v;
}

inline int64_t lcgNextLong(LcgRandom* state) {
    int64_t hi = lcgNextBits(state, 32);
    int64_t lo = lcgNextBits(state, 32);
    return int64_t((uint64_t(hi) << 32) + uint64_t(lo));
}

inline double lcgNextDouble(LcgRandom* state) {
    int64_t a = lcgNextBits(state, 26);
    int64_t b = lcgNextBits(state, 27);
    return double((a << 27) + b) * 0x1.0p-53;
}

inline float lcgNextFloat(LcgRandom* state) {
    return float(lcgNextBits(state, 24)) * 0x1.0p-24f;
}

// Advances the state by n steps in O(log n).
inline void lcgSkip(LcgRandom* state, uint64_t n) {
    uint64_t m = zd_detail::kLcgMul, a = zd_detail::kLcgAdd;
    uint64_t mulAcc = 1, addAcc = 0;
    while (n) {
        if (n & 1) {
            mulAcc *= m;
            addAcc = addAcc * m + a;
        }
        a = (m + 1) * a;
        m *= m;
        n >>= 1;
    }
    *state = LcgRandom((uint64_t(*state) * mulAcc + addAcc) & zd_detail::kLcgMask);
}

inline uint64_t splitMixFinal(uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

inline XoroshiroRandom xoroshiroFromSeed(uint64_t seed) {
    uint64_t s = seed ^ 0x6a09e667f3bcc909ULL;
    return XoroshiroRandom{splitMixFinal(s), splitMixFinal(s + 0x9e3779b97f4a7c15ULL)};
}

inline uint64_t xNextLong(XoroshiroRandom* x) {
    uint64_t lo = x->lo, hi = x->hi;
    uint64_t result = zd_detail::rotl64(lo + hi, 17) + lo;
    uint64_t s = hi ^ lo;
    x->lo = zd_detail::rotl64(lo, 49) ^ s ^ (s << 21);
    x->hi = zd_detail::rotl64(s, 28);
    return result;
}

inline double xNextDouble(XoroshiroRandom* x) { return double(xNextLong(x) >> 11) * 0x1.0p-53; }

inline int32_t xNextInt(XoroshiroRandom* x, uint32_t n) {
    uint64_t r = uint64_t(uint32_t(xNextLong(x))) * n;
    if (uint32_t(r) < n) {
        uint32_t t = uint32_t(0u - n) % n;
        while (uint32_t(r) < t) r = uint64_t(uint32_t(xNextLong(x))) * n;
    }
    return int32_t(r >> 32);
}

// Advances the state by n steps through precomputed powers of the transition.
void xSkip(XoroshiroRandom* x, uint64_t n);

// Java-style draws on xoroshiro: bounded draws and doubles from the top output
// bits, longs from the top halves of two outputs.
inline int32_t xNextIntJava(XoroshiroRandom* x, int32_t bound) {
    int32_t v = int32_t(xNextLong(x) >> 33);
    if ((bound & (bound - 1)) == 0) return int32_t((int64_t(bound) * v) >> 31);
    int32_t r = v % bound;
    while (int32_t(uint32_t(v) - uint32_t(r) + uint32_t(bound - 1)) < 0) {
        v = int32_t(xNextLong(x) >> 33);
        r = v % bound;
    }
    return r;
}

inline int64_t xNextLongJava(XoroshiroRandom* x) {
    int32_t h = int32_t(uint32_t(xNextLong(x) >> 32));
    int32_t l = int32_t(uint32_t(xNextLong(x) >> 32));
    return int64_t((uint64_t(int64_t(h)) << 32) + uint64_t(int64_t(l)));
}

inline float xNextFloat(XoroshiroRandom* x) { return float(xNextLong(x) >> 40) * 0x1.0p-24f; }

inline double xNextDoubleJava(XoroshiroRandom* x) {
    int64_t a = int64_t(xNextLong(x) >> 38);
    int64_t b = int64_t(xNextLong(x) >> 37);
    return double((a << 27) + b) * 0x1.0p-53;
}

// One record for both sources; the kind is chosen before seeding and never
// changes: 0 the LCG, 1 xoroshiro with multiply-shift bounds and one output
// per long, 2 xoroshiro with Java-style bounds and two outputs per long.
enum VersionedRandomKind : int32_t {
    VR_JAVA = 0,
    VR_XOROSHIRO = 1,
    VR_XOROSHIRO_JAVA = 2,
};

struct VersionedRandom {
    int32_t kind;
    uint64_t word0;  // LCG state, or the first xoroshiro word
    uint64_t word1;  // the second xoroshiro word
};

inline void seedVersionedRandom(VersionedRandom* r, uint64_t seed) {
    if (r->kind == VR_JAVA) {
        r->word0 = uint64_t(lcgSetSeed(seed));
        return;
    }
    XoroshiroRandom x = xoroshiroFromSeed(seed);
    r->word0 = x.lo;
    r->word1 = x.hi;
}

namespace zd_detail {
template <class F>
inline auto withXoroshiro(VersionedRandom* r, F f) {
    XoroshiroRandom x{r->word0, r->word1};
    auto v = f(&x);
    r->word0 = x.lo;
    r->word1 = x.hi;
    return v;
}
}  // namespace zd_detail

inline int64_t versionedNextLong(VersionedRandom* r) {
    if (r->kind == VR_JAVA) return lcgNextLong(reinterpret_cast<LcgRandom*>(&r->word0));
    if (r->kind == VR_XOROSHIRO)
        return zd_detail::withXoroshiro(r, [](XoroshiroRandom* x) { return int64_t(xNextLong(x)); });
    return zd_detail::withXoroshiro(r, [](XoroshiroRandom* x) { return xNextLongJava(x); });
}

inline int32_t versionedNextInt(VersionedRandom* r, int32_t bound) {
    if (r->kind == VR_JAVA) return lcgNextInt(reinterpret_cast<LcgRandom*>(&r->word0), bound);
    if (r->kind == VR_XOROSHIRO)
        return zd_detail::withXoroshiro(r, [bound](XoroshiroRandom* x) { return xNextInt(x, uint32_t(bound)); });
    return zd_detail::withXoroshiro(r, [bound](XoroshiroRandom* x) { return xNextIntJava(x, bound); });
}

inline float versionedNextFloat(VersionedRandom* r) {
    if (r->kind == VR_JAVA) return lcgNextFloat(reinterpret_cast<LcgRandom*>(&r->word0));
    return zd_detail::withXoroshiro(r, [](XoroshiroRandom* x) { return xNextFloat(x); });
}

inline double versionedNextDouble(VersionedRandom* r) {
    if (r->kind == VR_JAVA) return lcgNextDouble(reinterpret_cast<LcgRandom*>(&r->word0));
    if (r->kind == VR_XOROSHIRO)
        return zd_detail::withXoroshiro(r, [](XoroshiroRandom* x) { return xNextDouble(x); });
    return zd_detail::withXoroshiro(r, [](XoroshiroRandom* x) { return xNextDoubleJava(x); });
}

// One draw whose value is not used.
inline void versionedStep(VersionedRandom* r) {
    if (r->kind == VR_JAVA) {
        lcgNextBits(reinterpret_cast<LcgRandom*>(&r->word0), 32);
        return;
    }
    zd_detail::withXoroshiro(r, [](XoroshiroRandom* x) { return xNextLong(x); });
}

// (chunkX * a) ^ (chunkZ * b) ^ seed with a, b the first two longs of an LCG
// seeded with seed: the seed of mineshafts, carvers and structure layouts.
inline int64_t largeFeatureSeed(int64_t seed, int32_t chunkX, int32_t chunkZ) {
    LcgRandom r = lcgSetSeed(uint64_t(seed));
    uint64_t a = uint64_t(lcgNextLong(&r));
    uint64_t b = uint64_t(lcgNextLong(&r));
    return int64_t((uint64_t(int64_t(chunkX)) * a) ^ (uint64_t(int64_t(chunkZ)) * b) ^ uint64_t(seed));
}

// The seed of a chunk's population step at the chunk's block origin.
uint64_t populationSeed(int32_t version, int64_t worldSeed, int32_t blockX, int32_t blockZ);
