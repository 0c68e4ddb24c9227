// The marker commands as the page calls them, through the dispatcher.
#include <chrono>

#include <gtest/gtest.h>

#include "../support/command_test.h"
#include "markers/block_entity_parser.h"
#include "markers/block_entity_reader.h"

namespace qm {
namespace {

using nlohmann::json;

class MarkerCommands : public test::CommandTest {
protected:
    const std::string world = std::string(QM_SHARED_DIR) + "/fixtures/java/1.18.1-default";

    Reply call(const std::string& name, json args) {
        return CommandTest::call(name, std::move(args), std::chrono::seconds(120));
    }
    json rect(const std::string& edition, int min_cx, int min_cz, int max_cx, int max_cz) const {
        return json{{"worldDir", world}, {"edition", edition}, {"dimension", "overworld"}, {"minCx", min_cx},
                    {"minCz", min_cz},   {"maxCx", max_cx},     {"maxCz", max_cz}};
    }
};

TEST_F(MarkerCommands, RegionMarkersThenSingleCommandsFromTheSameCaches) {
    Reply all = call("get_region_markers_cmd", rect("java", -5, -7, -5, -7));
    ASSERT_TRUE(all.ok) << all.payload.dump();
    const Json answer = all.value_json();
    ASSERT_TRUE(answer.is_object());
    EXPECT_EQ(answer["blockEntities"], block_entities_json(read_block_entity_region(world, "overworld", -1, -1).records));
    EXPECT_GT(answer["entities"].size(), 0u);
    EXPECT_EQ(state.block_entity_cache.size(), 1u);
    EXPECT_EQ(state.entity_cache.size(), 1u);
    EXPECT_EQ(state.poi_cache.size(), 1u);
    Reply be = call("get_block_entities_cmd", rect("java", -32, -32, -1, -1));
    EXPECT_EQ(be.value_json(), answer["blockEntities"]);
    EXPECT_EQ(call("get_entities_cmd", rect("java", -1, -1, -1, -1)).value_json(), answer["entities"]);
    EXPECT_EQ(call("get_poi_cmd", rect("java", -1, -1, -1, -1)).value_json(), answer["poi"]);

    // The page's invalidation of that region makes the next request read it again.
    Reply inv = call("invalidate_marker_cache", json{{"worldDir", world}, {"dimension", "overworld"}, {"regions", json::array({json::array({-1, -1})})}});
    EXPECT_TRUE(inv.ok);
    EXPECT_EQ(state.block_entity_cache.size(), 0u);
}

TEST_F(MarkerCommands, BedrockFolderWithoutADatabaseAnswersWhyAndHugeRectanglesAnswerEmpty) {
    Reply bedrock = call("get_region_markers_cmd", rect("bedrock", 0, 0, 0, 0));
    EXPECT_FALSE(bedrock.ok);
    EXPECT_NE(bedrock.value_text().find("LevelDB open failed: "), std::string::npos) << bedrock.value_text();
    EXPECT_EQ(call("get_poi_cmd", rect("java", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX)).value_text(), "[]");
    EXPECT_EQ(state.poi_cache.size(), 0u);
    Reply missing = call("get_entities_cmd", json{{"worldDir", world}});
    EXPECT_FALSE(missing.ok);
}

}  // namespace
}  // namespace qm
