#include "world/legacy_ids.h"

#include <array>

namespace qm {

namespace {

using Names = std::array<std::string_view, 16>;

// The sixteen dye colours in the order of their data values.
constexpr Names kWool = {"white_wool", "orange_wool", "magenta_wool", "light_blue_wool", "yellow_wool", "lime_wool",
                         "pink_wool", "gray_wool", "light_gray_wool", "cyan_wool", "purple_wool", "blue_wool",
                         "brown_wool", "green_wool", "red_wool", "black_wool"};
constexpr Names kStainedGlass = {
    "white_stained_glass", "orange_stained_glass", "magenta_stained_glass", "light_blue_stained_glass",
    "yellow_stained_glass", "lime_stained_glass", "pink_stained_glass", "gray_stained_glass",
    "light_gray_stained_glass", "cyan_stained_glass", "purple_stained_glass", "blue_stained_glass",
    "brown_stained_glass", "green_stained_glass", "red_stained_glass", "black_stained_glass"};
constexpr Names kStainedPane = {
    "white_stained_glass_pane", "orange_stained_glass_pane", "magenta_stained_glass_pane",
    "light_blue_stained_glass_pane", "yellow_stained_glass_pane", "lime_stained_glass_pane",
    "pink_stained_glass_pane", "gray_stained_glass_pane", "light_gray_stained_glass_pane",
    "cyan_stained_glass_pane", "purple_stained_glass_pane", "blue_stained_glass_pane",
    "brown_stained_glass_pane", "green_stained_glass_pane", "red_stained_glass_pane", "black_stained_glass_pane"};
constexpr Names kTerracotta = {
    "white_terracotta", "orange_terracotta", "magenta_terracotta", "light_blue_terracotta", "yellow_terracotta",
    "lime_terracotta", "pink_terracotta", "gray_terracotta", "light_gray_terracotta", "cyan_terracotta",
    "purple_terracotta", "blue_terracotta", "brown_terracotta", "green_terracotta", "red_terracotta",
    "black_terracotta"};
constexpr Names kCarpet = {"white_carpet", "orange_carpet", "magenta_carpet", "light_blue_carpet", "yellow_carpet",
                           "lime_carpet", "pink_carpet", "gray_carpet", "light_gray_carpet", "cyan_carpet",
                           "purple_carpet", "blue_carpet", "brown_carpet", "green_carpet", "red_carpet",
                           "black_carpet"};
constexpr Names kConcrete = {
    "white_concrete", "orange_concrete", "magenta_concrete", "light_blue_concrete", "yellow_concrete",
    "lime_concrete", "pink_concrete", "gray_concrete", "light_gray_concrete", "cyan_concrete", "purple_concrete",
    "blue_concrete", "brown_concrete", "green_concrete", "red_concrete", "black_concrete"};
constexpr Names kConcretePowder = {
    "white_concrete_powder", "orange_concrete_powder", "magenta_concrete_powder", "light_blue_concrete_powder",
    "yellow_concrete_powder", "lime_concrete_powder", "pink_concrete_powder", "gray_concrete_powder",
    "light_gray_concrete_powder", "cyan_concrete_powder", "purple_concrete_powder", "blue_concrete_powder",
    "brown_concrete_powder", "green_concrete_powder", "red_concrete_powder", "black_concrete_powder"};
// Ids 219..234 and 235..250: one id per colour.
constexpr Names kShulkerBox = {
    "white_shulker_box", "orange_shulker_box", "magenta_shulker_box", "light_blue_shulker_box",
    "yellow_shulker_box", "lime_shulker_box", "pink_shulker_box", "gray_shulker_box", "light_gray_shulker_box",
    "cyan_shulker_box", "purple_shulker_box", "blue_shulker_box", "brown_shulker_box", "green_shulker_box",
    "red_shulker_box", "black_shulker_box"};
constexpr Names kGlazed = {
    "white_glazed_terracotta", "orange_glazed_terracotta", "magenta_glazed_terracotta",
    "light_blue_glazed_terracotta", "yellow_glazed_terracotta", "lime_glazed_terracotta",
    "pink_glazed_terracotta", "gray_glazed_terracotta", "light_gray_glazed_terracotta",
    "cyan_glazed_terracotta", "purple_glazed_terracotta", "blue_glazed_terracotta", "brown_glazed_terracotta",
    "green_glazed_terracotta", "red_glazed_terracotta", "black_glazed_terracotta"};

// Blocks whose data value only holds a facing, a growth stage or a power
// level: one name per id. Empty entries are ids with data-dependent names
// (below) or ids the game never had.
constexpr auto kPlain = [] {
    std::array<std::string_view, 256> t{};
    t[0] = "air";
    t[2] = "grass_block";
    t[4] = "cobblestone";
    t[7] = "bedrock";
    t[8] = "water";  // flowing
    t[9] = "water";
    t[10] = "lava";  // flowing
    t[11] = "lava";
    t[13] = "gravel";
    t[14] = "gold_ore";
    t[15] = "iron_ore";
    t[16] = "coal_ore";
    t[20] = "glass";
    t[21] = "lapis_ore";
    t[22] = "lapis_block";
    t[23] = "dispenser";
    t[25] = "note_block";
    t[26] = "red_bed";  // the colour lives in the block entity; red unless dyed
    t[27] = "powered_rail";
    t[28] = "detector_rail";
    t[29] = "sticky_piston";
    t[30] = "cobweb";
    t[32] = "dead_bush";
    t[33] = "piston";
    t[34] = "piston_head";
    t[36] = "moving_piston";
    t[37] = "dandelion";
    t[39] = "brown_mushroom";
    t[40] = "red_mushroom";
    t[41] = "gold_block";
    t[42] = "iron_block";
    t[45] = "bricks";
    t[46] = "tnt";
    t[47] = "bookshelf";
    t[48] = "mossy_cobblestone";
    t[49] = "obsidian";
    t[50] = "torch";
    t[51] = "fire";
    t[52] = "spawner";
    t[53] = "oak_stairs";
    t[54] = "chest";
    t[55] = "redstone_wire";
    t[56] = "diamond_ore";
    t[57] = "diamond_block";
    t[58] = "crafting_table";
    t[59] = "wheat";
    t[60] = "farmland";
    t[61] = "furnace";
    t[62] = "furnace";  // lit
    t[63] = "oak_sign";
    t[64] = "oak_door";
    t[65] = "ladder";
    t[66] = "rail";
    t[67] = "cobblestone_stairs";
    t[68] = "oak_wall_sign";
    t[69] = "lever";
    t[70] = "stone_pressure_plate";
    t[71] = "iron_door";
    t[72] = "oak_pressure_plate";
    t[73] = "redstone_ore";
    t[74] = "redstone_ore";  // lit
    t[75] = "redstone_torch";  // unlit
    t[76] = "redstone_torch";
    t[77] = "stone_button";
    t[78] = "snow";  // the layer
    t[79] = "ice";
    t[80] = "snow_block";
    t[81] = "cactus";
    t[82] = "clay";
    t[83] = "sugar_cane";
    t[84] = "jukebox";
    t[85] = "oak_fence";
    t[86] = "carved_pumpkin";  // pumpkins of these versions always have a face
    t[87] = "netherrack";
    t[88] = "soul_sand";
    t[89] = "glowstone";
    t[90] = "nether_portal";
    t[91] = "jack_o_lantern";
    t[92] = "cake";
    t[93] = "repeater";
    t[94] = "repeater";  // powered
    t[96] = "oak_trapdoor";
    t[101] = "iron_bars";
    t[102] = "glass_pane";
    t[103] = "melon";
    t[104] = "pumpkin_stem";
    t[105] = "melon_stem";
    t[106] = "vine";
    t[107] = "oak_fence_gate";
    t[108] = "brick_stairs";
    t[109] = "stone_brick_stairs";
    t[110] = "mycelium";
    t[111] = "lily_pad";
    t[112] = "nether_bricks";
    t[113] = "nether_brick_fence";
    t[114] = "nether_brick_stairs";
    t[115] = "nether_wart";
    t[116] = "enchanting_table";
    t[117] = "brewing_stand";
    t[118] = "cauldron";
    t[119] = "end_portal";
    t[120] = "end_portal_frame";
    t[121] = "end_stone";
    t[122] = "dragon_egg";
    t[123] = "redstone_lamp";
    t[124] = "redstone_lamp";  // lit
    t[127] = "cocoa";
    t[128] = "sandstone_stairs";
    t[129] = "emerald_ore";
    t[130] = "ender_chest";
    t[131] = "tripwire_hook";
    t[132] = "tripwire";
    t[133] = "emerald_block";
    t[134] = "spruce_stairs";
    t[135] = "birch_stairs";
    t[136] = "jungle_stairs";
    t[137] = "command_block";
    t[138] = "beacon";
    t[140] = "flower_pot";
    t[141] = "carrots";
    t[142] = "potatoes";
    t[143] = "oak_button";
    t[144] = "skeleton_skull";  // the kind lives in the block entity
    t[146] = "trapped_chest";
    t[147] = "light_weighted_pressure_plate";
    t[148] = "heavy_weighted_pressure_plate";
    t[149] = "comparator";
    t[150] = "comparator";  // powered
    t[151] = "daylight_detector";
    t[152] = "redstone_block";
    t[153] = "nether_quartz_ore";
    t[154] = "hopper";
    t[156] = "quartz_stairs";
    t[157] = "activator_rail";
    t[158] = "dropper";
    t[163] = "acacia_stairs";
    t[164] = "dark_oak_stairs";
    t[165] = "slime_block";
    t[166] = "barrier";
    t[167] = "iron_trapdoor";
    t[169] = "sea_lantern";
    t[170] = "hay_block";
    t[172] = "terracotta";
    t[173] = "coal_block";
    t[174] = "packed_ice";
    t[176] = "white_banner";  // the colour lives in the block entity
    t[177] = "white_wall_banner";
    t[178] = "daylight_detector";  // inverted
    t[180] = "red_sandstone_stairs";
    t[182] = "red_sandstone_slab";
    t[183] = "spruce_fence_gate";
    t[184] = "birch_fence_gate";
    t[185] = "jungle_fence_gate";
    t[186] = "dark_oak_fence_gate";
    t[187] = "acacia_fence_gate";
    t[188] = "spruce_fence";
    t[189] = "birch_fence";
    t[190] = "jungle_fence";
    t[191] = "dark_oak_fence";
    t[192] = "acacia_fence";
    t[193] = "spruce_door";
    t[194] = "birch_door";
    t[195] = "jungle_door";
    t[196] = "acacia_door";
    t[197] = "dark_oak_door";
    t[198] = "end_rod";
    t[199] = "chorus_plant";
    t[200] = "chorus_flower";
    t[201] = "purpur_block";
    t[202] = "purpur_pillar";
    t[203] = "purpur_stairs";
    t[204] = "purpur_slab";  // double
    t[205] = "purpur_slab";
    t[206] = "end_stone_bricks";
    t[207] = "beetroots";
    t[208] = "dirt_path";
    t[209] = "end_gateway";
    t[210] = "repeating_command_block";
    t[211] = "chain_command_block";
    t[212] = "frosted_ice";
    t[213] = "magma_block";
    t[214] = "nether_wart_block";
    t[215] = "red_nether_bricks";
    t[216] = "bone_block";
    t[217] = "structure_void";
    t[218] = "observer";
    for (int i = 0; i < 16; ++i) {
        t[static_cast<std::size_t>(219 + i)] = kShulkerBox[static_cast<std::size_t>(i)];
        t[static_cast<std::size_t>(235 + i)] = kGlazed[static_cast<std::size_t>(i)];
    }
    t[255] = "structure_block";
    return t;
}();

constexpr std::array<std::string_view, 7> kStone = {"stone",   "granite",          "polished_granite", "diorite",
                                                    "polished_diorite", "andesite", "polished_andesite"};
constexpr std::array<std::string_view, 6> kWoods = {"oak", "spruce", "birch", "jungle", "acacia", "dark_oak"};
constexpr std::array<std::string_view, 6> kPlanks = {"oak_planks",   "spruce_planks", "birch_planks",
                                                     "jungle_planks", "acacia_planks", "dark_oak_planks"};
constexpr std::array<std::string_view, 6> kSaplings = {"oak_sapling",   "spruce_sapling", "birch_sapling",
                                                       "jungle_sapling", "acacia_sapling", "dark_oak_sapling"};
constexpr std::array<std::string_view, 6> kLogs = {"oak_log",    "spruce_log", "birch_log",
                                                   "jungle_log", "acacia_log", "dark_oak_log"};
// A log with bark on all six sides (both axis bits set).
constexpr std::array<std::string_view, 6> kWood = {"oak_wood",    "spruce_wood", "birch_wood",
                                                   "jungle_wood", "acacia_wood", "dark_oak_wood"};
constexpr std::array<std::string_view, 6> kLeaves = {"oak_leaves",    "spruce_leaves", "birch_leaves",
                                                     "jungle_leaves", "acacia_leaves", "dark_oak_leaves"};
constexpr std::array<std::string_view, 6> kWoodSlabs = {"oak_slab",    "spruce_slab", "birch_slab",
                                                        "jungle_slab", "acacia_slab", "dark_oak_slab"};
constexpr std::array<std::string_view, 8> kStoneSlabs = {"smooth_stone_slab", "sandstone_slab", "petrified_oak_slab",
                                                         "cobblestone_slab",  "brick_slab",     "stone_brick_slab",
                                                         "nether_brick_slab", "quartz_slab"};
constexpr std::array<std::string_view, 9> kFlowers = {"poppy",      "blue_orchid", "allium",
                                                      "azure_bluet", "red_tulip",   "orange_tulip",
                                                      "white_tulip", "pink_tulip",  "oxeye_daisy"};
constexpr std::array<std::string_view, 6> kTallPlants = {"sunflower", "lilac",    "tall_grass",
                                                         "large_fern", "rose_bush", "peony"};
constexpr std::array<std::string_view, 6> kInfested = {
    "infested_stone", "infested_cobblestone", "infested_stone_bricks", "infested_mossy_stone_bricks",
    "infested_cracked_stone_bricks", "infested_chiseled_stone_bricks"};
constexpr std::array<std::string_view, 4> kStoneBricks = {"stone_bricks", "mossy_stone_bricks",
                                                          "cracked_stone_bricks", "chiseled_stone_bricks"};

template <std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& names, std::uint32_t i) {
    return i < N ? names[i] : names[0];
}

}  // namespace

bool legacy_is_upper_plant_half(std::uint32_t id, std::uint32_t data) { return id == 175 && (data & 8) != 0; }

std::string_view legacy_block_name(std::uint32_t id, std::uint32_t data) {
    data &= 15;
    switch (id) {
        case 1: return pick(kStone, data);
        case 3: return data == 1 ? "coarse_dirt" : data == 2 ? "podzol" : "dirt";
        case 5: return pick(kPlanks, data);
        case 6: return pick(kSaplings, data & 7);
        case 12: return data == 1 ? "red_sand" : "sand";
        case 17: return (data & 12) == 12 ? kWood[data & 3] : kLogs[data & 3];
        case 162: return (data & 12) == 12 ? kWood[4 + (data & 1)] : kLogs[4 + (data & 1)];
        case 18: return kLeaves[data & 3];
        case 161: return kLeaves[4 + (data & 1)];
        case 19: return data == 1 ? "wet_sponge" : "sponge";
        case 24: return data == 1 ? "chiseled_sandstone" : data == 2 ? "cut_sandstone" : "sandstone";
        case 179: return data == 1 ? "chiseled_red_sandstone" : data == 2 ? "cut_red_sandstone" : "red_sandstone";
        case 31: return data == 1 ? "grass" : data == 2 ? "fern" : "dead_bush";
        case 35: return kWool[data];
        case 38: return pick(kFlowers, data);
        case 43:  // double slabs: a full block of the slab's material
            if (data == 8) return "smooth_stone";
            if (data == 9) return "smooth_sandstone";
            if (data == 15) return "smooth_quartz";
            return kStoneSlabs[data & 7];
        case 44: return kStoneSlabs[data & 7];
        case 125:
        case 126: return pick(kWoodSlabs, data & 7);
        case 181: return data == 8 ? "smooth_red_sandstone" : "red_sandstone_slab";
        case 95: return kStainedGlass[data];
        case 97: return pick(kInfested, data);
        case 98: return pick(kStoneBricks, data);
        case 99:
        case 100:  // the stem pieces of huge mushrooms
            if (data == 10 || data == 15) return "mushroom_stem";
            return id == 99 ? "brown_mushroom_block" : "red_mushroom_block";
        case 139: return data == 1 ? "mossy_cobblestone_wall" : "cobblestone_wall";
        case 145: return (data >> 2) == 1 ? "chipped_anvil" : (data >> 2) == 2 ? "damaged_anvil" : "anvil";
        case 155: return data == 1 ? "chiseled_quartz_block" : data >= 2 && data <= 4 ? "quartz_pillar" : "quartz_block";
        case 159: return kTerracotta[data];
        case 160: return kStainedPane[data];
        case 168: return data == 1 ? "prismarine_bricks" : data == 2 ? "dark_prismarine" : "prismarine";
        case 171: return kCarpet[data];
        case 175: return pick(kTallPlants, data & 7);  // the upper half: see legacy_is_upper_plant_half
        case 251: return kConcrete[data];
        case 252: return kConcretePowder[data];
        default: break;
    }
    if (id < kPlain.size() && !kPlain[id].empty()) return kPlain[id];
    return "air";
}

std::string_view legacy_biome_name(std::int32_t id) {
    // Ids the game merged into others keep the name of the biome they became.
    switch (id) {
        case 0: return "ocean";
        case 1: return "plains";
        case 2: return "desert";
        case 3: return "windswept_hills";
        case 4: return "forest";
        case 5: return "taiga";
        case 6: return "swamp";
        case 7: return "river";
        case 8: return "nether_wastes";
        case 9: return "the_end";
        case 10: return "frozen_ocean";
        case 11: return "frozen_river";
        case 12: return "snowy_plains";
        case 13: return "snowy_plains";
        case 14: return "mushroom_fields";
        case 15: return "mushroom_fields";
        case 16: return "beach";
        case 17: return "desert";
        case 18: return "forest";
        case 19: return "taiga";
        case 20: return "windswept_hills";
        case 21: return "jungle";
        case 22: return "jungle";
        case 23: return "sparse_jungle";
        case 24: return "deep_ocean";
        case 25: return "stony_shore";
        case 26: return "snowy_beach";
        case 27: return "birch_forest";
        case 28: return "birch_forest";
        case 29: return "dark_forest";
        case 30: return "snowy_taiga";
        case 31: return "snowy_taiga";
        case 32: return "old_growth_pine_taiga";
        case 33: return "old_growth_pine_taiga";
        case 34: return "windswept_forest";
        case 35: return "savanna";
        case 36: return "savanna_plateau";
        case 37: return "badlands";
        case 38: return "wooded_badlands";
        case 39: return "badlands";
        case 40: return "small_end_islands";
        case 41: return "end_midlands";
        case 42: return "end_highlands";
        case 43: return "end_barrens";
        case 44: return "warm_ocean";
        case 45: return "lukewarm_ocean";
        case 46: return "cold_ocean";
        case 47: return "warm_ocean";
        case 48: return "deep_lukewarm_ocean";
        case 49: return "deep_cold_ocean";
        case 50: return "deep_frozen_ocean";
        case 127: return "the_void";
        case 129: return "sunflower_plains";
        case 130: return "desert";
        case 131: return "windswept_gravelly_hills";
        case 132: return "flower_forest";
        case 133: return "taiga";
        case 134: return "swamp";
        case 140: return "ice_spikes";
        case 149: return "jungle";
        case 151: return "sparse_jungle";
        case 155: return "old_growth_birch_forest";
        case 156: return "old_growth_birch_forest";
        case 157: return "dark_forest";
        case 158: return "snowy_taiga";
        case 160: return "old_growth_spruce_taiga";
        case 161: return "old_growth_spruce_taiga";
        case 162: return "windswept_gravelly_hills";
        case 163: return "windswept_savanna";
        case 164: return "windswept_savanna";
        case 165: return "eroded_badlands";
        case 166: return "wooded_badlands";
        case 167: return "badlands";
        case 168: return "bamboo_jungle";
        case 169: return "bamboo_jungle";
        case 170: return "soul_sand_valley";
        case 171: return "crimson_forest";
        case 172: return "warped_forest";
        case 173: return "basalt_deltas";
        case 174: return "dripstone_caves";
        case 175: return "lush_caves";
        default: return {};
    }
}

}  // namespace qm
