// Item stacks of both Java item layouts (the older "Count" + "tag" and the newer "count" +
// "components"), with the typed getters, the text-component flattening and the renaming of
// older worlds' ids that every marker reader shares. All readers are pure functions over a decoded tree the caller owns; they never
// fail and bound the work on nested items (4 levels, 1024 nested entries per item).
// Safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/names.h"
#include "markers/records.h"
#include "world/nbt.h"

namespace qm {

inline constexpr std::uint64_t kItemMaxDepth = 4;
inline constexpr std::size_t kItemMaxNested = 1024;
// Nesting beyond this in a text component (NBT or JSON) adds nothing to the flattened text.
inline constexpr int kTextComponentMaxDepth = 128;

// ---- typed getters over a Compound (a value that is not a Compound holds no key) ----

// The String child under key, else the empty text.
std::string nbt_get_string(const NbtValue& compound, std::string_view key);
// A Byte, Short or Int child as signed 32-bit, else none.
std::optional<std::int32_t> nbt_get_int(const NbtValue& compound, std::string_view key);
// The elements of a List child; nothing for a missing key or another tag.
std::span<const NbtValue> nbt_get_list(const NbtValue& compound, std::string_view key);
// True only for a Byte child that is not 0.
bool nbt_get_flag(const NbtValue& compound, std::string_view key);
// Whether the value is a Compound with at least one key.
bool nbt_is_nonempty_compound(const NbtValue* value);

// "components" / "tag" child when it is a Compound, else null.
const NbtValue* item_components(const NbtValue& item);
const NbtValue* item_tag(const NbtValue& item);

// ---- text components ----

// Unicode White_Space.
bool is_unicode_space(char32_t c);
// The word with its first character in upper case (the full mapping: "ß" becomes "SS") and
// the rest as it stands. Covers Latin, Greek and Cyrillic letters; others stay unchanged.
std::string upper_first(std::string_view word);

// A stored text component (String holding JSON or plain text, List, Compound) as plain text.
std::string text_component_to_plain(const NbtValue& value);
// A parsed JSON text component as plain text.
std::string json_value_to_plain(const Json& value);
// Whether the text's JSON brackets nest at most `limit` levels (brackets inside strings do not count).
bool json_nesting_within(std::string_view text, int limit);

// ---- items ----

// ---- ids of older worlds ----

// The item's id without "minecraft:" by today's name: a numeric id (worlds before 1.8) and a
// name stored beside a "Damage" value (worlds before 1.13) are renamed; empty when it has none.
// A Bedrock item (one that names itself by "Name", not "id") is named by bedrock_item_id.
std::string read_item_id(const NbtValue& item);
// A Bedrock item's id from its stored name without "minecraft:" and its data value ("Damage"):
// where the data value makes another item (dye 16 is black_dye, wool 14 red_wool, prismarine 1
// dark_prismarine) that item's name, else the name as stored. The old Java numbering of the
// same names is never used: it differs (Java's prismarine 1 is prismarine_bricks).
std::string bedrock_item_id(std::string_view name, std::int32_t aux);
// Today's id of an entity id without "minecraft:" as stored (worlds before 1.11 store
// "EntityHorse", "PigZombie" ...); `entity` is the entity's compound, when there is one, for
// the kind some old ids stored apart (a horse's "Type", a skeleton's "SkeletonType" ...).
std::string modern_entity_id(std::string id, const NbtValue* entity);

std::optional<ItemStack> read_item_stack(const NbtValue& item, std::int32_t default_slot, std::uint64_t depth);
std::vector<EnchantmentLevel> read_enchantments(const NbtValue& item);
std::optional<std::string> read_custom_name(const NbtValue& item);
// Appends the item compounds of `list` (an element's "item" Compound in its place when it has
// one) while `into` holds fewer than kItemMaxNested entries.
void collect_nested_items(std::span<const NbtValue> list, std::vector<const NbtValue*>& into);

// ---- JSON ----

Json item_stack_json(const ItemStack& item);
Json item_stacks_json(const std::vector<ItemStack>& items);
Json enchantments_json(const std::vector<EnchantmentLevel>& list);
// Writes the field into `object` when the list is present (null when absent).
void write_item_stacks_json(Json& object, const char* key, const std::optional<std::vector<ItemStack>>& items);

}  // namespace qm
