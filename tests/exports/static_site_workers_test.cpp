#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "exports/static_site_workers.h"

namespace qm {
namespace {

using namespace std::chrono_literals;

TEST(Heartbeat, BeatsWhileAliveAndNeverAfterItIsGone) {
    std::atomic<int> beats{0};
    {
        Heartbeat heartbeat(10ms, [&] { beats.fetch_add(1); });
        // Generous: a loaded machine may delay the thread, but three beats of 10 ms come.
        const auto until = std::chrono::steady_clock::now() + 2min;
        while (beats.load() < 3 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(10ms);
        EXPECT_GE(beats.load(), 3);
    }
    const int at_end = beats.load();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(beats.load(), at_end);
}

TEST(Heartbeat, DestructionWaitsForARunningBeatAndDoesNotWaitForThePeriod) {
    std::atomic<bool> inside{false}, finished{false};
    const auto start = std::chrono::steady_clock::now();
    {
        Heartbeat heartbeat(1ms, [&] {
            if (inside.exchange(true)) return;
            std::this_thread::sleep_for(100ms);
            finished = true;
        });
        while (!inside.load()) std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(finished.load());
    // A long period must not hold the destructor: it wakes at once.
    {
        Heartbeat idle(std::chrono::hours(1), [] {});
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::minutes(1));
}

}  // namespace
}  // namespace qm
