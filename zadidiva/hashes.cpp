/*
 * Computes MD5 and SHA-256 digests of a byte buffer and derives a 64-bit seed hash from SHA-256.
 * Both digests pad through padMessage into a fresh vector, write the bit length in their own byte
 * order, then compress 64 bytes at a time. MD5 reads and writes words little-endian; SHA-256 does
 * so big-endian. hashSeedSha256 feeds the seed's eight bytes low first and packs the first eight
 * digest bytes low first. No state is kept between calls.
 */
#include "hashes.h"

#include <cstring>
#include <vector>

namespace {

// Both rotations need r in 1..31, since a shift by 32 is undefined; every call here passes a
// constant in that range.
inline uint32_t rotl32(uint32_t v, int r) { return (v << r) | (v >> (32 - r)); }
inline uint32_t rotr32(uint32_t v, int r) { return (v >> r) | (v << (32 - r)); }

// Pads a message the way both digests expect; the length field is written by the caller.
std::vector<uint8_t> padMessage(const void* data, size_t length) {
    // Rounds up to whole 64-byte blocks with room for the 0x80 byte and the 8-byte length. Length
    // 55 fits in 64 bytes, length 56 needs 128, and length 0 gives one block that starts with
    // 0x80.
    size_t total = ((length + 8) / 64 + 1) * 64;
    std::vector<uint8_t> msg(total, 0);
    if (length) std::memcpy(msg.data(), data, length);
    msg[length] = 0x80;
    return msg;
}

}  // namespace

void md5Digest(const void* data, size_t length, uint8_t out[16]) {
    static const uint32_t K[64] = {
        0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
        0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
        0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
        0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
        0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
        0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
        0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
        0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
    static const int R[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                              5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                              4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                              6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};
    std::vector<uint8_t> msg = padMessage(data, length);
    uint64_t bits = uint64_t(length) * 8u;
    // The bit count, taken modulo 2^64, goes little-endian into the last 8 bytes.
    for (int i = 0; i < 8; i++) msg[msg.size() - 8 + i] = uint8_t(bits >> (8 * i));

    uint32_t h0 = 0x67452301, h1 = 0xefcdab89, h2 = 0x98badcfe, h3 = 0x10325476;
    for (size_t off = 0; off < msg.size(); off += 64) {
        uint32_t w[16];
        for (int i = 0; i < 16; i++) {
            const uint8_t* p = &msg[off + 4 * i];
            // Message words are read little-endian, byte 0 lowest.
            w[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        }
        uint32_t a = h0, b = h1, c = h2, d = h3;
        // Four rounds of 16 steps, each with its own mixing function and message word order. For
        // example, step 17 uses word (5 * 17 + 1) % 16 = 6.
        for (int i = 0; i < 64; i++) {
            uint32_t f;
            int g;
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            // Rotates the four registers: only b takes the new mix, and the old d becomes a.
            uint32_t tmp = d;
            d = c;
            c = b;
            b = b + rotl32(a + f + K[i] + w[g], R[i]);
            a = tmp;
        }
        h0 += a;
        h1 += b;
        h2 += c;
        h3 += d;
    }
    // The digest is h0..h3 in turn, each written low byte first.
    uint32_t hs[4] = {h0, h1, h2, h3};
    for (int i = 0; i < 4; i++)
        for (int k = 0; k < 4; k++) out[4 * i + k] = uint8_t(hs[i] >> (8 * k));
}

void sha256Digest(const void* data, size_t length, uint8_t out[32]) {
    static const uint32_t K[64] = {
        0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
        0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
        0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
        0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
        0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
        0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
        0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
        0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};
    std::vector<uint8_t> msg = padMessage(data, length);
    uint64_t bits = uint64_t(length) * 8u;
    // SHA-256 writes the bit count big-endian, with the low byte at the very end.
    for (int i = 0; i < 8; i++) msg[msg.size() - 1 - i] = uint8_t(bits >> (8 * i));

    uint32_t h[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                     0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    for (size_t off = 0; off < msg.size(); off += 64) {
        uint32_t w[64];
        for (int i = 0; i < 16; i++) {
            const uint8_t* p = &msg[off + 4 * i];
            // Block words are read big-endian, byte 0 highest.
            w[i] = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
        }
        // Expands the 16 block words into a 64-word schedule; each new word mixes four earlier
        // ones.
        for (int i = 16; i < 64; i++) {
            uint32_t s0 = rotr32(w[i - 15], 7) ^ rotr32(w[i - 15], 18) ^ (w[i - 15] >> 3);
            uint32_t s1 = rotr32(w[i - 2], 17) ^ rotr32(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
        // Each step builds t1 from e, f, g, hh, the constant and the schedule word, and t2 from a,
        // b, c. It then shifts the eight registers down one place, adds t1 into e and puts t1 + t2
        // into a.
        for (int i = 0; i < 64; i++) {
            uint32_t S1 = rotr32(e, 6) ^ rotr32(e, 11) ^ rotr32(e, 25);
            uint32_t ch = (e & f) ^ (~e & g);
            uint32_t t1 = hh + S1 + ch + K[i] + w[i];
            uint32_t S0 = rotr32(a, 2) ^ rotr32(a, 13) ^ rotr32(a, 22);
            uint32_t maj = (a & b) ^ (a & c) ^ (b & c);
            uint32_t t2 = S0 + maj;
            hh = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        h[0] += a; h[1] += b; h[2] += c; h[3] += d;
        h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
    }
    for (int i = 0; i < 8; i++)
        for (int k = 0; k < 4; k++) out[4 * i + k] = uint8_t(h[i] >> (24 - 8 * k));
}

uint64_t hashSeedSha256(uint64_t seed) {
    uint8_t bytes[8];
    // Seed bytes go in low first, and digest[0] becomes the result's lowest byte; only the
    // digest's first 8 bytes are kept.
    for (int i = 0; i < 8; i++) bytes[i] = uint8_t(seed >> (8 * i));
    uint8_t digest[32];
    sha256Digest(bytes, 8, digest);
    uint64_t v = 0;
    for (int i = 0; i < 8; i++) v |= uint64_t(digest[i]) << (8 * i);
    return v;
}
