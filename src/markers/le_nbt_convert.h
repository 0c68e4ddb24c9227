// Conversion of a little-endian NBT tree (Bedrock data) into the Java NbtValue tree, tag for
// tag, so that Bedrock block entities and entities go through the Java parsers.
//
// Written over the shape of the little-endian tree rather than one type: a `data` variant of
// int8, int16, int32, int64, float, double, byte array, string, list (a sequence of values),
// compound (a map from name to value, iterated in its own order), int array and long array.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "world/nbt.h"

namespace qm {

// Containers nested deeper than this convert as empty ones of the same tag.
inline constexpr int kLeConvertMaxDepth = kNbtMaxDepth;

template <class LeValue>
NbtValue le_nbt_to_nbt(const LeValue& value, int depth = 0) {
    NbtValue out;
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::int8_t> || std::is_same_v<V, std::int16_t> ||
                          std::is_same_v<V, std::int32_t> || std::is_same_v<V, std::int64_t> ||
                          std::is_same_v<V, float> || std::is_same_v<V, double> || std::is_same_v<V, std::string> ||
                          std::is_same_v<V, std::vector<std::int32_t>> || std::is_same_v<V, std::vector<std::int64_t>>) {
                out.data = v;
            } else if constexpr (std::is_same_v<V, std::vector<std::uint8_t>> ||
                                 std::is_same_v<V, std::vector<std::int8_t>>) {
                out.data = std::vector<std::int8_t>(v.begin(), v.end());
            } else if constexpr (std::is_same_v<V, std::vector<LeValue>>) {
                NbtList list;
                if (depth < kLeConvertMaxDepth) {
                    list.items.reserve(v.size());
                    for (const LeValue& e : v) list.items.push_back(le_nbt_to_nbt(e, depth + 1));
                    if (!list.items.empty()) list.element_tag = list.items.front().tag();
                }
                out.data = std::move(list);
            } else {
                // The compound: name -> value.
                NbtCompound compound;
                if (depth < kLeConvertMaxDepth) {
                    compound.entries.reserve(v.size());
                    for (const auto& [name, child] : v)
                        compound.entries.push_back(NbtEntry{std::string(name), le_nbt_to_nbt(child, depth + 1)});
                }
                out.data = std::move(compound);
            }
        },
        value.data);
    return out;
}

}  // namespace qm
