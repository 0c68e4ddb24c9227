/*
 * Maps a structure type, version and biome to its decoration step and index. Versions first
 * collapse into six bands through band(). Most types then read cfg[band] from kRows and answer 1
 * once the version reaches the row's first version. Shipwrecks, End cities, overworld ruined
 * portals and abandoned camps also choose by biome. A type with no rule logs an error and gets a
 * zero record.
 */
#include "zadidiva/structure_salts.h"

#include <cstdio>

#include "zadidiva/biomes.h"
#include "zadidiva/structures.h"

namespace {

// Version bands: before 19, 19..21, 22, 23, 24..34, 35 and later.
int32_t band(int32_t version) {
    // Example: version 20 falls in band 1, version 30 in band 4 and version 40 in band 5; the band
    // indexes each row's cfg array.
    if (version < 19) return 0;
    if (version <= 21) return 1;
    if (version == 22) return 2;
    if (version == 23) return 3;
    if (version <= 34) return 4;
    return 5;
}

struct SaltRow {
    int32_t type;
    int32_t from;  // first version with result 1
    StructureSaltConfig cfg[6];
};

const SaltRow kRows[] = {
    {ST_DESERT_PYRAMID, 16, {{3, 2}, {4, 3}, {4, 3}, {4, 1}, {4, 1}, {4, 19}}},
    {ST_JUNGLE_PYRAMID, 16, {{3, 3}, {4, 2}, {4, 2}, {4, 2}, {4, 4}, {4, 22}}},
    {ST_IGLOO, 16, {{3, 4}, {4, 4}, {4, 4}, {4, 3}, {4, 3}, {4, 21}}},
    {ST_OUTPOST, 17, {{3, 0}, {4, 0}, {4, 0}, {4, 0}, {4, 9}, {4, 27}}},
    {ST_RUINED_PORTAL_NETHER, 22, {{4, 24}, {4, 24}, {4, 24}, {4, 25}, {4, 14}, {4, 32}}},
    {ST_BURIED_TREASURE, 16, {{2, 2}, {3, 1}, {3, 2}, {3, 2}, {3, 0}, {3, 0}}},
    {ST_FORTRESS, 16, {{5, 0}, {7, 0}, {7, 0}, {7, 0}, {7, 1}, {7, 1}}},
    {ST_BASTION, 20, {{4, 12}, {4, 12}, {4, 12}, {4, 13}, {4, 0}, {4, 18}}},
    {ST_NETHER_FOSSIL, 19, {{7, 1}, {7, 1}, {7, 1}, {7, 1}, {7, 2}, {7, 2}}},
    {ST_STRONGHOLD, 16, {{2, 1}, {5, 0}, {5, 0}, {4, 8}, {4, 19}, {4, 37}}},
};
// The shipwreck ocean and non-ocean tables first differ at band 2, and the ocean table is only
// chosen from band 2 on.
const StructureSaltConfig kShipwreckOcean[6] = {{3, 5}, {4, 6}, {4, 5}, {4, 5}, {4, 17}, {4, 35}};
const StructureSaltConfig kShipwreckOther[6] = {{3, 5}, {4, 6}, {4, 6}, {4, 6}, {4, 18}, {4, 36}};
const StructureSaltConfig kEndCityHighlands[6] = {{3, 1}, {4, 10}, {4, 11}, {4, 12}, {4, 2}, {4, 20}};
const StructureSaltConfig kEndCityOther[6] = {{3, 0}, {4, 10}, {4, 11}, {4, 12}, {4, 2}, {4, 20}};

// Overworld ruined portals: index by the biome id itself, bands 19..21 (and
// earlier), 22, 23, 24..34, 35.
int32_t portalIndex(int32_t b, int32_t biome) {
    static const int32_t kIds[5] = {ocean, desert, mountains, swamp, jungle};
    static const int32_t kIndex[5][5] = {
        {5, 5, 5, 5, 5}, {23, 19, 22, 21, 20}, {24, 20, 23, 22, 21}, {15, 11, 13, 16, 12}, {33, 29, 31, 34, 30}};
    static const int32_t kOther[5] = {5, 18, 19, 10, 28};
    // Bands 0 and 1 share column 0, and later bands use band - 1. Example: band 3 (version 23)
    // with desert gives kIndex[2][1] = 20, and a biome not in kIds gives kOther[2] = 19.
    const int32_t col = b <= 1 ? 0 : b - 1;
    for (int32_t i = 0; i < 5; i++)
        if (kIds[i] == biome) return kIndex[col][i];
    return kOther[col];
}

const int32_t kCampSaltBiomes[18] = {bamboo_jungle,   birch_forest,       cherry_grove, dappled_forest, flower_forest,
                                 forest,          meadow,             tall_birch_forest, giant_tree_taiga,
                                 giant_spruce_taiga, pale_garden,     savanna,      snowy_taiga,    jungle_edge,
                                 swamp,           taiga,              wooded_mountains, wooded_badlands_plateau};

}  // namespace

int32_t getStructureSaltConfig(int32_t type, int32_t version, int32_t biome, StructureSaltConfig* out) {
    const int32_t b = band(version);
    // The first row whose type matches wins, and its record is written even when the version is
    // earlier than row.from.
    for (const SaltRow& row : kRows) {
        if (row.type != type) continue;
        *out = row.cfg[b];
        return version >= row.from ? 1 : 0;
    }
    switch (type) {
        case ST_SHIPWRECK:
            *out = (b >= 2 && isOceanBiome(biome)) ? kShipwreckOcean[b] : kShipwreckOther[b];
            return version >= 16 ? 1 : 0;
        case ST_END_CITY:
            *out = biome == end_highlands ? kEndCityHighlands[b] : kEndCityOther[b];
            return version >= 16 ? 1 : 0;
        case ST_RUINED_PORTAL:
            *out = StructureSaltConfig{4, portalIndex(b, biome)};
            return version >= 19 ? 1 : 0;
        case ST_ABANDONED_CAMP:
            // The index is the biome's position in kCampSaltBiomes; forest, the sixth entry, gives
            // index 5.
            for (int32_t i = 0; i < 18; i++) {
                if (kCampSaltBiomes[i] != biome) continue;
                *out = StructureSaltConfig{4, i};
                return version >= 35 ? 1 : 0;
            }
            return 0;
    }
    std::fprintf(stderr, "ERR getStructureSaltConfig: unsupported structure type %d\n", type);
    std::fflush(stderr);
    *out = StructureSaltConfig{0, 0};
    return 0;
}
