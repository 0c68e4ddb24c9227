// A fixture for tests that call commands the way a transport does: a command context of its own
// (state, two worker threads, events, the test stand-in for the embedded page) and a call that
// waits for the command's reply.
// A test waits for what it started: the fixture keeps every call it submitted until that call
// has answered, and its TearDown waits for all of them (and for the work they left on the
// runtime) before anything a command may use goes away. A call that passes its limit is a
// failure; it is cancelled where its command can be and still waited for, so nothing outlives
// the call. A command that never answers at all stops the test program with its name.
// Derived fixtures that override TearDown call CommandTest::TearDown() first, so that their own
// members (temporary folders, environment) outlive the commands too.
// Thread-safety: the fixture's members are used by the test's thread; replies may arrive on any
// thread and touch only the shared record of outstanding calls.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "shell/app_context.h"
#include "shell/app_state.h"
#include "shell/dispatcher.h"
#include "shell/events.h"
#include "common/runtime.h"
#include "seedmap/cancel_requests.h"
#include "never_answered.h"

namespace qm::test {

// The calls a fixture submitted that have not answered yet, by number. Shared with every reply
// callback, so that a late reply never touches a destroyed fixture.
class OutstandingCalls {
public:
    // Records a call of `name` about to be submitted; its number.
    uint64_t begin(const std::string& name) {
        std::lock_guard lock(mutex_);
        calls_.emplace(++last_, name);
        return last_;
    }
    // Ends call `id`, running `deliver` (which hands out its reply) under the same lock, so that
    // whoever sees the reply also sees the call ended, and the other way round.
    template <class F>
    void end(uint64_t id, F&& deliver) {
        std::lock_guard lock(mutex_);
        deliver();
        calls_.erase(id);
        answered_.notify_all();
    }
    // Waits until every call has answered; the names of those still out after `limit`.
    std::string wait_all(std::chrono::steady_clock::duration limit) {
        std::unique_lock lock(mutex_);
        if (answered_.wait_for(lock, limit, [&] { return calls_.empty(); })) return {};
        std::string names;
        for (const auto& [id, name] : calls_) names += (names.empty() ? "" : ", ") + name;
        return names;
    }

private:
    std::mutex mutex_;
    std::condition_variable answered_;
    std::map<uint64_t, std::string> calls_;
    uint64_t last_ = 0;
};

class CommandTest : public ::testing::Test {
protected:
    std::shared_ptr<OutstandingCalls> outstanding = std::make_shared<OutstandingCalls>();
    AppState state;
    Runtime runtime{2, 2};
    EventHub events;
    AppContext app = build_app_context(embedded_assets()).value();
    LaunchOptions launch;
    CommandContext ctx{state, runtime, events, app, launch};

    // Waits for every outstanding call, lets the work they left on the runtime end, and stops a
    // world watch a command started (it reports into `events`).
    void TearDown() override {
        settle();
        runtime.shutdown();
        const WatchLock held(state.watch.mutex);
        stop_world_watch(state.watch, held);
    }
    // The last guard, for a derived TearDown that forgot the one above: members of the derived
    // fixture are gone by now, but those of this one are still here.
    ~CommandTest() override {
        settle();
        runtime.shutdown();
    }

    // Waits until every call submitted so far has answered.
    void settle() {
        const std::string stuck = outstanding->wait_all(kNeverAnswered);
        if (!stuck.empty()) abort_unanswered(stuck);
    }

    // A call that is about to be submitted, and the future of its first reply. The fixture
    // counts it outstanding until it answers.
    std::pair<Request, std::shared_future<Reply>> tracked(const std::string& name, nlohmann::json args) {
        auto promise = std::make_shared<std::promise<Reply>>();
        std::shared_future<Reply> future = promise->get_future().share();
        auto calls = outstanding;
        const uint64_t id = calls->begin(name);
        auto once = std::make_shared<std::once_flag>();
        ReplyFn reply = [promise, calls, id, once](Reply r) {
            std::call_once(*once, [&] { calls->end(id, [&] { promise->set_value(std::move(r)); }); });
        };
        return {Request{name, CallArgs{std::move(args), false}, std::move(reply)}, std::move(future)};
    }

    // Submits one call without waiting; the future holds its first reply.
    std::shared_future<Reply> submit(const std::string& name, nlohmann::json args) {
        auto [request, future] = tracked(name, std::move(args));
        submit_command(ctx, std::move(request));
        return future;
    }

    // Waits for a submitted call's reply; past `kNeverAnswered` the test program stops.
    static const Reply& await(const std::shared_future<Reply>& answer, const std::string& name) {
        if (answer.wait_for(kNeverAnswered) != std::future_status::ready) abort_unanswered(name);
        return answer.get();
    }

    // Submits one call and waits up to `limit` for its reply (the first, should it answer twice).
    // Past the limit: a failure naming the command, the command cancelled where it can be, its
    // reply waited for all the same, and the error "timeout".
    Reply call(const std::string& name, nlohmann::json args, std::chrono::seconds limit = std::chrono::seconds(120)) {
        const std::optional<Request> cancel = cancel_of(name, args);
        const std::shared_future<Reply> answer = submit(name, std::move(args));
        if (answer.wait_for(limit) == std::future_status::ready) return answer.get();
        ADD_FAILURE() << name << " did not answer within " << limit.count() << " s";
        if (cancel) await(submit(cancel->command, cancel->args.json), cancel->command);
        await(answer, name);
        // A cancel by request id that came after the end stays recorded; it must not cancel a
        // later request that happens to reuse the id.
        if (cancel && cancel->command == "zadidiva_cancel_request") {
            take_cancelled_request(cancel->args.json.at("reqId").get<uint64_t>());
        }
        return Reply::error("timeout");
    }

    // The call that cancels a call of `name` with `args`, where its command has one.
    static std::optional<Request> cancel_of(const std::string& name, const nlohmann::json& args) {
        auto plain = [](const char* command) { return Request{command, CallArgs{nlohmann::json::object(), false}, {}}; };
        if (name == "export_world_map") return plain("cancel_export");
        if (name == "export_static_site") return plain("cancel_static_export");
        if (name == "find_items_cmd") return plain("cancel_find_cmd");
        if (args.is_object() && args.contains("reqId") && args["reqId"].is_number_integer() &&
            args["reqId"].get<int64_t>() > 0) {
            return Request{"zadidiva_cancel_request",
                           CallArgs{nlohmann::json{{"reqId", args["reqId"].get<uint64_t>()}}, false}, {}};
        }
        return std::nullopt;
    }
};

}  // namespace qm::test
