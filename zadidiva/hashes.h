// MD5 and SHA-256 digests, and the zoom seed hash derived from SHA-256.
// Ownership: input and digest arrays belong to the caller. Thread-safety:
// pure functions (working memory is per call); safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Write the digest of length bytes into out. No result.
void md5Digest(const void* data, size_t length, uint8_t out[16]);
void sha256Digest(const void* data, size_t length, uint8_t out[32]);

// First 8 bytes (little-endian) of SHA-256 over the seed's 8 little-endian bytes.
uint64_t hashSeedSha256(uint64_t seed);
