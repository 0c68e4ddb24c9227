/*
 * Decodes big-endian NBT into an NbtValue tree and offers null-tolerant getters for walking it.
 * Every NbtCursor error helper stores a message in error_ and returns false, so each reading step
 * propagates failure by returning false up the recursion. Decoder::payload builds the tree
 * recursively, and NbtCursor::skip walks the same grammar without storing anything. Both call
 * count_value once per value and enter once per list or compound, and pass depth one level deeper
 * per nesting. Strings are turned from Java's Modified UTF-8 into UTF-8 by decode_one and
 * append_code_point.
 */
#include "world/nbt.h"
#include "common/utf8.h"
#include "world/nbt_cursor.h"

#include <bit>
#include <cstring>

namespace qm {

namespace {

// Encodes cp as UTF-8 in one to four bytes and does no range check of its own. For example, U+00E9
// gives 0xC3 (0xC0 | 0xE9 >> 6) and 0xA9 (0x80 | 0x29).
void append_code_point(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

constexpr std::uint32_t kReplacement = 0xFFFD;

// Continuation bytes have the bit pattern 10xxxxxx.
bool is_cont(std::uint8_t b) { return (b & 0xC0) == 0x80; }


// Decodes one sequence at s[i]; returns the code unit / code point and the
// number of bytes used. Returns kReplacement with length 1 for a byte that
// starts no valid sequence. With modified = true, three-byte sequences may
// carry surrogates (returned as such) and two-byte overlong forms are taken
// as Java takes them.
std::uint32_t decode_one(std::string_view s, std::size_t i, std::size_t& len, bool modified) {
    const auto b0 = static_cast<std::uint8_t>(s[i]);
    const std::size_t n = s.size();
    len = 1;
    if (b0 < 0x80) return b0;
    if ((b0 & 0xE0) == 0xC0) {
        if (i + 1 < n && is_cont(static_cast<std::uint8_t>(s[i + 1]))) {
            const std::uint32_t cp = ((b0 & 0x1Fu) << 6) | (static_cast<std::uint8_t>(s[i + 1]) & 0x3Fu);
            // Modified mode keeps two-byte overlong forms, such as Java's 0xC0 0x80 for U+0000,
            // which decodes to 0. Strict mode refuses them with length 1, so the continuation byte
            // then fails on its own as well.
            if (!modified && cp < 0x80) return kReplacement;
            len = 2;
            return cp;
        }
        // A lead byte without its continuation consumes only itself, so the next byte is decoded
        // afresh.
        return kReplacement;
    }
    if ((b0 & 0xF0) == 0xE0) {
        if (i + 2 < n && is_cont(static_cast<std::uint8_t>(s[i + 1])) &&
            is_cont(static_cast<std::uint8_t>(s[i + 2]))) {
            const std::uint32_t cp = ((b0 & 0x0Fu) << 12) | ((static_cast<std::uint8_t>(s[i + 1]) & 0x3Fu) << 6) |
                                     (static_cast<std::uint8_t>(s[i + 2]) & 0x3Fu);
            // Overlong three-byte forms are refused in both modes.
            if (cp < 0x800) return kReplacement;  // overlong
            // In modified mode surrogates pass through, and the caller pairs them or replaces
            // them.
            if (!modified && cp >= 0xD800 && cp <= 0xDFFF) return kReplacement;
            len = 3;
            return cp;
        }
        return kReplacement;
    }
    if ((b0 & 0xF8) == 0xF0) {
        if (i + 3 < n && is_cont(static_cast<std::uint8_t>(s[i + 1])) &&
            is_cont(static_cast<std::uint8_t>(s[i + 2])) && is_cont(static_cast<std::uint8_t>(s[i + 3]))) {
            const std::uint32_t cp = ((b0 & 0x07u) << 18) | ((static_cast<std::uint8_t>(s[i + 1]) & 0x3Fu) << 12) |
                                     ((static_cast<std::uint8_t>(s[i + 2]) & 0x3Fu) << 6) |
                                     (static_cast<std::uint8_t>(s[i + 3]) & 0x3Fu);
            // Four-byte forms are taken in both modes, but only for U+10000..U+10FFFF.
            if (cp < 0x10000 || cp > 0x10FFFF) return kReplacement;
            len = 4;
            return cp;
        }
        return kReplacement;
    }
    // Lone continuation bytes 0x80..0xBF and bytes 0xF8..0xFF start no sequence.
    return kReplacement;
}

}  // namespace

std::string modified_utf8_to_utf8(std::string_view s) {
    // ASCII is the same in both encodings, so pure ASCII input is copied unchanged.
    if (all_ascii(s)) return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t len = 1;
        std::uint32_t cu = decode_one(s, i, len, true);
        if (cu >= 0xD800 && cu <= 0xDBFF) {
            // A high surrogate needs a low one right after it.
            std::size_t len2 = 1;
            if (i + len < s.size()) {
                const std::uint32_t lo = decode_one(s, i + len, len2, true);
                if (lo >= 0xDC00 && lo <= 0xDFFF) {
                    // For example, high 0xD83D and low 0xDE00 give 0x10000 + (0x3D << 10) + 0x200
                    // = U+1F600, encoded as four bytes.
                    append_code_point(out, 0x10000 + ((cu - 0xD800) << 10) + (lo - 0xDC00));
                    i += len + len2;
                    continue;
                }
            }
            // An unpaired high surrogate becomes U+FFFD, and only its own bytes are consumed, so
            // the following sequence is decoded on the next pass.
            append_code_point(out, kReplacement);
            i += len;
            continue;
        }
        // A low surrogate with no high one before it is replaced.
        if (cu >= 0xDC00 && cu <= 0xDFFF) cu = kReplacement;
        append_code_point(out, cu);
        i += len;
    }
    return out;
}

const NbtValue* NbtCompound::find(std::string_view key) const {
    // Scanning from the back is how the later of two equal keys wins. Each lookup is linear in the
    // number of entries.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if (it->name == key) return &it->value;
    return nullptr;
}

bool NbtCursor::truncated() {
    // pos_ is where reading stopped, so the message points at the end of the data that was
    // available.
    error_ = "unexpected end of data at byte " + std::to_string(pos_);
    return false;
}

bool NbtCursor::too_deep() {
    error_ = "nesting deeper than " + std::to_string(kNbtMaxDepth) + " levels at byte " + std::to_string(pos_);
    return false;
}

namespace {
// The beginnings of the two budget errors, which nbt_budget_error recognises.
constexpr std::string_view kTooManyValuesText = "too many values (more than ";
constexpr std::string_view kTooLargeTreeText = "decoded tree larger than ";
}  // namespace

bool nbt_budget_error(std::string_view error) {
    // Errors are recognised by their text, so too_many and too_large must keep building their
    // messages from these same prefixes.
    return error.starts_with(kTooManyValuesText) || error.starts_with(kTooLargeTreeText);
}

bool NbtCursor::too_many() {
    error_ = std::string(kTooManyValuesText) + std::to_string(max_values_) + ")";
    return false;
}

bool NbtCursor::root_head(std::uint8_t& tag) {
    // Only the root's tag and name are read here, and the name is discarded. Tag 0 and tags above
    // 12 are refused before any payload is read.
    if (!u8(tag)) return false;
    if (tag == 0) {
        error_ = "root tag is End";
        return false;
    }
    if (tag > 12) {
        error_ = "unknown root tag " + std::to_string(tag);
        return false;
    }
    std::string_view name;
    return raw_str(name);
}

bool NbtCursor::too_large() {
    // The limit is shown in MiB, rounded down. For example, the default 48 << 20 prints as 48.
    error_ = std::string(kTooLargeTreeText) + std::to_string(max_node_bytes_ >> 20) + " MiB of nodes";
    return false;
}

bool NbtCursor::str(std::string& out) {
    std::string_view raw;
    if (!raw_str(raw)) return false;
    // ASCII text keeps its byte length, so only strings that are not ASCII are charged extra.
    if (all_ascii(raw)) {
        out.assign(raw);
    } else {
        // Each byte may widen to a three-byte replacement character.
        if (!charge(2 * raw.size())) return false;
        out = modified_utf8_to_utf8(raw);
    }
    return true;
}

bool NbtCursor::bad_count(std::int32_t n) {
    // pos_ - 4 names the first byte of the 4-byte length, which has already been consumed when
    // this is reported.
    if (n < 0)
        error_ = "negative length " + std::to_string(n) + " at byte " + std::to_string(pos_ - 4);
    else
        error_ = "length " + std::to_string(n) + " runs past the end of data at byte " + std::to_string(pos_ - 4);
    return false;
}

bool NbtCursor::unknown_tag(const char* what, std::uint8_t tag) {
    // pos_ - 1 names the tag byte that was just read.
    error_ = what + std::to_string(tag) + " at byte " + std::to_string(pos_ - 1);
    return false;
}

// Gives the fewest bytes one payload of t can take, which is passed to count as the per-element
// size of a list. For example, 1000 Longs need at least 8000 bytes. Compound's 1 is its End byte
// and String's 2 is its length prefix.
std::size_t NbtCursor::min_payload_size(NbtTag t) {
    switch (t) {
        case NbtTag::End: return 0;
        case NbtTag::Byte: return 1;
        case NbtTag::Short: return 2;
        case NbtTag::Int: case NbtTag::Float: return 4;
        case NbtTag::Long: case NbtTag::Double: return 8;
        case NbtTag::String: return 2;
        case NbtTag::Compound: return 1;
        default: return 4;  // arrays and lists carry a 4-byte length
    }
}

bool NbtCursor::skip_array(std::size_t element_size) {
    std::int32_t n = 0;
    if (!count(n, element_size)) return false;
    // This jump does no bounds check of its own; it relies on count having accepted n elements of
    // element_size.
    pos_ += element_size * static_cast<std::size_t>(n);
    return true;
}

namespace {

// The payload size of a tag whose payload has a fixed size; 0 for the others.
constexpr std::size_t fixed_size(NbtTag t) {
    switch (t) {
        case NbtTag::Byte: return 1;
        case NbtTag::Short: return 2;
        case NbtTag::Int: case NbtTag::Float: return 4;
        case NbtTag::Long: case NbtTag::Double: return 8;
        default: return 0;
    }
}

}  // namespace

// Steps over one payload without building nodes. It still counts values and charges node bytes, so
// skipped data is held to the same budgets as decoded data.
bool NbtCursor::skip(NbtTag tag, int depth) {
    if (!count_value()) return false;
    switch (tag) {
        case NbtTag::Byte: return advance(1);
        case NbtTag::Short: return advance(2);
        case NbtTag::Int: case NbtTag::Float: return advance(4);
        case NbtTag::Long: case NbtTag::Double: return advance(8);
        case NbtTag::ByteArray: return skip_array(1);
        case NbtTag::String: {
            std::string_view ignored;
            return raw_str(ignored);
        }
        case NbtTag::IntArray: return skip_array(4);
        case NbtTag::LongArray: return skip_array(8);
        case NbtTag::List: {
            if (!enter(depth)) return false;
            std::uint8_t et = 0;
            if (!list_head(et)) return false;
            std::int32_t n = 0;
            // A list whose element tag is End has its count read and ignored; it has no elements.
            if (et == 0) return be(n);
            const auto element = static_cast<NbtTag>(et);
            if (!count(n, min_payload_size(element))) return false;
            if (const std::size_t size = fixed_size(element)) {
                // Elements of a fixed size: the length check above covered them all.
                const auto values = static_cast<std::size_t>(n);
                // The check is written as a subtraction so that values_ + values cannot overflow.
                // This relies on values_ never exceeding max_values_.
                if (values > max_values_ - values_) return too_many();
                values_ += values;
                if (!charge(values * kNbtValueBytes)) return false;
                pos_ += size * values;
                return true;
            }
            // Variable-size elements recurse, and each element is counted by its own skip call.
            for (std::int32_t i = 0; i < n; ++i)
                if (!skip(element, depth + 1)) return false;
            return true;
        }
        case NbtTag::Compound: {
            if (!enter(depth)) return false;
            for (;;) {
                std::uint8_t t = 0;
                if (!member_tag(t)) return false;
                if (t == 0) return true;
                std::string_view name;
                if (!raw_str(name)) return false;
                const auto member = static_cast<NbtTag>(t);
                // Fixed-size and String members are stepped over inline instead of recursing, but
                // each is still counted through count_value.
                if (const std::size_t size = fixed_size(member)) {
                    if (!count_value() || !advance(size)) return false;
                    continue;
                }
                if (member == NbtTag::String) {  // block properties and the like
                    // name is reused as scratch for the member's string value.
                    if (!count_value() || !raw_str(name)) return false;
                    continue;
                }
                if (!skip(member, depth + 1)) return false;
            }
        }
        // End as a payload, and any tag value not named in this switch, falls through to the error
        // below.
        case NbtTag::End: break;
    }
    error_ = "unexpected End tag";
    return false;
}

namespace {

// Builds the tree.
class Decoder : public NbtCursor {
public:
    using NbtCursor::NbtCursor;

    // Reads the root header and then decodes its payload at depth 0. On failure, the message left
    // in error_ becomes the Result's error.
    Result<NbtValue> root() {
        std::uint8_t tag = 0;
        if (!root_head(tag)) return fail(error_);
        NbtValue v;
        if (!payload(static_cast<NbtTag>(tag), v, 0)) return fail(error_);
        return v;
    }

private:
    // Reads n big-endian elements with a single memcpy and then byte-swaps each one through its
    // unsigned type on little-endian hosts. For example, bytes 00 00 01 00 become the int 256.
    template <class T>
    bool array(std::vector<T>& out) {
        std::int32_t n = 0;
        if (!count(n, sizeof(T))) return false;
        out.resize(static_cast<std::size_t>(n));
        // For n == 0, memcpy is skipped, since an empty vector's data() may be null.
        if (n == 0) return true;
        std::memcpy(out.data(), data_.data() + pos_, sizeof(T) * static_cast<std::size_t>(n));
        pos_ += sizeof(T) * static_cast<std::size_t>(n);
        if constexpr (std::endian::native == std::endian::little) {
            for (T& x : out) {
                using U = std::make_unsigned_t<T>;
                x = static_cast<T>(byteswap(static_cast<U>(x)));
            }
        }
        return true;
    }

    // Decodes one payload of tag into v, so that v.data holds the alternative whose index equals
    // the tag id. depth grows by one per list item or compound member.
    bool payload(NbtTag tag, NbtValue& v, int depth) {
        if (!count_value()) return false;
        switch (tag) {
            case NbtTag::Byte: { std::int8_t x = 0; if (!be(x)) return false; v.data = x; return true; }
            case NbtTag::Short: { std::int16_t x = 0; if (!be(x)) return false; v.data = x; return true; }
            case NbtTag::Int: { std::int32_t x = 0; if (!be(x)) return false; v.data = x; return true; }
            case NbtTag::Long: { std::int64_t x = 0; if (!be(x)) return false; v.data = x; return true; }
            case NbtTag::Float: { float x = 0; if (!be(x)) return false; v.data = x; return true; }
            case NbtTag::Double: { double x = 0; if (!be(x)) return false; v.data = x; return true; }
            case NbtTag::ByteArray: {
                std::int32_t n = 0;
                if (!count(n, 1)) return false;
                auto& arr = v.data.emplace<std::vector<std::int8_t>>(static_cast<std::size_t>(n));
                if (n > 0) std::memcpy(arr.data(), data_.data() + pos_, static_cast<std::size_t>(n));
                pos_ += static_cast<std::size_t>(n);
                return true;
            }
            case NbtTag::String: return str(v.data.emplace<std::string>());
            case NbtTag::IntArray: return array(v.data.emplace<std::vector<std::int32_t>>());
            case NbtTag::LongArray: return array(v.data.emplace<std::vector<std::int64_t>>());
            case NbtTag::List: {
                if (!enter(depth)) return false;
                std::uint8_t et = 0;
                if (!list_head(et)) return false;
                auto& list = v.data.emplace<NbtList>();
                list.element_tag = static_cast<NbtTag>(et);
                std::int32_t n = 0;
                if (list.element_tag == NbtTag::End) {
                    // An empty list is written with element tag End; a count
                    // with it carries no elements to read.
                    return be(n);
                }
                // count bounds n by the remaining bytes, so a huge count in a short input fails
                // here, before any element is appended.
                if (!count(n, min_payload_size(list.element_tag))) return false;
                for (std::int32_t i = 0; i < n; ++i) {
                    // The item is appended before it is decoded, so a failure leaves a partial
                    // item behind. The whole Result fails anyway.
                    list.items.emplace_back();
                    if (!payload(list.element_tag, list.items.back(), depth + 1)) return false;
                }
                return true;
            }
            case NbtTag::Compound: {
                if (!enter(depth)) return false;
                auto& comp = v.data.emplace<NbtCompound>();
                for (;;) {
                    std::uint8_t t = 0;
                    if (!member_tag(t)) return false;
                    if (t == 0) return true;
                    // Duplicate names are all kept as separate entries, and NbtCompound::find
                    // decides which one counts.
                    comp.entries.emplace_back();
                    NbtEntry& e = comp.entries.back();
                    // Member names go through str, so they are converted to UTF-8 and charged like
                    // string values.
                    if (!str(e.name)) return false;
                    if (!payload(static_cast<NbtTag>(t), e.value, depth + 1)) return false;
                }
            }
            case NbtTag::End: break;
        }
        error_ = "unexpected End tag";
        return false;
    }
};

}  // namespace

Result<NbtValue> parse_nbt(std::span<const std::uint8_t> data, std::size_t max_values, std::size_t max_node_bytes) {
    // Each call uses a fresh Decoder, so counts and errors never carry over between inputs.
    return Decoder(data, max_values, max_node_bytes).root();
}

// Null or non-compound inputs yield null, so lookups can be chained without checks, as in
// nbt_child(nbt_child(root, "Data"), "Player").
const NbtValue* nbt_child(const NbtValue* value, std::string_view key) {
    if (value == nullptr) return nullptr;
    const auto* c = std::get_if<NbtCompound>(&value->data);
    return c ? c->find(key) : nullptr;
}

// Only tags that fit in 32 bits widen into the result; a Long yields nullopt rather than being
// narrowed.
std::optional<std::int32_t> nbt_as_int(const NbtValue* v) {
    if (v == nullptr) return std::nullopt;
    if (const auto* b = std::get_if<std::int8_t>(&v->data)) return *b;
    if (const auto* s = std::get_if<std::int16_t>(&v->data)) return *s;
    if (const auto* i = std::get_if<std::int32_t>(&v->data)) return *i;
    return std::nullopt;
}

// Byte and Short values are not widened here; they yield nullopt.
std::optional<std::int64_t> nbt_as_long(const NbtValue* v) {
    if (v == nullptr) return std::nullopt;
    if (const auto* l = std::get_if<std::int64_t>(&v->data)) return *l;
    if (const auto* i = std::get_if<std::int32_t>(&v->data)) return *i;
    return std::nullopt;
}

// Integer tags yield nullopt rather than being converted.
std::optional<double> nbt_as_double(const NbtValue* v) {
    if (v == nullptr) return std::nullopt;
    if (const auto* d = std::get_if<double>(&v->data)) return *d;
    if (const auto* f = std::get_if<float>(&v->data)) return static_cast<double>(*f);
    return std::nullopt;
}

std::optional<std::string_view> nbt_as_string(const NbtValue* v) {
    if (v == nullptr) return std::nullopt;
    if (const auto* s = std::get_if<std::string>(&v->data)) return std::string_view(*s);
    return std::nullopt;
}

// The returned pointers point into the tree and stay valid only while the tree lives unchanged.
const NbtCompound* nbt_as_compound(const NbtValue* v) { return v ? std::get_if<NbtCompound>(&v->data) : nullptr; }
const NbtList* nbt_as_list(const NbtValue* v) { return v ? std::get_if<NbtList>(&v->data) : nullptr; }
const std::vector<std::int32_t>* nbt_as_int_array(const NbtValue* v) {
    return v ? std::get_if<std::vector<std::int32_t>>(&v->data) : nullptr;
}
const std::vector<std::int64_t>* nbt_as_long_array(const NbtValue* v) {
    return v ? std::get_if<std::vector<std::int64_t>>(&v->data) : nullptr;
}

}  // namespace qm
