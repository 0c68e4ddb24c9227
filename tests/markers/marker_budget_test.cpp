// What one marker request or item search may cost: shown texts cut to length when read, the
// contents of a region, chunk or answer past its budget cut (its records kept), and the memory
// of a world of chests full of huge item names bounded.
#include "markers/marker_budget.h"

#include <gtest/gtest.h>

#include "world/region_reader.h"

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

// Texts longer than kShownTextMaxBytes keep three bytes fewer than the cap and end with the
// three-byte ellipsis, so a cut ASCII text ends exactly at the cap. A cut that would fall inside a
// multibyte character moves back to the character's start. Every result must fit the cap.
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
        // cut_shown_text works in place, so a copy is cut and the case table stays unchanged.
        std::string t = c.text;
        cut_shown_text(t);
        EXPECT_EQ(t, c.cut) << c.what;
        EXPECT_LE(t.size(), kShownTextMaxBytes) << c.what;
    }
}

// Texts are cut while the region is read, not when it is written out. The 60,000-letter item name
// comes back exactly kShownTextMaxBytes long, the sign's first line is at most that, and
// json_bytes stays under 2000 where the uncut texts alone would exceed 120,000.
TEST(ShownText, ItemNamesSignLinesAndEntityNamesAreCutWhenRead) {
    const std::string huge(60000, 'n');
    NbtValue chest = C({{"id", S("minecraft:chest")},
                        {"x", I(1)},
                        {"y", I(2)},
                        {"z", I(3)},
                        {"Items", Lst({C({{"id", S("minecraft:stone")},
                                          {"Count", B(1)},
                                          {"tag", C({{"display", C({{"Name", S(huge)}})}})}})})}});
    // Sign messages are stored as JSON text, so the huge line is wrapped in quotes and the other
    // three lines are empty JSON strings.
    NbtValue sign = C({{"id", S("minecraft:oak_sign")}, {"x", I(0)}, {"y", I(0)}, {"z", I(0)},
                       {"front_text", C({{"messages", Lst({S("\"" + huge + "\""), S(R"("")"), S(R"("")"), S(R"("")")})}})}});
    NbtValue chunk = C({{"block_entities", Lst({chest, sign})}});
    TempDir dir;
    write_region(dir / "region" / "r.0.0.mca", {{0, 0, chunk}});
    const auto list = read_block_entity_region(dir.path(), "overworld", 0, 0);
    // Records keep their stored order, so the chest is at 0 and the sign at 1.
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

// Gives each test a fresh temporary world folder and fresh caches for the marker commands.
// region00 builds the request for region r.0.0 that every command here takes, and write stores the
// bytes of hostile_chest_region as that region's file.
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

// A chest holding `boxes` shulker boxes of `per_box` stacks each and one plain stack.
BlockEntity chest_of_boxes(std::int32_t x, int boxes, int per_box) {
    // A chest built this way holds boxes*per_box + boxes + 1 stacks. With 2 boxes of 3 that is 6
    // nested stacks, 2 boxes and the torch, 9 in all. Boxes take slots 0 to boxes-1 and the torch
    // takes slot boxes.
    BlockEntity c{"chest", x, 64, 0};
    c.items.emplace();
    for (int b = 0; b < boxes; ++b) {
        ItemStack box{b, "shulker_box", 1};
        box.contents.emplace();
        for (int k = 0; k < per_box; ++k) box.contents->push_back(ItemStack{k, "stone", 64});
        c.items->push_back(std::move(box));
    }
    c.items->push_back(ItemStack{boxes, "torch", 16});
    return c;
}

TEST(ContentCut, PastTheLimitContentsAreCutFromTheBackAndTheRecordsStay) {
    // Three chests of 2 boxes of 3 stacks and a torch (9 stacks each), then a sign.
    const auto records = [] {
        std::vector<BlockEntity> r;
        for (std::int32_t x = 0; x < 3; ++x) r.push_back(chest_of_boxes(x, 2, 3));
        BlockEntity sign{"oak_sign", 9, 64, 0};
        sign.front_text = std::vector<std::string>{"Storage"};
        r.push_back(sign);
        return r;
    };
    // whole.json_bytes is the size with nothing cut, and whole.min_bytes the size with every
    // chest's items gone.
    const MarkerList<BlockEntity> whole = marker_list(records());
    ASSERT_EQ(whole.records, records());
    // Bytes of the list with the last chest's boxes emptied, and with no chest holding anything.
    std::vector<BlockEntity> one_cut = records();
    // With 1, the contents nested in listed items are dropped and the items themselves kept, as
    // the JSON at the end shows; the ASSERT requires that something was cut.
    ASSERT_TRUE(cut_listed_contents(one_cut[2], 1));
    std::size_t one_cut_bytes = 0;
    for (const auto& r : one_cut) one_cut_bytes += marker_json_bytes(r);
    // min_bytes < one_cut_bytes < json_bytes must hold, or the limits in the table would not pick
    // out distinct cuts.
    ASSERT_LT(whole.min_bytes, one_cut_bytes);
    ASSERT_LT(one_cut_bytes, whole.json_bytes);

    struct Case {
        const char* what;
        std::size_t limit;
        // Per chest: its stacks left out (0 for none) and whether its boxes or items remain.
        std::vector<int> omitted;
        bool over_budget;
    };
    // Cuts run from the last chest backwards. A limit one byte under the whole empties chest 2's
    // boxes, leaving its 2 boxes and torch and counting 6 as omitted. One byte under one_cut_bytes
    // does the same to chest 1. At min_bytes all 9 stacks of every chest go. Below min_bytes the
    // list is over budget and holds no records.
    const Case cases[] = {
        {"within the limit nothing is cut", whole.json_bytes, {0, 0, 0}, false},
        {"one byte over empties the last chest's boxes", whole.json_bytes - 1, {0, 0, 6}, false},
        {"just room for one emptied chest", one_cut_bytes, {0, 0, 6}, false},
        {"a byte less empties the boxes of the one before", one_cut_bytes - 1, {0, 6, 6}, false},
        {"at the least every chest loses its items", whole.min_bytes, {9, 9, 9}, false},
        {"below the least the region is over its budget", whole.min_bytes - 1, {}, true},
    };
    for (const Case& c : cases) {
        MarkerList<BlockEntity> list;
        list.limit = c.limit;
        // Chunk by chunk: the cut also reaches records added after it began.
        std::vector<BlockEntity> all = records();
        // Chest 1 arrives in the first add, so emptying it at one_cut_bytes - 1 shows that the cut
        // revisits records already held.
        list.add({all[0], all[1]});
        list.add({all[2], all[3]});
        EXPECT_EQ(list.over_budget, c.over_budget) << c.what;
        if (c.over_budget) {
            EXPECT_TRUE(list.records.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(list.records.size(), 4u) << c.what;
        EXPECT_LE(list.json_bytes, c.limit) << c.what;
        std::size_t measured = 0;
        for (const auto& r : list.records) measured += marker_json_bytes(r);
        // After any cut, json_bytes must equal the sum of the per-record sizes, so the running
        // total follows every cut.
        EXPECT_EQ(list.json_bytes, measured) << c.what;
        for (std::size_t i = 0; i < 3; ++i) {
            const BlockEntity& chest = list.records[i];
            EXPECT_EQ(chest.x, static_cast<std::int32_t>(i)) << c.what;
            EXPECT_EQ(chest.items_omitted.value_or(0), c.omitted[i]) << c.what << ", chest " << i;
            if (c.omitted[i] == 9) {
                EXPECT_FALSE(chest.items) << c.what;
            }
            if (c.omitted[i] == 6) {
                ASSERT_TRUE(chest.items && chest.items->size() == 3u) << c.what;
                for (const ItemStack& s : *chest.items) EXPECT_FALSE(s.contents) << c.what;
            }
        }
        // The sign has nothing to cut, so it stays equal to its input in every case that fits.
        EXPECT_EQ(list.records[3], all[3]) << c.what;
    }
    // The count is written with the record.
    BlockEntity cut = chest_of_boxes(0, 1, 2);
    ASSERT_TRUE(cut_listed_contents(cut, 1));
    EXPECT_EQ(block_entity_json(cut).dump(),
              R"({"type":"chest","x":0,"y":64,"z":0,"items":[{"slot":0,"id":"shulker_box","count":1},)"
              R"({"slot":1,"id":"torch","count":16}],"itemsOmitted":2})");
}

// 24 × 16 = 384 chests must all be answered within kMarkerRegionBudget. Some chests are cut and
// others not, and in every chest the listed and omitted stacks add up to its full count. The
// second pass must answer the same list, and the block-entity command alone must return it too.
TEST_F(BudgetedWorld, AStorageHallAnswersEveryChestWithItsContentsCutToTheBudget) {
    // 24 chunks of 16 chests, each slot a shulker box of 27 named stacks: about 33 MiB of JSON.
    const StorageHall hall{24, 16, 27, 27, 64};
    write_file(dir / "region" / "r.0.0.mca", storage_hall_region(hall));
    const std::size_t chests = 24u * 16u;
    for (int pass = 0; pass < 2; ++pass) {
        auto all = get_region_markers_command(region00(), db, be, entities, poi);
        ASSERT_TRUE(all) << all.error();
        const Json& list = (*all)["blockEntities"];
        ASSERT_EQ(list.size(), chests) << "pass " << pass;
        EXPECT_LE(list.dump().size(), kMarkerRegionBudget);
        std::size_t cut = 0;
        for (const Json& chest : list) {
            ASSERT_EQ(chest["type"], "chest");
            // Every stack is either listed or counted as left out.
            long long shown = 0;
            // A box counts as one stack plus its listed contents; a stack with no contents counts
            // as one.
            for (const Json& box : chest["items"]) shown += 1 + (box.contains("contents") ? box["contents"].size() : 0);
            const long long omitted = chest.value("itemsOmitted", 0LL);
            EXPECT_EQ(shown + omitted, hall.stacks_per_chest());
            if (omitted > 0) {
                ++cut;
                // 27 × 27 = 729: a cut chest loses every stack inside its 27 boxes but keeps the
                // boxes themselves.
                EXPECT_EQ(omitted, 27 * 27);
            }
        }
        // With 384 chests, more than 38 and fewer than 384 must be cut, so the cut is neither
        // skipped nor applied to all.
        EXPECT_GT(cut, chests / 10);
        EXPECT_LT(cut, chests);
        // The page's own command for block entities answers the same records.
        auto one = get_block_entities_command(region00(), db, be);
        ASSERT_TRUE(one) << one.error();
        EXPECT_EQ(*one, list);
    }
    // The cached list for the region is not over budget and still holds every chest, so the
    // answer's cut leaves the stored records whole.
    const auto cached = be.get({dir.path().string(), "overworld", 0, 0,
                                file_source_id(region_file_path(dir.path(), "overworld", 0, 0))});
    ASSERT_TRUE(cached);
    EXPECT_FALSE(cached->over_budget);
    EXPECT_EQ(cached->records.size(), chests);
}

// The first read with the default budget measures the bytes used. A limit one byte lower must
// empty the last chest, which loses all 27 items, and leave the first chest as it was. A limit
// below the cached min_bytes must set the budget's error text and return no records.
TEST_F(BudgetedWorld, AnAnswerPastTheRequestsBudgetIsCutAndPastItsLeastIsAnError) {
    write({4, 10, 27, 100});
    MarkerBudget budget;
    const auto whole = read_block_entity_markers(dir.path().string(), "overworld", 0, 0, 31, 31, be, &budget);
    ASSERT_FALSE(budget.error);
    EXPECT_EQ(whole.size(), 40u);
    ASSERT_GT(budget.used, 1000u);
    const auto cached = be.get({dir.path().string(), "overworld", 0, 0,
                                file_source_id(region_file_path(dir.path(), "overworld", 0, 0))});
    ASSERT_TRUE(cached);
    ASSERT_LT(cached->min_bytes, budget.used);

    MarkerBudget small;
    small.limit = budget.used - 1;
    const auto cut = read_block_entity_markers(dir.path().string(), "overworld", 0, 0, 31, 31, be, &small);
    ASSERT_FALSE(small.error);
    ASSERT_EQ(cut.size(), 40u);
    EXPECT_LE(small.used, small.limit);
    EXPECT_EQ(cut.back().items_omitted, 27);
    EXPECT_FALSE(cut.back().items);
    EXPECT_EQ(cut.front(), whole.front());

    MarkerBudget tiny;
    tiny.limit = cached->min_bytes - 1;
    const auto none = read_block_entity_markers(dir.path().string(), "overworld", 0, 0, 31, 31, be, &tiny);
    ASSERT_TRUE(tiny.error);
    EXPECT_EQ(*tiny.error, marker_request_budget_text("block entities"));
    EXPECT_TRUE(none.empty());
}

TEST_F(BudgetedWorld, ChestsOfHugeItemNamesStayWithinAFewHundredMiB) {
    // 31 chunks of 36 chests whose 27 stacks are each named by 60,000 letters: 1.8 GB of names.
    write(HostileChests{});
    // The peak of a child that does nothing is subtracted from the others, so only the work itself
    // is measured.
    const long baseline = test::child_peak_mib([] { return true; });
    ASSERT_GE(baseline, 0);
    const long markers = test::child_peak_mib([&] {
        auto all = get_region_markers_command(region00(), db, be, entities, poi);
        // 31 × 36 = 1116 chests must be answered, and 32 << 20 bounds the dump at 32 MiB.
        return all && (*all)["blockEntities"].size() == 31u * 36u && all->dump().size() < (std::size_t{32} << 20);
    });
    const long search = test::child_peak_mib([&] {
        FindQuery q;
        q.item = "stone";
        q.limit = 20000;
        std::atomic<bool> cancel{false};
        auto answer = search_world_items(dir.path(), q, cancel, [](const FindProgress&) {});
        // The hits reach the query's limit of 20000, so the answer must be marked truncated.
        return answer && answer->hits.size() == 20000u && answer->truncated && find_answer_json(*answer).dump().size() < (std::size_t{32} << 20);
    });
    // A negative peak means the child's check failed or it ran out of address space, so both are
    // treated as failures before the limits are compared.
    ASSERT_GE(markers, 0) << "the markers failed or ran out of their address space";
    ASSERT_GE(search, 0) << "the search failed or ran out of its address space";
    RecordProperty("markers_peak_mib", std::to_string(markers - baseline));
    RecordProperty("search_peak_mib", std::to_string(search - baseline));
    EXPECT_LT(markers - baseline, 400) << "peak MiB of the markers of the region";
    EXPECT_LT(search - baseline, 400) << "peak MiB of the item search";
}

}  // namespace
}  // namespace qm
