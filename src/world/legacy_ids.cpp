/*
 * Turns the numeric ids and data values of pre-flattening Java worlds into today's names, and
 * renames old entity and block entity ids. legacy_block_name resolves ids whose name depends on
 * the data value in a switch, then falls back to the kPlain table indexed by id. legacy_item_name
 * uses kOldBlockNames to tell which ids below 256 have an item, then hands those to
 * legacy_block_name with the damage as data. legacy_named_item first finds a numeric id for an old
 * item name. Unknown blocks become "air"; unknown biomes, items, entities and careers give an
 * empty view. Every name returned is a view of a string literal, so it stays valid for the whole
 * run.
 */
#include "world/legacy_ids.h"

#include <array>
#include <span>

namespace qm {

namespace {

using Names = std::array<std::string_view, 16>;

// The sixteen dye colours in the order of their data values.
constexpr Names kWool = {"white_wool", "orange_wool", "magenta_wool", "light_blue_wool", "yellow_wool", "lime_wool",
                         "pink_wool", "gray_wool", "light_gray_wool", "cyan_wool", "purple_wool", "blue_wool",
                         "brown_wool", "green_wool", "red_wool", "black_wool"};
// Uses the same colour order as kWool, as does every 16-entry colour table below.
// legacy_block_name masks data to 0..15 first, so indexing these tables directly never leaves the
// array.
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
// Serves id 159 (stained clay); uncoloured terracotta, id 172, sits in kPlain instead.
constexpr Names kTerracotta = {
    "white_terracotta", "orange_terracotta", "magenta_terracotta", "light_blue_terracotta", "yellow_terracotta",
    "lime_terracotta", "pink_terracotta", "gray_terracotta", "light_gray_terracotta", "cyan_terracotta",
    "purple_terracotta", "blue_terracotta", "brown_terracotta", "green_terracotta", "red_terracotta",
    "black_terracotta"};
// Serves id 171; concrete (251) and concrete powder (252) below are likewise picked by data value
// alone.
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
// Fills ids 235..250 of kPlain through the loop at its end, as kShulkerBox fills 219..234.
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
    // Value-initialised, so every id not assigned below holds an empty view. Those ids, and every
    // id the switch in legacy_block_name answers first (1, 3, 5, 6 ...), are left empty here.
    std::array<std::string_view, 256> t{};
    t[0] = "air";
    // Ids 8/9, 10/11, 61/62 and the other flowing-or-lit pairs share one modern name. The state
    // the second id stood for is not reported.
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
    // The loop covers 219..250 with one colour per id. 251 and 252 are answered in the switch, and
    // the empty entries 253 and 254 fall through to "air".
    for (int i = 0; i < 16; ++i) {
        t[static_cast<std::size_t>(219 + i)] = kShulkerBox[static_cast<std::size_t>(i)];
        t[static_cast<std::size_t>(235 + i)] = kGlazed[static_cast<std::size_t>(i)];
    }
    t[255] = "structure_block";
    return t;
}();

// Id 1 by data value 0..6; data 7..15 become "stone" through pick.
constexpr std::array<std::string_view, 7> kStone = {"stone",   "granite",          "polished_granite", "diorite",
                                                    "polished_diorite", "andesite", "polished_andesite"};
constexpr std::array<std::string_view, 6> kWoods = {"oak", "spruce", "birch", "jungle", "acacia", "dark_oak"};
// Id 5 by data value; values 6..15 fall back to oak planks.
constexpr std::array<std::string_view, 6> kPlanks = {"oak_planks",   "spruce_planks", "birch_planks",
                                                     "jungle_planks", "acacia_planks", "dark_oak_planks"};
// Id 6 with data & 7, which drops the bit 8 that sapling data sets on top of the kind; 6 and 7
// fall back to oak.
constexpr std::array<std::string_view, 6> kSaplings = {"oak_sapling",   "spruce_sapling", "birch_sapling",
                                                       "jungle_sapling", "acacia_sapling", "dark_oak_sapling"};
// Holds both log ids: 17 indexes entries 0..3 with data & 3, and 162 indexes 4..5 with 4 + (data &
// 1). Bits 4 and 8 give the axis, and with both set the block is the matching kWood entry instead.
// E.g. id 17 data 5 gives spruce_log, and id 17 data 13 gives spruce_wood.
constexpr std::array<std::string_view, 6> kLogs = {"oak_log",    "spruce_log", "birch_log",
                                                   "jungle_log", "acacia_log", "dark_oak_log"};
// A log with bark on all six sides (both axis bits set).
constexpr std::array<std::string_view, 6> kWood = {"oak_wood",    "spruce_wood", "birch_wood",
                                                   "jungle_wood", "acacia_wood", "dark_oak_wood"};
// Id 18 uses data & 3 and id 161 uses 4 + (data & 1), so the higher bits of leaf data never change
// the name.
constexpr std::array<std::string_view, 6> kLeaves = {"oak_leaves",    "spruce_leaves", "birch_leaves",
                                                     "jungle_leaves", "acacia_leaves", "dark_oak_leaves"};
// Ids 125 and 126 with data & 7, the bit 8 being the half; values 6 and 7 fall back to oak.
constexpr std::array<std::string_view, 6> kWoodSlabs = {"oak_slab",    "spruce_slab", "birch_slab",
                                                        "jungle_slab", "acacia_slab", "dark_oak_slab"};
// Exactly eight entries, so data & 7 from ids 43 and 44 is always in range without pick.
constexpr std::array<std::string_view, 8> kStoneSlabs = {"smooth_stone_slab", "sandstone_slab", "petrified_oak_slab",
                                                         "cobblestone_slab",  "brick_slab",     "stone_brick_slab",
                                                         "nether_brick_slab", "quartz_slab"};
// Id 38 by data value; 9..15 become "poppy".
constexpr std::array<std::string_view, 9> kFlowers = {"poppy",      "blue_orchid", "allium",
                                                      "azure_bluet", "red_tulip",   "orange_tulip",
                                                      "white_tulip", "pink_tulip",  "oxeye_daisy"};
// Id 175 with data & 7, so both halves of a tall plant index this table the same way; 6 and 7 fall
// back to sunflower.
constexpr std::array<std::string_view, 6> kTallPlants = {"sunflower", "lilac",    "tall_grass",
                                                         "large_fern", "rose_bush", "peony"};
// Id 97 by data value; 6..15 become infested_stone.
constexpr std::array<std::string_view, 6> kInfested = {
    "infested_stone", "infested_cobblestone", "infested_stone_bricks", "infested_mossy_stone_bricks",
    "infested_cracked_stone_bricks", "infested_chiseled_stone_bricks"};
// Id 98 by data value; 4..15 become stone_bricks.
constexpr std::array<std::string_view, 4> kStoneBricks = {"stone_bricks", "mossy_stone_bricks",
                                                          "cracked_stone_bricks", "chiseled_stone_bricks"};

// Returns the first name for an index past the end instead of reading outside the array; e.g.
// pick(kStone, 9) gives "stone".
template <std::size_t N>
std::string_view pick(const std::array<std::string_view, N>& names, std::uint32_t i) {
    return i < N ? names[i] : names[0];
}

}  // namespace

// legacy_block_name ignores bit 8 of id 175, so this check is the only way to tell the upper half
// of a tall plant from the lower.
bool legacy_is_upper_plant_half(std::uint32_t id, std::uint32_t data) { return id == 175 && (data & 8) != 0; }

std::string_view legacy_block_name(std::uint32_t id, std::uint32_t data) {
    // Only the low four bits count, which keeps every direct 16-entry lookup below in range; e.g.
    // data 19 is read as 3.
    data &= 15;
    switch (id) {
        case 1: return pick(kStone, data);
        // Data 1 and 2 pick the variants; every other value, including 3..15, is plain dirt.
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
        // Data 0 and 3..15 give "dead_bush", the same name as id 32 in kPlain.
        case 31: return data == 1 ? "grass" : data == 2 ? "fern" : "dead_bush";
        case 35: return kWool[data];
        case 38: return pick(kFlowers, data);
        // Data 8, 9 and 15 name smooth full blocks. Any other value drops bit 8 and takes the slab
        // entry; e.g. data 11 gives kStoneSlabs[3], "cobblestone_slab".
        case 43:  // double slabs: a full block of the slab's material
            if (data == 8) return "smooth_stone";
            if (data == 9) return "smooth_sandstone";
            if (data == 15) return "smooth_quartz";
            return kStoneSlabs[data & 7];
        case 44: return kStoneSlabs[data & 7];
        case 125:
        case 126: return pick(kWoodSlabs, data & 7);
        // Only data 8 gives the smooth block; any other value, including 0 and 9..15, is the slab.
        case 181: return data == 8 ? "smooth_red_sandstone" : "red_sandstone_slab";
        case 95: return kStainedGlass[data];
        case 97: return pick(kInfested, data);
        case 98: return pick(kStoneBricks, data);
        // Data 10 and 15 are the stem pieces for both ids; the remaining values, the cap faces,
        // name the block by id.
        case 99:
        case 100:  // the stem pieces of huge mushrooms
            if (data == 10 || data == 15) return "mushroom_stem";
            return id == 99 ? "brown_mushroom_block" : "red_mushroom_block";
        case 139: return data == 1 ? "mossy_cobblestone_wall" : "cobblestone_wall";
        // The low two bits hold the facing and the upper two the wear, so data >> 2 picks the
        // anvil. E.g. data 6 gives 1, "chipped_anvil", and data 12..15 give 3, which falls back to
        // "anvil".
        case 145: return (data >> 2) == 1 ? "chipped_anvil" : (data >> 2) == 2 ? "damaged_anvil" : "anvil";
        // Data 2..4 are the pillar orientations and all share one name; 0 and 5..15 are the plain
        // block.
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
    // Only ids without a switch case get here. An id of 256 or more, or one whose kPlain entry is
    // empty, becomes "air".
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
        // Unlisted ids, such as 51..126, 128 or 176 and above, give an empty view, which a caller
        // can tell apart from every real name.
        default: return {};
    }
}


// ---- items, block entities and entities ----

namespace {

// The names worlds from 1.8 to 1.12 store for items, by numeric id: blocks 0..255, then items
// from 256 on (kOldItemNames) and the music discs from 2256 on (kOldDiscNames).
constexpr std::array<std::string_view, 256> kOldBlockNames = {
    "air", "stone", "grass", "dirt", "cobblestone", "planks", "sapling", "bedrock", "flowing_water", "water",
    "flowing_lava", "lava", "sand", "gravel", "gold_ore", "iron_ore", "coal_ore", "log", "leaves", "sponge",
    "glass", "lapis_ore", "lapis_block", "dispenser", "sandstone", "noteblock", "bed", "golden_rail",
    "detector_rail", "sticky_piston", "web", "tallgrass", "deadbush", "piston", "piston_head", "wool",
    "piston_extension", "yellow_flower", "red_flower", "brown_mushroom", "red_mushroom", "gold_block",
    "iron_block", "double_stone_slab", "stone_slab", "brick_block", "tnt", "bookshelf", "mossy_cobblestone",
    "obsidian", "torch", "fire", "mob_spawner", "oak_stairs", "chest", "redstone_wire", "diamond_ore",
    "diamond_block", "crafting_table", "wheat", "farmland", "furnace", "lit_furnace", "standing_sign",
    "wooden_door", "ladder", "rail", "stone_stairs", "wall_sign", "lever", "stone_pressure_plate", "iron_door",
    "wooden_pressure_plate", "redstone_ore", "lit_redstone_ore", "unlit_redstone_torch", "redstone_torch",
    "stone_button", "snow_layer", "ice", "snow", "cactus", "clay", "reeds", "jukebox", "fence", "pumpkin",
    "netherrack", "soul_sand", "glowstone", "portal", "lit_pumpkin", "cake", "unpowered_repeater",
    "powered_repeater", "stained_glass", "trapdoor", "monster_egg", "stonebrick", "brown_mushroom_block",
    "red_mushroom_block", "iron_bars", "glass_pane", "melon_block", "pumpkin_stem", "melon_stem", "vine",
    "fence_gate", "brick_stairs", "stone_brick_stairs", "mycelium", "waterlily", "nether_brick",
    "nether_brick_fence", "nether_brick_stairs", "nether_wart", "enchanting_table", "brewing_stand", "cauldron",
    "end_portal", "end_portal_frame", "end_stone", "dragon_egg", "redstone_lamp", "lit_redstone_lamp",
    "double_wooden_slab", "wooden_slab", "cocoa", "sandstone_stairs", "emerald_ore", "ender_chest",
    "tripwire_hook", "tripwire", "emerald_block", "spruce_stairs", "birch_stairs", "jungle_stairs",
    "command_block", "beacon", "cobblestone_wall", "flower_pot", "carrots", "potatoes", "wooden_button", "skull",
    "anvil", "trapped_chest", "light_weighted_pressure_plate", "heavy_weighted_pressure_plate",
    "unpowered_comparator", "powered_comparator", "daylight_detector", "redstone_block", "quartz_ore", "hopper",
    "quartz_block", "quartz_stairs", "activator_rail", "dropper", "stained_hardened_clay", "stained_glass_pane",
    "leaves2", "log2", "acacia_stairs", "dark_oak_stairs", "slime", "barrier", "iron_trapdoor", "prismarine",
    "sea_lantern", "hay_block", "carpet", "hardened_clay", "coal_block", "packed_ice", "double_plant",
    "standing_banner", "wall_banner", "daylight_detector_inverted", "red_sandstone", "red_sandstone_stairs",
    "double_stone_slab2", "stone_slab2", "spruce_fence_gate", "birch_fence_gate", "jungle_fence_gate",
    "dark_oak_fence_gate", "acacia_fence_gate", "spruce_fence", "birch_fence", "jungle_fence", "dark_oak_fence",
    "acacia_fence", "spruce_door", "birch_door", "jungle_door", "acacia_door", "dark_oak_door", "end_rod",
    "chorus_plant", "chorus_flower", "purpur_block", "purpur_pillar", "purpur_stairs", "purpur_double_slab",
    "purpur_slab", "end_bricks", "beetroots", "grass_path", "end_gateway", "repeating_command_block",
    "chain_command_block", "frosted_ice", "magma", "nether_wart_block", "red_nether_brick", "bone_block",
    "structure_void", "observer", "white_shulker_box", "orange_shulker_box", "magenta_shulker_box",
    "light_blue_shulker_box", "yellow_shulker_box", "lime_shulker_box", "pink_shulker_box", "gray_shulker_box",
    "silver_shulker_box", "cyan_shulker_box", "purple_shulker_box", "blue_shulker_box", "brown_shulker_box",
    "green_shulker_box", "red_shulker_box", "black_shulker_box", "white_glazed_terracotta",
    "orange_glazed_terracotta", "magenta_glazed_terracotta", "light_blue_glazed_terracotta",
    "yellow_glazed_terracotta", "lime_glazed_terracotta", "pink_glazed_terracotta", "gray_glazed_terracotta",
    "silver_glazed_terracotta", "cyan_glazed_terracotta", "purple_glazed_terracotta", "blue_glazed_terracotta",
    "brown_glazed_terracotta", "green_glazed_terracotta", "red_glazed_terracotta", "black_glazed_terracotta",
    "concrete", "concrete_powder", "", "", "structure_block"};

// Items 256..453: the stored name and, where it changed, today's name (else empty).
struct OldItem {
    // Empty only for an id that never had an item (451); legacy_item_name turns it into an empty
    // view.
    std::string_view old_name;
    // Empty when the stored name is still current, so old_name is returned as it stands.
    std::string_view modern;
};
// Indexed by id - 256, so the 198 entries cover ids 256..453; e.g. entry 67 is id 323, "sign",
// returned as "oak_sign".
constexpr std::array<OldItem, 198> kOldItemNames = {{
    {"iron_shovel", ""}, {"iron_pickaxe", ""}, {"iron_axe", ""}, {"flint_and_steel", ""}, {"apple", ""},
    {"bow", ""}, {"arrow", ""}, {"coal", ""}, {"diamond", ""}, {"iron_ingot", ""}, {"gold_ingot", ""},
    {"iron_sword", ""}, {"wooden_sword", ""}, {"wooden_shovel", ""}, {"wooden_pickaxe", ""}, {"wooden_axe", ""},
    {"stone_sword", ""}, {"stone_shovel", ""}, {"stone_pickaxe", ""}, {"stone_axe", ""}, {"diamond_sword", ""},
    {"diamond_shovel", ""}, {"diamond_pickaxe", ""}, {"diamond_axe", ""}, {"stick", ""}, {"bowl", ""},
    {"mushroom_stew", ""}, {"golden_sword", ""}, {"golden_shovel", ""}, {"golden_pickaxe", ""},
    {"golden_axe", ""}, {"string", ""}, {"feather", ""}, {"gunpowder", ""}, {"wooden_hoe", ""}, {"stone_hoe", ""},
    {"iron_hoe", ""}, {"diamond_hoe", ""}, {"golden_hoe", ""}, {"wheat_seeds", ""}, {"wheat", ""}, {"bread", ""},
    {"leather_helmet", ""}, {"leather_chestplate", ""}, {"leather_leggings", ""}, {"leather_boots", ""},
    {"chainmail_helmet", ""}, {"chainmail_chestplate", ""}, {"chainmail_leggings", ""}, {"chainmail_boots", ""},
    {"iron_helmet", ""}, {"iron_chestplate", ""}, {"iron_leggings", ""}, {"iron_boots", ""},
    {"diamond_helmet", ""}, {"diamond_chestplate", ""}, {"diamond_leggings", ""}, {"diamond_boots", ""},
    {"golden_helmet", ""}, {"golden_chestplate", ""}, {"golden_leggings", ""}, {"golden_boots", ""},
    {"flint", ""}, {"porkchop", ""}, {"cooked_porkchop", ""}, {"painting", ""}, {"golden_apple", ""},
    {"sign", "oak_sign"}, {"wooden_door", "oak_door"}, {"bucket", ""}, {"water_bucket", ""}, {"lava_bucket", ""},
    {"minecart", ""}, {"saddle", ""}, {"iron_door", ""}, {"redstone", ""}, {"snowball", ""}, {"boat", "oak_boat"},
    {"leather", ""}, {"milk_bucket", ""}, {"brick", ""}, {"clay_ball", ""}, {"reeds", "sugar_cane"}, {"paper", ""},
    {"book", ""}, {"slime_ball", ""}, {"chest_minecart", ""}, {"furnace_minecart", ""}, {"egg", ""},
    {"compass", ""}, {"fishing_rod", ""}, {"clock", ""}, {"glowstone_dust", ""}, {"fish", ""},
    {"cooked_fish", ""}, {"dye", ""}, {"bone", ""}, {"sugar", ""}, {"cake", ""}, {"bed", ""}, {"repeater", ""},
    {"cookie", ""}, {"filled_map", ""}, {"shears", ""}, {"melon", "melon_slice"}, {"pumpkin_seeds", ""},
    {"melon_seeds", ""}, {"beef", ""}, {"cooked_beef", ""}, {"chicken", ""}, {"cooked_chicken", ""},
    {"rotten_flesh", ""}, {"ender_pearl", ""}, {"blaze_rod", ""}, {"ghast_tear", ""}, {"gold_nugget", ""},
    {"nether_wart", ""}, {"potion", ""}, {"glass_bottle", ""}, {"spider_eye", ""}, {"fermented_spider_eye", ""},
    {"blaze_powder", ""}, {"magma_cream", ""}, {"brewing_stand", ""}, {"cauldron", ""}, {"ender_eye", ""},
    {"speckled_melon", "glistering_melon_slice"}, {"spawn_egg", ""}, {"experience_bottle", ""},
    {"fire_charge", ""}, {"writable_book", ""}, {"written_book", ""}, {"emerald", ""}, {"item_frame", ""},
    {"flower_pot", ""}, {"carrot", ""}, {"potato", ""}, {"baked_potato", ""}, {"poisonous_potato", ""},
    {"map", ""}, {"golden_carrot", ""}, {"skull", ""}, {"carrot_on_a_stick", ""}, {"nether_star", ""},
    {"pumpkin_pie", ""}, {"fireworks", "firework_rocket"}, {"firework_charge", "firework_star"},
    {"enchanted_book", ""}, {"comparator", ""}, {"netherbrick", "nether_brick"}, {"quartz", ""},
    {"tnt_minecart", ""}, {"hopper_minecart", ""}, {"prismarine_shard", ""}, {"prismarine_crystals", ""},
    {"rabbit", ""}, {"cooked_rabbit", ""}, {"rabbit_stew", ""}, {"rabbit_foot", ""}, {"rabbit_hide", ""},
    {"armor_stand", ""}, {"iron_horse_armor", ""}, {"golden_horse_armor", ""}, {"diamond_horse_armor", ""},
    {"lead", ""}, {"name_tag", ""}, {"command_block_minecart", ""}, {"mutton", ""}, {"cooked_mutton", ""},
    {"banner", ""}, {"end_crystal", ""}, {"spruce_door", ""}, {"birch_door", ""}, {"jungle_door", ""},
    {"acacia_door", ""}, {"dark_oak_door", ""}, {"chorus_fruit", ""}, {"chorus_fruit_popped", "popped_chorus_fruit"},
    {"beetroot", ""}, {"beetroot_seeds", ""}, {"beetroot_soup", ""}, {"dragon_breath", ""}, {"splash_potion", ""},
    {"spectral_arrow", ""}, {"tipped_arrow", ""}, {"lingering_potion", ""}, {"shield", ""}, {"elytra", ""},
    {"spruce_boat", ""}, {"birch_boat", ""}, {"jungle_boat", ""}, {"acacia_boat", ""}, {"dark_oak_boat", ""},
    {"totem_of_undying", ""}, {"shulker_shell", ""}, {"", ""}, {"iron_nugget", ""}, {"knowledge_book", ""},
}};
constexpr std::uint32_t kFirstOldItem = 256;

// Only its size is read, as the width of the disc id range 2256..2267.
constexpr std::array<std::string_view, 12> kDiscs = {"13", "cat", "blocks", "chirp", "far", "mall",
                                                     "mellohi", "stal", "strad", "ward", "11", "wait"};
// Kept in the same order as kModernDiscNames, so legacy_named_item returns the modern name found
// at the matching index.
constexpr std::array<std::string_view, 12> kOldDiscNames = {
    "record_13", "record_cat", "record_blocks", "record_chirp", "record_far", "record_mall",
    "record_mellohi", "record_stal", "record_strad", "record_ward", "record_11", "record_wait"};
constexpr std::array<std::string_view, 12> kModernDiscNames = {
    "music_disc_13", "music_disc_cat", "music_disc_blocks", "music_disc_chirp", "music_disc_far",
    "music_disc_mall", "music_disc_mellohi", "music_disc_stal", "music_disc_strad", "music_disc_ward",
    "music_disc_11", "music_disc_wait"};
constexpr std::uint32_t kFirstDisc = 2256;

// Dye items by damage value (ink sac, rose red, cactus green ... bone meal).
constexpr Names kDyeItems = {"ink_sac", "red_dye", "green_dye", "cocoa_beans", "lapis_lazuli", "purple_dye",
                             "cyan_dye", "light_gray_dye", "gray_dye", "pink_dye", "lime_dye", "yellow_dye",
                             "light_blue_dye", "magenta_dye", "orange_dye", "bone_meal"};
// Id 355 by damage & 15, in the same colour order as wool.
constexpr Names kBeds = {"white_bed", "orange_bed", "magenta_bed", "light_blue_bed", "yellow_bed", "lime_bed",
                         "pink_bed", "gray_bed", "light_gray_bed", "cyan_bed", "purple_bed", "blue_bed",
                         "brown_bed", "green_bed", "red_bed", "black_bed"};
// Banner item damage runs through the colours in the opposite order, so the index is 15 - damage;
// e.g. damage 0 gives kBanners[15], "black_banner", and damage 15 gives "white_banner".
constexpr Names kBanners = {"white_banner", "orange_banner", "magenta_banner", "light_blue_banner",
                            "yellow_banner", "lime_banner", "pink_banner", "gray_banner", "light_gray_banner",
                            "cyan_banner", "purple_banner", "blue_banner", "brown_banner", "green_banner",
                            "red_banner", "black_banner"};
// Id 397 by damage 0..5; any other damage gives "skeleton_skull".
constexpr std::array<std::string_view, 6> kSkulls = {"skeleton_skull", "wither_skeleton_skull", "zombie_head",
                                                     "player_head", "creeper_head", "dragon_head"};
// Id 349 by damage 0..3; other values give "cod".
constexpr std::array<std::string_view, 4> kFish = {"cod", "salmon", "tropical_fish", "pufferfish"};

// One old-to-new id pair; the tables of these are searched with renamed.
struct Rename {
    std::string_view from;
    std::string_view to;
};

// Block entities as worlds before 1.11 name them.
constexpr Rename kOldBlockEntities[] = {
    {"Airportal", "end_portal"},     {"Banner", "banner"},        {"Beacon", "beacon"},
    {"Bed", "bed"},                  {"Cauldron", "brewing_stand"}, {"Chest", "chest"},
    {"Comparator", "comparator"},    {"Control", "command_block"}, {"DLDetector", "daylight_detector"},
    {"Dropper", "dropper"},          {"EnchantTable", "enchanting_table"}, {"EndGateway", "end_gateway"},
    {"EnderChest", "ender_chest"},   {"FlowerPot", "flower_pot"}, {"Furnace", "furnace"},
    {"Hopper", "hopper"},            {"MobSpawner", "mob_spawner"}, {"Music", "noteblock"},
    {"Piston", "piston"},            {"RecordPlayer", "jukebox"}, {"Sign", "sign"},
    {"Skull", "skull"},              {"Structure", "structure_block"}, {"Trap", "dispenser"},
};

// Entities as worlds before 1.11 name them, and the later names that changed since (1.11 to
// 1.15; some are what Bedrock worlds still store).
constexpr Rename kOldEntities[] = {
    {"AreaEffectCloud", "area_effect_cloud"}, {"ArmorStand", "armor_stand"}, {"Arrow", "arrow"},
    {"Bat", "bat"}, {"Blaze", "blaze"}, {"Boat", "boat"}, {"CaveSpider", "cave_spider"}, {"Chicken", "chicken"},
    {"Cow", "cow"}, {"Creeper", "creeper"}, {"DragonFireball", "dragon_fireball"}, {"EnderCrystal", "end_crystal"},
    {"EnderDragon", "ender_dragon"}, {"Enderman", "enderman"}, {"Endermite", "endermite"},
    {"EntityHorse", "horse"}, {"EyeOfEnderSignal", "eye_of_ender"}, {"FallingSand", "falling_block"},
    {"Fireball", "fireball"}, {"FireworksRocketEntity", "firework_rocket"}, {"Ghast", "ghast"},
    {"Giant", "giant"}, {"Guardian", "guardian"}, {"Item", "item"}, {"ItemFrame", "item_frame"},
    {"LavaSlime", "magma_cube"}, {"LeashKnot", "leash_knot"}, {"LightningBolt", "lightning_bolt"},
    {"Minecart", "minecart"}, {"MinecartChest", "chest_minecart"},
    {"MinecartCommandBlock", "command_block_minecart"}, {"MinecartFurnace", "furnace_minecart"},
    {"MinecartHopper", "hopper_minecart"}, {"MinecartRideable", "minecart"},
    {"MinecartSpawner", "spawner_minecart"}, {"MinecartTNT", "tnt_minecart"}, {"MushroomCow", "mooshroom"},
    {"Ozelot", "ocelot"}, {"Painting", "painting"}, {"Pig", "pig"}, {"PigZombie", "zombified_piglin"},
    {"PolarBear", "polar_bear"}, {"PrimedTnt", "tnt"}, {"Rabbit", "rabbit"}, {"Sheep", "sheep"},
    {"Shulker", "shulker"}, {"ShulkerBullet", "shulker_bullet"}, {"Silverfish", "silverfish"},
    {"Skeleton", "skeleton"}, {"Slime", "slime"}, {"SmallFireball", "small_fireball"}, {"Snowball", "snowball"},
    {"SnowMan", "snow_golem"}, {"SpectralArrow", "spectral_arrow"}, {"Spider", "spider"}, {"Squid", "squid"},
    {"ThrownEgg", "egg"}, {"ThrownEnderpearl", "ender_pearl"}, {"ThrownExpBottle", "experience_bottle"},
    {"ThrownPotion", "potion"}, {"TippedArrow", "arrow"}, {"Villager", "villager"},
    {"VillagerGolem", "iron_golem"}, {"Witch", "witch"}, {"WitherBoss", "wither"}, {"WitherSkull", "wither_skull"},
    {"Wolf", "wolf"}, {"XPOrb", "experience_orb"}, {"Zombie", "zombie"},
    // Names of 1.11 to 1.15.
    {"zombie_pigman", "zombified_piglin"}, {"snowman", "snow_golem"}, {"villager_golem", "iron_golem"},
    {"ender_crystal", "end_crystal"}, {"evocation_illager", "evoker"}, {"vindication_illager", "vindicator"},
    {"illusion_illager", "illusioner"}, {"evocation_fangs", "evoker_fangs"},
    {"commandblock_minecart", "command_block_minecart"}, {"fireworks_rocket", "firework_rocket"},
    {"xp_orb", "experience_orb"}, {"xp_bottle", "experience_bottle"}, {"eye_of_ender_signal", "eye_of_ender"},
};

// A linear, case-sensitive scan in which the first match wins. An id already in modern form, or
// unknown, gives an empty view.
std::string_view renamed(std::span<const Rename> table, std::string_view id) {
    for (const Rename& r : table)
        if (r.from == id) return r.to;
    return {};
}

}  // namespace

std::string_view legacy_item_name(std::uint32_t id, std::uint32_t damage) {
    if (id < kFirstOldItem) {
        // Air has no item, so id 0 is empty rather than "air".
        if (id == 0) return {};
        // The item keeps its wear directly in the damage, unlike the block, whose data also holds
        // the facing, so damage 1 and 2 are read as they stand.
        if (id == 145) return damage == 1 ? "chipped_anvil" : damage == 2 ? "damaged_anvil" : "anvil";
        // The bed block id always gives red_bed; coloured beds come through item id 355.
        if (id == 26) return "red_bed";
        // Block ids without a stored name (253 and 254) have no item and give an empty view, not
        // "air".
        if (kOldBlockNames[id].empty()) return {};
        // The damage is read as block data; legacy_block_name masks it to 0..15, so e.g. id 35
        // with damage 14 gives "red_wool".
        return legacy_block_name(id, damage);
    }
    // The disc range lies far past the end of the item table, so it must be tested before the
    // bound check that follows.
    if (id >= kFirstDisc && id < kFirstDisc + kDiscs.size()) return kModernDiscNames[id - kFirstDisc];
    // Ids 454..2255, and any id past the discs, give an empty view.
    if (id >= kFirstOldItem + kOldItemNames.size()) return {};
    const OldItem& item = kOldItemNames[id - kFirstOldItem];
    if (item.old_name.empty()) return {};
    switch (id) {
        // Only the ids listed in this switch depend on the damage; every other item id ignores it.
        case 263: return damage == 1 ? "charcoal" : "coal";
        case 322: return damage == 1 ? "enchanted_golden_apple" : "golden_apple";
        case 349: return damage < kFish.size() ? kFish[damage] : kFish[0];
        case 350: return damage == 1 ? "cooked_salmon" : "cooked_cod";
        // Dyes mask the damage to 0..15, so any value picks one of the sixteen; e.g. damage 4
        // gives "lapis_lazuli".
        case 351: return kDyeItems[damage & 15];
        case 355: return kBeds[damage & 15];
        case 397: return damage < kSkulls.size() ? kSkulls[damage] : kSkulls[0];
        case 425: return kBanners[15 - (damage & 15)];
        default: break;
    }
    // The changed name wins where there is one; e.g. id 323 "sign" gives "oak_sign", and id 280
    // "stick" stays "stick".
    return item.modern.empty() ? item.old_name : item.modern;
}

std::string_view legacy_named_item(std::string_view name, std::uint32_t damage) {
    // Item names first: a block without an item of its own ("cake", "skull", "reeds") shares
    // its name with the item that places it.
    for (std::uint32_t i = 0; i < kOldItemNames.size(); ++i)
        if (!kOldItemNames[i].old_name.empty() && kOldItemNames[i].old_name == name)
            return legacy_item_name(kFirstOldItem + i, damage);
    // Old disc names map straight to the modern ones without going through numeric ids.
    for (std::uint32_t i = 0; i < kOldDiscNames.size(); ++i)
        if (kOldDiscNames[i] == name) return kModernDiscNames[i];
    // Starts at 1, so "air" finds no match and gives an empty view. A block name such as "log"
    // with damage 1 goes through legacy_item_name as id 17 and gives "spruce_log".
    for (std::uint32_t i = 1; i < kOldBlockNames.size(); ++i)
        if (!kOldBlockNames[i].empty() && kOldBlockNames[i] == name) return legacy_item_name(i, damage);
    return {};
}

// Only the old CamelCase ids are keys, so a lowercase modern id such as "chest" gives an empty
// view.
std::string_view legacy_block_entity_name(std::string_view id) { return renamed(kOldBlockEntities, id); }

std::string_view legacy_entity_name(std::string_view id, std::int32_t variant) {
    const std::string_view name = renamed(kOldEntities, id);
    // Unknown ids give an empty view whatever the variant; the variant only matters for the five
    // ids tested below.
    if (name.empty()) return name;
    // Variant 0..4 picks the horse kind; any other value keeps "horse".
    if (id == "EntityHorse") {
        constexpr std::array<std::string_view, 5> kHorses = {"horse", "donkey", "mule", "zombie_horse",
                                                             "skeleton_horse"};
        return variant >= 0 && variant < 5 ? kHorses[static_cast<std::size_t>(variant)] : name;
    }
    // Variant 1 gives "wither_skeleton", 2 gives "stray", and every other value gives "skeleton".
    if (id == "Skeleton") return variant == 1 ? "wither_skeleton" : variant == 2 ? "stray" : name;
    // Variants 1..5 all give "zombie_villager" and 6 gives "husk"; the rest stay "zombie".
    if (id == "Zombie") return variant >= 1 && variant <= 5 ? "zombie_villager" : variant == 6 ? "husk" : name;
    if (id == "Guardian") return variant == 1 ? "elder_guardian" : name;
    // Only "Minecart" is checked here; "MinecartChest" and the other named minecart ids already
    // map directly through the table.
    if (id == "Minecart") return variant == 1 ? "chest_minecart" : variant == 2 ? "furnace_minecart" : name;
    return name;
}

std::string_view legacy_villager_profession(std::int32_t profession, std::int32_t career) {
    // Rows are professions 0..5 and columns careers 1..4; empty cells are careers a profession
    // does not have.
    constexpr std::array<std::array<std::string_view, 4>, 6> kCareers = {{
        {"farmer", "fisherman", "shepherd", "fletcher"},
        {"librarian", "cartographer", "", ""},
        {"cleric", "", "", ""},
        {"armorer", "weaponsmith", "toolsmith", ""},
        {"butcher", "leatherworker", "", ""},
        {"nitwit", "", "", ""},
    }};
    // Negative professions and those of 6 or more give an empty view.
    if (profession < 0 || profession >= static_cast<std::int32_t>(kCareers.size())) return {};
    const auto& careers = kCareers[static_cast<std::size_t>(profession)];
    // Career 0 (or none, before 1.8) is the profession's first.
    const std::size_t i = career >= 1 && career <= 4 ? static_cast<std::size_t>(career - 1) : 0;
    // A career outside 1..4, or one whose cell is empty, falls back to the profession's first
    // career; e.g. profession 2 with career 3 gives "cleric".
    return careers[i].empty() ? careers[0] : careers[i];
}

}  // namespace qm
