// The command fixture waits for what it started: a call past its limit is a failure, yet it
// returns only once its command has answered (cancelled first where the command can be), and
// settling waits for calls submitted without waiting. Otherwise a command would run on into the
// state, folders and events of a destroyed fixture.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <mutex>
#include <optional>
#include <string>

#include "../support/command_test.h"
#include "../support/temp_dir.h"

namespace qm {
namespace command_fixture_waits_test {

using nlohmann::json;
using namespace std::chrono_literals;

// Long enough that a call which returned without waiting would still be seen returning while
// its command cannot have answered; no wait here bounds how long anything may take.
constexpr auto kLookAgain = 200ms;

class FixtureWaits : public test::CommandTest {
protected:
    test::TempDir cache;
    std::optional<std::string> old_cache;

    void SetUp() override {
        // The structure search writes its cache files here.
        if (const char* v = std::getenv("XDG_CACHE_HOME")) old_cache = v;
        ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    }
    void TearDown() override {
        CommandTest::TearDown();
        if (old_cache) {
            ::setenv("XDG_CACHE_HOME", old_cache->c_str(), 1);
        } else {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }

    bool nothing_outstanding() { return outstanding->wait_all(0s).empty(); }
};

// A search over 400 x 400 cache regions runs far longer than any test; only its cancel ends it.
TEST_F(FixtureWaits, ACallPastItsLimitCancelsItsCommandAndWaitsForTheAnswer) {
    const json search = {{"seedLow", 21},      {"seedHigh", 0},   {"mcVersion", 35}, {"dimension", "overworld"},
                         {"worldFlags", 0},    {"bx0", 0},        {"bz0", 0},        {"bx1", 400 * 512},
                         {"bz1", 400 * 512},   {"enabled", {"village"}}, {"reqId", 78001}};
    Reply r;
    EXPECT_NONFATAL_FAILURE(r = call("zadidiva_find_all_structures", search, 0s),
                            "zadidiva_find_all_structures did not answer");
    EXPECT_EQ(r.payload, "timeout");
    EXPECT_TRUE(nothing_outstanding()) << "the call returned while its search still ran";
    EXPECT_FALSE(take_cancelled_request(78001)) << "the cancel stayed behind for a later request with the id";
}

// A command without a cancel, held up by the lock the test holds: the call past its limit
// returns only after the test lets go and the command has answered.
TEST_F(FixtureWaits, ACallPastItsLimitWaitsForACommandWithoutACancel) {
    std::unique_lock busy(state.watch.mutex);
    std::future<Reply> returned;
    EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(
        {
            returned = std::async(std::launch::async, [this] { return call("unwatch_world", json::object(), 0s); });
            EXPECT_EQ(returned.wait_for(kLookAgain), std::future_status::timeout)
                << "the call returned while its command waited for the lock";
            busy.unlock();
            returned.wait();
        },
        "unwatch_world did not answer");
    EXPECT_EQ(returned.get().payload, "timeout");
    EXPECT_TRUE(nothing_outstanding());
}

// A call submitted without waiting is waited for when the fixture settles.
TEST_F(FixtureWaits, SettlingWaitsForACallSubmittedWithoutWaiting) {
    std::unique_lock busy(state.watch.mutex);
    const std::shared_future<Reply> unwatched = submit("unwatch_world", json::object());
    auto settled = std::async(std::launch::async, [this] { settle(); });
    EXPECT_EQ(settled.wait_for(kLookAgain), std::future_status::timeout) << "settled while a call was out";
    busy.unlock();
    settled.get();
    ASSERT_EQ(unwatched.wait_for(0s), std::future_status::ready);
    EXPECT_TRUE(unwatched.get().ok);
}

}  // namespace
}  // namespace qm
