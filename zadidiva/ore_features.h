// Ore features: the 46 blob-shaped deposits (ores, dirt, gravel, stone
// variants, nether ores, ancient debris) that the game scatters through every
// chunk during decoration. Offers the catalogue of feature types and ore
// blocks, the configuration of a type in a version, the six height rules, the
// biome test, and the placement of one feature in one chunk as a list of block
// positions. Placement knows no terrain blocks: it reports every position of
// the shape, apart from the build-height range and a blob's own duplicates.
// Ownership: configurations are plain records copied by value; the replaceable
// lists they point to are static. placeOreFeature creates the Pos3List it
// fills; the caller frees it with freePos3List.
// Thread-safety: pure functions over constant tables; the generator and the
// surface noise are only read, so calls for different lists may run on any
// number of threads at once.
#pragma once

#include <cstdint>

#include "zadidiva/pos3_list.h"
#include "zadidiva/rng.h"

struct BiomeGenerator;
struct SurfaceHeightNoise;

constexpr int32_t kOreFeatureTypes = 46;
constexpr int32_t kOreBlocks = 28;

enum OreFeatureType : int32_t {
    ORE_ANDESITE = 0, ORE_BLACKSTONE, ORE_DIAMOND_BURIED, ORE_LAPIS_BURIED, ORE_CLAY, ORE_COAL, ORE_COPPER,
    ORE_DEEPSLATE, ORE_GOLD_DELTAS, ORE_QUARTZ_DELTAS, ORE_DIAMOND, ORE_DIORITE, ORE_DIRT, ORE_EMERALD,
    ORE_GOLD_EXTRA, ORE_GOLD, ORE_GRANITE, ORE_GRAVEL, ORE_INFESTED, ORE_IRON, ORE_LAPIS, ORE_COPPER_LARGE,
    ORE_DEBRIS_LARGE, ORE_DIAMOND_LARGE, ORE_ANDESITE_LOWER, ORE_COAL_LOWER, ORE_DIORITE_LOWER, ORE_GOLD_LOWER,
    ORE_GRANITE_LOWER, ORE_REDSTONE_LOWER, ORE_MAGMA, ORE_DIAMOND_MEDIUM, ORE_IRON_MIDDLE, ORE_GOLD_NETHER,
    ORE_GRAVEL_NETHER, ORE_QUARTZ_NETHER, ORE_REDSTONE, ORE_DEBRIS_SMALL, ORE_IRON_SMALL, ORE_SOUL_SAND, ORE_TUFF,
    ORE_ANDESITE_UPPER, ORE_COAL_UPPER, ORE_DIORITE_UPPER, ORE_GRANITE_UPPER, ORE_IRON_UPPER,
};

enum OreBlock : int32_t {
    BLOCK_ANCIENT_DEBRIS = 0, BLOCK_ANDESITE, BLOCK_BASALT, BLOCK_BLACKSTONE, BLOCK_CLAY, BLOCK_COAL_ORE,
    BLOCK_COPPER_ORE, BLOCK_DEEPSLATE, BLOCK_DIAMOND_ORE, BLOCK_DIORITE, BLOCK_DIRT, BLOCK_EMERALD_ORE,
    BLOCK_GOLD_ORE, BLOCK_GRANITE, BLOCK_GRAVEL, BLOCK_INFESTED_STONE, BLOCK_IRON_ORE, BLOCK_LAPIS_ORE,
    BLOCK_MAGMA_BLOCK, BLOCK_NETHERRACK, BLOCK_NETHER_GOLD_ORE, BLOCK_NETHER_QUARTZ_ORE, BLOCK_RAW_COPPER_BLOCK,
    BLOCK_RAW_IRON_BLOCK, BLOCK_REDSTONE_ORE, BLOCK_SOUL_SAND, BLOCK_STONE, BLOCK_TUFF,
};

// A height rule: the block y of one placement, drawn from the placement's random.
typedef int32_t (*OreHeightFn)(VersionedRandom* r, int32_t a, int32_t b, int32_t c);

struct OreFeatureConfig {
    int32_t saltIndex;
    int32_t saltStep;  // the salt is saltIndex + 10000 * saltStep
    int32_t size;      // ellipsoids of a blob; the largest scatter for ancient debris
    int32_t count;     // placements per chunk; the rarity divisor of types 23, 41, 43, 44
    OreHeightFn heightRule;
    int32_t heightA, heightB, heightC;  // -1 where the rule ignores them
    int32_t oreType;
    int32_t oreBlock;
    int8_t dimension;  // 0 overworld, -1 nether
    uint8_t replaceableCount;
    const int32_t* replaceable;  // static OreBlock ids
    float discardChance;         // 0, 0.5, 0.7 or 1
};

// Fills the whole record and answers 1 when the type exists in the version, 0
// otherwise (the record then holds the type's nearest configuration, which
// callers ignore). The biome (-1 when unknown) matters only for seven nether
// types in versions 19 and 20. A type outside 0-45 clears the record.
int32_t initOreFeatureConfig(int32_t type, int32_t version, int32_t biome, OreFeatureConfig* out);
// 1 when the feature may be placed in the biome. A type outside 0-45 prints an
// error line and answers 0.
int32_t isViableOreBiome(int32_t version, int32_t type, int32_t biome);
// 1 End biomes, -1 nether biomes, 0 every other id.
int32_t biomeDimension(int32_t biome);
// Static names, null outside the range.
const char* oreFeatureName(int32_t type);
const char* oreBlockName(int32_t block);

int32_t oreHeightUniform(VersionedRandom* r, int32_t a, int32_t b, int32_t c);
int32_t oreHeightTriangle(VersionedRandom* r, int32_t a, int32_t b, int32_t c);
int32_t oreHeightCountRange(VersionedRandom* r, int32_t a, int32_t b, int32_t c);
int32_t oreHeightDepthAverage(VersionedRandom* r, int32_t a, int32_t b, int32_t c);
int32_t oreHeightEmerald(VersionedRandom* r, int32_t a, int32_t b, int32_t c);
int32_t oreHeightMagma(VersionedRandom* r, int32_t a, int32_t b, int32_t c);

// Creates out and fills it with every position the feature places in chunk
// (chunkX, chunkZ) of the generator's seed and version, in the order the game
// produces them. The surface noise serves the overworld surface test before
// 1.18 (null is accepted from 1.18 on). The config is not changed. Answers 1,
// or 0 when the list could not be created or grown (out then holds what was
// appended before, or nothing), or when the chunk lies within 64 blocks of the
// edge of the int32 block range (an error line; out holds nothing): chunk x
// and z must be within -134217724 .. 134217723.
int32_t placeOreFeature(Pos3List* out, const BiomeGenerator* g, const SurfaceHeightNoise* surface,
                        const OreFeatureConfig* config, int32_t chunkX, int32_t chunkZ);
// Expands one placement at origin into positions appended to list. 1, or 0
// when the list could not grow or the origin lies too near the edge of the
// int32 range for the blob's reach (an error line, nothing appended).
int32_t placeOreBlobs(const BiomeGenerator* g, const SurfaceHeightNoise* surface, const OreFeatureConfig* config,
                      Pos3 origin, VersionedRandom* random, Pos3List* list);
// The ellipsoid chain of one blob inside the box (minX, minY, minZ) of q x r x q.
// Positions past the int32 range are left out.
int32_t fillOreBlob(int32_t version, const OreFeatureConfig* config, VersionedRandom* random, double x1, double x2,
                    double z1, double z2, double y1, double y2, int32_t minX, int32_t minY, int32_t minZ, int32_t q,
                    int32_t r, Pos3List* list);
