// The one writer of each seed-map record, in the commands' and the static site's spelling:
// the same keys in the same order, only their spelling differs, and the optional parts (a
// hit's variant, a stack's potion) appear in both or in neither.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../support/case_name.h"
#include "seedmap/seed_records_json.h"

namespace qm {
namespace {

struct WriterCase {
    const char* name;
    // Writes the record in the given key style, so one function serves both spellings.
    std::function<Json(KeyStyle)> write;
    // Expected compact dumps for the command style and for the site style.
    const char* command;
    const char* site;
};

StructureHit portal() {
    StructureHit h;
    h.name = "ruined_portal";
    // With the variant fields set, the writer adds the two variant keys after flags.
    h.variantTag = "giant";
    h.variantColor = "#c04000";
    h.x = -1200;
    h.z = 33;
    h.flags = 5;
    return h;
}

LootItem sword() {
    LootItem it;
    it.chest_x = 7;
    it.chest_z = -8;
    it.item = "minecraft:iron_sword";
    it.count = 1;
    // Two enchantments, written as name/level objects in this order.
    it.enchantments = {{"sharpness", 3}, {"unbreaking", 1}};
    return it;
}

LootItem potion() {
    LootItem it;
    it.chest_x = 0;
    it.chest_z = 0;
    it.item = "minecraft:potion";
    it.count = 2;
    // The potion is written between count and enchantments, and enchantments still appears as an
    // empty array.
    it.potion = "minecraft:long_swiftness";
    return it;
}

// The cases cover an optional part both present and absent, and the spawn point, which the command
// style writes as a two-element array and the site style as an object. They also cover lists,
// which keep their element order and dump as "[]" when empty.
const WriterCase kCases[] = {
    {"hit with a variant", [](KeyStyle s) { return record_json(portal(), s); },
     R"({"struct_type":"ruined_portal","x":-1200,"z":33,"flags":5,"variant_tag":"giant","variant_color":"#c04000"})",
     R"({"structType":"ruined_portal","x":-1200,"z":33,"flags":5,"variantTag":"giant","variantColor":"#c04000"})"},
    {"hit without a variant", [](KeyStyle s) { return record_json(StructureHit{"igloo", {}, {}, 16, -32, 0}, s); },
     R"({"struct_type":"igloo","x":16,"z":-32,"flags":0})", R"({"structType":"igloo","x":16,"z":-32,"flags":0})"},
    {"chest on a ship", [](KeyStyle s) { return record_json(StructureChest{"chests/end_city_treasure", 5, -6, true}, s); },
     R"({"chest_x":5,"chest_z":-6,"table":"chests/end_city_treasure","is_ship":true})",
     R"({"chestX":5,"chestZ":-6,"table":"chests/end_city_treasure","isShip":true})"},
    {"enchanted stack", [](KeyStyle s) { return record_json(sword(), s); },
     R"({"chest_x":7,"chest_z":-8,"item":"minecraft:iron_sword","count":1,"enchantments":[{"name":"sharpness","level":3},{"name":"unbreaking","level":1}]})",
     R"({"chestX":7,"chestZ":-8,"item":"minecraft:iron_sword","count":1,"enchantments":[{"name":"sharpness","level":3},{"name":"unbreaking","level":1}]})"},
    {"potion stack", [](KeyStyle s) { return record_json(potion(), s); },
     R"({"chest_x":0,"chest_z":0,"item":"minecraft:potion","count":2,"potion":"minecraft:long_swiftness","enchantments":[]})",
     R"({"chestX":0,"chestZ":0,"item":"minecraft:potion","count":2,"potion":"minecraft:long_swiftness","enchantments":[]})"},
    {"gateway link", [](KeyStyle s) { return record_json(GatewayLink{96, 0, 1100, -40}, s); },
     R"({"src_x":96,"src_z":0,"dst_x":1100,"dst_z":-40})", R"({"srcX":96,"srcZ":0,"dstX":1100,"dstZ":-40})"},
    {"spawn", [](KeyStyle s) { return record_json(SpawnPoint{-3, 250}, s); }, R"([-3,250])",
     R"({"x":-3,"z":250})"},
    {"list in order",
     [](KeyStyle s) { return records_json(std::vector<GatewayLink>{{1, 2, 3, 4}, {-1, -2, -3, -4}}, s); },
     R"([{"src_x":1,"src_z":2,"dst_x":3,"dst_z":4},{"src_x":-1,"src_z":-2,"dst_x":-3,"dst_z":-4}])",
     R"([{"srcX":1,"srcZ":2,"dstX":3,"dstZ":4},{"srcX":-1,"srcZ":-2,"dstX":-3,"dstZ":-4}])"},
    {"empty list", [](KeyStyle s) { return records_json(std::vector<LootItem>{}, s); }, "[]", "[]"},
};

class RecordWriter : public ::testing::TestWithParam<WriterCase> {};

TEST_P(RecordWriter, BothSpellings) {
    // The dumps are compared as exact strings, so key order, key spelling and compact dumping all
    // matter.
    EXPECT_EQ(GetParam().write(KeyStyle::Command).dump(), GetParam().command);
    EXPECT_EQ(GetParam().write(KeyStyle::Site).dump(), GetParam().site);
}

// Each instance is named from its case's name through test::case_name.
INSTANTIATE_TEST_SUITE_P(Records, RecordWriter, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return test::case_name(info.param.name); });

}  // namespace
}  // namespace qm
