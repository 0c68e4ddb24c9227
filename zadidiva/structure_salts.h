// Decoration salts of the structures that fill chests: the game's decoration
// step and the structure's index within that step, per structure type,
// version band and (for shipwrecks, ruined portals, End cities and abandoned
// camps) biome. A chest's loot random starts from the chunk's population seed
// plus the salt index + 10000 * step.
//
// Ownership: the record belongs to the caller. Thread-safety: a pure function
// of its inputs over constant tables; safe on any thread.
#pragma once

#include <cstdint>

struct StructureSaltConfig {
    int32_t step;
    int32_t index;
};

// The salt of a configuration: the product in 32 bits, widened signed.
inline int64_t structureSalt(StructureSaltConfig c) {
    return int64_t(int32_t(uint32_t(c.index) + uint32_t(c.step) * 10000u));
}

// Writes the type's configuration for the version and biome and answers 1
// when the type populates chests there, else 0 (the record still written for
// every supported type; an abandoned camp outside its biomes leaves the record
// untouched). An unsupported type prints an "ERR " line, zeroes the record
// and answers 0.
int32_t getStructureSaltConfig(int32_t structureType, int32_t version, int32_t biomeId, StructureSaltConfig* out);
