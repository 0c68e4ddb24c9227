/*
 * Checks the random generators and hashes against fixed values. It covers the LCG's first draws
 * for seeds 0 and 42 and xoroshiro's seeding and bounded draws. lcgSkip and xSkip must reach the
 * same state as stepping one draw at a time. It also checks MD5 and SHA-256 against standard test
 * vectors, the SHA-256 seed hash, and per-octave key pairs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zadidiva/hashes.h"
#include "zadidiva/noise.h"
#include "zadidiva/rng.h"

namespace {

// Lower-case hex, two digits per byte with the high nibble first, the notation of the digest
// strings below.
std::string hex(const uint8_t* d, size_t n) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; i++) {
        s += digits[d[i] >> 4];
        s += digits[d[i] & 15];
    }
    return s;
}

TEST(LcgRandom, PublishedValuesForSeedZero) {
    LcgRandom r = lcgSetSeed(0);
    EXPECT_EQ(lcgNextBits(&r, 32), -1155484576);
    r = lcgSetSeed(0);
    EXPECT_EQ(lcgNextLong(&r), -4962768465676381896LL);
    r = lcgSetSeed(0);
    EXPECT_DOUBLE_EQ(lcgNextDouble(&r), 0.730967787376657);
    // The comma expression reseeds before passing the pointer, so the first double must again
    // match, this time compared exactly.
    EXPECT_EQ(lcgNextDouble((r = lcgSetSeed(0), &r)), 0.730967787376657);
}

TEST(LcgRandom, BoundedDrawsOfSeed42) {
    LcgRandom r = lcgSetSeed(42);
    const int expected[5] = {0, 3, 8, 4, 0};
    for (int e : expected) EXPECT_EQ(lcgNextInt(&r, 10), e);
}

TEST(LcgRandom, SkipEqualsSteppingForManyCounts) {
    for (uint64_t n : {0ull, 1ull, 2ull, 7ull, 262ull, 2096ull, 17292ull, 123457ull}) {
        LcgRandom a = lcgSetSeed(0x1234567890abcdefULL), b = a;
        // Each call advances the state by one step whatever bit count is asked for, which is what
        // lcgSkip is compared against.
        for (uint64_t i = 0; i < n; i++) lcgNextBits(&a, 1);
        lcgSkip(&b, n);
        EXPECT_EQ(a, b) << "n = " << n;
    }
}

TEST(Xoroshiro, SplitMixFirstOutputForSeedZero) {
    EXPECT_EQ(splitMixFinal(0x9e3779b97f4a7c15ULL), 0xe220a8397b1dcdafULL);
}

TEST(Xoroshiro, BoundedDrawsOfSeedZero) {
    XoroshiroRandom x = xoroshiroFromSeed(0);
    const int expected[5] = {9, 1, 1, 3, 8};
    for (int e : expected) EXPECT_EQ(xNextInt(&x, 10), e);
}

TEST(Xoroshiro, SkipThroughJumpTablesEqualsStepping) {
    // The counts 63, 64 and 65 straddle a 64-step boundary. 262 × 15 is 3930.
    for (uint64_t n : {0ull, 1ull, 63ull, 64ull, 65ull, 262ull * 15, 100000ull}) {
        XoroshiroRandom a = xoroshiroFromSeed(987654321), b = a;
        for (uint64_t i = 0; i < n; i++) xNextLong(&a);
        xSkip(&b, n);
        EXPECT_EQ(a.lo, b.lo) << "n = " << n;
        EXPECT_EQ(a.hi, b.hi) << "n = " << n;
    }
}

TEST(Hashes, Md5TestVectors) {
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const Case& c : cases) {
        uint8_t d[16];
        md5Digest(c.text, std::strlen(c.text), d);
        EXPECT_EQ(hex(d, 16), c.digest) << c.text;
    }
}

TEST(Hashes, Sha256TestVectors) {
    struct Case {
        const char* text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    for (const Case& c : cases) {
        uint8_t d[32];
        sha256Digest(c.text, std::strlen(c.text), d);
        EXPECT_EQ(hex(d, 32), c.digest) << c.text;
    }
}

TEST(Hashes, ZoomSeedHashOfZeroIsDigestOfEightZeroBytes) {
    // SHA-256 of eight zero bytes begins af 55 70 f5 a1 81 0b 7a.
    EXPECT_EQ(hashSeedSha256(0), 0x7a0b81a1f57055afULL);
}

TEST(Hashes, OctaveKeyRows) {
    struct Row {
        int octave;
        uint64_t lo, hi;
    } rows[] = {
        {-12, 0xb198de63a8012672ULL, 0x7b84cad43ef7b5a8ULL},
        {0, 0xd50708086cef4d7cULL, 0x6e1651ecc7f43309ULL},
        {-16, 0xc613bf766619f992ULL, 0x954753f86691b86aULL},
    };
    for (const Row& r : rows) {
        uint64_t lo, hi;
        // octaveKey writes the two 64-bit halves through the pointers, and both halves are checked
        // for each octave.
        octaveKey(r.octave, &lo, &hi);
        EXPECT_EQ(lo, r.lo) << r.octave;
        EXPECT_EQ(hi, r.hi) << r.octave;
    }
}

}  // namespace
