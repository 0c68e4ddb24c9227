// Every seed and area command at the corners of the 32-bit coordinate range: each answers (a
// value or an error that says why) within a generous bound, and nothing crashes or hangs.
// Meanwhile a stronghold's chests near the edge never hold up the other seed commands.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "../support/command_test.h"
#include "../support/temp_dir.h"
#include "common/file_io.h"

namespace qm {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr int32_t MIN = INT32_MIN;
constexpr int32_t MAX = INT32_MAX;
// Generous: the machine running the tests is shared and loaded.
constexpr auto kAnswerBound = 120s;

json rect(int32_t cx0, int32_t cz0, int32_t cx1, int32_t cz1) {
    return {{"cx0", cx0}, {"cz0", cz0}, {"cx1", cx1}, {"cz1", cz1}};
}

// The corners of a rectangle command: single cells at the four corners, and short ranges that
// end at each edge of each axis.
struct Corner {
    const char* name;
    int32_t x0, z0, x1, z1;
};
const Corner kCorners[] = {
    {"max_max", MAX, MAX, MAX, MAX},          {"min_min", MIN, MIN, MIN, MIN},
    {"min_max", MIN, MAX, MIN, MAX},          {"max_min", MAX, MIN, MAX, MIN},
    {"x_ends_at_max", MAX - 10, 0, MAX, 0},   {"x_starts_at_min", MIN, 0, MIN + 10, 0},
    {"z_ends_at_max", 0, MAX - 10, 0, MAX},   {"z_starts_at_min", 0, MIN, 0, MIN + 10},
    {"last_block_chunk", (MAX >> 4) - 1, (MAX >> 4) - 1, (MAX >> 4) + 1, (MAX >> 4) + 1},
    {"first_block_chunk", (MIN >> 4) - 1, (MIN >> 4) - 1, (MIN >> 4) + 1, (MIN >> 4) + 1},
};

// Generator-key arguments without the slot; the slot is filled in by the test.
json key(int32_t version, int32_t dimension) {
    return {{"seedLow", 20231}, {"seedHigh", 0}, {"dimension", dimension}, {"worldFlags", 0},
            {"mcVersion", version}};
}

json merged(json a, const json& b) {
    a.update(b);
    return a;
}

// One command at one corner. `dimension`: the generator a slot is set up for (-2: the command
// needs none). `skip`: why the row does not run yet, or null.
struct EdgeCase {
    std::string name;
    std::string command;
    json args;
    int32_t dimension = 0;
    int32_t version = 35;
    const char* skip = nullptr;
    const char* error = nullptr;  // the start of the error the corner must answer, or null
};

std::vector<EdgeCase> edge_cases() {
    std::vector<EdgeCase> out;
    for (const Corner& c : kCorners) {
        const std::string n = c.name;
        const json r = rect(c.x0, c.z0, c.x1, c.z1);
        out.push_back({"slime_chunk_" + n, "is_slime_chunk",
                       {{"seedLow", 1}, {"seedHigh", 0}, {"cx", c.x1}, {"cz", c.z1}}, -2});
        out.push_back({"slime_chunks_" + n, "get_slime_chunks", merged({{"seedLow", 1}, {"seedHigh", 0}}, r), -2});
        out.push_back({"carved_columns_" + n, "zadidiva_get_carved_columns", merged(r, {{"reqId", 0}})});
        out.push_back({"carved_columns_1_17_" + n, "zadidiva_get_carved_columns", merged(r, {{"reqId", 0}}), 0, 21});
        out.push_back({"carved_columns_nether_" + n, "zadidiva_get_carved_columns", merged(r, {{"reqId", 0}}), -1});
        out.push_back({"ore_vein_columns_" + n, "zadidiva_get_ore_vein_columns", merged(r, {{"reqId", 0}})});
        out.push_back({"ore_vein_column_at_" + n, "zadidiva_get_ore_vein_column_at", {{"bx", c.x1}, {"bz", c.z1}}});
        // Every corner reaches chunks whose deposits would pass the edge of the block range.
        out.push_back({"ore_features_" + n, "zadidiva_generate_ore_features",
                       merged(r, {{"oreTypes", {10, 36}}, {"reqId", 0}}), 0, 35, nullptr,
                       "ore deposits are placed only in chunks -134217724 .. 134217723"});
        out.push_back({"biomes_" + n, "zadidiva_get_biomes",
                       {{"x", c.x0}, {"z", c.z0}, {"width", 4}, {"height", 4}, {"scale", 4}}});
        out.push_back({"biomes_blocks_" + n, "zadidiva_get_biomes",
                       {{"x", c.x0}, {"z", c.z0}, {"width", 4}, {"height", 4}, {"scale", 1}}, 0, 15});
        out.push_back({"biomes_at_" + n, "zadidiva_get_biomes_at",
                       {{"x", c.x0}, {"z", c.z0}, {"width", 4}, {"height", 4}, {"scale", 16}, {"y", c.z1}}});
        for (const char* mode : {"surface", "underground", "plain"})
            out.push_back({std::string("hover_biome_") + mode + "_" + n, "zadidiva_get_hover_biome",
                           {{"x", c.x1}, {"z", c.z1}, {"mode", mode}}});
        out.push_back({"biomes_along_line_" + n, "zadidiva_get_biomes_along_line",
                       {{"points", json::array({json::array({c.x0, c.z0}), json::array({c.x1, c.z1})})}}});
        out.push_back({"height_region_" + n, "zadidiva_get_height_region",
                       {{"x", c.x0}, {"z", c.z0}, {"w", 4}, {"h", 4}}});
        out.push_back({"height_region_end_" + n, "zadidiva_get_height_region",
                       {{"x", c.x0}, {"z", c.z0}, {"w", 4}, {"h", 4}}, 1});
        out.push_back({"find_all_structures_" + n, "zadidiva_find_all_structures",
                       {{"seedLow", 20231}, {"seedHigh", 0}, {"mcVersion", 35}, {"dimension", "overworld"},
                        {"worldFlags", 0}, {"bx0", c.x0}, {"bz0", c.z0}, {"bx1", c.x1}, {"bz1", c.z1},
                        {"enabled", {"village", "stronghold", "mineshaft"}}},
                       -2});
        for (const char* tile : {"render_biome_tile", "render_underground_biome_tile"})
            out.push_back({std::string(tile) + "_" + n, tile,
                           {{"seedLow", 20231}, {"seedHigh", 0}, {"mcVersion", 35}, {"worldFlags", 0},
                            {"dimension", "overworld"}, {"tileX", c.x1}, {"tileY", c.z1}, {"zoom", 0}}});
        // World area commands over an empty world folder (the test's own).
        out.push_back({"inhabited_times_" + n, "get_inhabited_times",
                       merged({{"worldDir", "$WORLD"}, {"dimension", "overworld"}}, r), -2});
        out.push_back({"local_difficulties_" + n, "get_local_difficulties",
                       merged({{"worldDir", "$WORLD"}, {"dimension", "overworld"}, {"gameDifficulty", 2},
                               {"worldTime", 24000}},
                              r),
                       -2});
        for (const char* markers :
             {"get_block_entities_cmd", "get_entities_cmd", "get_poi_cmd", "get_region_markers_cmd"})
            out.push_back({std::string(markers) + "_" + n, markers,
                           {{"worldDir", "$WORLD"}, {"edition", "java"}, {"dimension", "overworld"},
                            {"minCx", c.x0}, {"minCz", c.z0}, {"maxCx", c.x1}, {"maxCz", c.z1}},
                           -2});
        // Every structure type that lays out chests, in a dimension where it stands.
        const struct {
            int32_t type, dimension, version;
        } chested[] = {{1, 0, 35},  {2, 0, 35},  {4, 0, 35},  {7, 0, 35},  {10, 0, 35}, {11, 0, 35}, {12, -1, 35},
                       {14, 0, 35}, {18, -1, 35}, {19, -1, 35}, {21, 1, 35}, {26, 0, 35}, {27, 0, 35},
                       {27, 0, 15}, {18, -1, 12}};
        for (const auto& s : chested)
            for (const char* command : {"zadidiva_get_structure_chests", "zadidiva_get_structure_loot"})
                out.push_back({std::string(command + 9) + "_" + std::to_string(s.type) + "_v" +
                                   std::to_string(s.version) + "_" + n,
                               command, {{"structType", s.type}, {"posX", c.x1}, {"posZ", c.z1}}, s.dimension,
                               s.version});
    }
    return out;
}

class Int32Edges : public test::CommandTest, public ::testing::WithParamInterface<EdgeCase> {
protected:
    test::TempDir cache;
    std::optional<std::string> oldCache;

    void SetUp() override {
        if (const char* v = std::getenv("XDG_CACHE_HOME")) oldCache = v;
        ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    }
    void TearDown() override {
        CommandTest::TearDown();  // the commands use the cache folder until they end
        if (oldCache) {
            ::setenv("XDG_CACHE_HOME", oldCache->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }

    json with_slot(const EdgeCase& c) {
        Reply r = call("zadidiva_setup_generator", {{"seedLow", 20231}, {"seedHigh", 0}, {"mcVersion", c.version},
                                                    {"dimension", c.dimension}, {"flags", 0}});
        EXPECT_TRUE(r.ok);
        json a = merged(key(c.version, c.dimension), c.args);
        a["slot"] = r.payload;
        return a;
    }
};

// The structure search's strongholds are the seed's whole first rings wherever the rectangle lies,
// kept in the cache folder as one file. The first corner that asks computes and writes them; the
// other corners start with that file in their own cache folder and so spend their time on their
// own regions at the edge, which is what differs between corners.
struct SharedStrongholds {
    fs::path relative;  // below the cache folder
    std::vector<uint8_t> bytes;
};
std::optional<SharedStrongholds>& shared_strongholds() {
    static std::optional<SharedStrongholds> kept;
    return kept;
}

void lend_strongholds(const fs::path& cache) {
    const auto& kept = shared_strongholds();
    if (!kept) return;
    qm::test::write_file(cache / kept->relative, kept->bytes);
}

void keep_strongholds(const fs::path& cache) {
    if (shared_strongholds()) return;
    for (const auto& e : fs::recursive_directory_iterator(cache)) {
        if (e.path().filename() != "strongholds.json.gz") continue;
        if (auto bytes = qm::read_whole_file(e.path())) {
            shared_strongholds() = SharedStrongholds{fs::relative(e.path(), cache), std::move(*bytes)};
        }
        return;
    }
}

TEST_P(Int32Edges, AnswersAtTheCorner) {
    const EdgeCase& c = GetParam();
    if (c.skip) GTEST_SKIP() << c.skip;
    json args = c.args;
    if (args.contains("worldDir")) args["worldDir"] = cache.path().string();
    if (c.dimension != -2) args = with_slot(c);
    const bool structures = c.command == "zadidiva_find_all_structures";
    if (structures) lend_strongholds(cache.path());
    Reply r = call(c.command, args, std::chrono::duration_cast<std::chrono::seconds>(kAnswerBound));
    if (structures && r.ok) keep_strongholds(cache.path());
    if (c.error) {
        ASSERT_FALSE(r.ok) << r.payload.dump().substr(0, 200);
        EXPECT_EQ(r.payload.get<std::string>().rfind(c.error, 0), 0u) << r.payload;
    }
    // An answer of either kind counts; a failure must say why in words.
    if (!r.ok) {
        ASSERT_TRUE(r.payload.is_string()) << r.payload.dump();
        EXPECT_NE(r.payload.get<std::string>(), "timeout");
        EXPECT_FALSE(r.payload.get<std::string>().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, Int32Edges, ::testing::ValuesIn(edge_cases()),
                         [](const auto& info) { return info.param.name; });

// A stronghold's chests and loot asked for at the corners answer promptly, and while they run the
// slime test and the other seed commands (which need the generator slots) keep answering.
class EdgeWatchdog : public test::CommandTest {};

TEST_F(EdgeWatchdog, StrongholdChestsAtTheEdgeHoldUpNobody) {
    Reply setup = call("zadidiva_setup_generator",
                       {{"seedLow", 20231}, {"seedHigh", 0}, {"mcVersion", 35}, {"dimension", 0}, {"flags", 0}});
    ASSERT_TRUE(setup.ok);
    const json k = merged(key(35, 0), {{"slot", setup.payload}});
    std::vector<std::future<Reply>> pending;
    for (int32_t edge : {MAX, MIN})
        for (const char* command : {"zadidiva_get_structure_chests", "zadidiva_get_structure_loot"})
            pending.push_back(std::async(std::launch::async, [this, command, args = merged(k, {{"structType", 27},
                                                                                                 {"posX", edge},
                                                                                                 {"posZ", edge}})] {
                return call(command, args);
            }));
    for (int i = 0; i < 5; i++) {
        const auto start = std::chrono::steady_clock::now();
        Reply slime = call("is_slime_chunk", {{"seedLow", 1}, {"seedHigh", 0}, {"cx", 3}, {"cz", i}}, 30s);
        EXPECT_TRUE(slime.ok);
        Reply biome = call("zadidiva_get_biomes",
                           merged(k, {{"x", i}, {"z", 0}, {"width", 1}, {"height", 1}, {"scale", 4}}), 30s);
        EXPECT_TRUE(biome.ok);
        EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    }
    for (auto& f : pending) {
        Reply r = f.get();  // bounded by the call's own limit
        ASSERT_TRUE(r.ok) << r.payload.dump();
        EXPECT_EQ(r.payload, json::array()) << "no stronghold lays out past the edge of the range";
    }
}

}  // namespace
}  // namespace qm
