// Test helpers for the marker readers: NbtValue trees written inline, their big-endian
// encoding, and region files made of them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "../world/world_test_support.h"
#include "world/nbt.h"

namespace qm::test {

// One-line builders for each scalar and array kind. The parameter type picks the stored
// alternative, so B(1) holds an int8 and I(1) holds an int32, and the encoder below writes the tag
// that matches that choice.
inline NbtValue B(std::int8_t v) { return NbtValue{v}; }
inline NbtValue Sh(std::int16_t v) { return NbtValue{v}; }
inline NbtValue I(std::int32_t v) { return NbtValue{v}; }
inline NbtValue Lg(std::int64_t v) { return NbtValue{v}; }
inline NbtValue F(float v) { return NbtValue{v}; }
inline NbtValue D(double v) { return NbtValue{v}; }
inline NbtValue S(std::string v) { return NbtValue{std::move(v)}; }
inline NbtValue IA(std::vector<std::int32_t> v) { return NbtValue{std::move(v)}; }
inline NbtValue LA(std::vector<std::int64_t> v) { return NbtValue{std::move(v)}; }
// Entries keep the order they are given in, and a repeated key is appended again rather than
// merged. Each value is copied, because the elements of an initializer list are const.
inline NbtValue C(std::initializer_list<std::pair<std::string, NbtValue>> entries) {
    NbtCompound c;
    for (const auto& [k, v] : entries) c.entries.push_back(NbtEntry{k, v});
    return NbtValue{std::move(c)};
}
inline NbtValue Lst(std::vector<NbtValue> items) {
    NbtList l;
    // The element tag comes from the first item, or End for an empty list; later items are not
    // checked against it.
    l.element_tag = items.empty() ? NbtTag::End : items.front().tag();
    l.items = std::move(items);
    return NbtValue{std::move(l)};
}

// Adds or replaces an entry of a Compound.
inline void put(NbtValue& compound, const std::string& key, NbtValue value) {
    // std::get throws std::bad_variant_access when the value is not a Compound. Only the first
    // entry with the key is replaced; if none matches, the new entry goes at the end.
    auto& entries = std::get<NbtCompound>(compound.data).entries;
    for (auto& e : entries)
        if (e.name == key) {
            e.value = std::move(value);
            return;
        }
    entries.push_back(NbtEntry{key, std::move(value)});
}

namespace detail {
// Writes a value's body without its own tag or name, recursing into lists and compounds, so the
// caller must write the tag first, as encode_nbt does.
inline void payload(NbtWriter& w, const NbtValue& v) {
    switch (v.tag()) {
        // The cast to unsigned keeps the bits, so -1 is written as 0xFF.
        case NbtTag::Byte: w.u8(static_cast<std::uint8_t>(std::get<std::int8_t>(v.data))); break;
        case NbtTag::Short: w.i16(std::get<std::int16_t>(v.data)); break;
        case NbtTag::Int: w.i32(std::get<std::int32_t>(v.data)); break;
        case NbtTag::Long: w.i64(std::get<std::int64_t>(v.data)); break;
        case NbtTag::Float: w.f32(std::get<float>(v.data)); break;
        case NbtTag::Double: w.f64(std::get<double>(v.data)); break;
        case NbtTag::ByteArray: {
            const auto& a = std::get<std::vector<std::int8_t>>(v.data);
            w.i32(static_cast<std::int32_t>(a.size()));
            for (auto b : a) w.u8(static_cast<std::uint8_t>(b));
            break;
        }
        case NbtTag::String: w.str(std::get<std::string>(v.data)); break;
        case NbtTag::List: {
            const auto& l = std::get<NbtList>(v.data);
            // The element tag is taken again from the first item, not from the list's stored
            // element_tag, and an empty list is written as End with a count of 0.
            w.u8(static_cast<std::uint8_t>(l.items.empty() ? NbtTag::End : l.items.front().tag()));
            w.i32(static_cast<std::int32_t>(l.items.size()));
            for (const auto& e : l.items) payload(w, e);
            break;
        }
        case NbtTag::Compound:
            for (const auto& e : std::get<NbtCompound>(v.data).entries) {
                // Each entry is written as its tag and name followed by its body, and the compound
                // is closed only after every entry has been written.
                w.tag(static_cast<std::uint8_t>(e.value.tag()), e.name);
                payload(w, e.value);
            }
            w.end();
            break;
        case NbtTag::IntArray: {
            const auto& a = std::get<std::vector<std::int32_t>>(v.data);
            w.i32(static_cast<std::int32_t>(a.size()));
            for (auto x : a) w.i32(x);
            break;
        }
        case NbtTag::LongArray: {
            const auto& a = std::get<std::vector<std::int64_t>>(v.data);
            w.i32(static_cast<std::int32_t>(a.size()));
            for (auto x : a) w.i64(x);
            break;
        }
        case NbtTag::End: break;
    }
}
}  // namespace detail

// The root as a file or chunk payload stores it: tag, empty name, payload.
inline Bytes encode_nbt(const NbtValue& root) {
    NbtWriter w;
    w.tag(static_cast<std::uint8_t>(root.tag()), "");
    detail::payload(w, root);
    return std::move(w.bytes);
}

// A region file of the given chunks (local x, local z, root).
inline void write_region(const std::filesystem::path& path,
                         const std::vector<std::tuple<int, int, NbtValue>>& chunks) {
    RegionBuilder rb;
    // No compression argument is passed, so the builder's default applies to every chunk.
    for (const auto& [lx, lz, root] : chunks) rb.add(lx, lz, encode_nbt(root));
    write_file(path, rb.build());
}

}  // namespace qm::test
