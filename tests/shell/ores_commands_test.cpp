// The underground commands end to end through the dispatcher: shapes of the
// answers, cancellation of large requests and the area limit.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include "../support/command_test.h"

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

    // Submits a call without waiting; the future holds its first reply.
    std::future<Reply> submit(const std::string& name, json args) {
        auto promise = std::make_shared<std::promise<Reply>>();
        auto future = promise->get_future();
        auto count = std::make_shared<std::atomic<int>>(0);
        submit_command(ctx, Request{name, CallArgs{std::move(args), false}, [promise, count](Reply r) {
                                        if (count->fetch_add(1) == 0) promise->set_value(std::move(r));
                                    }});
        return future;
    }
};

TEST_F(OresCommands, AnswersHaveTheirShapes) {
    Reply carved = call("zadidiva_get_carved_columns", with(key, with(rect(2, -3, 2, -3), {{"reqId", 0}})));
    ASSERT_TRUE(carved.ok);
    ASSERT_EQ(carved.payload.size(), 258u);
    EXPECT_EQ(carved.payload[0], 1);
    EXPECT_EQ(carved.payload[1], 1);

    Reply veins = call("zadidiva_get_ore_vein_columns", with(key, with(rect(0, 0, 1, 0), {{"reqId", 0}})));
    ASSERT_EQ(veins.payload.size(), 2u + 2 * 512);
    EXPECT_EQ(veins.payload[0], 2);

    Reply column = call("zadidiva_get_ore_vein_column_at", with(key, {{"bx", 100}, {"bz", -40}}));
    ASSERT_EQ(column.payload.size(), 6u);

    Reply ores = call("zadidiva_generate_ore_features",
                      with(key, with(rect(0, 0, 1, 1), {{"oreTypes", {10, 46, -1, 10, 36}}, {"reqId", 0}})));
    ASSERT_TRUE(ores.ok);
    ASSERT_FALSE(ores.payload.empty());
    ASSERT_EQ(ores.payload.size() % 4, 0u);
    bool redstoneStarted = false;
    for (size_t i = 0; i < ores.payload.size(); i += 4) {
        const int type = ores.payload[i].get<int>();
        ASSERT_TRUE(type == 10 || type == 36) << type;
        if (type == 36) {
            redstoneStarted = true;
        } else {
            EXPECT_FALSE(redstoneStarted) << "diamonds once, before redstone";
        }
    }
    EXPECT_EQ(call("zadidiva_generate_ore_features",
                   with(key, with(rect(0, 0, 1, 1), {{"oreTypes", json::array()}, {"reqId", 0}})))
                  .payload,
              json::array());
}

TEST_F(OresCommands, KeyThatTheSlotDoesNotHoldAnswersEmpty) {
    json other = key;
    other["seedHigh"] = 1;
    EXPECT_EQ(call("zadidiva_get_carved_columns", with(other, with(rect(0, 0, 0, 0), {{"reqId", 0}}))).payload,
              json::array());
    EXPECT_EQ(call("zadidiva_get_ore_vein_column_at", with(other, {{"bx", 0}, {"bz", 0}})).payload, json::array());
}

TEST_F(OresCommands, AreaAboveTheLimitIsRefused) {
    for (const char* name : {"zadidiva_get_carved_columns", "zadidiva_get_ore_vein_columns"}) {
        EXPECT_EQ(call(name, with(key, with(rect(0, 0, 0, 65536), {{"reqId", 0}}))).payload, json::array()) << name;
        EXPECT_EQ(call(name, with(key, with(rect(0, 0, 65535, 65535), {{"reqId", 0}}))).payload, json::array())
            << name;
    }
    EXPECT_EQ(call("zadidiva_generate_ore_features",
                   with(key, with(rect(0, 0, 256, 255), {{"oreTypes", {10, 36}}, {"reqId", 0}})))
                  .payload,
              json::array());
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
                          {"zadidiva_generate_ore_features", {{"oreTypes", {45, 42, 10}}}}};
    uint64_t id = 900001;
    for (const Case& c : cases) {
        // Cancelled while running.
        auto running = submit(c.name, with(key, with(rect(0, 0, 255, 255), with(c.extra, {{"reqId", id}}))));
        EXPECT_EQ(running.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout) << c.name;
        EXPECT_EQ(call("zadidiva_cancel_request", {{"reqId", id}}).payload, nullptr);
        ASSERT_EQ(running.wait_for(std::chrono::seconds(20)), std::future_status::ready) << c.name;
        EXPECT_EQ(running.get().payload, json::array()) << c.name;
        id++;
        // Cancelled before it was sent.
        call("zadidiva_cancel_request", {{"reqId", id}});
        EXPECT_EQ(call(c.name, with(key, with(rect(0, 0, 255, 255), with(c.extra, {{"reqId", id}}))),
                       std::chrono::seconds(20))
                      .payload,
                  json::array())
            << c.name;
        id++;
    }
}

}  // namespace
}  // namespace qm
