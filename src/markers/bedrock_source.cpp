/*
 * Turns Bedrock world data into the forms the Java-side marker code reads. A chunk key order
 * compares coordinates by their little-endian bytes. The database getter wraps checked reads of an
 * open database, turning failures into exceptions or into absent keys. The converters copy
 * little-endian NBT into NbtValue trees with a depth limit. Block entities are then rewritten to
 * Java ids, loot table names and spawner data.
 */
#include "markers/bedrock_source.h"

#include <array>
#include <type_traits>

#include "bedrock/world_db.h"
#include "common/names.h"

namespace qm {

// Compares x's four little-endian bytes and then z's as unsigned bytes, lexicographically.
// Example: x = 256 (00 01 00 00) sorts before x = 1 (01 00 00 00), and x = -1 (FF FF FF FF) after
// both.
bool bedrock_chunk_key_less(std::int32_t ax, std::int32_t az, std::int32_t bx, std::int32_t bz) {
    const auto bytes = [](std::int32_t x, std::int32_t z) {
        const auto ux = static_cast<std::uint32_t>(x), uz = static_cast<std::uint32_t>(z);
        std::array<std::uint8_t, 8> b{};
        for (int i = 0; i < 4; ++i) {
            b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(ux >> (8 * i));
            b[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(uz >> (8 * i));
        }
        return b;
    };
    return bytes(ax, az) < bytes(bx, bz);
}

BedrockValueGetter bedrock_db_getter(const BedrockDb& open) {
    // Captures `open` by reference, so the BedrockDb must outlive the returned function. An empty
    // key reads as absent without a lookup.
    return [&open](std::span<const std::uint8_t> key) -> std::optional<std::vector<std::uint8_t>> {
        if (key.empty()) return std::nullopt;
        std::int32_t len = 0;
        std::string failed;
        std::uint8_t* raw =
            worldDbGetChecked(open.handle(), key.data(), static_cast<std::int32_t>(key.size()), &len, &failed);
        // No value but a failure text: read_failure turns it into an error to throw, or into
        // nothing, in which case the key counts as absent.
        if (raw == nullptr && !failed.empty()) {
            if (auto error = open.read_failure(failed)) throw BedrockReadFailed(std::move(*error));
            return std::nullopt;  // damage: the key reads as absent
        }
        // Earlier reads failed over files that have changed since: this database is no longer
        // the world's, and what it reads is not cached as the world's markers.
        if (auto read = open.reads_since(0); !read) {
            // The buffer is freed before the throw, so it is not leaked.
            worldDbFree(raw);
            throw BedrockReadFailed(read.error());
        }
        if (raw == nullptr) return std::nullopt;
        // Copies the `len` bytes, then frees the buffer that worldDbGetChecked returned.
        std::vector<std::uint8_t> value(raw, raw + len);
        worldDbFree(raw);
        return value;
    };
}

namespace {

// Byte arrays become signed bytes. Lists and compounds at kLeConvertMaxDepth or deeper are left
// empty instead of recursing, which bounds the recursion on deeply nested input.
NbtValue convert(const LeNbtValue& value, int depth) {
    NbtValue out;
    std::visit(
        [&](const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, std::vector<std::uint8_t>>) {
                out.data = std::vector<std::int8_t>(v.begin(), v.end());
            } else if constexpr (std::is_same_v<V, LeNbtList>) {
                NbtList list;
                if (depth < kLeConvertMaxDepth) {
                    list.items.reserve(v.size());
                    for (const LeNbtValue& e : v) list.items.push_back(convert(e, depth + 1));
                    // The list's element tag is that of its first item. An empty list keeps the
                    // default.
                    if (!list.items.empty()) list.element_tag = list.items.front().tag();
                }
                out.data = std::move(list);
            } else if constexpr (std::is_same_v<V, LeNbtCompound>) {
                NbtCompound compound;
                if (depth < kLeConvertMaxDepth) {
                    compound.entries.reserve(v.size());
                    for (const auto& [name, child] : v) compound.entries.push_back(NbtEntry{name, convert(child, depth + 1)});
                }
                out.data = std::move(compound);
            } else {
                out.data = v;  // numbers, the string, int and long arrays
            }
        },
        value.data);
    return out;
}

}  // namespace

std::string java_block_entity_id(std::string_view id) {
    id = strip_minecraft_prefix(id);
    // Ids that are empty, already contain '_' or ':', or do not start with an uppercase letter are
    // returned after only the prefix strip.
    if (id.empty() || id.find_first_of("_:") != std::string_view::npos || id[0] < 'A' || id[0] > 'Z')
        return std::string(id);
    // CamelCase to snake case: "MobSpawner" gives "mob_spawner", the id adapt_bedrock_block_entity
    // tests for.
    std::string out;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        if (c >= 'A' && c <= 'Z') {
            if (i > 0) out += '_';
            out += static_cast<char>(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    // Two Bedrock names differ from the Java ids beyond case: "EnchantTable" and "PistonArm".
    if (out == "enchant_table") return "enchanting_table";
    if (out == "piston_arm") return "piston";
    return out;
}

std::string java_loot_table(std::string_view t) {
    constexpr std::string_view folder = "loot_tables/";
    constexpr std::string_view ext = ".json";
    // Example: "loot_tables/chests/simple_dungeon.json" gives "chests/simple_dungeon". A path
    // without the folder stays as it is, and ".json" is removed only after the folder.
    if (!t.starts_with(folder)) return std::string(t);
    t.remove_prefix(folder.size());
    if (t.ends_with(ext)) t.remove_suffix(ext.size());
    return std::string(t);
}

void adapt_bedrock_block_entity(NbtValue& root, const std::string& id) {
    // Requires a compound root, since std::get throws otherwise. Every "id" entry is replaced by
    // one at the end.
    auto& compound = std::get<NbtCompound>(root.data);
    auto& entries = compound.entries;
    std::erase_if(entries, [](const NbtEntry& e) { return e.name == "id"; });
    entries.push_back(NbtEntry{"id", NbtValue{id}});
    // A spawner names its mob in "EntityIdentifier" ("minecraft:skeleton"); the Java parser
    // reads the mob of "SpawnData".
    if (id == "mob_spawner" && compound.find("SpawnData") == nullptr) {
        if (const NbtValue* mob = compound.find("EntityIdentifier"); mob != nullptr && mob->is(NbtTag::String)) {
            NbtCompound spawn;
            spawn.entries.push_back(NbtEntry{"id", *mob});
            entries.push_back(NbtEntry{"SpawnData", NbtValue{std::move(spawn)}});
        }
    }
    // Items stay as stored: the item reader names a Bedrock item by its "Name" and data value
    // (read_item_id), which a Java "id" beside them would turn over to the Java numbering.
    for (NbtEntry& e : entries) {
        if (e.name == "LootTable") {
            // Only string values are rewritten; a LootTable of another type stays.
            if (auto* s = std::get_if<std::string>(&e.value.data)) *s = java_loot_table(*s);
        }
    }
}

NbtValue le_nbt_to_nbt(const LeNbtValue& value) { return convert(value, 0); }

// Each root is a compound at depth 0, so its children convert at depth 1, as in le_nbt_to_nbt.
std::vector<NbtValue> le_nbt_roots_as_nbt(std::span<const std::uint8_t> value) {
    std::vector<NbtValue> out;
    for (const LeNbtCompound& root : read_le_nbt_roots(value)) {
        NbtCompound compound;
        compound.entries.reserve(root.size());
        for (const auto& [name, child] : root) compound.entries.push_back(NbtEntry{name, convert(child, 1)});
        out.push_back(NbtValue{std::move(compound)});
    }
    return out;
}

}  // namespace qm
