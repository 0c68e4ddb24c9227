/*
 * Builds the texts of JSON argument errors: each names the value's kind, quoting scalars through
 * their JSON dump, inside a fixed sentence made by fail.
 */
#include "common/json_errors.h"

namespace qm {

using nlohmann::json;

std::string describe_json_value(const json& v) {
    switch (v.type()) {
        case json::value_t::null: return "null";
        case json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
        // Signed and unsigned integers read alike, so 5 and -5 give "integer `5`" and "integer
        // `-5`".
        case json::value_t::number_integer:
        case json::value_t::number_unsigned: return "integer `" + v.dump() + "`";
        case json::value_t::number_float: return "floating point `" + v.dump() + "`";
        // The dump keeps the JSON quotes and escapes: a gives string "a".
        case json::value_t::string: return "string " + v.dump();
        case json::value_t::array: return "sequence";
        case json::value_t::object: return "map";
        // Every other kind, binary and discarded included, reads as "bytes".
        default: return "bytes";
    }
}

Error invalid_type(const json& v, std::string_view expected) {
    return fail("invalid type: " + describe_json_value(v) + ", expected " + std::string(expected));
}

Error invalid_value(const json& v, std::string_view expected) {
    return fail("invalid value: " + describe_json_value(v) + ", expected " + std::string(expected));
}

Error missing_field(std::string_view key) { return fail("missing field `" + std::string(key) + "`"); }

}  // namespace qm
