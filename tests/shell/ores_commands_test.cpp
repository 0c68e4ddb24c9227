// The underground commands end to end through the dispatcher: shapes of the
// answers, cancellation of large requests and the area limit.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <climits>
#include <cmath>
#include <future>
#include <iostream>
#include <memory>
#include <string>

#include "../support/command_test.h"
#include "seedmap/generator_bridge.h"
#include "seedmap/height_region.h"
#include "seedmap/slime.h"
#include "seedmap/underground_requests.h"
#include "shell/command_table.h"
#include "shell/commands/seedmap.h"
#include "shell/window_channel.h"

namespace qm {
namespace {

using nlohmann::json;

class OresCommands : public test::CommandTest {
protected:
    json key;  // slot and generator key of a set-up slot

    void SetUp() override { key = setup(35, 0, 20231); }

    json setup(int version, int dimension, int seedLow) {
        Reply r = call("zadidiva_setup_generator",
                       {{"seedLow", seedLow}, {"seedHigh", 0}, {"mcVersion", version}, {"dimension", dimension},
                        {"flags", 0}});
        EXPECT_TRUE(r.ok);
        return {{"slot", r.payload.get<int>()}, {"seedLow", seedLow}, {"seedHigh", 0},
                {"dimension", dimension},      {"worldFlags", 0},     {"mcVersion", version}};
    }

    json with(json args, const json& more) {
        args.update(more);
        return args;
    }

    static json rect(int cx0, int cz0, int cx1, int cz1) {
        return {{"cx0", cx0}, {"cz0", cz0}, {"cx1", cx1}, {"cz1", cz1}};
    }
};

TEST_F(OresCommands, AnswersHaveTheirShapes) {
    const json carved = call("zadidiva_get_carved_columns", with(key, with(rect(2, -3, 2, -3), {{"reqId", 0}})))
                            .value_json();
    ASSERT_EQ(carved.size(), 258u);
    EXPECT_EQ(carved[0], 1);
    EXPECT_EQ(carved[1], 1);

    const json veins = call("zadidiva_get_ore_vein_columns", with(key, with(rect(0, 0, 1, 0), {{"reqId", 0}})))
                           .value_json();
    ASSERT_EQ(veins.size(), 2u + 2 * 512);
    EXPECT_EQ(veins[0], 2);

    Reply column = call("zadidiva_get_ore_vein_column_at", with(key, {{"bx", 100}, {"bz", -40}}));
    ASSERT_EQ(column.value_json().size(), 6u);

    Reply reply = call("zadidiva_generate_ore_features",
                       with(key, with(rect(0, 0, 1, 1), {{"oreTypes", {10, 46, -1, 10, 36}}, {"reqId", 0}})));
    ASSERT_TRUE(reply.ok);
    const json ores = reply.value_json();
    ASSERT_FALSE(ores.empty());
    ASSERT_EQ(ores.size() % 4, 0u);
    bool redstoneStarted = false;
    for (size_t i = 0; i < ores.size(); i += 4) {
        const int type = ores[i].get<int>();
        ASSERT_TRUE(type == 10 || type == 36) << type;
        if (type == 36) {
            redstoneStarted = true;
        } else {
            EXPECT_FALSE(redstoneStarted) << "diamonds once, before redstone";
        }
    }
    EXPECT_EQ(call("zadidiva_generate_ore_features",
                   with(key, with(rect(0, 0, 1, 1), {{"oreTypes", json::array()}, {"reqId", 0}})))
                  .value_json(),
              json::array());
}

TEST_F(OresCommands, KeyThatTheSlotDoesNotHoldAnswersEmpty) {
    json other = key;
    other["seedHigh"] = 1;
    EXPECT_EQ(call("zadidiva_get_carved_columns", with(other, with(rect(0, 0, 0, 0), {{"reqId", 0}}))).value_json(),
              json::array());
    EXPECT_EQ(call("zadidiva_get_ore_vein_column_at", with(other, {{"bx", 0}, {"bz", 0}})).value_json(),
              json::array());
}

// A rectangle past the cap is refused with an error that names the cap, before any work; a
// reversed one is no refusal and answers [].
TEST_F(OresCommands, AreaAboveTheLimitIsRefusedNamingTheCap) {
    struct Case {
        json rect;
        bool refused;
    };
    const Case cases[] = {{rect(0, 0, 0, 65536), true},
                          {rect(0, 0, 65535, 65535), true},
                          {rect(0, 0, 256, 255), true},
                          {rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), true},
                          {rect(0, 0, -2, -2), false},
                          {rect(5, 0, 4, 0), false}};
    const std::pair<const char*, json> commands[] = {{"zadidiva_get_carved_columns", json::object()},
                                                     {"zadidiva_get_ore_vein_columns", json::object()},
                                                     {"zadidiva_generate_ore_features", {{"oreTypes", {10, 36}}}}};
    for (const auto& [name, extra] : commands) {
        for (const Case& c : cases) {
            Reply r = call(name, with(key, with(c.rect, with(extra, {{"reqId", 0}}))), std::chrono::seconds(120));
            if (c.refused) {
                ASSERT_FALSE(r.ok) << name << " " << c.rect;
                EXPECT_NE(r.payload.get<std::string>().find("the cap of 65536 chunks"), std::string::npos)
                    << r.payload;
            } else {
                EXPECT_TRUE(r.ok) << name << " " << c.rect;
                EXPECT_EQ(r.value_json(), json::array()) << name << " " << c.rect;
            }
        }
    }
}

// Ore deposits whose answer would pass its value cap are refused at once, naming the cap: the
// stone kinds over 256 x 256 chunks would come to about 350 million values.
TEST_F(OresCommands, OreDepositsPastTheValueCapAreRefusedAtOnce) {
    const auto start = std::chrono::steady_clock::now();
    Reply r = call("zadidiva_generate_ore_features",
                   with(key, with(rect(0, 0, 255, 255), {{"oreTypes", {0, 24, 41}}, {"reqId", 0}})));
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_FALSE(r.ok) << r.value_text().substr(0, 100);
    EXPECT_NE(r.payload.get<std::string>().find("more than the cap of 16777216 values per answer"),
              std::string::npos)
        << r.payload;
    EXPECT_LT(took, std::chrono::seconds(10)) << "refused only after working";
    // The page's own largest request, every ore kind over one tile's 32 x 32 chunks, is answered.
    Reply tile = call("zadidiva_generate_ore_features",
                      with(key, with(rect(0, 0, 31, 31),
                                     {{"oreTypes", {10, 2, 23, 31, 15, 14, 27, 32, 38, 45, 36, 29, 13, 20, 3, 6, 21,
                                                    25, 42}},
                                      {"reqId", 0}})),
                      std::chrono::seconds(120));
    ASSERT_TRUE(tile.ok) << tile.payload;
    EXPECT_GT(tile.value_json().size(), 100000u);
}

// A rectangle that reaches chunks whose deposits would pass the edge of the 32-bit block range is
// refused with a text saying so (it once answered [] as if the chunks held no ore); the last
// chunks inside that range are answered.
TEST_F(OresCommands, OreDepositsPastTheEdgeOfTheRangeAreRefusedInWords) {
    const struct {
        int cx0, cz0, cx1, cz1;
        bool refused;
    } cases[] = {
        {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, true},
        {INT32_MIN, 0, INT32_MIN, 0, true},
        {0, -134217725, 0, -134217725, true},
        {134217722, 0, 134217724, 0, true},
        {134217723, 134217723, 134217723, 134217723, false},
        {-134217724, -134217724, -134217724, -134217724, false},
    };
    for (const auto& c : cases) {
        Reply r = call("zadidiva_generate_ore_features",
                       with(key, with(rect(c.cx0, c.cz0, c.cx1, c.cz1), {{"oreTypes", {10, 36}}, {"reqId", 0}})));
        const std::string where = rect(c.cx0, c.cz0, c.cx1, c.cz1).dump();
        if (c.refused) {
            ASSERT_FALSE(r.ok) << where << " " << r.value_text().substr(0, 100);
            EXPECT_EQ(r.payload.get<std::string>().rfind(
                          "ore deposits are placed only in chunks -134217724 .. 134217723 along x and z", 0),
                      0u)
                << where << " " << r.payload;
        } else {
            ASSERT_TRUE(r.ok) << where << " " << r.payload;
            EXPECT_TRUE(r.value_json().is_array()) << where;
            EXPECT_FALSE(r.value_json().empty()) << where << ": the last chunks inside hold ore too";
        }
    }
}

// Runs `work` in a child process whose address space is capped at what it has plus 1 GiB, and
// answers the child's peak resident memory in MiB (or -1 when it did not exit with 0).
template <class Work>
long child_peak_mib(Work work) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::ifstream statm("/proc/self/statm");
        long pages = 0;
        statm >> pages;
        rlimit limit{};
        ::getrlimit(RLIMIT_AS, &limit);
        limit.rlim_cur = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t{1} << 30);
        ::setrlimit(RLIMIT_AS, &limit);
        _exit(work() ? 0 : 1);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss / 1024;
}

// The largest answers within the caps, from the command's body to the window's reply record,
// stay within a few times the answer's size (one tree element per number took 1.1 to 2.2 GB).
// Keys whose answers are cheap to compute (veins before 1.18 are all zero, nether heights are
// all zero) keep the test short.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

TEST_F(OresCommands, LargestAnswersStayWithinAFewTimesTheirSize) {
    const json v21 = setup(21, 0, 5);
    const json nether = setup(35, -1, 5);
    struct Case {
        const char* name;
        const char* command;
        json args;
        size_t values;
        size_t bytes_per_value;  // at least, with its comma
    };
    const Case cases[] = {
        {"OreVeins256x256", "zadidiva_get_ore_vein_columns", with(v21, with(rect(0, 0, 255, 255), {{"reqId", 0}})),
         2 + 512 * 65536, 2},
        {"SlimeChunks4096x4096", "get_slime_chunks",
         {{"seedLow", 1}, {"seedHigh", 0}, {"cx0", -2048}, {"cz0", -2048}, {"cx1", 2047}, {"cz1", 2047}},
         size_t{4096} * 4096, 5},
        {"HeightRegion4096x2048", "zadidiva_get_height_region",
         with(nether, {{"x", 0}, {"z", 0}, {"w", 4096}, {"h", 2048}}), size_t{4096} * 2048, 4},
    };
    const long baseline = child_peak_mib([] { return true; });
    ASSERT_GE(baseline, 0);
    for (const Case& c : cases) {
        const CommandDef* def = find_command(c.command);
        ASSERT_TRUE(def);
        auto bound = bind_args(def->name, def->args, CallArgs{c.args, false});
        ASSERT_TRUE(bound) << bound.error();
        const long peak = child_peak_mib([&] {
            const Reply r = def->plain(ctx, *bound);
            const std::string record = reply_record(r);
            // The record holds every value: count the separators of the flat list.
            return r.ok && size_t(std::count(record.begin(), record.end(), ',')) == c.values;
        });
        ASSERT_GE(peak, 0) << c.name << " failed or ran out of its address space";
        const long answer_mib = long(c.values * c.bytes_per_value >> 20);
        RecordProperty(std::string(c.name) + "_peak_mib", std::to_string(peak - baseline));
        std::cout << c.name << ": answer >= " << answer_mib << " MiB, peak " << peak - baseline << " MiB\n";
        // AddressSanitizer pads and quarantines every block, so its peaks say nothing of the program's.
        if (!kUnderAddressSanitizer) {
            EXPECT_LT(peak - baseline, 5 * answer_mib) << c.name << ": peak MiB above the start";
        }
    }
}

// The answers written straight to text read back as the values of the jobs behind them.
TEST_F(OresCommands, NumericAnswersReadBackAsTheJobsValues) {
    const GeneratorKey k = make_generator_key(20231, 0, 0, 0, 35);
    const int slot = key["slot"].get<int>();
    struct Case {
        const char* command;
        json args;
        std::vector<int32_t> expected;
    };
    const Case cases[] = {
        {"zadidiva_get_carved_columns", with(rect(-1, 2, 0, 3), {{"reqId", 0}}),
         carved_columns_job(slot, k, -1, 2, 0, 3, 0)},
        {"zadidiva_get_ore_vein_columns", with(rect(-2, -1, -1, 0), {{"reqId", 0}}),
         ore_vein_columns_job(slot, k, -2, -1, -1, 0, 0)},
        {"zadidiva_generate_ore_features", with(rect(-3, -3, 2, 2), {{"oreTypes", {10, 19, 45}}, {"reqId", 0}}),
         ore_features_job(slot, k, {10, 19, 45}, -3, -3, 2, 2, 0)},
    };
    for (const Case& c : cases) {
        Reply r = call(c.command, with(key, c.args));
        ASSERT_TRUE(r.ok) << c.command;
        ASSERT_TRUE(r.text) << c.command << " answers text";
        ASSERT_GT(c.expected.size(), 2u) << c.command;
        EXPECT_EQ(r.value_json(), json(c.expected)) << c.command;
        // Negative coordinates and the whole int32 range survive the text.
        EXPECT_EQ(json::parse(integers_json_text(c.expected)).get<std::vector<int32_t>>(), c.expected);
    }
    const std::vector<int32_t> edges = {INT32_MIN, -1, 0, 9, 10, -10, INT32_MAX};
    EXPECT_EQ(integers_json_text(edges), "[-2147483648,-1,0,9,10,-10,2147483647]");
    EXPECT_EQ(integers_json_text({}), "[]");

    Reply slime = call("get_slime_chunks", {{"seedLow", 7}, {"seedHigh", -3}, {"cx0", -40}, {"cz0", 5}, {"cx1", 40}, {"cz1", 9}});
    const std::vector<bool> grid = slime_chunk_grid(7, -3, -40, 5, 40, 9);
    ASSERT_TRUE(slime.text);
    EXPECT_EQ(slime.value_json(), json(grid));

    Reply heights = call("zadidiva_get_height_region", with(key, {{"x", -30}, {"z", 12}, {"w", 9}, {"h", 4}}));
    const auto expected = height_region_job(slot, k, -30, 12, 9, 4);
    ASSERT_TRUE(expected);
    ASSERT_TRUE(heights.text);
    const json read = heights.value_json();
    ASSERT_EQ(read.size(), expected->size());
    for (size_t i = 0; i < read.size(); i++) EXPECT_EQ(read[i].get<float>(), (*expected)[i]) << i;
    EXPECT_EQ(height_region_text({65.8f, std::nanf(""), -64.0f, INFINITY, 0.1f, -0.0f, 1e20f}),
              "[65.8,null,-64.0,null,0.1,-0.0,1e+20]");
}

// A 256 x 256 request runs for many minutes; cancelled, before it starts or
// while it runs, it answers [] at once.
TEST_F(OresCommands, CancelledLargeRequestReturnsAtOnce) {
    struct Case {
        const char* name;
        json extra;
    };
    const Case cases[] = {{"zadidiva_get_ore_vein_columns", json::object()},
                          {"zadidiva_get_carved_columns", json::object()},
                          {"zadidiva_generate_ore_features", {{"oreTypes", {10}}}}};
    uint64_t id = 900001;
    for (const Case& c : cases) {
        // Cancelled while running.
        auto running = submit(c.name, with(key, with(rect(0, 0, 255, 255), with(c.extra, {{"reqId", id}}))));
        EXPECT_EQ(running.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << c.name;
        EXPECT_EQ(call("zadidiva_cancel_request", {{"reqId", id}}).payload, nullptr);
        ASSERT_EQ(running.wait_for(std::chrono::seconds(120)), std::future_status::ready) << c.name;
        EXPECT_EQ(running.get().value_json(), json::array()) << c.name;
        id++;
        // Cancelled before it was sent.
        call("zadidiva_cancel_request", {{"reqId", id}});
        EXPECT_EQ(call(c.name, with(key, with(rect(0, 0, 255, 255), with(c.extra, {{"reqId", id}}))),
                       std::chrono::seconds(120))
                      .value_json(),
                  json::array())
            << c.name;
        id++;
    }
}

}  // namespace
}  // namespace qm
