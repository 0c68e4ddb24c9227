/*
 * Static biome facts keyed by numeric id. These include names (with later renames), which ids
 * exist in each version index, and which of them the overworld uses. They also cover category,
 * mutated variant, depth and scale values, ocean and snow tests, the beta climate table and colour
 * tables. The per-version sets and the beta table are built once, on first use, and only read
 * afterwards.
 */
#include "biomes.h"

#include <array>
#include <initializer_list>
#include <cstring>

namespace {

struct NameEntry {
    int32_t id;
    const char* name;
};

// Looked up by linear search; ids absent from this table have no name.
const NameEntry kNames[] = {
    {0, "ocean"}, {1, "plains"}, {2, "desert"}, {3, "mountains"}, {4, "forest"}, {5, "taiga"},
    {6, "swamp"}, {7, "river"}, {8, "nether_wastes"}, {9, "the_end"}, {10, "frozen_ocean"},
    {11, "frozen_river"}, {12, "snowy_tundra"}, {13, "snowy_mountains"}, {14, "mushroom_fields"},
    {15, "mushroom_field_shore"}, {16, "beach"}, {17, "desert_hills"}, {18, "wooded_hills"},
    {19, "taiga_hills"}, {20, "mountain_edge"}, {21, "jungle"}, {22, "jungle_hills"},
    {23, "jungle_edge"}, {24, "deep_ocean"}, {25, "stone_shore"}, {26, "snowy_beach"},
    {27, "birch_forest"}, {28, "birch_forest_hills"}, {29, "dark_forest"}, {30, "snowy_taiga"},
    {31, "snowy_taiga_hills"}, {32, "giant_tree_taiga"}, {33, "giant_tree_taiga_hills"},
    {34, "wooded_mountains"}, {35, "savanna"}, {36, "savanna_plateau"}, {37, "badlands"},
    {38, "wooded_badlands_plateau"}, {39, "badlands_plateau"}, {40, "small_end_islands"},
    {41, "end_midlands"}, {42, "end_highlands"}, {43, "end_barrens"}, {44, "warm_ocean"},
    {45, "lukewarm_ocean"}, {46, "cold_ocean"}, {47, "deep_warm_ocean"}, {48, "deep_lukewarm_ocean"},
    {49, "deep_cold_ocean"}, {50, "deep_frozen_ocean"}, {51, "seasonal_forest"}, {52, "rainforest"},
    {53, "shrubland"}, {127, "the_void"}, {129, "sunflower_plains"}, {130, "desert_lakes"},
    {131, "gravelly_mountains"}, {132, "flower_forest"}, {133, "taiga_mountains"},
    {134, "swamp_hills"}, {140, "ice_spikes"}, {149, "modified_jungle"},
    {151, "modified_jungle_edge"}, {155, "tall_birch_forest"}, {156, "tall_birch_hills"},
    {157, "dark_forest_hills"}, {158, "snowy_taiga_mountains"}, {160, "giant_spruce_taiga"},
    {161, "giant_spruce_taiga_hills"}, {162, "modified_gravelly_mountains"},
    {163, "shattered_savanna"}, {164, "shattered_savanna_plateau"}, {165, "eroded_badlands"},
    {166, "modified_wooded_badlands_plateau"}, {167, "modified_badlands_plateau"},
    {168, "bamboo_jungle"}, {169, "bamboo_jungle_hills"}, {170, "soul_sand_valley"},
    {171, "crimson_forest"}, {172, "warped_forest"}, {173, "basalt_deltas"},
    {174, "dripstone_caves"}, {175, "lush_caves"}, {177, "meadow"}, {178, "grove"},
    {179, "snowy_slopes"}, {180, "jagged_peaks"}, {181, "frozen_peaks"}, {182, "stony_peaks"},
    {183, "deep_dark"}, {184, "mangrove_swamp"}, {185, "cherry_grove"}, {186, "pale_garden"},
    {187, "sulfur_caves"}, {188, "dappled_forest"},
};

// Names that replace the entries above from version index 22 on.
const NameEntry kLaterNames[] = {
    {3, "windswept_hills"}, {12, "snowy_plains"}, {23, "sparse_jungle"}, {25, "stony_shore"},
    {32, "old_growth_pine_taiga"}, {34, "windswept_forest"}, {38, "wooded_badlands"},
    {131, "windswept_gravelly_hills"}, {155, "old_growth_birch_forest"},
    {160, "old_growth_spruce_taiga"}, {163, "windswept_savanna"},
};

using IdSet = std::array<uint64_t, 4>;  // ids 0..255

// Ids must be 0..255; only has() checks the range.
void add(IdSet& s, int id) { s[unsigned(id) >> 6] |= 1ULL << (id & 63); }
void addRange(IdSet& s, int a, int b) {
    for (int i = a; i <= b; i++) add(s, i);
}
void remove(IdSet& s, int id) { s[unsigned(id) >> 6] &= ~(1ULL << (id & 63)); }
bool has(const IdSet& s, int id) { return id >= 0 && id < 256 && ((s[unsigned(id) >> 6] >> (id & 63)) & 1); }

void addBetaSet(IdSet& s) {
    for (int id : {0, 1, 2, 4, 5, 6, 10, 12, 35, 51, 52, 53}) add(s, id);
}

void addList(IdSet& s, std::initializer_list<int> ids) {
    for (int id : ids) add(s, id);
}
void removeList(IdSet& s, std::initializer_list<int> ids) {
    for (int id : ids) remove(s, id);
}

// Versions beyond the last known index behave as the last one.
constexpr int kLastVersion = 35;

// Sets accumulate by version index: each threshold adds ids on top of all lower ones. At 22 a list
// is removed, so ids are not monotonic across versions. Indexes below 2 get the fixed beta list.
IdSet buildVersionSet(int v) {
    IdSet s{};
    if (v < 2) {
        addBetaSet(s);
        return s;
    }
    addRange(s, 0, 8);
    if (v >= 3) addList(s, {9, 10, 11, 12, 14, 15});
    if (v >= 4) {
        add(s, 13);
        addRange(s, 16, 20);
    }
    if (v >= 5) addList(s, {21, 22});
    if (v >= 10) {
        addRange(s, 23, 39);
        addRange(s, 129, 134);
        addList(s, {140, 149, 151});
        addRange(s, 155, 158);
        addRange(s, 160, 167);
    }
    if (v >= 12) {
        addRange(s, 40, 43);
        add(s, 127);
    }
    if (v >= 16) addRange(s, 44, 50);
    if (v >= 17) addList(s, {168, 169});
    if (v >= 19) addRange(s, 170, 173);
    if (v >= 21) addList(s, {174, 175});
    if (v >= 22) {
        addRange(s, 177, 182);
        removeList(s, {13, 15, 17, 18, 19, 20, 22, 28, 31, 33, 39, 127, 130, 133, 134, 149, 151, 156,
                       157, 158, 161, 162, 164, 166, 167, 169});
    }
    if (v >= 23) addList(s, {183, 184});
    if (v >= 25) add(s, 185);
    if (v >= 28) add(s, 186);
    if (v >= 34) add(s, 187);
    if (v >= 35) add(s, 188);
    return s;
}

// Differs from the version set in its own ways. It leaves out 8 and 9. Id 10 is removed at 10 and
// added back at 16, and 155 is removed at 12 and added back at 14. The ocean list at 16 leaves out
// 47.
IdSet buildOverworldSet(int v) {
    IdSet s{};
    if (v < 2) {
        addBetaSet(s);
        return s;
    }
    addRange(s, 0, 7);
    if (v >= 3) addList(s, {10, 11, 12, 14, 15});
    if (v >= 4) {
        add(s, 13);
        addRange(s, 16, 20);
    }
    if (v >= 5) addList(s, {21, 22});
    if (v >= 10) {
        addRange(s, 23, 39);
        addRange(s, 129, 134);
        addList(s, {140, 149, 151});
        addRange(s, 155, 158);
        addRange(s, 160, 167);
        removeList(s, {10, 20});
    }
    if (v >= 12) remove(s, 155);
    if (v >= 14) add(s, 155);
    if (v >= 16) addList(s, {10, 44, 45, 46, 48, 49, 50});
    if (v >= 17) addList(s, {168, 169});
    if (v >= 22) {
        addList(s, {174, 175});
        addRange(s, 177, 182);
        removeList(s, {13, 15, 17, 18, 19, 22, 28, 31, 33, 39, 130, 133, 134, 149, 151, 156, 157, 158,
                       161, 162, 164, 166, 167, 169});
    }
    if (v >= 23) addList(s, {183, 184});
    if (v >= 25) add(s, 185);
    if (v >= 28) add(s, 186);
    if (v >= 34) add(s, 187);
    if (v >= 35) add(s, 188);
    return s;
}

// One bit set per version index for each table, built once when setTables is first called.
struct SetTables {
    IdSet exists[kLastVersion + 1];
    IdSet overworld[kLastVersion + 1];
    SetTables() {
        for (int v = 0; v <= kLastVersion; v++) {
            exists[v] = buildVersionSet(v);
            overworld[v] = buildOverworldSet(v);
        }
    }
};

const SetTables& setTables() {
    static const SetTables tables;
    return tables;
}

// Every version below 1 reads index 1, and every version past the last index reads the last.
int clampVersion(int32_t v) {
    if (v < 1) return 1;
    if (v > kLastVersion) return kLastVersion;
    return v;
}

// A 64 x 64 grid: i gives temperature i / 63, j gives humidity j / 63, and rain is their product.
// Example i = 32, j = 10: t = 0.508, r = 0.081, below 0.2 with t between 0.5 and 0.95, so savanna.
// i = j = 63 gives rainforest.
struct BetaTable {
    uint8_t biome[64 * 64];
    BetaTable() {
        for (int j = 0; j < 64; j++) {
            for (int i = 0; i < 64; i++) {
                float t = float(i) / 63.0f;
                float h = float(j) / 63.0f;
                float r = h * t;
                int b;
                if (t < 0.1f) {
                    b = snowy_tundra;
                } else if (r < 0.2f) {
                    b = t < 0.5f ? snowy_tundra : (t < 0.95f ? savanna : desert);
                } else if (r > 0.5f && t < 0.7f) {
                    b = swamp;
                } else if (t < 0.5f) {
                    b = taiga;
                } else if (t < 0.97f) {
                    b = r < 0.35f ? shrubland : forest;
                } else {
                    b = r < 0.45f ? plains : (r < 0.9f ? seasonal_forest : rainforest);
                }
                biome[i + 64 * j] = uint8_t(b);
            }
        }
    }
};

const BetaTable& betaTable() {
    static const BetaTable table;
    return table;
}

}  // namespace

const char* biomeIdName(int32_t id) {
    for (const NameEntry& e : kNames)
        if (e.id == id) return e.name;
    return nullptr;
}

// From version 22 a renamed id answers its later name; every other id falls back to kNames.
const char* biomeNameForVersion(int32_t version, int32_t id) {
    if (version >= 22)
        for (const NameEntry& e : kLaterNames)
            if (e.id == id) return e.name;
    return biomeIdName(id);
}

int32_t isBiomeInVersion(int32_t version, int32_t id) {
    return has(setTables().exists[clampVersion(version)], id) ? 1 : 0;
}

int32_t biomeInOverworld(int32_t version, int32_t id) {
    return has(setTables().overworld[clampVersion(version)], id) ? 1 : 0;
}

// Groups variants under one representative id, e.g. 131 and 162 fall under mountains. Ids without
// a group answer -1.
int32_t biomeCategoryOf(int32_t version, int32_t id) {
    switch (id) {
        case 0: case 10: case 24: case 44: case 45: case 46: case 47: case 48: case 49: case 50:
            return ocean;
        case 1: case 129:
            return plains;
        case 2: case 17: case 130:
            return desert;
        case 3: case 20: case 34: case 131: case 162:
            return mountains;
        case 4: case 18: case 27: case 28: case 29: case 132: case 155: case 156: case 157: case 188:
            return forest;
        case 5: case 19: case 30: case 31: case 32: case 33: case 133: case 158: case 160: case 161:
            return taiga;
        case 6: case 134:
            return swamp;
        case 7: case 11:
            return river;
        case 8: case 170: case 171: case 172: case 173:
            return nether_wastes;
        case 12: case 13: case 140:
            return snowy_tundra;
        case 14: case 15:
            return mushroom_fields;
        case 16: case 26:
            return beach;
        case 21: case 22: case 23: case 149: case 151: case 168: case 169:
            return jungle;
        case 25:
            return stone_shore;
        case 35: case 36: case 163: case 164:
            return savanna;
        case 37: case 165: case 166: case 167:
            return badlands;
        case 38: case 39:
            // 38 and 39 join the badlands group only up to version 18.
            return version <= 18 ? badlands : badlands_plateau;
        default:
            return -1;
    }
}

int32_t biomesAlike(int32_t version, int32_t a, int32_t b) {
    if (a == b) return 1;
    // Up to version 18 a first id of 38 or 39 matches only 38 or 39, before any category test
    // runs.
    if (version <= 18 && (a == 38 || a == 39)) return (b == 38 || b == 39) ? 1 : 0;
    return biomeCategoryOf(version, a) == biomeCategoryOf(version, b) ? 1 : 0;
}

int32_t mutatedBiomeOf(int32_t version, int32_t id) {
    switch (id) {
        case 1: return 129;
        case 2: return 130;
        case 3: return 131;
        case 4: return 132;
        case 5: return 133;
        case 6: return 134;
        case 12: return 140;
        case 21: return 149;
        case 23: return 151;
        // Versions 12 and 13 shift this pair: 27 maps to 156, and 28 has no variant.
        case 27: return (version == 12 || version == 13) ? 156 : 155;
        case 28: return (version == 12 || version == 13) ? -1 : 156;
        case 29: return 157;
        case 30: return 158;
        case 32: return 160;
        case 33: return 161;
        case 34: return 162;
        case 35: return 163;
        case 36: return 164;
        case 37: return 165;
        case 38: return 166;
        case 39: return 167;
        default: return -1;
    }
}

// Writes only the non-null outputs and answers 1; unknown ids answer 0 and leave the outputs
// untouched.
int32_t biomeDepthScale(int32_t id, double* depth, double* scale, int32_t* third) {
    double d, s;
    int32_t t;
    switch (id) {
        case 0: case 10: case 45: case 46: d = -1.0; s = 0.1; t = 62; break;
        case 44: d = -1.0; s = 0.1; t = 0; break;
        case 24: case 48: case 49: case 50: d = -1.8; s = 0.1; t = 62; break;
        case 47: d = -1.8; s = 0.1; t = 0; break;
        case 1: case 12: case 35: case 129: d = 0.125; s = 0.05; t = 62; break;
        case 2: d = 0.125; s = 0.05; t = 0; break;
        case 3: case 34: case 131: case 162: d = 1.0; s = 0.5; t = 62; break;
        case 4: case 21: case 23: case 27: case 29: case 168: d = 0.1; s = 0.2; t = 62; break;
        case 37: case 165: d = 0.1; s = 0.2; t = 0; break;
        case 5: case 30: case 32: case 160: case 161: d = 0.2; s = 0.2; t = 62; break;
        case 6: d = -0.2; s = 0.1; t = 62; break;
        case 7: case 11: d = -0.5; s = 0.0; t = 60; break;
        case 13: case 18: case 19: case 22: case 28: case 31: case 33: case 169:
            d = 0.45; s = 0.3; t = 62; break;
        case 17: case 166: case 167: d = 0.45; s = 0.3; t = 0; break;
        case 14: d = 0.2; s = 0.3; t = 0; break;
        case 15: d = 0.0; s = 0.025; t = 0; break;
        case 16: case 26: d = 0.0; s = 0.025; t = 64; break;
        case 20: d = 0.8; s = 0.3; t = 62; break;
        case 25: d = 0.1; s = 0.8; t = 64; break;
        case 36: d = 1.5; s = 0.025; t = 62; break;
        case 38: case 39: d = 1.5; s = 0.025; t = 0; break;
        case 130: d = 0.225; s = 0.25; t = 0; break;
        case 132: d = 0.1; s = 0.4; t = 62; break;
        case 133: case 158: d = 0.3; s = 0.4; t = 62; break;
        case 134: d = -0.1; s = 0.3; t = 62; break;
        case 140: d = 0.425; s = 0.45; t = 0; break;
        case 149: case 151: case 155: case 157: d = 0.2; s = 0.4; t = 62; break;
        case 156: d = 0.55; s = 0.5; t = 62; break;
        case 163: d = 0.3625; s = 1.225; t = 62; break;
        case 164: d = 1.05; s = 1.212; t = 62; break;
        default: return 0;
    }
    if (depth) *depth = d;
    if (scale) *scale = s;
    if (third) *third = t;
    return 1;
}

int32_t isOceanBiome(int32_t id) {
    return (id == 0 || id == 10 || id == 24 || (id >= 44 && id <= 50)) ? 1 : 0;
}
int32_t isDeepOceanBiome(int32_t id) { return (id == 24 || (id >= 47 && id <= 50)) ? 1 : 0; }
int32_t isShallowOceanBiome(int32_t id) {
    return (id == 0 || id == 10 || (id >= 44 && id <= 46)) ? 1 : 0;
}
int32_t isBadlandsBiome(int32_t id) { return ((id >= 37 && id <= 39) || (id >= 165 && id <= 167)) ? 1 : 0; }
int32_t isSnowyBiome(int32_t id) {
    switch (id) {
        case 10: case 11: case 12: case 13: case 26: case 30: case 31: case 140: case 158:
            return 1;
        default:
            return 0;
    }
}

// Scales to 0..63 by truncating toward zero, then clamps, e.g. t = 0.5 gives 31.5, so index 31.
// Out-of-range inputs land on the edge cells.
int32_t betaBiomeFromClimate(float temperature, float humidity) {
    int i = int(temperature * 63.0f);
    int j = int(humidity * 63.0f);
    if (i < 0) i = 0;
    if (i > 63) i = 63;
    if (j < 0) j = 0;
    if (j > 63) j = 63;
    return betaTable().biome[i + 64 * j];
}

// Answers six bounds pairs. Below 2 only the first two pairs are set, 0..10000, the range of the
// climate lookup's single-value answers. From 2 to 21 there are none.
const int32_t (*climateParameterBounds(int32_t version))[2] {
    static const int32_t beta[6][2] = {{0, 10000}, {0, 10000}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
    static const int32_t modern[6][2] = {{-4501, 5500}, {-3500, 6999}, {-10500, 300},
                                         {-7799, 5500}, {1000, 10500}, {-9333, 9333}};
    if (version < 2) return beta;
    if (version <= 21) return nullptr;
    return modern;
}

// Unlisted ids stay black. Each packed value is split high byte first into red, green and blue.
void defaultBiomeColors(unsigned char colors[256][3]) {
    static const struct {
        int id;
        uint32_t rgb;
    } table[] = {
        {0, 0x000070}, {1, 0x8db360}, {2, 0xfa9418}, {3, 0x606060}, {4, 0x056621}, {5, 0x0b6a5f},
        {6, 0x07f9b2}, {7, 0x0000ff}, {8, 0x572526}, {9, 0x8080ff}, {10, 0x7070d6}, {11, 0xa0a0ff},
        {12, 0xffffff}, {13, 0xa0a0a0}, {14, 0xff00ff}, {15, 0xa000ff}, {16, 0xfade55}, {17, 0xd25f12},
        {18, 0x22551c}, {19, 0x163933}, {20, 0x72789a}, {21, 0x507b0a}, {22, 0x2c4205}, {23, 0x60930f},
        {24, 0x000030}, {25, 0xa2a284}, {26, 0xfaf0c0}, {27, 0x307444}, {28, 0x1f5f32}, {29, 0x40511a},
        {30, 0x31554a}, {31, 0x243f36}, {32, 0x596651}, {33, 0x454f3e}, {34, 0x5b7352}, {35, 0xbdb25f},
        {36, 0xa79d64}, {37, 0xd94515}, {38, 0xb09765}, {39, 0xca8c65}, {40, 0x4b4bab}, {41, 0xc9c959},
        {42, 0xb5b536}, {43, 0x7070cc}, {44, 0x0000ac}, {45, 0x000090}, {46, 0x202070}, {47, 0x000050},
        {48, 0x000040}, {49, 0x202038}, {50, 0x404090}, {51, 0x2f560f}, {52, 0x47840e}, {53, 0x789e31},
        {129, 0xb5db88}, {130, 0xffbc40}, {131, 0x888888}, {132, 0x2d8e49}, {133, 0x339287},
        {134, 0x2fffda}, {140, 0xb4dcdc}, {149, 0x78a332}, {151, 0x88bb37}, {155, 0x589c6c},
        {156, 0x47875a}, {157, 0x687942}, {158, 0x597d72}, {160, 0x818e79}, {161, 0x6d7766},
        {162, 0x839b7a}, {163, 0xe5da87}, {164, 0xcfc58c}, {165, 0xff6d3d}, {166, 0xd8bf8d},
        {167, 0xf2b48d}, {168, 0x849500}, {169, 0x5c6c04}, {170, 0x4d3a2e}, {171, 0x981a11},
        {172, 0x49907b}, {173, 0x645f63}, {174, 0x4e3012}, {175, 0x283c00}, {177, 0x60a445},
        {178, 0x47726c}, {179, 0xc4c4c4}, {180, 0xdcdcc8}, {181, 0xb0b3ce}, {182, 0x7b8f74},
        {183, 0x031f29}, {184, 0x2ccc8e}, {185, 0xff91c8}, {186, 0x696d95}, {187, 0xc8d232},
        {188, 0xeb9234},
    };
    std::memset(colors, 0, 256 * 3);
    for (const auto& e : table) {
        colors[e.id][0] = (unsigned char)(e.rgb >> 16);
        colors[e.id][1] = (unsigned char)(e.rgb >> 8);
        colors[e.id][2] = (unsigned char)(e.rgb);
    }
}

// Only ids 0..4 get colours; every other entry stays black.
void climateClassColors(unsigned char colors[256][3]) {
    static const uint32_t table[5] = {0x0000a0, 0xffc000, 0x00a000, 0x606060, 0xffffff};
    std::memset(colors, 0, 256 * 3);
    for (int i = 0; i < 5; i++) {
        colors[i][0] = (unsigned char)(table[i] >> 16);
        colors[i][1] = (unsigned char)(table[i] >> 8);
        colors[i][2] = (unsigned char)(table[i]);
    }
}
