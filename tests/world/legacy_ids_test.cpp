// The renaming tables of older worlds' item, block-entity and entity ids.
#include "world/legacy_ids.h"

#include <gtest/gtest.h>

#include <string_view>

namespace qm {
namespace {

// An empty expected string means that the table has no name for that input.
TEST(LegacyIdTables, ItemsBlockEntitiesAndEntities) {
    // got holds the result of a lookup made while the array is built, so every lookup runs before
    // any comparison. The string_view comparison is by content.
    struct Case {
        const char* what;
        std::string_view got;
        std::string_view want;
    };
    // The rows show these rules. Data values pick block variants. Numeric items run from 256 to
    // 453, with 451 unnamed, and discs run from 2256 to 2267. Ids 0 and 454 have no name. Named
    // items of 1.8 to 1.12 are renamed or passed through unchanged, and names from later worlds
    // give empty. Today's lower-case block entity and entity ids also give empty, so the tables
    // never fall back to the name they were given. For entities, the second argument picks a
    // variant, and an unknown Horse Type falls back to horse. For villagers, career 0 falls back
    // to the profession's own name, and profession 6 has no name.
    const Case cases[] = {
        // Numeric items: blocks by their data, items from 256, discs from 2256.
        {"stone", legacy_item_name(1, 0), "stone"},
        {"granite", legacy_item_name(1, 1), "granite"},
        {"birch log", legacy_item_name(17, 2), "birch_log"},
        {"red wool", legacy_item_name(35, 14), "red_wool"},
        {"chipped anvil by its item damage", legacy_item_name(145, 1), "chipped_anvil"},
        {"the first item", legacy_item_name(256, 0), "iron_shovel"},
        {"charcoal", legacy_item_name(263, 1), "charcoal"},
        {"enchanted golden apple", legacy_item_name(322, 1), "enchanted_golden_apple"},
        {"oak sign", legacy_item_name(323, 0), "oak_sign"},
        {"sugar cane", legacy_item_name(338, 0), "sugar_cane"},
        {"pufferfish", legacy_item_name(349, 3), "pufferfish"},
        {"bone meal", legacy_item_name(351, 15), "bone_meal"},
        {"lapis", legacy_item_name(351, 4), "lapis_lazuli"},
        {"creeper head", legacy_item_name(397, 4), "creeper_head"},
        {"firework rocket", legacy_item_name(401, 0), "firework_rocket"},
        {"black banner of damage 0", legacy_item_name(425, 0), "black_banner"},
        {"shield", legacy_item_name(442, 0), "shield"},
        {"the last item", legacy_item_name(453, 0), "knowledge_book"},
        {"the gap at 451", legacy_item_name(451, 0), ""},
        {"past the items", legacy_item_name(454, 0), ""},
        {"disc 13", legacy_item_name(2256, 0), "music_disc_13"},
        {"disc wait", legacy_item_name(2267, 0), "music_disc_wait"},
        {"past the discs", legacy_item_name(2268, 0), ""},
        {"air", legacy_item_name(0, 0), ""},
        // Names of 1.8 to 1.12: the item of a name shared with a block is the item.
        {"wool by damage", legacy_named_item("wool", 5), "lime_wool"},
        {"grass", legacy_named_item("grass", 0), "grass_block"},
        {"the reeds item", legacy_named_item("reeds", 0), "sugar_cane"},
        {"the skull item", legacy_named_item("skull", 1), "wither_skeleton_skull"},
        {"the cake item", legacy_named_item("cake", 0), "cake"},
        {"a record", legacy_named_item("record_cat", 0), "music_disc_cat"},
        {"a light gray shulker box", legacy_named_item("silver_shulker_box", 0), "light_gray_shulker_box"},
        {"an unchanged item", legacy_named_item("diamond", 0), "diamond"},
        {"a name of no older world", legacy_named_item("netherite_ingot", 0), ""},
        // Block entities of worlds before 1.11.
        {"Chest", legacy_block_entity_name("Chest"), "chest"},
        {"MobSpawner", legacy_block_entity_name("MobSpawner"), "mob_spawner"},
        {"EnchantTable", legacy_block_entity_name("EnchantTable"), "enchanting_table"},
        {"Airportal", legacy_block_entity_name("Airportal"), "end_portal"},
        {"today's chest", legacy_block_entity_name("chest"), ""},
        // Entities, with the kinds stored apart.
        {"EntityHorse", legacy_entity_name("EntityHorse"), "horse"},
        {"a mule", legacy_entity_name("EntityHorse", 2), "mule"},
        {"a horse of an unknown Type", legacy_entity_name("EntityHorse", 9), "horse"},
        {"PigZombie", legacy_entity_name("PigZombie"), "zombified_piglin"},
        {"LavaSlime", legacy_entity_name("LavaSlime"), "magma_cube"},
        {"MushroomCow", legacy_entity_name("MushroomCow"), "mooshroom"},
        {"Ozelot", legacy_entity_name("Ozelot"), "ocelot"},
        {"WitherBoss", legacy_entity_name("WitherBoss"), "wither"},
        {"MinecartChest", legacy_entity_name("MinecartChest"), "chest_minecart"},
        {"a chest minecart of the Minecart id", legacy_entity_name("Minecart", 1), "chest_minecart"},
        {"a zombie villager", legacy_entity_name("Zombie", 3), "zombie_villager"},
        {"evocation_illager of 1.12", legacy_entity_name("evocation_illager"), "evoker"},
        {"today's zombie", legacy_entity_name("zombie"), ""},
        // Villagers before 1.14: profession and career.
        {"a fisherman", legacy_villager_profession(0, 2), "fisherman"},
        {"a priest", legacy_villager_profession(2, 1), "cleric"},
        {"a toolsmith", legacy_villager_profession(3, 3), "toolsmith"},
        {"a librarian of 1.7 without a career", legacy_villager_profession(1, 0), "librarian"},
        {"a nitwit", legacy_villager_profession(5, 0), "nitwit"},
        {"a profession of no game", legacy_villager_profession(6, 1), ""},
    };
    // The label streamed after the check names the failing row.
    for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

}  // namespace
}  // namespace qm
