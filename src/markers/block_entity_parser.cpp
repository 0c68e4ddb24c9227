/*
 * Turns the block-entity compounds of a chunk tree into BlockEntity records, and those records
 * into JSON. parse_block_entities finds the chunk's list in either the flat layout or the
 * "Level"-wrapped layout. It reads each compound's type and coordinates, then apply_kind_rules
 * picks one rule by type. That rule fills only the optional fields of its kind from the same
 * compound, accepting both current and older key spellings. The decoders turn sign JSON, banner
 * codes, dye indices, beacon effects and loot-table paths into shown text. block_entity_json
 * always writes type and coordinates, and every other field only when its optional is set.
 */
#include "markers/block_entity_parser.h"

#include <array>
#include <utility>

#include "markers/item_stack.h"
#include "world/legacy_ids.h"
#include "world/chunk_columns.h"
#include "markers/marker_budget.h"

namespace qm {

namespace {

// Exact, case-sensitive match against the converted ids. A type missing from this list gets no
// loot table or items from rule_container, even when its compound holds Items.
bool is_container(std::string_view id) {
    static constexpr std::string_view ids[] = {
        "chest", "trapped_chest", "barrel", "hopper", "dropper", "dispenser", "crafter", "chiseled_bookshelf",
        "shulker_box", "white_shulker_box", "orange_shulker_box", "magenta_shulker_box", "light_blue_shulker_box",
        "yellow_shulker_box", "lime_shulker_box", "pink_shulker_box", "gray_shulker_box", "light_gray_shulker_box",
        "cyan_shulker_box", "purple_shulker_box", "blue_shulker_box", "brown_shulker_box", "green_shulker_box",
        "red_shulker_box", "black_shulker_box", "copper_chest", "exposed_copper_chest", "weathered_copper_chest",
        "oxidized_copper_chest", "waxed_copper_chest", "waxed_exposed_copper_chest", "waxed_weathered_copper_chest",
        "waxed_oxidized_copper_chest"};
    for (std::string_view s : ids)
        if (s == id) return true;
    return false;
}

// The child under `a` when that key exists, else the child under `b`.
const NbtValue* either(const NbtValue& c, std::string_view a, std::string_view b) {
    // Key presence decides. When `a` exists but holds an unusable type, `b` is not consulted, and
    // the caller gets a value it cannot read.
    if (const NbtValue* v = nbt_child(c, a)) return v;
    return nbt_child(c, b);
}

std::optional<std::string> nonempty(std::string text) {
    // An empty text becomes no value, so the JSON field is left out rather than written as "".
    if (text.empty()) return std::nullopt;
    return text;
}

std::string trim_unicode_space(std::string_view s) {
    // Leading: walk code points; trailing: walk back over whole code points.
    std::size_t begin = 0;
    while (begin < s.size()) {
        std::size_t i = begin;
        const auto b0 = static_cast<unsigned char>(s[i]);
        char32_t c = b0;
        std::size_t len = 1;
        if (b0 >= 0xC0 && b0 < 0xE0 && i + 1 < s.size()) {
            c = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3Fu);
            len = 2;
        } else if (b0 >= 0xE0 && b0 < 0xF0 && i + 2 < s.size()) {
            c = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3Fu) << 6) |
                (static_cast<unsigned char>(s[i + 2]) & 0x3Fu);
            len = 3;
        }
        if (!is_unicode_space(c)) break;
        begin += len;
    }
    std::size_t end = s.size();
    // Walks back over continuation bytes (10xxxxxx) to the start of the last code point, never
    // past `begin`, so the two walks cannot cross. A last sequence longer than three bytes stops
    // the trim. Example: "  Steve " with ASCII space accepted by is_unicode_space gives begin 2,
    // end 7, result "Steve".
    while (end > begin) {
        std::size_t start = end - 1;
        while (start > begin && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
        const std::string_view cp = s.substr(start, end - start);
        char32_t c = static_cast<unsigned char>(cp[0]);
        if (cp.size() == 2) c = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(cp[1]) & 0x3Fu);
        if (cp.size() == 3)
            c = ((c & 0x0Fu) << 12) | ((static_cast<unsigned char>(cp[1]) & 0x3Fu) << 6) |
                (static_cast<unsigned char>(cp[2]) & 0x3Fu);
        if (cp.size() > 3 || !is_unicode_space(c)) break;
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

std::optional<std::vector<std::string>> sign_lines(const NbtValue& c, const char* side) {
    const NbtValue* text = nbt_child(c, side);
    // The side must be a nonempty compound holding a nonempty "messages" list; otherwise the side
    // is absent rather than an empty list.
    if (!nbt_is_nonempty_compound(text)) return std::nullopt;
    const NbtList* messages = nbt_as_list(nbt_child(*text, "messages"));
    if (messages == nullptr || messages->items.empty()) return std::nullopt;
    std::vector<std::string> lines;
    // Non-string messages and messages that flatten to empty text are dropped, so a sign with only
    // blank lines reports no text for that side.
    for (const NbtValue& m : messages->items) {
        auto s = nbt_as_string(&m);
        std::string line = s ? flatten_sign_message(*s) : std::string();
        if (!line.empty()) lines.push_back(std::move(line));
    }
    if (lines.empty()) return std::nullopt;
    return lines;
}

void rule_sign(const NbtValue& c, BlockEntity& be) {
    be.front_text = sign_lines(c, "front_text");
    // Older signs keep their lines as "Text1" to "Text4" strings. These are read only when the
    // modern front side gave nothing, and missing keys are skipped. The back side has no older
    // form here.
    if (!be.front_text) {
        std::vector<std::string> lines;
        for (const char* key : {"Text1", "Text2", "Text3", "Text4"}) {
            const NbtValue* v = nbt_child(c, key);
            if (v == nullptr) continue;
            auto s = nbt_as_string(v);
            std::string line = s ? flatten_sign_message(*s) : std::string();
            if (!line.empty()) lines.push_back(std::move(line));
        }
        if (!lines.empty()) be.front_text = std::move(lines);
    }
    be.back_text = sign_lines(c, "back_text");
}

void rule_container(const NbtValue& c, BlockEntity& be) {
    std::string lt = strip_prefix_copy(nbt_get_string(c, "LootTable"));
    // A container whose LootTable is nonempty after strip_prefix_copy reports the table and its
    // tier, not its items; the early return skips the items entirely.
    if (!lt.empty()) {
        be.loot_tier = loot_tier(lt);
        be.loot_table = std::move(lt);
        return;
    }
    auto items = read_container_items(c);
    // An empty Items list leaves be.items unset, so no "items" field is written.
    if (!items.empty()) be.items = std::move(items);
}

// The spawned mob in each layout the game has stored: "SpawnData"."entity"."id" (1.18 on),
// "SpawnData"."id" (1.9 to 1.17), "SpawnData"."EntityId" or a top-level "EntityId" (older). The
// first source present is taken, also when empty.
void rule_mob_spawner(const NbtValue& c, BlockEntity& be) {
    std::string chosen;
    const NbtValue* spawn_data = nbt_child(c, "SpawnData");
    // The SpawnData "id" layout counts as present only when that key holds a string; otherwise
    // SpawnData's "EntityId" is read. The top-level "EntityId" is read only when SpawnData is not
    // a compound.
    if (nbt_as_compound(spawn_data)) {
        const NbtValue* entity = nbt_child(*spawn_data, "entity");
        if (nbt_as_compound(entity))
            chosen = nbt_get_string(*entity, "id");
        else if (nbt_as_string(nbt_child(*spawn_data, "id")))
            chosen = nbt_get_string(*spawn_data, "id");
        else
            chosen = nbt_get_string(*spawn_data, "EntityId");
    } else {
        chosen = nbt_get_string(c, "EntityId");
    }
    // The mob as today's id: worlds before 1.11 name it "Zombie" or "CaveSpider".
    const NbtValue* mob = nbt_as_compound(spawn_data) ? spawn_data : nullptr;
    if (mob != nullptr && nbt_as_compound(nbt_child(*mob, "entity"))) mob = nbt_child(*mob, "entity");
    be.spawn_type = nonempty(modern_entity_id(strip_prefix_copy(chosen), mob));
}

void rule_trial_spawner(const NbtValue& c, BlockEntity& be) {
    const NbtValue* spawn_data = nbt_child(c, "spawn_data");
    // Only the "spawn_data"."entity"."id" layout is read. "ominous" is read for every trial
    // spawner, whether or not a mob was found.
    if (nbt_as_compound(spawn_data)) {
        const NbtValue* entity = nbt_child(*spawn_data, "entity");
        if (nbt_as_compound(entity)) be.spawn_type = nonempty(strip_prefix_copy(nbt_get_string(*entity, "id")));
    }
    be.is_ominous = nbt_get_flag(c, "ominous");
}

void rule_furnace(const NbtValue& c, BlockEntity& be) {
    // The first item whose slot is 0 is taken as the one cooking; a furnace with no slot-0 item
    // has no cooking_item.
    for (const ItemStack& item : read_container_items(c)) {
        if (item.slot == 0) {
            be.cooking_item = item.id;
            return;
        }
    }
}

void rule_bee_home(const NbtValue& c, BlockEntity& be) {
    // Accepts the newer and older spellings. Honey stored as int or byte is read; any other tag
    // type, or a missing key, gives 0. Both fields are always assigned, so a beehive's JSON always
    // carries honeyLevel and beeCount.
    const NbtValue* honey = either(c, "honey_level", "HoneyLevel");
    int32_t level = 0;
    if (honey != nullptr) {
        if (const auto* i = std::get_if<int32_t>(&honey->data)) level = *i;
        if (const auto* b = std::get_if<int8_t>(&honey->data)) level = *b;
    }
    be.honey_level = level;
    be.bee_count = static_cast<int32_t>(nbt_get_list(c, "Bees").size());
}

void rule_beacon(const NbtValue& c, BlockEntity& be) {
    // An effect key that is present but that beacon_effect_name cannot decode assigns its empty
    // result, so the field stays unset.
    if (const NbtValue* p = either(c, "primary_effect", "Primary")) be.primary_effect = beacon_effect_name(*p);
    if (const NbtValue* s = either(c, "secondary_effect", "Secondary")) be.secondary_effect = beacon_effect_name(*s);
}

void rule_jukebox(const NbtValue& c, BlockEntity& be) {
    const NbtValue* record = nbt_child(c, "RecordItem");
    if (nbt_as_compound(record)) be.disc_id = nonempty(strip_prefix_copy(nbt_get_string(*record, "id")));
}

void rule_lectern(const NbtValue& c, BlockEntity& be) {
    const NbtValue* book = nbt_child(c, "Book");
    if (!nbt_as_compound(book)) return;
    const NbtValue* content = nullptr;
    // The older book layout keeps its data under "tag"; the newer one under
    // "components"."minecraft:written_book_content". The older layout wins when both exist.
    if (const NbtValue* tag = nbt_child(*book, "tag"); nbt_as_compound(tag)) {
        content = tag;
    } else if (const NbtValue* comps = nbt_child(*book, "components"); nbt_is_nonempty_compound(comps)) {
        const NbtValue* wbc = nbt_child(*comps, "minecraft:written_book_content");
        if (nbt_as_compound(wbc)) content = wbc;
    }
    if (content == nullptr) return;
    // A non-string title or author reads as empty and, through nonempty, is left out.
    auto text_of = [](const NbtValue* v) {
        auto s = nbt_as_string(v);
        return s ? std::string(*s) : std::string();
    };
    be.book_title = nonempty(text_of(either(*content, "title", "Title")));
    be.book_author = nonempty(text_of(either(*content, "author", "Author")));
}

void rule_campfire(const NbtValue& c, BlockEntity& be) {
    std::vector<std::string> ids;
    // Every item is listed in Items order, whatever its slot; an empty campfire gets no
    // cookingItems field.
    for (const ItemStack& item : read_container_items(c)) ids.push_back(item.id);
    if (!ids.empty()) be.cooking_items = std::move(ids);
}

void rule_vault(const NbtValue& c, BlockEntity& be) {
    const NbtValue* lt = nbt_child(c, "loot_table");
    // A top-level "loot_table" key of any type ends the search. The "config" compound is consulted
    // only when that key is missing, and a non-string value sets nothing.
    if (lt == nullptr) {
        const NbtValue* config = nbt_child(c, "config");
        if (nbt_is_nonempty_compound(config)) lt = nbt_child(*config, "loot_table");
    }
    if (auto s = nbt_as_string(lt)) be.loot_table = nonempty(strip_prefix_copy(*s));
}

void rule_end_gateway(const NbtValue& c, BlockEntity& be) {
    const NbtValue* exit = nbt_child(c, "ExitPortal");
    if (!nbt_as_compound(exit)) return;
    // Missing coordinates read as 0, so a partial ExitPortal still gives a position.
    be.exit_portal = BlockPos{nbt_get_int(*exit, "X").value_or(0), nbt_get_int(*exit, "Y").value_or(0),
                              nbt_get_int(*exit, "Z").value_or(0)};
}

void rule_suspicious(const NbtValue& c, BlockEntity& be) {
    // "LootTable" is preferred over "loot_table". suspicious_item comes from the id of the "item"
    // compound.
    if (auto s = nbt_as_string(either(c, "LootTable", "loot_table"))) be.loot_table = nonempty(strip_prefix_copy(*s));
    const NbtValue* item = nbt_child(c, "item");
    if (nbt_as_compound(item)) be.suspicious_item = nonempty(strip_prefix_copy(nbt_get_string(*item, "id")));
}

void rule_head(const NbtValue& c, BlockEntity& be) {
    std::string name;
    // Sources in order: the newer "profile" name, the older "Owner" Name, then "ExtraType". The
    // first compound present wins even if its name is empty, and the result is trimmed of Unicode
    // space at both ends.
    if (const NbtValue* profile = nbt_child(c, "profile"); nbt_as_compound(profile)) {
        name = nbt_get_string(*profile, "name");
    } else if (const NbtValue* owner = nbt_child(c, "Owner"); nbt_as_compound(owner)) {
        name = nbt_get_string(*owner, "Name");
    } else {
        name = nbt_get_string(c, "ExtraType");
    }
    be.skull_owner = nonempty(trim_unicode_space(name));
}

void apply_kind_rules(const NbtValue& c, BlockEntity& be) {
    const std::string& id = be.type;
    // One rule per type, and the first match wins; any other type keeps only its type and
    // coordinates. The "_sign" suffix also catches wood-named signs such as "oak_sign".
    // is_container is checked first, and none of its ids end in "_sign".
    if (is_container(id)) {
        rule_container(c, be);
    } else if (id == "sign" || id == "wall_sign" || id == "hanging_sign" || id == "wall_hanging_sign" ||
               id.ends_with("_sign")) {
        rule_sign(c, be);
    } else if (id == "mob_spawner") {
        rule_mob_spawner(c, be);
    } else if (id == "trial_spawner") {
        rule_trial_spawner(c, be);
    } else if (id == "furnace" || id == "smoker" || id == "blast_furnace") {
        rule_furnace(c, be);
    } else if (id == "beehive" || id == "bee_nest") {
        rule_bee_home(c, be);
    } else if (id == "beacon") {
        rule_beacon(c, be);
    } else if (id == "jukebox") {
        rule_jukebox(c, be);
    } else if (id == "lectern") {
        rule_lectern(c, be);
    } else if (id == "brewing_stand") {
        // be.ingredients is always set here, even to an empty list, unlike the other item lists,
        // which stay unset when empty.
        be.ingredients = read_container_items(c);
    } else if (id == "campfire" || id == "soul_campfire") {
        rule_campfire(c, be);
    } else if (id == "decorated_pot") {
        if (auto s = read_sherds(c); !s.empty()) be.sherds = std::move(s);
    } else if (id == "vault") {
        rule_vault(c, be);
    } else if (id == "sculk_shrieker") {
        be.can_summon = nbt_get_flag(c, "can_summon");
    } else if (id == "end_gateway") {
        rule_end_gateway(c, be);
    } else if (id == "banner") {
        // Base is copied as stored, so bannerColor is written even when it is empty. The patterns
        // come from read_banner_patterns.
        be.banner_color = nbt_get_string(c, "Base");
        be.banner_patterns = read_banner_patterns(c);
    } else if (id == "suspicious_sand" || id == "suspicious_gravel" || id == "brushable_block") {
        rule_suspicious(c, be);
    } else if (id == "skull" || id == "player_head" || id == "player_wall_head") {
        rule_head(c, be);
    }
}

// The entry's id without "minecraft:", worlds before 1.11 ("Chest", "MobSpawner") by today's.
std::string block_entity_type(const NbtValue& entry) {
    // legacy_block_entity_name gives an empty view when it has no mapping, and the stripped id is
    // then kept. An empty result makes the callers skip the entry.
    std::string id = strip_prefix_copy(nbt_get_string(entry, "id"));
    if (const std::string_view modern = legacy_block_entity_name(id); !modern.empty()) return std::string(modern);
    return id;
}

const NbtList* block_entity_list(const NbtValue& chunk) {
    const NbtValue* searched = nullptr;
    // Either key at the top level means the flat layout. Otherwise the "Level" compound is
    // searched, falling back to the chunk itself, and that compound must be nonempty.
    // "block_entities" is preferred over "TileEntities", and a value that is not a list gives
    // null.
    if (nbt_child(chunk, "block_entities") || nbt_child(chunk, "TileEntities")) {
        searched = &chunk;
    } else {
        const NbtValue* level = nbt_child(chunk, "Level");
        searched = level ? level : &chunk;
        if (!nbt_is_nonempty_compound(searched)) return nullptr;
    }
    const NbtValue* list = nbt_child(*searched, "block_entities");
    if (list == nullptr) list = nbt_child(*searched, "TileEntities");
    return nbt_as_list(list);
}

}  // namespace

std::vector<ItemStack> read_container_items(const NbtValue& compound) {
    std::vector<ItemStack> out;
    // Non-compound entries are skipped and entries that read_item_stack rejects are dropped, so
    // the result can be shorter than the stored list.
    for (const NbtValue& e : nbt_get_list(compound, "Items")) {
        if (!e.is(NbtTag::Compound)) continue;
        if (auto item = read_item_stack(e, 0, 0)) out.push_back(std::move(*item));
    }
    return out;
}

std::vector<std::string> read_sherds(const NbtValue& compound) {
    std::vector<std::string> out;
    // Two stored shapes are read: a list of id strings, or a compound with one item per face, read
    // in back, left, right, front order. Empty ids are dropped from either shape.
    const NbtValue* sherds = nbt_child(compound, "sherds");
    if (const NbtList* list = nbt_as_list(sherds)) {
        for (const NbtValue& e : list->items) {
            if (auto s = nbt_as_string(&e)) {
                std::string id = strip_prefix_copy(*s);
                if (!id.empty()) out.push_back(std::move(id));
            }
        }
    } else if (nbt_as_compound(sherds)) {
        for (const char* face : {"back", "left", "right", "front"}) {
            const NbtValue* v = nbt_child(*sherds, face);
            if (!nbt_as_compound(v)) continue;
            std::string id = strip_prefix_copy(nbt_get_string(*v, "id"));
            if (!id.empty()) out.push_back(std::move(id));
        }
    }
    return out;
}

std::vector<BlockEntity> parse_block_entities(const NbtValue& chunk) {
    std::vector<BlockEntity> out;
    const NbtList* list = block_entity_list(chunk);
    if (list == nullptr) return out;
    // Non-compound entries and entries whose type is empty are skipped. Missing coordinates read
    // as 0, and the records keep the list's order.
    for (const NbtValue& entry : list->items) {
        if (!entry.is(NbtTag::Compound)) continue;
        BlockEntity be;
        be.type = block_entity_type(entry);
        if (be.type.empty()) continue;
        be.x = nbt_get_int(entry, "x").value_or(0);
        be.y = nbt_get_int(entry, "y").value_or(0);
        be.z = nbt_get_int(entry, "z").value_or(0);
        apply_kind_rules(entry, be);
        out.push_back(std::move(be));
    }
    return out;
}

std::optional<BlockEntity> parse_block_entity(const NbtValue& entry) {
    // The single-entry form of parse_block_entities: the same checks and the same rules, but a
    // skipped entry answers none.
    if (!entry.is(NbtTag::Compound)) return std::nullopt;
    BlockEntity be;
    be.type = block_entity_type(entry);
    if (be.type.empty()) return std::nullopt;
    be.x = nbt_get_int(entry, "x").value_or(0);
    be.y = nbt_get_int(entry, "y").value_or(0);
    be.z = nbt_get_int(entry, "z").value_or(0);
    // The record is the entry's own, with the id and coordinates as just read: the kind rules
    // read the same compound, so no copy of the tree is needed.
    apply_kind_rules(entry, be);
    return be;
}

// ---- decoders ----

std::string flatten_sign_message(std::string_view message) {
    // Empty text, or JSON nested deeper than 128, is rejected before parsing, and a parse failure
    // returns empty, so a line stored as plain non-JSON text flattens to "". A string gives
    // itself, and an object gives its "text". An array gives its strings and its objects' "text"
    // values joined: ["a",{"text":"b"},3] gives "ab". Any other type gives "".
    if (message.empty()) return {};
    if (!json_nesting_within(message, 128)) return {};
    Json v = Json::parse(message, nullptr, /*allow_exceptions=*/false);
    if (v.is_discarded()) return {};
    auto text_of = [](const Json& o) -> std::string {
        auto it = o.find("text");
        return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    if (v.is_string()) return v.get<std::string>();
    if (v.is_object()) return text_of(v);
    if (v.is_array()) {
        std::string out;
        for (const Json& e : v) {
            if (e.is_string())
                out += e.get<std::string>();
            else if (e.is_object())
                out += text_of(e);
        }
        return out;
    }
    return {};
}

std::string banner_pattern_name(std::string_view code) {
    // Legacy short codes map to display names by exact match. Any other text, such as a newer id
    // like "creeper" once its prefix is removed, is returned unchanged.
    static constexpr std::pair<std::string_view, std::string_view> table[] = {
        {"b", "Base"}, {"bl", "Base Dexter Canton"}, {"bts", "Bottom Left Triangle"}, {"l", "Pale Dexter"},
        {"br", "Base Sinister Canton"}, {"tts", "Top Right Triangle"}, {"r", "Pale Sinister"},
        {"tl", "Chief Dexter Canton"}, {"cbo", "Curly Border"}, {"t", "Chief"}, {"tr", "Chief Sinister Canton"},
        {"bri", "Brick"}, {"bs", "Base Stripe"}, {"bt", "Base Bend Sinister"}, {"gra", "Gradient"},
        {"ts", "Top Stripe"}, {"tt", "Base Bend"}, {"gru", "Gradient Up"}, {"ls", "Left Stripe"}, {"mc", "Lozenge"},
        {"cre", "Creeper"}, {"rs", "Right Stripe"}, {"mr", "Rhombus"}, {"sku", "Skull"}, {"cs", "Center Stripe"},
        {"bo", "Border"}, {"flo", "Flower"}, {"ms", "Middle Stripe"}, {"drs", "Down Right Stripe"},
        {"moj", "Mojang"}, {"ss", "Small Stripes"}, {"dls", "Down Left Stripe"}, {"glb", "Globe"}, {"cr", "Cross"},
        {"rud", "Diagonal Up Right"}, {"pig", "Piglin"}, {"sc", "Saltire"}, {"lud", "Diagonal Up Left"},
        {"flo2", "Flow"}, {"ld", "Diagonal Right"}, {"vhr", "Per Pale Reversed"}, {"guster", "Guster"},
        {"rd", "Diagonal Left"}, {"hhb", "Per Fess Reversed"}, {"vh", "Per Pale"}, {"hh", "Per Fess"}};
    for (const auto& [c, name] : table)
        if (c == code) return std::string(name);
    return std::string(code);
}

std::string dye_color_name(std::optional<int32_t> index) {
    // A missing index, or one outside 0..15, gives "white"; an index such as 14 reads
    // kDyeColorNames[14].
    if (!index || *index < 0 || *index > 15) return "white";
    return kDyeColorNames[static_cast<std::size_t>(*index)];
}

std::optional<std::vector<BannerPattern>> read_banner_patterns(const NbtValue& banner) {
    const NbtValue* comps = nbt_child(banner, "components");
    // The newer components list is used only when present and nonempty; otherwise the older
    // "Patterns" list is read. Both missing or empty give none rather than an empty list, so no
    // bannerPatterns field is written. Non-compound entries are skipped.
    if (nbt_is_nonempty_compound(comps)) {
        const NbtList* list = nbt_as_list(nbt_child(*comps, "minecraft:banner_patterns"));
        if (list != nullptr && !list->items.empty()) {
            std::vector<BannerPattern> out;
            for (const NbtValue& e : list->items) {
                if (!e.is(NbtTag::Compound)) continue;
                out.push_back({banner_pattern_name(strip_minecraft_prefix(nbt_get_string(e, "pattern"))),
                               dye_color_name(nbt_get_int(e, "color"))});
            }
            return out;
        }
    }
    const NbtList* list = nbt_as_list(nbt_child(banner, "Patterns"));
    if (list != nullptr && !list->items.empty()) {
        std::vector<BannerPattern> out;
        for (const NbtValue& e : list->items) {
            if (!e.is(NbtTag::Compound)) continue;
            out.push_back({banner_pattern_name(nbt_get_string(e, "Pattern")), dye_color_name(nbt_get_int(e, "Color"))});
        }
        return out;
    }
    return std::nullopt;
}

std::optional<std::string> beacon_effect_name(const NbtValue& effect) {
    // An integer effect id maps through the switch, and an id outside it gives none. A string goes
    // through strip_prefix_copy, and "_" becomes space. The text is then split at runs of Unicode
    // space into words, each passed through upper_first and joined by one space: "jump_boost"
    // yields the words "jump" and "boost".
    if (const auto* i = std::get_if<int32_t>(&effect.data)) {
        switch (*i) {
            case 1: return "Speed";
            case 3: return "Haste";
            case 5: return "Resistance";
            case 8: return "Jump Boost";
            case 10: return "Regeneration";
            case 11: return "Strength";
            default: return std::nullopt;
        }
    }
    const auto* s = std::get_if<std::string>(&effect.data);
    if (s == nullptr) return std::nullopt;
    std::string text = strip_prefix_copy(*s);
    for (char& ch : text)
        if (ch == '_') ch = ' ';
    // Split at runs of Unicode white space.
    std::string out;
    std::string word;
    auto flush = [&] {
        if (word.empty()) return;
        if (!out.empty()) out += ' ';
        out += upper_first(word);
        word.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t start = i;
        const auto b0 = static_cast<unsigned char>(text[i]);
        // The byte length comes from the lead byte's high bits: 110 gives two, 1110 three, 11110
        // four. It is one otherwise, or when the sequence runs past the end. Four-byte code points
        // are never tested as space and stay in the word.
        std::size_t len = b0 < 0x80 ? 1 : (b0 >> 5) == 6 ? 2 : (b0 >> 4) == 14 ? 3 : (b0 >> 3) == 30 ? 4 : 1;
        if (i + len > text.size()) len = 1;
        char32_t c = b0;
        if (len == 2) c = ((b0 & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
        if (len == 3)
            c = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
        i += len;
        if (len <= 3 && is_unicode_space(c))
            flush();
        else
            word.append(text, start, len);
    }
    flush();
    return out;
}

std::string loot_tier(std::string_view t) {
    // Exact matches only, checked S, then A, then C; any other table text ranks "B".
    static constexpr std::string_view s_tier[] = {"chests/ancient_city", "chests/buried_treasure",
                                                  "chests/bastion_treasure", "chests/end_city_treasure"};
    static constexpr std::string_view a_tier[] = {
        "chests/desert_pyramid",       "chests/woodland_mansion",     "chests/pillager_outpost",
        "chests/stronghold_library",   "chests/stronghold_corridor",  "chests/stronghold_crossing",
        "chests/trial_chambers/reward", "chests/trial_chambers/reward_ominous"};
    static constexpr std::string_view c_tier[] = {
        "chests/igloo_chest", "chests/shipwreck_map", "chests/shipwreck_supply", "chests/ocean_ruin_small",
        "chests/spawn_bonus_chest", "chests/trail_ruins/common", "chests/trial_chambers/supply",
        "chests/trial_chambers/entrance", "chests/village/village_mason", "chests/village/village_fisher",
        "chests/village/village_temple", "chests/village/village_armorer", "chests/village/village_tannery",
        "chests/village/village_butcher", "chests/village/village_fletcher", "chests/village/village_shepherd",
        "chests/village/village_toolsmith", "chests/village/village_weaponsmith",
        "chests/village/village_cartographer", "chests/village/village_plains_house",
        "chests/village/village_desert_house", "chests/village/village_savanna_house",
        "chests/village/village_taiga_house", "chests/village/village_snowy_house"};
    for (auto s : s_tier)
        if (s == t) return "S";
    for (auto s : a_tier)
        if (s == t) return "A";
    for (auto s : c_tier)
        if (s == t) return "C";
    return "B";
}

// ---- JSON ----

void write_string_list_field(Json& object, const char* key, const std::optional<std::vector<std::string>>& list) {
    // An unset list is written as JSON null. block_entity_json calls this only for set lists, so
    // there the field is absent rather than null.
    if (!list) {
        object[key] = nullptr;
        return;
    }
    Json a = Json::array();
    for (const std::string& s : *list) a.push_back(s);
    object[key] = std::move(a);
}

void write_block_triple_field(Json& object, const char* key, const std::optional<BlockPos>& pos) {
    if (!pos) {
        object[key] = nullptr;
        return;
    }
    // Written as a three-element array [x, y, z].
    object[key] = Json::array({pos->x, pos->y, pos->z});
}

// Measured on the record's full JSON as block_entity_json builds it, with one byte added per
// record.
std::size_t marker_json_bytes(const BlockEntity& r) { return json_value_bytes(block_entity_json(r)) + 1; }

Json block_entity_json(const BlockEntity& be) {
    // type and coordinates are always written. Every other field is written only when its optional
    // is set, so an unset field is absent rather than null.
    Json o = Json::object();
    o["type"] = be.type;
    o["x"] = be.x;
    o["y"] = be.y;
    o["z"] = be.z;
    if (be.items) write_item_stacks_json(o, "items", be.items);
    if (be.items_omitted) o["itemsOmitted"] = *be.items_omitted;
    if (be.spawn_type) o["spawnType"] = *be.spawn_type;
    if (be.is_ominous) o["isOminous"] = *be.is_ominous;
    if (be.front_text) write_string_list_field(o, "frontText", be.front_text);
    if (be.back_text) write_string_list_field(o, "backText", be.back_text);
    if (be.honey_level) o["honeyLevel"] = *be.honey_level;
    if (be.bee_count) o["beeCount"] = *be.bee_count;
    if (be.primary_effect) o["primaryEffect"] = *be.primary_effect;
    if (be.secondary_effect) o["secondaryEffect"] = *be.secondary_effect;
    if (be.disc_id) o["discId"] = *be.disc_id;
    if (be.book_title) o["bookTitle"] = *be.book_title;
    if (be.book_author) o["bookAuthor"] = *be.book_author;
    if (be.ingredients) write_item_stacks_json(o, "ingredients", be.ingredients);
    if (be.sherds) write_string_list_field(o, "sherds", be.sherds);
    if (be.can_summon) o["canSummon"] = *be.can_summon;
    if (be.cooking_item) o["cookingItem"] = *be.cooking_item;
    if (be.cooking_items) write_string_list_field(o, "cookingItems", be.cooking_items);
    if (be.loot_table) o["lootTable"] = *be.loot_table;
    if (be.loot_tier) o["lootTier"] = *be.loot_tier;
    if (be.exit_portal) write_block_triple_field(o, "exitPortal", be.exit_portal);
    if (be.suspicious_item) o["suspiciousItem"] = *be.suspicious_item;
    if (be.banner_color) o["bannerColor"] = *be.banner_color;
    if (be.banner_patterns) {
        Json a = Json::array();
        for (const BannerPattern& p : *be.banner_patterns) {
            Json po = Json::object();
            po["pattern"] = p.pattern;
            po["color"] = p.color;
            a.push_back(std::move(po));
        }
        o["bannerPatterns"] = std::move(a);
    }
    if (be.skull_owner) o["skullOwner"] = *be.skull_owner;
    if (be.eye) o["eye"] = *be.eye;
    return o;
}

Json block_entities_json(const std::vector<BlockEntity>& list) {
    // One element per record, in list order.
    Json out = Json::array();
    for (const BlockEntity& be : list) out.push_back(block_entity_json(be));
    return out;
}

}  // namespace qm
