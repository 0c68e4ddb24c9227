// UTF-8 text from arbitrary bytes.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// Returns `bytes` as valid UTF-8: every invalid sequence becomes U+FFFD.
std::string sanitize_utf8(std::string_view bytes);

}  // namespace qm
