// The page's files, compressed with Brotli at build time and linked into the program.
// Read-only data; safe to read from any thread.
#pragma once

#include <cstddef>

namespace qm {

struct EmbeddedAsset {
    const char* path;  // "index.html", "assets/index-1a2b.js"
    const char* mime;
    const unsigned char* data;  // Brotli stream
    size_t size;
    size_t raw_size;
};

struct EmbeddedAssetTable {
    const EmbeddedAsset* items;
    size_t count;
};

// Defined by the generated asset table that the program links.
EmbeddedAssetTable embedded_assets();

}  // namespace qm
