// The height-region command: approximate surface heights of a rectangle of
// 1:4 cells from the generator in a slot, as a JSON array (null for a
// non-finite height).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "common/json.h"
#include "seedmap/generator_bridge.h"

namespace qm {

struct CommandContext;
class BoundArgs;
struct Reply;

// The w * h heights, row by row along z; none when the slot no longer holds
// the key or the library refused the request.
std::optional<std::vector<float>> height_region_job(int32_t slot, const GeneratorKey& key, int32_t x, int32_t z,
                                                    int32_t w, int32_t h);
// The array of the answer: each finite height as the shortest number that
// reads back as the same 32-bit float, every other value as null.
Json height_region_json(const std::vector<float>& heights);

Reply zadidiva_get_height_region_cmd(CommandContext& ctx, const BoundArgs& args);

}  // namespace qm
