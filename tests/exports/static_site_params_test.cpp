/*
 * Checks parse_static_export_params, which binds a JSON value into a StaticExportParams record or
 * returns a single error text. The input may be an object keyed by name, where unknown keys are
 * ignored, or an array holding exactly the 30 values in kKeys order; both forms must give the same
 * record. Parameterized cases change one key of a valid object and expect either success or an
 * exact error naming the expected type and the key. Further tests cover seed text built from two
 * 32-bit halves, which error wins when several are present, and whether any cave preset exists.
 */
#include "exports/static_site_params.h"

#include <gtest/gtest.h>

#include "../support/case_name.h"

namespace qm {
namespace {

using nlohmann::json;

// A complete input that binds. Every test starts from it and changes one thing, so it must stay
// valid for all keys.
json valid_object() {
    return json::parse(R"({
        "worldDir": "/worlds/a", "edition": "java", "outputDir": "/out",
        "seedLow": 1, "seedHigh": 0, "mcVersion": 35, "worldFlags": 0,
        "levelName": "A", "dataVersion": 2865, "versionName": "1.18.1", "worldType": "default",
        "difficulty": 2, "worldTime": 1000, "borderCenterX": 0.5, "borderCenterZ": 0,
        "borderSize": 60000000, "gameRules": {"keepInventory": "true"}, "allowCommands": true,
        "dimensions": ["overworld", "nether"], "includeBiomeTiles": true,
        "includeUndergroundTiles": false, "includeChunkTiles": true, "includeChunkHideWaterTiles": false,
        "caveRangePresets": {"overworld": [{"id": "mid", "label": "Mid", "low": -48, "high": -16}]},
        "includeOreVeins": true, "includeCarvers": false, "includeLocalDifficulty": true,
        "rollLootFor": ["village"], "defaultSettings": {"zoom": 2}, "markerGroups": null
    })");
}

// The array form expects exactly these 30 values in this order, and as_array depends on it.
const char* const kKeys[] = {"worldDir", "edition", "outputDir", "seedLow", "seedHigh", "mcVersion",
                             "worldFlags", "levelName", "dataVersion", "versionName", "worldType",
                             "difficulty", "worldTime", "borderCenterX", "borderCenterZ", "borderSize",
                             "gameRules", "allowCommands", "dimensions", "includeBiomeTiles",
                             "includeUndergroundTiles", "includeChunkTiles", "includeChunkHideWaterTiles",
                             "caveRangePresets", "includeOreVeins", "includeCarvers",
                             "includeLocalDifficulty", "rollLootFor", "defaultSettings", "markerGroups"};

// Converts the object to array form, putting null where a key is absent, so an erased key becomes
// a null element rather than a shorter array.
json as_array(const json& object) {
    json out = json::array();
    for (const char* k : kKeys) out.push_back(object.contains(k) ? object[k] : json(nullptr));
    return out;
}

TEST(StaticSiteParams, ObjectAndArrayFormsBindTheSameRecord) {
    json extra = valid_object();
    // The extra key checks that unknown keys in the object form are ignored.
    extra["somethingElse"] = 7;
    auto from_object = parse_static_export_params(extra);
    auto from_array = parse_static_export_params(as_array(valid_object()));
    ASSERT_TRUE(from_object.ok()) << from_object.error();
    ASSERT_TRUE(from_array.ok()) << from_array.error();
    // Both results go through the same checks. Since caveRangePresets names only overworld,
    // presets_for gives nether an empty list rather than failing.
    for (const auto* p : {&*from_object, &*from_array}) {
        EXPECT_EQ(p->world_dir, "/worlds/a");
        EXPECT_EQ(p->border_size, 60000000.0);
        EXPECT_EQ(p->game_rules.at("keepInventory"), "true");
        EXPECT_EQ(p->allow_commands, std::optional<bool>(true));
        EXPECT_EQ(p->dimensions, (std::vector<std::string>{"overworld", "nether"}));
        EXPECT_EQ(p->presets_for("overworld"), (std::vector<CaveRangePreset>{{"mid", "Mid", -48, -16}}));
        EXPECT_TRUE(p->presets_for("nether").empty());
        EXPECT_EQ(p->roll_loot_for, std::vector<std::string>{"village"});
        EXPECT_EQ(p->default_settings, json::parse(R"({"zoom":2})"));
        EXPECT_TRUE(p->marker_groups.is_null());
    }
}

struct SeedCase {
    int32_t low, high;
    const char* text;
};
// The seed joins two signed 32-bit halves into one signed 64-bit value. Low -1 read as unsigned
// with high 0 gives 4294967295; high -1 with low 0 gives -1 shifted left 32 = -4294967296; both -1
// give -1.
class StaticSiteSeedText : public ::testing::TestWithParam<SeedCase> {};
TEST_P(StaticSiteSeedText, NamesTheWorkFolder) {
    json v = valid_object();
    v["seedLow"] = GetParam().low;
    v["seedHigh"] = GetParam().high;
    auto p = parse_static_export_params(v);
    ASSERT_TRUE(p.ok()) << p.error();
    EXPECT_EQ(p->seed_text(), GetParam().text);
}
INSTANTIATE_TEST_SUITE_P(Seeds, StaticSiteSeedText,
                         ::testing::Values(SeedCase{-1, 0, "4294967295"}, SeedCase{0, -1, "-4294967296"},
                                           SeedCase{-1, -1, "-1"}, SeedCase{-2, -1, "-2"}, SeedCase{1, 0, "1"}),
                         [](const auto& info) { return test::case_name(info.param.text); });

// A change to the valid object (a key set to a value, or removed when the value is absent) and
// the error it must give: empty when it still binds.
struct ChangeCase {
    const char* what;
    const char* key;
    std::optional<json> value;
    std::string error;
};
class StaticSiteParamChange : public ::testing::TestWithParam<ChangeCase> {};
TEST_P(StaticSiteParamChange, BindsOrFailsWithTheFirstError) {
    json v = valid_object();
    // A value replaces or adds the key; an absent value erases it, which the array form then sees
    // as null.
    if (GetParam().value) v[GetParam().key] = *GetParam().value;
    else v.erase(GetParam().key);
    auto p = parse_static_export_params(v);
    if (GetParam().error.empty()) {
        EXPECT_TRUE(p.ok()) << p.error();
    } else {
        ASSERT_FALSE(p.ok());
        EXPECT_EQ(p.error(), GetParam().error);
    }
}
// Absent or null allowCommands both bind. Integer fields refuse floats even when whole (35.0) and
// refuse values outside their range (4294967296 for an i32, the largest unsigned 64-bit value for
// an i64). Float fields accept integers, and worldTime accepts negatives. defaultSettings must be
// present but may be null. gameRules values must be strings. levelName refuses null.
INSTANTIATE_TEST_SUITE_P(
    Fields, StaticSiteParamChange,
    ::testing::Values(
        ChangeCase{"allowCommands absent", "allowCommands", std::nullopt, ""},
        ChangeCase{"allowCommands null", "allowCommands", json(nullptr), ""},
        ChangeCase{"mcVersion float", "mcVersion", json(35.0),
                   "invalid type: floating point `35.0`, expected i32 at `mcVersion`"},
        ChangeCase{"seedHigh out of range", "seedHigh", json(4294967296LL),
                   "invalid value: integer `4294967296`, expected i32 at `seedHigh`"},
        ChangeCase{"borderSize integer", "borderSize", json(60000000), ""},
        ChangeCase{"worldTime negative", "worldTime", json(-5), ""},
        ChangeCase{"worldTime fraction", "worldTime", json(1.5),
                   "invalid type: floating point `1.5`, expected i64 at `worldTime`"},
        ChangeCase{"worldTime above i64", "worldTime", json(18446744073709551615ULL),
                   "invalid value: integer `18446744073709551615`, expected i64 at `worldTime`"},
        ChangeCase{"gameRules boolean value", "gameRules", json::parse(R"({"keepInventory":true})"),
                   "invalid type: boolean `true`, expected a string at `gameRules`"},
        ChangeCase{"defaultSettings missing", "defaultSettings", std::nullopt, "missing field `defaultSettings`"},
        ChangeCase{"defaultSettings null", "defaultSettings", json(nullptr), ""},
        ChangeCase{"levelName null", "levelName", json(nullptr),
                   "invalid type: null, expected a string at `levelName`"},
        ChangeCase{"preset as array", "caveRangePresets", json::parse(R"({"overworld":[["mid","Mid",-48,-16]]})"),
                   ""},
        ChangeCase{"preset without label", "caveRangePresets",
                   json::parse(R"({"overworld":[{"id":"mid","low":-48,"high":-16}]})"),
                   "missing field `label` at `caveRangePresets`"},
        ChangeCase{"preset array too short", "caveRangePresets", json::parse(R"({"overworld":[["mid","Mid",-48]]})"),
                   "invalid length 3, expected struct CaveRangePreset with 4 elements at `caveRangePresets`"},
        ChangeCase{"presets only for end", "caveRangePresets",
                   json::parse(R"({"end":[{"id":"x","label":"X","low":0,"high":1}]})"), ""},
        ChangeCase{"unknown dimension", "dimensions", json::parse(R"(["overworld","../../etc"])"),
                   "invalid value: string \"../../etc\", expected \"overworld\", \"nether\" or \"end\" at "
                   "`dimensions`"},
        ChangeCase{"game id as dimension", "dimensions", json::parse(R"(["minecraft:overworld"])"),
                   "invalid value: string \"minecraft:overworld\", expected \"overworld\", \"nether\" or \"end\" "
                   "at `dimensions`"},
        ChangeCase{"dimension twice", "dimensions", json::parse(R"(["end","nether","end"])"),
                   "invalid value: string \"end\", expected each dimension at most once at `dimensions`"},
        ChangeCase{"no dimension", "dimensions", json::array(), ""},
        ChangeCase{"preset id climbing out", "caveRangePresets",
                   json::parse(R"({"overworld":[{"id":"../x","label":"X","low":0,"high":1}]})"),
                   "invalid value: string \"../x\", expected a preset id of letters, digits, \"_\" and \"-\" at "
                   "`caveRangePresets`"},
        ChangeCase{"empty preset id", "caveRangePresets",
                   json::parse(R"({"nether":[{"id":"","label":"X","low":0,"high":1}]})"),
                   "invalid value: string \"\", expected a preset id of letters, digits, \"_\" and \"-\" at "
                   "`caveRangePresets`"},
        ChangeCase{"preset id with slash", "caveRangePresets",
                   json::parse(R"({"overworld":[{"id":"a/b","label":"X","low":0,"high":1}]})"),
                   "invalid value: string \"a/b\", expected a preset id of letters, digits, \"_\" and \"-\" at "
                   "`caveRangePresets`"},
        ChangeCase{"preset id of every allowed kind", "caveRangePresets",
                   json::parse(R"({"overworld":[{"id":"Deep_slate-2","label":"X","low":0,"high":1}]})"), ""},
        ChangeCase{"output folder with NUL", "outputDir", json(std::string("/out\0x", 6)),
                   "invalid value: string \"/out\\u0000x\", expected a path without NUL characters at `outputDir`"}),
    [](const auto& info) { return test::case_name(info.param.what); });

// Only the first error is reported: with both edition and seedLow wrong the edition error wins,
// and with worldDir and edition both missing, worldDir is named.
TEST(StaticSiteParams, FirstErrorFollowsKeyOrderThenDeclarationOrder) {
    json v = valid_object();
    v["edition"] = 1;
    v["seedLow"] = "x";
    auto p = parse_static_export_params(v);
    ASSERT_FALSE(p.ok());
    EXPECT_EQ(p.error(), "invalid type: integer `1`, expected a string at `edition`");

    json w = valid_object();
    w.erase("worldDir");
    w.erase("edition");
    auto q = parse_static_export_params(w);
    ASSERT_FALSE(q.ok());
    EXPECT_EQ(q.error(), "missing field `worldDir`");
}

// Scalars and null are refused as a whole. An array one element short and one element too long
// give different length messages.
TEST(StaticSiteParams, OtherShapesAreRefused) {
    json short_array = as_array(valid_object());
    short_array.erase(short_array.size() - 1);
    json long_array = as_array(valid_object());
    long_array.push_back(1);
    struct {
        const char* what;
        json value;
        std::string error;
    } const cases[] = {
        {"null", json(nullptr), "invalid type: null, expected struct StaticExportParams"},
        {"number", json(3), "invalid type: integer `3`, expected struct StaticExportParams"},
        {"text", json("x"), "invalid type: string \"x\", expected struct StaticExportParams"},
        {"29 elements", short_array, "invalid length 29, expected struct StaticExportParams with 30 elements"},
        {"31 elements", long_array,
         "invalid length 31, expected fewer elements in array (struct StaticExportParams with 30 elements)"},
    };
    for (const auto& c : cases) {
        auto p = parse_static_export_params(c.value);
        ASSERT_FALSE(p.ok()) << c.what;
        EXPECT_EQ(p.error(), c.error) << c.what;
    }
}

// any_cave_presets is true when any dimension's list is non-empty, even a dimension not being
// exported. An empty list on its own counts as none.
TEST(StaticSiteParams, CavePresetsAnywhereCount) {
    json v = valid_object();
    v["caveRangePresets"] = json::parse(R"({"end":[{"id":"x","label":"X","low":0,"high":1}],"nether":[]})");
    auto p = parse_static_export_params(v);
    ASSERT_TRUE(p.ok());
    EXPECT_TRUE(p->any_cave_presets());
    v["caveRangePresets"] = json::parse(R"({"nether":[]})");
    EXPECT_FALSE(parse_static_export_params(v)->any_cave_presets());
}

}  // namespace
}  // namespace qm
