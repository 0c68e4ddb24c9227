// What one marker request or item search may cost: shown texts cut to length when read, a
// region or chunk past its budget and an answer past the request's budget answered as errors,
// and the memory of a world of chests full of huge item names bounded.
#include "markers/marker_budget.h"

#include <gtest/gtest.h>

#include <atomic>

#include "../support/child_memory.h"
#include "../support/hostile_world.h"
#include "bedrock/db_cache.h"
#include "markers/block_entity_parser.h"
#include "markers/block_entity_reader.h"
#include "markers/item_search.h"
#include "markers/region_markers.h"
#include "marker_test_support.h"

namespace qm {
namespace marker_budget_test {

using namespace qm::test;
namespace fs = std::filesystem;

TEST(ShownText, CutToLengthAtACharacterBoundary) {
    const std::string ellipsis = "\xE2\x80\xA6";
    struct Case {
        const char* what;
        std::string text;
        std::string cut;
    };
    const std::string euro = "\xE2\x82\xAC";  // three bytes
    std::string euros;
    for (int i = 0; i < 100; ++i) euros += euro;
    const Case cases[] = {
        {"short text stays", "Diamond Sword", "Diamond Sword"},
        {"exactly the limit stays", std::string(kShownTextMaxBytes, 'x'), std::string(kShownTextMaxBytes, 'x')},
        {"one byte over is cut", std::string(kShownTextMaxBytes + 1, 'x'),
         std::string(kShownTextMaxBytes - 3, 'x') + ellipsis},
        {"a name of 60,000 letters", std::string(60000, 'a'), std::string(kShownTextMaxBytes - 3, 'a') + ellipsis},
        // 253 bytes would split the 85th euro sign: the cut keeps 84 whole ones.
        {"no character is split", euros, euros.substr(0, 84 * 3) + ellipsis},
    };
    for (const Case& c : cases) {
        std::string t = c.text;
        cut_shown_text(t);
        EXPECT_EQ(t, c.cut) << c.what;
        EXPECT_LE(t.size(), kShownTextMaxBytes) << c.what;
    }
}

TEST(ShownText, ItemNamesSignLinesAndEntityNamesAreCutWhenRead) {
    const std::string huge(60000, 'n');
    NbtValue chest = C({{"id", S("minecraft:chest")},
                        {"x", I(1)},
                        {"y", I(2)},
                        {"z", I(3)},
                        {"Items", Lst({C({{"id", S("minecraft:stone")},
                                          {"Count", B(1)},
                                          {"tag", C({{"display", C({{"Name", S(huge)}})}})}})})}});
    NbtValue sign = C({{"id", S("minecraft:oak_sign")}, {"x", I(0)}, {"y", I(0)}, {"z", I(0)},
                       {"front_text", C({{"messages", Lst({S("\"" + huge + "\""), S(R"("")"), S(R"("")"), S(R"("")")})}})}});
    NbtValue chunk = C({{"block_entities", Lst({chest, sign})}});
    TempDir dir;
    write_region(dir / "region" / "r.0.0.mca", {{0, 0, chunk}});
    const auto list = read_block_entity_region(dir.path(), "overworld", 0, 0);
    ASSERT_EQ(list.records.size(), 2u);
    const BlockEntity& c = list.records[0];
    ASSERT_TRUE(c.items && c.items->size() == 1);
    ASSERT_TRUE((*c.items)[0].custom_name);
    EXPECT_EQ((*c.items)[0].custom_name->size(), kShownTextMaxBytes);
    const BlockEntity& s = list.records[1];
    ASSERT_TRUE(s.front_text && !s.front_text->empty());
    EXPECT_LE((*s.front_text)[0].size(), kShownTextMaxBytes);
    EXPECT_LT(list.json_bytes, 2000u);
}

struct BudgetedWorld : ::testing::Test {
    TempDir dir;
    BedrockDbCache db;
    MarkerCache<BlockEntity> be;
    MarkerCache<GameEntity> entities;
    MarkerCache<PoiRecord> poi;
    MarkerRequest region00() const { return {dir.path().string(), "java", "overworld", 0, 0, 31, 31}; }
    void write(const HostileChests& h) {
        write_file(dir / "region" / "r.0.0.mca", hostile_chest_region(h));
    }
};

TEST_F(BudgetedWorld, ARegionPastItsBudgetIsAnErrorEveryTimeItIsAsked) {
    // 40 chunks of 120 chests of 27 named stacks: about 33 MiB of records' JSON.
    write({40, 120, 27, 200});
    const std::string error = marker_key_budget_text("block entities", "region", 0, 0);
    for (int pass = 0; pass < 2; ++pass) {
        auto all = get_region_markers_command(region00(), db, be, entities, poi);
        ASSERT_FALSE(all) << "pass " << pass;
        EXPECT_EQ(all.error(), error);
        auto one = get_block_entities_command(region00(), db, be);
        ASSERT_FALSE(one);
        EXPECT_EQ(one.error(), error);
    }
    // The cache keeps the verdict, not the records.
    const auto cached = be.get({dir.path().string(), "overworld", 0, 0});
    ASSERT_TRUE(cached);
    EXPECT_TRUE(cached->over_budget);
    EXPECT_TRUE(cached->records.empty());
    // The other kinds of the same region are within theirs.
    EXPECT_TRUE(get_entities_command(region00(), db, entities));
    EXPECT_TRUE(get_poi_command(region00(), db, poi));
}

TEST_F(BudgetedWorld, AnAnswerPastTheRequestsBudgetIsAnError) {
    write({4, 10, 27, 100});
    MarkerBudget budget;
    const auto whole = read_block_entity_markers(dir.path().string(), "overworld", 0, 0, 31, 31, be, &budget);
    ASSERT_FALSE(budget.error);
    EXPECT_EQ(whole.size(), 40u);
    ASSERT_GT(budget.used, 1000u);

    MarkerBudget small;
    small.limit = budget.used - 1;
    const auto cut = read_block_entity_markers(dir.path().string(), "overworld", 0, 0, 31, 31, be, &small);
    ASSERT_TRUE(small.error);
    EXPECT_EQ(*small.error, marker_request_budget_text("block entities"));
    EXPECT_TRUE(cut.empty());
}

TEST_F(BudgetedWorld, ChestsOfHugeItemNamesStayWithinAFewHundredMiB) {
    // 31 chunks of 36 chests whose 27 stacks are each named by 60,000 letters: 1.8 GB of names.
    write(HostileChests{});
    const long baseline = test::child_peak_mib([] { return true; });
    ASSERT_GE(baseline, 0);
    const long markers = test::child_peak_mib([&] {
        auto all = get_region_markers_command(region00(), db, be, entities, poi);
        return all && (*all)["blockEntities"].size() == 31u * 36u && all->dump().size() < (std::size_t{32} << 20);
    });
    const long search = test::child_peak_mib([&] {
        FindQuery q;
        q.item = "stone";
        q.limit = 20000;
        std::atomic<bool> cancel{false};
        auto answer = search_world_items(dir.path(), q, cancel, [](const FindProgress&) {});
        return answer && answer->hits.size() == 20000u && answer->truncated && find_answer_json(*answer).dump().size() < (std::size_t{32} << 20);
    });
    ASSERT_GE(markers, 0) << "the markers failed or ran out of their address space";
    ASSERT_GE(search, 0) << "the search failed or ran out of its address space";
    RecordProperty("markers_peak_mib", std::to_string(markers - baseline));
    RecordProperty("search_peak_mib", std::to_string(search - baseline));
    EXPECT_LT(markers - baseline, 400) << "peak MiB of the markers of the region";
    EXPECT_LT(search - baseline, 400) << "peak MiB of the item search";
}

}  // namespace
}  // namespace qm
