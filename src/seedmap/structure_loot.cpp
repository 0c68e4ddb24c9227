#include "seedmap/structure_loot.h"
#include "seedmap/structure_chests.h"

#include <cstdlib>
#include <cstring>

#include "common/utf8.h"
#include "zadidiva/generator.h"
#include "zadidiva/loot/effect_registry.h"
#include "zadidiva/loot/item_registry.h"
#include "zadidiva/loot/loot_tables.h"
#include "zadidiva/structure_pieces.h"
#include "zadidiva/structure_salts.h"

namespace qm {

namespace {

constexpr size_t kFirstRoom = 256;

size_t buffer_bytes(size_t room) { return sizeof(int32_t) + room * sizeof(LootItemRecord); }

LootItemRecord to_record(const LootTable& table, const LootStack& s, int32_t x, int32_t z) {
    LootItemRecord r;
    r.chestX = x;
    r.chestZ = z;
    r.itemId = loot_item_global_id(table, s.item);
    r.count = s.count;
    r.effectId = s.effectId;
    r.effectDuration = s.effectDuration;
    r.enchantmentCount = s.enchantmentCount < 0 ? 0 : s.enchantmentCount > 16 ? 16 : s.enchantmentCount;
    for (int32_t k = 0; k < kLootRecordEnchantments; k++) {
        const bool used = k < r.enchantmentCount;
        r.enchantments[2 * k] = used ? s.enchantments[k].id : -1;
        r.enchantments[2 * k + 1] = used ? s.enchantments[k].level : -1;
    }
    return r;
}

}  // namespace

namespace {

// The loot records of the structure on a generator the caller keeps alive; null as the bridge.
LootRecordBuffer* loot_records(const BiomeGenerator* g, int32_t structType, int32_t blockX, int32_t blockZ) {
    const auto pieces = structure_pieces_at(g, structType, blockX, blockZ);
    if (!pieces) return nullptr;
    size_t room = kFirstRoom;
    auto* buffer = static_cast<LootRecordBuffer*>(std::malloc(buffer_bytes(room)));
    if (!buffer) return nullptr;
    buffer->count = 0;
    size_t used = 0;
    for (const StructurePiece& p : *pieces) {
        const int32_t slots = p.chestCount < 4 ? p.chestCount : 4;
        for (int32_t j = 0; j < slots; j++) {
            if (!p.lootTable[j]) continue;
            LootRoll roll;
            const LootTable* table = nullptr;
            if (!roll_loot_table(p.lootTable[j], g->version, p.lootSeed[j], &roll, &table) || !table) continue;
            const int32_t shift = chest_x_shift(p, j);
            for (int32_t s = 0; s < roll.stackCount; s++) {
                if (used == room) {
                    auto* bigger = static_cast<LootRecordBuffer*>(std::realloc(buffer, buffer_bytes(room * 2)));
                    if (!bigger) {
                        bridgeFree(buffer);
                        return nullptr;
                    }
                    buffer = bigger;
                    room *= 2;
                }
                buffer->records()[used++] = to_record(*table, roll.stacks[s], p.chestPos[j].x + shift, p.chestPos[j].z);
            }
        }
    }
    buffer->count = int32_t(used);
    return buffer;
}

}  // namespace

LootRecordBuffer* bridgeStructureLoot(int32_t slot, int32_t structType, int32_t blockX, int32_t blockZ) {
    if (uint32_t(slot) > 4u) return nullptr;
    const BiomeGenerator* g = bridgeSlotGenerator(slot);
    if (!g) return nullptr;
    return loot_records(g, structType, blockX, blockZ);
}

const char* bridgeItemName(int32_t itemId, int32_t version) {
    return global_id2item_name(itemId, version);
}

const char* bridgePotionName(int32_t effectId, int32_t duration) { return potion_name_for_effect(effectId, duration); }

const char* bridgeEnchantmentName(int32_t enchantmentId) {
    if (enchantmentId < 1 || enchantmentId >= kEnchantmentCount) return nullptr;
    return enchantment_id2name(enchantmentId);
}

std::vector<LootItem> name_loot_records(const LootRecordBuffer& buffer, int32_t mcVersion) {
    std::vector<LootItem> out;
    const int32_t n = buffer.count < 0 ? 0 : buffer.count;
    out.reserve(size_t(n));
    for (int32_t i = 0; i < n; i++) {
        const LootItemRecord& r = buffer.records()[i];
        LootItem item;
        item.chest_x = r.chestX;
        item.chest_z = r.chestZ;
        const char* name = bridgeItemName(r.itemId, mcVersion);
        item.item = name ? sanitize_utf8(name) : "item_" + std::to_string(r.itemId);
        item.count = r.count;
        if (r.effectId >= 0) {
            if (const char* potion = bridgePotionName(r.effectId, r.effectDuration)) item.potion = potion;
        }
        const int32_t enchantments =
            r.enchantmentCount < 0 ? 0 : r.enchantmentCount > kLootRecordEnchantments ? kLootRecordEnchantments
                                                                                        : r.enchantmentCount;
        for (int32_t k = 0; k < enchantments; k++) {
            const char* e = bridgeEnchantmentName(r.enchantments[2 * k]);
            if (e) item.enchantments.push_back({e, r.enchantments[2 * k + 1]});
        }
        out.push_back(std::move(item));
    }
    return out;
}

std::optional<std::vector<LootItem>> structure_loot_of(const SharedGenerator& g, int32_t structType, int32_t posX,
                                                       int32_t posZ) {
    LootRecordBuffer* buffer = loot_records(&g.generator(), structType, posX, posZ);
    if (!buffer) return std::nullopt;
    std::vector<LootItem> items;
    try {
        items = name_loot_records(*buffer, g.key().mcVersion);
    } catch (...) {
        bridgeFree(buffer);
        throw;
    }
    bridgeFree(buffer);
    return items;
}

std::vector<LootItem> structure_loot_job(int32_t slot, const GeneratorKey& key, int32_t structType, int32_t posX,
                                         int32_t posZ) {
    // The slot's generator is only borrowed: the lock guards the look-up, not the rolls.
    const GeneratorRef g = slot_generator(slot, key);
    if (!g) return {};
    return structure_loot_of(*g, structType, posX, posZ).value_or(std::vector<LootItem>{});
}

std::vector<LootItem> compute_structure_loot(int32_t slot, const GeneratorKey& key, int32_t structType,
                                             int32_t posX, int32_t posZ) {
    try {
        return structure_loot_job(slot, key, structType, posX, posZ);
    } catch (...) {
        return {};
    }
}

Json structure_loot_json(const std::vector<LootItem>& items) {
    Json out = Json::array();
    for (const LootItem& it : items) {
        Json o = Json::object();
        o["chest_x"] = it.chest_x;
        o["chest_z"] = it.chest_z;
        o["item"] = it.item;
        o["count"] = it.count;
        if (it.potion) o["potion"] = *it.potion;
        Json e = Json::array();
        for (const LootEnchantment& en : it.enchantments) {
            Json one = Json::object();
            one["name"] = en.name;
            one["level"] = en.level;
            e.push_back(std::move(one));
        }
        o["enchantments"] = std::move(e);
        out.push_back(std::move(o));
    }
    return out;
}

}  // namespace qm
