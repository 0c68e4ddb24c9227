/*
 * Flattens a stored custom name into plain text. The text is parsed as JSON without exceptions,
 * and the result is a string's content, an object's "text" member, or an array's string and "text"
 * pieces joined together. Text that does not parse, or that parses to some other JSON type, comes
 * back verbatim.
 */
#include "world/text_component.h"

#include <nlohmann/json.hpp>

namespace qm {

namespace {

std::string text_member(const nlohmann::json& obj) {
    auto it = obj.find("text");
    if (it != obj.end() && it->is_string()) return it->get<std::string>();
    return {};
}

}  // namespace

std::string json_text_to_plain(std::string_view text) {
    // These are tested before parsing because JSON null would otherwise fall through to the
    // verbatim return and give the text "null".
    if (text.empty() || text == "null" || text == "\"\"") return {};
    nlohmann::json v = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (v.is_discarded()) return std::string(text);
    if (v.is_string()) return v.get<std::string>();
    if (v.is_object()) return text_member(v);
    if (v.is_array()) {
        std::string out;
        for (const auto& e : v) {
            if (e.is_string())
                out += e.get<std::string>();
            else if (e.is_object())
                out += text_member(e);
        }
        return out;
    }
    // Numbers and booleans come back as their source text: 42 gives "42".
    return std::string(text);
}

}  // namespace qm
