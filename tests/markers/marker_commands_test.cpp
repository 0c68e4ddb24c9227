// The marker commands as the page calls them, through the dispatcher.
#include <chrono>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "../support/command_test.h"
#include "../support/temp_dir.h"
#include "markers/marker_cache.h"
#include "markers/block_entity_parser.h"
#include "markers/block_entity_reader.h"

namespace qm {
namespace {

using nlohmann::json;

// Every test here drives the commands through the dispatcher against one fixture world that is
// only read, and checks the answers and the shared caches in `state`.
class MarkerCommands : public test::CommandTest {
protected:
    const std::string world = std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default";

    Reply call(const std::string& name, json args) {
        return CommandTest::call(name, std::move(args), std::chrono::seconds(120));
    }
    // Builds the argument object the marker commands take, with the bounds given in chunk
    // coordinates.
    json rect(const std::string& edition, int min_cx, int min_cz, int max_cx, int max_cz) const {
        return json{{"worldDir", world}, {"edition", edition}, {"dimension", "overworld"}, {"minCx", min_cx},
                    {"minCz", min_cz},   {"maxCx", max_cx},     {"maxCz", max_cz}};
    }
};

TEST_F(MarkerCommands, RegionMarkersThenSingleCommandsFromTheSameCaches) {
    // Chunk (-5, -7) lies in region (-1, -1), since -5 >> 5 = -1 and -7 >> 5 = -1, so the answer
    // holds that whole region, the same list `read_block_entity_region` gives for it.
    Reply all = call("get_region_markers_cmd", rect("java", -5, -7, -5, -7));
    ASSERT_TRUE(all.ok) << all.payload.dump();
    const Json answer = all.value_json();
    ASSERT_TRUE(answer.is_object());
    EXPECT_EQ(answer["blockEntities"], block_entities_json(read_block_entity_region(world, "overworld", -1, -1).records));
    EXPECT_GT(answer["entities"].size(), 0u);
    // Each kind's cache now holds one entry, for region (-1, -1).
    EXPECT_EQ(state.block_entity_cache.size(), 1u);
    EXPECT_EQ(state.entity_cache.size(), 1u);
    EXPECT_EQ(state.poi_cache.size(), 1u);
    // Chunks -32 to -1 on each axis are exactly region -1, so this answer is served from the entry
    // just cached and must equal the part of the combined answer.
    Reply be = call("get_block_entities_cmd", rect("java", -32, -32, -1, -1));
    EXPECT_EQ(be.value_json(), answer["blockEntities"]);
    EXPECT_EQ(call("get_entities_cmd", rect("java", -1, -1, -1, -1)).value_json(), answer["entities"]);
    EXPECT_EQ(call("get_poi_cmd", rect("java", -1, -1, -1, -1)).value_json(), answer["poi"]);

    // The page's invalidation of that region makes the next request read it again.
    Reply inv = call("invalidate_marker_cache", json{{"worldDir", world}, {"dimension", "overworld"}, {"regions", json::array({json::array({-1, -1})})}});
    // Dropping the only region empties the block entity cache.
    EXPECT_TRUE(inv.ok);
    EXPECT_EQ(state.block_entity_cache.size(), 0u);
}

// The Bedrock path over a Java folder fails with the reason, not an empty answer; a rectangle
// wider than the readers serve answers an empty list without caching anything; a request without
// bounds fails.
TEST_F(MarkerCommands, BedrockFolderWithoutADatabaseAnswersWhyAndHugeRectanglesAnswerEmpty) {
    Reply bedrock = call("get_region_markers_cmd", rect("bedrock", 0, 0, 0, 0));
    EXPECT_FALSE(bedrock.ok);
    EXPECT_EQ(bedrock.payload, "The folder " + world + " is not a Bedrock world: it holds no db folder");
    EXPECT_EQ(call("get_poi_cmd", rect("java", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX)).value_text(), "[]");
    EXPECT_EQ(state.poi_cache.size(), 0u);
    Reply missing = call("get_entities_cmd", json{{"worldDir", world}});
    EXPECT_FALSE(missing.ok);
}

}  // namespace
}  // namespace qm

namespace qm::marker_commands_test {

namespace fs = std::filesystem;
using nlohmann::json;

// A world deleted, or replaced by another, after the first of the four regions of a request
// was read: the answer is the error, never the records of part of the world (or of two).
class MarkerWorldChanges : public test::CommandTest {
protected:
    test::TempDir dir;
    // `region_answered_hook()` holds a callback that reaches beyond one test, and a test's
    // callback captures that test's locals by reference, so it is cleared even when a test stops
    // at a failed assertion.
    void TearDown() override {
        CommandTest::TearDown();
        marker_detail::region_answered_hook() = nullptr;
    }
    // `cp -a` keeps the files' times along with their contents.
    static void copy_world(const char* name, const fs::path& to) {
        const fs::path from = fs::path(QM_SHARED_DIR) / "fixtures" / "java" / name;
        ASSERT_EQ(std::system(("cp -a '" + from.string() + "' '" + to.string() + "'").c_str()), 0);
    }
};

TEST_F(MarkerWorldChanges, AWorldDeletedOrReplacedWhileItsMarkersAreReadAnswersWhy) {
    const fs::path w = dir / "W";
    const std::string world = w.string();
    struct Case {
        const char* command;
        std::function<void()> change;
        std::string error;
    } const cases[] = {
        {"get_region_markers_cmd", [&] { fs::remove_all(w); }, "The world folder " + world + " no longer exists"},
        {"get_block_entities_cmd", [&] { fs::remove_all(w); }, "The world folder " + world + " no longer exists"},
        {"get_entities_cmd",
         [&] {
             fs::rename(w, dir / "old");
             copy_world("1.17.1-default", w);
         },
         "The world folder " + world + " changed while it was read: another folder took its place"},
    };
    // Each case begins from a fresh copy of the 1.18.1 world, without anything the case before it
    // left behind.
    for (const Case& c : cases) {
        fs::remove_all(w);
        fs::remove_all(dir / "old");
        copy_world("1.18.1-default", w);
        const json args{{"worldDir", world}, {"edition", "java"}, {"dimension", "overworld"},
                        {"minCx", -32},      {"minCz", -32},      {"maxCx", 31},
                        {"maxCz", 31}};
        // Whole while the world stays.
        Reply whole = CommandTest::call(c.command, args, std::chrono::seconds(120));
        ASSERT_TRUE(whole.ok) << c.command << ": " << whole.value_text();
        // A dimension of "*" drops every entry of the world, so the next call reads the files
        // again and the hook is reached.
        invalidate_marker_caches(world, "*", {}, state.block_entity_cache, state.entity_cache, state.poi_cache);
        std::atomic<int> regions{0};
        marker_detail::region_answered_hook() = [&](int32_t, int32_t) {
            // Only the first call sees 0, so the world is changed once, right after the first
            // region is answered and before the others are read.
            if (regions++ == 0) c.change();
        };
        Reply r = CommandTest::call(c.command, args, std::chrono::seconds(120));
        // The callback is cleared before the loop moves on, while the `c` it captures by reference
        // still refers to this case.
        marker_detail::region_answered_hook() = nullptr;
        // A count of zero would mean no region was read, so the change never happened.
        EXPECT_GT(regions.load(), 0) << c.command;
        EXPECT_FALSE(r.ok) << c.command << ": " << r.value_text().substr(0, 200);
        EXPECT_EQ(r.payload, c.error) << c.command;
    }
}

// Through the dispatcher: a path that is no world answers the error, a world without chunks in
// a dimension its empty list.
TEST_F(MarkerWorldChanges, NoWorldAnswersWhyAndAWorldWithoutChunksInADimensionAnswersEmpty) {
    const std::string fixture = std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default";
    auto where = [](const std::string& w, const char* dimension) {
        return json{{"worldDir", w}, {"edition", "java"}, {"dimension", dimension}};
    };
    Reply root = CommandTest::call("list_regions", where("/", "overworld"), std::chrono::seconds(60));
    EXPECT_FALSE(root.ok);
    EXPECT_EQ(root.payload, "The folder / is not a Java world: it holds no level.dat");
    // /dev/zero exists but is not a folder, which gives an error different from a missing
    // level.dat.
    json markers = where("/dev/zero", "overworld");
    for (const char* k : {"minCx", "minCz", "maxCx", "maxCz"}) markers[k] = 0;
    Reply zero = CommandTest::call("get_region_markers_cmd", markers, std::chrono::seconds(60));
    EXPECT_FALSE(zero.ok);
    EXPECT_EQ(zero.payload, "The world path /dev/zero is not a folder");
    // The fixture has no chunks in the end, and that is answered as an empty array, not an error.
    Reply end = CommandTest::call("list_regions", where(fixture, "end"), std::chrono::seconds(60));
    ASSERT_TRUE(end.ok) << end.value_text();
    EXPECT_EQ(end.value_json(), Json::array());
}

}  // namespace qm::marker_commands_test
