/*
 * Builds a loot table model from cJSON trees and merges referenced tables into it afterwards.
 * parse_loot_table_json parses the text under a lock. buildTable then walks the pools twice: first
 * to collect item names and ids, then to build rolls, conditions, weighted entries and functions,
 * dispatching each function by name to an init_* builder. Any problem is thrown as a Refusal,
 * which unwinds through the owning JsonTree and becomes one stderr message and -1 with the output
 * reset. Referenced tables are kept as names and resolved one at a time, in order of first
 * appearance.
 */
#include "json_loot_parser.h"

#include <cJSON.h>

#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "zadidiva/loot/effect_registry.h"
#include "zadidiva/loot/enchanting.h"
#include "zadidiva/loot/item_registry.h"
#include "zadidiva/loot/loot_functions.h"

namespace {

constexpr const char* kSourcePath = "../zadidiva/loot/loot_table_parser";

// Line numbers that the messages carry, one per place a table can be refused.
enum MessageLine : int {
    kLineNotObject = 300,
    kLineMemberType = 320,
    kLinePoolWithoutEntries = 340,
    kLineCondition = 380,
    kLineWeight = 410,
    kLineRange = 430,
    kLineSubtableCount = 450,
    kLineUnknownName = 520,
    kLineMemory = 700,
    kLineReadFile = 732,
    kLineNothingUnresolved = 881,
    kLineSubtableParse = 888,
    kLineNestedSubtable = 895,
    kLineSubtableOrder = 905,
    kLineMergeItems = 917,
    kLineMergePools = 925,
    kLineReadSubtableFile = 959,
};

// Adds its own newline and flushes straight away, so a message is not held in the stream buffer.
void reportAt(int line, const std::string& text) {
    std::fprintf(stderr, "%s:%d - %s\n", kSourcePath, line, text.c_str());
    std::fflush(stderr);
}

void reportPlain(const std::string& text) {
    std::fputs(text.c_str(), stderr);
    std::fflush(stderr);
}

// Why a table was refused; thrown inside this file only and turned into the
// message and the -1 of the public call.
struct Refusal {
    int line;  // 0: text is a plain message of its own
    std::string text;
};

// Throws instead of returning, so each builder stops at the first problem. Only
// parse_loot_table_json catches it, which lets the helpers here be called without checking
// results.
[[noreturn]] void refuse(int line, std::string text) { throw Refusal{line, std::move(text)}; }

// Example: wrongType("rolls", "a number or an object") reports `Loot table member "rolls" must be
// a number or an object.` at kLineMemberType.
[[noreturn]] void wrongType(const char* member, const char* wanted) {
    refuse(kLineMemberType, std::string("Loot table member \"") + member + "\" must be " + wanted + ".");
}

// Frees the whole tree when its JsonTree is destroyed, including when a Refusal unwinds out of
// buildTable.
struct JsonDeleter {
    void operator()(cJSON* j) const { cJSON_Delete(j); }
};
using JsonTree = std::unique_ptr<cJSON, JsonDeleter>;

// cJSON records the position of its last error in a global, so parses are
// serialised.
JsonTree parseJson(const char* text) {
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    return JsonTree(cJSON_Parse(text));
}

// cJSON_GetObjectItem matches names regardless of letter case and answers null for a missing
// member. The type checks below then report that null as the wrong type.
const cJSON* member(const cJSON* object, const char* name) { return cJSON_GetObjectItem(object, name); }

const char* stringOf(const cJSON* j, const char* name) {
    if (!cJSON_IsString(j) || j->valuestring == nullptr) wrongType(name, "a string");
    return j->valuestring;
}

const char* requiredString(const cJSON* object, const char* name) { return stringOf(member(object, name), name); }

// Answers cJSON's integer copy of the number, so a fractional value such as 2.7 is read as 2.
int32_t numberOf(const cJSON* j, const char* name) {
    if (!cJSON_IsNumber(j)) wrongType(name, "a number");
    return j->valueint;
}

int32_t requiredNumber(const cJSON* object, const char* name) { return numberOf(member(object, name), name); }

const cJSON* objectOf(const cJSON* j, const char* name) {
    if (!cJSON_IsObject(j)) wrongType(name, "an object");
    return j;
}

const cJSON* arrayOf(const cJSON* j, const char* name) {
    if (!cJSON_IsArray(j)) wrongType(name, "an array");
    return j;
}

struct Range {
    int32_t min;
    int32_t max;
};

// The "min" and "max" of a range object.
Range rangeOf(const cJSON* j, const char* name) {
    // Both ends are required. A missing min or max is refused as the wrong type; min above max is
    // not refused here.
    objectOf(j, name);
    return Range{requiredNumber(j, "min"), requiredNumber(j, "max")};
}

// A range whose width max - min + 1 does not fit in 32 bits cannot be drawn.
void checkSpan(Range r, const char* what) {
    // Computed in 64 bits so the subtraction cannot overflow. Example: min -5, max 10 gives 16;
    // min INT32_MIN, max 0 gives 2147483649 and is refused; max one below min gives 0 and passes.
    const int64_t span = int64_t(r.max) - int64_t(r.min) + 1;
    if (span > INT32_MAX || span < INT32_MIN) {
        refuse(kLineRange, std::string("The range of ") + what + " is too wide.");
    }
}

// The functions of an entry: "functions", else "modifier"; an object stands
// for a list of that one function. Null when the entry has none.
const cJSON* functionsMember(const cJSON* entry, const char** name) {
    *name = "functions";
    const cJSON* f = member(entry, "functions");
    // "modifier" is read only when "functions" is absent, and *name follows the member actually
    // read so messages name it.
    if (f == nullptr) {
        *name = "modifier";
        f = member(entry, "modifier");
    }
    return f;
}

// An object counts as one function, an array of three as three and an absent member as none; any
// other type is refused.
int32_t functionCountOf(const cJSON* functions, const char* name) {
    if (functions == nullptr) return 0;
    if (cJSON_IsObject(functions)) return 1;
    if (cJSON_IsArray(functions)) return cJSON_GetArraySize(functions);
    wrongType(name, "an object or an array");
}

const cJSON* functionAt(const cJSON* functions, int32_t k) {
    return cJSON_IsObject(functions) ? functions : cJSON_GetArrayItem(functions, k);
}

int32_t enchantmentIdOf(const cJSON* j, const char* name) { return get_enchantment_from_name(stringOf(j, name)); }

// Levels default to 0..0 when absent, and a number means that one level; both ends must lie within
// ±kMaxJsonEnchantLevel. Only an options string starting with '#' selects the tag builder; any
// other options value is ignored.
void buildEnchantWithLevels(const cJSON* fn, int32_t version, const std::string& item, LootFunction* out) {
    const int32_t kind = get_item_kind_from_name(item.c_str());
    Range levels{0, 0};
    const cJSON* l = member(fn, "levels");
    if (cJSON_IsNumber(l)) {
        levels = Range{l->valueint, l->valueint};
    } else if (l != nullptr) {
        if (!cJSON_IsObject(l)) wrongType("levels", "a number or an object");
        levels = rangeOf(l, "levels");
    }
    if (levels.min < -kMaxJsonEnchantLevel || levels.min > kMaxJsonEnchantLevel ||
        levels.max < -kMaxJsonEnchantLevel || levels.max > kMaxJsonEnchantLevel) {
        refuse(kLineRange, "Enchanting levels must lie between -" + std::to_string(kMaxJsonEnchantLevel) + " and " +
                               std::to_string(kMaxJsonEnchantLevel) + ".");
    }
    const cJSON* treasure = member(fn, "treasure");
    // Treasure is allowed when the member is absent or true; false or any non-boolean value
    // disallows it.
    const int32_t allowTreasure = treasure == nullptr || cJSON_IsTrue(treasure) ? 1 : 0;
    const cJSON* options = member(fn, "options");
    if (cJSON_IsString(options) && options->valuestring != nullptr && options->valuestring[0] == '#') {
        init_enchant_with_levels_tag(out, version, item.c_str(), kind, levels.min, levels.max, options->valuestring,
                                     allowTreasure);
    } else {
        init_enchant_with_levels(out, version, item.c_str(), kind, levels.min, levels.max, allowTreasure);
    }
}

void buildEnchantRandomly(const cJSON* fn, int32_t version, const std::string& item, LootFunction* out) {
    const int32_t kind = get_item_kind_from_name(item.c_str());
    // Unlike enchant_with_levels, an absent treasure member disallows treasure here.
    const int32_t allowTreasure = cJSON_IsTrue(member(fn, "treasure")) ? 1 : 0;
    const char* optionName = "options";
    const cJSON* options = member(fn, "options");
    // "enchantments" is consulted only when "options" is absent.
    if (options == nullptr) {
        optionName = "enchantments";
        options = member(fn, "enchantments");
    }
    if (options == nullptr) {
        // With no list, versions up to 30 use init_enchant_randomly_all and later versions the
        // "#minecraft:in_enchanting_table" tag.
        if (version <= 30) {
            init_enchant_randomly_all(out, version, kind, allowTreasure);
        } else {
            init_enchant_randomly_tag(out, version, kind, "#minecraft:in_enchanting_table", allowTreasure);
        }
        return;
    }
    if (cJSON_IsString(options)) {
        const char* text = stringOf(options, optionName);
        if (text[0] == '#') {
            init_enchant_randomly_tag(out, version, kind, text, allowTreasure);
            return;
        }
        const int32_t id = get_enchantment_from_name(text);
        // Id 0, which buildSetEnchantments treats as an unknown name, falls back here to the same
        // builder as an absent list instead of refusing the table.
        if (id == 0) {
            init_enchant_randomly_all(out, version, kind, allowTreasure);
        } else {
            init_enchant_randomly_single(out, id);
        }
        return;
    }
    arrayOf(options, optionName);
    const int32_t n = cJSON_GetArraySize(options);
    // A one-element array takes the single-enchantment builder; empty and longer arrays go to the
    // list builder with n ids.
    if (n == 1) {
        init_enchant_randomly_single(out, enchantmentIdOf(cJSON_GetArrayItem(options, 0), optionName));
        return;
    }
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < n; ++i) ids.push_back(enchantmentIdOf(cJSON_GetArrayItem(options, i), optionName));
    init_enchant_randomly_list(out, ids.data(), n);
}

// Fixed enchantments: an object of enchantment name -> level.
void buildSetEnchantments(const cJSON* fn, LootFunction* out) {
    // Ids and levels are passed on in the object's member order, and an empty object yields zero
    // enchantments. Each key must be a known enchantment and each value a number, or the whole
    // table is refused.
    const cJSON* list = objectOf(member(fn, "enchantments"), "enchantments");
    std::vector<int32_t> ids;
    std::vector<int32_t> levels;
    for (const cJSON* e = list->child; e != nullptr; e = e->next) {
        const int32_t id = get_enchantment_from_name(e->string);
        if (id == 0) {
            refuse(kLineUnknownName,
                   std::string("Unknown enchantment ") + (e->string ? e->string : "(none)") + " in set_enchantments.");
        }
        ids.push_back(id);
        levels.push_back(numberOf(e, "enchantments"));
    }
    init_set_enchantments(out, ids.data(), levels.data(), int32_t(ids.size()));
}

// Each element needs a known "type" and a "duration" object of type "minecraft:uniform" with min
// and max in seconds. The plain-text refusals carry their own newline for reportPlain.
void buildStewEffect(const cJSON* fn, LootFunction* out) {
    const cJSON* effects = member(fn, "effects");
    if (!cJSON_IsArray(effects)) refuse(0, "effects must be array\n");
    std::vector<StewEffectChoice> choices;
    for (const cJSON* e = effects->child; e != nullptr; e = e->next) {
        if (!cJSON_IsObject(e)) refuse(0, "effect entry must be object\n");
        const MobEffectRow* effect = get_mob_effect_from_name(requiredString(e, "type"));
        if (effect == nullptr) refuse(kLineUnknownName, "Unknown mob effect in set_stew_effect.");
        const cJSON* duration = member(e, "duration");
        if (!cJSON_IsObject(duration)) refuse(0, "duration entry must be object\n");
        const cJSON* type = member(duration, "type");
        const char* typeName = cJSON_IsString(type) && type->valuestring ? type->valuestring : "";
        if (std::strcmp(typeName, "minecraft:uniform") != 0) {
            refuse(0, std::string("unexpected duration type '") + typeName + "'\n");
        }
        const Range seconds = rangeOf(duration, "duration");
        // Durations are kept in ticks, 20 to the second.
        constexpr int32_t kLimit = INT32_MAX / 20;
        if (seconds.min < -kLimit || seconds.min > kLimit || seconds.max < -kLimit || seconds.max > kLimit) {
            refuse(kLineRange, "A stew effect duration is too long.");
        }
        checkSpan(seconds, "a stew effect duration");
        choices.push_back(stew_choice(effect, seconds.min, seconds.max));
    }
    init_set_stew_effect(out, int32_t(choices.size()), choices.data());
}

// The name comes from "function", or from "type" when "function" is not a string. Unlisted names
// get init_noop_function, so an unsupported function does not refuse the table.
void buildFunction(const cJSON* fn, int32_t version, const std::string& item, LootFunction* out) {
    objectOf(fn, "functions");
    const cJSON* nameMember = member(fn, "function");
    if (!cJSON_IsString(nameMember) || nameMember->valuestring == nullptr) nameMember = member(fn, "type");
    const std::string name = stringOf(nameMember, "function");
    if (name == "minecraft:set_count") {
        const cJSON* count = member(fn, "count");
        Range r;
        if (cJSON_IsNumber(count)) {
            r = Range{count->valueint, count->valueint};
        } else {
            if (!cJSON_IsObject(count)) wrongType("count", "a number or an object");
            r = rangeOf(count, "count");
            // Only an increasing range is span-checked; equal or reversed ends are passed on as
            // they are.
            if (r.max > r.min) checkSpan(r, "set_count");
        }
        init_set_count_function(out, r.min, r.max);
    } else if (name == "minecraft:enchant_with_levels") {
        buildEnchantWithLevels(fn, version, item, out);
    } else if (name == "minecraft:enchant_randomly") {
        buildEnchantRandomly(fn, version, item, out);
    } else if (name == "minecraft:set_enchantments") {
        buildSetEnchantments(fn, out);
    } else if (name == "minecraft:set_damage") {
        init_skip_one_function(out);
    } else if (name == "minecraft:set_stew_effect") {
        buildStewEffect(fn, out);
    } else if (name == "minecraft:set_potion") {
        const PotionRow* potion = get_potion_from_name(requiredString(fn, "id"));
        if (potion == nullptr) refuse(kLineUnknownName, "Unknown potion in set_potion.");
        init_set_potion(out, potion);
    } else if (name == "minecraft:set_ominous_bottle_amplifier") {
        init_skip_draws_function(out, 1);
    } else {
        init_noop_function(out);
    }
}

// Absent conditions leave the pool with none. Every listed condition must be random_chance, and
// its chance is narrowed to float. Any other condition prints a located message and then a plain
// "condition_string:" line naming it.
void buildConditions(const cJSON* pool, LootPool* out) {
    const cJSON* conditions = member(pool, "conditions");
    if (conditions == nullptr) return;
    arrayOf(conditions, "conditions");
    for (const cJSON* c = conditions->child; c != nullptr; c = c->next) {
        objectOf(c, "conditions");
        const char* name = requiredString(c, "condition");
        if (std::strcmp(name, "minecraft:random_chance") != 0) {
            reportAt(kLineCondition, "unsupported loot item condition");
            refuse(0, std::string("condition_string: ") + name + "\n");
        }
        const cJSON* chance = member(c, "chance");
        if (!cJSON_IsNumber(chance)) wrongType("chance", "a number");
        out->conditions.push_back(LootCondition{LC_RANDOM_CHANCE, float(chance->valuedouble)});
    }
}

// A number gives a constant roll count and an object a uniform range that must pass checkSpan. An
// absent rolls member is refused as the wrong type, so every pool needs one.
void buildRolls(const cJSON* pool, LootPool* out) {
    const cJSON* rolls = member(pool, "rolls");
    if (cJSON_IsNumber(rolls)) {
        out->rolls = LR_CONSTANT;
        out->rollsMin = out->rollsMax = rolls->valueint;
        return;
    }
    if (!cJSON_IsObject(rolls)) wrongType("rolls", "a number or an object");
    const Range r = rangeOf(rolls, "rolls");
    checkSpan(r, "rolls");
    out->rolls = LR_UNIFORM;
    out->rollsMin = r.min;
    out->rollsMax = r.max;
}

// Builds in two passes so that every item name is listed before any entry looks up its index.
JsonLootTable buildTable(const cJSON* root, int32_t version) {
    if (!cJSON_IsObject(root)) refuse(kLineNotObject, "A loot table must be a JSON object.");
    JsonLootTable out;
    LootTable& t = out.table;
    t.version = version;
    const cJSON* pools = member(root, "pools");
    if (pools != nullptr) arrayOf(pools, "pools");
    const int32_t poolCount = pools ? cJSON_GetArraySize(pools) : 0;

    // The item list: every named entry of every pool, in order, duplicates kept.
    for (const cJSON* p = pools ? pools->child : nullptr; p != nullptr; p = p->next) {
        // Each pool must be an object with a non-empty entries array. This is what lets the second
        // pass read member(p, "entries")->child unchecked.
        objectOf(p, "pools");
        const cJSON* entries = member(p, "entries");
        if (entries == nullptr || cJSON_GetArraySize(arrayOf(entries, "entries")) == 0) {
            refuse(kLinePoolWithoutEntries, "A loot pool must have entries.");
        }
        for (const cJSON* e = entries->child; e != nullptr; e = e->next) {
            objectOf(e, "entries");
            const cJSON* name = member(e, "name");
            if (name == nullptr) continue;
            t.itemNames.emplace_back(stringOf(name, "name"));
            // An unknown name gets global id -1 and an item_name2global_id report, but it is kept
            // and does not refuse the table.
            t.globalIds.push_back(item_name2global_id(t.itemNames.back().c_str()));
        }
    }

    t.pools.reserve(size_t(poolCount));
    for (const cJSON* p = pools ? pools->child : nullptr; p != nullptr; p = p->next) {
        LootPool pool;
        buildRolls(p, &pool);
        buildConditions(p, &pool);
        // Summed in 64 bits and checked after each entry, so the refusal comes at the first entry
        // past kMaxJsonPoolWeight. Example: weights 1048576 then 1 fail on the second entry; zero
        // weights are allowed.
        int64_t totalWeight = 0;
        for (const cJSON* e = member(p, "entries")->child; e != nullptr; e = e->next) {
            LootEntry entry;
            const cJSON* weight = member(e, "weight");
            entry.weight = weight ? numberOf(weight, "weight") : 1;
            if (entry.weight < 0) refuse(kLineWeight, "A loot entry weight must not be negative.");
            totalWeight += entry.weight;
            if (totalWeight > kMaxJsonPoolWeight) {
                refuse(kLineWeight, "The weights of a loot pool add up to more than " +
                                        std::to_string(kMaxJsonPoolWeight) + ".");
            }
            const std::string type = requiredString(e, "type");
            if (type == "minecraft:loot_table") {
                const std::string name = requiredString(e, "value");
                // The linear search keeps names distinct, so entries naming the same table share
                // one index, and repeats do not count toward kMaxJsonSubtables.
                size_t j = 0;
                while (j < out.subtableNames.size() && out.subtableNames[j] != name) ++j;
                if (j == out.subtableNames.size()) {
                    if (j == size_t(kMaxJsonSubtables)) {
                        refuse(kLineSubtableCount,
                               "A loot table may name at most " + std::to_string(kMaxJsonSubtables) + " subtables.");
                    }
                    out.subtableNames.push_back(name);
                }
                // Negative encoding of the subtable index: j = 0 gives -2 and j = 3 gives -5,
                // which leaves -1 for entries without an item.
                entry.item = -2 - int32_t(j);
            } else {
                const char* functionsName = nullptr;
                const cJSON* functions = functionsMember(e, &functionsName);
                const int32_t functionCount = functionCountOf(functions, functionsName);
                const cJSON* name = member(e, "name");
                entry.item = name ? loot_item_index_by_name(t, stringOf(name, "name")) : -1;
                // Functions are built only for entries with an item, because each builder needs
                // the item name. The vector is sized first so each builder fills its own slot.
                if (entry.item >= 0) {
                    entry.functions.resize(size_t(functionCount));
                    for (int32_t k = 0; k < functionCount; ++k) {
                        buildFunction(functionAt(functions, k), version, t.itemNames[size_t(entry.item)],
                                      &entry.functions[size_t(k)]);
                    }
                }
            }
            pool.entries.push_back(std::move(entry));
        }
        finish_loot_pool(&pool);
        t.pools.push_back(std::move(pool));
    }
    // Counts only this table's own pools, taken before any subtable is merged.
    t.ownPoolCount = int32_t(t.pools.size());
    return out;
}

// The whole stream from its start, NUL-terminated; false when it cannot be read.
bool readStream(std::FILE* file, std::string* text) {
    if (file == nullptr) return false;
    try {
        // Reads from the start whatever the stream's position, appending 16 KiB chunks.
        std::rewind(file);
        char buffer[1 << 14];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, n);
        // A read error part-way answers false even after some text was appended. std::string keeps
        // the text NUL-terminated for the parser.
        return std::ferror(file) == 0;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

}  // namespace

// out is reset and given the version before anything can fail, so every -1 after the null check
// leaves an empty table with the version. Null text and text cJSON cannot parse answer -1 with no
// message; only refusals and memory failures print.
int32_t parse_loot_table_json(const char* text, JsonLootTable* out, int32_t version) {
    if (out == nullptr) return -1;
    try {
        *out = JsonLootTable{};
        out->table.version = version;
        if (text == nullptr) return -1;
        const JsonTree root = parseJson(text);
        if (!root) return -1;
        *out = buildTable(root.get(), version);
        return 0;
    } catch (const Refusal& r) {
        if (r.line == 0) {
            reportPlain(r.text);
        } else {
            reportAt(r.line, r.text);
        }
    } catch (const std::bad_alloc&) {
        reportAt(kLineMemory, "Out of memory while building the loot table.");
    }
    // Overwrites out with an empty value, then puts the version back.
    free_loot_table(out);
    out->table.version = version;
    return -1;
}

// A read failure prints its message and returns before out is touched, so out keeps whatever it
// held.
int32_t load_loot_table_file(std::FILE* file, JsonLootTable* out, int32_t version) {
    std::string text;
    if (!readStream(file, &text)) {
        reportAt(kLineReadFile, "Failed to read loot table file.");
        return -1;
    }
    return parse_loot_table_json(text.c_str(), out, version);
}

// Subtables are resolved in name order, so the resolved count is also the index of the next name,
// and the difference is how many remain.
int32_t unresolved_loot_subtables(const JsonLootTable& table) {
    return int32_t(table.subtableNames.size()) - int32_t(table.table.subtables.size());
}

const char* next_unresolved_loot_subtable(const JsonLootTable& table) {
    if (unresolved_loot_subtables(table) <= 0) return nullptr;
    // The pointer is the name string held in table and stays valid until subtableNames changes.
    return table.subtableNames[table.table.subtables.size()].c_str();
}

// Every check returns before merge_subtable, so the parent changes only in the merge. In order:
// something must be unresolved, the text must parse (its own messages come first), the result may
// name no tables, and name must equal the expected next name.
int32_t resolve_loot_subtable(JsonLootTable* table, const char* name, const char* text) {
    if (table == nullptr || unresolved_loot_subtables(*table) <= 0) {
        reportAt(kLineNothingUnresolved, "The loot table has no unresolved subtables");
        return -1;
    }
    JsonLootTable sub;
    if (parse_loot_table_json(text, &sub, table->table.version) != 0) {
        reportAt(kLineSubtableParse, "Could not parse subtable.");
        return -1;
    }
    if (!sub.subtableNames.empty() || !sub.table.subtables.empty()) {
        reportAt(kLineNestedSubtable, "Doubly nested subtables are not supported.");
        return -1;
    }
    const std::string& expected = table->subtableNames[table->table.subtables.size()];
    if (name == nullptr || expected != name) {
        reportAt(kLineSubtableOrder,
                 "Incorrect subtable resolvement order.\nAll subtables must be resolved in order of appearance in "
                 "the loot table:\nExpected: " +
                     expected + "\nGot: " + (name ? name : "(null)"));
        return -1;
    }
    // A memory failure thrown from the merge and a nonzero answer from it are reported with
    // different messages.
    try {
        if (merge_subtable(&table->table, sub.table) != 0) {
            reportAt(kLineMergePools, "Failed to merge loot pools");
            return -1;
        }
    } catch (const std::bad_alloc&) {
        reportAt(kLineMergeItems, "Failed to merge item lists");
        return -1;
    }
    return 0;
}

int32_t resolve_loot_subtable_file(JsonLootTable* table, const char* name, std::FILE* file) {
    std::string text;
    if (!readStream(file, &text)) {
        reportAt(kLineReadSubtableFile, "Failed to read loot table file.");
        return -1;
    }
    return resolve_loot_subtable(table, name, text.c_str());
}

void free_loot_table(JsonLootTable* table) {
    // Assigning a fresh value releases the vectors' storage and resets every field to its default.
    if (table != nullptr) *table = JsonLootTable{};
}

void free_loot_function(LootFunction* function) {
    if (function != nullptr) *function = LootFunction{};
}
