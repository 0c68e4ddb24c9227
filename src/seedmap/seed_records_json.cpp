/*
 * Builds the JSON objects of structure hits, chests, loot stacks, gateway links and the spawn.
 * Every record goes through `key`, which picks the snake_case or camelCase spelling of each
 * multi-word key from the KeyStyle. Keys made of a single word are written the same in both
 * styles.
 */
#include "seedmap/seed_records_json.h"

namespace qm {

namespace {

// Answers one of the two literals, never a built string, so the pointer stays valid.
const char* key(KeyStyle style, const char* command, const char* site) {
    return style == KeyStyle::Command ? command : site;
}

}  // namespace

Json record_json(const StructureHit& hit, KeyStyle style) {
    Json o = Json::object();
    o[key(style, "struct_type", "structType")] = hit.name;
    o["x"] = hit.x;
    o["z"] = hit.z;
    o["flags"] = hit.flags;
    // The colour is written whenever the tag is, as an empty string when absent, so both keys
    // always appear together.
    if (hit.variantTag) {
        o[key(style, "variant_tag", "variantTag")] = *hit.variantTag;
        o[key(style, "variant_color", "variantColor")] = hit.variantColor.value_or("");
    }
    return o;
}

Json record_json(const StructureChest& chest, KeyStyle style) {
    Json o = Json::object();
    o[key(style, "chest_x", "chestX")] = chest.chest_x;
    o[key(style, "chest_z", "chestZ")] = chest.chest_z;
    o["table"] = chest.table;
    o[key(style, "is_ship", "isShip")] = chest.is_ship;
    return o;
}

Json record_json(const LootItem& item, KeyStyle style) {
    Json o = Json::object();
    o[key(style, "chest_x", "chestX")] = item.chest_x;
    o[key(style, "chest_z", "chestZ")] = item.chest_z;
    o["item"] = item.item;
    o["count"] = item.count;
    if (item.potion) o["potion"] = *item.potion;
    // The enchantments array is always present and is [] for a stack with none.
    Json enchantments = Json::array();
    for (const LootEnchantment& e : item.enchantments) {
        Json one = Json::object();
        one["name"] = e.name;
        one["level"] = e.level;
        enchantments.push_back(std::move(one));
    }
    o["enchantments"] = std::move(enchantments);
    return o;
}

Json record_json(const GatewayLink& link, KeyStyle style) {
    Json o = Json::object();
    o[key(style, "src_x", "srcX")] = link.src_x;
    o[key(style, "src_z", "srcZ")] = link.src_z;
    o[key(style, "dst_x", "dstX")] = link.dst_x;
    o[key(style, "dst_z", "dstZ")] = link.dst_z;
    return o;
}

Json record_json(const SpawnPoint& spawn, KeyStyle style) {
    // A spawn at (100, -20) becomes [100, -20] for a command and {"x": 100, "z": -20} for the
    // site.
    if (style == KeyStyle::Command) return Json::array({spawn.x, spawn.z});
    Json o = Json::object();
    o["x"] = spawn.x;
    o["z"] = spawn.z;
    return o;
}

}  // namespace qm
