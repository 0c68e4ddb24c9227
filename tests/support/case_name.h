// Readable names for the cases of parameterised tests, so a failing case names what it tests
// instead of the bytes of its parameter.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace qm::test {

// Letters and digits stay; a '-' before a digit becomes "minus"; every other run of characters
// becomes one '_'. An empty text is named "empty".
inline std::string case_name(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isalnum(c)) {
            out += static_cast<char>(c);
        } else if (c == '-' && i + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            out += "minus";
        } else if (out.empty() || out.back() != '_') {
            out += '_';
        }
    }
    return out.empty() ? std::string("empty") : out;
}

}  // namespace qm::test
