/*
 * Turns decoded item NBT into ItemStack records and those into JSON. The typed getters wrap
 * nbt_child and nbt_as_* so that a missing key or a wrong tag gives an empty or absent result
 * instead of failing. read_item_stack names the item through read_item_id (numeric ids, pre-1.13
 * damage names and Bedrock data values renamed), then reads potion, enchantments, nested contents
 * (recursively), slot, count and custom name. It takes each of these from both the older "tag"
 * layout and the newer "components" layout. Custom names go through nbt_plain and json_plain,
 * which flatten text components and share one depth limit across NBT and JSON nesting.
 */
#include "markers/item_stack.h"

#include <algorithm>
#include <iterator>

#include "common/utf8.h"
#include "markers/marker_budget.h"
#include "world/chunk_columns.h"
#include "world/legacy_ids.h"

namespace qm {

// ---- getters ----

std::string nbt_get_string(const NbtValue& compound, std::string_view key) {
    // A missing key, a non-String child and a stored empty String all give the same empty text, so
    // callers cannot tell them apart.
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
    // Only a Byte tag counts as a flag; a Short or Int 1 under the same key gives false.
    const auto* b = std::get_if<std::int8_t>(&v->data);
    return b != nullptr && *b != 0;
}

bool nbt_is_nonempty_compound(const NbtValue* value) {
    const NbtCompound* c = nbt_as_compound(value);
    return c != nullptr && !c->entries.empty();
}

const NbtValue* item_components(const NbtValue& item) {
    const NbtValue* v = nbt_child(item, "components");
    // Returns the child itself rather than its compound, so callers keep using nbt_child on the
    // result.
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

// Only string leaves add text: an array joins its elements, and an object adds "text" then
// "extra", so keys such as "translate", numbers and booleans contribute nothing.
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
        // Finds the first code point that is not white space; decode_utf8_at advances i, and a
        // string of only spaces leaves first at 0.
        std::size_t i = 0;
        char32_t first = 0;
        while (i < s->size()) {
            first = decode_utf8_at(*s, i);
            if (!is_unicode_space(first)) break;
            first = 0;
        }
        // Only text whose first visible character opens a JSON string, array or object is tried as
        // JSON: "Sword" is returned as is, while {"text":"A","extra":["B"]} flattens to "AB".
        if (first == U'"' || first == U'[' || first == U'{') {
            // The bracket scan runs before parsing so overly nested text never reaches the parser;
            // when it is too deep or does not parse, the raw string is returned.
            if (json_nesting_within(*s, kTextComponentMaxDepth)) {
                // With exceptions off, bad JSON yields a discarded value instead of throwing.
                Json parsed = Json::parse(*s, nullptr, /*allow_exceptions=*/false);
                // Passing depth + 1 makes JSON nesting inside an NBT string count toward the same
                // kTextComponentMaxDepth.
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

// Upper-cases by fixed offsets: é (0xE9) minus 0x20 gives É (0xC9), ß gives "SS", final ς gives Σ
// (0x3A3), ÿ gives Ÿ (0x178), and Cyrillic ѐ..џ (0x450..0x45F) minus 0x50 gives Ѐ..Џ.
std::string upper_first(std::string_view word) {
    if (word.empty()) return {};
    std::size_t i = 0;
    const char32_t c = decode_utf8_at(word, i);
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
        // i is now the byte length of the first character, so an unmapped character is copied
        // unchanged, whatever its UTF-8 length.
        out.append(word.substr(0, i));
    }
    out.append(word.substr(i));
    return out;
}

// Only opening brackets are checked against the limit, and a backslash inside a string skips the
// next byte so an escaped quote does not end it. With limit 1, "[[1]]" fails at the second '['.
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
        // The size check runs before each push and `into` is shared between calls, so the cap
        // covers all lists gathered for one item together.
        if (into.size() >= kItemMaxNested) return;
        if (!e.is(NbtTag::Compound)) continue;
        const NbtValue* inner = nbt_child(e, "item");
        into.push_back(inner != nullptr && inner->is(NbtTag::Compound) ? inner : &e);
    }
}

// The "tag" lists come first (stored, then regular) in their stored order, then the components. A
// missing or non-integer level reads as 0, and an entry without a String id is skipped.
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
            // When the component has no "levels" Compound, the component itself is taken as the
            // id-to-level map; map is never null here because comp was checked to be a Compound.
            if (map == nullptr) map = nbt_as_compound(comp);
            std::vector<EnchantmentLevel> part;
            for (const NbtEntry& entry : map->entries) {
                // show_in_tooltip sits beside the levels in the flat form and is not an
                // enchantment.
                if (entry.name == "show_in_tooltip") continue;
                // A key stored twice counts once, with its later value.
                if (map->find(entry.name) != &entry.value) continue;
                part.push_back({strip_prefix_copy(entry.name), nbt_as_int(&entry.value).value_or(0)});
            }
            // Sorting by id makes the output independent of stored key order; a stable sort within
            // each component keeps stored before regular enchantments.
            std::stable_sort(part.begin(), part.end(),
                             [](const EnchantmentLevel& a, const EnchantmentLevel& b) { return a.id < b.id; });
            out.insert(out.end(), part.begin(), part.end());
        }
    }
    return out;
}

std::optional<std::string> read_custom_name(const NbtValue& item) {
    const NbtValue* source = nullptr;
    // A components custom_name wins whenever present; the tag's display Name is used only
    // otherwise.
    if (const NbtValue* comps = item_components(item); comps && nbt_child(*comps, "minecraft:custom_name")) {
        source = nbt_child(*comps, "minecraft:custom_name");
    } else if (const NbtValue* tag = item_tag(item); tag && nbt_child(*tag, "display")) {
        const NbtValue* display = nbt_child(*tag, "display");
        // A "display" child that is empty or not a Compound yields no name, even though "tag"
        // exists.
        if (!nbt_is_nonempty_compound(display)) return std::nullopt;
        source = nbt_child(*display, "Name");
    }
    if (source == nullptr) return std::nullopt;
    std::string name = text_component_to_plain(*source);
    // A name that flattens to empty text, such as a component with only "translate", counts as no
    // name.
    if (name.empty()) return std::nullopt;
    return name;
}

namespace {

// The components potion_contents "potion" is preferred; an id that is empty after prefix stripping
// falls through to the older tag "Potion".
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

// Bedrock items whose data value makes another item, by the value (an empty entry: no other
// item). Taken from the game's Bedrock data values of the items that worlds up to 1.20 store
// under one shared name; names that the game later split off are stored by their own names.
struct BedrockAuxItem {
    std::string_view name;
    std::vector<std::string_view> by_aux;
};

constexpr std::string_view kWoods[] = {"oak", "spruce", "birch", "jungle", "acacia", "dark_oak"};

// Each by_aux is indexed by data value, and an empty entry means the plain name is kept: anvil 4
// is chipped_anvil, anvil 8 damaged_anvil, anvil 1 stays "anvil".
const BedrockAuxItem kBedrockAuxItems[] = {
    {"dye", {"ink_sac", "red_dye", "green_dye", "cocoa_beans", "lapis_lazuli", "purple_dye", "cyan_dye",
             "light_gray_dye", "gray_dye", "pink_dye", "lime_dye", "yellow_dye", "light_blue_dye", "magenta_dye",
             "orange_dye", "bone_meal", "black_dye", "brown_dye", "blue_dye", "white_dye"}},
    {"coal", {"coal", "charcoal"}},
    {"prismarine", {"prismarine", "dark_prismarine", "prismarine_bricks"}},
    {"anvil", {"anvil", "", "", "", "chipped_anvil", "", "", "", "damaged_anvil"}},
    {"bucket", {"bucket", "milk_bucket", "cod_bucket", "salmon_bucket", "tropical_fish_bucket", "pufferfish_bucket",
                "", "", "water_bucket", "", "lava_bucket"}},
    {"stone", {"stone", "granite", "polished_granite", "diorite", "polished_diorite", "andesite", "polished_andesite"}},
    {"dirt", {"dirt", "coarse_dirt"}},
    {"sand", {"sand", "red_sand"}},
    {"sponge", {"sponge", "wet_sponge"}},
    {"log", {"oak_log", "spruce_log", "birch_log", "jungle_log"}},
    {"log2", {"acacia_log", "dark_oak_log"}},
    {"leaves", {"oak_leaves", "spruce_leaves", "birch_leaves", "jungle_leaves"}},
    {"leaves2", {"acacia_leaves", "dark_oak_leaves"}},
    {"sandstone", {"sandstone", "chiseled_sandstone", "cut_sandstone", "smooth_sandstone"}},
    {"red_sandstone", {"red_sandstone", "chiseled_red_sandstone", "cut_red_sandstone", "smooth_red_sandstone"}},
    {"quartz_block", {"quartz_block", "chiseled_quartz_block", "quartz_pillar", "smooth_quartz"}},
    {"stonebrick", {"stone_bricks", "mossy_stone_bricks", "cracked_stone_bricks", "chiseled_stone_bricks"}},
    {"monster_egg", {"infested_stone", "infested_cobblestone", "infested_stone_bricks", "infested_mossy_stone_bricks",
                     "infested_cracked_stone_bricks", "infested_chiseled_stone_bricks"}},
    {"red_flower", {"poppy", "blue_orchid", "allium", "azure_bluet", "red_tulip", "orange_tulip", "white_tulip",
                    "pink_tulip", "oxeye_daisy", "cornflower", "lily_of_the_valley"}},
    {"double_plant", {"sunflower", "lilac", "tall_grass", "large_fern", "rose_bush", "peony"}},
    {"skull", {"skeleton_skull", "wither_skeleton_skull", "zombie_head", "player_head", "creeper_head", "dragon_head",
               "piglin_head"}},
    {"cobblestone_wall", {"cobblestone_wall", "mossy_cobblestone_wall", "granite_wall", "diorite_wall", "andesite_wall",
                          "sandstone_wall", "brick_wall", "stone_brick_wall", "mossy_stone_brick_wall",
                          "nether_brick_wall", "end_stone_brick_wall", "prismarine_wall", "red_sandstone_wall",
                          "red_nether_brick_wall"}},
};

// Names whose data value is a wood kind (0 oak .. 5 dark oak), with the item's suffix.
struct BedrockWoodItem {
    std::string_view name, suffix;
};
constexpr BedrockWoodItem kBedrockWoodItems[] = {
    {"planks", "_planks"}, {"sapling", "_sapling"}, {"wooden_slab", "_slab"}, {"fence", "_fence"}, {"boat", "_boat"},
};

// Names whose data value is a colour (0 white .. 15 black), with the item's suffix. Not the
// banner: the game stores the ominous banner with the data value of black.
struct BedrockColourItem {
    std::string_view name, suffix;
};
constexpr std::string_view kColours[] = {"white", "orange", "magenta", "light_blue", "yellow", "lime",
                                         "pink",  "gray",   "light_gray", "cyan",    "purple", "blue",
                                         "brown", "green",  "red",     "black"};
constexpr BedrockColourItem kBedrockColourItems[] = {
    {"wool", "_wool"},
    {"carpet", "_carpet"},
    {"stained_glass", "_stained_glass"},
    {"stained_glass_pane", "_stained_glass_pane"},
    {"stained_hardened_clay", "_terracotta"},
    {"concrete", "_concrete"},
    {"concrete_powder", "_concrete_powder"},
    {"shulker_box", "_shulker_box"},
    {"bed", "_bed"},
};

}  // namespace

// A negative value keeps the name. The first table that lists the name decides, and an index
// beyond its list keeps the name: ("wool", 14) gives "red" + "_wool" = red_wool, while ("boat", 6)
// stays "boat" because kWoods has six entries.
std::string bedrock_item_id(std::string_view name, std::int32_t aux) {
    if (aux < 0) return std::string(name);
    const auto index = static_cast<std::size_t>(aux);
    for (const BedrockAuxItem& item : kBedrockAuxItems) {
        if (item.name != name) continue;
        if (index < item.by_aux.size() && !item.by_aux[index].empty()) return std::string(item.by_aux[index]);
        return std::string(name);
    }
    for (const BedrockWoodItem& item : kBedrockWoodItems) {
        if (item.name != name) continue;
        if (index < std::size(kWoods)) return std::string(kWoods[index]) + std::string(item.suffix);
        return std::string(name);
    }
    for (const BedrockColourItem& item : kBedrockColourItems) {
        if (item.name != name) continue;
        if (index < std::size(kColours)) return std::string(kColours[index]) + std::string(item.suffix);
        return std::string(name);
    }
    return std::string(name);
}

std::string read_item_id(const NbtValue& item) {
    const NbtValue* id = nbt_child(item, "id");
    // An item with no "id" is read as Bedrock; a missing "Damage" counts as data value 0.
    if (id == nullptr) {
        // A Bedrock item: its own name and data value, never the Java numbering of old worlds.
        const auto name = nbt_as_string(nbt_child(item, "Name"));
        if (!name) return {};
        const std::string stored = strip_prefix_copy(*name);
        return stored.empty() ? stored : bedrock_item_id(stored, nbt_get_int(item, "Damage").value_or(0));
    }
    const auto damage = [&] {
        const auto d = nbt_get_int(item, "Damage");
        // A missing or negative damage is treated as 0 for the legacy lookups.
        return d && *d > 0 ? static_cast<std::uint32_t>(*d) : 0u;
    };
    if (const auto text = nbt_as_string(id)) {
        std::string name = strip_prefix_copy(*text);
        // Items have kept their damage apart from their other data only before 1.13.
        if (!name.empty() && nbt_child(item, "Damage") != nullptr) {
            if (const std::string_view modern = legacy_named_item(name, damage()); !modern.empty())
                return std::string(modern);
        }
        return name;
    }
    // Numeric ids must be a positive Short or Int; any other tag or a value of 0 or less gives the
    // empty id, which makes read_item_stack drop the item.
    if (id->is(NbtTag::Short) || id->is(NbtTag::Int)) {
        const auto number = nbt_as_int(id);
        if (number && *number > 0) return std::string(legacy_item_name(static_cast<std::uint32_t>(*number), damage()));
    }
    return {};
}

std::string modern_entity_id(std::string id, const NbtValue* entity) {
    std::int32_t variant = 0;
    if (entity != nullptr) {
        // Each old id keeps its kind under its own key; a Zombie's "ZombieType" takes precedence,
        // else "IsVillager" gives variant 1. A null entity leaves variant 0.
        if (id == "EntityHorse" || id == "Minecart") {
            variant = nbt_get_int(*entity, "Type").value_or(0);
        } else if (id == "Skeleton") {
            variant = nbt_get_int(*entity, "SkeletonType").value_or(0);
        } else if (id == "Zombie") {
            variant = nbt_get_int(*entity, "ZombieType").value_or(nbt_get_flag(*entity, "IsVillager") ? 1 : 0);
        } else if (id == "Guardian") {
            variant = nbt_get_flag(*entity, "Elder") ? 1 : 0;
        }
    }
    // An id the legacy table does not know is returned as given.
    if (const std::string_view modern = legacy_entity_name(id, variant); !modern.empty()) return std::string(modern);
    return id;
}

// `depth` is this item's nesting level: contents are read only below kItemMaxDepth, so a top item
// read at 0 can show contents down to level 4, and items at level 4 show none.
std::optional<ItemStack> read_item_stack(const NbtValue& item, std::int32_t default_slot, std::uint64_t depth) {
    ItemStack out;
    out.id = read_item_id(item);
    // An item without a usable id yields nothing, so nested entries without one are skipped
    // silently.
    if (out.id.empty()) return std::nullopt;
    // Potion data is looked up only for the four ids that can carry it.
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
        // Positions p run across the container, bundle and BlockEntityTag lists together.
        for (std::size_t p = 0; p < nested.size(); ++p) {
            const NbtValue& entry = *nested[p];
            auto slot = nbt_get_int(entry, "Slot");
            if (!slot) slot = nbt_get_int(entry, "slot");
            // The slot comes from "Slot", then "slot", then the position; it is passed as
            // default_slot because the nested call reads only "Slot" itself.
            if (!slot) slot = static_cast<std::int32_t>(p);
            if (auto child = read_item_stack(entry, *slot, depth + 1)) contents.push_back(std::move(*child));
        }
        if (!contents.empty()) out.contents = std::move(contents);
    }

    // The item's own "Slot" overrides the default its container chose.
    out.slot = nbt_get_int(item, "Slot").value_or(default_slot);
    auto count = nbt_get_int(item, "count");
    // The newer "count" is preferred over the older "Count"; with neither, the stack counts as 1.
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
    // Keeps the order read_enchantments produced.
    Json out = Json::array();
    for (const EnchantmentLevel& e : list) {
        Json o = Json::object();
        o["id"] = e.id;
        o["level"] = e.level;
        out.push_back(std::move(o));
    }
    return out;
}

// Optional fields are left out when absent rather than written as null; the name is written as
// "customName", and contents recurse through item_stacks_json.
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
    // Unlike item_stack_json, an absent list writes an explicit null under the key.
    object[key] = items ? item_stacks_json(*items) : Json(nullptr);
}

}  // namespace qm
