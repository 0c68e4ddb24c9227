// Entities of either edition as GameEntity marker records: which entities become markers, the
// kind rules that fill the optional fields, the small field readers behind them, and the
// records' JSON. Pure functions over a decoded tree; the one report is the "entity Pos" format
// warning for an entity without a position list.
// Safe to call from any thread (the warning goes through format_guard's own lock).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "markers/records.h"
#include "world/nbt.h"

namespace qm {

std::optional<GameEntity> parse_game_entity(const NbtValue& entity);

// ---- field readers ----

std::optional<float> read_health(const NbtValue& entity);
std::optional<EntityItem> read_entity_item(const NbtValue* value);
std::optional<EntityItem> read_trade_item(const NbtValue& compound);
std::vector<EntityItem> read_entity_item_list(std::span<const NbtValue> elements);
std::optional<std::string> enchantment_summary(const NbtValue& item);
std::string equipment_item_id(const NbtValue& entity, std::string_view legacy_key, std::string_view slot_key);
std::vector<EntityItem> read_hand_items(const NbtValue& entity);
std::vector<EntityTrade> read_trades(std::span<const NbtValue> elements);
std::optional<double> read_attribute_base(const NbtValue& entity, std::span<const std::string_view> names);
std::optional<double> default_mount_speed(std::string_view type);
std::string horse_variant_name(std::uint16_t variant);
std::string tropical_fish_variant_name(std::int32_t variant);

// ---- JSON ----

Json entity_item_json(const EntityItem& item);
Json game_entity_json(const GameEntity& e);
Json game_entities_json(const std::vector<GameEntity>& list);
void write_entity_items_field(Json& object, const char* key, const std::optional<std::vector<EntityItem>>& items);
// A float of the given width as the JSON number of its shortest decimal form; null when not finite.
Json float_json(float value);
Json double_json(double value);

}  // namespace qm
