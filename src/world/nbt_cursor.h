// A read position in big-endian NBT bytes with the decoder's checks: every
// read is bounds-checked, lengths are checked against the bytes left before
// anything is sized from them, nesting is limited to kNbtMaxDepth levels, and
// the values of one tree are counted against a limit and charged against a
// byte budget for the nodes a tree of them needs (kNbtValueBytes a value,
// kNbtMemberBytes more a compound member). The tree decoder is
// built on it, and so are walks that read a few parts of a file in place
// without building a tree; both fail on exactly the same bytes.
// A cursor belongs to one thread.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "world/nbt.h"

namespace qm {

class NbtCursor {
public:
    NbtCursor(std::span<const std::uint8_t> data, std::size_t max_values, std::size_t max_node_bytes = kNbtMaxNodeBytes)
        : data_(data), max_values_(max_values), max_node_bytes_(max_node_bytes) {}

    // The text of the first failure.
    const std::string& error() const { return error_; }
    std::size_t left() const { return data_.size() - pos_; }
    const std::uint8_t* here() const { return data_.data() + pos_; }

    // The root's tag byte and name; the name is dropped.
    bool root_head(std::uint8_t& tag);

    bool need(std::size_t n) {
        if (left() < n) return truncated();
        return true;
    }
    bool advance(std::size_t n) {
        if (!need(n)) return false;
        pos_ += n;
        return true;
    }
    bool u8(std::uint8_t& out) {
        if (!need(1)) return false;
        out = data_[pos_++];
        return true;
    }
    template <class T>
    bool be(T& out) {
        if (!need(sizeof(T))) return false;
        using Raw = std::conditional_t<sizeof(T) == 1, std::uint8_t,
                    std::conditional_t<sizeof(T) == 2, std::uint16_t,
                    std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>>>;
        Raw raw;
        std::memcpy(&raw, data_.data() + pos_, sizeof(T));
        if constexpr (std::endian::native == std::endian::little && sizeof(T) > 1) raw = byteswap(raw);
        pos_ += sizeof(T);
        std::memcpy(&out, &raw, sizeof(T));
        return true;
    }

    // A string's bytes as stored (Modified UTF-8), left in place.
    bool raw_str(std::string_view& out) {
        std::uint16_t len = 0;
        if (!be(len)) return false;
        if (!need(len)) return false;
        out = std::string_view(reinterpret_cast<const char*>(data_.data() + pos_), len);
        pos_ += len;
        return true;
    }
    // A string converted to UTF-8, as the tree decoder stores it.
    bool str(std::string& out);

    // An array or list length: never negative, and the data must be able to
    // hold that many elements of at least element_size bytes each.
    bool count(std::int32_t& n, std::size_t element_size) {
        if (!be(n)) return false;
        if (n < 0 || static_cast<std::uint64_t>(n) * element_size > left()) return bad_count(n);
        return true;
    }
    // Counts one more value against the limit and charges its node.
    bool count_value() {
        if (++values_ > max_values_) return too_many();
        return charge(kNbtValueBytes);
    }
    // Charges node bytes against the budget.
    bool charge(std::size_t bytes) {
        if (bytes > max_node_bytes_ - node_bytes_) return too_large();
        node_bytes_ += bytes;
        return true;
    }
    // A list's element tag byte, or a compound member's tag byte (0 ends the
    // compound); both refuse unknown tags.
    bool list_head(std::uint8_t& tag) {
        if (!u8(tag)) return false;
        if (tag > 12) return unknown_tag("unknown list element tag ", tag);
        return true;
    }
    bool member_tag(std::uint8_t& tag) {
        if (!u8(tag)) return false;
        if (tag > 12) return unknown_tag("unknown tag ", tag);
        return tag == 0 || charge(kNbtMemberBytes);
    }
    // A container at this depth may not hold anything deeper.
    bool enter(int depth) {
        if (depth + 1 > kNbtMaxDepth) return too_deep();
        return true;
    }

    // Walks one payload with every check of the tree decoder, storing nothing.
    bool skip(NbtTag tag, int depth);
    // The smallest payload of an element of this tag, for list length checks.
    static std::size_t min_payload_size(NbtTag tag);

protected:
    template <class U>
    static U byteswap(U v) {
        if constexpr (sizeof(U) == 2) return static_cast<U>(__builtin_bswap16(v));
        if constexpr (sizeof(U) == 4) return static_cast<U>(__builtin_bswap32(v));
        if constexpr (sizeof(U) == 8) return static_cast<U>(__builtin_bswap64(v));
        return v;
    }
    bool truncated();
    bool too_deep();
    bool too_many();
    bool too_large();
    bool bad_count(std::int32_t n);
    bool unknown_tag(const char* what, std::uint8_t tag);
    bool skip_array(std::size_t element_size);

    std::span<const std::uint8_t> data_;
    std::size_t pos_ = 0;
    std::size_t max_values_;
    std::size_t values_ = 0;
    std::size_t max_node_bytes_;
    std::size_t node_bytes_ = 0;
    std::string error_;
};

}  // namespace qm
