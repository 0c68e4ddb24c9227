// The texts of the errors that reading JSON arguments gives: "invalid type: <value>, expected
// <what>", "invalid value: …" and "missing field `<key>`", with the value described as the
// command callers know it ("integer `5`", "string \"a\"", "sequence", "map" …).
// Pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/result.h"

namespace qm {

std::string describe_json_value(const nlohmann::json& v);
Error invalid_type(const nlohmann::json& v, std::string_view expected);
Error invalid_value(const nlohmann::json& v, std::string_view expected);
Error missing_field(std::string_view key);

}  // namespace qm
