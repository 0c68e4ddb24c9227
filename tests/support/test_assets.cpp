// A small stand-in for the page's embedded files, for tests that build the application context.
#include "shell/embedded_assets.h"

namespace {
// "<h1>Quillmere</h1>" compressed with Brotli.
const unsigned char kIndex[] = {0x8b, 0x08, 0x80, 0x3c, 0x68, 0x31, 0x3e, 0x51, 0x75, 0x69, 0x6c,
                                0x6c, 0x6d, 0x65, 0x72, 0x65, 0x3c, 0x2f, 0x68, 0x31, 0x3e, 0x03};
const qm::EmbeddedAsset kAssets[] = {{"index.html", "text/html; charset=utf-8", kIndex, sizeof(kIndex), 18}};
}  // namespace

qm::EmbeddedAssetTable qm::embedded_assets() { return {kAssets, 1}; }
