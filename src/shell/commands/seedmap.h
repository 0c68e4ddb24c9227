// The seed map's long numeric answers written straight to JSON text: lists of integers, of
// booleans and of heights, without a JSON tree of one element per number. The text is compact
// (no whitespace) and reads back as the same values the commands answered as trees before.
// The seed-map command bodies themselves are declared with the other bodies in
// shell/commands/commands.h.
// Pure functions; safe on any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/json.h"

namespace qm {

// [v0,v1,...] of 32-bit integers.
std::string integers_json_text(const std::vector<int32_t>& values);
// [true,false,...].
std::string booleans_json_text(const std::vector<bool>& values);
// The height region's answer: each finite height as the shortest number that reads back as the
// same 32-bit float (a whole number with ".0"), every other value as null.
std::string height_region_text(const std::vector<float>& heights);
// The same answer as a JSON tree.
Json height_region_json(const std::vector<float>& heights);

}  // namespace qm
