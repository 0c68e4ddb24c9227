// Structures from a seed: the type names, candidate positions per placement
// region, the biome lists and biome viability checks, the terrain checks of
// 1.18 and later and of End cities, and the layouts that give a structure its
// box and variant flags. Candidates, viability checks and layouts read every
// placement through the placement hook of structure_placement.h.
//
// Ownership: every record (placement, position, layout) belongs to the caller;
// the functions allocate only short-lived scratch memory of their own.
// Thread-safety: the generator is only read. The layered biome checks of the
// older versions work on a private copy of the generator's layer chain, so any
// number of threads may check candidates on one shared generator at once.
// The one shared state they read is the placement hook (see
// structure_placement.h for when it may be swapped).
//
// Errors: an unsupported type prints one "ERR " line on standard error and the
// call answers its error value (0, or -1 where stated); the library never ends
// the process.
#pragma once

#include <cstdint>

#include "structure_placement.h"

struct BiomeGenerator;
struct SurfaceHeightNoise;
struct TerrainNoise;

// Block x and z; packed into one uint64 (x in the low half) where a function
// answers a position by value.
struct BlockPos2 {
    int32_t x;
    int32_t z;
};

inline uint64_t packBlockPos2(int32_t x, int32_t z) { return uint64_t(uint32_t(x)) | (uint64_t(uint32_t(z)) << 32); }
inline BlockPos2 unpackBlockPos2(uint64_t v) { return BlockPos2{int32_t(uint32_t(v)), int32_t(uint32_t(v >> 32))}; }

// The structure's name ("village", "stronghold" ...), or null for 0, 23 and unknown numbers.
const char* structureTypeName(int32_t structureType);
// Distinct chest loot tables of the type; -1 (with an "ERR " line) for 0 and unknown numbers.
int32_t getLootTableCountForStructure(int32_t structureType, int32_t version);

// Candidate of the placement region (rx, rz): 1 with out set, 0 when the
// region holds none, -1 (with an "ERR " line) for a type the library cannot
// place (the table refuses those; an installed hook may not).
int32_t getStructurePos(int32_t structureType, int32_t version, uint64_t seed, int32_t rx, int32_t rz,
                        BlockPos2* out);
// Mineshaft chunks of the inclusive chunk rectangle; writes up to capacity
// block positions (out may be null) and answers the count of all hits.
int32_t scanMineshaftChunks(int32_t version, uint64_t seed, int32_t chunkX0, int32_t chunkZ0, int32_t chunkX1,
                            int32_t chunkZ1, BlockPos2* out, int32_t capacity);

// 1 when the type can stand in the biome in that version; 0 otherwise, also
// (with an "ERR " line) for types without a biome list (0, 17, 23, 27 and up).
int32_t isViableFeatureBiome(int32_t version, int32_t structureType, int32_t biomeId);

// Biome viability of a candidate: 0 when not viable; otherwise the village's
// biome for villages, the biome for End types and 1 for the rest; 0 outside
// the working block range (block_range.h). The generator is never changed.
int32_t isViableStructurePos(int32_t structureType, const BiomeGenerator* g, int32_t blockX, int32_t blockZ,
                             int32_t villageBiomeFilter);
// 1 when the 1:4 cells around (x, y, z) within radius all hold biomes of the
// masks (bit i of first: id i; of second: id 128 + i); cornersOnly > 0 tests
// only the four corners. 0 when the circle reaches past the working block range.
int32_t areaBiomesViable(const BiomeGenerator* g, int32_t x, int32_t y, int32_t z, int32_t radius,
                         uint64_t firstMask, uint64_t secondMask, int32_t cornersOnly);
// Whether a biome can lie inland (no system operation calls it).
int32_t isInlandBiome(int32_t version, int32_t biomeId);

// Terrain check from "1.18" on (pyramids and mansions need enough depth at
// their footprint corners); 0 outside the working block range, 1 for every
// other case.
int32_t structureTerrainFits(int32_t structureType, const BiomeGenerator* g, int32_t blockX, int32_t blockZ);
// Lowest ground height under an End city's footprint, or 0 when below 60 or
// outside the working block range.
int32_t endCityHeightFits(const BiomeGenerator* g, const SurfaceHeightNoise* endSurface, int32_t blockX,
                          int32_t blockZ);

struct StructureLayout {
    uint8_t zombie;
    uint8_t giant;
    uint8_t underground;
    uint8_t airPocket;
    uint8_t basement;
    uint8_t cracked;
    uint8_t count;
    int8_t variant;
    int16_t biome;  // the biome the layout was made for, or a ruined portal's kind
    uint8_t rotation;
    uint8_t mirror;
    int16_t xStart, yStart, zStart;  // x, z relative to the block position; y absolute (320: none)
    int16_t xSize, ySize, zSize;
};

void initStructureLayout(StructureLayout* out);
// Decides a structure's shape; 1 when the type has a layout in that version
// (and biome), 0 otherwise (the record then holds its initial values).
int32_t computeStructureLayout(StructureLayout* out, int32_t structureType, int32_t version, uint64_t seed,
                               int32_t blockX, int32_t blockZ, int32_t biomeId);

// Moves the layout's y start down onto the terrain surface found in the solid
// mask of y 32..127; a start above 127 (such as the 320 of types without a
// height) searches from 127. 1 when a surface above 32 was found.
int32_t dropLayoutToSurface(int32_t chunkX, int32_t chunkZ, StructureLayout* layout, const TerrainNoise* terrain,
                            int32_t version);
