// The seed map's height answer as the page reads it. The seed-map command bodies themselves are
// declared with the other bodies in shell/commands/commands.h.
// Pure function; safe on any thread.
#pragma once

#include <vector>

#include "common/json.h"

namespace qm {

// The height region's answer: each finite height as the shortest number that
// reads back as the same 32-bit float, every other value as null.
Json height_region_json(const std::vector<float>& heights);

}  // namespace qm
