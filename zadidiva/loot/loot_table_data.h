// The written form of the compiled-in loot tables: per table name the version
// bands and, per band, the variant's pools with their entries and functions,
// in the order the game rolls them. The data files under tables/ (one per
// table family) hold this form; loot_tables.h turns a variant into a
// LootTable on first use.
// Item, enchantment, potion and mob effect names are written without their
// "minecraft:" prefix. Enchanting entries name only the kind: a variant
// written for version 26 or later builds them in their tag form over
// "#minecraft:on_random_loot", older variants in the plain form.
// Ownership: plain values; the families are built once and kept by the table
// registry for the whole process.
#pragma once

#include <cstdint>
#include <vector>

enum LootFnSpecKind : int32_t {
    LFS_COUNT,         // set count a..b
    LFS_ENCHANT,       // enchant randomly over the variant's list, no treasure
    LFS_LEVELS,        // enchant with levels a..b, treasure allowed
    LFS_ENCHANT_ONE,   // enchant randomly with the one enchantment name
    LFS_ENCHANT_LIST,  // enchant randomly from names, in order
    LFS_SET_ENCHANT,   // set enchantment name at level a
    LFS_POTION,        // set potion name
    LFS_STEW,          // set stew effect from stew
    LFS_SKIP,          // skip one draw
    LFS_NOOP,
};

struct StewSpec {
    const char* effect;
    int32_t minSeconds;
    int32_t maxSeconds;
};

struct LootFnSpec {
    LootFnSpecKind kind = LFS_NOOP;
    int32_t a = 0;
    int32_t b = 0;
    const char* name = nullptr;
    std::vector<const char*> names{};
    std::vector<StewSpec> stew{};
};

// item: a name, or null for an empty entry (subtable < 0) or a subtable entry.
struct LootEntrySpec {
    const char* item;
    int32_t weight;
    std::vector<LootFnSpec> functions{};
    int32_t subtable = -1;
};

struct LootPoolSpec {
    int32_t rollsMin;
    int32_t rollsMax;
    int32_t uniform;  // 0: a constant rollsMin
    std::vector<LootEntrySpec> entries{};
    float chance = -1.0f;  // >= 0: a random-chance condition before the roll count
};

struct LootVariantSpec {
    int32_t version;  // the version the variant was written for
    std::vector<LootPoolSpec> pools{};
    std::vector<const char*> subtables{};  // table names merged as subtables 0, 1, ...
};

struct LootVariantBand {
    int32_t firstVersion;  // the first band also covers every version below
    LootVariantSpec variant;
};

struct LootTableFamily {
    const char* name;      // e.g. "chests/desert_pyramid"
    int32_t existsFrom;    // first version in which the game has the table
    std::vector<LootVariantBand> bands;  // ascending firstVersion
};

// Writing helpers for the data files.
namespace loot_spec {

inline LootFnSpec count(int32_t n) { return LootFnSpec{LFS_COUNT, n, n}; }
inline LootFnSpec count(int32_t a, int32_t b) { return LootFnSpec{LFS_COUNT, a, b}; }
inline LootFnSpec enchant() { return LootFnSpec{LFS_ENCHANT}; }
inline LootFnSpec levels(int32_t a, int32_t b) { return LootFnSpec{LFS_LEVELS, a, b}; }
inline LootFnSpec levels(int32_t n) { return LootFnSpec{LFS_LEVELS, n, n}; }
inline LootFnSpec enchant_one(const char* e) { return LootFnSpec{LFS_ENCHANT_ONE, 0, 0, e}; }
inline LootFnSpec enchant_one_of(std::vector<const char*> es) {
    LootFnSpec f{LFS_ENCHANT_LIST};
    f.names = std::move(es);
    return f;
}
inline LootFnSpec set_enchant(const char* e, int32_t level) { return LootFnSpec{LFS_SET_ENCHANT, level, 0, e}; }
inline LootFnSpec potion(const char* p) { return LootFnSpec{LFS_POTION, 0, 0, p}; }
inline LootFnSpec stew(std::vector<StewSpec> choices) {
    LootFnSpec f{LFS_STEW};
    f.stew = std::move(choices);
    return f;
}
inline LootFnSpec skip() { return LootFnSpec{LFS_SKIP}; }
inline LootFnSpec noop() { return LootFnSpec{LFS_NOOP}; }

inline LootEntrySpec item(const char* name, int32_t weight, std::vector<LootFnSpec> fns = {}) {
    return LootEntrySpec{name, weight, std::move(fns)};
}
inline LootEntrySpec nothing(int32_t weight) { return LootEntrySpec{nullptr, weight, {}}; }
inline LootEntrySpec subtable(int32_t k, int32_t weight) { return LootEntrySpec{nullptr, weight, {}, k}; }

inline LootPoolSpec pool(int32_t rolls, std::vector<LootEntrySpec> entries) {
    return LootPoolSpec{rolls, rolls, 0, std::move(entries)};
}
inline LootPoolSpec pool(int32_t a, int32_t b, std::vector<LootEntrySpec> entries) {
    return LootPoolSpec{a, b, 1, std::move(entries)};
}
inline LootPoolSpec with_chance(float chance, LootPoolSpec p) {
    p.chance = chance;
    return p;
}

}  // namespace loot_spec

// The families of each data file.
std::vector<LootTableFamily> abandoned_camp_loot_tables();
std::vector<LootTableFamily> bastion_loot_tables();
std::vector<LootTableFamily> buried_treasure_loot_tables();
std::vector<LootTableFamily> desert_pyramid_loot_tables();
std::vector<LootTableFamily> end_city_loot_tables();
std::vector<LootTableFamily> igloo_loot_tables();
std::vector<LootTableFamily> jungle_temple_loot_tables();
std::vector<LootTableFamily> nether_bridge_loot_tables();
std::vector<LootTableFamily> pillager_outpost_loot_tables();
std::vector<LootTableFamily> ruined_portal_loot_tables();
std::vector<LootTableFamily> shipwreck_loot_tables();
std::vector<LootTableFamily> stronghold_loot_tables();
std::vector<LootTableFamily> trial_chambers_loot_tables();
