// Test helpers for the marker readers: NbtValue trees written inline, their big-endian
// encoding, and region files made of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "../world/world_test_support.h"
#include "world/nbt.h"

namespace qm::test {

inline NbtValue B(std::int8_t v) { return NbtValue{v}; }
inline NbtValue Sh(std::int16_t v) { return NbtValue{v}; }
inline NbtValue I(std::int32_t v) { return NbtValue{v}; }
inline NbtValue Lg(std::int64_t v) { return NbtValue{v}; }
inline NbtValue F(float v) { return NbtValue{v}; }
inline NbtValue D(double v) { return NbtValue{v}; }
inline NbtValue S(std::string v) { return NbtValue{std::move(v)}; }
inline NbtValue IA(std::vector<std::int32_t> v) { return NbtValue{std::move(v)}; }
inline NbtValue LA(std::vector<std::int64_t> v) { return NbtValue{std::move(v)}; }
inline NbtValue C(std::initializer_list<std::pair<std::string, NbtValue>> entries) {
    NbtCompound c;
    for (const auto& [k, v] : entries) c.entries.push_back(NbtEntry{k, v});
    return NbtValue{std::move(c)};
}
inline NbtValue Lst(std::vector<NbtValue> items) {
    NbtList l;
    l.element_tag = items.empty() ? NbtTag::End : items.front().tag();
    l.items = std::move(items);
    return NbtValue{std::move(l)};
}

// Adds or replaces an entry of a Compound.
inline void put(NbtValue& compound, const std::string& key, NbtValue value) {
    auto& entries = std::get<NbtCompound>(compound.data).entries;
    for (auto& e : entries)
        if (e.name == key) {
            e.value = std::move(value);
            return;
        }
    entries.push_back(NbtEntry{key, std::move(value)});
}

namespace detail {
inline void be(Bytes& out, std::uint64_t v, int n) {
    std::uint8_t buf[8] = {};
    for (int i = 0; i < n; ++i) buf[i] = static_cast<std::uint8_t>(v >> (8 * (n - 1 - i)));
    out.insert(out.end(), buf, buf + n);
}
inline void str(Bytes& out, const std::string& s) {
    be(out, s.size(), 2);
    out.insert(out.end(), s.begin(), s.end());
}
inline void payload(Bytes& out, const NbtValue& v) {
    switch (v.tag()) {
        case NbtTag::Byte: out.push_back(static_cast<std::uint8_t>(std::get<std::int8_t>(v.data))); break;
        case NbtTag::Short: be(out, static_cast<std::uint16_t>(std::get<std::int16_t>(v.data)), 2); break;
        case NbtTag::Int: be(out, static_cast<std::uint32_t>(std::get<std::int32_t>(v.data)), 4); break;
        case NbtTag::Long: be(out, static_cast<std::uint64_t>(std::get<std::int64_t>(v.data)), 8); break;
        case NbtTag::Float: {
            std::uint32_t u;
            const float f = std::get<float>(v.data);
            std::memcpy(&u, &f, 4);
            be(out, u, 4);
            break;
        }
        case NbtTag::Double: {
            std::uint64_t u;
            const double d = std::get<double>(v.data);
            std::memcpy(&u, &d, 8);
            be(out, u, 8);
            break;
        }
        case NbtTag::ByteArray: {
            const auto& a = std::get<std::vector<std::int8_t>>(v.data);
            be(out, a.size(), 4);
            for (auto b : a) out.push_back(static_cast<std::uint8_t>(b));
            break;
        }
        case NbtTag::String: str(out, std::get<std::string>(v.data)); break;
        case NbtTag::List: {
            const auto& l = std::get<NbtList>(v.data);
            out.push_back(static_cast<std::uint8_t>(l.items.empty() ? NbtTag::End : l.items.front().tag()));
            be(out, l.items.size(), 4);
            for (const auto& e : l.items) payload(out, e);
            break;
        }
        case NbtTag::Compound:
            for (const auto& e : std::get<NbtCompound>(v.data).entries) {
                out.push_back(static_cast<std::uint8_t>(e.value.tag()));
                str(out, e.name);
                payload(out, e.value);
            }
            out.push_back(0);
            break;
        case NbtTag::IntArray: {
            const auto& a = std::get<std::vector<std::int32_t>>(v.data);
            be(out, a.size(), 4);
            for (auto x : a) be(out, static_cast<std::uint32_t>(x), 4);
            break;
        }
        case NbtTag::LongArray: {
            const auto& a = std::get<std::vector<std::int64_t>>(v.data);
            be(out, a.size(), 4);
            for (auto x : a) be(out, static_cast<std::uint64_t>(x), 8);
            break;
        }
        case NbtTag::End: break;
    }
}
}  // namespace detail

// The root as a file or chunk payload stores it: tag, empty name, payload.
inline Bytes encode_nbt(const NbtValue& root) {
    Bytes out;
    out.push_back(static_cast<std::uint8_t>(root.tag()));
    detail::str(out, "");
    detail::payload(out, root);
    return out;
}

// A region file of the given chunks (local x, local z, root).
inline void write_region(const std::filesystem::path& path,
                         const std::vector<std::tuple<int, int, NbtValue>>& chunks) {
    RegionBuilder rb;
    for (const auto& [lx, lz, root] : chunks) rb.add(lx, lz, encode_nbt(root));
    write_file(path, rb.build());
}

}  // namespace qm::test
