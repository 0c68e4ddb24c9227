// Structure search end to end through the command: the game's saved structure
// starts must all be answered; cache files are written once, reused, and an
// unreadable one is scanned again. Also the spawn and End gateway commands'
// library answers against the worlds' level.dat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <set>
#include <sstream>
#include <thread>

#include "../support/command_test.h"
#include "../support/temp_dir.h"
#include "../zadidiva/saved_structures.h"
#include "render/tile_cache.h"
#include "seedmap/seed_points.h"
#include "seedmap/structure_search.h"
#include "world/nbt.h"
#include "world/nbt_file.h"
#include "zadidiva/gateways.h"
#include "zadidiva/generator.h"
#include "zadidiva/spawn.h"
#include "zadidiva/strongholds.h"
#include "zadidiva/structures.h"

namespace qm {
namespace structure_search_test {

namespace fs = std::filesystem;
// Root of the shared fixtures, given at build time. Saved worlds are read from
// kShared/fixtures/java/<folder>.
const std::string kShared = QM_SHARED_DIR;

// Points XDG_CACHE_HOME at a test folder for the object's lifetime; the tests expect every cache
// file to land below that folder.
class CacheHome {
public:
    explicit CacheHome(const fs::path& dir) {
        // The old value is kept only when the variable was set, so that an unset variable can be
        // told apart from a set one.
        if (const char* v = std::getenv("XDG_CACHE_HOME")) old_ = v;
        ::setenv("XDG_CACHE_HOME", dir.c_str(), 1);
    }
    // Puts the old value back, or unsets the variable, so no later test inherits a path to a
    // temporary folder that is being removed.
    ~CacheHome() {
        if (old_) ::setenv("XDG_CACHE_HOME", old_->c_str(), 1);
        else ::unsetenv("XDG_CACHE_HOME");
    }

private:
    std::optional<std::string> old_;
};

// One saved fixture world: its folder name, its seed, and the version number passed as mcVersion.
struct SavedWorld {
    const char* folder;
    int64_t seed;
    int32_t version;
};
// Lets gtest print the folder name for a failing parameter instead of raw bytes.
void PrintTo(const SavedWorld& w, std::ostream* os) { *os << w.folder; }

// Turns the folder into a test name by replacing '.' and '-' with '_', so "1.16.5-default" becomes
// "1_16_5_default".
std::string fixtureName(const ::testing::TestParamInfo<SavedWorld>& info) {
    std::string n = info.param.folder;
    for (char& c : n)
        if (c == '.' || c == '-') c = '_';
    return n;
}

// The catalogue name the search answers for a start the game saved; empty for
// kinds the catalogue does not hold.
std::string catalogueNameOf(const std::string& id) {
    // Maps the prefix of a saved id to the name that the search reports for that kind.
    struct Pair {
        const char* prefix;
        const char* name;
    };
    static const Pair kPairs[] = {
        {"village", "village"},           {"desert_pyramid", "desert_temple"}, {"jungle_pyramid", "jungle_temple"},
        {"swamp_hut", "witch_hut"},       {"igloo", "igloo"},                  {"ocean_ruin", "ocean_ruins"},
        {"shipwreck", "shipwreck"},       {"monument", "ocean_monument"},      {"mansion", "mansion"},
        {"pillager_outpost", "outpost"},  {"ruined_portal", "ruined_portal"},  {"ancient_city", "ancient_city"},
        {"buried_treasure", "buried_treasure"}, {"mineshaft", "mineshaft"},    {"trail_ruins", "trail_ruins"},
        {"trial_chambers", "trial_chambers"},
    };
    // rfind(prefix, 0) == 0 is a starts-with test. The first matching row wins, so a saved id that
    // only carries extra characters after a listed prefix still maps.
    for (const Pair& p : kPairs)
        if (id.rfind(p.prefix, 0) == 0) return p.name;
    return "";
}

// Names every catalogue row, so a search asked with this list covers every kind the catalogue
// knows.
Json allNames() {
    Json names = Json::array();
    for (const auto& row : structure_catalogue()) names.push_back(row.name);
    return names;
}

class SavedStartsThroughCommand : public test::CommandTest,
                                  public ::testing::WithParamInterface<SavedWorld> {};

// Reads every structure start that the game wrote into the world's regions, searches a rectangle
// covering them all through the command, and requires a hit of the same kind in each start's
// chunk.
TEST_P(SavedStartsThroughCommand, EverySavedStartIsAnswered) {
    const SavedWorld w = GetParam();
    test::TempDir cache;
    CacheHome home(cache.path());
    const auto starts = readSavedStarts(kShared + "/fixtures/java/" + w.folder + "/region");
    // Starts from chunks -8 to 8 on both axes, so the rectangle always covers the origin and its
    // region file, then grows to take in every saved start.
    int32_t cx0 = -8, cz0 = -8, cx1 = 8, cz1 = 8;
    for (const SavedStart& s : starts) {
        cx0 = std::min(cx0, s.chunkX);
        cz0 = std::min(cz0, s.chunkZ);
        cx1 = std::max(cx1, s.chunkX);
        cz1 = std::max(cz1, s.chunkZ);
    }
    // The seed goes out as two signed 32-bit halves: the low 32 bits and the high 32 bits of its
    // unsigned value. The chunk bounds become inclusive block bounds, so cx1 = 8 gives bx1 = 8 *
    // 16 + 15 = 143.
    const Json args = {{"seedLow", int32_t(uint32_t(uint64_t(w.seed)))},
                       {"seedHigh", int32_t(uint32_t(uint64_t(w.seed) >> 32))},
                       {"mcVersion", w.version},
                       {"dimension", "overworld"},
                       {"worldFlags", 0},
                       {"bx0", cx0 * 16},
                       {"bz0", cz0 * 16},
                       {"bx1", cx1 * 16 + 15},
                       {"bz1", cz1 * 16 + 15},
                       {"enabled", allNames()}};
    // Wide rectangles over all kinds can take long, so the call waits up to 300 seconds.
    Reply r = call("zadidiva_find_all_structures", args, std::chrono::seconds(300));
    ASSERT_TRUE(r.ok) << r.payload.dump();
    ASSERT_TRUE(r.payload.is_array());

    std::ostringstream misses;
    for (const SavedStart& s : starts) {
        const std::string name = catalogueNameOf(s.id);
        if (name.empty()) continue;
        bool found = false;
        // A hit answers a start when its kind matches and its block falls in the start's chunk. x
        // >> 4 floors for negatives too, so block -1 is in chunk -1.
        for (const Json& h : r.payload) {
            if (h["struct_type"] != name) continue;
            const int32_t x = h["x"], z = h["z"];
            if ((x >> 4) == s.chunkX && (z >> 4) == s.chunkZ) found = true;
        }
        if (!found) misses << name << " at chunk (" << s.chunkX << ", " << s.chunkZ << ")\n";
    }
    EXPECT_TRUE(misses.str().empty()) << w.folder << " misses:\n" << misses.str();

    // Every hit names a catalogue row; the answer repeats no (name, x, z).
    std::set<std::tuple<std::string, int32_t, int32_t>> keys;
    for (const Json& h : r.payload) {
        // insert(...).second is false when the same (kind, x, z) was already seen, which marks a
        // duplicate hit.
        const bool fresh = keys.insert({h["struct_type"].get<std::string>(), h["x"].get<int32_t>(), h["z"].get<int32_t>()}).second;
        EXPECT_TRUE(fresh) << h.dump();
    }

    // The second request answers from the cache files alone.
    const fs::path folder = structure_cache_folder(*tile_cache_root(), uint64_t(w.seed), w.version, 0, 0);
    ASSERT_TRUE(fs::exists(folder / "strongholds.json.gz"));
    ASSERT_TRUE(fs::exists(folder / structure_region_file_name(0, 0)));
    Reply again = call("zadidiva_find_all_structures", args, std::chrono::seconds(300));
    // Equality with the first answer is what shows the stored files give back the same hits.
    EXPECT_EQ(again.payload, r.payload);
}

// The same four fixtures are also used by SavedSpawn below.
INSTANTIATE_TEST_SUITE_P(Fixtures, SavedStartsThroughCommand,
                         ::testing::Values(SavedWorld{"1.16.5-default", 7097794920999894490LL, 20},
                                           SavedWorld{"1.17.1-default", -8047332492303886382LL, 21},
                                           SavedWorld{"1.14.4-default", -6294533577792563404LL, 17},
                                           SavedWorld{"1.18.1-default", 8611159317257361621LL, 22}),
                         fixtureName);

// Each test gets its own cache folder and asks through the command with a small rectangle.
class StructureCommand : public test::CommandTest {
protected:
    test::TempDir cache;
    // Declared after cache, so it is destroyed first and restores the environment while the folder
    // still exists.
    CacheHome home{cache.path()};
    // The dim argument follows the numbers these tests pass: 0 for overworld, -1 for nether, 1 for
    // end.
    fs::path folder(uint64_t seed, int32_t version, int32_t dim) {
        return structure_cache_folder(*tile_cache_root(), seed, version, dim, 0);
    }
    // Takes the arguments by value and adds reqId, which is the id that cancel_request and
    // zadidiva_cancel_request refer to.
    static Json with_id(Json a, uint64_t id) {
        a["reqId"] = id;
        return a;
    }
    // Blocks 0 to 10 on both axes, which all fall in chunk (0, 0) and cache region (0, 0).
    Json args(int32_t seedLow, int32_t version, const char* dim, Json enabled) {
        return {{"seedLow", seedLow}, {"seedHigh", 0},  {"mcVersion", version}, {"dimension", dim},
                {"worldFlags", 0},    {"bx0", 0},       {"bz0", 0},             {"bx1", 10},
                {"bz1", 10},          {"enabled", enabled}};
    }
};

// With nothing enabled the answer is empty, but regions -1 to 1 around the rectangle's region are
// still written. No strongholds file appears because strongholds were not asked for.
TEST_F(StructureCommand, EmptyEnabledStillWritesTheNineRegions) {
    Reply r = call("zadidiva_find_all_structures", args(9, 22, "overworld", Json::array()), std::chrono::seconds(300));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.payload, Json::array());
    for (int rx = -1; rx <= 1; rx++)
        for (int rz = -1; rz <= 1; rz++) EXPECT_TRUE(fs::exists(folder(9, 22, 0) / structure_region_file_name(rx, rz)));
    EXPECT_FALSE(fs::exists(folder(9, 22, 0) / "strongholds.json.gz"));
}

TEST_F(StructureCommand, UnreadableFileIsScannedAgainAndRewritten) {
    Reply first = call("zadidiva_find_all_structures", args(11, 20, "overworld", allNames()), std::chrono::seconds(300));
    ASSERT_TRUE(first.ok);
    ASSERT_FALSE(first.payload.empty());
    const fs::path f = folder(11, 20, 0) / structure_region_file_name(0, 0);
    const fs::path s = folder(11, 20, 0) / "strongholds.json.gz";
    // Overwrites a region file and the strongholds file with bytes that are not gzip, so neither
    // can be read back.
    test::write_file(f, {'n', 'o', 't', ' ', 'g', 'z'});
    test::write_file(s, {'n', 'o'});
    Reply second = call("zadidiva_find_all_structures", args(11, 20, "overworld", allNames()), std::chrono::seconds(300));
    // The unreadable files must be scanned again to the same answer and replaced by files that
    // read back.
    EXPECT_EQ(second.payload, first.payload);
    EXPECT_TRUE(read_structure_cache_file(f));
    EXPECT_TRUE(read_structure_cache_file(s));
}

// The nether has no strongholds: the answer is empty, yet an empty strongholds file is stored
// under dimension -1 so the next search does not scan again.
TEST_F(StructureCommand, StrongholdsInTheNetherAreAnEmptyFile) {
    Reply r = call("zadidiva_find_all_structures", args(3, 20, "nether", Json::array({"stronghold"})),
                   std::chrono::seconds(300));
    EXPECT_EQ(r.payload, Json::array());
    auto hits = read_structure_cache_file(folder(3, 20, -1) / "strongholds.json.gz");
    ASSERT_TRUE(hits);
    EXPECT_TRUE(hits->empty());
}

TEST_F(StructureCommand, ClearRemovesTheSeedsFolder) {
    call("zadidiva_find_all_structures", args(13, 20, "end", Json::array({"end_city"})), std::chrono::seconds(300));
    ASSERT_TRUE(fs::exists(folder(13, 20, 1)));
    Reply r = call("clear_structure_cache", {{"seedLow", 13}, {"seedHigh", 0}});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.payload, Json(nullptr));
    // Clearing by seed takes away the folder above the version and dimension folder, not just the
    // files inside it.
    EXPECT_FALSE(fs::exists(folder(13, 20, 1).parent_path()));
}

// Counts the files below a folder (none when it does not exist).
size_t files_below(const fs::path& folder) {
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->is_regular_file()) n++;
    return n;
}

// A search creates at most its share of new region files; the regions beyond are scanned all
// the same, so its answer does not change, and the next search stores the next regions.
TEST_F(StructureCommand, OneSearchWritesAtMostItsShareOfRegionFiles) {
    const fs::path root = *tile_cache_root();
    // A separate root, so the unbounded reference run does not fill the cache that the bounded
    // runs are counted in.
    const fs::path unbounded_root = cache.path() / "unbounded";
    for (int64_t share : {int64_t(0), int64_t(3), int64_t(10)}) {
        // Seeds 100, 103 and 110, one per share, so each bounded run starts with no stored
        // regions.
        const uint64_t seed = uint64_t(100 + share);
        // 4 x 4 regions with the walk's margins.
        const auto unbounded = find_all_structures_job(unbounded_root, seed, 20, 0, 0, 0, 0, 1023, 1023, allNames());
        ASSERT_EQ(files_below(structure_cache_folder(unbounded_root, seed, 20, 0, 0)), 17u) << "16 regions, strongholds";
        int64_t stored = 0;
        // Repeats the bounded search until all 16 regions are stored. For share 3 the counts go 3,
        // 6, 9, 12, 15, 16; for share 10 they go 10, 16. The loop breaks when nothing new was
        // stored, so share 0 ends after one search.
        for (int round = 1; stored < 16; round++) {
            const auto hits = find_all_structures_job(root, seed, 20, 0, 0, 0, 0, 1023, 1023, allNames(), {}, share);
            EXPECT_EQ(hits.size(), unbounded.size()) << share;
            // With share 0 this requires the strongholds file alone, so that file is written
            // regardless of the share.
            const int64_t now = int64_t(files_below(folder(seed, 20, 0))) - 1;  // without the strongholds file
            EXPECT_EQ(now, std::min<int64_t>(16, round * share)) << "share " << share << ", search " << round;
            if (share == 0 || now == stored) break;
            stored = now;
        }
    }
}

// A version the library does not know is refused before any file is written, through the
// command and through the search job that the site export calls.
TEST_F(StructureCommand, UnknownVersionIsRefusedWithNoFileWritten) {
    // Besides 0 and 36, this tries -1 and both int32 limits.
    for (int32_t version : {0, 36, -1, INT32_MAX, INT32_MIN}) {
        Json a = args(5, version, "overworld", allNames());
        Reply r = call("zadidiva_find_all_structures", a, std::chrono::seconds(120));
        ASSERT_FALSE(r.ok) << version;
        EXPECT_EQ(r.payload, "mcVersion " + std::to_string(version) + " is not a version the generator knows");
        EXPECT_TRUE(find_all_structures_job(*tile_cache_root(), 5, version, 0, 0, 0, 0, 10, 10,
                                            {"village", "stronghold"})
                        .empty());
    }
    // Checked once after every version was tried: nothing at all was written under the cache
    // folder.
    EXPECT_EQ(files_below(cache.path()), 0u);
}

// The walk's size is refused by the cap on regions before any work or file; at the cap it is not.
TEST_F(StructureCommand, SearchPastTheRegionCapIsRefusedAtOnceNamingTheCap) {
    struct Case {
        int32_t bx0, bz0, bx1, bz1;
        bool refused;
    };
    // Regions 0 to 509 and a margin on each side: 512 x 512 = 262,144 regions, the cap.
    const Case cases[] = {{0, 0, 510 * 512 - 1, 510 * 512 - 1, false}, {0, 0, 510 * 512, 510 * 512 - 1, true},
                          {-30000000, -30000000, 30000000, 30000000, true}, {0, 0, -1536, 0, false},
                          {INT32_MIN, 0, INT32_MAX, 0, true}};
    for (const Case& c : cases) {
        auto error = structure_search_error(35, c.bx0, c.bz0, c.bx1, c.bz1);
        EXPECT_EQ(error.has_value(), c.refused) << c.bx0 << " " << c.bx1;
        if (error) {
            EXPECT_NE(error->find("more than the cap of 262144 regions per search"), std::string::npos) << *error;
        }
    }
    Json a = args(5, 35, "overworld", allNames());
    a.update({{"bx0", -30000000}, {"bz0", -30000000}, {"bx1", 30000000}, {"bz1", 30000000}});
    // Refusal within 10 seconds shows the size was checked before any scan began.
    const auto start = std::chrono::steady_clock::now();
    Reply r = call("zadidiva_find_all_structures", a, std::chrono::seconds(120));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    ASSERT_FALSE(r.ok);
    // Blocks -30000000 to 30000000 fall in regions -58594 to 58593, which is 117188 regions, plus
    // one margin region each side: 117190.
    EXPECT_EQ(r.payload, "the rectangle spans 117190 x 117190 structure cache regions of 512 blocks, more than the "
                         "cap of 262144 regions per search");
    EXPECT_EQ(files_below(cache.path()), 0u);
}

// A running search whose request id is cancelled stops between regions and answers [], writing
// no more files; the slime test (answered where it is dispatched) and the slime grid (on the
// blocking pool) keep answering meanwhile.
TEST_F(StructureCommand, CancelByRequestIdStopsARunningSearch) {
    // Blocks 0 to 51200 on both axes with villages only, which spans about a hundred regions each
    // way, so the search is still running when it is cancelled.
    Json a = args(21, 35, "overworld", Json::array({"village"}));
    a.update({{"bx0", 0}, {"bz0", 0}, {"bx1", 100 * 512}, {"bz1", 100 * 512}, {"reqId", 77001}});
    // submit returns without waiting, so the test can watch files appear while the search runs.
    const std::shared_future<Reply> answer = submit("zadidiva_find_all_structures", a);
    // Should the test stop early, the search is cancelled (the fixture then waits for its answer).
    struct CancelOnExit {
        const std::shared_future<Reply>& answer;
        ~CancelOnExit() {
            if (answer.wait_for(std::chrono::seconds(0)) != std::future_status::ready) cancel_request(77001);
        }
    } cancel_on_exit{answer};
    const fs::path f = folder(21, 35, 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Polls every 20 ms, for up to 120 seconds, until three files show the search is writing
    // regions.
    while (files_below(f) < 3 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(files_below(f), 3u) << "the search did not start";
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the search ended early";

    // Answered while the search runs: a slime command held up behind the search would answer
    // only after the cancel below.
    for (int i = 0; i < 3; i++) {
        // Seed 0, chunk (2, 2) is expected to be a slime chunk; each call must return while the
        // search still holds its work.
        EXPECT_TRUE(call("is_slime_chunk", {{"seedLow", 0}, {"seedHigh", 0}, {"cx", 2}, {"cz", 2}}).payload.get<bool>());
        EXPECT_TRUE(
            call("get_slime_chunks", {{"seedLow", 0}, {"seedHigh", 0}, {"cx0", 0}, {"cz0", 0}, {"cx1", 15}, {"cz1", 15}})
                .ok);
    }
    // Still unfinished after the slime calls, so those calls could not have waited for the search
    // to end.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout) << "the search ended uncancelled";

    EXPECT_EQ(call("zadidiva_cancel_request", {{"reqId", 77001}}).payload, nullptr);
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "the search went on";
    const Reply r = answer.get();
    EXPECT_TRUE(r.ok);
    // A cancelled search answers ok with an empty array, not an error.
    EXPECT_EQ(r.payload, Json::array());
    const size_t written = files_below(f);
    // Fewer files than the 100 * 100 regions shows the search stopped part way.
    EXPECT_LT(written, 100u * 100u);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // Waits half a second and counts again, to catch region writes still happening after the
    // answer.
    EXPECT_EQ(files_below(f), written) << "files were written after the answer";
    // The id was taken: the same id runs a small search to its end.
    Reply again = call("zadidiva_find_all_structures", with_id(args(21, 35, "overworld", Json::array({"village"})), 77001),
                       std::chrono::seconds(120));
    EXPECT_TRUE(again.ok);
}

// The page cancels its running scan when it starts the next one, and the cancel may come after
// the scan has ended. A page loaded again counts its scan ids from the start: its first scan
// must not be voided by that late cancel.
TEST_F(StructureCommand, ACancelAfterTheSearchEndedDoesNotVoidTheNextSearchOfItsId) {
    const Json a = with_id(args(11, 20, "overworld", allNames()), 77002);
    const Reply first = call("zadidiva_find_all_structures", a, std::chrono::seconds(300));
    ASSERT_TRUE(first.ok);
    ASSERT_FALSE(first.payload.empty());
    // This cancel arrives after the search with id 77002 has already answered; the repeated
    // request with that id must still give the full answer.
    EXPECT_EQ(call("zadidiva_cancel_request", {{"reqId", 77002}}).payload, nullptr);
    const Reply reloaded = call("zadidiva_find_all_structures", a, std::chrono::seconds(300));
    EXPECT_EQ(reloaded.payload, first.payload);
}

// type is the library's numeric structure kind, paired by hand with the catalogue name.
struct GridCase {
    const char* name;  // catalogue name
    int32_t type, version, dimension;
};
void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name << "_v" << c.version; }
class ScanGrid : public ::testing::TestWithParam<GridCase> {};

// A scan of a cache region far from the origin answers every viable candidate
// inside the region, also where the version's placement grid differs from the
// catalogue's region size (ocean ruins and shipwrecks before 1.16.1 use 16 chunks).
TEST_P(ScanGrid, AnswersEveryViableCandidateInsideTheRegion) {
    const GridCase c = GetParam();
    const uint64_t seed = 20240607;
    auto gen = structure_generator(seed, c.version, c.dimension, 0);
    ASSERT_TRUE(gen);
    StructurePlacement p;
    // Reads the version's placement for the kind; regionSize is in chunks.
    ASSERT_EQ(lookupStructurePlacement(c.type, c.version, &p), 1);
    std::set<std::pair<int32_t, int32_t>> expected;
    int checked = 0;
    // Cache regions 8 to 15 in x, so x0 runs from 4096 to 7680, and z spans -512 to 0.
    for (int32_t crx = 8; crx < 16; crx++) {
        const int32_t x0 = crx * 512, z0 = -512;
        for (const StructureHit& h :
             scan_structure_region(seed, c.version, c.dimension, 0, x0, z0, x0 + 512, z0 + 512, {c.name}))
            expected.insert({h.x, h.z});
        // R is the placement cell size in blocks. With regionSize 16, R is 256, so one 512-block
        // cache region covers two cells; the loops add two cells on each side so every candidate
        // that could land inside is tried.
        const int32_t R = p.regionSize * 16;
        for (int32_t rx = x0 / R - 2; rx <= (x0 + 512) / R + 2; rx++)
            for (int32_t rz = z0 / R - 2; rz <= (z0 + 512) / R + 2; rz++) {
                BlockPos2 pos;
                if (getStructurePos(c.type, c.version, seed, rx, rz, &pos) != 1) continue;
                // Keeps only candidates inside this cache region that the generator finds viable;
                // each one must be among the scan's hits.
                if (pos.x < x0 || pos.x >= x0 + 512 || pos.z < z0 || pos.z >= z0 + 512) continue;
                if (!isViableStructurePos(c.type, &gen->generator(), pos.x, pos.z, 0)) continue;
                checked++;
                EXPECT_TRUE(expected.count({pos.x, pos.z})) << c.name << " at " << pos.x << ", " << pos.z;
            }
    }
    // At least one candidate must have been checked, so the test cannot pass with nothing to
    // compare.
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Versions, ScanGrid,
                         ::testing::Values(GridCase{"ocean_ruins", 6, 18, 0}, GridCase{"shipwreck", 7, 16, 0},
                                           GridCase{"fortress", 18, 18, -1}, GridCase{"village", 5, 21, 0},
                                           GridCase{"village", 5, 22, 0}, GridCase{"ocean_ruins", 6, 20, 0}),
                         [](const auto& info) {
                             return std::string(info.param.name) + "_v" + std::to_string(info.param.version);
                         });

TEST(StructureVariantStyle, Table) {
    // The style is a pair, a label first and a colour string second; kinds without a style, such
    // as village here, give none.
    EXPECT_EQ(structure_variant_style("ruined_portal", 12)->first, std::string("giant"));
    EXPECT_EQ(structure_variant_style("ruined_portal", 8)->first, std::string("underground"));
    EXPECT_FALSE(structure_variant_style("ruined_portal_nether", 8));
    EXPECT_EQ(structure_variant_style("geode", 1)->second, std::string("#6b7280"));
    EXPECT_FALSE(structure_variant_style("village", 1));
}

// ---------------------------------------------------------------- strongholds, spawn, gateways

TEST(Strongholds, RingsAtTheirDistanceBands) {
    // The ring sizes sum to 3 + 6 + 10 + 15 + 21 + 28 + 36 + 9 = 128, the count asserted below.
    for (int32_t version : {16, 20, 22, 24}) {
        auto gen = structure_generator(4242, version, 0, 0);
        ASSERT_TRUE(gen);
        const auto found = find_strongholds(&gen->generator(), 200);
        ASSERT_EQ(found.size(), 128u) << version;
        const int32_t rings[8] = {3, 6, 10, 15, 21, 28, 36, 9};
        size_t k = 0;
        for (int32_t ring = 0; ring < 8; ring++) {
            for (int32_t i = 0; i < rings[ring]; i++, k++) {
                const double chunks = std::hypot(found[k].first, found[k].second) / 16.0;
                // Ring r is centred at 128 + 192 * r chunks, so ring 2 is at 512. The allowed
                // distance is 49 chunks either way.
                const double centre = 128 + 192 * ring;
                EXPECT_NEAR(chunks, centre, 40 + 9) << version << " stronghold " << k;
                // & 15 takes the low four bits, so the check also holds for negatives: -12 & 15 is
                // 4, the same as 20 & 15.
                EXPECT_EQ(found[k].first & 15, 4);
                EXPECT_EQ(found[k].second & 15, 4);
            }
        }
    }
}

TEST(Strongholds, CountsBySearchEra) {
    StrongholdSearch s;
    auto old = structure_generator(77, 11, 0, 0);
    startStrongholdSearch(&s, 11, 77);
    // For version 11 the returned value falls by one with each call, from 3 to 1, then to 0 or
    // below.
    EXPECT_EQ(advanceStrongholdSearch(&s, &old->generator()), 3);
    EXPECT_EQ(advanceStrongholdSearch(&s, &old->generator()), 2);
    EXPECT_EQ(advanceStrongholdSearch(&s, &old->generator()), 1);
    EXPECT_LE(advanceStrongholdSearch(&s, &old->generator()), 0);
    // From 1.19 on the approximate positions do not depend on the searches.
    StrongholdSearch a, b;
    // For version 24, starting with no search state returns the same value, and advancing without
    // a generator gives the same approximate positions as advancing with one.
    EXPECT_EQ(startStrongholdSearch(nullptr, 24, 77), startStrongholdSearch(&a, 24, 77));
    startStrongholdSearch(&b, 24, 77);
    auto modern = structure_generator(77, 24, 0, 0);
    for (int i = 0; i < 128; i++) {
        advanceStrongholdSearch(&a, &modern->generator());
        advanceStrongholdSearch(&b, nullptr);
        EXPECT_EQ(a.nextApproximate.x, b.nextApproximate.x);
        EXPECT_EQ(a.nextApproximate.z, b.nextApproximate.z);
    }
    // After 128 advances, the next one returns 0.
    EXPECT_EQ(advanceStrongholdSearch(&a, &modern->generator()), 0);
}

class SavedSpawn : public ::testing::TestWithParam<SavedWorld> {};

TEST_P(SavedSpawn, PredictedNearTheSavedSpawn) {
    const SavedWorld w = GetParam();
    auto level = read_gzip_nbt_file(kShared + "/fixtures/java/" + w.folder + "/level.dat");
    ASSERT_TRUE(level.ok());
    const NbtValue* data = nbt_child(*level, "Data");
    // value() throws if SpawnX or SpawnZ is missing, which fails the test.
    const int32_t sx = nbt_as_int(nbt_child(data, "SpawnX")).value(), sz = nbt_as_int(nbt_child(data, "SpawnZ")).value();
    auto gen = structure_generator(uint64_t(w.seed), w.version, 0, 0);
    const BlockPos2 p = unpackBlockPos2(locateWorldSpawn(&gen->generator()));
    const double distance = std::hypot(p.x - sx, p.z - sz);
    std::cout << "[ spawn    ] " << w.folder << ": predicted (" << p.x << ", " << p.z << "), saved (" << sx << ", "
              << sz << "), distance " << distance << "\n";
    // The predicted spawn must lie within 64 blocks of the spawn the game saved.
    EXPECT_LT(distance, 64.0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SavedSpawn,
                         ::testing::Values(SavedWorld{"1.16.5-default", 7097794920999894490LL, 20},
                                           SavedWorld{"1.17.1-default", -8047332492303886382LL, 21},
                                           SavedWorld{"1.14.4-default", -6294533577792563404LL, 17},
                                           SavedWorld{"1.18.1-default", 8611159317257361621LL, 22}),
                         fixtureName);

TEST(EndGateways, OrderIsAPermutationOfTheRing) {
    std::set<std::pair<int32_t, int32_t>> ring;
    BlockPos2 first[20];
    // Seed 5 with version 16 sets the reference ring, which must hold 20 distinct positions.
    endGatewayOrder(16, 5, first);
    for (auto& p : first) ring.insert({p.x, p.z});
    EXPECT_EQ(ring.size(), 20u);
    // uint64_t(-5LL) wraps to 2^64 - 5, which tries a seed with the top bit set.
    for (uint64_t seed : std::vector<uint64_t>{0ULL, 1ULL, 99ULL, uint64_t(-5LL)}) {
        BlockPos2 a[20], b[20];
        endGatewayOrder(16, seed, a);
        endGatewayOrder(35, seed, b);
        std::set<std::pair<int32_t, int32_t>> got;
        for (int i = 0; i < 20; i++) {
            got.insert({a[i].x, a[i].z});
            // For each seed, version 16 and version 35 give the same order, and every order is the
            // same set of positions as the reference ring.
            EXPECT_EQ(a[i].x, b[i].x);
            EXPECT_EQ(a[i].z, b[i].z);
        }
        EXPECT_EQ(got, ring);
    }
}

class GatewayLinks : public test::CommandTest {};

TEST_F(GatewayLinks, EndKeysAnswerTwentyLinksOthersNone) {
    int32_t slot;
    {
        // Holds generator_lock while resetting the slots and setting up, so no other job sees the
        // slots half changed.
        std::lock_guard<std::mutex> guard(generator_lock());
        bridge_reset_slots();
        slot = bridgeSetupGenerator(321, 0, 22, 1, 0);
    }
    const Json key = {{"slot", slot}, {"seedLow", 321}, {"seedHigh", 0}, {"dimension", 1}, {"worldFlags", 0}, {"mcVersion", 22}};
    Reply r = call("zadidiva_get_end_gateway_links", key, std::chrono::seconds(180));
    ASSERT_TRUE(r.ok);
    ASSERT_EQ(r.payload.size(), 20u);
    for (const Json& l : r.payload) {
        const double gx = l["src_x"], gz = l["src_z"], ex = l["dst_x"], ez = l["dst_z"];
        // This is the cosine of the angle between a gateway and its exit. Above 0.9 means they
        // point the same way within about 26 degrees; the exit must also lie 700 to 1400 blocks
        // out.
        const double dot = (gx * ex + gz * ez) / (std::hypot(gx, gz) * std::hypot(ex, ez));
        EXPECT_GT(dot, 0.9) << l.dump();
        EXPECT_GT(std::hypot(ex, ez), 700) << l.dump();
        EXPECT_LT(std::hypot(ex, ez), 1400) << l.dump();
    }
    EXPECT_EQ(call("zadidiva_get_end_gateway_links", key, std::chrono::seconds(180)).payload, r.payload);
    Json other = key;
    // The same slot with seedLow 322 does not match what the slot holds, so links are empty and
    // spawn is null.
    other["seedLow"] = 322;
    EXPECT_EQ(call("zadidiva_get_end_gateway_links", other).payload, Json::array());
    int32_t overworld;
    {
        std::lock_guard<std::mutex> guard(generator_lock());
        overworld = bridgeSetupGenerator(321, 0, 22, 0, 0);
    }
    Json ow = key;
    ow["slot"] = overworld;
    ow["dimension"] = 0;
    // An overworld slot has no gateways. Its spawn answer is an array, and a repeated request
    // gives the same array.
    EXPECT_EQ(call("zadidiva_get_end_gateway_links", ow).payload, Json::array());
    Reply spawn = call("zadidiva_get_spawn", ow, std::chrono::seconds(180));
    ASSERT_TRUE(spawn.payload.is_array());
    EXPECT_EQ(call("zadidiva_get_spawn", ow, std::chrono::seconds(180)).payload, spawn.payload);
    EXPECT_EQ(call("zadidiva_get_spawn", other).payload, Json(nullptr));
}

}  // namespace
}  // namespace qm
