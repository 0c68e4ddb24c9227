// The chest command end to end: the text rules of the chest lines, the
// command's answers for slots, keys and types, and the game's own saved chest
// of a ruined portal, whose table and loot seed the library must reproduce.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../support/case_name.h"
#include "../support/command_test.h"
#include "seedmap/seed_records_json.h"
#include "seedmap/structure_chests.h"
#include "seedmap/structure_search.h"
#include "world/nbt.h"
#include "world/region_reader.h"
#include "zadidiva/camp.h"
#include "zadidiva/generator.h"
#include "zadidiva/structure_pieces.h"
#include "zadidiva/structure_salts.h"

namespace qm {
namespace structure_chests_test {

// ---------------------------------------------------------------- text rules

struct ParseCase {
    // Test-name suffix produced by the instantiation's name generator, so it may hold only
    // letters, digits and underscores, and each name must be distinct.
    const char* name;
    const char* text;
    // Brace order of StructureChest in the cases below: table, x, z, ship flag.
    std::vector<StructureChest> expected;
};

class ChestLines : public ::testing::TestWithParam<ParseCase> {};

// The whole parsed vector is compared, so the order of kept lines and which lines are dropped both
// count.
TEST_P(ChestLines, Parse) { EXPECT_EQ(parse_structure_chests(GetParam().text), GetParam().expected); }

// Marker match is case-sensitive ("Ship" is not a ship). A leading '+' is accepted ("+6" reads 6).
// Numbers must be plain decimal: hex, fractions, an empty field or a lone '-' drop the line. The
// int32 range is inclusive: 2147483648 drops its line, while -2147483648 is kept. That value is
// written as -2147483647 - 1 because the literal 2147483648 does not fit an int.
const ParseCase kParseCases[] = {
    {"plain_line_with_empty_marker", "12\t-40\tchests/igloo_chest\t\n", {{"chests/igloo_chest", 12, -40, false}}},
    {"ship_marker", "1610\t1665\tchests/end_city_treasure\tship\n",
     {{"chests/end_city_treasure", 1610, 1665, true}}},
    {"other_marker_is_not_ship", "1\t2\tt\tShip\n", {{"t", 1, 2, false}}},
    {"three_fields_are_enough_and_last_line_may_lack_newline", "5\t+6\tt", {{"t", 5, 6, false}}},
    {"carriage_return_dropped", "5\t6\tt\tship\r\n", {{"t", 5, 6, true}}},
    {"empty_table_kept", "5\t6\t\t\n", {{"", 5, 6, false}}},
    {"two_fields_dropped_neighbours_kept", "1\t2\ta\t\n3\t4\n5\t6\tb\t\n", {{"a", 1, 2, false}, {"b", 5, 6, false}}},
    {"non_decimal_dropped", "x1\t2\ta\t\n0x10\t2\ta\t\n1.5\t2\ta\t\n\t2\ta\t\n-\t2\ta\t\n7\t8\tc\t\n",
     {{"c", 7, 8, false}}},
    {"out_of_int32_dropped", "2147483648\t0\ta\t\n-2147483648\t2147483647\tb\t\n",
     {{"b", -2147483647 - 1, 2147483647, false}}},
    {"extra_fields_ignored", "1\t2\ta\tship\textra\n", {{"a", 1, 2, true}}},
    {"empty_text", "", {}},
};

// Each case is named by its own name field, so a failure reads as, for example,
// Rules/ChestLines.Parse/ship_marker.
INSTANTIATE_TEST_SUITE_P(Rules, ChestLines, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- command

class StructureChestsCommand : public test::CommandTest {
protected:
    // Splits the 64-bit seed into two halves, each reinterpreted as int32. Seed 1 gives seedLow 1
    // and seedHigh 0, and a low half of 0x80000000 would read as a negative seedLow. worldFlags is
    // always 0, matching setup.
    Json keyFor(int32_t slot, uint64_t seed, int32_t dimension, int32_t version) {
        return {{"slot", slot},           {"seedLow", int32_t(uint32_t(seed))}, {"seedHigh", int32_t(uint32_t(seed >> 32))},
                {"dimension", dimension}, {"worldFlags", 0},                    {"mcVersion", version}};
    }
    // Sets up a generator slot under the generator lock and returns the slot number. The argument
    // order differs from keyFor: low, high, version, dimension, flags.
    int32_t setup(uint64_t seed, int32_t dimension, int32_t version) {
        std::lock_guard<std::mutex> guard(generator_lock());
        return bridgeSetupGenerator(uint32_t(seed), uint32_t(seed >> 32), version, dimension, 0);
    }
    // The key is taken by value, so the caller's key is not changed. EXPECT rather than ASSERT
    // lets the payload be returned and checked even after a failed call.
    Json chests(Json key, int32_t type, int32_t x, int32_t z) {
        key["structType"] = type;
        key["posX"] = x;
        key["posZ"] = z;
        Reply r = call("zadidiva_get_structure_chests", key);
        EXPECT_TRUE(r.ok) << r.payload.dump();
        return r.payload;
    }
};

// Seed 1, overworld, version 22, type 2 at 160,-320. The first record is compared as a dumped
// string, so the key order chest_x, chest_z, table, is_ship is part of the answer.
TEST_F(StructureChestsCommand, AnswersTheLibrarysChestsInPieceOrderWithKeysInOrder) {
    const int32_t slot = setup(1, 0, 22);
    const Json out = chests(keyFor(slot, 1, 0, 22), 2, 160, -320);  // jungle pyramid
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].dump(), R"({"chest_x":164,"chest_z":-318,"table":"chests/jungle_temple_dispenser","is_ship":false})");
    EXPECT_EQ(out[3]["table"], "chests/jungle_temple");
    EXPECT_EQ(out[3]["chest_x"], 168);
}

// The layout runs on the job's own reference to the slot's generator: with the generator lock
// held elsewhere for the whole time, a stronghold's chests are still laid out, the same as the
// command answers them.
TEST_F(StructureChestsCommand, ChestsAreLaidOutWithoutTheGeneratorLock) {
    // The expected list comes through the command first, while no lock is held by this thread.
    const int32_t slot = setup(1, 0, 22);
    const Json expected = chests(keyFor(slot, 1, 0, 22), ST_STRONGHOLD, 1200, -700);
    ASSERT_FALSE(expected.empty());
    // The key arguments are seed low, seed high, dimension, flags and version. They must describe
    // the same world the slot was set up with.
    const GeneratorRef g = slot_generator(slot, make_generator_key(1, 0, 0, 0, 22));
    ASSERT_TRUE(g);
    // The lock is taken before the async job starts, so any attempt by structure_chests_of to take
    // it blocks until the unlock below.
    std::unique_lock<std::mutex> held(generator_lock());
    auto laid = std::async(std::launch::async, [&] { return structure_chests_of(*g, ST_STRONGHOLD, 1200, -700); });
    const bool in_time = laid.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    // This must come before the ASSERT. `held` outlives `laid`, so returning early with the lock
    // held would leave `laid`'s destructor waiting on a job that is itself waiting for the lock.
    held.unlock();  // a layout stuck on the lock goes on now, and `laid` waits for it
    ASSERT_TRUE(in_time) << "the layout waited for the generator lock";
    const auto got = laid.get();
    ASSERT_TRUE(got.has_value());
    // The record function's list, written in command key style, must equal the command's payload
    // exactly.
    EXPECT_EQ(records_json(*got, KeyStyle::Command), expected);
}

// The bridge prints the record function's list as chest lines: its text read back is the same
// list, shifted x and ship marker included; the requests it refuses answer null.
TEST_F(StructureChestsCommand, BridgeLinesReadBackAsTheRecords) {
    // One structure to lay out: its dimension, structure type and position.
    struct Where {
        const char* name;
        int32_t dimension, type, x, z;
    };
    // Two fixed overworld places; every End city found by the scan below is added after them.
    std::vector<Where> where = {{"jungle pyramid", 0, 2, 160, -320}, {"stronghold", 0, ST_STRONGHOLD, 1200, -700}};
    // Scans seed 1 at version 22 in dimension 1 over ±2500 blocks for end cities, so where.size()
    // - 2 is the number of cities found.
    for (const StructureHit& h : scan_structure_region(1, 22, 1, 0, -2500, -2500, 2500, 2500, {"end_city"}))
        where.push_back({"end city", 1, ST_END_CITY, h.x, h.z});
    // Set once any End city record carries the ship marker, so the marker's round trip through the
    // text is exercised.
    bool ship = false;
    for (const Where& w : where) {
        // A fresh setup for each place, because the dimension changes between places.
        const int32_t slot = setup(1, w.dimension, 22);
        const GeneratorRef g = slot_generator(slot, make_generator_key(1, 0, w.dimension, 0, 22));
        ASSERT_TRUE(g) << w.name;
        const auto records = structure_chests_of(*g, w.type, w.x, w.z);
        ASSERT_TRUE(records.has_value()) << w.name;
        for (const StructureChest& c : *records) ship |= c.is_ship;
        std::lock_guard<std::mutex> held(generator_lock());
        char* text = bridgeStructureChests(slot, w.type, w.x, w.z);
        ASSERT_NE(text, nullptr) << w.name;
        // Reading the bridge's text back with the line parser must give exactly the record list,
        // including the x shift and the ship marker.
        EXPECT_EQ(parse_structure_chests(text), *records) << w.name << " " << w.x << " " << w.z;
        // The bridge's text is released only after it has been parsed.
        bridgeFreeText(text);
    }
    EXPECT_TRUE(ship) << "no End city ship among " << where.size() - 2;
    const int32_t slot = setup(1, 0, 22);
    std::lock_guard<std::mutex> held(generator_lock());
    // Slot 5 is refused here. The command answers an empty list for the same slot in EmptyAnswers.
    EXPECT_EQ(bridgeStructureChests(5, 2, 160, -320), nullptr);
    EXPECT_EQ(bridgeStructureChests(slot, 3, 160, -320), nullptr);  // swamp hut: no salt configuration
}

// Refused requests still succeed (chests() expects ok) and answer an empty array rather than an
// error.
TEST_F(StructureChestsCommand, EmptyAnswers) {
    const int32_t slot = setup(1, 0, 22);
    const Json key = keyFor(slot, 1, 0, 22);
    EXPECT_EQ(chests(key, 3, 160, -320), Json::array());   // swamp hut: no salt configuration
    EXPECT_EQ(chests(key, 20, 160, -320), Json::array());  // nether fossil: no pieces
    for (int32_t bad : {5, -1}) {
        Json k = key;
        k["slot"] = bad;
        EXPECT_EQ(chests(k, 1, 160, -320), Json::array()) << bad;
    }
    // Each key field, raised by one, no longer matches the slot's setup (seed 1, dimension 0,
    // flags 0, version 22). The answer is then empty rather than laid out for another world.
    for (const char* field : {"seedLow", "seedHigh", "dimension", "worldFlags", "mcVersion"}) {
        Json k = key;
        k[field] = k[field].get<int32_t>() + 1;
        EXPECT_EQ(chests(k, 1, 160, -320), Json::array()) << field;
    }
    // bound arguments only: a missing one is the dispatcher's error
    Json missing = key;
    missing["structType"] = 1;
    missing["posX"] = 0;
    Reply r = call("zadidiva_get_structure_chests", missing);
    EXPECT_FALSE(r.ok);
    // The dispatcher's error must name the missing argument.
    EXPECT_NE(r.payload.dump().find("posZ"), std::string::npos) << r.payload.dump();
}

// Ship chests carry the marker; every other End city chest does not.
TEST_F(StructureChestsCommand, EndCityShipChestsAreMarked) {
    // Dimension 1, with seed 1 and version 22.
    const int32_t slot = setup(1, 1, 22);
    const Json out = chests(keyFor(slot, 1, 1, 22), 21, 1600, 1600);
    int32_t ships = 0;
    for (const Json& c : out) {
        EXPECT_EQ(c["table"], "chests/end_city_treasure");
        // is_ship is a JSON boolean and is read directly as the condition.
        if (c["is_ship"]) {
            ships++;
            EXPECT_EQ(c["chest_z"], 1665);
        }
    }
    // Of the 5 treasure chests at 1600,1600, exactly 2 carry the ship marker, and both sit at z
    // 1665.
    EXPECT_EQ(ships, 2);
    EXPECT_EQ(out.size(), 5u);  // one third floor, the ship and one fat tower top
}

// Containers of one piece on one block are answered one block apart in x.
TEST_F(StructureChestsCommand, ChestsOnOneBlockAreShiftedInX) {
    // Seed 5 at version 35. The scan below assumes this world has camps with several containers in
    // one piece.
    const uint64_t seed = 5;
    const int32_t slot = setup(seed, 0, 35);
    // The raw pointer is taken under the lock but read after it is released.
    const BiomeGenerator* g;
    {
        std::lock_guard<std::mutex> guard(generator_lock());
        g = bridgeSlotGenerator(slot);
    }
    ASSERT_NE(g, nullptr);
    int found = 0;
    // Samples every seventh step along a diagonal: cx = 7 gives x = 112 and z = -64. The loop
    // stops after three pieces with more than one chest, or at cx 399.
    for (int32_t cx = 0; cx < 400 && found < 3; cx += 7) {
        const int32_t x = cx * 16, z = -cx * 16 + 48;
        // Scale 4 takes coordinates divided by four, so block x 112 is passed as 28.
        const int32_t biome = sampleBiomeAt(g, 4, x >> 2, 16, z >> 2);
        // Positions whose biome has no camp folder are skipped, because no camp is laid out there.
        if (!campBiomeFolder(biome)) continue;
        StructureSaltConfig cfg;
        // For a camp biome the salt configuration must exist. Otherwise the command would answer
        // an empty list.
        ASSERT_EQ(getStructureSaltConfig(ST_ABANDONED_CAMP, 35, biome, &cfg), 1);
        StructureLayout l;
        computeStructureLayout(&l, ST_ABANDONED_CAMP, 35, seed, x, z, biome);
        // The pieces are zeroed so that the unused chest slots of each piece are 0. The camp must
        // yield exactly two pieces.
        std::vector<StructurePiece> p(2);
        std::memset(p.data(), 0, sizeof(StructurePiece) * 2);
        ASSERT_EQ(generateStructurePieces(p.data(), 2, ST_ABANDONED_CAMP, cfg, &l, 35, seed, x, z), 2);
        const Json out = chests(keyFor(slot, seed, 0, 35), ST_ABANDONED_CAMP, x, z);
        // The command answers one record per chest, taking piece 0's chests first and then piece
        // 1's.
        ASSERT_EQ(out.size(), size_t(p[0].chestCount + p[1].chestCount));
        size_t line = 0;
        for (const StructurePiece& piece : p) {
            for (int32_t j = 0; j < piece.chestCount; j++, line++) {
                // The j-th chest of a piece is shifted j blocks in x. Three chests on x 100 are
                // answered at 100, 101 and 102, while z and the table stay as laid out.
                EXPECT_EQ(out[line]["chest_x"], piece.chestPos[j].x + j);  // all on one block
                EXPECT_EQ(out[line]["chest_z"], piece.chestPos[j].z);
                EXPECT_EQ(out[line]["table"], piece.lootTable[j]);
            }
            // Only pieces with more than one chest exercise the shift, so only they count toward
            // the goal of three.
            if (piece.chestCount > 1) found++;
        }
    }
    EXPECT_GT(found, 0);
}

// ---------------------------------------------------------------- saved chests

struct SavedChest {
    // "minecraft:chests/igloo_chest" is stored as "chests/igloo_chest".
    std::string table;  // without "minecraft:"
    int32_t x, y, z;
    int64_t seed;
};

// Reads every .mca file of the folder and visits all 32×32 chunk slots of each region. It collects
// the block entities that carry both a LootTable and a LootTableSeed.
std::vector<SavedChest> readSavedLootChests(const std::filesystem::path& regionFolder) {
    std::vector<SavedChest> out;
    for (const auto& entry : std::filesystem::directory_iterator(regionFolder)) {
        if (entry.path().extension() != ".mca") continue;
        std::ifstream f(entry.path(), std::ios::binary);
        // The whole region file is read into memory before chunks are extracted.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        for (int lz = 0; lz < 32; lz++) {
            for (int lx = 0; lx < 32; lx++) {
                auto root = read_region_chunk(bytes, lx, lz);
                // Chunk slots with no readable chunk are skipped.
                if (!root) continue;
                // The Level/TileEntities layout is tried first. When it yields nothing,
                // block_entities at the chunk's root is read instead.
                const NbtValue* list = nbt_child(nbt_child(*root, "Level"), "TileEntities");
                if (!list) list = nbt_child(*root, "block_entities");
                const NbtList* items = nbt_as_list(list);
                if (!items) continue;
                for (const NbtValue& be : items->items) {
                    auto table = nbt_as_string(nbt_child(be, "LootTable"));
                    auto seed = nbt_as_long(nbt_child(be, "LootTableSeed"));
                    // Entries lacking either tag are skipped.
                    if (!table || !seed) continue;
                    std::string t(*table);
                    // rfind at position 0 is a prefix test, and substr(10) drops the ten
                    // characters of "minecraft:".
                    if (t.rfind("minecraft:", 0) == 0) t = t.substr(10);
                    // A missing coordinate reads 0.
                    out.push_back({t, nbt_as_int(nbt_child(be, "x")).value_or(0), nbt_as_int(nbt_child(be, "y")).value_or(0),
                                   nbt_as_int(nbt_child(be, "z")).value_or(0), *seed});
                }
            }
        }
    }
    return out;
}

// The library's loot seed of the chest of `table` in the chest's chunk.
std::optional<int64_t> librarySeed(const BiomeGenerator* g, int32_t type, int32_t x, int32_t z, const SavedChest& c) {
    // The biome is sampled at the structure's position, as the camp test does, and not at the
    // chest's position.
    const int32_t biome = sampleBiomeAt(g, 4, x >> 2, 16, z >> 2);
    StructureSaltConfig cfg;
    if (!getStructureSaltConfig(type, g->version, biome, &cfg)) return std::nullopt;
    StructureLayout l;
    computeStructureLayout(&l, type, g->version, uint64_t(g->seed), x, z, biome);
    std::vector<StructurePiece> p(512);
    std::memset(p.data(), 0, sizeof(StructurePiece) * p.size());
    const int32_t n = generateStructurePieces(p.data(), 512, type, cfg, &l, g->version, uint64_t(g->seed), x, z);
    for (int32_t i = 0; i < n; i++)
        for (int32_t j = 0; j < p[size_t(i)].chestCount; j++)
            if (p[size_t(i)].lootTable[j] == "chests/" + c.table.substr(7) &&
                (p[size_t(i)].chestPos[j].x >> 4) == (c.x >> 4) && (p[size_t(i)].chestPos[j].z >> 4) == (c.z >> 4))
                return int64_t(p[size_t(i)].lootSeed[j]);
    return std::nullopt;
}

// Ties each saved table to the catalogue name used for the scan and to the structure type sent to
// the command.
struct CoveredTable {
    const char* table;
    const char* structure;  // catalogue name
    int32_t type;
};
// The three shipwreck tables all map to the one shipwreck structure.
const CoveredTable kCovered[] = {
    {"chests/ruined_portal", "ruined_portal", 11}, {"chests/desert_pyramid", "desert_temple", 1},
    {"chests/jungle_temple", "jungle_temple", 2}, {"chests/igloo_chest", "igloo", 4},
    {"chests/pillager_outpost", "outpost", 10}, {"chests/buried_treasure", "buried_treasure", 14},
    {"chests/shipwreck_supply", "shipwreck", 7}, {"chests/shipwreck_map", "shipwreck", 7},
    {"chests/shipwreck_treasure", "shipwreck", 7},
};

struct SavedWorld {
    const char* folder;
    int64_t seed;
    int32_t version;
    // This count must match exactly, so a reader that finds too many or too few covered chests
    // fails the world's test.
    size_t covered;  // saved chests of covered tables
};

// Each instance reads one saved world and checks its chests through the same command the
// application calls.
class SavedChestsThroughCommand : public test::CommandTest, public ::testing::WithParamInterface<SavedWorld> {};

// Every saved chest of a table the library covers: the structure the search reports
// beside it answers a chest of that table in the chest's chunk, and the library's loot
// seed for it is the game's LootTableSeed. The library places a ruined portal's chest
// at the corner of its chunk, not at the template's block inside it.
TEST_P(SavedChestsThroughCommand, TableChunkAndLootSeedMatch) {
    const SavedWorld w = GetParam();
    const uint64_t seed = uint64_t(w.seed);
    int32_t slot;
    {
        std::lock_guard<std::mutex> guard(generator_lock());
        // The slot is set up with the world's own seed and version, in the overworld with flags 0.
        slot = bridgeSetupGenerator(uint32_t(seed), uint32_t(seed >> 32), w.version, 0, 0);
    }
    const Json key = {{"slot", slot},  {"seedLow", int32_t(uint32_t(seed))}, {"seedHigh", int32_t(uint32_t(seed >> 32))},
                      {"dimension", 0}, {"worldFlags", 0},                    {"mcVersion", w.version}};
    // Fixtures sit under QM_SHARED_DIR, at fixtures/java/<folder>/region.
    const auto saved = readSavedLootChests(std::filesystem::path(QM_SHARED_DIR) / "fixtures/java" / w.folder / "region");
    size_t covered = 0;
    for (const SavedChest& c : saved) {
        const CoveredTable* row = nullptr;
        // Tables in kCovered are distinct, so at most one row matches.
        for (const CoveredTable& t : kCovered)
            if (c.table == t.table) row = &t;
        // Chests of uncovered tables are neither counted nor checked.
        if (!row) continue;
        covered++;
        // Searches a 512-block box centred on the chest, so every structure of the row's kind
        // nearby is tried.
        const auto hits = scan_structure_region(seed, w.version, 0, 0, c.x - 256, c.z - 256, c.x + 256, c.z + 256,
                                                {row->structure});
        bool answered = false;
        for (const StructureHit& h : hits) {
            Json k = key;
            k["structType"] = row->type;
            k["posX"] = h.x;
            k["posZ"] = h.z;
            const Reply r = call("zadidiva_get_structure_chests", k);
            ASSERT_TRUE(r.ok);
            for (const Json& chest : r.payload) {
                // Only a chest of the same table in the same chunk counts as the answer for this
                // saved chest. The exact block can differ, as with the ruined portal's chunk
                // corner.
                if (chest["table"] != c.table) continue;
                if ((chest["chest_x"].get<int32_t>() >> 4) != (c.x >> 4) || (chest["chest_z"].get<int32_t>() >> 4) != (c.z >> 4))
                    continue;
                answered = true;
                const BiomeGenerator* g;
                {
                    std::lock_guard<std::mutex> guard(generator_lock());
                    // The slot's generator is looked up again under the lock for each matching
                    // chest.
                    g = bridgeSlotGenerator(slot);
                }
                // The hit's position is passed so that the layout is the one the command used for
                // this answer.
                EXPECT_EQ(librarySeed(g, row->type, h.x, h.z, c), std::optional<int64_t>(c.seed))
                    << c.table << " at " << c.x << "," << c.z;
            }
        }
        // At least one nearby structure must answer this saved chest.
        EXPECT_TRUE(answered) << c.table << " at " << c.x << "," << c.z;
    }
    EXPECT_EQ(covered, w.covered);
}

// The 1.16.5 world expects no covered chests, so it checks only that the reader and matching find
// none. Folder names contain dots and a hyphen, so case_name turns them into test names.
INSTANTIATE_TEST_SUITE_P(Worlds, SavedChestsThroughCommand,
                         ::testing::Values(SavedWorld{"1.17.1-default", -8047332492303886382LL, 21, 1},
                                           SavedWorld{"1.16.5-default", 7097794920999894490LL, 20, 0}),
                         [](const auto& info) { return test::case_name(info.param.folder); });

}  // namespace
}  // namespace qm
