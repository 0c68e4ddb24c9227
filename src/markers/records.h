// The marker records kept per region (Java) or chunk (Bedrock): points of interest, block
// entities and entities, with the item records they carry. Field order is the order of the
// JSON keys; an absent optional field is left out of the JSON.
// Plain records; a record belongs to whoever holds it (the caches share them as immutable
// lists).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct BlockPos {
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    bool operator==(const BlockPos&) const = default;
};

struct EnchantmentLevel {
    std::string id;  // without "minecraft:"
    int32_t level = 0;
    bool operator==(const EnchantmentLevel&) const = default;
};

// One item of a container, an item or an inventory, from either item layout.
struct ItemStack {
    int32_t slot = 0;
    std::string id;  // never empty
    int32_t count = 1;
    std::optional<std::string> potion;
    std::optional<std::vector<EnchantmentLevel>> enchantments;
    std::optional<std::string> custom_name;
    std::optional<std::vector<ItemStack>> contents;
    bool operator==(const ItemStack&) const = default;
};

struct PoiRecord {
    std::string kind;
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    int32_t free_tickets = 0;
    bool operator==(const PoiRecord&) const = default;
};

struct BannerPattern {
    std::string pattern;
    std::string color;
    bool operator==(const BannerPattern&) const = default;
};

struct BlockEntity {
    std::string type;
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    std::optional<std::vector<ItemStack>> items;
    // Stacks of `items` (nested ones included) left out to keep the region within its budget
    // (marker_budget.h); absent when nothing was left out.
    std::optional<int32_t> items_omitted;
    std::optional<std::string> spawn_type;
    std::optional<bool> is_ominous;
    std::optional<std::vector<std::string>> front_text;
    std::optional<std::vector<std::string>> back_text;
    std::optional<int32_t> honey_level;
    std::optional<int32_t> bee_count;
    std::optional<std::string> primary_effect;
    std::optional<std::string> secondary_effect;
    std::optional<std::string> disc_id;
    std::optional<std::string> book_title;
    std::optional<std::string> book_author;
    std::optional<std::vector<ItemStack>> ingredients;
    std::optional<std::vector<std::string>> sherds;
    std::optional<bool> can_summon;
    std::optional<std::string> cooking_item;
    std::optional<std::vector<std::string>> cooking_items;
    std::optional<std::string> loot_table;
    std::optional<std::string> loot_tier;
    std::optional<BlockPos> exit_portal;
    std::optional<std::string> suspicious_item;
    std::optional<std::string> banner_color;
    std::optional<std::vector<BannerPattern>> banner_patterns;
    std::optional<std::string> skull_owner;
    std::optional<bool> eye;
    bool operator==(const BlockEntity&) const = default;
};

// An item as an entity shows it.
struct EntityItem {
    std::string id;
    int32_t count = 1;
    std::optional<std::string> enchantment;  // display text, e.g. "Fire Aspect 2, Mending"
    bool operator==(const EntityItem&) const = default;
};

struct EntityTrade {
    EntityItem buy;
    std::optional<EntityItem> buy_b;
    EntityItem sell;
    int32_t uses = 0;
    int32_t max_uses = 0;
    bool operator==(const EntityTrade&) const = default;
};

struct GameEntity {
    std::string type;
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
    std::optional<std::string> custom_name;
    std::optional<std::string> villager_profession;
    std::optional<std::string> villager_type;
    std::optional<int32_t> villager_level;
    std::optional<std::vector<EntityTrade>> trades;
    std::optional<bool> tamed;
    std::optional<bool> saddled;
    std::optional<std::string> horse_armor;
    std::optional<std::string> horse_variant;
    std::optional<int32_t> temper;
    std::optional<std::vector<EntityItem>> chest_items;
    std::optional<std::string> loot_table;
    std::optional<int32_t> llama_strength;
    std::optional<std::string> llama_decor;
    std::optional<std::string> llama_variant;
    std::optional<std::string> painting_variant;
    std::optional<std::string> frame_item;
    std::optional<std::string> frame_item_enchantment;
    std::optional<int32_t> frame_rotation;
    std::optional<std::vector<EntityItem>> armor_items;
    std::optional<std::vector<EntityItem>> hand_items;
    std::optional<bool> armor_stand_invisible;
    std::optional<float> dragon_health;
    std::optional<int32_t> dragon_phase;
    std::optional<float> wither_health;
    std::optional<std::string> collar_color;
    std::optional<std::string> pet_variant;
    std::optional<bool> is_screaming;
    std::optional<bool> is_player_created;
    std::optional<int32_t> oxidation_level;
    std::optional<bool> is_waxed;
    std::optional<int32_t> conversion_time;
    std::optional<bool> is_sitting;
    std::optional<bool> has_nectar;
    std::optional<int32_t> mob_size;
    std::optional<BlockPos> beam_target;
    std::optional<double> speed;
    std::optional<double> jump_height;
    std::optional<bool> is_baby;
    bool operator==(const GameEntity&) const = default;
};

}  // namespace qm
