#include "common/runtime.h"
#include "common/cancel_flag.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace qm {
namespace {

using namespace std::chrono_literals;

// Heavy tasks that hold their place until the test lets each of them go.
class HeldTasks {
public:
    std::function<void()> task(int id) {
        return [this, id] {
            std::unique_lock lock(mutex_);
            started_.push_back(id);
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_.count(id) > 0; });
        };
    }
    void release(int id) {
        std::lock_guard lock(mutex_);
        released_.insert(id);
        changed_.notify_all();
    }
    // Waits until `n` tasks have started; their ids in starting order.
    std::vector<int> started(size_t n) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, 30s, [&] { return started_.size() >= n; });
        return started_;
    }
    std::vector<int> started_now() {
        std::lock_guard lock(mutex_);
        return started_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> started_;
    std::set<int> released_;
};

// Waits until the lane holds `running` tasks and `waiting` more (the pool starts them meanwhile).
bool load_becomes(Runtime& rt, unsigned running, size_t waiting) {
    for (int i = 0; i < 3000; i++) {
        const auto load = rt.heavy_load();
        if (load.running == running && load.waiting == waiting) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(HeavyLane, RunsAFewAtOnceInOrderWhileLightWorkGoesOn) {
    Runtime rt(2, 8, 2, 1000);
    HeldTasks held;
    for (int id = 0; id < 5; id++) ASSERT_TRUE(rt.spawn_heavy(10, held.task(id)));
    std::vector<int> first = held.started(2);  // side by side, in either order
    std::sort(first.begin(), first.end());
    EXPECT_EQ(first, (std::vector<int>{0, 1}));
    EXPECT_TRUE(load_becomes(rt, 2, 3));
    // Light work is not queued behind the heavy lane.
    std::promise<void> light;
    rt.spawn_blocking([&] { light.set_value(); });
    EXPECT_EQ(light.get_future().wait_for(30s), std::future_status::ready);
    for (int id = 0; id < 5; id++) {
        held.release(id);
        if (id + 2 < 5) {
            EXPECT_EQ(held.started(size_t(id) + 3).back(), id + 2) << "in the order they came";
        }
    }
    EXPECT_TRUE(load_becomes(rt, 0, 0));
    EXPECT_EQ(rt.heavy_load().bytes, 0u);
}

TEST(HeavyLane, BudgetHoldsLaterTasksBackAndRefusesWhatCanNeverFit) {
    Runtime rt(2, 8, 4, 100);
    HeldTasks held;
    EXPECT_FALSE(rt.spawn_heavy(101, held.task(9))) << "larger than the whole budget";
    ASSERT_TRUE(rt.spawn_heavy(60, held.task(0)));
    ASSERT_TRUE(rt.spawn_heavy(60, held.task(1)));  // lanes free, but no room in the budget
    ASSERT_TRUE(rt.spawn_heavy(10, held.task(2)));  // would fit, but waits behind the head
    EXPECT_EQ(held.started(1), (std::vector<int>{0}));
    EXPECT_TRUE(load_becomes(rt, 1, 2));
    EXPECT_EQ(rt.heavy_load().bytes, 60u);
    EXPECT_EQ(held.started_now().size(), 1u);
    held.release(0);
    std::vector<int> all = held.started(3);  // 1 and 2 side by side, in either order
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(rt.heavy_load().bytes, 70u);
    held.release(1);
    held.release(2);
    EXPECT_TRUE(load_becomes(rt, 0, 0));
}

HeavyTicket ticket_of(const std::string& client, uint64_t bytes = 10) {
    HeavyTicket t;
    t.client = client;
    t.bytes = bytes;
    return t;
}

TEST(HeavyLane, ClientsTakeTurnsSoOnePileDelaysAnotherByOneRun) {
    Runtime rt(2, 8, 1, 1000);
    HeldTasks held;
    // Client a piles up four requests; b and then c ask one each while a's first runs.
    for (int id = 0; id < 4; id++) ASSERT_TRUE(rt.spawn_heavy(ticket_of("a"), held.task(id)));
    EXPECT_EQ(held.started(1), (std::vector<int>{0}));
    ASSERT_TRUE(rt.spawn_heavy(ticket_of("b"), held.task(10)));
    ASSERT_TRUE(rt.spawn_heavy(ticket_of("c"), held.task(20)));
    EXPECT_TRUE(load_becomes(rt, 1, 5));
    EXPECT_EQ(rt.heavy_load().clients, 3u);
    const std::vector<int> expected = {0, 10, 20, 1, 2, 3};  // a round: a, b, c, then a again
    for (size_t i = 0; i + 1 < expected.size(); i++) {
        held.release(expected[i]);
        EXPECT_EQ(held.started(i + 2).back(), expected[i + 1]) << "turn " << i + 1;
    }
    held.release(3);
    EXPECT_TRUE(load_becomes(rt, 0, 0));
    EXPECT_EQ(held.started_now(), expected);
}

TEST(HeavyLane, AbandonedRequestNeverStartsAndIsAnsweredAsDropped) {
    Runtime rt(2, 8, 1, 1000);
    HeldTasks held;
    ASSERT_TRUE(rt.spawn_heavy(ticket_of("a"), held.task(0)));
    EXPECT_EQ(held.started(1), (std::vector<int>{0}));
    // Two requests of a client that leaves while they wait, one of a client that stays.
    std::atomic<bool> gone{false};
    std::promise<std::optional<std::string>> dropped[2];
    for (int i = 0; i < 2; i++) {
        HeavyTicket t = ticket_of("b");
        t.abandoned = [&gone] { return gone.load(); };
        t.dropped = [&dropped, i](std::optional<std::string> why) { dropped[i].set_value(why); };
        ASSERT_TRUE(rt.spawn_heavy(std::move(t), held.task(1 + i)));
    }
    ASSERT_TRUE(rt.spawn_heavy(ticket_of("c"), held.task(3)));
    gone = true;
    held.release(0);
    EXPECT_EQ(held.started(2).back(), 3);
    for (auto& d : dropped) {
        auto f = d.get_future();
        ASSERT_EQ(f.wait_for(30s), std::future_status::ready);
        EXPECT_FALSE(f.get().has_value()) << "abandoned, not refused";
    }
    held.release(3);
    EXPECT_TRUE(load_becomes(rt, 0, 0));
    EXPECT_EQ(held.started_now(), (std::vector<int>{0, 3}));
}

TEST(HeavyLane, AnAnswerWithoutRoomWaitsForItsReadersAndIsRefusedBeforeItStartsWhenNoneCome) {
    Runtime rt(2, 8, 3, 1000);
    std::atomic<uint64_t> room{100};
    const auto free_room = [&room] { return room.load(); };
    // A wait far longer than the test takes while it waits: a test thread held off its core
    // never sees the request refused there.
    rt.set_answer_room(free_room, 100, 600s);
    HeldTasks held;
    HeavyTicket first = ticket_of("a");
    first.answer_bytes = 60;
    ASSERT_TRUE(rt.spawn_heavy(std::move(first), held.task(0)));
    EXPECT_EQ(held.started(1), (std::vector<int>{0}));
    // The room holds 100; 60 are promised to the running request: 50 more wait until the
    // answers' readers make room.
    HeavyTicket second = ticket_of("b");
    second.answer_bytes = 50;
    ASSERT_TRUE(rt.spawn_heavy(std::move(second), held.task(1)));
    // The lane decides at once whether a request starts: one running and one waiting with two
    // lanes free means the second waits for room, and has not started.
    ASSERT_TRUE(load_becomes(rt, 1, 1)) << "started (or was refused) without room for its answer";
    EXPECT_EQ(held.started_now().size(), 1u) << "started without room for its answer";
    room = 110;
    EXPECT_EQ(held.started(2).back(), 1) << "refused instead of waiting for the room its readers made";
    // When no reader makes room, the request is refused once the wait has passed, unstarted.
    rt.set_answer_room(free_room, 100, 200ms);
    std::promise<std::optional<std::string>> refused;
    HeavyTicket third = ticket_of("c");
    third.answer_bytes = 50;
    third.dropped = [&refused](std::optional<std::string> why) { refused.set_value(why); };
    ASSERT_TRUE(rt.spawn_heavy(std::move(third), held.task(2)));
    auto why = refused.get_future();
    ASSERT_EQ(why.wait_for(30s), std::future_status::ready);
    const auto text = why.get();
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("no room"), std::string::npos) << *text;
    held.release(0);
    held.release(1);
    EXPECT_TRUE(load_becomes(rt, 0, 0));
    EXPECT_EQ(held.started_now().size(), 2u) << "the refused request ran";
}

TEST(HeavyLane, AnEstimateAboveTheWholeRoomStartsWhenTheRoomIsFree) {
    // An estimate is an upper bound: one above the whole room is not refused for it alone (its
    // answer, if really that large, is refused by the room's holder).
    Runtime rt(2, 8, 2, 1000);
    std::atomic<uint64_t> room{100};
    rt.set_answer_room([&room] { return room.load(); }, 100);
    HeldTasks held;
    HeavyTicket wide = ticket_of("a");
    wide.answer_bytes = 150;
    bool dropped = false;
    wide.dropped = [&dropped](std::optional<std::string>) { dropped = true; };
    ASSERT_TRUE(rt.spawn_heavy(std::move(wide), held.task(0)));
    EXPECT_EQ(held.started(1), (std::vector<int>{0}));
    EXPECT_FALSE(dropped);
    held.release(0);
    EXPECT_TRUE(load_becomes(rt, 0, 0));
}

TEST(CancelSlotOfClients, ACancelReachesOnlyItsOwnClientsOperation) {
    ExportCancel slot;
    // a's export runs; b's has begun too (it waits for a thread) until a's has ended.
    const CancelToken a = slot.install("a");
    StaticExportCancel site;
    const CancelToken site_a = site.install("a");
    const CancelToken site_b = site.install("b");
    site.cancel("b");
    EXPECT_FALSE(site_a->load());
    EXPECT_TRUE(site_b->load());
    site.cancel("c");  // a client with nothing running changes nothing
    EXPECT_FALSE(site_a->load());
    // An ended operation is forgotten; a cancel afterwards reaches nothing that is read.
    site.release("a", site_a);
    site.cancel("a");
    EXPECT_FALSE(site_a->load());
    // The world-map export admits one at a time; a refused start leaves the running flag.
    slot.cancel("a");
    EXPECT_TRUE(a->load());
    const auto first = slot.try_begin("a");
    ASSERT_TRUE(first.has_value());
    EXPECT_FALSE(slot.try_begin("b").has_value());
    slot.cancel("b");
    EXPECT_FALSE((*first)->load());
    slot.end();
    EXPECT_TRUE(slot.try_begin("b").has_value());
}

}  // namespace
}  // namespace qm
