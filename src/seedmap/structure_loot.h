// Loot of one structure of a seed: every chest of the structure rolled with
// the library's loot engine from the chest's own loot seed, one record per
// rolled item stack, with the chest's position (the same as in the chest
// list), the item's name, its count, its potion and its enchantments.
// The record function lays the structure out and rolls on a generator the
// caller holds and names every stack as it comes; the job checks the slot
// against the request's key and calls it. The bridge answers the same stacks
// for the slot's generator as fixed-size integer records in one buffer.
//
// Ownership: the record buffer belongs to the caller (bridgeFree); names
// handed out by the naming look-ups are static text; the lists returned
// belong to the caller.
// Thread-safety: bridgeStructureLoot expects GeneratorLock to be held (for
// the slot's generator). The job takes it only to look the slot up; layout,
// rolls and naming run on its own reference to the immutable generator.
// Every chest is rolled into a roll record of the call's own, so no loot
// state is shared between calls. The naming look-ups are pure.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "seedmap/generator_bridge.h"

namespace qm {

struct LootEnchantment {
    std::string name;  // plain name, e.g. "sharpness"
    int32_t level = 0;
    bool operator==(const LootEnchantment&) const = default;
};

struct LootItem {
    int32_t chest_x = 0;  // shifted for chests of one piece on one block, as in the chest list
    int32_t chest_z = 0;
    std::string item;  // e.g. "minecraft:apple", or "item_" + id for an id without a name
    int32_t count = 0;
    std::optional<std::string> potion;  // e.g. "minecraft:long_swiftness"
    std::vector<LootEnchantment> enchantments;
    bool operator==(const LootItem&) const = default;
};

constexpr int32_t kLootRecordEnchantments = 16;

// One rolled stack, 39 int32.
struct LootItemRecord {
    int32_t chestX;
    int32_t chestZ;
    int32_t itemId;          // global item id, -1 when the stack's item is out of the table's range
    int32_t count;
    int32_t effectId;        // -1 when unset
    int32_t effectDuration;  // -1 when unset
    int32_t enchantmentCount;  // 0..16
    int32_t enchantments[2 * kLootRecordEnchantments];  // (id, level) pairs; unused pairs are (-1, -1)
};
static_assert(sizeof(LootItemRecord) == 39 * sizeof(int32_t));

// A record count followed by that many records, on the heap (bridgeFree).
struct LootRecordBuffer {
    int32_t count;
    LootItemRecord* records() { return reinterpret_cast<LootItemRecord*>(&count + 1); }
    const LootItemRecord* records() const { return reinterpret_cast<const LootItemRecord*>(&count + 1); }
};

// GeneratorLock held. The stacks of every chest of the structure of the type
// at the block position, in piece, chest and roll order; null for a bad slot,
// a type or version without a salt configuration, or an allocation failure.
// A chest whose table the library does not have for the version yields nothing.
LootRecordBuffer* bridgeStructureLoot(int32_t slot, int32_t structType, int32_t blockX, int32_t blockZ);

// The namespaced item name of a global id as the version calls it, or null.
const char* bridgeItemName(int32_t itemId, int32_t version);
// The name of the first single-effect potion with exactly that effect and
// duration, or null.
const char* bridgePotionName(int32_t effectId, int32_t duration);
// The plain name of enchantment ids 1..43, or null.
const char* bridgeEnchantmentName(int32_t enchantmentId);

// The item of one stack record, named for the version.
LootItem name_loot_record(const LootItemRecord& record, int32_t mcVersion);

// The loot of the structure on a generator the caller holds, named for the
// generator's version; takes no lock. None where the bridge answers null.
std::optional<std::vector<LootItem>> structure_loot_of(const SharedGenerator& g, int32_t structType, int32_t posX,
                                                       int32_t posZ);

// Takes GeneratorLock for the slot look-up only; the empty list when the slot
// no longer holds the key or the bridge answers null.
std::vector<LootItem> structure_loot_job(int32_t slot, const GeneratorKey& key, int32_t structType, int32_t posX,
                                         int32_t posZ);

// The job for callers that must not fail: any failure of the job is the empty list.
std::vector<LootItem> compute_structure_loot(int32_t slot, const GeneratorKey& key, int32_t structType,
                                             int32_t posX, int32_t posZ);

}  // namespace qm
