/*
 * Rolls the loot of every chest of one structure and hands it out as fixed-size integer records
 * through the bridge, or as named items to C++ callers. loot_stacks reuses structure_pieces_at and
 * chest_x_shift from the chest code, rolls each chest's table with that chest's own loot seed and
 * converts every stack with to_record. bridgeStructureLoot copies those records into one malloc'd
 * buffer after a count. name_loot_record maps a record back to names through the naming look-ups,
 * and structure_loot_of applies it to every stack on a borrowed generator. The job and its
 * catch-all wrapper follow the same pattern as the chest ones.
 */
#include "seedmap/structure_loot.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "common/utf8.h"
#include "seedmap/structure_chests.h"
#include "zadidiva/generator.h"
#include "zadidiva/loot/effect_registry.h"
#include "zadidiva/loot/item_registry.h"
#include "zadidiva/loot/loot_tables.h"
#include "zadidiva/structure_pieces.h"
#include "zadidiva/structure_salts.h"

namespace qm {

namespace {

// First record room of the bridge buffer; the stack list also reserves this many up front.
constexpr size_t kFirstRoom = 256;

// Count header plus room records: 256 records take 4 + 256 × 156 = 39940 bytes.
size_t buffer_bytes(size_t room) { return sizeof(int32_t) + room * sizeof(LootItemRecord); }

LootItemRecord to_record(const LootTable& table, const LootStack& s, int32_t x, int32_t z) {
    LootItemRecord r;
    r.chestX = x;
    r.chestZ = z;
    r.itemId = loot_item_global_id(table, s.item);
    r.count = s.count;
    r.effectId = s.effectId;
    r.effectDuration = s.effectDuration;
    // Clamped to the record's 16 pairs: a stack reporting 20 enchantments keeps its first 16, and
    // a negative count keeps none.
    r.enchantmentCount = s.enchantmentCount < 0 ? 0 : s.enchantmentCount > 16 ? 16 : s.enchantmentCount;
    for (int32_t k = 0; k < kLootRecordEnchantments; k++) {
        const bool used = k < r.enchantmentCount;
        // Unused pairs get (-1, -1), so every slot of the fixed-size record holds a defined value.
        r.enchantments[2 * k] = used ? s.enchantments[k].id : -1;
        r.enchantments[2 * k + 1] = used ? s.enchantments[k].level : -1;
    }
    return r;
}

// The stacks of the structure on a generator the caller keeps alive, in piece, chest and roll
// order; none where the bridge answers null.
std::optional<std::vector<LootItemRecord>> loot_stacks(const BiomeGenerator* g, int32_t structType, int32_t blockX,
                                                       int32_t blockZ) {
    const auto pieces = structure_pieces_at(g, structType, blockX, blockZ);
    if (!pieces) return std::nullopt;
    std::vector<LootItemRecord> stacks;
    stacks.reserve(kFirstRoom);
    for (const StructurePiece& p : *pieces) {
        // Same slot limit as the chest list; a chest count of 0 or below makes the loop run zero
        // times.
        const int32_t slots = p.chestCount < 4 ? p.chestCount : 4;
        for (int32_t j = 0; j < slots; j++) {
            if (!p.lootTable[j]) continue;
            LootRoll roll;
            const LootTable* table = nullptr;
            // A table the library lacks for the version, or a failed roll, drops the chest without
            // an error. Its position still shifts later chests on the same block, as in the chest
            // list.
            if (!roll_loot_table(p.lootTable[j], g->version, p.lootSeed[j], &roll, &table) || !table) continue;
            const int32_t shift = chest_x_shift(p, j);
            for (int32_t s = 0; s < roll.stackCount; s++)
                stacks.push_back(to_record(*table, roll.stacks[s], p.chestPos[j].x + shift, p.chestPos[j].z));
        }
    }
    return stacks;
}

}  // namespace

LootRecordBuffer* bridgeStructureLoot(int32_t slot, int32_t structType, int32_t blockX, int32_t blockZ) {
    // Same slot range as the chest bridge; negative slots wrap to large values and are rejected.
    if (uint32_t(slot) > 4u) return nullptr;
    const BiomeGenerator* g = bridgeSlotGenerator(slot);
    if (!g) return nullptr;
    std::optional<std::vector<LootItemRecord>> stacks;
    try {
        stacks = loot_stacks(g, structType, blockX, blockZ);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (!stacks) return nullptr;
    // Room for 256 records, doubled until every stack fits.
    size_t room = kFirstRoom;
    while (room < stacks->size()) room *= 2;
    // For 300 stacks the room doubles once to 512, so the block can be larger than needed; only
    // the first count records are meaningful.
    auto* buffer = static_cast<LootRecordBuffer*>(std::malloc(buffer_bytes(room)));
    if (!buffer) return nullptr;
    buffer->count = int32_t(stacks->size());
    // With no stacks the copy is skipped and the buffer holds only a zero count.
    if (!stacks->empty()) std::memcpy(buffer->records(), stacks->data(), stacks->size() * sizeof(LootItemRecord));
    return buffer;
}

const char* bridgeItemName(int32_t itemId, int32_t version) {
    return global_id2item_name(itemId, version);
}

const char* bridgePotionName(int32_t effectId, int32_t duration) { return potion_name_for_effect(effectId, duration); }

const char* bridgeEnchantmentName(int32_t enchantmentId) {
    // Ids outside 1 to kEnchantmentCount - 1 answer null without asking the library.
    if (enchantmentId < 1 || enchantmentId >= kEnchantmentCount) return nullptr;
    return enchantment_id2name(enchantmentId);
}

LootItem name_loot_record(const LootItemRecord& r, int32_t mcVersion) {
    LootItem item;
    item.chest_x = r.chestX;
    item.chest_z = r.chestZ;
    const char* name = bridgeItemName(r.itemId, mcVersion);
    // An id with no name for the version gets a placeholder, e.g. "item_-1" for an out-of-range
    // stack.
    item.item = name ? sanitize_utf8(name) : "item_" + std::to_string(r.itemId);
    item.count = r.count;
    // A negative effect id means no effect; a potion look-up that answers null also leaves potion
    // empty.
    if (r.effectId >= 0) {
        if (const char* potion = bridgePotionName(r.effectId, r.effectDuration)) item.potion = potion;
    }
    // Clamped here as well, so a record whose count lies outside 0..16 never reads past the pair
    // array.
    const int32_t enchantments = r.enchantmentCount < 0                         ? 0
                                 : r.enchantmentCount > kLootRecordEnchantments ? kLootRecordEnchantments
                                                                                : r.enchantmentCount;
    for (int32_t k = 0; k < enchantments; k++) {
        const char* e = bridgeEnchantmentName(r.enchantments[2 * k]);
        // Pairs with an unknown enchantment id are dropped, so the item can list fewer
        // enchantments than the record counts.
        if (e) item.enchantments.push_back({e, r.enchantments[2 * k + 1]});
    }
    return item;
}

std::optional<std::vector<LootItem>> structure_loot_of(const SharedGenerator& g, int32_t structType, int32_t posX,
                                                       int32_t posZ) {
    const auto stacks = loot_stacks(&g.generator(), structType, posX, posZ);
    if (!stacks) return std::nullopt;
    std::vector<LootItem> items;
    items.reserve(stacks->size());
    // Each stack is named for the mcVersion in the generator's key.
    for (const LootItemRecord& r : *stacks) items.push_back(name_loot_record(r, g.key().mcVersion));
    return items;
}

std::vector<LootItem> structure_loot_job(int32_t slot, const GeneratorKey& key, int32_t structType, int32_t posX,
                                         int32_t posZ) {
    // The slot's generator is only borrowed: the lock guards the look-up, not the rolls.
    const GeneratorRef g = slot_generator(slot, key);
    // A null reference means the slot no longer holds the key; the request gets the empty list.
    if (!g) return {};
    return structure_loot_of(*g, structType, posX, posZ).value_or(std::vector<LootItem>{});
}

std::vector<LootItem> compute_structure_loot(int32_t slot, const GeneratorKey& key, int32_t structType,
                                             int32_t posX, int32_t posZ) {
    // Catches every exception, so callers that must not fail get the empty list instead.
    try {
        return structure_loot_job(slot, key, structType, posX, posZ);
    } catch (...) {
        return {};
    }
}


}  // namespace qm
