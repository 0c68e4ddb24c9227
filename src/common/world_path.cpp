#include "common/world_path.h"

#include <filesystem>
#include <system_error>

namespace qm {

std::string canonical_world_path(const std::string& world_path) {
    if (world_path.empty() || world_path.find('\0') != std::string::npos) return world_path;
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::canonical(world_path, ec);
    if (ec || canonical.empty()) return world_path;
    return canonical.string();
}

}  // namespace qm
