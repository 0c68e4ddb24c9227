// The enchanting loot functions: enchant randomly (one enchantment chosen
// uniformly from a candidate list, at a random level) and enchant with levels
// (the enchanting table's weighted selection at a drawn experience level,
// further picks while a halving chance holds, conflicting enchantments
// removed), with the version lists of enchantments, the item kinds they apply
// to and the enchantability of items.
// Builders precompute candidate lists and one option table per modified level
// into the LootFunction; applying only draws and reads them.
// Bounds: a stack takes at most 16 enchantments; a modified level outside the
// precomputed tables is clamped into their range.
// Thread-safety: builders touch only the function passed in; the conflict
// matrix is constant data; applying reads the function and writes only the
// stack and the random source passed in.
#pragma once

#include <cstdint>
#include <vector>

#include "zadidiva/loot/loot_table.h"

// 1 when the enchantment may go on an item of that kind; flag 0 asks the
// enchanting table's (primary) kinds, flag 1 random enchanting's (supported)
// kinds. A book takes every enchantment.
int32_t enchant_applies_to_kind(int32_t id, int32_t kind, int32_t flag);
// 1 when the modified level lies in the range at which the level is offered.
int32_t enchant_level_fits(int32_t id, int32_t level, int32_t modifiedLevel);
// 1 when the two enchantments cannot be on one item (an id conflicts with itself).
int32_t enchantments_conflict(int32_t a, int32_t b);
int32_t item_enchantability(const char* itemName);

// The ordered enchantment list of a version (34, 37, 39 or 40 ids).
std::vector<int32_t> enchantment_version_list(int32_t version);
// The non-treasure list of a version (35 ids before 32, 36 from 32).
std::vector<int32_t> enchantment_non_treasure_list(int32_t version);
// The non-treasure list and then the random-loot extras (curse_of_binding,
// curse_of_vanishing, frost_walker, mending), each kept when it applies to
// the kind under the flag.
std::vector<int32_t> collect_random_loot_enchantments(int32_t kind, int32_t version, int32_t flag);
// The options at one modified level: each candidate at its highest level
// offered there, in candidate order.
EnchantLevelTable build_enchant_level_table(int32_t modifiedLevel, const std::vector<int32_t>& candidates);

void init_enchant_randomly_single(LootFunction* f, int32_t enchantmentId);
void init_enchant_randomly_list(LootFunction* f, const int32_t* ids, int32_t count);
void init_enchant_randomly_all(LootFunction* f, int32_t version, int32_t kind, int32_t allowTreasure);
// Enchant randomly over the whole list of the newest versions (from 1.21.11:
// 40 ids in list order, each up to its maximum level), for any item kind and
// treasure included. Only the developer table printers use it.
void init_enchant_randomly_every(LootFunction* f);
// tag: "#minecraft:on_random_loot", "minecraft:non_treasure",
// "minecraft:in_enchanting_table" (one leading '#' optional); others and null
// fall back to init_enchant_randomly_all.
void init_enchant_randomly_tag(LootFunction* f, int32_t version, int32_t kind, const char* tag,
                               int32_t allowTreasure);
void init_enchant_with_levels(LootFunction* f, int32_t version, const char* itemName, int32_t kind,
                              int32_t minLevel, int32_t maxLevel, int32_t allowTreasure);
void init_enchant_with_levels_tag(LootFunction* f, int32_t version, const char* itemName, int32_t kind,
                                  int32_t minLevel, int32_t maxLevel, const char* tag, int32_t allowTreasure);

void apply_enchant_randomly(const LootFunction& f, VersionedRandom* random, LootStack* stack);
void apply_enchant_single(const LootFunction& f, VersionedRandom* random, LootStack* stack);
void apply_enchant_with_levels(const LootFunction& f, VersionedRandom* random, LootStack* stack);
