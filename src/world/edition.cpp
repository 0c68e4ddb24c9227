/*
 * Answers Bedrock when db/CURRENT exists; a filesystem error answers false.
 */
#include "world/edition.h"

#include <system_error>

namespace qm {

bool is_bedrock_world(const std::filesystem::path& world_dir) {
    std::error_code ec;
    return std::filesystem::exists(world_dir / "db" / "CURRENT", ec);
}

}  // namespace qm
