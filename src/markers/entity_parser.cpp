/*
 * Turns one entity compound from a Java or Bedrock chunk into a GameEntity marker record, or drops
 * it, and renders such records as JSON. parse_game_entity resolves the id, folding wood-named
 * boats into "boat" and "chest_boat", rounds Pos to whole blocks, flattens the custom name and
 * reads the baby flag. It then hands the record to apply_kind, which fills the fields of that kind
 * and decides whether the entity is kept. The field readers for items, trades, enchantments,
 * equipment, attributes and health try the Java key and then the Bedrock spelling. Number-to-name
 * tables give no name for out-of-range values, and game_entity_json writes only the optional
 * fields that are set.
 */
#include "markers/entity_parser.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "markers/block_entity_parser.h"
#include "markers/item_stack.h"
#include "world/chunk_columns.h"
#include "world/format_guard.h"
#include "world/legacy_ids.h"
#include "world/text_component.h"
#include "markers/marker_budget.h"

namespace qm {

namespace {

// Indexed by the stored number through lookup, so CatType 3 gives "siamese". Negative or too-large
// numbers give no name.
constexpr std::array<const char*, 11> kCatTypes = {"tabby",   "black",   "red",   "siamese", "british_shorthair",
                                                   "calico",  "persian", "ragdoll", "white", "jellie",
                                                   "all_black"};
constexpr std::array<const char*, 5> kParrot = {"red", "blue", "green", "cyan", "gray"};
constexpr std::array<const char*, 6> kRabbit = {"brown", "white", "black", "black_and_white", "gold",
                                                "salt_and_pepper"};
constexpr std::array<const char*, 3> kFrog = {"temperate", "warm", "cold"};
constexpr std::array<const char*, 5> kAxolotl = {"lucy", "wild", "gold", "cyan", "blue"};
constexpr std::array<const char*, 4> kLlama = {"Creamy", "White", "Brown", "Gray"};

// Kinds dropped by the default rule unless they carry a custom name. A kind that has its own rule
// in apply_kind never reaches this list.
constexpr std::string_view kSkipped[] = {
    "item", "experience_orb", "arrow", "spectral_arrow", "trident", "snowball", "egg", "eye_of_ender", "fireball",
    "small_fireball", "dragon_fireball", "wither_skull", "llama_spit", "shulker_bullet", "fishing_bobber",
    "fishing_hook", "firework_rocket", "potion", "experience_bottle", "falling_block", "tnt", "area_effect_cloud",
    "leash_knot", "evoker_fangs", "lightning_bolt", "marker", "interaction", "block_display", "item_display",
    "text_display"};

// Attribute names accepted for speed. kListB adds a third spelling for the horse family.
constexpr std::string_view kListA[] = {"movement_speed", "generic.movement_speed"};
constexpr std::string_view kListB[] = {"movement_speed", "generic.movement_speed", "generic.movementSpeed"};
// "horse.jump_strength" is the name worlds of 1.16 to 1.20.4 store.
constexpr std::string_view kJumpNames[] = {"jump_strength", "generic.jump_strength", "horse.jump_strength",
                                           "horse.jumpStrength"};

// Maps a stored number to its table name. An absent value, a negative value or a value at or
// beyond N gives none, so a table of 5 accepts 0 to 4.
template <std::size_t N>
std::optional<std::string> lookup(const std::array<const char*, N>& table, std::optional<int32_t> v) {
    if (!v || *v < 0 || static_cast<std::size_t>(*v) >= N) return std::nullopt;
    return std::string(table[static_cast<std::size_t>(*v)]);
}

// Int or Byte only.
std::optional<int32_t> int_or_byte(const NbtValue& c, std::string_view key) {
    // A Short, Long or any other tag counts as absent, just like a missing key.
    const NbtValue* v = nbt_child(c, key);
    if (v == nullptr) return std::nullopt;
    if (const auto* i = std::get_if<int32_t>(&v->data)) return *i;
    if (const auto* b = std::get_if<int8_t>(&v->data)) return *b;
    return std::nullopt;
}

// Used where only an Int tag is accepted. A Byte stored under the same key is treated as absent.
std::optional<int32_t> int_only(const NbtValue& c, std::string_view key) {
    const NbtValue* v = nbt_child(c, key);
    if (v == nullptr) return std::nullopt;
    if (const auto* i = std::get_if<int32_t>(&v->data)) return *i;
    return std::nullopt;
}

// Turns the empty string that the string getters return for missing keys into "no value".
std::optional<std::string> nonempty_text(std::string s) {
    if (s.empty()) return std::nullopt;
    return s;
}

// Only Double and Float tags give a coordinate, and any other tag makes the caller drop the
// entity. NaN becomes 0. Rounding is half away from zero, so 12.5 gives 13 and -0.5 gives -1.
// Out-of-range values are clamped to the int32 limits.
std::optional<int32_t> round_coordinate(const NbtValue& v) {
    if (const auto* d = std::get_if<double>(&v.data)) {
        if (std::isnan(*d)) return 0;
        const double r = std::clamp(std::round(*d), -2147483648.0, 2147483647.0);
        return static_cast<int32_t>(r);
    }
    if (const auto* f = std::get_if<float>(&v.data)) {
        if (std::isnan(*f)) return 0;
        const float r = std::round(*f);
        // 2147483647.0f is stored as 2^31, so this comparison catches every float at or above the
        // top of the int32 range before the cast.
        if (r >= 2147483647.0f) return INT32_MAX;
        if (r <= -2147483648.0f) return INT32_MIN;
        return static_cast<int32_t>(r);
    }
    return std::nullopt;
}

// Rounds to one decimal, for example 9.71505 to round(97.1505) / 10 = 9.7.
double round1(double v) { return std::round(v * 10.0) / 10.0; }

// The first matching attribute base is multiplied by 43.178 and rounded. A base of 0.225 gives
// 9.71505, shown as 9.7.
std::optional<double> speed_of(const NbtValue& e, std::span<const std::string_view> names) {
    auto base = read_attribute_base(e, names);
    if (!base) return std::nullopt;
    return round1(*base * 43.178);
}

// A cubic in the jump-strength base. A base of 0.7 gives -0.0623 + 1.8080 + 1.4900 = 3.2356, shown
// as 3.2.
std::optional<double> jump_of(const NbtValue& e) {
    auto j = read_attribute_base(e, kJumpNames);
    if (!j) return std::nullopt;
    const double v = *j;
    return round1(-0.1817584952 * v * v * v + 3.689713227 * v * v + 2.128599678 * v);
}

bool not_empty_or_air(const std::string& id) { return !id.empty() && id != "minecraft:air"; }

// Collar colour index into the sixteen dye names. A missing or out-of-range value leaves no
// colour.
void pet_collar(const NbtValue& e, GameEntity& g) {
    g.collar_color = lookup(kDyeColorNames, int_or_byte(e, "CollarColor"));
}

// The modern "VillagerData" compound takes precedence. The legacy Int "Profession" is read only
// when that compound is absent. A level of 0 or a missing level is not recorded on either path.
void villager_data(const NbtValue& e, GameEntity& g) {
    const NbtValue* vd = nbt_child(e, "VillagerData");
    if (nbt_as_compound(vd)) {
        g.villager_profession = nonempty_text(strip_prefix_copy(nbt_get_string(*vd, "profession")));
        g.villager_type = nonempty_text(strip_prefix_copy(nbt_get_string(*vd, "type")));
        const int32_t level = nbt_get_int(*vd, "level").value_or(0);
        if (level != 0) g.villager_level = level;
    } else if (const auto profession = int_only(e, "Profession")) {
        // Worlds before 1.14: a profession number, the career within it and its level.
        const std::string_view name = legacy_villager_profession(*profession, int_only(e, "Career").value_or(0));
        if (!name.empty()) g.villager_profession = std::string(name);
        const int32_t level = int_only(e, "CareerLevel").value_or(0);
        if (level != 0) g.villager_level = level;
    }
    // Trades are recorded only when "Offers" holds a "Recipes" list that yields at least one
    // readable trade.
    const NbtValue* offers = nbt_child(e, "Offers");
    if (nbt_as_compound(offers)) {
        if (const NbtList* recipes = nbt_as_list(nbt_child(*offers, "Recipes"))) {
            auto trades = read_trades(recipes->items);
            if (!trades.empty()) g.trades = std::move(trades);
        }
    }
}

// The items of the list under `key`, else (a Bedrock entity) of the one under `bedrock_key`.
std::vector<EntityItem> item_list_of(const NbtValue& e, std::string_view key, std::string_view bedrock_key) {
    // The fallback applies when `key` is missing or is not a list. A present but empty list under
    // `key` wins and gives no items.
    if (nbt_as_list(nbt_child(e, key)) == nullptr) return read_entity_item_list(nbt_get_list(e, bedrock_key));
    return read_entity_item_list(nbt_get_list(e, key));
}

// A loot table takes precedence: when one is set, the stored items are not read at all, so only
// one of the two fields is filled.
void chest_contents(const NbtValue& e, GameEntity& g) {
    std::string lt = nbt_get_string(e, "LootTable");
    if (!lt.empty())
        g.loot_table = strip_prefix_copy(lt);
    else
        g.chest_items = item_list_of(e, "Items", "ChestItems");
}

// The kind rules; returns whether the entity is kept.
bool apply_kind(const NbtValue& e, GameEntity& g, const std::optional<std::string>& wood) {
    // Most kinds are always kept. Parrot, bee, phantom, strider and iron golem are kept only when
    // their flag or size is set or when they are named. Chest carriers, allays, item frames and
    // armor stands are kept only when they hold something or are named.
    const std::string& t = g.type;
    const bool named = g.custom_name.has_value();
    if (t == "cat") {
        g.tamed = nbt_get_flag(e, "Tame");
        // A cat's collar and variant are read only when it is tamed. The "variant" string is tried
        // first and the numeric "CatType" table second.
        if (*g.tamed) {
            pet_collar(e, g);
            g.pet_variant = nonempty_text(strip_prefix_copy(nbt_get_string(e, "variant")));
            if (!g.pet_variant) g.pet_variant = lookup(kCatTypes, int_or_byte(e, "CatType"));
        }
        return true;
    }
    if (t == "wolf") {
        g.tamed = nbt_get_flag(e, "Tame");
        if (*g.tamed) {
            pet_collar(e, g);
            g.pet_variant = nonempty_text(strip_prefix_copy(nbt_get_string(e, "Variant")));
        }
        return true;
    }
    if (t == "parrot") {
        g.tamed = nbt_get_flag(e, "Tame");
        if (*g.tamed) {
            pet_collar(e, g);
            g.pet_variant = lookup(kParrot, int_only(e, "Variant"));
        }
        // An untamed, unnamed parrot is dropped, even though its tamed field was set above.
        return *g.tamed || named;
    }
    if (t == "pig") {
        // Saddled when either the Byte flag or an equipped saddle item that is not air is present.
        g.saddled = nbt_get_flag(e, "Saddle") || not_empty_or_air(equipment_item_id(e, "SaddleItem", "saddle"));
        g.pet_variant = nonempty_text(strip_prefix_copy(nbt_get_string(e, "variant")));
        return true;
    }
    if (t == "cow" || t == "chicken") {
        g.pet_variant = nonempty_text(strip_prefix_copy(nbt_get_string(e, "variant")));
        return true;
    }
    if (t == "fox") {
        std::string type = strip_prefix_copy(nbt_get_string(e, "Type"));
        // A fox with no "Type" string is reported as "red".
        g.pet_variant = type.empty() ? "red" : type;
        g.is_sitting = nbt_get_flag(e, "Sitting");
        return true;
    }
    if (t == "bee") {
        g.has_nectar = nbt_get_flag(e, "HasNectar");
        return *g.has_nectar || named;
    }
    if (t == "frog") {
        g.pet_variant = nonempty_text(strip_prefix_copy(nbt_get_string(e, "variant")));
        if (!g.pet_variant) g.pet_variant = lookup(kFrog, int_only(e, "Variant"));
        return true;
    }
    if (t == "goat") {
        g.is_screaming = nbt_get_flag(e, "IsScreaming");
        return true;
    }
    if (t == "sheep") {
        auto colour = lookup(kDyeColorNames, int_or_byte(e, "Color"));
        auto variant = nonempty_text(strip_prefix_copy(nbt_get_string(e, "variant")));
        // Both present gives, for example, Color 14 with variant "warm" as "red (warm)". Either
        // one alone is used as it is.
        if (colour && variant)
            g.pet_variant = *colour + " (" + *variant + ")";
        else if (colour)
            g.pet_variant = colour;
        else
            g.pet_variant = variant;
        // This flag slot records whether the sheep is sheared.
        g.is_screaming = nbt_get_flag(e, "Sheared");
        return true;
    }
    if (t == "panda") {
        std::string main = strip_prefix_copy(nbt_get_string(e, "MainGene"));
        std::string hidden = strip_prefix_copy(nbt_get_string(e, "HiddenGene"));
        if (main.empty()) main = "normal";
        if (hidden.empty()) hidden = "normal";
        // Missing genes count as "normal". Equal genes give a single name, and "lazy" over "weak"
        // gives "lazy/weak".
        g.pet_variant = main == hidden ? main : main + "/" + hidden;
        return true;
    }
    if (t == "rabbit") {
        auto v = int_or_byte(e, "RabbitType");
        // RabbitType 99 is named "killer". Other values go through the six-entry table.
        g.pet_variant = v && *v == 99 ? std::optional<std::string>("killer") : lookup(kRabbit, v);
        return true;
    }
    if (t == "salmon") {
        g.pet_variant = nonempty_text(strip_prefix_copy(nbt_get_string(e, "type")));
        return true;
    }
    if (t == "mooshroom") {
        g.pet_variant = nonempty_text(strip_prefix_copy(nbt_get_string(e, "Type")));
        return true;
    }
    if (t == "armadillo") {
        g.pet_variant = nonempty_text(nbt_get_string(e, "armadillo_state"));
        return true;
    }
    if (t == "shulker") {
        g.pet_variant = lookup(kDyeColorNames, int_or_byte(e, "Color"));
        return true;
    }
    if (t == "axolotl") {
        g.pet_variant = lookup(kAxolotl, int_only(e, "Variant"));
        return true;
    }
    if (t == "phantom") {
        g.mob_size = int_or_byte(e, "Size").value_or(0);
        // Size 0, or a missing size, leaves an unnamed phantom out.
        return *g.mob_size != 0 || named;
    }
    if (t == "strider") {
        g.saddled = nbt_get_flag(e, "Saddled");
        return *g.saddled || named;
    }
    if (t == "camel") {
        g.saddled = nbt_get_flag(e, "Saddled");
        g.speed = speed_of(e, kListA);
        return true;
    }
    if (t == "horse") {
        g.tamed = nbt_get_flag(e, "Tame");
        g.saddled = not_empty_or_air(equipment_item_id(e, "SaddleItem", "saddle"));
        const std::string armor = equipment_item_id(e, "ArmorItem", "body");
        if (not_empty_or_air(armor)) g.horse_armor = nonempty_text(strip_prefix_copy(armor));
        std::uint16_t v = 0;
        if (const NbtValue* var = nbt_child(e, "Variant")) {
            // An Int variant keeps only its low 16 bits, and a Short is taken as is. The low byte
            // picks the colour and the high byte the marking.
            if (const auto* i = std::get_if<int32_t>(&var->data)) v = static_cast<std::uint16_t>(*i & 0xFFFF);
            if (const auto* s = std::get_if<int16_t>(&var->data)) v = static_cast<std::uint16_t>(*s);
        }
        g.horse_variant = horse_variant_name(v);
        // Only a positive temper is recorded.
        if (auto temper = nbt_get_int(e, "Temper"); temper && *temper > 0) g.temper = *temper;
        g.speed = speed_of(e, kListB);
        g.jump_height = jump_of(e);
        return true;
    }
    if (t == "donkey" || t == "mule" || t == "skeleton_horse" || t == "zombie_horse") {
        g.tamed = nbt_get_flag(e, "Tame");
        // For these kinds the saddled field simply mirrors the tame flag.
        g.saddled = g.tamed;
        if (nbt_get_flag(e, "ChestedHorse")) g.chest_items = read_entity_item_list(nbt_get_list(e, "Items"));
        g.speed = speed_of(e, kListB);
        // Without a readable attribute, a fixed base per kind is used. Donkey and mule 0.175 gives
        // 7.55615, shown as 7.6. Skeleton and zombie horse 0.2 gives 8.6356, shown as 8.6.
        if (!g.speed) {
            if (auto base = default_mount_speed(t)) g.speed = round1(*base * 43.178);
        }
        if (t == "skeleton_horse" || t == "zombie_horse") g.jump_height = jump_of(e);
        return true;
    }
    if (t == "llama" || t == "trader_llama") {
        g.tamed = nbt_get_flag(e, "Tame");
        if (auto s = int_only(e, "Strength"); s && *s > 0) g.llama_strength = *s;
        g.llama_variant = lookup(kLlama, int_only(e, "Variant"));
        const std::string decor = equipment_item_id(e, "DecorItem", "body");
        if (not_empty_or_air(decor)) g.llama_decor = nonempty_text(strip_prefix_copy(decor));
        if (nbt_get_flag(e, "ChestedHorse")) g.chest_items = read_entity_item_list(nbt_get_list(e, "Items"));
        g.speed = speed_of(e, kListA);
        return true;
    }
    if (t == "boat") {
        g.pet_variant = wood;
        return true;
    }
    if (t == "chest_boat" || t == "chest_minecart" || t == "hopper_minecart") {
        if (t == "chest_boat") g.pet_variant = wood;
        chest_contents(e, g);
        // Kept when there is a loot table, at least one item, or a name. An empty, unnamed chest
        // boat or minecart is dropped.
        return g.loot_table.has_value() || (g.chest_items && !g.chest_items->empty()) || named;
    }
    if (t == "allay") {
        auto hands = nbt_get_list(e, "HandItems");
        if (!hands.empty()) {
            auto item = read_entity_item(&hands[0]);
            // Only the first hand entry counts. An empty or "air" id leaves chest_items unset,
            // which drops an unnamed allay.
            if (item && !item->id.empty() && item->id != "air") g.chest_items = std::vector<EntityItem>{*item};
        }
        return g.chest_items.has_value() || named;
    }
    if (t == "item_frame" || t == "glow_item_frame") {
        auto item = read_entity_item(nbt_child(e, "Item"));
        if (item) {
            g.frame_item = item->id;
            g.frame_item_enchantment = item->enchantment;
        }
        // Rotation is always set, with 0 when missing, so every kept frame writes "frameRotation".
        g.frame_rotation = int_or_byte(e, "ItemRotation").value_or(0);
        // A frame is kept only for a real item, whatever its name, so an empty named frame is
        // dropped.
        return item && !item->id.empty() && item->id != "air";
    }
    if (t == "armor_stand") {
        g.armor_items = item_list_of(e, "ArmorItems", "Armor");
        // hand_items is always engaged here, even when empty, so the Bedrock pushes below never
        // touch an empty optional.
        g.hand_items = read_entity_item_list(nbt_get_list(e, "HandItems"));
        // The separate Bedrock hand lists are read only when there is no "HandItems" list.
        if (nbt_as_list(nbt_child(e, "HandItems")) == nullptr) {
            // A Bedrock stand holds its hands apart.
            for (const char* hand : {"Mainhand", "Offhand"}) {
                for (EntityItem& item : read_entity_item_list(nbt_get_list(e, hand)))
                    g.hand_items->push_back(std::move(item));
            }
        }
        g.armor_stand_invisible = nbt_get_flag(e, "Invisible");
        return !g.armor_items->empty() || !g.hand_items->empty() || named;
    }
    if (t == "snow_golem") {
        // This flag slot records whether the snow golem wears its pumpkin.
        g.is_screaming = nbt_get_flag(e, "Pumpkin");
        return true;
    }
    if (t == "iron_golem") {
        g.is_player_created = nbt_get_flag(e, "PlayerCreated");
        return *g.is_player_created || named;
    }
    if (t == "copper_golem") {
        // Always marked as player-created. The oxidation level reads the lower-case key first,
        // takes an Int or Byte, and defaults to 0.
        g.is_player_created = true;
        const NbtValue* ox = nbt_child(e, "oxidation_level");
        if (ox == nullptr) ox = nbt_child(e, "OxidationLevel");
        int32_t level = 0;
        if (ox != nullptr) {
            if (const auto* i = std::get_if<int32_t>(&ox->data)) level = *i;
            if (const auto* b = std::get_if<int8_t>(&ox->data)) level = *b;
        }
        g.oxidation_level = level;
        g.is_waxed = nbt_get_flag(e, "waxed") || nbt_get_flag(e, "Waxed");
        if (auto hands = read_hand_items(e); !hands.empty()) g.hand_items = std::move(hands);
        return true;
    }
    if (t == "happy_ghast") {
        std::string harness = equipment_item_id(e, "HarnessItem", "saddle");
        // Falls back to the saddle slot when no harness item is stored.
        if (harness.empty()) harness = equipment_item_id(e, "SaddleItem", "saddle");
        g.saddled = nbt_get_flag(e, "Saddled") || not_empty_or_air(harness);
        return true;
    }
    if (t == "end_crystal") {
        const NbtValue* beam = nbt_child(e, "BeamTarget");
        if (nbt_as_compound(beam))
            g.beam_target = BlockPos{nbt_get_int(*beam, "X").value_or(0), nbt_get_int(*beam, "Y").value_or(0),
                                     nbt_get_int(*beam, "Z").value_or(0)};
        return true;
    }
    if (t == "wither") {
        g.wither_health = read_health(e);
        return true;
    }
    if (t == "ender_dragon") {
        g.dragon_health = read_health(e);
        g.dragon_phase = int_only(e, "DragonPhase");
        return true;
    }
    if (t == "tropical_fish") {
        g.pet_variant = tropical_fish_variant_name(int_only(e, "Variant").value_or(0));
        return true;
    }
    if (t == "painting") {
        std::string v = nbt_get_string(e, "variant");
        if (v.empty()) v = nbt_get_string(e, "Motive");
        g.painting_variant = nonempty_text(strip_prefix_copy(v));
        return true;
    }
    if (t == "villager" || t == "zombie_villager" || t == "wandering_trader") {
        villager_data(e, g);
        // -1 marks a zombie villager without an Int "ConversionTime".
        if (t == "zombie_villager") g.conversion_time = int_only(e, "ConversionTime").value_or(-1);
        return true;
    }
    // Kinds that are kept as they are, with no fields beyond the common ones.
    if (t == "cod" || t == "turtle" || t == "sniffer" || t == "warden" || t == "creaking" || t == "elder_guardian")
        return true;
    // Default rule.
    if (named) return true;
    // Unnamed kinds that appear in kSkipped are dropped. Any other unnamed kind is kept.
    for (std::string_view s : kSkipped)
        if (s == t) return false;
    return true;
}

}  // namespace

std::optional<GameEntity> parse_game_entity(const NbtValue& e) {
    const std::string id = nbt_get_string(e, "id");
    // An entity without a string "id" is dropped before anything else is read.
    if (id.empty()) return std::nullopt;
    const std::string name = modern_entity_id(strip_prefix_copy(id), &e);
    GameEntity g;
    std::optional<std::string> wood;
    // Plain "boat" and "chest_boat" take their wood from "Type". Per-wood ids carry the wood in
    // the name instead.
    if (name == "boat" || name == "chest_boat") {
        g.type = name;
        wood = nonempty_text(strip_prefix_copy(nbt_get_string(e, "Type")));
    } else if (name.size() >= 11 && name.ends_with("_chest_boat")) {
        g.type = "chest_boat";
        wood = name.substr(0, name.size() - 11);
    } else if (name == "bamboo_chest_raft") {
        g.type = "chest_boat";
        wood = "bamboo";
    } else if (name.size() >= 5 && name.ends_with("_boat")) {
        g.type = "boat";
        wood = name.substr(0, name.size() - 5);
    } else if (name == "bamboo_raft") {
        g.type = "boat";
        wood = "bamboo";
    } else {
        g.type = name;
    }

    const NbtValue* pos = nbt_child(e, "Pos");
    const NbtList* pos_list = nbt_as_list(pos);
    if (pos_list == nullptr) {
        warn_format_change("entity Pos",
                           "an entity with a resolved id has no Pos list \xE2\x80\x94 it is silently dropped (looks "
                           "like a mob-free area)");
        return std::nullopt;
    }
    // A Pos list with fewer than three entries drops the entity without a warning, unlike a
    // missing list.
    if (pos_list->items.size() < 3) return std::nullopt;
    auto x = round_coordinate(pos_list->items[0]);
    auto y = round_coordinate(pos_list->items[1]);
    auto z = round_coordinate(pos_list->items[2]);
    if (!x || !y || !z) return std::nullopt;
    g.x = *x;
    g.y = *y;
    g.z = *z;

    const std::string raw = nbt_get_string(e, "CustomName");
    if (!raw.empty()) {
        // A name nested past the flattening limit counts as text that is not JSON.
        std::string plain = json_nesting_within(raw, kTextComponentMaxDepth) ? json_text_to_plain(raw) : raw;
        g.custom_name = plain.empty() ? raw : plain;
    }

    // Only a negative Int or Short age marks a baby. Otherwise is_baby stays unset rather than
    // false.
    if (const NbtValue* age = nbt_child(e, "Age")) {
        std::optional<int32_t> a;
        if (const auto* i = std::get_if<int32_t>(&age->data)) a = *i;
        if (const auto* s = std::get_if<int16_t>(&age->data)) a = *s;
        if (a && *a < 0) g.is_baby = true;
    }

    // Kind rules run last, so they can rely on type, position and custom name already being set.
    if (!apply_kind(e, g, wood)) return std::nullopt;
    return g;
}

// ---- field readers ----

std::optional<float> read_health(const NbtValue& entity) {
    // Accepts Float, Double or Int health. Any other tag gives no health.
    const NbtValue* h = nbt_child(entity, "Health");
    if (h == nullptr) return std::nullopt;
    if (const auto* f = std::get_if<float>(&h->data)) return *f;
    if (const auto* d = std::get_if<double>(&h->data)) return static_cast<float>(*d);
    if (const auto* i = std::get_if<int32_t>(&h->data)) return static_cast<float>(*i);
    return std::nullopt;
}

std::optional<EntityItem> read_trade_item(const NbtValue& item) {
    // A string "id" takes precedence, with the Bedrock "Name" used when "id" is missing. An empty
    // string id means no item.
    const NbtValue* stored = nbt_child(item, "id");
    // A Bedrock item names itself by "Name" (read_item_id reads it).
    if (stored == nullptr && nbt_as_string(nbt_child(item, "Name"))) stored = nbt_child(item, "Name");
    if (stored == nullptr || (stored->is(NbtTag::String) && nbt_as_string(stored)->empty())) return std::nullopt;
    EntityItem out;
    out.id = read_item_id(item);
    // A numeric id the game never had is no item.
    if (!stored->is(NbtTag::String) && out.id.empty()) return std::nullopt;
    const NbtValue* count = nbt_child(item, "Count");
    if (count == nullptr) count = nbt_child(item, "count");
    // A missing count means 1, and a count that is not an integer tag also falls back to 1.
    out.count = count == nullptr ? 1 : nbt_as_int(count).value_or(1);
    out.enchantment = enchantment_summary(item);
    return out;
}

std::optional<EntityItem> read_entity_item(const NbtValue* value) {
    // Non-compound entries, including empty slots stored as other tags, yield no item.
    if (value == nullptr || !value->is(NbtTag::Compound)) return std::nullopt;
    return read_trade_item(*value);
}

std::vector<EntityItem> read_entity_item_list(std::span<const NbtValue> elements) {
    std::vector<EntityItem> out;
    for (const NbtValue& e : elements) {
        auto item = read_entity_item(&e);
        // Items whose resolved id is empty are left out, so the list may be shorter than the
        // stored one.
        if (item && !item->id.empty()) out.push_back(std::move(*item));
    }
    return out;
}

// Each enchantment id is split at underscores, each word is passed through upper_first, and the
// words are joined by spaces. A level above 1 is appended, so "fire_aspect" at level 2 becomes the
// two words followed by " 2". Entries are joined by ", ", and no enchantments give none.
std::optional<std::string> enchantment_summary(const NbtValue& item) {
    const auto list = read_enchantments(item);
    if (list.empty()) return std::nullopt;
    std::string out;
    for (const EnchantmentLevel& e : list) {
        if (!out.empty()) out += ", ";
        std::string_view name = e.id;  // already without "minecraft:"
        std::string entry;
        std::size_t start = 0;
        while (true) {
            const std::size_t us = name.find('_', start);
            const std::string_view word = name.substr(start, us == std::string_view::npos ? name.npos : us - start);
            if (start != 0) entry += ' ';
            entry += upper_first(word);
            if (us == std::string_view::npos) break;
            start = us + 1;
        }
        if (e.level > 1) {
            entry += ' ';
            entry += std::to_string(e.level);
        }
        out += entry;
    }
    return out;
}

// The legacy compound under `legacy_key` takes precedence when its id is non-empty. Otherwise the
// `slot_key` entry of the "equipment" compound is used. With neither, the result is the empty
// string.
std::string equipment_item_id(const NbtValue& entity, std::string_view legacy_key, std::string_view slot_key) {
    const NbtValue* legacy = nbt_child(entity, legacy_key);
    if (nbt_as_compound(legacy)) {
        std::string id = nbt_get_string(*legacy, "id");
        if (!id.empty()) return id;
    }
    const NbtValue* equipment = nbt_child(entity, "equipment");
    if (nbt_is_nonempty_compound(equipment)) {
        const NbtValue* slot = nbt_child(*equipment, slot_key);
        if (nbt_as_compound(slot)) return nbt_get_string(*slot, "id");
    }
    return {};
}

std::vector<EntityItem> read_hand_items(const NbtValue& entity) {
    // The "HandItems" list wins when it yields any item. The "equipment" compound's hand slots are
    // read only when that list gives none.
    auto items = read_entity_item_list(nbt_get_list(entity, "HandItems"));
    if (!items.empty()) return items;
    const NbtValue* equipment = nbt_child(entity, "equipment");
    if (nbt_as_compound(equipment)) {
        for (const char* slot : {"mainhand", "offhand"}) {
            auto item = read_entity_item(nbt_child(*equipment, slot));
            if (item && !item->id.empty()) items.push_back(std::move(*item));
        }
    }
    return items;
}

namespace {

// The child under `a` when that key exists (it must be a Compound), else the child under `b`
// on the same condition.
const NbtValue* trade_part(const NbtValue& e, std::string_view a, std::string_view b) {
    // Key `b` is tried only when `a` is missing. When `a` exists but is not a compound, the result
    // is null and `b` is never looked at.
    const NbtValue* v = nbt_child(e, a);
    if (v == nullptr) v = nbt_child(e, b);
    return nbt_as_compound(v) ? v : nullptr;
}

}  // namespace

// A trade is kept only when both its buy and sell parts read as items. The second buy item is
// optional, and a missing Int "uses" or "maxUses" counts as 0.
std::vector<EntityTrade> read_trades(std::span<const NbtValue> elements) {
    std::vector<EntityTrade> out;
    for (const NbtValue& e : elements) {
        if (!nbt_is_nonempty_compound(&e)) continue;
        const NbtValue* buy = trade_part(e, "buy", "inputItem1");
        const NbtValue* buy_b = trade_part(e, "buyB", "inputItem2");
        const NbtValue* sell = trade_part(e, "sell", "result");
        if (buy == nullptr || sell == nullptr) continue;
        auto buy_item = read_trade_item(*buy);
        auto sell_item = read_trade_item(*sell);
        if (!buy_item || !sell_item) continue;
        EntityTrade t;
        t.buy = std::move(*buy_item);
        t.sell = std::move(*sell_item);
        if (buy_b) t.buy_b = read_trade_item(*buy_b);
        t.uses = int_only(e, "uses").value_or(0);
        t.max_uses = int_only(e, "maxUses").value_or(0);
        out.push_back(std::move(t));
    }
    return out;
}

// Searches "attributes" and then "Attributes", matching "id" or "Name" after the namespace is
// stripped against any of `names`. The first match with a Float or Double base wins. A match with
// a base of any other tag is passed over and the search continues.
std::optional<double> read_attribute_base(const NbtValue& entity, std::span<const std::string_view> names) {
    for (const char* list_key : {"attributes", "Attributes"}) {
        for (const NbtValue& a : nbt_get_list(entity, list_key)) {
            if (!nbt_is_nonempty_compound(&a)) continue;
            std::string name = nbt_get_string(a, "id");
            if (name.empty()) name = nbt_get_string(a, "Name");
            const std::string_view n = strip_minecraft_prefix(name);
            bool match = false;
            for (std::string_view want : names) match = match || want == n;
            if (!match) continue;
            const NbtValue* base = nbt_child(a, "base");
            if (base == nullptr) base = nbt_child(a, "Base");
            if (base == nullptr) continue;
            if (const auto* f = std::get_if<float>(&base->data)) return static_cast<double>(*f);
            if (const auto* d = std::get_if<double>(&base->data)) return *d;
        }
    }
    return std::nullopt;
}

std::optional<double> default_mount_speed(std::string_view type) {
    if (type == "donkey" || type == "mule") return 0.175;
    if (type == "skeleton_horse" || type == "zombie_horse") return 0.2;
    return std::nullopt;
}

// The low byte selects the colour and the next byte the marking. For example, 0x0103 gives "Brown
// Socks". A colour of 7 or more gives "Unknown", and a marking of 8 or more adds nothing.
std::string horse_variant_name(std::uint16_t variant) {
    static constexpr const char* colours[] = {"White", "Creamy", "Chestnut", "Brown", "Black", "Gray", "Dark Brown"};
    static constexpr const char* markings[] = {"", " Socks", " Snowflake", " Splashed",
                                               " Blaze", " Milky", " Paint", " Tobiano"};
    const unsigned colour = variant & 0xFF;
    const unsigned marking = (variant >> 8) & 0xFF;
    std::string out = colour < 7 ? colours[colour] : "Unknown";
    if (marking < 8) out += markings[marking];
    return out;
}

// The bytes from low to high give the first dye colour, the pattern index, the second dye colour,
// and the pattern table (1 selects the first table). For example, bytes 0x01, 0x02, 0x0E, 0x01
// give "orange_red glitter", and equal colours give a single colour such as "orange glitter".
std::string tropical_fish_variant_name(std::int32_t variant) {
    static constexpr const char* large[] = {"flopper", "stripey", "glitter", "blockfish", "betty", "clayfish"};
    static constexpr const char* small[] = {"kob", "sunstreak", "splotch", "dasher", "brinely", "spotty"};
    const auto v = static_cast<std::uint32_t>(variant);
    const unsigned b0 = v & 0xFF, b1 = (v >> 8) & 0xFF, b2 = (v >> 16) & 0xFF, b3 = (v >> 24) & 0xFF;
    const std::string a = b0 < 16 ? kDyeColorNames[b0] : "unknown";
    const std::string b = b2 < 16 ? kDyeColorNames[b2] : "unknown";
    const std::string pattern = b1 > 5 ? "unknown" : (b3 == 1 ? large[b1] : small[b1]);
    return a == b ? a + " " + pattern : a + "_" + b + " " + pattern;
}

// ---- JSON ----

Json float_json(float value) {
    // Infinite and NaN health become JSON null.
    if (!std::isfinite(value)) return Json(nullptr);
    // The shortest decimal of the 32-bit value, carried as the double of that decimal so that
    // the writer prints the same digits.
    char buf[32];
    // to_chars picks the shortest digits that read back as the same float, so 0.1f becomes "0.1".
    // Passing the float directly would print its double expansion instead.
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    *res.ptr = '\0';
    return Json(std::strtod(buf, nullptr));
}

Json double_json(double value) {
    if (!std::isfinite(value)) return Json(nullptr);
    return Json(value);
}

Json entity_item_json(const EntityItem& item) {
    Json o = Json::object();
    o["id"] = item.id;
    o["count"] = item.count;
    if (item.enchantment) o["enchantment"] = *item.enchantment;
    return o;
}

// A missing list is written as null. An empty list is written as [].
void write_entity_items_field(Json& object, const char* key, const std::optional<std::vector<EntityItem>>& items) {
    if (!items) {
        object[key] = nullptr;
        return;
    }
    Json a = Json::array();
    for (const EntityItem& i : *items) a.push_back(entity_item_json(i));
    object[key] = std::move(a);
}

std::size_t marker_json_bytes(const GameEntity& r) { return json_value_bytes(game_entity_json(r)) + 1; }

Json game_entity_json(const GameEntity& g) {
    // Only set optionals are written. A field holding 0 or false, such as frameRotation or
    // conversionTime -1, still appears.
    Json o = Json::object();
    o["type"] = g.type;
    o["x"] = g.x;
    o["y"] = g.y;
    o["z"] = g.z;
    if (g.custom_name) o["customName"] = *g.custom_name;
    if (g.villager_profession) o["villagerProfession"] = *g.villager_profession;
    if (g.villager_type) o["villagerType"] = *g.villager_type;
    if (g.villager_level) o["villagerLevel"] = *g.villager_level;
    if (g.trades) {
        Json a = Json::array();
        for (const EntityTrade& t : *g.trades) {
            Json to = Json::object();
            to["buy"] = entity_item_json(t.buy);
            if (t.buy_b) to["buyB"] = entity_item_json(*t.buy_b);
            to["sell"] = entity_item_json(t.sell);
            to["uses"] = t.uses;
            to["maxUses"] = t.max_uses;
            a.push_back(std::move(to));
        }
        o["trades"] = std::move(a);
    }
    if (g.tamed) o["tamed"] = *g.tamed;
    if (g.saddled) o["saddled"] = *g.saddled;
    if (g.horse_armor) o["horseArmor"] = *g.horse_armor;
    if (g.horse_variant) o["horseVariant"] = *g.horse_variant;
    if (g.temper) o["temper"] = *g.temper;
    if (g.chest_items) write_entity_items_field(o, "chestItems", g.chest_items);
    if (g.loot_table) o["lootTable"] = *g.loot_table;
    if (g.llama_strength) o["llamaStrength"] = *g.llama_strength;
    if (g.llama_decor) o["llamaDecor"] = *g.llama_decor;
    if (g.llama_variant) o["llamaVariant"] = *g.llama_variant;
    if (g.painting_variant) o["paintingVariant"] = *g.painting_variant;
    if (g.frame_item) o["frameItem"] = *g.frame_item;
    if (g.frame_item_enchantment) o["frameItemEnchantment"] = *g.frame_item_enchantment;
    if (g.frame_rotation) o["frameRotation"] = *g.frame_rotation;
    if (g.armor_items) write_entity_items_field(o, "armorItems", g.armor_items);
    if (g.hand_items) write_entity_items_field(o, "handItems", g.hand_items);
    if (g.armor_stand_invisible) o["armorStandInvisible"] = *g.armor_stand_invisible;
    if (g.dragon_health) o["dragonHealth"] = float_json(*g.dragon_health);
    if (g.dragon_phase) o["dragonPhase"] = *g.dragon_phase;
    if (g.wither_health) o["witherHealth"] = float_json(*g.wither_health);
    if (g.collar_color) o["collarColor"] = *g.collar_color;
    if (g.pet_variant) o["petVariant"] = *g.pet_variant;
    if (g.is_screaming) o["isScreaming"] = *g.is_screaming;
    if (g.is_player_created) o["isPlayerCreated"] = *g.is_player_created;
    if (g.oxidation_level) o["oxidationLevel"] = *g.oxidation_level;
    if (g.is_waxed) o["isWaxed"] = *g.is_waxed;
    if (g.conversion_time) o["conversionTime"] = *g.conversion_time;
    if (g.is_sitting) o["isSitting"] = *g.is_sitting;
    if (g.has_nectar) o["hasNectar"] = *g.has_nectar;
    if (g.mob_size) o["mobSize"] = *g.mob_size;
    if (g.beam_target) write_block_triple_field(o, "beamTarget", g.beam_target);
    if (g.speed) o["speed"] = double_json(*g.speed);
    if (g.jump_height) o["jumpHeight"] = double_json(*g.jump_height);
    if (g.is_baby) o["isBaby"] = *g.is_baby;
    return o;
}

Json game_entities_json(const std::vector<GameEntity>& list) {
    Json out = Json::array();
    // Records keep their input order.
    for (const GameEntity& g : list) out.push_back(game_entity_json(g));
    return out;
}

}  // namespace qm
