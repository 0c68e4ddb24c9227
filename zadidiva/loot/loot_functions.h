// Builders of the loot functions that shape a new stack without enchanting:
// set count, set potion, set stew effect, set enchantments, skip draws and
// the no-op. Each fills a LootFunction once, when a table is built; applying
// is apply_loot_function (loot_table.h). The enchanting kinds are built by
// enchanting.h.
// Ownership: builders copy what they are given into the LootFunction, which
// owns it.
// Thread-safety: builders touch only the function passed in.
#pragma once

#include <cstdint>

#include "zadidiva/loot/loot_table.h"

// Constant count when min == max (no draw), else uniform (one draw).
void init_set_count_function(LootFunction* f, int32_t min, int32_t max);
// Copies the potion row; a potion with exactly one effect sets the stack's
// effect and duration, others leave them unset.
void init_set_potion(LootFunction* f, const PotionRow* potion);
// Choices of (mob effect, minimum and maximum seconds); two draws per stack.
void init_set_stew_effect(LootFunction* f, int32_t count, const StewEffectChoice* choices);
// Appends the (id, level) pairs behind a stack's enchantments, up to 16 in all.
void init_set_enchantments(LootFunction* f, const int32_t* ids, const int32_t* levels, int32_t count);
// Advances the random source by one generator step.
void init_skip_one_function(LootFunction* f);
// Advances the random source by n generator steps at once.
void init_skip_draws_function(LootFunction* f, int32_t n);
void init_noop_function(LootFunction* f);

// A stew choice for a mob effect row.
StewEffectChoice stew_choice(const MobEffectRow* effect, int32_t minSeconds, int32_t maxSeconds);
