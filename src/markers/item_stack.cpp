#include "markers/item_stack.h"

#include <algorithm>

#include "common/utf8.h"
#include "markers/marker_budget.h"
#include "world/chunk_columns.h"

namespace qm {

// ---- getters ----

std::string nbt_get_string(const NbtValue& compound, std::string_view key) {
    if (auto s = nbt_as_string(nbt_child(compound, key))) return std::string(*s);
    return {};
}

std::optional<std::int32_t> nbt_get_int(const NbtValue& compound, std::string_view key) {
    return nbt_as_int(nbt_child(compound, key));
}

std::span<const NbtValue> nbt_get_list(const NbtValue& compound, std::string_view key) {
    if (const NbtList* l = nbt_as_list(nbt_child(compound, key))) return l->items;
    return {};
}

bool nbt_get_flag(const NbtValue& compound, std::string_view key) {
    const NbtValue* v = nbt_child(compound, key);
    if (v == nullptr) return false;
    const auto* b = std::get_if<std::int8_t>(&v->data);
    return b != nullptr && *b != 0;
}

bool nbt_is_nonempty_compound(const NbtValue* value) {
    const NbtCompound* c = nbt_as_compound(value);
    return c != nullptr && !c->entries.empty();
}

const NbtValue* item_components(const NbtValue& item) {
    const NbtValue* v = nbt_child(item, "components");
    return nbt_as_compound(v) ? v : nullptr;
}

const NbtValue* item_tag(const NbtValue& item) {
    const NbtValue* v = nbt_child(item, "tag");
    return nbt_as_compound(v) ? v : nullptr;
}

// ---- text components ----

bool is_unicode_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

namespace {

// Decodes one code point of valid UTF-8 at `i`; advances i. Bytes that do not decode count as
// one code point U+FFFD.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
        ++i;
        return 0xFFFD;
    }
    char32_t c = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (int k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(len);
    return c;
}

std::string json_plain(const Json& v, int depth) {
    if (depth > kTextComponentMaxDepth) return {};
    if (v.is_string()) return v.get<std::string>();
    std::string out;
    if (v.is_array()) {
        for (const auto& e : v) out += json_plain(e, depth + 1);
    } else if (v.is_object()) {
        if (auto it = v.find("text"); it != v.end()) out += json_plain(*it, depth + 1);
        if (auto it = v.find("extra"); it != v.end()) out += json_plain(*it, depth + 1);
    }
    return out;
}

std::string nbt_plain(const NbtValue& v, int depth) {
    if (depth > kTextComponentMaxDepth) return {};
    if (const auto* s = std::get_if<std::string>(&v.data)) {
        std::size_t i = 0;
        char32_t first = 0;
        while (i < s->size()) {
            first = next_code_point(*s, i);
            if (!is_unicode_space(first)) break;
            first = 0;
        }
        if (first == U'"' || first == U'[' || first == U'{') {
            if (json_nesting_within(*s, kTextComponentMaxDepth)) {
                Json parsed = Json::parse(*s, nullptr, /*allow_exceptions=*/false);
                if (!parsed.is_discarded()) return json_plain(parsed, depth + 1);
            }
        }
        return *s;
    }
    std::string out;
    if (const auto* l = std::get_if<NbtList>(&v.data)) {
        for (const NbtValue& e : l->items) out += nbt_plain(e, depth + 1);
    } else if (v.is(NbtTag::Compound)) {
        if (const NbtValue* t = nbt_child(v, "text")) out += nbt_plain(*t, depth + 1);
        if (const NbtValue* e = nbt_child(v, "extra")) out += nbt_plain(*e, depth + 1);
    }
    return out;
}

}  // namespace

std::string upper_first(std::string_view word) {
    if (word.empty()) return {};
    std::size_t i = 0;
    const char32_t c = next_code_point(word, i);
    std::string out;
    if (c >= U'a' && c <= U'z') {
        out += static_cast<char>(c - 0x20);
    } else if (c == 0xDF) {
        out += "SS";
    } else if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) ||
               (c >= 0x430 && c <= 0x44F)) {
        append_utf8(out, c - 0x20);
    } else if (c == 0x3C2) {
        append_utf8(out, 0x3A3);
    } else if (c == 0xFF) {
        append_utf8(out, 0x178);
    } else if (c >= 0x450 && c <= 0x45F) {
        append_utf8(out, c - 0x50);
    } else {
        out.append(word.substr(0, i));
    }
    out.append(word.substr(i));
    return out;
}

bool json_nesting_within(std::string_view text, int limit) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

std::string text_component_to_plain(const NbtValue& value) { return nbt_plain(value, 0); }

std::string json_value_to_plain(const Json& value) { return json_plain(value, 0); }

// ---- items ----

void collect_nested_items(std::span<const NbtValue> list, std::vector<const NbtValue*>& into) {
    for (const NbtValue& e : list) {
        if (into.size() >= kItemMaxNested) return;
        if (!e.is(NbtTag::Compound)) continue;
        const NbtValue* inner = nbt_child(e, "item");
        into.push_back(inner != nullptr && inner->is(NbtTag::Compound) ? inner : &e);
    }
}

std::vector<EnchantmentLevel> read_enchantments(const NbtValue& item) {
    std::vector<EnchantmentLevel> out;
    if (const NbtValue* tag = item_tag(item)) {
        for (const char* key : {"StoredEnchantments", "Enchantments"}) {
            for (const NbtValue& e : nbt_get_list(*tag, key)) {
                if (!nbt_is_nonempty_compound(&e)) continue;
                auto id = nbt_as_string(nbt_child(e, "id"));
                if (!id) continue;
                out.push_back({strip_prefix_copy(*id), nbt_get_int(e, "lvl").value_or(0)});
            }
        }
    }
    if (const NbtValue* comps = item_components(item)) {
        for (const char* key : {"minecraft:stored_enchantments", "minecraft:enchantments"}) {
            const NbtValue* comp = nbt_child(*comps, key);
            if (!nbt_as_compound(comp)) continue;
            const NbtValue* levels = nbt_child(*comp, "levels");
            const NbtCompound* map = nbt_as_compound(levels);
            if (map == nullptr) map = nbt_as_compound(comp);
            std::vector<EnchantmentLevel> part;
            for (const NbtEntry& entry : map->entries) {
                if (entry.name == "show_in_tooltip") continue;
                // A key stored twice counts once, with its later value.
                if (map->find(entry.name) != &entry.value) continue;
                part.push_back({strip_prefix_copy(entry.name), nbt_as_int(&entry.value).value_or(0)});
            }
            std::stable_sort(part.begin(), part.end(),
                             [](const EnchantmentLevel& a, const EnchantmentLevel& b) { return a.id < b.id; });
            out.insert(out.end(), part.begin(), part.end());
        }
    }
    return out;
}

std::optional<std::string> read_custom_name(const NbtValue& item) {
    const NbtValue* source = nullptr;
    if (const NbtValue* comps = item_components(item); comps && nbt_child(*comps, "minecraft:custom_name")) {
        source = nbt_child(*comps, "minecraft:custom_name");
    } else if (const NbtValue* tag = item_tag(item); tag && nbt_child(*tag, "display")) {
        const NbtValue* display = nbt_child(*tag, "display");
        if (!nbt_is_nonempty_compound(display)) return std::nullopt;
        source = nbt_child(*display, "Name");
    }
    if (source == nullptr) return std::nullopt;
    std::string name = text_component_to_plain(*source);
    if (name.empty()) return std::nullopt;
    return name;
}

namespace {

std::optional<std::string> read_potion(const NbtValue& item) {
    const NbtValue* comps = nbt_child(item, "components");
    if (nbt_is_nonempty_compound(comps)) {
        const NbtValue* contents = nbt_child(*comps, "minecraft:potion_contents");
        if (nbt_is_nonempty_compound(contents)) {
            if (auto p = nbt_as_string(nbt_child(*contents, "potion"))) {
                std::string id = strip_prefix_copy(*p);
                if (!id.empty()) return id;
            }
        }
    }
    if (const NbtValue* tag = item_tag(item)) {
        if (auto p = nbt_as_string(nbt_child(*tag, "Potion"))) {
            std::string id = strip_prefix_copy(*p);
            if (!id.empty()) return id;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<ItemStack> read_item_stack(const NbtValue& item, std::int32_t default_slot, std::uint64_t depth) {
    ItemStack out;
    out.id = strip_prefix_copy(nbt_get_string(item, "id"));
    if (out.id.empty()) return std::nullopt;
    if (out.id == "potion" || out.id == "splash_potion" || out.id == "lingering_potion" || out.id == "tipped_arrow")
        out.potion = read_potion(item);
    if (auto ench = read_enchantments(item); !ench.empty()) out.enchantments = std::move(ench);

    if (depth < kItemMaxDepth) {
        std::vector<const NbtValue*> nested;
        if (const NbtValue* comps = item_components(item)) {
            collect_nested_items(nbt_get_list(*comps, "minecraft:container"), nested);
            collect_nested_items(nbt_get_list(*comps, "minecraft:bundle_contents"), nested);
        }
        if (const NbtValue* tag = item_tag(item)) {
            const NbtValue* bet = nbt_child(*tag, "BlockEntityTag");
            if (nbt_is_nonempty_compound(bet)) collect_nested_items(nbt_get_list(*bet, "Items"), nested);
        }
        std::vector<ItemStack> contents;
        for (std::size_t p = 0; p < nested.size(); ++p) {
            const NbtValue& entry = *nested[p];
            auto slot = nbt_get_int(entry, "Slot");
            if (!slot) slot = nbt_get_int(entry, "slot");
            if (!slot) slot = static_cast<std::int32_t>(p);
            if (auto child = read_item_stack(entry, *slot, depth + 1)) contents.push_back(std::move(*child));
        }
        if (!contents.empty()) out.contents = std::move(contents);
    }

    out.slot = nbt_get_int(item, "Slot").value_or(default_slot);
    auto count = nbt_get_int(item, "count");
    if (!count) count = nbt_get_int(item, "Count");
    out.count = count.value_or(1);
    out.custom_name = read_custom_name(item);
    // The texts a list or a pop-up shows are cut to length (the contents were, as they were read).
    cut_shown_text(out.id);
    cut_shown_text(out.potion);
    cut_shown_text(out.custom_name);
    if (out.enchantments)
        for (EnchantmentLevel& e : *out.enchantments) cut_shown_text(e.id);
    return out;
}

// ---- JSON ----

Json enchantments_json(const std::vector<EnchantmentLevel>& list) {
    Json out = Json::array();
    for (const EnchantmentLevel& e : list) {
        Json o = Json::object();
        o["id"] = e.id;
        o["level"] = e.level;
        out.push_back(std::move(o));
    }
    return out;
}

Json item_stack_json(const ItemStack& item) {
    Json o = Json::object();
    o["slot"] = item.slot;
    o["id"] = item.id;
    o["count"] = item.count;
    if (item.potion) o["potion"] = *item.potion;
    if (item.enchantments) o["enchantments"] = enchantments_json(*item.enchantments);
    if (item.custom_name) o["customName"] = *item.custom_name;
    if (item.contents) o["contents"] = item_stacks_json(*item.contents);
    return o;
}

Json item_stacks_json(const std::vector<ItemStack>& items) {
    Json out = Json::array();
    for (const ItemStack& i : items) out.push_back(item_stack_json(i));
    return out;
}

void write_item_stacks_json(Json& object, const char* key, const std::optional<std::vector<ItemStack>>& items) {
    object[key] = items ? item_stacks_json(*items) : Json(nullptr);
}

}  // namespace qm
