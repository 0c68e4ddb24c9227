#include "common/runtime.h"

#include <gtest/gtest.h>

#include <algorithm>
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

}  // namespace
}  // namespace qm
