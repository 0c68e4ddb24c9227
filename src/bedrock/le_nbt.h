// Little-endian NBT, as Bedrock stores it (level.dat, block palettes, block entities and
// entities in the world database): a decoder into LeNbtValue trees, a skipper that steps over
// a value without building it, and a reader of several root compounds in a row.
// Pure functions over caller-owned bytes; safe to call from any thread.
//
// Written for hostile input: no read goes past the buffer, no allocation is sized from a count
// before the bytes left can hold that many elements, nesting is limited to kLeNbtMaxDepth
// levels, and strings become valid UTF-8 (ill-formed sequences turn into U+FFFD).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/result.h"

namespace qm {

struct LeNbtValue;

using LeNbtList = std::vector<LeNbtValue>;
// Entry name -> value; a name met twice keeps the later entry.
using LeNbtCompound = std::map<std::string, LeNbtValue, std::less<>>;

struct LeNbtValue {
    // The alternative index is the tag id minus one (Byte = 1 ... LongArray = 12).
    using Data = std::variant<std::int8_t, std::int16_t, std::int32_t, std::int64_t, float, double,
                              std::vector<std::uint8_t>, std::string, LeNbtList, LeNbtCompound,
                              std::vector<std::int32_t>, std::vector<std::int64_t>>;
    Data data;

    int tag() const { return static_cast<int>(data.index()) + 1; }
    template <class T>
    const T* get() const {
        return std::get_if<T>(&data);
    }
};

// The reading position over a borrowed buffer. Every read starts at min(pos, size), so a
// position moved past the end by skipping simply finds no data.
struct LeNbtCursor {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t pos = 0;

    LeNbtCursor() = default;
    explicit LeNbtCursor(std::span<const std::uint8_t> bytes) : data(bytes.data()), size(bytes.size()) {}
    std::size_t left() const { return pos < size ? size - pos : 0; }
};

// Lists and compounds nested deeper than this fail with kLeNbtTooDeep.
inline constexpr int kLeNbtMaxDepth = 512;
inline constexpr std::string_view kLeNbtTooDeep = "NBT nesting deeper than 512 levels";

Result<std::string> read_le_nbt_string(LeNbtCursor& cursor);
// One payload of the given tag (no tag byte, no name).
Result<LeNbtValue> read_le_nbt_payload(LeNbtCursor& cursor, int tag);
// Compound entries from the cursor up to and including the closing tag byte 0.
Result<LeNbtValue> read_le_nbt_compound(LeNbtCursor& cursor);
// Steps over one payload of the given tag without building anything; never fails.
void skip_le_nbt_payload(LeNbtCursor& cursor, int tag);
// Every root compound read completely before the first tag that is not 10, the first error or
// the end of the buffer (root names are dropped). Never fails.
std::vector<LeNbtCompound> read_le_nbt_roots(std::span<const std::uint8_t> bytes);

// Small typed getters over a compound. `le_nbt_int` accepts Byte, Short and Int (sign-extended);
// `le_nbt_int_any` also accepts Long.
const LeNbtValue* le_nbt_child(const LeNbtCompound& compound, std::string_view key);
std::optional<std::int32_t> le_nbt_int(const LeNbtValue* value);
std::optional<std::int64_t> le_nbt_int_any(const LeNbtValue* value);

}  // namespace qm
