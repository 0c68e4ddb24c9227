// The loot command end to end: the naming of rolled stack records, the JSON
// form, and for a structure of every type with chests the command's stacks
// joined with the chest command's positions.
#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <map>
#include <ostream>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../support/command_test.h"
#include "seedmap/seed_records_json.h"
#include "seedmap/structure_chests.h"
#include "seedmap/structure_loot.h"
#include "seedmap/structure_search.h"
#include "zadidiva/loot/effect_registry.h"
#include "zadidiva/loot/item_registry.h"
#include "zadidiva/structures.h"

namespace qm {

// Failures show an item as its answer.
void PrintTo(const LootItem& i, std::ostream* os) { *os << records_json(std::vector<LootItem>{i}, KeyStyle::Command).dump(); }

namespace {

// ---------------------------------------------------------------- naming

const int32_t kApple = item_name2global_id("minecraft:apple");

// Filling every byte with 0xff makes each field not set below read -1, including the enchantment
// pairs beyond those given. Position 7,-9 and count 3 are fixed, as every expected item shows.
LootItemRecord record(int32_t itemId, int32_t effectId, int32_t duration, std::vector<std::pair<int32_t, int32_t>> e,
                      int32_t enchantmentCount) {
    LootItemRecord r;
    std::memset(&r, 0xff, sizeof r);
    r.chestX = 7;
    r.chestZ = -9;
    r.itemId = itemId;
    r.count = 3;
    r.effectId = effectId;
    r.effectDuration = duration;
    r.enchantmentCount = enchantmentCount;
    // Enchantments are stored flat: the id at 2k and the level at 2k + 1.
    for (size_t k = 0; k < e.size(); k++) {
        r.enchantments[2 * k] = e[k].first;
        r.enchantments[2 * k + 1] = e[k].second;
    }
    return r;
}

struct NamingCase {
    const char* name;
    LootItemRecord record;
    int32_t version;
    LootItem expected;
};

class RecordNaming : public ::testing::TestWithParam<NamingCase> {};

// The naming depends on the version. Id 20 is "chain" at 30 and "iron_chain" from 31 on.
TEST_P(RecordNaming, Names) {
    EXPECT_EQ(name_loot_record(GetParam().record, GetParam().version), GetParam().expected);
}

// Sixteen pairs of id 13, which the enchantments_in_order case names sharpness, at levels 1 to 16.
std::vector<std::pair<int32_t, int32_t>> sixteenSharpness() {
    std::vector<std::pair<int32_t, int32_t>> e;
    for (int32_t k = 0; k < 16; k++) e.push_back({13, k + 1});
    return e;
}

// The names expected for sixteenSharpness when the count is capped at 16.
std::vector<LootEnchantment> sharpnessLevels(int32_t n) {
    std::vector<LootEnchantment> e;
    for (int32_t k = 0; k < n; k++) e.push_back({"sharpness", k + 1});
    return e;
}

// An unknown id becomes "item_<id>", so -1 gives item_-1 and 168 gives item_168. An effect and
// duration pair with no row, 15 with 3601, gives no potion. Enchantment ids 0, 44 and -1 are left
// out, while 43 reads lunge. A negative count reads no enchantments even with pairs present, and
// 40 reads only the first 16 pairs.
const NamingCase kNamingCases[] = {
    {"plain_item", record(kApple, -1, -1, {}, 0), 35, {7, -9, "minecraft:apple", 3, {}, {}}},
    {"chain_renamed_from_31", record(20, -1, -1, {}, 0), 31, {7, -9, "minecraft:iron_chain", 3, {}, {}}},
    {"chain_before_31", record(20, -1, -1, {}, 0), 30, {7, -9, "minecraft:chain", 3, {}, {}}},
    {"unknown_item_negative", record(-1, -1, -1, {}, 0), 35, {7, -9, "item_-1", 3, {}, {}}},
    {"unknown_item_high", record(168, -1, -1, {}, 0), 35, {7, -9, "item_168", 3, {}, {}}},
    {"healing_pair", record(kApple, 5, 1, {}, 0), 35, {7, -9, "minecraft:apple", 3, "minecraft:healing", {}}},
    {"harming_pair", record(kApple, 6, 1, {}, 0), 35, {7, -9, "minecraft:apple", 3, "minecraft:harming", {}}},
    {"long_swiftness", record(kApple, 0, 9600, {}, 0), 35, {7, -9, "minecraft:apple", 3, "minecraft:long_swiftness", {}}},
    {"pair_without_row", record(kApple, 15, 3601, {}, 0), 35, {7, -9, "minecraft:apple", 3, {}, {}}},
    {"first_single_effect_row_wins", record(kApple, 1, 400, {}, 0), 35,
     {7, -9, "minecraft:apple", 3, "minecraft:strong_slowness", {}}},
    {"enchantments_in_order", record(kApple, -1, -1, {{13, 5}, {40, 3}}, 2), 35,
     {7, -9, "minecraft:apple", 3, {}, {{"sharpness", 5}, {"unbreaking", 3}}}},
    {"unnamed_enchantments_left_out", record(kApple, -1, -1, {{0, 1}, {44, 1}, {-1, 1}, {43, 2}}, 4), 35,
     {7, -9, "minecraft:apple", 3, {}, {{"lunge", 2}}}},
    {"negative_count_has_none", record(kApple, -1, -1, {{13, 5}}, -3), 35, {7, -9, "minecraft:apple", 3, {}, {}}},
    {"count_above_16_reads_16", record(kApple, -1, -1, sixteenSharpness(), 40), 35,
     {7, -9, "minecraft:apple", 3, {}, sharpnessLevels(16)}},
};

// Each case is named by its own name field.
INSTANTIATE_TEST_SUITE_P(Records, RecordNaming, ::testing::ValuesIn(kNamingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The potion key appears only when set and sits between count and enchantments. Enchantments are
// always present, as an empty array when there are none.
TEST(StructureLootJson, KeysInOrderPotionOnlyWhenSet) {
    const std::vector<LootItem> items = {
        {12, -40, "minecraft:bread", 2, {}, {}},
        {13, -40, "minecraft:potion", 1, "minecraft:healing", {{"sharpness", 2}}},
    };
    EXPECT_EQ(records_json(items, KeyStyle::Command).dump(),
              R"([{"chest_x":12,"chest_z":-40,"item":"minecraft:bread","count":2,"enchantments":[]},)"
              R"({"chest_x":13,"chest_z":-40,"item":"minecraft:potion","count":1,"potion":"minecraft:healing",)"
              R"("enchantments":[{"name":"sharpness","level":2}]}])");
}

// ---------------------------------------------------------------- command

constexpr int32_t kVersion = 35;

// Same split as in the chest tests: seed 1 gives seedLow 1 and seedHigh 0, with worldFlags always
// 0.
Json keyFor(int32_t slot, uint64_t seed, int32_t dimension, int32_t version) {
    return {{"slot", slot},           {"seedLow", int32_t(uint32_t(seed))}, {"seedHigh", int32_t(uint32_t(seed >> 32))},
            {"dimension", dimension}, {"worldFlags", 0},                    {"mcVersion", version}};
}

class StructureLootCommand : public test::CommandTest {
protected:
    // Sets up a slot under the generator lock. The arguments run low, high, version, dimension,
    // flags.
    int32_t setup(uint64_t seed, int32_t dimension, int32_t version) {
        std::lock_guard<std::mutex> guard(generator_lock());
        return bridgeSetupGenerator(uint32_t(seed), uint32_t(seed >> 32), version, dimension, 0);
    }
    // One helper for both commands, so the chest list and the loot are asked for with identical
    // keys.
    Json ask(const char* command, Json key, int32_t type, int32_t x, int32_t z) {
        key["structType"] = type;
        key["posX"] = x;
        key["posZ"] = z;
        Reply r = call(command, key);
        EXPECT_TRUE(r.ok) << r.payload.dump();
        return r.payload;
    }
};

struct CoveredType {
    const char* structure;  // catalogue name
    int32_t type;
    int32_t dimension;
    // Defaults of 2500 blocks and seed 1 apply unless a case below overrides them.
    int32_t radius = 2500;  // blocks around the origin searched
    uint64_t seed = 1;
};

class LootOfEachType : public StructureLootCommand, public ::testing::WithParamInterface<CoveredType> {};

// The first structure of the type near the origin that has chests: every stack
// belongs to one of its chests (same position as the chest list), chests come in
// chest-list order, each chest holds at most 27 stacks, names, counts and levels are
// in range, no enchantment repeats on a stack, and asking again answers the same.
TEST_P(LootOfEachType, StacksJoinTheChestListAndRepeat) {
    // Each type is checked at version 35 in its own dimension.
    const CoveredType t = GetParam();
    const int32_t slot = setup(t.seed, t.dimension, kVersion);
    const Json key = keyFor(slot, t.seed, t.dimension, kVersion);
    const auto hits =
        scan_structure_region(t.seed, kVersion, t.dimension, 0, -t.radius, -t.radius, t.radius, t.radius, {t.structure});
    bool checked = false;
    for (const StructureHit& h : hits) {
        const Json chests = ask("zadidiva_get_structure_chests", key, t.type, h.x, h.z);
        // Structures the chest command answers without chests are skipped.
        if (chests.empty()) continue;
        const Json loot = ask("zadidiva_get_structure_loot", key, t.type, h.x, h.z);
        ASSERT_FALSE(loot.empty()) << t.structure << " at " << h.x << "," << h.z;
        // Maps each chest's position to its index in the chest list. Chests on one block are
        // shifted in x, so positions are distinct.
        std::map<std::pair<int32_t, int32_t>, size_t> chestIndex;
        for (size_t i = 0; i < chests.size(); i++)
            chestIndex.emplace(std::make_pair(chests[i]["chest_x"].get<int32_t>(), chests[i]["chest_z"].get<int32_t>()), i);
        // Stacks must come in non-decreasing chest index, so a chest's stacks are never split
        // around another chest's.
        size_t last = 0;
        std::map<size_t, int32_t> stacksPerChest;
        for (const Json& s : loot) {
            const auto at = chestIndex.find({s["chest_x"].get<int32_t>(), s["chest_z"].get<int32_t>()});
            ASSERT_NE(at, chestIndex.end()) << s.dump();
            EXPECT_GE(at->second, last) << s.dump();
            last = at->second;
            // At most 27 stacks per chest.
            EXPECT_LE(++stacksPerChest[at->second], 27);
            EXPECT_EQ(s["item"].get<std::string>().rfind("minecraft:", 0), 0u) << s.dump();
            EXPECT_GE(s["count"].get<int32_t>(), 1) << s.dump();
            EXPECT_LE(s["count"].get<int32_t>(), 64) << s.dump();
            std::set<std::string> names;
            for (const Json& e : s["enchantments"]) {
                // Names come without the "minecraft:" prefix, which is added back for the registry
                // lookup.
                const std::string name = e["name"];
                EXPECT_TRUE(names.insert(name).second) << s.dump();
                const EnchantmentInfo* info = enchantment_info(get_enchantment_from_name(("minecraft:" + name).c_str()));
                ASSERT_NE(info, nullptr) << name;
                EXPECT_GE(e["level"].get<int32_t>(), 1) << s.dump();
                EXPECT_LE(e["level"].get<int32_t>(), info->maxLevel) << s.dump();
            }
        }
        // operator[] reads 0 for a chest with no stacks, so every chest must hold at least one.
        for (size_t i = 0; i < chests.size(); i++) EXPECT_GT(stacksPerChest[i], 0) << chests[i].dump();
        // A second identical request must answer the same stacks.
        EXPECT_EQ(ask("zadidiva_get_structure_loot", key, t.type, h.x, h.z), loot);
        checked = true;
        break;
    }
    EXPECT_TRUE(checked) << "no " << t.structure << " with chests near the origin among " << hits.size();
}

// The desert temple uses seed 4, and buried treasure searches only 1000 blocks.
INSTANTIATE_TEST_SUITE_P(Types, LootOfEachType,
                         ::testing::Values(CoveredType{"desert_temple", 1, 0, 2500, 4}, CoveredType{"jungle_temple", 2, 0},
                                           CoveredType{"igloo", 4, 0}, CoveredType{"shipwreck", 7, 0},
                                           CoveredType{"outpost", 10, 0}, CoveredType{"ruined_portal", 11, 0},
                                           CoveredType{"buried_treasure", 14, 0, 1000},
                                           CoveredType{"abandoned_camp", 26, 0},
                                           CoveredType{"stronghold", 27, 0}, CoveredType{"fortress", 18, -1},
                                           CoveredType{"bastion", 19, -1},
                                           CoveredType{"ruined_portal_nether", 12, -1},
                                           CoveredType{"end_city", 21, 1}),
                         [](const auto& info) { return std::string(info.param.structure); });

// Chests of one piece on one block (camps keep several in one spot): the
// second chest's stacks carry x + 1 like its entry in the chest list, and it
// rolls its own loot seed.
TEST_F(StructureLootCommand, ChestsOnOneBlockKeepTheirOwnStacks) {
    const uint64_t seed = 5;
    const int32_t slot = setup(seed, 0, kVersion);
    const Json key = keyFor(slot, seed, 0, kVersion);
    const auto hits = scan_structure_region(seed, kVersion, 0, 0, -3000, -3000, 3000, 3000, {"abandoned_camp"});
    for (const StructureHit& h : hits) {
        const Json chests = ask("zadidiva_get_structure_chests", key, ST_ABANDONED_CAMP, h.x, h.z);
        // Looks for neighbours in the chest list one block apart in x with the same z, which is
        // the shift given to chests on one block.
        for (size_t i = 1; i < chests.size(); i++) {
            const int32_t x = chests[i]["chest_x"], z = chests[i]["chest_z"];
            if (chests[i - 1]["chest_x"] != x - 1 || chests[i - 1]["chest_z"] != z) continue;
            const Json loot = ask("zadidiva_get_structure_loot", key, ST_ABANDONED_CAMP, h.x, h.z);
            Json first = Json::array(), second = Json::array();
            // Each stack is copied so that chest_x can be erased. The two chests' stacks then
            // compare by content alone, not by their differing x.
            for (Json s : loot) {
                const bool atFirst = s["chest_x"] == x - 1 && s["chest_z"] == z;
                const bool atSecond = s["chest_x"] == x && s["chest_z"] == z;
                s.erase("chest_x");
                if (atFirst) first.push_back(s);
                if (atSecond) second.push_back(s);
            }
            EXPECT_FALSE(first.empty());
            EXPECT_FALSE(second.empty());
            // Equal contents would mean both chests rolled from the same seed.
            EXPECT_NE(first, second);  // two loot seeds, two rolls
            // The first such pair decides the test.
            return;
        }
    }
    FAIL() << "no camp with two chests on one block among " << hits.size();
}

// Layout, rolls and naming run on the job's own reference to the slot's generator: with the
// generator lock held elsewhere for the whole time, a stronghold's loot is still rolled, the same
// as the command answers it.
TEST_F(StructureLootCommand, LootIsRolledWithoutTheGeneratorLock) {
    const int32_t slot = setup(1, 0, 22);
    // The literal key is keyFor(slot, 1, 0, 22) spelled out: seedLow 1 and seedHigh 0.
    const Json key = {{"slot", slot}, {"seedLow", 1},     {"seedHigh", 0},
                      {"dimension", 0}, {"worldFlags", 0}, {"mcVersion", 22}};
    const Json expected = ask("zadidiva_get_structure_loot", key, ST_STRONGHOLD, 1200, -700);
    ASSERT_FALSE(expected.empty());
    const GeneratorRef g = slot_generator(slot, make_generator_key(1, 0, 0, 0, 22));
    ASSERT_TRUE(g);
    std::unique_lock<std::mutex> held(generator_lock());
    auto rolled = std::async(std::launch::async, [&] { return structure_loot_of(*g, ST_STRONGHOLD, 1200, -700); });
    const bool in_time = rolled.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
    // This must come before the ASSERT. `held` outlives `rolled`, so returning with the lock held
    // would leave `rolled`'s destructor waiting on a job that is blocked on the lock.
    held.unlock();  // rolls stuck on the lock go on now, and `rolled` waits for them
    ASSERT_TRUE(in_time) << "the rolls waited for the generator lock";
    const auto got = rolled.get();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(records_json(*got, KeyStyle::Command), expected);
}

// The bridge's record buffer holds the record function's stacks in the same order: each
// record named is the item the loot function answers; the requests it refuses answer null.
TEST_F(StructureLootCommand, BridgeRecordsNameAsTheRecordFunctionsItems) {
    struct Where {
        const char* name;
        int32_t type, x, z;
    };
    const int32_t slot = setup(1, 0, 22);
    const GeneratorRef g = slot_generator(slot, make_generator_key(1, 0, 0, 0, 22));
    ASSERT_TRUE(g);
    // The same two overworld places as in the chest bridge test, both on the one slot set up
    // above.
    for (const Where& w : {Where{"jungle pyramid", 2, 160, -320}, Where{"stronghold", ST_STRONGHOLD, 1200, -700}}) {
        const auto items = structure_loot_of(*g, w.type, w.x, w.z);
        ASSERT_TRUE(items.has_value()) << w.name;
        ASSERT_FALSE(items->empty()) << w.name;
        std::lock_guard<std::mutex> held(generator_lock());
        LootRecordBuffer* buffer = bridgeStructureLoot(slot, w.type, w.x, w.z);
        ASSERT_NE(buffer, nullptr) << w.name;
        // The buffer must hold one record per item, in the same order.
        ASSERT_EQ(size_t(buffer->count), items->size()) << w.name;
        for (size_t i = 0; i < items->size(); i++)
            EXPECT_EQ(name_loot_record(buffer->records()[i], 22), (*items)[i]) << w.name << " stack " << i;
        // The buffer is released only after every record has been compared.
        bridgeFree(buffer);
    }
    std::lock_guard<std::mutex> held(generator_lock());
    EXPECT_EQ(bridgeStructureLoot(5, 2, 160, -320), nullptr);
    EXPECT_EQ(bridgeStructureLoot(slot, 3, 160, -320), nullptr);  // swamp hut: no salt configuration
}

TEST_F(StructureLootCommand, EmptyAnswers) {
    const int32_t slot = setup(1, 0, 22);
    const Json key = keyFor(slot, 1, 0, 22);
    const char* loot = "zadidiva_get_structure_loot";
    // Guards that this place has loot, so the empty answers below come from the changed arguments
    // alone.
    ASSERT_FALSE(ask(loot, key, 2, 160, -320).empty());  // the jungle pyramid of the chest command's tests
    EXPECT_EQ(ask(loot, key, 3, 160, -320), Json::array());   // swamp hut: no salt configuration
    EXPECT_EQ(ask(loot, key, 20, 160, -320), Json::array());  // nether fossil: no pieces
    for (int32_t bad : {5, -1}) {
        Json k = key;
        k["slot"] = bad;
        EXPECT_EQ(ask(loot, k, 2, 160, -320), Json::array()) << bad;
    }
    for (const char* field : {"seedLow", "seedHigh", "dimension", "worldFlags", "mcVersion"}) {
        Json k = key;
        k[field] = k[field].get<int32_t>() + 1;
        EXPECT_EQ(ask(loot, k, 2, 160, -320), Json::array()) << field;
    }
    Json missing = key;
    missing["structType"] = 2;
    missing["posX"] = 160;
    Reply r = call(loot, missing);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.payload.dump().find("posZ"), std::string::npos) << r.payload.dump();
    // An argument of the wrong type is also an error that names the argument.
    missing["posZ"] = "north";
    r = call(loot, missing);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.payload.dump().find("posZ"), std::string::npos) << r.payload.dump();
}

}  // namespace
}  // namespace qm
