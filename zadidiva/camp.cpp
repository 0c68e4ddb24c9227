/*
 * Builds up to two piece records for an abandoned camp: a tent picked by the layout's variant, and
 * a campsite drawn from 49 templates by a chunk-seeded shuffle. kCampBiomes maps each camp biome
 * to its folder word and container strings. fillContainers turns a container string into slot
 * positions, loot tables and loot seeds. Template names are formatted once into function-local
 * static arrays, so the pointers stored in records stay valid for the life of the program.
 */
#include "zadidiva/camp.h"

#include <cstdio>

#include "zadidiva/block_range.h"
#include "zadidiva/biomes.h"
#include "zadidiva/rng.h"

namespace {

// One row per camp biome. tents is indexed by tent variant minus one, and biomeSites by campsite
// number minus 46. The folder word appears twice in each biome campsite path.
struct CampBiome {
    int32_t id;
    const char* folder;
    const char* tents[10];     // containers of tent variants 1..10
    const char* biomeSites[4];  // containers of campsites 46..49
};

// C common chest, S secret chest, B barrel; slot order.
const CampBiome kCampBiomes[18] = {
    {bamboo_jungle, "bamboo_jungle", {"B", "BBB", "B", "BB", "C", "CC", "CB", "C", "C", "BB"}, {"C", "B", "SC", "B"}},
    {birch_forest, "birch_forest", {"C", "C", "B", "C", "C", "B", "B", "B", "C", "BB"}, {"C", "C", "CBB", "C"}},
    {cherry_grove, "cherry_grove", {"C", "C", "B", "C", "C", "CCC", "C", "C", "CC", "BB"}, {"C", "B", "SC", "SBBB"}},
    {dappled_forest, "dappled_forest", {"B", "BBB", "B", "BB", "C", "BC", "C", "C", "C", "BB"}, {"C", "B", "SB", "SC"}},
    {flower_forest, "flower_forest", {"B", "C", "C", "C", "C", "C", "BB", "C", "C", "BB"}, {"C", "SC", "BC", "SB"}},
    {forest, "forest", {"B", "B", "B", "BBB", "C", "C", "BB", "C", "C", "B"}, {"B", "C", "SC", "SC"}},
    {meadow, "meadow", {"C", "BBBB", "C", "BB", "B", "B", "C", "B", "B", "C"}, {"C", "C", "SB", "SB"}},
    {tall_birch_forest, "old_growth_birch_forest", {"C", "C", "C", "C", "C", "B", "B", "B", "B", "B"},
     {"C", "SBB", "C", "SC"}},
    {giant_tree_taiga, "old_growth_pine_taiga", {"B", "BB", "B", "BB", "C", "C", "CB", "C", "C", "C"},
     {"B", "SC", "C", "SC"}},
    {giant_spruce_taiga, "old_growth_spruce_taiga", {"B", "B", "B", "BB", "C", "C", "CB", "C", "B", "BB"},
     {"B", "B", "C", "SB"}},
    {pale_garden, "pale_garden", {"C", "B", "B", "BB", "C", "C", "B", "C", "C", "BB"}, {"B", "SC", "C", "SC"}},
    {savanna, "savanna", {"C", "C", "C", "C", "C", "B", "B", "B", "B", "B"}, {"B", "SB", "C", "SB"}},
    {snowy_taiga, "snowy_taiga", {"C", "BBB", "B", "C", "B", "B", "B", "B", "B", "C"}, {"SC", "C", "B", "B"}},
    {jungle_edge, "sparse_jungle", {"B", "BB", "B", "BB", "C", "CCC", "CB", "C", "CC", "BB"},
     {"C", "SBB", "C", "SBBB"}},
    {swamp, "swamp", {"B", "B", "B", "B", "B", "C", "CB", "C", "C", "C"}, {"C", "SB", "CB", "SB"}},
    {taiga, "taiga", {"C", "B", "C", "B", "C", "C", "C", "B", "B", "BB"}, {"C", "B", "B", "SC"}},
    {wooded_mountains, "windswept_forest", {"B", "BB", "C", "B", "C", "B", "B", "C", "B", "BB"},
     {"B", "C", "SB", "SC"}},
    {wooded_badlands_plateau, "wooded_badlands", {"BBBB", "B", "B", "BB", "B", "C", "C", "C", "CC", "BB"},
     {"BB", "C", "SB", "SB"}},
};

// Containers of the default campsites 1..45.
const char* defaultSiteContainers(int32_t n) {
    // Campsites 1..15 are chest sites and 16..30 are barrel sites (see defaultSiteName). The range
    // checks choose the list, so n = 8 gives "SC" and n = 20 gives "B".
    if (n <= 5) return "C";
    if (n <= 10) return "SC";
    if (n <= 15) return "C";
    if (n <= 25) return "B";
    if (n <= 30) return "SB";
    // Sites 31..45 each have their own list; n = 40 reads kSpecial[9], which is "CC".
    static const char* const kSpecial[15] = {"SC", "C", "C", "SB", "B", "SB", "B", "SB", "C", "CC", "C", "B", "SC",
                                             "B",  "BC"};
    return kSpecial[n - 31];
}

// Template names of the default campsites, built once into static storage.
const char* defaultSiteName(int32_t n) {
    // The lambda runs once under the language's thread-safe static initialisation, and later calls
    // only index the array. For example, i = 20 gives kind barrel and k = 5, so the name ends in
    // _barrel_5 and is stored in names[19].
    static char names[45][72];
    static const bool built = [] {
        for (int32_t i = 1; i <= 45; i++) {
            const char* kind = i <= 15 ? "chest" : (i <= 30 ? "barrel" : "special");
            const int32_t k = i <= 15 ? i : (i <= 30 ? i - 15 : i - 30);
            std::snprintf(names[i - 1], sizeof names[i - 1],
                          "abandoned_camp/camp/default/campsite_default_%s_%d", kind, k);
        }
        return true;
    }();
    (void)built;
    return names[n - 1];
}

// Names of the four biome campsites of every camp biome.
const char* biomeSiteName(int32_t biomeRow, int32_t k) {
    // Entry [b][i] holds row b's folder word twice and the number i + 1. Row 5 (forest) with i = 2
    // gives abandoned_camp/camp/forest/campsite_forest_3.
    static char names[18][4][96];
    static const bool built = [] {
        for (int32_t b = 0; b < 18; b++)
            for (int32_t i = 0; i < 4; i++)
                std::snprintf(names[b][i], sizeof names[b][i], "abandoned_camp/camp/%s/campsite_%s_%d",
                              kCampBiomes[b].folder, kCampBiomes[b].folder, i + 1);
        return true;
    }();
    (void)built;
    return names[biomeRow][k];
}

// Any letter other than S or B, including C, maps to the common chest.
const char* tableOf(char c) {
    switch (c) {
        case 'S': return "chests/abandoned_camp_secret_chest";
        case 'B': return "barrels/abandoned_camp_barrel";
        default: return "chests/abandoned_camp_common_chest";
    }
}

// All containers of one piece on one block, seeded in slot order from that block's chunk.
void fillContainers(StructurePiece* p, const char* list, BlockPos2 at, int32_t version, uint64_t seed,
                    StructureSaltConfig cfg) {
    // At most four slots are filled, stopping at the end of the string. Every slot shares the
    // single column at.
    int32_t n = 0;
    for (; list[n] && n < 4; n++) {
        p->chestPos[n] = at;
        p->lootTable[n] = tableOf(list[n]);
    }
    p->chestCount = n;
    // One generator, seeded once, hands out loot seeds in slot order. Reordering a container
    // string therefore changes every later slot's seed.
    VersionedRandom r{VR_XOROSHIRO_JAVA, 0, 0};
    seedVersionedRandom(&r, chestChunkSeed(version, seed, cfg, at.x, at.z));
    for (int32_t i = 0; i < n; i++) p->lootSeed[i] = uint64_t(versionedNextLong(&r));
}

// Picks campsite 1..49. It seeds an LCG from the chunk's large-feature seed, discards two 32-bit
// draws, shuffles 0..48 and answers the first entry plus one. Removing the two discarded draws
// would change every shuffle index.
int32_t campsiteNumber(uint64_t worldSeed, int32_t chunkX, int32_t chunkZ) {
    LcgRandom r = lcgSetSeed(uint64_t(largeFeatureSeed(int64_t(worldSeed), chunkX, chunkZ)));
    lcgNextBits(&r, 32);
    lcgNextBits(&r, 32);
    int32_t list[49];
    for (int32_t i = 0; i < 49; i++) list[i] = i;
    // This is a Fisher–Yates shuffle run from the top down: each i from 49 down to 2 swaps slot i
    // - 1 with a draw j in [0, i).
    for (int32_t i = 49; i >= 2; i--) {
        const int32_t j = lcgNextInt(&r, i);
        const int32_t t = list[i - 1];
        list[i - 1] = list[j];
        list[j] = t;
    }
    return list[0] + 1;
}

}  // namespace

const char* campBiomeFolder(int32_t biomeId) {
    for (const CampBiome& b : kCampBiomes)
        if (b.id == biomeId) return b.folder;
    return nullptr;
}

int32_t generateAbandonedCamp(StructurePiece* pieces, int32_t capacity, StructureSaltConfig cfg,
                              const StructureLayout* l, int32_t version, uint64_t seed, int32_t chunkX,
                              int32_t chunkZ, int32_t, int32_t) {
    int32_t row = -1;
    for (int32_t i = 0; i < 18; i++)
        if (kCampBiomes[i].id == l->biome) row = i;
    // Variant 0 stands for tent 10. Values 1..10 index tents directly, and anything else is
    // refused on the next line.
    int32_t variant = l->variant == 0 ? 10 : l->variant;
    if (row < 0 || variant < 1 || variant > 10 || capacity <= 0) return 0;
    // Both chunk coordinates must keep all 16 of their blocks inside the working range, so chunk *
    // 16 plus the small offsets fits in 32 bits.
    if (!zdChunksInRange(chunkX, 0) || !zdChunksInRange(chunkZ, 0)) return 0;

    // The tent column is the chunk's block origin plus (8, 8) rotated by the layout. Chunk (3,
    // -2), for example, has origin (48, -32).
    const BlockPos2 dt = rotateOffset(8, 8, l->rotation);
    const BlockPos2 tent{chunkX * 16 + dt.x, chunkZ * 16 + dt.z};
    StructurePiece* t = &pieces[0];
    t->name = "abandoned_camp/tent/%s/tent_%s_";
    t->kind = uint8_t(variant);
    fillContainers(t, kCampBiomes[row].tents[variant - 1], tent, version, seed, cfg);
    if (capacity < 2) return 1;

    const int32_t site = campsiteNumber(seed, chunkX, chunkZ);
    const BlockPos2 dc = rotateOffset(-16, 0, l->rotation);
    const BlockPos2 at{tent.x + dc.x, tent.z + dc.z};
    StructurePiece* c = &pieces[1];
    c->kind = uint8_t(site);
    // Sites 1..45 come from the shared default pool. Sites 46..49 use this biome's own templates
    // and container strings at index site - 46.
    if (site <= 45) {
        c->name = defaultSiteName(site);
        fillContainers(c, defaultSiteContainers(site), at, version, seed, cfg);
    } else {
        c->name = biomeSiteName(row, site - 46);
        fillContainers(c, kCampBiomes[row].biomeSites[site - 46], at, version, seed, cfg);
    }
    return 2;
}
