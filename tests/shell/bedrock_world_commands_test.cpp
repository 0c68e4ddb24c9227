// The Bedrock world commands as the page calls them, through the dispatcher: pages on several
// worlds at once, and a world part of whose database is damaged.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../support/command_test.h"
#include "../support/damaged_files.h"
#include "../support/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class BedrockWorldCommands : public test::CommandTest {
protected:
    test::TempDir dir;

    BedrockWorldCommands() { state.db_cache.shadow_root = dir / "shadows"; }
    void TearDown() override { CommandTest::TearDown(); }

    fs::path copy_world(const std::string& name) {
        const fs::path w = dir / name;
        fs::copy(fs::path(QM_SHARED_DIR) / "fixtures" / "bedrock" / name, w, fs::copy_options::recursive);
        for (auto& e : fs::recursive_directory_iterator(w)) fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
        return w;
    }
    static json world_args(const fs::path& w) {
        return json{{"worldDir", w.string()}, {"edition", "bedrock"}, {"dimension", "overworld"}};
    }
    static json rect(const fs::path& w) {
        json a = world_args(w);
        a.update({{"minCx", -64}, {"minCz", -64}, {"maxCx", 63}, {"maxCz", 63}});
        return a;
    }
    static json block(const fs::path& w, int x, int z) {
        json a = world_args(w);
        a.update({{"hideWater", false}, {"caveScanLow", -40}, {"caveScanHigh", 40}, {"blockX", x}, {"blockZ", z}});
        return a;
    }
    // The reply as text: its JSON, or "error: " and the error.
    static std::string text(const Reply& r) {
        if (!r.ok) return "error: " + (r.payload.is_string() ? r.payload.get<std::string>() : r.value_text());
        return r.value_text();
    }
    std::string ask(const std::string& command, json args) { return text(call(command, std::move(args))); }
};

// Two pages, each on its own Bedrock world, asking at the same time: every answer is its own
// world's, whichever world was asked last, and a marker request sent before any region list
// answers the world's markers.
TEST_F(BedrockWorldCommands, TwoPagesOnTwoWorldsAreAnsweredAtOnce) {
    const fs::path a = copy_world("1.16.100-example");
    const fs::path b = copy_world("1.17.40-default");
    const std::string a_markers = ask("get_block_entities_cmd", rect(a));
    ASSERT_NE(a_markers.rfind("error", 0), 0u) << a_markers;
    ASSERT_GT(json::parse(a_markers).size(), 0u);
    const std::string a_regions = ask("list_regions", world_args(a));
    const std::string b_regions = ask("list_regions", world_args(b));
    const std::string b_markers = ask("get_block_entities_cmd", rect(b));
    ASSERT_GT(json::parse(b_markers).size(), 0u);
    ASSERT_NE(a_markers, b_markers);
    const std::string a_block = ask("get_block_at", block(a, 8 + 16 * 33, 8 + 16 * 3));
    ASSERT_NE(a_block, "null");

    struct Pending {
        std::string expected;
        std::shared_future<Reply> reply;
    };
    std::vector<Pending> pending;
    for (int turn = 0; turn < 6; ++turn) {
        pending.push_back({a_markers, submit("get_block_entities_cmd", rect(a))});
        pending.push_back({b_regions, submit("list_regions", world_args(b))});
        pending.push_back({a_block, submit("get_block_at", block(a, 8 + 16 * 33, 8 + 16 * 3))});
        pending.push_back({b_markers, submit("get_block_entities_cmd", rect(b))});
        pending.push_back({a_regions, submit("list_regions", world_args(a))});
    }
    for (const Pending& p : pending) EXPECT_EQ(text(await(p.reply, "bedrock command")), p.expected);
}

// One byte flipped in one table: the commands answer what could be read, and the region list
// carries the notice of what could not.
TEST_F(BedrockWorldCommands, ADamagedTableLeavesTheRestOfTheWorldReadable) {
    const fs::path w = copy_world("1.18.0-default");
    test::flip_middle_byte(w / "db" / "000288.ldb");
    const json listed = json::parse(ask("list_regions", world_args(w)), nullptr, false);
    ASSERT_TRUE(listed.is_object()) << listed.dump();
    EXPECT_GT(listed["regions"].size(), 0u);
    EXPECT_EQ(listed["unreadable"]["tables"], 1);
    EXPECT_EQ(listed["unreadable"]["ofTables"], 8);
    EXPECT_NE(listed["unreadable"]["message"].get<std::string>().find("could not be read whole"), std::string::npos);

    const std::string markers = ask("get_block_entities_cmd", rect(w));
    ASSERT_NE(markers.rfind("error", 0), 0u) << markers;
    EXPECT_GT(json::parse(markers).size(), 0u);
    const std::string regions = ask("get_region_markers_cmd", rect(w));
    EXPECT_NE(regions.rfind("error", 0), 0u) << regions;
    json tile = world_args(w);
    tile.update({{"tileX", 0}, {"tileY", 0}, {"zoom", 0}, {"hideWater", false}, {"caveY", nullptr},
                 {"caveScanLow", -40}, {"caveScanHigh", 40}});
    const std::string rendered = ask("render_tile", tile);
    EXPECT_NE(rendered.rfind("error", 0), 0u) << rendered;
}

}  // namespace
}  // namespace qm
