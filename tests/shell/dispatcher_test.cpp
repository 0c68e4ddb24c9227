/*
 * Tests the command dispatcher and the Reply and Responder types. Most tests go through
 * CommandTest's call(), which runs a named command with JSON arguments against the fixture's ctx
 * and state and hands back its Reply. They check the shape of the command table, not-found and
 * argument errors, and a few concrete commands: slime chunks, cancel flags, metrics, the marker
 * caches and the world watch. Reply is checked for holding its value either as a tree or as JSON
 * text, and Responder and Reply framing are tested on their own.
 */
#include "shell/dispatcher.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "../support/command_test.h"
#include "../support/temp_dir.h"
#include "seedmap/cancel_requests.h"
#include "shell/command_table.h"
#include "shell/window_channel.h"

namespace qm {
namespace {

using nlohmann::json;

using DispatcherTest = test::CommandTest;

// A well-formed value for every keyed kind, so that each command binds.
json sample(ArgKind kind) {
    // Every integer kind gets 0, so even the optional integer kinds receive a value; OptString
    // alone gets null. FindQuery gets an object with item, enchantments and onlyEnchanted set, and
    // any kind not listed falls back to null.
    switch (kind) {
        case ArgKind::String: return "overworld";
        case ArgKind::I32: case ArgKind::I64: case ArgKind::U64: case ArgKind::OptI32: case ArgKind::OptI64: return 0;
        case ArgKind::F64: return 1.0;
        case ArgKind::Bool: return false;
        case ArgKind::OptString: return nullptr;
        case ArgKind::Strings: case ArgKind::Ints: case ArgKind::RegionPairs: case ArgKind::SamplePoints:
            return json::array();
        case ArgKind::Structured: return json::object();
        case ArgKind::FindQuery: return json{{"item", "elytra"}, {"enchantments", json::array()}, {"onlyEnchanted", false}};
        default: return nullptr;
    }
}

// Names must be unique (set size equals table size), 22 of the 54 must be Sync, and each name must
// be 11 to 31 characters long. Adding or removing a command means updating these counts.
TEST_F(DispatcherTest, TableHoldsTheFiftyFourCommandsWithTheirModes) {
    const auto& table = command_table();
    std::set<std::string_view> names;
    int sync = 0;
    for (const CommandDef& d : table) {
        names.insert(d.name);
        sync += d.mode == Mode::Sync;
        EXPECT_GE(d.name.size(), 11u) << d.name;
        EXPECT_LE(d.name.size(), 31u) << d.name;
    }
    EXPECT_EQ(table.size(), 54u);
    EXPECT_EQ(names.size(), 54u);
    EXPECT_EQ(sync, 22);
}

// Binds every command with sample values and sorts it by its table entry. One with neither a plain
// nor a task body must refuse as not available. watch_world receives the sample string as its path
// and fails with its own text. Every other command must answer with something other than the
// not-available text or "timeout".
TEST_F(DispatcherTest, EveryCommandAnswersOnceWithItsBodyOrNotAvailable) {
    for (const CommandDef& d : command_table()) {
        json args = json::object();
        for (const ArgSpec& s : d.args) {
            args[std::string(s.key)] = sample(s.kind);
        }
        Reply r = call(std::string(d.name), args);
        if (!d.plain && !d.task) {
            EXPECT_FALSE(r.ok) << d.name;
            EXPECT_EQ(r.payload, std::string(d.name) + " is not available yet");
        } else if (d.name == "watch_world") {
            // The sample text is no path of a world.
            EXPECT_EQ(r.payload, "level.dat has no parent");
        } else {
            // Its own answer: a value, or the body's own error for these placeholder arguments.
            EXPECT_NE(r.payload, std::string(d.name) + " is not available yet");
            EXPECT_NE(r.payload, "timeout");
        }
        // The same command with no arguments at all names its first required argument.
        auto first = std::find_if(d.args.begin(), d.args.end(), [](const ArgSpec& s) {
            return s.kind != ArgKind::OptI32 && s.kind != ArgKind::OptI64 && s.kind != ArgKind::OptString;
        });
        if (first != d.args.end()) {
            Reply missing = call(std::string(d.name), json::object());
            EXPECT_EQ(missing.payload, "invalid args `" + std::string(first->key) + "` for command `" +
                                           std::string(d.name) + "`: command " + std::string(d.name) +
                                           " missing required key " + std::string(first->key));
        }
    }
}

// Covers a wrong case, a trailing space and the empty name. dispatch_command returns false for
// each, and call() still yields an error reply with the not-found text.
TEST_F(DispatcherTest, UnknownNamesAreNotFoundAndCaseMatters) {
    for (const char* name : {"no_such_command", "Is_Slime_Chunk", "is_slime_chunk ", ""}) {
        Request req{name, CallArgs{json::object(), false}, [](Reply) {}};
        EXPECT_FALSE(dispatch_command(ctx, std::move(req))) << name;
        Reply r = call(name, json::object());
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.payload, "Command " + std::string(name) + " not found");
    }
}

TEST_F(DispatcherTest, SlimeChunksOfSeedZeroAndBothCommandsAgree) {
    // For seed 0 (seedLow and seedHigh both 0), these four chunks are the only slime chunks in the
    // box from -3 to 3.
    std::set<std::pair<int, int>> expected = {{-2, 0}, {1, -3}, {2, -3}, {2, 2}};
    Reply grid = call("get_slime_chunks", {{"seedLow", 0}, {"seedHigh", 0}, {"cx0", -3}, {"cz0", -3}, {"cx1", 3}, {"cz1", 3}});
    ASSERT_TRUE(grid.ok);
    const json cells = grid.value_json();
    ASSERT_EQ(cells.size(), 49u);
    for (int cz = -3; cz <= 3; ++cz) {
        for (int cx = -3; cx <= 3; ++cx) {
            // cells is row-major over the 7x7 box. For example, cx=-2, cz=0 reads index (0+3)*7 +
            // (-2+3) = 22. is_slime_chunk must agree with the grid cell by cell.
            const bool in_grid = cells[(cz + 3) * 7 + (cx + 3)].get<bool>();
            Reply one = call("is_slime_chunk", {{"seedLow", 0}, {"seedHigh", 0}, {"cx", cx}, {"cz", cz}});
            EXPECT_EQ(one.payload.get<bool>(), in_grid) << cx << "," << cz;
            EXPECT_EQ(in_grid, expected.contains({cx, cz})) << cx << "," << cz;
        }
    }
}

// A reply that carries its value as JSON text reaches the page as the same record as the value
// built as a tree, on both transports' record writers.
TEST_F(DispatcherTest, ReplyTextAndReplyTreeGiveTheSameRecord) {
    // Covers the 32-bit extremes, an empty array, booleans, and a mix of floats and null. For
    // each, the text and tree forms must give equal text and equal reply_record output, and the
    // text must parse back to v.
    const Json values[] = {Json::array({1, -2147483648LL, 2147483647, 0}), Json::array(), Json::array({true, false}),
                           Json::array({65.8, nullptr, -64.0})};
    for (const Json& v : values) {
        const Reply tree = Reply::value(v);
        const Reply text = Reply::json_text(v.dump());
        EXPECT_EQ(text.value_text(), tree.value_text());
        EXPECT_EQ(reply_record(text), reply_record(tree));
        EXPECT_EQ(text.value_json(), v);
        EXPECT_EQ(Reply(text).value_text(), v.dump()) << "a copy shares the text";
    }
    // An error text with a stray byte still serialises as a JSON string, with that byte replaced
    // by the replacement character's bytes.
    EXPECT_EQ(Reply::error("no \xff").value_text(), "\"no \xEF\xBF\xBD\"");
}

// install() hands out the flag that the next cancel command sets. A fresh install gives a new flag
// that starts false, so an earlier cancel does not carry into the next run. Cancelling the static
// export leaves the find flag untouched.
TEST_F(DispatcherTest, CancelCommandsSetTheInstalledFlag) {
    CancelToken running = state.export_cancel.install();
    EXPECT_TRUE(call("cancel_export", json::object()).ok);
    EXPECT_TRUE(running->load());
    CancelToken next = state.export_cancel.install();
    EXPECT_FALSE(next->load());

    CancelToken site = state.static_export_cancel.install();
    CancelToken find = state.find_cancel.install();
    EXPECT_EQ(call("cancel_static_export", json::object()).payload, nullptr);
    EXPECT_TRUE(site->load());
    EXPECT_FALSE(find->load());
    EXPECT_EQ(call("cancel_find_cmd", json::object()).payload, nullptr);
    EXPECT_TRUE(find->load());
}

// reqId 0 answers null but is not stored. A non-zero id, here the largest uint64, sent twice is
// still taken only once, because take_cancelled_request removes it.
TEST_F(DispatcherTest, CancelRequestStoresNonZeroIdsOnce) {
    EXPECT_EQ(call("zadidiva_cancel_request", {{"reqId", 0}}).payload, nullptr);
    EXPECT_FALSE(take_cancelled_request(0));
    const uint64_t id = 18446744073709551615ull;
    call("zadidiva_cancel_request", {{"reqId", id}});
    call("zadidiva_cancel_request", {{"reqId", id}});
    EXPECT_TRUE(take_cancelled_request(id));
    EXPECT_FALSE(take_cancelled_request(id));
}

// The expected text is not in alphabetical key order, so the payload keeps insertion order. The
// comparison therefore fixes every key, its place and its int or float form. Reset answers null
// and leaves the same zeros.
TEST_F(DispatcherTest, MetricsAreFixedZerosInOrder) {
    const std::string expected =
        R"({"metrics":{"colorCacheHits":0,"colorCacheMisses":0,"diskCacheHits":0,"mcaReads":0,"parseErrors":0,)"
        R"("skippedChunks":0,"totalParseMs":0.0,"chunksParsed":0,"peakParseMs":0.0,"surfaceFindMs":0.0,"ioMs":0.0,)"
        R"("peakIoMs":0.0,"decompressMs":0.0,"peakDecompressMs":0.0,"nbtParseMs":0.0,"peakNbtParseMs":0.0,)"
        R"("peakSurfaceFindMs":0.0,"colorAssignMs":0.0,"peakColorAssignMs":0.0,"pngCacheHits":0,"pngCacheMisses":0,)"
        R"("tilesRendered":0,"tileAssemblyMs":0.0,"peakTileAssemblyMs":0.0,"pngEncodeMs":0.0,"peakPngEncodeMs":0.0},)"
        R"("colorCacheSize":0,"memRssMb":0,"memHeapUsedMb":0,"memHeapTotalMb":0})";
    EXPECT_EQ(call("get_mca_metrics", json::object()).payload.dump(), expected);
    EXPECT_EQ(call("reset_mca_metrics", json::object()).payload, nullptr);
    EXPECT_EQ(call("get_mca_metrics", json::object()).payload.dump(), expected);
}

// The four entries in each cache differ by world, dimension or region. Invalidating region 0,0 of
// /w overworld must remove only the entry matching all three, leaving 3 in each cache.
TEST_F(DispatcherTest, InvalidateMarkerCacheDropsTheNamedRegions) {
    auto put = [&](const std::string& world, const std::string& dim, int x, int z) {
        state.block_entity_cache.insert({world, dim, x, z}, std::make_shared<std::vector<BlockEntity>>());
        state.entity_cache.insert({world, dim, x, z}, std::make_shared<std::vector<GameEntity>>());
        state.poi_cache.insert({world, dim, x, z}, std::make_shared<std::vector<PoiRecord>>());
    };
    put("/w", "overworld", 0, 0);
    put("/w", "overworld", 1, 0);
    put("/w", "nether", 0, 0);
    put("/other", "overworld", 0, 0);
    call("invalidate_marker_cache", {{"worldDir", "/w"}, {"dimension", "overworld"}, {"regions", {{0, 0}}}});
    EXPECT_EQ(state.block_entity_cache.size(), 3u);
    EXPECT_EQ(state.entity_cache.size(), 3u);
    EXPECT_EQ(state.poi_cache.size(), 3u);
    EXPECT_FALSE(state.poi_cache.get({"/w", "overworld", 0, 0}));
    EXPECT_TRUE(state.poi_cache.get({"/w", "nether", 0, 0}));
    EXPECT_TRUE(state.poi_cache.get({"/w", "overworld", 1, 0}));
}

TEST(Responder, AnswersOnceAndAnswersWhenDropped) {
    std::vector<Reply> seen;
    {
        // Only the first reply is forwarded; the second call is ignored.
        Responder r("x", [&](Reply rep) { seen.push_back(std::move(rep)); });
        r(Reply::value(1));
        r(Reply::value(2));
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].payload, 1);
    seen.clear();
    { Responder dropped("render_tile", [&](Reply rep) { seen.push_back(std::move(rep)); }); }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FALSE(seen[0].ok);
    EXPECT_EQ(seen[0].payload, "command render_tile ended without an answer");
}

// A transport frames a reply's text into its record: in the text's own buffer when the reply is
// its only holder, never changing what a copy of the reply still holds.
TEST(ReplyFrame, TakesTheTextWithoutACopyOnlyWhenItIsTheOnlyHolder) {
    // The text starts in the buffer from answer_text_buffer(11) and is then assigned. framed()
    // must write the record into that same buffer, so body.data() must equal the pointer taken
    // before framing.
    std::string text = answer_text_buffer(11);
    text = "[1,2,3,4,5]";
    Reply only = Reply::json_text(std::move(text));
    const char* buffer = only.text->data();
    std::string body = only.framed("data: {\"ok\":true,\"value\":", "}\n\n");
    EXPECT_EQ(body, "data: {\"ok\":true,\"value\":[1,2,3,4,5]}\n\n");
    EXPECT_EQ(body.data(), buffer) << "the text was copied";

    // Here the text has two holders, so framing must leave the copy's text as it was.
    Reply shared = Reply::json_text("[true]");
    const Reply copy = shared;
    EXPECT_EQ(shared.framed("<", ">"), "<[true]>");
    EXPECT_EQ(copy.value_text(), "[true]");

    // Error payloads frame as escaped JSON strings, and tree values as compact JSON.
    EXPECT_EQ(Reply::error("no \"way\"").framed("{", "}"), "{\"no \\\"way\\\"\"}");
    EXPECT_EQ(Reply::value(Json::array({1, nullptr})).framed("", ""), "[1,null]");
}

TEST_F(DispatcherTest, WatchWorldInstallsAWatchAndUnwatchWorldEndsIt) {
    test::TempDir dir;
    std::ofstream(dir / "level.dat") << "x";
    // A real level.dat path makes watch_world answer null and set up both debouncers and the flush
    // thread.
    Reply r = call("watch_world", {{"levelDatPath", (dir / "level.dat").string()}});
    ASSERT_TRUE(r.ok) << r.payload.dump();
    EXPECT_TRUE(r.payload.is_null());
    {
        // The fields are read under state.watch.mutex while the flush thread is running.
        std::lock_guard lock(state.watch.mutex);
        EXPECT_TRUE(state.watch.level_debouncer && state.watch.world_debouncer && state.watch.flush_thread);
    }
    // A path not ending in level.dat is refused with a message that quotes it.
    Reply refused = call("watch_world", {{"levelDatPath", (dir / "region" / "r.0.0.mca").string()}});
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.payload, "watch_world expects the path of a level.dat, got " + (dir / "region" / "r.0.0.mca").string());
    // unwatch_world must clear all three fields set by watch_world.
    Reply stop = call("unwatch_world", json::object());
    ASSERT_TRUE(stop.ok);
    std::lock_guard lock(state.watch.mutex);
    EXPECT_FALSE(state.watch.level_debouncer || state.watch.world_debouncer || state.watch.flush_thread);
}

}  // namespace
}  // namespace qm
