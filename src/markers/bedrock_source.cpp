#include "markers/bedrock_source.h"

namespace qm {

std::int32_t marker_dimension_code(std::string_view dimension) {
    if (dimension == "end") return 2;
    if (dimension == "nether") return 1;
    return 0;
}

std::optional<BedrockMarkerSource> bedrock_marker_source_locked(BedrockDbCache& cache, const std::string& world_dir) {
    // This build keeps only the world path of the open database, no handle to read from.
    (void)cache;
    (void)world_dir;
    return std::nullopt;
}

}  // namespace qm
