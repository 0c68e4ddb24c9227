// Loot tables written in the game's JSON data format, loaded into the loot
// engine's model (loot_table.h) so that they roll like the compiled-in ones.
// A table's "minecraft:loot_table" entries name other tables; the parse keeps
// those names, in order of first appearance, and the caller hands each named
// table's text to resolve_loot_subtable in that order, which merges it in.
//   parse_loot_table_json(text, &t, version);        // or load_loot_table_file
//   while (unresolved_loot_subtables(t) > 0)
//       resolve_loot_subtable(&t, next_unresolved_loot_subtable(t), textOfIt);
//   set_loot_seed(t.table, &roll, seed); generate_loot(t.table, &roll);
// Tables are read with cJSON; member names match regardless of letter case.
// Ownership: a JsonLootTable is a plain value owned by the caller; nothing is
// kept by this module. Text and file streams stay the caller's.
// Thread-safety: the functions touch only the records passed in; parses on
// different threads may run at once (the JSON reader is serialised inside).
// Errors: every call answers 0 or -1 and never ends the process. Text that is
// not JSON fails quietly; a table that cannot be built writes one message
// "../zadidiva/loot/loot_table_parser:LINE - TEXT" (some followed by plain
// lines) to standard error and leaves the record empty. Refused are: members
// of the wrong JSON type, negative weights, pools without entries, more than
// 8 referenced tables, conditions other than random chance, unknown potions,
// mob effects or fixed enchantments, and ranges so wide that rolling them
// would overflow (see the limits below).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "zadidiva/loot/loot_table.h"

// At most this many distinct tables may be referenced by one table.
constexpr int32_t kMaxJsonSubtables = 8;
// Limits that keep hostile tables from exhausting memory: the summed weight
// of one pool's entries (one ticket per unit) and the highest enchanting level.
constexpr int32_t kMaxJsonPoolWeight = 1 << 20;
constexpr int32_t kMaxJsonEnchantLevel = 1000;

struct JsonLootTable {
    LootTable table;
    // The referenced tables by first appearance: entry item -2 - j rolls the
    // pools of name j once it is resolved (table.subtables[j]).
    std::vector<std::string> subtableNames;
};

// Parses a NUL-terminated JSON loot table for the given version. Answers 0,
// or -1 with out emptied.
int32_t parse_loot_table_json(const char* text, JsonLootTable* out, int32_t version);
// Reads the whole stream from its start and parses it. -1 with "Failed to
// read loot table file." for a null or unreadable stream.
int32_t load_loot_table_file(std::FILE* file, JsonLootTable* out, int32_t version);

// How many referenced tables still wait to be resolved, and the name of the
// next one (null when none).
int32_t unresolved_loot_subtables(const JsonLootTable& table);
const char* next_unresolved_loot_subtable(const JsonLootTable& table);

// Parses text as the referenced table called name (the next one in order)
// with the parent's version and merges it into the parent. A subtable may not
// reference tables of its own. Answers 0, or -1 with the parent unchanged.
int32_t resolve_loot_subtable(JsonLootTable* table, const char* name, const char* text);
int32_t resolve_loot_subtable_file(JsonLootTable* table, const char* name, std::FILE* file);

// Releases everything the table holds and leaves it empty.
void free_loot_table(JsonLootTable* table);
// Releases what one function holds and leaves it a no-op.
void free_loot_function(LootFunction* function);
