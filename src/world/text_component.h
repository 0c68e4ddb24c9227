// Custom names as the game stores them: a JSON text component, or in old
// worlds a plain name.
// Pure functions; safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

namespace qm {

// Flattens the stored form into plain text: a JSON string gives its content,
// an object its "text" member, an array the concatenation of its string and
// "text" pieces; text that is not JSON comes back unchanged. Never fails.
std::string json_text_to_plain(std::string_view text);

}  // namespace qm
