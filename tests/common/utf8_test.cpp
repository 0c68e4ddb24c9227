#include "common/utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace qm {
namespace {

// The last code point of each byte length and the first of the next.
TEST(Utf8, AppendWritesEachCodePointInAsManyBytesAsItsSizeNeeds) {
    struct Row {
        char32_t code_point;
        std::string bytes;
    };
    const Row rows[] = {
        {U'\0', std::string(1, '\0')},
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0x3A3, "\xCE\xA3"},  // capital sigma
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFFFD, "\xEF\xBF\xBD"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<unsigned>(r.code_point));
        std::string out = "x";
        append_utf8(out, r.code_point);
        EXPECT_EQ(out, "x" + r.bytes);
        // What it writes is already valid text.
        EXPECT_EQ(sanitize_utf8(r.bytes), r.bytes);
    }
}

}  // namespace
}  // namespace qm
