/*
 * Tests the static site export at three levels. The pure helpers come first: the generation box,
 * the tile pyramid and the overlay colours. Then the guards on the work folder and the output
 * folder. Then whole exports, run through the command layer by `StaticSiteCommand` or called
 * directly through `run_static_export` with an environment from `env_of`. Races are staged from
 * inside a run: a progress callback or the marker hook renames folders, plants links, deletes the
 * world or holds the run while a second export or a cancel arrives. Shared helpers build a full
 * parameter object (`site_params`), capture emitted events (`Recorder`), compare folder trees
 * before and after (`snapshot`, `sizes_below`) and make writes fail past a size (`FileSizeLimit`).
 */
#include "exports/static_site_export.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "../support/case_name.h"
#include "../support/command_test.h"
#include "../support/damaged_files.h"
#include "../support/static_export_env.h"
#include "../support/temp_dir.h"
#include "bedrock/db_cache.h"
#include "common/dir_handle.h"
#include "common/json.h"
#include "exports/static_site_files.h"
#include "exports/static_site_png.h"
#include "markers/marker_cache.h"
#include "render/tile_semaphore.h"
#include "render/tile_sources.h"

namespace qm {
namespace static_site_export_test {

namespace fs = std::filesystem;
using nlohmann::json;

// Reads a whole file as raw bytes into a string. A file that cannot be opened yields an empty
// string, because the stream copy extracts nothing.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- arithmetic of the stages ----

TEST(StaticSiteExport, GenerationBoxWidensTheBoundsByTheBorderSquare) {
    // Bounds of four 512-block regions, -1024..1023 on both axes. Each case checks whether the
    // border square stays inside them, widens them or is clamped.
    const BlockBounds bounds{-1024, -1024, 1023, 1023};
    // In the off-centre case, half of 2000 is 1000, so the square reaches 5000.5 + 1000 = 6000.5
    // on x. The expectation of 6001 means the edge is rounded outward. The square's low side,
    // 4000.5, lies inside the bounds, so -1024 is kept.
    struct {
        const char* what;
        double cx, cz, size;
        BlockBounds box;
    } const cases[] = {
        {"small border inside the bounds", 0, 0, 100, bounds},
        {"huge border capped at 8000", 0, 0, 60000000, {-8000, -8000, 8000, 8000}},
        {"not a number counts as huge", 0, 0, std::nan(""), {-8000, -8000, 8000, 8000}},
        {"off-centre border", 5000.5, 0, 2000, {-1024, -1024, 6001, 1023}},
        {"border centre beyond 32 bits", 1e12, 0, 10, {-1024, -1024, std::numeric_limits<int32_t>::max(), 1023}},
    };
    // The description is streamed into the failure message, so a failing row names itself.
    for (const auto& c : cases) EXPECT_EQ(generation_box(bounds, c.cx, c.cz, c.size), c.box) << c.what;
}

// Tiles are laid out on a grid anchored at zero. A rectangle that straddles zero therefore takes
// two tiles per axis whenever one tile is wider than half the rectangle.
TEST(StaticSiteExport, PyramidTilesCoverTheRectangleRowByRow) {
    // Each brace list is a `TilePyramid` built in field order; the lambda counts the tiles it
    // yields.
    auto count = [](TilePyramid p) { return pyramid_tiles(p).size(); };
    EXPECT_EQ(count({-1, -1, 0, 0, 4, 4, 128}), 4u);
    EXPECT_EQ(count({-1, -1, 0, 0, -2, -2, 128}), 4u);
    EXPECT_EQ(count({0, 0, -1, 0, 4, 4, 128}), 0u);  // reversed on one axis
    // The rectangle -1..0 on both axes with 128-pixel tiles at one zoom gives four tiles. Their
    // order shows x advancing first within the row z = -1.
    const auto tiles = pyramid_tiles({-1, -1, 0, 0, 4, 4, 128});
    EXPECT_EQ(tiles[0].x, -1);
    EXPECT_EQ(tiles[0].z, -1);
    EXPECT_EQ(tiles[1].x, 0);
    EXPECT_EQ(tiles[1].z, -1);
    // 512-pixel tiles at zoom 4 cover 512 blocks; zoom 2 four times as many.
    EXPECT_EQ(count({-1024, -1024, 1023, 1023, 4, 4, 512}), 16u);
    // Worked count: zoom 4 tiles of 512 blocks split 2048 blocks into 4 per axis, giving 16. Zooms
    // 3 and 2 cover 1024 and 2048 blocks per tile. The zero-anchored grid still cuts -1024..1023
    // into tiles -1 and 0 on each axis, giving 4 each.
    EXPECT_EQ(count({-1024, -1024, 1023, 1023, 2, 4, 512}), 4u + 4u + 16u);
}

// One row of the colour table: the colour already computed by the function under test, and the
// expected colour. `std::nullopt` means no overlay pixel is drawn.
struct ColourCase {
    const char* what;
    std::optional<Rgba> got;
    std::optional<Rgba> want;
};
// Value-parameterised suite, so each colour row shows up as its own named test.
class StaticSiteOverlayColour : public ::testing::TestWithParam<ColourCase> {};
TEST_P(StaticSiteOverlayColour, Matches) { EXPECT_EQ(GetParam().got, GetParam().want); }
// The colour functions run while the parameter list is built, before any test body.
// `test::case_name` turns each description into a test name.
INSTANTIATE_TEST_SUITE_P(
    Colours, StaticSiteOverlayColour,
    ::testing::Values(
        ColourCase{"ore none", ore_vein_colour(0, 0), std::nullopt},
        ColourCase{"ore equal counts are copper", ore_vein_colour(3, 3), Rgba{210, 120, 30, 122}},
        ColourCase{"ore one block", ore_vein_colour(1, 0), Rgba{210, 120, 30, 94}},
        ColourCase{"ore twelve blocks saturate", ore_vein_colour(12, 0), Rgba{210, 120, 30, 235}},
        ColourCase{"ore iron above copper", ore_vein_colour(1, 2), Rgba{165, 165, 170, 108}},
        ColourCase{"carver none", carver_colour(0), std::nullopt},
        ColourCase{"carver one", carver_colour(1), Rgba{56, 132, 156, 80}},
        ColourCase{"carver fifteen", carver_colour(15), Rgba{56, 132, 156, 220}},
        ColourCase{"difficulty no data", local_difficulty_colour(3, 0, -1), std::nullopt},
        ColourCase{"peaceful is green", local_difficulty_colour(0, 999999999, 3600000), Rgba{40, 180, 40, 80}},
        ColourCase{"hard on day zero", local_difficulty_colour(3, 0, 0), Rgba{130, 190, 40, 180}},
        ColourCase{"negative time rounds to day zero", local_difficulty_colour(3, -1, 0), Rgba{130, 190, 40, 180}},
        ColourCase{"day minus one takes the last moon phase", local_difficulty_colour(3, -24000, 0),
                   Rgba{108, 188, 40, 180}},
        ColourCase{"late and lived in turns red", local_difficulty_colour(3, 63 * 24000, 3600000),
                   Rgba{220, 40, 40, 180}},
        ColourCase{"late full moon", local_difficulty_colour(3, 63 * 24000, 0), Rgba{220, 60, 40, 180}}),
    [](const auto& info) { return test::case_name(info.param.what); });

// ---- the work folder ----

TEST(StaticSiteExport, OnlyAFolderWithTheExportMarkerIsCleared) {
    // Each scenario uses the folder name 42 as the seed folder that `prepare_work_folder` is asked
    // to clear.
    test::TempDir dir;
    // a user's own folder that happens to carry the seed's name
    test::write_file(dir / "own/42/letters.txt", {'h', 'i'});
    fs::create_directories(dir / "site");
    // Opened before any of the three folders hold files. `file` does not exist yet, so its handle
    // is not checked here and is reopened below.
    auto own = DirHandle::open(dir / "own");
    auto file = DirHandle::open(dir / "file");
    auto site = DirHandle::open(dir / "site");
    ASSERT_TRUE(own.ok() && site.ok());
    // `own/42` has no export marker, so clearing is refused. The error names the full path and the
    // user's file stays.
    auto refused = prepare_work_folder(*own, dir / "own/42");
    ASSERT_FALSE(refused.ok());
    EXPECT_NE(refused.error().find("Couldn't clear previous export at " + (dir / "own/42").string()), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "own/42/letters.txt"));
    // a plain file in its place
    test::write_file(dir / "file/42", {'x'});
    // The earlier handle was opened before the `file` folder existed, so it is reopened now that
    // the folder is there.
    file = DirHandle::open(dir / "file");
    ASSERT_TRUE(file.ok());
    EXPECT_FALSE(prepare_work_folder(*file, dir / "file/42").ok());
    // The plain file under the seed's name keeps its single byte: the refusal wrote nothing over
    // it.
    EXPECT_EQ(slurp(dir / "file/42"), "x");
    // an export's folder is cleared and marked again
    ASSERT_TRUE(prepare_work_folder(*site, dir / "site/42").ok());
    // The first prepare created the folder and its marker. A file written under it now stands for
    // an earlier export's tile.
    test::write_file(dir / "site/42/tiles/old.png", {1});
    ASSERT_TRUE(prepare_work_folder(*site, dir / "site/42").ok());
    // The second prepare removes the stale tiles folder and writes the marker again. A marked
    // folder is wiped, not merged.
    EXPECT_FALSE(fs::exists(dir / "site/42/tiles"));
    EXPECT_TRUE(fs::is_regular_file(dir / "site/42" / kExportMarkerName));
}

// The output folder's real place is checked again once it is open: a link into the world that
// took the folder's place after the path checks is refused before anything is written.
TEST(StaticSiteExport, AnOutputFolderOpenedThroughALinkIntoTheWorldIsRefused) {
    test::TempDir dir;
    test::write_file(dir / "world/level.dat", {1});
    fs::create_directories(dir / "elsewhere");
    // `out` is a directory link that resolves to the world folder. Opening it must resolve the
    // link and compare the real place with the world.
    fs::create_directory_symlink(dir / "world", dir / "out");
    auto refused = open_site_output_folder(dir / "out", dir / "world");
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "The export folder " + (dir / "out").string() + " lies inside the world folder " +
                                   (dir / "world").string() + " that the export reads; choose a folder outside it.");
    // A link the user chose that leads elsewhere is followed.
    fs::create_directory_symlink(dir / "elsewhere", dir / "chosen");
    // `chosen` is also a link, but it leads outside the world, so the open succeeds and writes go
    // to its target.
    auto chosen = open_site_output_folder(dir / "chosen", dir / "world");
    ASSERT_TRUE(chosen.ok()) << chosen.error();
    // Marking through the opened handle puts the marker in the link's target, `elsewhere`.
    ASSERT_TRUE(mark_site_output_folder(*chosen).ok());
    EXPECT_TRUE(fs::is_regular_file(dir / "elsewhere" / kExportMarkerName));
    // The world still holds only its `level.dat`: neither the refused open nor the marking wrote
    // there.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(dir / "world"), fs::directory_iterator()).size(), 1u);
}

// ---- whole exports ----

struct SeedOf {
    // The 64-bit seed as two signed 32-bit halves, plus the game version number the export is
    // given.
    int32_t low, high, version;
};
constexpr SeedOf kJavaSeed{1902876885, 2004941766, 22};  // 8611159317257361621, 1.18
constexpr SeedOf kBedrockSeed{-2073463893, 0, 22};       // 2221503403, 1.18

// A complete parameter object with every layer switched on. Tests overwrite single keys to narrow
// a run or to break validation.
json site_params(const std::string& world, const std::string& edition, const fs::path& out, SeedOf seed) {
    return json{{"worldDir", world},
                {"edition", edition},
                {"outputDir", out.string()},
                {"seedLow", seed.low},
                {"seedHigh", seed.high},
                {"mcVersion", seed.version},
                {"worldFlags", 0},
                {"levelName", "Fixture"},
                {"dataVersion", 2865},
                {"versionName", "1.18.1"},
                {"worldType", "default"},
                {"difficulty", 2},
                {"worldTime", 0},
                {"borderCenterX", 0.0},
                {"borderCenterZ", 0.0},
                {"borderSize", 100.0},  // a generation box equal to the bounds
                {"gameRules", json::object()},
                {"dimensions", json::array({"overworld", "nether", "end"})},
                {"includeBiomeTiles", true},
                {"includeUndergroundTiles", true},
                {"includeChunkTiles", true},
                {"includeChunkHideWaterTiles", true},
                {"caveRangePresets",
                 {{"overworld", json::array({{{"id", "deepslate"}, {"label", "Deepslate"}, {"low", -64}, {"high", -48}}})}}},
                {"includeOreVeins", true},
                {"includeCarvers", true},
                {"includeLocalDifficulty", true},
                {"rollLootFor", json::array({"desert_temple"})},
                {"defaultSettings", json::object()},
                {"markerGroups", nullptr}};
}

// Event sink that records every emitted event in order. Exports may emit from worker threads, so
// both writing and reading go through the mutex.
class Recorder : public EventSink {
public:
    // Called by the event bus; appends under the lock so concurrent emits keep a consistent
    // vector.
    void emit(const std::string& name, const Json& payload) override {
        std::lock_guard lock(mutex);
        seen.emplace_back(name, payload);
    }
    // Returns a copy taken under the lock, so a caller can iterate while the export still emits.
    std::vector<std::pair<std::string, Json>> events() {
        std::lock_guard lock(mutex);
        return seen;
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, Json>> seen;
};

// Fixture for exports sent through the command layer. The recorder is registered in `SetUp` so it
// sees every event of the test's commands.
class StaticSiteCommand : public test::CommandTest {
protected:
    std::shared_ptr<Recorder> sink = std::make_shared<Recorder>();
    void SetUp() override { events.add_sink(sink); }
    // Wraps the params under the `params` key, as the command expects. The long timeout allows
    // full fixture exports on slow machines.
    Reply export_site(const json& params) { return call("export_static_site", {{"params", params}}, std::chrono::seconds(600)); }
};

// Each case breaks one key. The command must reject it during argument binding, before any folder
// exists or any event is sent.
TEST_F(StaticSiteCommand, RefusedParametersTouchNothing) {
    test::TempDir dir;
    struct {
        const char* what;
        const char* key;
        json value;
    } const cases[] = {
        {"a dimension that climbs out", "dimensions", json::array({"../../x"})},
        {"a dimension twice", "dimensions", json::array({"overworld", "overworld"})},
        {"a preset id with a slash", "caveRangePresets",
         {{"overworld", json::array({{{"id", "a/../../b"}, {"label", "X"}, {"low", 0}, {"high", 1}}})}}},
        {"a text seed", "seedLow", "123"},
    };
    for (const auto& c : cases) {
        json p = site_params("/nowhere", "java", dir / "out", kJavaSeed);
        // Only the one key under test changes; the rest stays the valid set from `site_params`.
        p[c.key] = c.value;
        const Reply r = export_site(p);
        ASSERT_FALSE(r.ok) << c.what;
        // `rfind` with position 0 only matches at the start, so this checks that the error begins
        // with the binding prefix.
        EXPECT_EQ(r.payload.get<std::string>().rfind("invalid args `params` for command `export_static_site`: ", 0), 0u)
            << c.what << ": " << r.payload;
        EXPECT_FALSE(fs::exists(dir / "out")) << c.what;
    }
    // Across all four refusals not one event was emitted, not even an error event.
    EXPECT_TRUE(sink->events().empty());
}

// The command also accepts its parameters positionally, as a JSON array in this fixed key order.
TEST_F(StaticSiteCommand, ArrayFormBindsThroughTheCommand) {
    test::TempDir dir;
    json p = site_params("/nowhere", "java", dir / "out", kJavaSeed);
    // No dimensions, so the run only writes the site files; the manifest proves the binding
    // worked.
    p["dimensions"] = json::array();
    json array = json::array();
    // `allowCommands` is not set by `site_params`, so its slot is filled with null; the command
    // still accepts it.
    for (const char* k : {"worldDir", "edition", "outputDir", "seedLow", "seedHigh", "mcVersion", "worldFlags",
                          "levelName", "dataVersion", "versionName", "worldType", "difficulty", "worldTime",
                          "borderCenterX", "borderCenterZ", "borderSize", "gameRules", "allowCommands", "dimensions",
                          "includeBiomeTiles", "includeUndergroundTiles", "includeChunkTiles",
                          "includeChunkHideWaterTiles", "caveRangePresets", "includeOreVeins", "includeCarvers",
                          "includeLocalDifficulty", "rollLootFor", "defaultSettings", "markerGroups"}) {
        // `contains` is checked first because `operator[]` on a non-const object would insert the
        // missing key.
        array.push_back(p.contains(k) ? p[k] : json(nullptr));
    }
    const Reply r = export_site(array);
    ASSERT_TRUE(r.ok) << r.payload;
    EXPECT_TRUE(fs::exists(dir / "out/manifest.json"));
}

// The world folder does not exist, so every dimension finds no regions, yet the export still
// completes.
TEST_F(StaticSiteCommand, AnExportWithoutRegionsWritesAnEmptySite) {
    test::TempDir dir;
    // Seed halves {-2, -1}: the high half is all ones, so the 64-bit seed is -2. That is the
    // manifest's seed and the work folder's name.
    json p = site_params((dir / "no world").string(), "java", dir / "out", {-2, -1, 22});
    const Reply r = export_site(p);
    ASSERT_TRUE(r.ok) << r.payload;
    // A clean run answers null. The damaged-world test below shows an object carrying `unreadable`
    // instead.
    EXPECT_EQ(r.payload, Json(nullptr));
    // A slow machine may repeat an event to show the run alive: repeats collapse.
    std::vector<std::string> lines;
    for (const auto& [name, payload] : sink->events()) {
        std::string line = name + " " + payload.dump();
        // Only consecutive duplicates are dropped, so the order and count of distinct events stay
        // checked.
        if (lines.empty() || lines.back() != line) lines.push_back(std::move(line));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         R"(static-export:progress {"stage":"site","dimension":null,"done":0,"total":3})",
                         R"(static-export:progress {"stage":"regions","dimension":"overworld","done":0,"total":3})",
                         R"(static-export:progress {"stage":"regions","dimension":"nether","done":1,"total":3})",
                         R"(static-export:progress {"stage":"regions","dimension":"end","done":2,"total":3})",
                         R"(static-export:progress {"stage":"compositing","dimension":null,"done":0,"total":1})",
                         "static-export:done null"}));
    // The manifest records the seed as a string and an empty dimension list, because no regions
    // were found.
    const json manifest = json::parse(slurp(dir / "out/manifest.json"));
    EXPECT_EQ(manifest["world"]["seed"], "-2");
    EXPECT_EQ(manifest["dimensions"], json::array());
    const json meta = json::parse(slurp(dir / "out/meta.json"));
    EXPECT_EQ(meta["dimensions"], json::array());
    EXPECT_EQ(meta["regions"], 0);
    // The seed folder carries the export marker, so a later export of this seed may clear it.
    EXPECT_TRUE(fs::is_regular_file(dir / "out/-2" / kExportMarkerName));
    // the viewer beside the site, with the bytes the program carries
    EXPECT_EQ(slurp(dir / "out/index.html"), "<!doctype html><title>Quillmere</title>");
}

TEST_F(StaticSiteCommand, AUsersFolderNamedLikeTheSeedIsRefusedAndKept) {
    test::TempDir dir;
    // A user file sits in the folder that bears this seed's name, but no marker sits there.
    test::write_file(dir / "out/-2/holiday.jpg", {1, 2, 3});
    const Reply r = export_site(site_params((dir / "no world").string(), "java", dir / "out", {-2, -1, 22}));
    ASSERT_FALSE(r.ok);
    // The refusal comes from clearing the seed folder, after the output folder was accepted.
    EXPECT_NE(r.payload.get<std::string>().find("Couldn't clear previous export at"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir / "out/-2/holiday.jpg"));
    EXPECT_FALSE(fs::exists(dir / "out/manifest.json"));
    // An error event closes the run, and its payload equals the reply so both report the same
    // text.
    const auto seen = sink->events();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().first, "static-export:error");
    EXPECT_EQ(seen.back().second, r.payload);
}

TEST_F(StaticSiteCommand, ABedrockDatabaseThatCannotOpenFailsTheExport) {
    test::TempDir dir;
    // A world with a `level.dat` byte and an empty `db` folder, which the database cannot open.
    test::write_file(dir / "world/level.dat", {0});
    fs::create_directories(dir / "world/db");
    const Reply r = export_site(site_params((dir / "world").string(), "bedrock", dir / "out", kBedrockSeed));
    ASSERT_FALSE(r.ok);
    // The database's failure is passed on with its own prefix.
    EXPECT_EQ(r.payload.get<std::string>().rfind("LevelDB open failed: ", 0), 0u) << r.payload;
    // The database is opened before the output folder is created, so nothing appears on disk.
    EXPECT_FALSE(fs::exists(dir / "out"));
    const auto seen = sink->events();
    // Exactly one event, the error: no progress was reported before the failure.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].first, "static-export:error");
}

// ---- where an export may write ----

// Every entry below `root`: files with their bytes, links with their target, folders as "/".
std::map<std::string, std::string> snapshot(const fs::path& root) {
    std::map<std::string, std::string> out;
    // The directory iterator does not follow links by default, so a link is recorded with its
    // target rather than entered.
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).generic_string();
        if (e.is_symlink()) out[rel] = "-> " + fs::read_symlink(e.path()).string();
        else if (e.is_directory()) out[rel] = "/";
        else out[rel] = slurp(e.path());
    }
    return out;
}

// True if any progress event was emitted, that is, the run got past its checks and started
// working.
bool saw_progress(const std::vector<std::pair<std::string, Json>>& seen) {
    for (const auto& [name, payload] : seen) {
        if (name == "static-export:progress") return true;
    }
    return false;
}

// A folder full of files with the site's names but no marker must be refused without touching any
// of them.
TEST_F(StaticSiteCommand, AFolderOfTheUsersOwnIsRefusedAndLeftAsItWas) {
    test::TempDir dir;
    const fs::path out = dir / "my-site";
    test::write_file(out / "index.html", {'m', 'y'});
    test::write_file(out / "favicon.png", {'i'});
    test::write_file(out / "manifest.json", {'{', '}'});
    test::write_file(out / "meta.json", {'n'});
    // Taken over the whole temporary folder, so a write anywhere, not just in `my-site`, would
    // show.
    const auto before = snapshot(dir.path());
    const Reply r = export_site(site_params((dir / "no world").string(), "java", out, {-2, -1, 22}));
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.payload.get<std::string>(),
              "The export folder " + out.string() +
                  " already holds files that no site export wrote; choose an empty folder or the folder of an "
                  "earlier export.");
    // The tree is byte for byte unchanged, including the user's `index.html` and `manifest.json`.
    EXPECT_EQ(snapshot(dir.path()), before);
    const auto seen = sink->events();
    // The refusal came before any progress event: the output folder is checked first.
    EXPECT_FALSE(saw_progress(seen));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().first, "static-export:error");
    EXPECT_EQ(seen.back().second, r.payload);
}

TEST_F(StaticSiteCommand, ASiteOfAnEarlierBuildWithoutTheFolderMarkerIsExportedAgain) {
    test::TempDir dir;
    const fs::path out = dir / "site";
    // Earlier builds marked only the seed's folder.
    const std::string manifest = R"({"generator":{"app":"quillmere"},"world":{"seed":"-2"}})";
    // The manifest names the app and seed -2, as an earlier export left it, but the output folder
    // itself has no marker.
    test::write_file(out / "manifest.json", std::vector<uint8_t>(manifest.begin(), manifest.end()));
    test::write_file(out / "index.html", {'o', 'l', 'd'});
    // Only the seed folder is marked, which is what lets this old site be recognised and exported
    // again.
    test::write_file(out / "-2" / kExportMarkerName, {'m'});
    const Reply r = export_site(site_params((dir / "no world").string(), "java", out, {-2, -1, 22}));
    ASSERT_TRUE(r.ok) << r.payload;
    EXPECT_EQ(slurp(out / "index.html"), "<!doctype html><title>Quillmere</title>");
    // After the run, the output folder carries its own marker as well as the seed folder's.
    EXPECT_TRUE(fs::is_regular_file(out / kExportMarkerName));
    // A manifest of the user's own next to a seed folder that no export wrote is no site.
    test::TempDir other;
    // The same manifest, but the folder named after the seed has no marker and holds the user's
    // notes.
    test::write_file(other / "site/manifest.json", std::vector<uint8_t>(manifest.begin(), manifest.end()));
    test::write_file(other / "site/-2/notes.txt", {'n'});
    // Seed -3 here. The export is still refused, because the output folder's contents were not
    // written by an export.
    EXPECT_FALSE(export_site(site_params((dir / "no world").string(), "java", other / "site", {-3, -1, 22})).ok);
}

TEST_F(StaticSiteCommand, LinksPlantedAtTemporaryNamesAreNotWrittenThrough) {
    test::TempDir dir;
    const fs::path out = dir / "site";
    const json params = site_params((dir / "no world").string(), "java", out, {-2, -1, 22});
    // A first complete export, so the folder is marked and the second run is allowed to rewrite
    // it.
    ASSERT_TRUE(export_site(params).ok);
    test::write_file(dir / "outside.txt", {'m', 'i', 'n', 'e'});
    const std::vector<std::string> planted = {"manifest.json.tmp", "meta.json.tmp", "index.html.tmp",
                                              "favicon.png.tmp", ".manifest.json.tmp"};
    // Every temporary name the site files could use now holds a link to a file outside the site.
    for (const std::string& name : planted) fs::create_symlink(dir / "outside.txt", out / name);
    const Reply r = export_site(params);
    ASSERT_TRUE(r.ok) << r.payload;
    // The outside file keeps its content, so no write followed any of the links.
    EXPECT_EQ(slurp(dir / "outside.txt"), "mine");
    // The links themselves are left in place, and the real files were still written, as the checks
    // below show.
    for (const std::string& name : planted) EXPECT_TRUE(fs::is_symlink(out / name)) << name;
    EXPECT_EQ(json::parse(slurp(out / "manifest.json"))["world"]["seed"], "-2");
    EXPECT_EQ(slurp(out / "index.html"), "<!doctype html><title>Quillmere</title>");
}

// The environment of a run without the command, with the program's managed state.
StaticExportEnv env_of(AppState& state) { return test::static_export_env_of(state); }

TEST(StaticSiteExportRun, ALinkedAssetsFolderIsRefusedBeforeAnyWork) {
    test::TempDir dir;
    AppState state;
    StaticExportEnv env = env_of(state);
    // Literals keep their closing NUL; the spans below take 2 and 6 bytes, so the written files
    // hold only the visible text.
    static constexpr uint8_t kScript[] = "js", kPage[] = "<html>";
    const ViewerAssetFile files[] = {{"assets/index.js", {kScript, 2}}, {"index.html", {kPage, 6}}};
    // The order in which the viewer files are written.
    const std::string_view order[] = {"assets/index.js", "index.html"};
    env.viewer = ViewerAssets{files, order};
    const fs::path out = dir / "site";
    auto params = parse_static_export_params(site_params((dir / "no world").string(), "java", out, {-2, -1, 22}));
    ASSERT_TRUE(params.ok());
    // A first run creates `assets/index.js` so there is a site to protect.
    ASSERT_TRUE(run_static_export(env, *params).ok());
    ASSERT_EQ(slurp(out / "assets/index.js"), "js");

    test::write_file(dir / "elsewhere/keep.js", {'k'});
    fs::remove_all(out / "assets");
    // The assets folder is replaced by a link to a folder outside the site that holds the user's
    // file.
    fs::create_directory_symlink(dir / "elsewhere", out / "assets");
    // Snapshot before the second run, so any clearing or writing would show as a difference.
    const auto before = snapshot(dir.path());
    const auto st = run_static_export(env, *params);
    ASSERT_FALSE(st.ok());
    // The link is detected where the viewer's folder would be created, and the error names that
    // folder.
    EXPECT_EQ(st.error(), "Couldn't create " + (out / "assets").string() + ": a symbolic link stands in its place");
    // Nothing cleared, nothing written: the earlier site stands as it was.
    EXPECT_EQ(snapshot(dir.path()), before);
    // The link's target keeps only the user's file; no viewer script was written through the link.
    EXPECT_EQ(snapshot(dir / "elsewhere"), (std::map<std::string, std::string>{{"keep.js", "k"}}));
}

// Every entry below `root` with its size (folders -1), links not followed.
std::map<std::string, std::intmax_t> sizes_below(const fs::path& root) {
    std::map<std::string, std::intmax_t> out;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string rel = fs::relative(e.path(), root).generic_string();
        // `is_regular_file` follows links, so links are excluded explicitly and recorded as -1
        // like folders.
        out[rel] = e.is_regular_file() && !e.is_symlink() ? std::intmax_t(e.file_size()) : -1;
    }
    return out;
}

// A link that takes the place of a folder of the site once the checks are done, while the
// export runs (here: when it reports its first dimension, after the viewer and the work folder
// are written), never carries a file of the site into the world: the export writes below the
// output folder it opened at the start, one folder at a time, never through a link.
TEST(StaticSiteExportRun, AFolderSwappedForALinkIntoTheWorldMidExportCarriesNoFileThere) {
    // Where the link appears: the whole output folder is moved aside, the seed folder is moved, or
    // a link is planted as the data folder or as the overworld's data folder.
    enum class Swap { MoveOutputFolder, MoveSeedFolder, PlantDataFolder, PlantDimensionFolder };
    const struct {
        const char* what;
        Swap swap;
        bool finishes;  // in the moved folder
    } cases[] = {
        {"the output folder", Swap::MoveOutputFolder, true},
        {"the seed folder", Swap::MoveSeedFolder, false},
        {"the data folder", Swap::PlantDataFolder, false},
        {"a dimension's data folder", Swap::PlantDimensionFolder, false},
    };
    // Each case gets a fresh temporary folder and a fresh copy of the fixture world, so one case's
    // links cannot affect the next.
    for (const auto& c : cases) {
        test::TempDir dir;
        const fs::path world = dir / "world";
        fs::copy(std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default", world, fs::copy_options::recursive);
        // Sizes of the world's entries, compared at the end to prove no file of the site landed in
        // it.
        const auto world_before = sizes_below(world);
        AppState state;
        StaticExportEnv env = env_of(state);
        // A private tile cache inside the temporary folder, so cases do not share drawn tiles.
        env.cache_root = dir / "cache";
        env.threads = 2;
        const fs::path out = dir / "site";
        const std::string seed = "8611159317257361621";
        bool swapped = false;  // a slow run repeats its last report
        env.progress = [&](const StaticExportProgress& p) {
            // `std::exchange` returns the old flag, so the swap runs only on the first regions
            // report; a repeated report does nothing.
            if (p.stage != "regions" || std::exchange(swapped, true)) return;
            std::error_code ec;
            switch (c.swap) {
                case Swap::MoveOutputFolder:
                    // Renaming moves the real folder, whose handle the export still holds. The
                    // link then takes its path.
                    fs::rename(out, dir / "site-moved", ec);
                    fs::create_directory_symlink(world, out, ec);
                    break;
                case Swap::MoveSeedFolder:
                    // The seed folder is renamed away and its path now leads into the world.
                    fs::rename(out / seed, dir / "seed-moved", ec);
                    fs::create_directory_symlink(world, out / seed, ec);
                    break;
                case Swap::PlantDataFolder:
                    // No folder stands at `data` yet, so the link simply takes that name.
                    fs::create_directory_symlink(world, out / seed / "data", ec);
                    break;
                case Swap::PlantDimensionFolder:
                    // The data folder is created first so the link can be placed as the
                    // overworld's folder under it, leading to the world's region folder.
                    fs::create_directories(out / seed / "data", ec);
                    fs::create_directory_symlink(world / "region", out / seed / "data/overworld", ec);
                    break;
            }
            EXPECT_FALSE(ec) << c.what << ": " << ec.message();
        };
        json p = site_params(world.string(), "java", out, kJavaSeed);
        // Only the overworld, with no tile layer, no cave preset and no loot. The run still
        // reaches the regions stage that triggers the swap.
        p["dimensions"] = json::array({"overworld"});
        for (const char* k : {"includeBiomeTiles", "includeUndergroundTiles", "includeChunkTiles",
                              "includeChunkHideWaterTiles", "includeOreVeins", "includeCarvers", "includeLocalDifficulty"}) {
            p[k] = false;
        }
        p["caveRangePresets"] = json::object();
        p["rollLootFor"] = json::array();
        auto params = parse_static_export_params(p);
        ASSERT_TRUE(params.ok());
        const auto st = run_static_export(env, *params);
        // Fails if the callback never ran, so a case cannot pass without its swap.
        ASSERT_TRUE(swapped) << c.what;
        // Moving the whole output folder is survived: the export writes through its opened handle,
        // so the site is complete in `site-moved`.
        if (c.finishes) {
            ASSERT_TRUE(st.ok()) << c.what << ": " << st.error();
            EXPECT_TRUE(fs::is_regular_file(dir / "site-moved/manifest.json")) << c.what;
            EXPECT_TRUE(fs::is_regular_file(dir / "site-moved" / seed / "data/overworld/spawn.json")) << c.what;
        } else {
            // Links below the output folder are met when a folder is entered, and the run fails
            // with the link error.
            ASSERT_FALSE(st.ok()) << c.what;
            EXPECT_NE(st.error().find(": a symbolic link stands in its place"), std::string::npos)
                << c.what << ": " << st.error();
        }
        // For every case the world's entries and sizes are unchanged.
        EXPECT_EQ(sizes_below(world), world_before) << c.what;
    }
}

TEST_F(StaticSiteCommand, AnOutputFolderInTheWorldIsRefused) {
    test::TempDir dir;
    const fs::path world = dir / "world";
    test::write_file(world / "level.dat", {1});
    test::write_file(world / "region/r.0.0.mca", {2});
    // `alias` leads to the world, so a path through it is inside the world despite its spelling.
    fs::create_directory_symlink(world, dir / "alias");
    const struct {
        const char* what;
        fs::path out;
    } cases[] = {
        {"the world folder itself", world},
        {"a folder below it", world / "site"},
        {"the region folder", world / "region"},
        {"through a link to it", dir / "alias/site"},
        {"through a dot-dot", dir / "elsewhere/../world/site"},
    };
    // The tree is taken once, since no case may change it.
    const auto before = snapshot(dir.path());
    for (const auto& c : cases) {
        // The seed halves make seed -2, as in the empty-site tests.
        const Reply r = export_site(site_params(world.string(), "java", c.out, {-2, -1, 22}));
        ASSERT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.payload.get<std::string>(), "The export folder " + c.out.string() + " lies inside the world folder " +
                                                    world.string() + " that the export reads; choose a folder outside it.")
            << c.what;
        // Checked after each case, so the case that wrote something is the one reported.
        EXPECT_EQ(snapshot(dir.path()), before) << c.what;
    }
    // Every refusal came before the run reported progress.
    EXPECT_FALSE(saw_progress(sink->events()));
}

// An export's answer leaves the one-export slot free: a caller that starts the next export as
// soon as the last has answered (here: while the answer is being handed over) is never told that
// one is still running. Both exports, the site's and the map image's, as a table.
TEST_F(StaticSiteCommand, AnExportThatHasAnsweredLeavesTheSlotToTheNext) {
    test::TempDir dir;
    const fs::path world = dir / "world";
    test::write_file(world / "level.dat", {1});
    // Each case names the command, its arguments and the cancel slot that command holds while it
    // runs.
    const struct {
        const char* command;
        json args;
        ExportCancel* slot;
    } cases[] = {
        {"export_static_site",
         {{"params", site_params(world.string(), "java", world / "site", {-2, -1, 22})}},
         &state.static_export_cancel},
        {"export_world_map",
         {{"worldDir", world.string()}, {"edition", "java"}, {"dimension", "overworld"},
          {"outputPath", "relative.tif"}, {"hideWater", false}, {"blocksPerPixel", 1}, {"seedLow", 0},
          {"seedHigh", 0}, {"mcVersion", 35}, {"worldFlags", 0}},
         &state.export_cancel},
    };
    // The reply callback runs on the command's side when the answer is handed over, and it tests
    // the slot there.
    for (const auto& c : cases) {
        // Shared, because the callback is copied into the request and outlives this iteration's
        // stack frame.
        auto free_when_answered = std::make_shared<std::promise<bool>>();
        ExportCancel* slot = c.slot;
        submit_command(ctx, Request{c.command, CallArgs{c.args, false}, [free_when_answered, slot](Reply r) {
                                        EXPECT_FALSE(r.ok);  // refused inside the run: nothing is written
                                        // Taking the slot under another name succeeds only if the
                                        // finished export has already released it.
                                        const bool free = slot->try_begin("next").has_value();
                                        // Releases the slot again at once, so the next case and
                                        // later tests find it free.
                                        if (free) slot->end();
                                        free_when_answered->set_value(free);
                                    }});
        auto answered = free_when_answered->get_future();
        // Bounded wait, so a callback that never fires fails the test instead of hanging it.
        ASSERT_EQ(answered.wait_for(std::chrono::seconds(120)), std::future_status::ready) << c.command;
        EXPECT_TRUE(answered.get()) << c.command << ": the slot was still held when the answer left";
    }
}

TEST_F(StaticSiteCommand, RelativeAndEmptyOutputFoldersAreRefused) {
    test::TempDir dir;
    const struct {
        std::string out;
        std::string error;
    } cases[] = {
        {"", "No export folder chosen."},
        {"qm-relative-site", "The export folder must be an absolute path: qm-relative-site"},
        {"./qm-relative-site/../qm-relative-site", "The export folder must be an absolute path: ./qm-relative-site/../qm-relative-site"},
    };
    // The world does not exist, but every case fails on the output folder before the world is
    // looked at.
    for (const auto& c : cases) {
        json p = site_params((dir / "no world").string(), "java", dir / "unused", {-2, -1, 22});
        // Overrides the valid absolute folder with the empty or relative value under test.
        p["outputDir"] = c.out;
        const Reply r = export_site(p);
        ASSERT_FALSE(r.ok) << c.out;
        EXPECT_EQ(r.payload.get<std::string>(), c.error);
    }
    // A relative folder would resolve against the working directory; neither it nor a seed folder
    // appeared there.
    EXPECT_FALSE(fs::exists(fs::current_path() / "qm-relative-site"));
    EXPECT_FALSE(fs::exists(fs::current_path() / "-2"));
    EXPECT_FALSE(saw_progress(sink->events()));
}

// Writes past `bytes` fail with "File too large" while it lives (as on a full disk, the
// write is refused part-way).
class FileSizeLimit {
public:
    // Lowers the process's file size limit. Writes past it then fail with an error instead of
    // growing the file.
    explicit FileSizeLimit(rlim_t bytes) {
        // Exceeding the limit raises SIGXFSZ, which ends the process by default. Ignoring it turns
        // the overrun into a failed write.
        previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        // Only the soft limit changes; the hard limit is copied from the previous setting.
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restores the previous limit and signal handler, so later writes in the process are not
    // capped.
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_signal_);
    }

private:
    // The limits in force before, restored on destruction.
    rlimit previous_{};
    void (*previous_signal_)(int) = nullptr;
};

TEST(StaticSiteExportRun, AFullDiskFailsTheTileCopyAndLeavesNoTemporaryFile) {
    test::TempDir dir;
    AppState state;
    StaticExportEnv env = env_of(state);
    env.cache_root = dir / "cache";
    env.threads = 2;
    const std::string world = std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default";
    // Parameter builder for one overworld export with only the chunk layer. Chunk tiles stay on,
    // so there are tiles to copy.
    auto params_into = [&](const fs::path& out) {
        json p = site_params(world, "java", out, kJavaSeed);
        p["dimensions"] = json::array({"overworld"});
        for (const char* k : {"includeBiomeTiles", "includeUndergroundTiles", "includeChunkHideWaterTiles",
                              "includeOreVeins", "includeCarvers", "includeLocalDifficulty"}) {
            p[k] = false;
        }
        p["caveRangePresets"] = json::object();
        p["rollLootFor"] = json::array();
        auto bound = parse_static_export_params(p);
        // `EXPECT` and not `ASSERT`, because this lambda returns a value and `ASSERT` can only
        // return from a void function.
        EXPECT_TRUE(bound.ok());
        return std::move(bound).value();
    };
    // The tile cache holds every tile first, so the second export only copies.
    ASSERT_TRUE(run_static_export(env, params_into(dir / "warm")).ok());
    // Declared outside the block so the limit's destructor lifts the cap before the checks below
    // run.
    Result<StaticExportOutcome> st = StaticExportOutcome{};
    {
        FileSizeLimit limit(2048);  // the marker files fit, a surface tile does not
        // Output to a new folder: the tiles come from the warm cache and are copied, and a copy
        // fails past 2048 bytes.
        st = run_static_export(env, params_into(dir / "out"));
    }
    ASSERT_FALSE(st.ok());
    // The error names the copy's destination, a PNG under the overworld's chunk tiles in the seed
    // folder.
    const std::string start = "Couldn't copy tile to " + (dir / "out/8611159317257361621/tiles/overworld/chunk/").string();
    EXPECT_EQ(st.error().substr(0, start.size()), start) << st.error();
    EXPECT_NE(st.error().find(".png: File too large: the file would pass the largest file size"), std::string::npos)
        << st.error();
    // The failed copy left no temporary file behind anywhere in the output.
    for (const auto& [rel, content] : snapshot(dir / "out")) EXPECT_EQ(rel.find(".tmp"), std::string::npos) << rel;
    // No manifest is written when a tile copy fails.
    EXPECT_FALSE(fs::exists(dir / "out/manifest.json"));
}

// A run that waits inside its first progress report until released.
struct HeldExport {
    // Shared between the held export's progress callback and the test thread: `entered` says the
    // run is waiting, `released` lets it continue.
    std::mutex m;
    std::condition_variable cv;
    bool entered = false, released = false;
};

TEST(StaticSiteExportRun, ASecondExportIsRefusedCancelReachesTheFirstAndItLeavesNoManifest) {
    test::TempDir dir;
    AppState state;
    // Seed halves {1, 0} make seed 1; the second export below uses seed 2 in another folder.
    auto params = parse_static_export_params(site_params((dir / "no world").string(), "java", dir / "a", {1, 0, 22}));
    ASSERT_TRUE(params.ok());
    StaticExportEnv env = env_of(state);
    // A complete earlier site of the same seed in the same folder.
    ASSERT_TRUE(run_static_export(env, *params).ok());
    ASSERT_TRUE(fs::exists(dir / "a/manifest.json"));

    HeldExport held;
    env.progress = [&held](const StaticExportProgress& p) {
        // Holds the run at its first site-stage report, once it has taken the export slot.
        if (p.stage != "site") return;
        std::unique_lock lock(held.m);
        held.entered = true;
        held.cv.notify_all();
        // Blocks the export's thread until the test sets `released`.
        held.cv.wait(lock, [&] { return held.released; });
    };
    // Runs the first export on its own thread, since its progress callback blocks.
    auto first = std::async(std::launch::async, [&] { return run_static_export(env, *params); });
    // Cancels and releases the first export; run at the latest when the test stops, before
    // `first` waits for that export's end.
    struct Release {
        // The cancel of the running export, and the hold to end.
        StaticExportCancel& cancel;
        HeldExport& held;
        bool done = false;
        void operator()() {
            // `done` makes a second call a no-op, so the explicit call and the destructor do not
            // cancel twice.
            if (std::exchange(done, true)) return;
            cancel.cancel();
            {
                std::lock_guard lock(held.m);
                held.released = true;
            }
            held.cv.notify_all();
        }
        // Objects are destroyed in reverse order, so this runs before `first` is destroyed. A
        // failed `ASSERT` therefore still frees the export before the future's destructor waits
        // for it.
        ~Release() { (*this)(); }
    } release_first{state.static_export_cancel, held};
    {
        std::unique_lock lock(held.m);
        // Waits until the first export is held, so the second one surely meets an occupied slot.
        ASSERT_TRUE(held.cv.wait_for(lock, std::chrono::seconds(120), [&] { return held.entered; }))
            << "the first export reported no site progress";
    }
    // A copy of the same environment, so it shares the state's export slot.
    StaticExportEnv second = env;
    // No progress callback, so the second export cannot block on the hold.
    second.progress = {};
    auto other = parse_static_export_params(site_params((dir / "no world").string(), "java", dir / "b", {2, 0, 22}));
    auto refused = run_static_export(second, *other);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error(), "A site export is already running.");
    // The refused export created no folder at all.
    EXPECT_FALSE(fs::exists(dir / "b"));
    release_first();
    // Blocks until the released export sees the cancel and returns.
    auto st = first.get();
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), "Export cancelled.");
    // The earlier site's manifest went with its work folder; no new one was written.
    EXPECT_FALSE(fs::exists(dir / "a/manifest.json"));
}

// Each data entry that lists its files lists exactly the files below its folder, so that the
// viewer asks for no file that was never written.
void expect_listed_data_files(const fs::path& out, const Json& dimension) {
    // The data kinds whose entries list their files; a kind missing from the entry is skipped.
    for (const char* kind : {"poi", "blockEntities", "entities", "structures"}) {
        if (!dimension["data"].contains(kind)) continue;
        const Json& entry = dimension["data"][kind];
        ASSERT_TRUE(entry.contains("files")) << kind;
        std::vector<std::string> listed, on_disk;
        for (const Json& pair : entry["files"]) {
            // Each listed pair is turned into the file name it stands for: [3, -2] becomes
            // `3_-2.json`.
            listed.push_back(std::to_string(pair[0].get<int>()) + "_" + std::to_string(pair[1].get<int>()) + ".json");
        }
        const fs::path folder = out / entry["path"].get<std::string>();
        // A missing folder counts as empty, so a listing with entries and no folder fails.
        if (fs::exists(folder)) {
            for (const auto& f : fs::directory_iterator(folder)) on_disk.push_back(f.path().filename().string());
        }
        // Both lists are sorted, since neither the manifest nor the directory iterator promises an
        // order.
        std::sort(listed.begin(), listed.end());
        std::sort(on_disk.begin(), on_disk.end());
        EXPECT_EQ(listed, on_disk) << dimension["dimension"] << " " << kind;
    }
}

// What a complete site of a saved world holds: every layer the dimension can have, in the
// manifest and on disk, merged to 512-pixel tiles, and no temporary file anywhere.
void expect_complete_site(const fs::path& out, const std::string& seed, bool java) {
    const Json manifest = Json::parse(slurp(out / "manifest.json"));
    ASSERT_EQ(manifest["dimensions"].size(), 1u) << manifest.dump();
    const Json& d = manifest["dimensions"][0];
    EXPECT_EQ(d["dimension"], "overworld");
    std::vector<std::string> layers;
    // The layer names in the order the manifest lists them, compared below with the expected
    // order.
    for (auto it = d["tiles"].begin(); it != d["tiles"].end(); ++it) layers.push_back(it.key());
    std::vector<std::string> want = {"biome", "underground", "chunk", "chunkHideWater", "cave", "oreVeins", "carvers"};
    // The local difficulty layer is only expected for Java.
    if (java) want.push_back("localDifficulty");
    EXPECT_EQ(layers, want);
    // Each layer entry must use 512-pixel tiles under the seed's overworld tile path and hold at
    // least one readable PNG.
    auto check_layer = [&](const Json& e) {
        const fs::path folder = out / e["path"].get<std::string>();
        EXPECT_EQ(e["tileSize"], 512) << e;
        EXPECT_EQ(e["path"].get<std::string>().rfind(seed + "/tiles/overworld/", 0), 0u) << e;
        size_t tiles = 0;
        for (const auto& f : fs::recursive_directory_iterator(folder)) {
            if (!f.is_regular_file()) continue;
            ++tiles;
            // Every tile is decoded, so a corrupt or partial PNG fails here.
            auto t = load_png_tile(f.path());
            ASSERT_TRUE(t) << f.path();
            EXPECT_EQ(t->width, 512u) << f.path();
        }
        EXPECT_GT(tiles, 0u) << folder;
    };
    for (auto it = d["tiles"].begin(); it != d["tiles"].end(); ++it) {
        // The cave layer has one entry per preset, keyed by the preset id from `caveRangePresets`,
        // here `deepslate`.
        if (it.key() == "cave") check_layer((*it)["deepslate"]);
        else check_layer(*it);
    }
    EXPECT_EQ(d["data"]["structures"]["path"], seed + "/data/overworld/structures");
    EXPECT_EQ(d["data"]["spawn"], seed + "/data/overworld/spawn.json");
    const json spawn = json::parse(slurp(out / d["data"]["spawn"].get<std::string>()));
    EXPECT_TRUE(spawn["x"].is_number_integer());
    // These kinds must be present; their file lists are checked by `expect_listed_data_files`.
    for (const char* kind : {"poi", "blockEntities", "entities"}) EXPECT_TRUE(d["data"].contains(kind)) << kind;
    EXPECT_TRUE(fs::is_directory(out / d["data"]["blockEntities"]["path"].get<std::string>()));
    expect_listed_data_files(out, d);
    EXPECT_FALSE(d["data"]["structures"]["files"].empty());
    // A leftover temporary file anywhere in the site fails the check.
    for (const auto& f : fs::recursive_directory_iterator(out)) {
        EXPECT_EQ(f.path().string().find(".tmp"), std::string::npos) << f.path();
    }
    const json meta = json::parse(slurp(out / "meta.json"));
    EXPECT_EQ(meta["dimensions"], json::array({"overworld"}));
    // Four regions, the same four listed in the Java test's manifest check.
    EXPECT_EQ(meta["regions"], 4);
}

TEST_F(StaticSiteCommand, JavaFixtureExportsEveryLayer) {
    test::TempDir dir;
    const std::string world = std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default";
    // The elapsed time is printed to stderr, not asserted.
    const auto start = std::chrono::steady_clock::now();
    const Reply r = export_site(site_params(world, "java", dir / "out", kJavaSeed));
    ASSERT_TRUE(r.ok) << r.payload;
    std::cerr << "java fixture export: "
              << std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() << " s\n";
    expect_complete_site(dir / "out", "8611159317257361621", true);
    const Json manifest = Json::parse(slurp(dir / "out/manifest.json"));
    // Region coordinates, which match the four-region bounds checked next.
    EXPECT_EQ(manifest["dimensions"][0]["regions"].dump(), "[[-1,-1],[-1,0],[0,-1],[0,0]]");
    EXPECT_EQ(manifest["dimensions"][0]["bounds"].dump(),
              R"({"minBlockX":-1024,"minBlockZ":-1024,"maxBlockX":1023,"maxBlockZ":1023})");
    EXPECT_EQ(sink->events().back().first, "static-export:done");

    // The same seed again clears the previous site's folder first.
    test::write_file(dir / "out/8611159317257361621/stale.txt", {1});
    // The same seed with no dimensions: only the clearing and the site files remain.
    json no_dimensions = site_params(world, "java", dir / "out", kJavaSeed);
    no_dimensions["dimensions"] = json::array();
    const Reply again = export_site(no_dimensions);
    ASSERT_TRUE(again.ok) << again.payload;
    // The stale file is gone, so the seed folder was cleared before the rerun.
    EXPECT_FALSE(fs::exists(dir / "out/8611159317257361621/stale.txt"));
}

TEST_F(StaticSiteCommand, BedrockFixtureExportsWhatTheWorldHoldsAndKeepsItsDatabase) {
    test::TempDir dir;
    const fs::path world = dir / "world";
    // The fixture is copied so the export opens and keeps its own database without touching the
    // shared fixture.
    fs::copy(std::string(QM_SHARED_DIR) + "/fixtures/bedrock/1.18.0-default", world, fs::copy_options::recursive);
    // Adds owner write permission to every copied entry, since the copies keep the fixture's
    // permissions.
    for (auto& e : fs::recursive_directory_iterator(world))
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    // Every layer asked for, of all three dimensions: only Java generation is predicted, so
    // the site gets none of the seed's layers, files or points, as the page shows none.
    const Reply r = export_site(site_params(world.string(), "bedrock", dir / "out", kBedrockSeed));
    ASSERT_TRUE(r.ok) << r.payload;
    const Json manifest = Json::parse(slurp(dir / "out/manifest.json"));
    EXPECT_EQ(manifest["world"]["edition"], "bedrock");
    ASSERT_GE(manifest["dimensions"].size(), 1u);
    // Every exported dimension carries only what a saved Bedrock world supplies.
    for (const Json& d : manifest["dimensions"]) {
        const std::string name = d["dimension"];
        std::vector<std::string> layers;
        for (auto it = d["tiles"].begin(); it != d["tiles"].end(); ++it) layers.push_back(it.key());
        std::vector<std::string> want = {"chunk", "chunkHideWater"};
        // The cave layer is listed only for the overworld, matching the single overworld preset in
        // `site_params`.
        if (name == "overworld") want.push_back("cave");
        EXPECT_EQ(layers, want) << name;
        std::vector<std::string> data;
        for (auto it = d["data"].begin(); it != d["data"].end(); ++it) data.push_back(it.key());
        // Only the overworld has a spawn entry.
        want = {"poi", "blockEntities", "entities"};
        if (name == "overworld") want.push_back("spawn");
        EXPECT_EQ(data, want) << name;
        expect_listed_data_files(dir / "out", d);
        // The seed folder named after the Bedrock seed.
        const fs::path work = dir / "out/2221503403";
        // Folder names on disk use hyphens where the manifest keys use camel case.
        for (const char* layer : {"biome", "underground", "ore-veins", "carvers", "local-difficulty"}) {
            EXPECT_FALSE(fs::exists(work / "tiles" / name / layer)) << name << " " << layer;
        }
        for (const char* file : {"structures", "gateway-links.json"}) {
            EXPECT_FALSE(fs::exists(work / "data" / name / file)) << name << " " << file;
        }
    }
    // The world's own spawn, as its level.dat names it (the seed's prediction is -240, 16).
    const Json& overworld = manifest["dimensions"][0];
    ASSERT_EQ(overworld["dimension"], "overworld");
    // The spawn file holds exactly the world's own spawn coordinates.
    EXPECT_EQ(slurp(dir / "out" / overworld["data"]["spawn"].get<std::string>()), R"({"x":0,"z":0})");
    EXPECT_FALSE(overworld["data"]["blockEntities"]["files"].empty());
    const json meta = json::parse(slurp(dir / "out/meta.json"));
    // The meta file says each seed-predicted layer is off, even though the parameters asked for
    // them.
    for (const char* layer : {"biome", "underground", "oreVeins", "carvers", "localDifficulty"}) {
        EXPECT_EQ(meta["layers"][layer], false) << layer;
    }
    // The database stays the export's own: the cache still holds it for the world afterwards.
    EXPECT_NE(state.db_cache.db_for(world.string()), nullptr);
}

}  // namespace
}  // namespace qm

namespace qm::static_site_export_test {

// A world deleted, or replaced by another, while the site export draws its tiles or reads its
// markers (after its tiles): a failed export with the world's error, no manifest, and what was
// written stays.
TEST(StaticSiteExportRun, AWorldDeletedOrReplacedMidExportFailsTheExport) {
    // `W` is deleted or replaced while the run reads it; each case starts with a fresh copy.
    test::TempDir dir;
    const fs::path w = dir / "W";
    auto copy = [](const char* name, const fs::path& to) {
        const fs::path from = fs::path(QM_SHARED_DIR) / "fixtures" / "java" / name;
        // The copy is made with `cp -a`; a non-zero exit fails the test in this lambda.
        ASSERT_EQ(std::system(("cp -a '" + from.string() + "' '" + to.string() + "'").c_str()), 0);
    };
    // Each case holds a change to the world, the error it must cause and the moment to apply it.
    struct Case {
        const char* what;
        std::function<void()> change;
        std::string error;
        bool during_tiles = false;  // else while the markers are read
    } const cases[] = {
        {"deleted", [&] { fs::remove_all(w); }, "The world folder " + w.string() + " no longer exists"},
        {"replaced",
         [&] {
             fs::rename(w, dir / "old");
             copy("1.17.1-default", w);
         },
         "The world folder " + w.string() + " changed while it was read: another folder took its place"},
        {"deleted-during-tiles", [&] { fs::remove_all(w); }, "The world folder " + w.string() + " no longer exists",
         true},
    };
    for (const Case& c : cases) {
        // Removes what the previous case left, including the renamed `old` folder, before copying
        // the world again.
        fs::remove_all(w);
        fs::remove_all(dir / "old");
        copy("1.18.1-default", w);
        // Each case gets its own output folder, so the files it kept can be checked alone.
        const fs::path out = dir / (std::string("out-") + c.what);
        json p = site_params(w.string(), "java", out, kJavaSeed);
        p["dimensions"] = json::array({"overworld"});
        for (const char* k : {"includeBiomeTiles", "includeUndergroundTiles", "includeChunkHideWaterTiles",
                              "includeOreVeins", "includeCarvers", "includeLocalDifficulty"}) {
            p[k] = false;
        }
        p["caveRangePresets"] = json::object();
        p["rollLootFor"] = json::array();
        // Only the chunk layer stays on, so there are surface tiles to draw and regions whose
        // markers are read.
        auto params = parse_static_export_params(p);
        ASSERT_TRUE(params.ok());
        AppState state;
        StaticExportEnv env = env_of(state);
        env.cache_root = dir / "cache";
        env.threads = 1;  // the regions' markers one after the other
        // Atomic because the marker hook is called from the export's worker threads.
        std::atomic<int> regions{0};
        bool changed = false;
        if (c.during_tiles) {
            // At the first report of the surface tiles (after 64 of them): more remain to draw.
            env.progress = [&](const StaticExportProgress& p) {
                // `changed` makes the change happen once, at the first chunk-stage report.
                if (p.stage == "chunk" && !changed) {
                    changed = true;
                    c.change();
                }
            };
        } else {
            // A hook called after each region's markers are answered. The post-increment returns
            // the old count, so only the first region triggers the change.
            marker_detail::region_answered_hook() = [&](int32_t, int32_t) {
                if (regions++ == 0) c.change();
            };
        }
        const auto st = run_static_export(env, *params);
        // The hook is global, so it is cleared before any assertion can end the test with it still
        // set.
        marker_detail::region_answered_hook() = nullptr;
        // Proves the change actually ran, so a pass is not just a run that never reached the
        // trigger.
        EXPECT_TRUE(c.during_tiles ? changed : regions.load() > 0) << c.what;
        EXPECT_FALSE(st.ok()) << c.what;
        // The checks below need an error text, so a run that wrongly succeeded stops here.
        if (st.ok()) continue;
        EXPECT_EQ(st.error(), c.error) << c.what;
        EXPECT_FALSE(fs::exists(out / "manifest.json")) << c.what;
        EXPECT_FALSE(fs::exists(out / "meta.json")) << c.what;
        // Tiles written before the change stay on disk; the failed run only withholds the manifest
        // and meta file.
        EXPECT_TRUE(fs::exists(out / "8611159317257361621" / "tiles" / "overworld" / "chunk")) << c.what;
    }
}

}  // namespace qm::static_site_export_test

namespace qm::static_site_export_test {

// One byte flipped in one table of a Bedrock world: the site holds what could be read, and
// its answer, its progress and its manifest say what could not, as the map's notice does.
TEST_F(StaticSiteCommand, ADamagedBedrockWorldsSiteSaysWhatCouldNotBeRead) {
    test::TempDir dir;
    const fs::path world = dir / "world";
    // A private copy, because one of its table files is damaged below.
    fs::copy(std::string(QM_SHARED_DIR) + "/fixtures/bedrock/1.18.0-default", world, fs::copy_options::recursive);
    for (auto& e : fs::recursive_directory_iterator(world))
        fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
    // Flips one byte of one table file so part of the database cannot be read.
    test::flip_middle_byte(world / "db" / "000288.ldb");
    json p = site_params(world.string(), "bedrock", dir / "out", kBedrockSeed);
    // Only the overworld, without hide-water tiles or cave presets, to keep the run short.
    p["dimensions"] = json::array({"overworld"});
    p["includeChunkHideWaterTiles"] = false;
    p["caveRangePresets"] = json::object();
    const Reply r = export_site(p);
    ASSERT_TRUE(r.ok) << r.payload;
    ASSERT_TRUE(r.payload.is_object()) << r.payload;
    // With damage, the answer is an object, and its `unreadable` text says what could not be read.
    const std::string said = r.payload["unreadable"].get<std::string>();
    EXPECT_NE(said.find("could not be read whole"), std::string::npos) << said;
    const auto seen = sink->events();
    ASSERT_FALSE(seen.empty());
    for (const auto& [name, payload] : seen) {
        if (name == "static-export:progress") {
            // Every progress event repeats the same `unreadable` text as the final answer.
            EXPECT_EQ(payload["unreadable"], said) << payload.dump();
        }
    }
    EXPECT_EQ(seen.back().first, "static-export:done");
    EXPECT_EQ(seen.back().second, r.payload);
    const Json manifest = Json::parse(slurp(dir / "out/manifest.json"));
    // The manifest records the same text, and it still lists dimensions: what could be read was
    // exported.
    EXPECT_EQ(manifest["world"]["unreadable"], said);
    EXPECT_FALSE(manifest["dimensions"].empty());
}

}  // namespace qm::static_site_export_test
