/*
 * Builds the render metrics record with every key present and set to zero. Twenty-six counters and
 * timings sit under "metrics": counts get an unsigned 0 and timings 0.0, so each keeps its integer
 * or floating type in the JSON. The four cache and memory figures sit at the top level beside that
 * object.
 */
#include "render/metrics.h"

namespace qm {

Json mca_metrics() {
    enum class V { Count, Time };
    // The kind of each key decides which zero it receives.
    static constexpr std::pair<const char*, V> kInside[] = {
        {"colorCacheHits", V::Count},   {"colorCacheMisses", V::Count}, {"diskCacheHits", V::Count},
        {"mcaReads", V::Count},         {"parseErrors", V::Count},      {"skippedChunks", V::Count},
        {"totalParseMs", V::Time},      {"chunksParsed", V::Count},     {"peakParseMs", V::Time},
        {"surfaceFindMs", V::Time},     {"ioMs", V::Time},              {"peakIoMs", V::Time},
        {"decompressMs", V::Time},      {"peakDecompressMs", V::Time},  {"nbtParseMs", V::Time},
        {"peakNbtParseMs", V::Time},    {"peakSurfaceFindMs", V::Time}, {"colorAssignMs", V::Time},
        {"peakColorAssignMs", V::Time}, {"pngCacheHits", V::Count},     {"pngCacheMisses", V::Count},
        {"tilesRendered", V::Count},    {"tileAssemblyMs", V::Time},    {"peakTileAssemblyMs", V::Time},
        {"pngEncodeMs", V::Time},       {"peakPngEncodeMs", V::Time},
    };
    Json metrics = Json::object();
    for (const auto& [key, kind] : kInside) {
        if (kind == V::Count) {
            metrics[key] = 0u;
        } else {
            metrics[key] = 0.0;
        }
    }
    Json out = Json::object();
    out["metrics"] = std::move(metrics);
    // These four keys sit beside "metrics", not inside it.
    for (const char* key : {"colorCacheSize", "memRssMb", "memHeapUsedMb", "memHeapTotalMb"}) out[key] = 0u;
    return out;
}

}  // namespace qm
