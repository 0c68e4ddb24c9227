/*
 * Decodes and skips little-endian NBT over an LeNbtCursor. read_payload dispatches on the tag id
 * to fixed-size reads, counted arrays, strings, lists and compounds. Lists and compounds recurse
 * with a depth that fails at kLeNbtMaxDepth, and every reader checks left() before touching bytes,
 * failing with a text. skip_payload walks the same shapes without building values or failing, only
 * moving pos, possibly past size. read_le_nbt_roots chains root compound reads until the first one
 * that fails.
 */
#include "bedrock/le_nbt.h"

#include <bit>
#include <cstring>
#include <limits>

#include "common/utf8.h"

namespace qm {

namespace {

constexpr const char* kShort = "failed to fill whole buffer";

std::string unknown_tag(int tag) { return "Unknown NBT tag id: " + std::to_string(tag); }

template <class T>
T load_le(const std::uint8_t* p) {
    using U = std::make_unsigned_t<std::conditional_t<std::is_floating_point_v<T>,
                                                      std::conditional_t<sizeof(T) == 4, std::int32_t, std::int64_t>, T>>;
    U u = 0;
    // The value is assembled byte by byte, lowest first, so the result does not depend on host
    // byte order. Floats go through the unsigned integer of the same width and then bit_cast; e.g.
    // bytes 00 00 80 3F give 0x3F800000, which is 1.0f.
    for (std::size_t i = 0; i < sizeof(U); ++i) u |= static_cast<U>(static_cast<U>(p[i]) << (8 * i));
    if constexpr (std::is_floating_point_v<T>) {
        return std::bit_cast<T>(u);
    } else {
        return static_cast<T>(u);
    }
}

// Clamps to the end, so a position moved past size by skipping yields a pointer to one past the
// last byte rather than beyond it.
const std::uint8_t* here(const LeNbtCursor& c) { return c.data + (c.pos < c.size ? c.pos : c.size); }
void to_end(LeNbtCursor& c) { c.pos = c.size; }
void advance(LeNbtCursor& c, std::size_t n) {
    // An addition that would overflow size_t is dropped, leaving pos unchanged; the list skip then
    // sees an element that moved nothing and stops.
    if (n <= std::numeric_limits<std::size_t>::max() - c.pos) c.pos += n;
}

// Reads a fixed-size number, or moves to the end and fails.
template <class T>
Result<T> read_fixed(LeNbtCursor& c) {
    if (c.left() < sizeof(T)) {
        to_end(c);
        return fail(kShort);
    }
    T v = load_le<T>(here(c));
    c.pos += sizeof(T);
    return v;
}

template <class T>
Result<LeNbtValue> read_array(LeNbtCursor& c, const char* what) {
    auto count = read_fixed<std::int32_t>(c);
    if (!count) return fail(count.error());
    // A negative count reads as an empty array. The check divides the bytes left rather than
    // multiplying the count, so even a count of 2^31-1 cannot overflow or reserve memory the
    // buffer could not fill.
    const std::size_t n = *count > 0 ? static_cast<std::size_t>(*count) : 0;
    if (n > c.left() / sizeof(T)) {
        return fail(std::string(what) + " length " + std::to_string(n) + " exceeds remaining buffer");
    }
    std::vector<T> out;
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        out.push_back(load_le<T>(here(c)));
        c.pos += sizeof(T);
    }
    return LeNbtValue{std::move(out)};
}

Result<LeNbtValue> read_payload(LeNbtCursor& c, int tag, int depth);

Result<LeNbtValue> read_compound(LeNbtCursor& c, int depth) {
    if (depth >= kLeNbtMaxDepth) return fail(std::string(kLeNbtTooDeep));
    LeNbtCompound map;
    if (c.left() == 0) {
        to_end(c);
        return fail(kShort);
    }
    for (;;) {
        // The left() checks before the first entry and after each entry guarantee this byte
        // exists; tag 0 closes the compound.
        const int tag = *here(c);
        ++c.pos;
        if (tag == 0) return LeNbtValue{std::move(map)};
        auto name = read_le_nbt_string(c);
        if (!name) return fail(name.error());
        auto value = read_payload(c, tag, depth + 1);
        if (!value) return fail(value.error());
        map.insert_or_assign(std::move(*name), std::move(*value));
        if (c.left() == 0) {
            to_end(c);
            return fail(kShort);
        }
    }
}

Result<LeNbtValue> read_list(LeNbtCursor& c, int depth) {
    if (depth >= kLeNbtMaxDepth) return fail(std::string(kLeNbtTooDeep));
    if (c.left() < 1) {
        to_end(c);
        return fail(kShort);
    }
    const int element = *here(c);
    ++c.pos;
    auto count = read_fixed<std::int32_t>(c);
    if (!count) return fail(count.error());
    // Nothing is reserved from the count: every element read fails on its own when the data
    // runs out, so a count past the buffer stops at its end.
    LeNbtList items;
    // Zero or negative counts give an empty list; with element tag 0, any positive count fails on
    // the first element as an unknown tag.
    for (std::int32_t i = 0; i < *count; ++i) {
        auto v = read_payload(c, element, depth + 1);
        if (!v) return fail(v.error());
        items.push_back(std::move(*v));
    }
    return LeNbtValue{std::move(items)};
}

Result<LeNbtValue> read_payload(LeNbtCursor& c, int tag, int depth) {
    // Lifts a Result holding a plain number into a Result of LeNbtValue, passing errors through
    // unchanged.
    auto wrap = [](auto r) -> Result<LeNbtValue> {
        if (!r) return fail(r.error());
        return LeNbtValue{*r};
    };
    switch (tag) {
        case 1: return wrap(read_fixed<std::int8_t>(c));
        case 2: return wrap(read_fixed<std::int16_t>(c));
        case 3: return wrap(read_fixed<std::int32_t>(c));
        case 4: return wrap(read_fixed<std::int64_t>(c));
        case 5: return wrap(read_fixed<float>(c));
        case 6: return wrap(read_fixed<double>(c));
        case 7: return read_array<std::uint8_t>(c, "ByteArray");
        case 8: {
            auto s = read_le_nbt_string(c);
            if (!s) return fail(s.error());
            return LeNbtValue{std::move(*s)};
        }
        case 9: return read_list(c, depth);
        case 10: return read_compound(c, depth);
        case 11: return read_array<std::int32_t>(c, "IntArray");
        case 12: return read_array<std::int64_t>(c, "LongArray");
        default: return fail(unknown_tag(tag));
    }
}

// Skips a length-prefixed run: with at least `header` bytes left, advances by the header and
// `count` elements of `width` bytes; otherwise moves to the end.
void skip_counted(LeNbtCursor& c, std::size_t width) {
    if (c.left() < 4) return to_end(c);
    const auto count = load_le<std::int32_t>(here(c));
    c.pos += 4;
    // Count times width may exceed what is left; the cursor then lands past size, and later reads
    // find no data, as LeNbtCursor allows.
    if (count > 0) advance(c, static_cast<std::size_t>(count) * width);
}

void skip_payload(LeNbtCursor& c, int tag, int depth) {
    if (depth >= kLeNbtMaxDepth) return to_end(c);  // too deep to be real data: give up on it
    switch (tag) {
        case 1: return advance(c, 1);
        case 2: return advance(c, 2);
        case 3: return advance(c, 4);
        case 4: return advance(c, 8);
        case 5: return advance(c, 4);
        case 6: return advance(c, 8);
        case 7: return skip_counted(c, 1);
        case 11: return skip_counted(c, 4);
        case 12: return skip_counted(c, 8);
        case 8: {
            if (c.left() < 2) return to_end(c);
            const auto n = load_le<std::uint16_t>(here(c));
            return advance(c, 2 + std::size_t{n});
        }
        case 9: {
            int element = 0;
            // A missing element tag byte still reaches the count check, which then finds no bytes
            // and leaves the cursor at the end.
            if (c.left() < 1) {
                to_end(c);
            } else {
                element = *here(c);
                ++c.pos;
            }
            if (c.left() < 4) return to_end(c);
            const auto count = load_le<std::int32_t>(here(c));
            c.pos += 4;
            for (std::int32_t i = 0; i < count; ++i) {
                const std::size_t before = c.pos;
                skip_payload(c, element, depth + 1);
                // Once at or past the end, or when an element moves nothing, the remaining
                // elements cannot change what later reads find.
                if (c.pos >= c.size || c.pos == before) break;
            }
            return;
        }
        case 10:
            // Each compound entry is a tag byte, a two-byte name length and the name, then its
            // payload; tag 0 or running out of bytes ends it. Every pass consumes at least the tag
            // byte, so the loop always ends.
            for (;;) {
                if (c.left() == 0) return to_end(c);
                const int t = *here(c);
                ++c.pos;
                if (t == 0) return;
                if (c.left() < 2) {
                    to_end(c);
                } else {
                    advance(c, 2 + std::size_t{load_le<std::uint16_t>(here(c))});
                }
                skip_payload(c, t, depth + 1);
            }
        // Unknown tags, tag 0 among them, move nothing.
        default: return;
    }
}

}  // namespace

Result<std::string> read_le_nbt_string(LeNbtCursor& c) {
    if (c.left() < 2) {
        to_end(c);
        return fail(kShort);
    }
    // The length is an unsigned two-byte value, so a string holds at most 65535 bytes; those bytes
    // go through sanitize_utf8 before being returned.
    const std::size_t n = load_le<std::uint16_t>(here(c));
    c.pos += 2;
    if (c.left() < n) {
        to_end(c);
        return fail(kShort);
    }
    std::string text = sanitize_utf8(std::string_view(reinterpret_cast<const char*>(here(c)), n));
    c.pos += n;
    return text;
}

Result<LeNbtValue> read_le_nbt_payload(LeNbtCursor& cursor, int tag) { return read_payload(cursor, tag, 0); }

Result<LeNbtValue> read_le_nbt_compound(LeNbtCursor& cursor) { return read_compound(cursor, 0); }

void skip_le_nbt_payload(LeNbtCursor& cursor, int tag) { skip_payload(cursor, tag, 0); }

std::vector<LeNbtCompound> read_le_nbt_roots(std::span<const std::uint8_t> bytes) {
    std::vector<LeNbtCompound> out;
    LeNbtCursor c(bytes);
    while (c.pos < c.size) {
        // Each root must begin with tag byte 10 and a name, which is read and discarded.
        if (c.data[c.pos] != 10) break;
        ++c.pos;
        if (!read_le_nbt_string(c)) break;
        auto root = read_compound(c, 0);
        if (!root) break;
        // read_compound returns a compound on success, so std::get cannot throw here.
        out.push_back(std::move(std::get<LeNbtCompound>(root->data)));
    }
    return out;
}

const LeNbtValue* le_nbt_child(const LeNbtCompound& compound, std::string_view key) {
    auto it = compound.find(key);
    return it == compound.end() ? nullptr : &it->second;
}

std::optional<std::int32_t> le_nbt_int(const LeNbtValue* v) {
    if (!v) return std::nullopt;
    // Tries each integer width in turn, widening Byte and Short with their sign; e.g. a Byte of -1
    // gives -1.
    if (auto b = v->get<std::int8_t>()) return *b;
    if (auto s = v->get<std::int16_t>()) return *s;
    if (auto i = v->get<std::int32_t>()) return *i;
    return std::nullopt;
}

std::optional<std::int64_t> le_nbt_int_any(const LeNbtValue* v) {
    if (!v) return std::nullopt;
    if (auto l = v->get<std::int64_t>()) return *l;
    return le_nbt_int(v);
}

}  // namespace qm
