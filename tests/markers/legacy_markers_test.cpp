// Markers of worlds saved before the game renamed its ids: block entities, entities, spawner
// mobs and the items in containers read by today's names, from hand-made entries and from
// the region files of 1.8.9 and 1.9 worlds.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

#include "markers/block_entity_parser.h"
#include "markers/block_entity_reader.h"
#include "markers/entity_parser.h"
#include "markers/entity_reader.h"
#include "markers/item_stack.h"
#include "marker_test_support.h"

namespace qm {
namespace legacy_markers_test {

using namespace qm::test;
namespace fs = std::filesystem;

// Builds the compound and adds a Pos of three doubles, so every entity case carries the same
// position.
NbtValue at_origin(std::initializer_list<std::pair<std::string, NbtValue>> entries) {
    NbtValue e = C(entries);
    put(e, "Pos", Lst({D(0.5), D(64.0), D(0.5)}));
    return e;
}

// Each stored id, sometimes together with a variant field, must give today's type. EntityHorse
// with Type, Skeleton with SkeletonType, Zombie with IsVillager or ZombieType, and Guardian with
// Elder each split into separate types. PigZombie and minecraft:zombie_pigman both become
// zombified_piglin. A current namespaced id only loses its prefix, and an unknown id comes back
// exactly as stored, capitals included.
TEST(LegacyIds, EntitiesReadByTodaysNames) {
    const struct {
        const char* what;
        NbtValue entity;
        const char* type;
    } cases[] = {
        {"a horse of 1.10", at_origin({{"id", S("EntityHorse")}}), "horse"},
        {"a donkey stored as a horse of Type 1", at_origin({{"id", S("EntityHorse")}, {"Type", I(1)}}), "donkey"},
        {"a skeleton horse", at_origin({{"id", S("EntityHorse")}, {"Type", I(4)}}), "skeleton_horse"},
        {"a wither skeleton", at_origin({{"id", S("Skeleton")}, {"SkeletonType", B(1)}}), "wither_skeleton"},
        {"a stray", at_origin({{"id", S("Skeleton")}, {"SkeletonType", B(2)}}), "stray"},
        {"a zombie villager of 1.9", at_origin({{"id", S("Zombie")}, {"IsVillager", B(1)}}), "zombie_villager"},
        {"a husk of 1.10", at_origin({{"id", S("Zombie")}, {"ZombieType", I(6)}}), "husk"},
        {"a plain zombie", at_origin({{"id", S("Zombie")}}), "zombie"},
        {"an elder guardian", at_origin({{"id", S("Guardian")}, {"Elder", B(1)}}), "elder_guardian"},
        {"a pig zombie", at_origin({{"id", S("PigZombie")}}), "zombified_piglin"},
        {"a zombie pigman of 1.12", at_origin({{"id", S("minecraft:zombie_pigman")}}), "zombified_piglin"},
        {"a snow golem", at_origin({{"id", S("SnowMan")}}), "snow_golem"},
        {"a player-built golem", at_origin({{"id", S("VillagerGolem")}, {"PlayerCreated", B(1)}}), "iron_golem"},
        {"a chicken", at_origin({{"id", S("Chicken")}}), "chicken"},
        {"today's cow stays", at_origin({{"id", S("minecraft:cow")}}), "cow"},
        {"an unknown id stays as stored", at_origin({{"id", S("SomeModMob")}}), "SomeModMob"},
    };
    for (const auto& c : cases) {
        const auto g = parse_game_entity(c.entity);
        // ASSERT_TRUE ends the test at the first case that parses to nothing.
        ASSERT_TRUE(g) << c.what;
        EXPECT_EQ(g->type, c.type) << c.what;
    }
    // A villager of 1.12 names its trade by profession and career.
    const auto smith = parse_game_entity(
        at_origin({{"id", S("minecraft:villager")}, {"Profession", I(3)}, {"Career", I(2)}, {"CareerLevel", I(3)}}));
    ASSERT_TRUE(smith);
    EXPECT_EQ(smith->villager_profession, "weaponsmith");
    EXPECT_EQ(smith->villager_level, 3);
    // Old items, falling sand and orbs are dropped as today's are.
    for (const char* dropped : {"Item", "FallingSand", "XPOrb", "PrimedTnt"})
        EXPECT_FALSE(parse_game_entity(at_origin({{"id", S(dropped)}}))) << dropped;
    // A chest minecart of 1.9 keeps its loot table under today's id.
    const auto cart = parse_game_entity(
        at_origin({{"id", S("MinecartChest")}, {"LootTable", S("minecraft:chests/abandoned_mineshaft")}}));
    ASSERT_TRUE(cart);
    EXPECT_EQ(cart->type, "chest_minecart");
    EXPECT_EQ(cart->loot_table, "chests/abandoned_mineshaft");
}

// Spawners name their mob either in EntityId or in SpawnData.id. The mob goes through the same
// renaming as entities, including a SkeletonType read inside SpawnData. Other block entities must
// have spawn_type nullopt, while old ids such as Trap, Cauldron and RecordPlayer get today's
// names.
TEST(LegacyIds, BlockEntitiesSpawnerMobsAndContainerItems) {
    const struct {
        const char* what;
        NbtValue entry;
        const char* type;
        std::optional<std::string> spawns;
    } cases[] = {
        {"a spawner of 1.7 names its mob in EntityId", C({{"id", S("MobSpawner")}, {"EntityId", S("Zombie")}}),
         "mob_spawner", "zombie"},
        {"a spawner of 1.10 in SpawnData", C({{"id", S("MobSpawner")}, {"SpawnData", C({{"id", S("CaveSpider")}})}}),
         "mob_spawner", "cave_spider"},
        {"a spawner of 1.12 with a later-renamed mob",
         C({{"id", S("minecraft:mob_spawner")}, {"SpawnData", C({{"id", S("minecraft:zombie_pigman")}})}}),
         "mob_spawner", "zombified_piglin"},
        {"a spawner of wither skeletons",
         C({{"id", S("MobSpawner")}, {"SpawnData", C({{"id", S("Skeleton")}, {"SkeletonType", B(1)}})}}),
         "mob_spawner", "wither_skeleton"},
        {"a chest", C({{"id", S("Chest")}}), "chest", std::nullopt},
        {"a dispenser stored as Trap", C({{"id", S("Trap")}}), "dispenser", std::nullopt},
        {"a brewing stand stored as Cauldron", C({{"id", S("Cauldron")}}), "brewing_stand", std::nullopt},
        {"a jukebox stored as RecordPlayer", C({{"id", S("RecordPlayer")}}), "jukebox", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto be = parse_block_entity(c.entry);
        ASSERT_TRUE(be) << c.what;
        EXPECT_EQ(be->type, c.type) << c.what;
        EXPECT_EQ(be->spawn_type, c.spawns) << c.what;
    }

    // Numeric ids are looked up together with their Damage, so 35 with Damage 14 gives red_wool.
    // Named 1.12 ids such as minecraft:dye use Damage as well. A named id with no Damage key is
    // treated as current, so minecraft:grass stays grass here but becomes grass_block when Damage
    // is present. A current id with an unmatched Damage, such as diamond_sword with 5, keeps its
    // name.
    const struct {
        const char* what;
        NbtValue item;
        const char* id;
    } items[] = {
        {"a numeric block with its data (1.7)", C({{"id", Sh(35)}, {"Damage", Sh(14)}, {"Count", B(3)}}), "red_wool"},
        {"a numeric item", C({{"id", Sh(276)}, {"Damage", Sh(0)}}), "diamond_sword"},
        {"a numeric disc", C({{"id", Sh(2256)}, {"Damage", Sh(0)}}), "music_disc_13"},
        {"a named item of 1.12 with its damage", C({{"id", S("minecraft:dye")}, {"Damage", Sh(4)}}), "lapis_lazuli"},
        {"a named block of 1.12", C({{"id", S("minecraft:grass")}, {"Damage", Sh(0)}}), "grass_block"},
        {"a named disc of 1.12", C({{"id", S("minecraft:record_13")}, {"Damage", Sh(0)}}), "music_disc_13"},
        {"today's grass (no Damage beside the id) stays", C({{"id", S("minecraft:grass")}}), "grass"},
        {"today's item stays", C({{"id", S("minecraft:diamond_sword")}, {"Damage", Sh(5)}}), "diamond_sword"},
    };
    for (const auto& c : items) {
        const auto stack = read_item_stack(c.item, 0, 0);
        ASSERT_TRUE(stack) << c.what;
        EXPECT_EQ(stack->id, c.id) << c.what;
    }
    // Numeric 9999 has no mapping, and numeric 0 also gives no item, unlike the string
    // minecraft:air, which item_stack_test accepts.
    EXPECT_FALSE(read_item_stack(C({{"id", Sh(9999)}, {"Damage", Sh(0)}}), 0, 0)) << "an id the game never had";
    EXPECT_FALSE(read_item_stack(C({{"id", Sh(0)}}), 0, 0)) << "air";
    // Entities carry items the same way.
    const auto sword = read_trade_item(C({{"id", Sh(267)}, {"Count", B(1)}, {"Damage", Sh(0)}}));
    ASSERT_TRUE(sword);
    EXPECT_EQ(sword->id, "iron_sword");
    EXPECT_FALSE(read_trade_item(C({{"id", Sh(9999)}})));
}

// A world folder holding one region file of the fixtures, under its own name.
fs::path world_of_region(const TempDir& dir, const std::string& version, const std::string& file) {
    // Each version gets its own subfolder of the temporary directory. The copied file keeps its
    // r.X.Z.mca name, and the tests pass the same X and Z to the region readers.
    const fs::path world = dir / version;
    fs::create_directories(world / "region");
    // std::filesystem::copy_file throws if the source is absent or the target already exists, so a
    // bad fixture path fails the test at once.
    fs::copy_file(java_fixture("regions") / version / file, world / "region" / file);
    return world;
}

// A multiset keeps duplicate types, so counts matter but order does not. T only needs a type
// member that a std::string can be built from.
template <class T>
std::multiset<std::string> types_of(const std::vector<T>& records) {
    std::multiset<std::string> out;
    for (const T& r : records) out.insert(r.type);
    return out;
}

// The 1.8.9 region must give exactly three chests and three spawners, whose mobs carry today's
// names. Chest items must use today's disc id. Entities must include the listed mobs, none may
// keep a capitalised old id, and falling blocks and dropped items must be left out.
TEST(LegacyWorlds, A189RegionReadsLikeANewOne) {
    TempDir dir;
    const fs::path world = world_of_region(dir, "1.8.9", "r.-1.0.mca");
    const auto blocks = read_block_entity_region(world, "overworld", -1, 0).records;
    EXPECT_EQ(types_of(blocks), (std::multiset<std::string>{"chest", "chest", "chest", "mob_spawner", "mob_spawner",
                                                             "mob_spawner"}));
    std::multiset<std::string> mobs;
    std::set<std::string> items;
    for (const BlockEntity& b : blocks) {
        if (b.spawn_type) mobs.insert(*b.spawn_type);
        if (b.items)
            for (const ItemStack& i : *b.items) items.insert(i.id);
    }
    EXPECT_EQ(mobs, (std::multiset<std::string>{"skeleton", "spider", "zombie"}));
    EXPECT_TRUE(items.contains("music_disc_13"));
    EXPECT_TRUE(items.contains("iron_horse_armor"));
    // record_13 would be the 1.12 item name left untranslated.
    EXPECT_FALSE(items.contains("record_13"));

    const auto entities = read_entity_region(world, "overworld", -1, 0).records;
    const auto types = types_of(entities);
    for (const char* t : {"wolf", "chicken", "cow", "zombie", "creeper", "skeleton", "bat", "enderman", "witch", "sheep"})
        EXPECT_TRUE(types.contains(t)) << t;
    for (const GameEntity& e : entities) {
        ASSERT_FALSE(e.type.empty());
        // Old entity ids start with a capital letter, so a capital first letter means the id
        // escaped renaming.
        EXPECT_FALSE(e.type[0] >= 'A' && e.type[0] <= 'Z') << "an id kept as stored: " << e.type;
        EXPECT_NE(e.type, "falling_block");
        EXPECT_NE(e.type, "item");
    }
}

// value_or("?") still inserts a spawner that has no mob, so a missing name makes the multiset
// comparison fail instead of being skipped.
TEST(LegacyWorlds, A19RegionNamesItsSpawnersMobsAndChestMinecarts) {
    TempDir dir;
    const fs::path world = world_of_region(dir, "1.9", "r.-1.-1.mca");
    std::multiset<std::string> mobs;
    for (const BlockEntity& b : read_block_entity_region(world, "overworld", -1, -1).records)
        if (b.type == "mob_spawner") mobs.insert(b.spawn_type.value_or("?"));
    EXPECT_EQ(mobs, (std::multiset<std::string>{"cave_spider", "cave_spider", "zombie"}));

    std::size_t carts = 0;
    for (const GameEntity& e : read_entity_region(world, "overworld", -1, -1).records) {
        EXPECT_FALSE(e.type[0] >= 'A' && e.type[0] <= 'Z') << "an id kept as stored: " << e.type;
        if (e.type != "chest_minecart") continue;
        ++carts;
        EXPECT_EQ(e.loot_table, "chests/abandoned_mineshaft");
    }
    // Only chest minecarts are counted; exactly 9 shows that none were dropped or given another
    // type.
    EXPECT_EQ(carts, 9u);
}

}  // namespace legacy_markers_test
}  // namespace qm
