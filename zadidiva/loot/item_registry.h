// Global item ids of loot: the 168 items that the compiled-in loot tables can
// produce, their namespaced names (one of them renamed in newer versions) and
// the enchantable kind of an item name.
// Ownership: every name handed out is static text that lives for the whole
// process and is never freed.
// Thread-safety: constant data only; every function may be called from any
// thread.
// Errors: an unknown id or name prints one "ERR " line on standard error and
// answers null or -1.
#pragma once

#include <cstdint>

constexpr int32_t kItemCount = 168;

// The kind of an item as the enchanting functions see it.
enum ItemKind : int32_t {
    IK_OTHER = 0,
    IK_HELMET = 1,
    IK_CHESTPLATE = 2,
    IK_LEGGINGS = 3,
    IK_BOOTS = 4,
    IK_SWORD = 5,
    IK_PICKAXE = 6,
    IK_SHOVEL = 7,
    IK_AXE = 8,
    IK_HOE = 9,
    IK_FISHING_ROD = 10,
    IK_BOW = 11,
    IK_CROSSBOW = 12,
    IK_TRIDENT = 13,
    IK_MACE = 14,
    IK_BOOK = 15,
    IK_SPEAR = 16,
};

// The namespaced name of a global item id as the given version calls it
// (id 20 is "minecraft:iron_chain" above version 30, "minecraft:chain" up to
// it); null for an id outside 0..167.
const char* global_id2item_name(int32_t id, int32_t version);

// The global id of a namespaced name (both names of id 20 are accepted); -1
// for a name that is not in the list, names without "minecraft:" included.
int32_t item_name2global_id(const char* name);

// The enchantable kind of an item name; IK_OTHER for anything else.
ItemKind get_item_kind_from_name(const char* name);
