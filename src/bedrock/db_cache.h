// BedrockDbCache: the one open Bedrock world database and the world path it belongs to.
#pragma once

#include <mutex>
#include <optional>
#include <string>

namespace qm {

struct BedrockDbCache {
    std::mutex mutex;
    std::optional<std::string> world_path;  // nothing open
};

}  // namespace qm
