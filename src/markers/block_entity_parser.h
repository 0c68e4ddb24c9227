// Block entities of a chunk's NBT tree as BlockEntity marker records: which list is read, the
// kind rules that fill the optional fields, the decoders behind them (sign lines, banner
// layers, beacon effects, loot tiers), and the records' JSON. Pure functions: nothing is
// reported, nothing fails, what does not fit the expected shape is passed over.
// Safe to call from any thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "markers/records.h"
#include "world/nbt.h"

namespace qm {

// Every block entity of a chunk root ("block_entities" / "TileEntities", at the top or below
// "Level"), in stored order.
std::vector<BlockEntity> parse_block_entities(const NbtValue& chunk);
// One block-entity compound; none when it is not a Compound or its id is empty.
std::optional<BlockEntity> parse_block_entity(const NbtValue& entry);
// The item list "Items" of a container compound.
std::vector<ItemStack> read_container_items(const NbtValue& compound);
std::vector<std::string> read_sherds(const NbtValue& compound);

// ---- decoders and tables ----

// One stored sign line as plain text; the empty text means no line.
std::string flatten_sign_message(std::string_view message);
std::optional<std::vector<BannerPattern>> read_banner_patterns(const NbtValue& banner);
std::string banner_pattern_name(std::string_view code);
// The sixteen dye colours by their stored index.
inline constexpr std::array<const char*, 16> kDyeColorNames = {
    "white", "orange", "magenta", "light_blue", "yellow", "lime", "pink", "gray",
    "light_gray", "cyan", "purple", "blue", "brown", "green", "red", "black"};
std::string dye_color_name(std::optional<int32_t> index);
std::optional<std::string> beacon_effect_name(const NbtValue& effect);
// "S", "A", "B" or "C".
std::string loot_tier(std::string_view loot_table);

// ---- JSON ----

Json block_entity_json(const BlockEntity& be);
Json block_entities_json(const std::vector<BlockEntity>& list);
void write_string_list_field(Json& object, const char* key, const std::optional<std::vector<std::string>>& list);
void write_block_triple_field(Json& object, const char* key, const std::optional<BlockPos>& pos);

}  // namespace qm
