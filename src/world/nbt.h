// Big-endian NBT, as Java worlds store it: the decoded tree, the decoder and
// the small typed getters every reader of world data walks the tree with.
// Pure functions over caller-owned bytes and trees; safe to call from any thread.
//
// The decoder is written for hostile input: it never sizes an allocation from
// a count in the data before checking that the data can hold that many
// elements, it limits container nesting to kNbtMaxDepth levels, it limits the
// number of values in one tree and the bytes their nodes take, and it turns every string (stored as the
// Modified UTF-8 of Java's DataOutput) into valid UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/result.h"
#include "common/utf8.h"

namespace qm {

// Tag ids as they appear in the data.
enum class NbtTag : std::uint8_t {
    End = 0,
    Byte = 1,
    Short = 2,
    Int = 3,
    Long = 4,
    Float = 5,
    Double = 6,
    ByteArray = 7,
    String = 8,
    List = 9,
    Compound = 10,
    IntArray = 11,
    LongArray = 12,
};

struct NbtValue;
struct NbtEntry;

struct NbtList {
    NbtTag element_tag = NbtTag::End;
    std::vector<NbtValue> items;
};

// Keys compare byte for byte. When a key occurs twice the later entry counts.
struct NbtCompound {
    std::vector<NbtEntry> entries;
    const NbtValue* find(std::string_view key) const;
};

struct NbtValue {
    // The alternative index equals the tag id.
    std::variant<std::monostate, std::int8_t, std::int16_t, std::int32_t, std::int64_t, float, double,
                 std::vector<std::int8_t>, std::string, NbtList, NbtCompound, std::vector<std::int32_t>,
                 std::vector<std::int64_t>>
        data;

    NbtTag tag() const { return static_cast<NbtTag>(data.index()); }
    bool is(NbtTag t) const { return tag() == t; }
};

struct NbtEntry {
    std::string name;
    NbtValue value;
};

inline constexpr int kNbtMaxDepth = 512;
// Upper bound of values in one decoded tree; a file past it is refused rather
// than letting a small input expand into gigabytes of nodes.
inline constexpr std::size_t kNbtMaxValues = std::size_t{8} << 20;

// Decodes one NBT root (tag byte, name, payload). The root's name is dropped.
// Bytes after the root are ignored. The error text says what was wrong.
// Upper bound of the bytes the nodes of one decoded tree take beyond the bytes
// it copies out of the data (array contents and string bytes; strings that are
// not ASCII are charged their widening to UTF-8 as well). Every value is
// charged kNbtValueBytes and every compound member kNbtMemberBytes more, which
// covers a node, its name and the spare room of the vector holding it; a data
// past the budget is refused, so a chunk of tiny values cannot grow into
// gigabytes while it is decoded. A tree therefore takes at most its data's size
// (three times for strings that are not ASCII) plus this budget.
inline constexpr std::size_t kNbtValueBytes = 128;
inline constexpr std::size_t kNbtMemberBytes = 64;
inline constexpr std::size_t kNbtMaxNodeBytes = std::size_t{48} << 20;

Result<NbtValue> parse_nbt(std::span<const std::uint8_t> data, std::size_t max_values = kNbtMaxValues,
                           std::size_t max_node_bytes = kNbtMaxNodeBytes);

// True for the decoder's (and NbtCursor's) errors of the value and node budgets above: data
// refused only after a budget's worth of values was decoded or walked, which costs a good
// fraction of a second however small the data.
bool nbt_budget_error(std::string_view error);

// Java's Modified UTF-8 to UTF-8: surrogate pairs are joined, and every
// sequence that does not decode (lone surrogates, bad or missing
// continuation bytes, stray bytes) becomes U+FFFD. Well-formed four-byte
// UTF-8 (written by some third-party tools) is taken as it stands.
std::string modified_utf8_to_utf8(std::string_view bytes);


// Child lookup: the child under key when value is a Compound holding it.
const NbtValue* nbt_child(const NbtValue* value, std::string_view key);
inline const NbtValue* nbt_child(const NbtValue& value, std::string_view key) { return nbt_child(&value, key); }

// Typed reads of a child that may be absent (null).
std::optional<std::int32_t> nbt_as_int(const NbtValue* v);      // Byte, Short, Int
std::optional<std::int64_t> nbt_as_long(const NbtValue* v);     // Long, Int
std::optional<double> nbt_as_double(const NbtValue* v);         // Double, Float
std::optional<std::string_view> nbt_as_string(const NbtValue* v);  // String only

const NbtCompound* nbt_as_compound(const NbtValue* v);
const NbtList* nbt_as_list(const NbtValue* v);
const std::vector<std::int32_t>* nbt_as_int_array(const NbtValue* v);
const std::vector<std::int64_t>* nbt_as_long_array(const NbtValue* v);

}  // namespace qm
