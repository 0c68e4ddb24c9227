// UTF-8 text: code points written as bytes, and valid text from arbitrary bytes.
// Pure functions; safe to call from any thread.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qm {

// True when every byte is below 0x80 (plain ASCII). Eight bytes at a time:
// it runs on every name a chunk holds.
inline bool all_ascii(std::string_view s) {
    std::uint64_t any = 0;
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        any |= w;
    }
    for (; i < s.size(); ++i) any |= static_cast<unsigned char>(s[i]);
    return (any & 0x8080808080808080ULL) == 0;
}

// Appends the UTF-8 bytes of one code point (one to four bytes, by its size). The code point is
// taken as it is: callers pass what they decoded or computed.
void append_utf8(std::string& out, char32_t c);

// Decodes the code point that starts at byte `i` of `s` (i < s.size()) and moves `i` past it.
// A byte that does not start a whole sequence of the right length, lead byte and continuation
// bytes, counts as one code point U+FFFD and moves `i` by one.
char32_t decode_utf8_at(std::string_view s, std::size_t& i);

// Returns `bytes` as valid UTF-8: every invalid sequence becomes U+FFFD.
std::string sanitize_utf8(std::string_view bytes);

}  // namespace qm
