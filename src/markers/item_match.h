// The item search's query and its matching: `FindQuery` as the find command receives it (bound
// from its JSON object or five-element array form), its preparation into an `ItemMatcher`, and
// the test of one item stack and of every stack nested inside it. The matcher owns its hits;
// the caller fills a `HitContext` for each holder (block entity, entity, player inventory) and
// hands the holder's item values in. One matcher belongs to one search on one thread; the free
// functions here have no shared state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/json.h"
#include "common/result.h"
#include "markers/records.h"
#include "world/nbt.h"

namespace qm {

inline constexpr std::uint64_t kFindDefaultLimit = 2000;
inline constexpr std::uint64_t kFindMaxLimit = 20000;
// The hits of one search hold at most this many bytes of JSON (estimated); a search that
// would pass it stops as one past its limit does, with the answer marked truncated.
inline constexpr std::size_t kFindHitsBudget = std::size_t{24} << 20;

struct EnchantRequirement {
    std::string id;
    std::int32_t min_level = 0;
    bool operator==(const EnchantRequirement&) const = default;
};

struct FindQuery {
    std::optional<std::string> item;
    std::optional<std::string> name;
    std::vector<EnchantRequirement> enchantments;
    bool only_enchanted = false;
    std::optional<std::uint64_t> limit;
    bool operator==(const FindQuery&) const = default;
};

// Binds the "query" argument: an object keyed "item", "name", "enchantments", "onlyEnchanted",
// "limit" (other keys ignored), or an array of exactly these five in this order. The error is
// the detail text the command puts after its argument error prefix ("missing field `...`",
// "duplicate field `...`", "invalid type: ...", "invalid value: ...", "invalid length ...").
Result<FindQuery> bind_find_query(const nlohmann::json& value);

struct BlockPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t z = 0;
    bool operator==(const BlockPosition&) const = default;
};

// Where the stacks under test lie: one holder of the world.
struct HitContext {
    std::string place;   // "block", "entity", "dropped", "frame", "player", "ender_chest"
    std::string holder;  // an id without namespace, or "inventory" / "ender_chest"
    std::optional<std::string> dimension;
    std::optional<std::string> owner;  // a player's name, else the player's uuid
    std::optional<BlockPosition> position;
    std::optional<std::uint64_t> as_of;  // seconds since 1970 (player files: the file's time)
};

struct ItemHit {
    std::optional<std::uint64_t> as_of;
    std::string id;
    std::vector<EnchantmentLevel> enchantments;
    std::string place;
    std::string holder;
    std::vector<std::string> path;  // ids of the enclosing stacks, outermost first
    std::optional<std::string> custom_name;
    std::optional<std::string> dimension;
    std::optional<std::string> owner;
    std::optional<BlockPosition> position;
    std::int32_t count = 0;
    bool operator==(const ItemHit&) const = default;
};

struct ItemMatcher {
    std::vector<EnchantRequirement> requirements;  // ids without namespace
    std::optional<std::string> item_id;            // without namespace
    std::optional<std::string> needle;             // trimmed, lower-cased, never empty
    bool only_enchanted = false;
    std::uint64_t limit = kFindDefaultLimit;       // 1 ..= kFindMaxLimit
    std::vector<ItemHit> hits;
    std::size_t hit_bytes = 0;  // estimated JSON of `hits`, at most kFindHitsBudget
    bool truncated = false;  // a match was found while `hits` already held `limit` (or the budget)
};

inline constexpr const char* kEmptyQueryText = "Choose an item, an enchantment or a name to search for";

// The matcher of a query, or kEmptyQueryText when the query names nothing to look for.
Result<ItemMatcher> build_item_matcher(const FindQuery& query);

// Full Unicode lower-casing of UTF-8 text (invalid bytes become U+FFFD).
std::string lower_case(std::string_view text);

// Reads a Compound value as a top-level stack and tests it; other values do nothing.
void match_item_value(ItemMatcher& matcher, const NbtValue& value, const HitContext& context);
// Each element of the List under `key` of `compound`; another tag or no key does nothing.
void match_item_list(ItemMatcher& matcher, const NbtValue& compound, std::string_view key,
                     const HitContext& context);
// The value under `key` of `compound`, whatever its tag.
void match_item_at(ItemMatcher& matcher, const NbtValue& compound, std::string_view key, const HitContext& context);
// Tests the stack, then its contents (a container is opened even when it does not match).
// `path` holds the ids around the stack; it is restored before returning.
void match_item_stack(ItemMatcher& matcher, const ItemStack& stack, const HitContext& context,
                      std::vector<std::string>& path);

// About the bytes of the hit's JSON (never less).
std::size_t item_hit_json_bytes(const ItemHit& hit);

// {"id", "count", "enchantments"?, "customName"?, "place", "holder", "dimension"?, "x"?, "y"?,
// "z"?, "owner"?, "path"?, "asOf"?}
Json item_hit_json(const ItemHit& hit);

}  // namespace qm
