// Name helpers for the game's identifiers: the "minecraft:" namespace and ASCII case folding.
// Pure functions of their arguments; safe to call from any thread.
#pragma once

#include <string>
#include <string_view>

namespace qm {

inline constexpr std::string_view kMinecraftNamespace = "minecraft:";

// "minecraft:stone" -> "stone"; other namespaces keep their prefix. A view into `text`.
inline std::string_view strip_minecraft_prefix(std::string_view text) {
    if (text.starts_with(kMinecraftNamespace)) text.remove_prefix(kMinecraftNamespace.size());
    return text;
}

// `strip_minecraft_prefix` as an owned text.
inline std::string strip_prefix_copy(std::string_view text) { return std::string(strip_minecraft_prefix(text)); }

// "stone" -> "minecraft:stone"; a name that already names a namespace (has a ':') stays as it is.
inline std::string with_minecraft_prefix(std::string_view name) {
    if (name.find(':') != std::string_view::npos) return std::string(name);
    std::string out(kMinecraftNamespace);
    out += name;
    return out;
}

// A..Z become a..z; every other byte (UTF-8 included) stays as it is.
inline std::string ascii_lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

}  // namespace qm
