// A fixture for tests that call commands the way a transport does: a command context of its own
// (state, two worker threads, events, the test stand-in for the embedded page) and a call that
// waits for the command's reply.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <utility>

#include "shell/app_context.h"
#include "shell/app_state.h"
#include "shell/dispatcher.h"
#include "shell/events.h"
#include "common/runtime.h"

namespace qm::test {

class CommandTest : public ::testing::Test {
protected:
    AppState state;
    Runtime runtime{2, 2};
    EventHub events;
    AppContext app = build_app_context(embedded_assets()).value();
    LaunchOptions launch;
    CommandContext ctx{state, runtime, events, app, launch};

    // Submits one call and waits up to `limit` for its reply (the first, should it answer twice);
    // a failure and the error "timeout" when none comes.
    Reply call(const std::string& name, nlohmann::json args, std::chrono::seconds limit = std::chrono::seconds(60)) {
        auto promise = std::make_shared<std::promise<Reply>>();
        auto future = promise->get_future();
        auto count = std::make_shared<std::atomic<int>>(0);
        submit_command(ctx, Request{name, CallArgs{std::move(args), false}, [promise, count](Reply r) {
                                        if (count->fetch_add(1) == 0) promise->set_value(std::move(r));
                                    }});
        if (future.wait_for(limit) != std::future_status::ready) {
            ADD_FAILURE() << name << " did not answer";
            return Reply::error("timeout");
        }
        return future.get();
    }
};

}  // namespace qm::test
