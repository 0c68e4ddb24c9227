/*
 * Checks the JSON text that the static site export produces. It covers the manifest built from a
 * ManifestContext and a list of ExportedDimension records, and the smaller summary that site_meta
 * builds from the export parameters and meta_text prints. It also covers the formatter that turns
 * tick counts into UTC text, and the writers that put manifest.json and meta.json into a folder.
 * Most tests compare exact printed text, so key order, two-space indentation and number formatting
 * are all part of what is checked. The writer tests use a scratch folder and check that the final
 * file replaces what was there and that nothing else in the folder changes.
 */
#include "exports/static_site_manifest.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "../support/case_name.h"
#include "../support/temp_dir.h"
#include "common/json.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Builds a context whose printed form the first test pins down exactly. The seed is held as text,
// and defaultSettings is given with its keys out of order so the output shows how they get
// arranged.
ManifestContext sample_context() {
    ManifestContext c;
    c.level_name = "New World";
    c.seed_text = "-4294967296";
    c.mc_version = 22;
    c.data_version = 2865;
    c.version_name = "1.18.1";
    c.edition = "java";
    c.world_type = "default";
    c.difficulty = 2;
    c.border_center_x = 0.5;
    c.border_center_z = 0;
    c.border_size = 60000000;
    c.game_rules = {{"doDaylightCycle", "true"}};
    c.default_settings = json::parse(R"({"zoom":1,"center":[1,2.5],"b":{"y":1,"x":2}})");
    // A null markerGroups value is still printed, as a JSON null, rather than dropped.
    c.marker_groups = nullptr;
    return c;
}

// Reads the file whole in binary mode so the exact bytes, newlines included, can be compared or
// parsed.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(StaticSiteManifest, FirstManifestPrintsWorldGridAndSettingsExactly) {
    // The timestamp is passed in rather than read from the clock, so the whole output is fixed and
    // can be compared byte for byte.
    auto text = manifest_text(sample_context(), {}, "2024-02-29T23:05:09Z");
    ASSERT_TRUE(text.ok()) << text.error();
    // The expected text shows that doubles always keep a decimal point (0 becomes 0.0, 60000000
    // becomes 60000000.0) while integers stay bare. The tile grid is filled from fixed values, and
    // defaultSettings has its keys sorted at every level (b, center, zoom, then x before y) though
    // the input listed them otherwise.
    EXPECT_EQ(*text, R"({
  "formatVersion": "1.0.0",
  "generatedAt": "2024-02-29T23:05:09Z",
  "generator": {
    "app": "quillmere",
    "appVersion": "2.5.0+VA26.3"
  },
  "world": {
    "levelName": "New World",
    "seed": "-4294967296",
    "mcVersion": 22,
    "dataVersion": 2865,
    "versionName": "1.18.1",
    "edition": "java",
    "worldType": "default",
    "difficulty": 2,
    "borderCenterX": 0.5,
    "borderCenterZ": 0.0,
    "borderSize": 60000000.0,
    "gameRules": {
      "doDaylightCycle": "true"
    }
  },
  "tileGrid": {
    "baseBlocksPerPixel": 16.0,
    "tileSize": 512,
    "minZoom": -2,
    "maxZoom": 7
  },
  "dimensions": [],
  "defaultSettings": {
    "b": {
      "x": 2,
      "y": 1
    },
    "center": [
      1,
      2.5
    ],
    "zoom": 1
  },
  "markerGroups": null
})");
}

TEST(StaticSiteManifest, AllowCommandsIsLeftOutOnlyWhenNone) {
    struct {
        std::optional<bool> value;
        // Each case sets allowCommands and gives the printed value expected, with nullptr meaning
        // the key must be absent. An explicit false still has to be printed and not treated like
        // an unset value.
        const char* expect;  // nullptr: no key
    } const cases[] = {{std::nullopt, nullptr}, {false, "false"}, {true, "true"}};
    for (const auto& c : cases) {
        ManifestContext ctx = sample_context();
        ctx.allow_commands = c.value;
        json doc = json::parse(*manifest_text(ctx, {}, "t"));
        if (!c.expect) {
            EXPECT_FALSE(doc["world"].contains("allowCommands"));
        } else {
            EXPECT_EQ(doc["world"]["allowCommands"].dump(), c.expect);
        }
    }
}

TEST(StaticSiteManifest, DimensionMembersComeInTheirFixedOrder) {
    ExportedDimension d;
    d.dimension = "overworld";
    d.regions = {{0, -2}, {0, 5}, {1, 0}};
    // Bounds are computed from the same regions listed in another order, so the result must not
    // depend on order. The expected bound adds one 512-block region of margin on each side: x
    // regions 0..1 give -512 to 2*512+511 = 1535, and z regions -2..5 give -3*512 = -1536 to
    // 6*512+511 = 3583.
    d.bounds = bounds_of_regions({{1, 0}, {0, 5}, {0, -2}});
    d.cave_range_presets = {{"mid", "Mid", -48, -16}};
    const std::string s = "-4294967296";
    d.tiles.local_difficulty = TileLayerEntry{s + "/tiles/overworld/local-difficulty", 2, 4, 512};
    d.tiles.biome = TileLayerEntry{s + "/tiles/overworld/biome", -2, 2, 512};
    d.tiles.cave["mid"] = TileLayerEntry{s + "/tiles/overworld/cave/mid", 4, 4, 512};
    d.data.spawn = s + "/data/overworld/spawn.json";
    // A std::nullopt file list leaves the files key out of the printed entry, while the list given
    // to block entities is printed as pairs.
    d.data.poi = DataFileEntry{s + "/data/overworld/poi", "poi", std::nullopt};
    d.data.block_entities =
        DataFileEntry{s + "/data/overworld/block-entities", "block-entities", std::vector<RegionPair>{{-1, 0}, {0, 0}}};
    // A second dimension with no tiles and no data checks how empty objects are printed inside the
    // pretty output.
    ExportedDimension empty;
    empty.dimension = "nether";
    empty.regions = {{0, 0}};
    empty.bounds = bounds_of_regions(empty.regions);

    auto text = manifest_text(sample_context(), {d, empty}, "t");
    ASSERT_TRUE(text.ok());
    // Parsed as Json because the key checks below iterate it and expect the printed key order to
    // be kept.
    const Json doc = Json::parse(*text);
    const Json& dim = doc["dimensions"][0];
    std::vector<std::string> keys;
    for (auto it = dim.begin(); it != dim.end(); ++it) keys.push_back(it.key());
    // The order is fixed by the writer; it follows neither the order in which fields were assigned
    // nor an alphabetical sort.
    EXPECT_EQ(keys, (std::vector<std::string>{"dimension", "bounds", "regions", "caveRangePresets", "tiles", "data"}));
    EXPECT_EQ(dim["bounds"].dump(), R"({"minBlockX":-512,"minBlockZ":-1536,"maxBlockX":1535,"maxBlockZ":3583})");
    EXPECT_EQ(dim["regions"].dump(), "[[0,-2],[0,5],[1,0]]");
    EXPECT_EQ(dim["caveRangePresets"].dump(), R"([{"id":"mid","label":"Mid","low":-48,"high":-16}])");
    std::vector<std::string> tile_keys;
    for (auto it = dim["tiles"].begin(); it != dim["tiles"].end(); ++it) tile_keys.push_back(it.key());
    // Tile layers come out as biome, cave, localDifficulty even though localDifficulty was
    // assigned first.
    EXPECT_EQ(tile_keys, (std::vector<std::string>{"biome", "cave", "localDifficulty"}));
    EXPECT_EQ(dim["tiles"]["cave"]["mid"].dump(),
              R"({"path":"-4294967296/tiles/overworld/cave/mid","minZoom":4,"maxZoom":4,"tileSize":512})");
    // Data entries keep the order poi, blockEntities, spawn; spawn is a bare path string while the
    // other two are objects.
    EXPECT_EQ(dim["data"].dump(),
              R"({"poi":{"path":"-4294967296/data/overworld/poi","format":"poi"},)"
              R"("blockEntities":{"path":"-4294967296/data/overworld/block-entities","format":"block-entities",)"
              R"("files":[[-1,0],[0,0]]},"spawn":"-4294967296/data/overworld/spawn.json"})");
    // A dimension with nothing produced prints empty objects on its key's line.
    EXPECT_NE(text->find("\"tiles\": {},\n      \"data\": {}\n"), std::string::npos);
    // Every pair's numbers on lines of their own.
    EXPECT_NE(text->find("        [\n          0,\n          -2\n        ],"), std::string::npos);
}

// Regions are counted across all dimensions: three in overworld plus two in nether gives 5.
TEST(StaticSiteManifest, MetaSumsRegionsAndReportsRequestedLayers) {
    StaticExportParams p;
    p.level_name = "W";
    p.version_name = "1.18.1";
    p.edition = "java";
    p.include_biome_tiles = true;
    p.include_local_difficulty = true;
    p.cave_range_presets["end"] = {{"x", "X", 0, 1}};  // cave counts whatever its key
    ExportedDimension a, b;
    a.dimension = "overworld";
    a.regions = {{0, 0}, {1, 0}, {2, 0}};
    b.dimension = "nether";
    b.regions = {{0, 0}, {1, 1}};
    auto text = meta_text(site_meta(p, {a, b}, "2000-02-29T12:00:00Z"));
    ASSERT_TRUE(text.ok());
    // Layers that were not asked for print false. Cave prints true because some dimension has a
    // preset, even though "end" is not among the exported dimensions.
    EXPECT_EQ(*text, R"({
  "formatVersion": "1.0.0",
  "generatedAt": "2000-02-29T12:00:00Z",
  "levelName": "W",
  "versionName": "1.18.1",
  "edition": "java",
  "dimensions": [
    "overworld",
    "nether"
  ],
  "regions": 5,
  "layers": {
    "biome": true,
    "underground": false,
    "chunk": false,
    "chunkHideWater": false,
    "cave": true,
    "oreVeins": false,
    "carvers": false,
    "localDifficulty": true
  }
})");
}

TEST(StaticSiteManifest, MetaOfABedrockWorldReportsNoLayerPredictedFromTheSeed) {
    StaticExportParams p;
    p.edition = "bedrock";
    p.include_biome_tiles = p.include_underground_tiles = p.include_chunk_tiles = true;
    p.include_ore_veins = p.include_carvers = p.include_local_difficulty = true;
    // For the bedrock edition every layer derived from the seed is reported false even when
    // requested; only chunk tiles follow their flag.
    const SiteMeta m = site_meta(p, {}, "t");
    EXPECT_EQ((std::vector<bool>{m.biome, m.underground, m.chunk, m.ore_veins, m.carvers, m.local_difficulty}),
              (std::vector<bool>{false, false, true, false, false, false}));
}

struct StampCase {
    const char* what;
    uint64_t ticks;
    const char* text;
};
// Each case pairs a tick count with the UTC text it must print. Since kSecond is 10,000,000, one
// tick is a ten-millionth of a second.
class StaticSiteTimestamp : public ::testing::TestWithParam<StampCase> {};
TEST_P(StaticSiteTimestamp, FollowsTheCivilCalendar) {
    EXPECT_EQ(utc_timestamp_from_ticks(GetParam().ticks), GetParam().text);
}
// The tick count that must print as the start of Unix time. The zero-ticks case lies before it yet
// expects the same text.
constexpr uint64_t kEpoch = 116444736000000000ULL;
constexpr uint64_t kSecond = 10000000ULL;
// The cases cover a leap day, a century year whose February has no 29th, and a count just short of
// a whole second (9999999 extra ticks) whose fraction is truncated rather than rounded.
INSTANTIATE_TEST_SUITE_P(
    Ticks, StaticSiteTimestamp,
    ::testing::Values(StampCase{"zero ticks", 0, "1970-01-01T00:00:00Z"},
                      StampCase{"unix epoch", kEpoch, "1970-01-01T00:00:00Z"},
                      StampCase{"leap day 2000 noon", kEpoch + 951825600ULL * kSecond, "2000-02-29T12:00:00Z"},
                      StampCase{"2100 after its non-leap February", kEpoch + 4107542400ULL * kSecond,
                                "2100-03-01T00:00:00Z"},
                      StampCase{"fractions dropped", kEpoch + 1709247909ULL * kSecond + 9999999,
                                "2024-02-29T23:05:09Z"}),
    [](const auto& info) { return test::case_name(info.param.what); });

// A stale manifest is overwritten, and no file named manifest.json.tmp remains once the write
// succeeds.
TEST(StaticSiteManifest, WriteReplacesTheWholeFile) {
    test::TempDir dir;
    std::ofstream(dir / "manifest.json") << "old";
    ASSERT_TRUE(write_manifest(sample_context(), {}, dir.path()).ok());
    const json doc = json::parse(slurp(dir / "manifest.json"));
    EXPECT_EQ(doc["dimensions"], json::array());
    EXPECT_FALSE(fs::exists(dir / "manifest.json.tmp"));
    // Writing a default SiteMeta prints regions as 0.
    ASSERT_TRUE(write_meta(SiteMeta{}, dir.path()).ok());
    EXPECT_EQ(json::parse(slurp(dir / "meta.json"))["regions"], 0);
}

// A folder and a symlink already sitting at the names ending in .tmp must survive both writes, and
// the symlink's target must not be written through. The writers therefore cannot depend on those
// fixed names for their temporary files.
TEST(StaticSiteManifest, WhatStandsAtTheOldTemporaryNamesIsLeftAlone) {
    test::TempDir dir;
    std::ofstream(dir / "manifest.json") << "previous";
    std::ofstream(dir / "outside.txt") << "mine";
    fs::create_directory(dir / "manifest.json.tmp");
    fs::create_symlink(dir / "outside.txt", dir / "meta.json.tmp");
    ASSERT_TRUE(write_manifest(sample_context(), {}, dir.path()).ok());
    ASSERT_TRUE(write_meta(SiteMeta{}, dir.path()).ok());
    EXPECT_EQ(json::parse(slurp(dir / "manifest.json"))["dimensions"], json::array());
    EXPECT_EQ(json::parse(slurp(dir / "meta.json"))["regions"], 0);
    EXPECT_TRUE(fs::is_directory(dir / "manifest.json.tmp"));
    EXPECT_TRUE(fs::is_symlink(dir / "meta.json.tmp"));
    EXPECT_EQ(slurp(dir / "outside.txt"), "mine");
}

// When manifest.json is a folder, the final rename fails and the system's message is appended to a
// fixed prefix.
TEST(StaticSiteManifest, AFolderInTheManifestsPlaceFailsTheRenameAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    fs::create_directory(dir / "manifest.json");
    std::ofstream(dir / "manifest.json/inside.txt") << "x";
    auto st = write_manifest(sample_context(), {}, dir.path());
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), "Couldn't finalize manifest.json: Is a directory");
    // Only the folder remains, so the temporary file is removed on failure and the folder's own
    // content is left untouched.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    EXPECT_EQ(slurp(dir / "manifest.json/inside.txt"), "x");
}

}  // namespace
}  // namespace qm
