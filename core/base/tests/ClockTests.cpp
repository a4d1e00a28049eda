/*
 * Checks the two clocks that run delayed calls. ManualClock stands still until a test advances it
 * and then runs due calls on the spot, so its results are exact to the nanosecond. SystemClock
 * runs calls on its own thread in real time, so its tests wait on promises and compare with
 * bounds.
 */
#include "core/base/ManualClock.h"
#include "core/base/SystemClock.h"

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;

TEST(ManualClock, AdvancingRunsDueCallsInOrderAtTheirTimes) {
    ManualClock clock(1'000, Instant{500});
    std::vector<std::string> log;
    // Each note logs the host time seen while it runs, which shows that the clock stops at each
    // due time instead of jumping straight to the end.
    const auto note = [&](std::string name) {
        return [&clock, &log, name] { log.push_back(name + "@" + std::to_string(clock.hostTime())); };
    };
    clock.callAfter(300ns, note("c"));
    clock.callAfter(100ns, note("a"));
    clock.callAfter(300ns, note("d")); // same time as c, scheduled later
    // A negative delay counts as due now, yet the call waits for the next advance, as the empty
    // log below shows.
    clock.callAfter(-5ns, note("now"));
    clock.callAfter(200ns, [&] {
        log.push_back("b@" + std::to_string(clock.hostTime()));
        clock.callAfter(50ns, note("b+50")); // falls inside the same advance
        // Due at 1200 + 1000 = 2200, counted from the running call's time and not from the end of
        // the advance at 1300.
        clock.callAfter(1000ns, note("late"));
    });
    EXPECT_TRUE(log.empty());

    clock.advance(300ns);
    EXPECT_EQ(log,
              (std::vector<std::string>{"now@1000", "a@1100", "b@1200", "b+50@1250", "c@1300", "d@1300"}));
    EXPECT_EQ(clock.hostTime(), 1300u);
    EXPECT_EQ(clock.pendingCalls(), 1u);
    // One nanosecond short of the due time, nothing may run.
    clock.advanceTo(2199);
    EXPECT_EQ(log.size(), 6u);
    clock.advanceTo(2200);
    EXPECT_EQ(log.back(), "late@2200");
}

TEST(ManualClock, CancelledCallsNeverRun) {
    ManualClock clock;
    int runs = 0;
    const auto first = clock.callAfter(10ms, [&] { ++runs; });
    const auto second = clock.callAfter(20ms, [&] { ++runs; });
    EXPECT_TRUE(clock.cancel(first));
    // A second cancel finds nothing left to drop.
    EXPECT_FALSE(clock.cancel(first));
    clock.advance(1s);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(clock.cancel(second)); // already ran
    EXPECT_EQ(clock.pendingCalls(), 0u);
}

TEST(ManualClock, WallTimeMovesWithHostTimeUntilSet) {
    ManualClock clock(0, Instant{100});
    EXPECT_EQ(clock.hostTime(), 1u); // 0 means no time
    clock.advance(1500ms);
    EXPECT_EQ(clock.now(), Instant{101.5});
    clock.setNow(Instant{50}); // the user moved the clock back
    EXPECT_EQ(clock.hostTime(), 1'500'000'001u);
    clock.advance(-1s); // host time never goes back
    EXPECT_EQ(clock.hostTime(), 1'500'000'001u);
    EXPECT_EQ(clock.now(), Instant{50});
}

TEST(SystemClock, RunsDelayedCallsOnItsTimerThread) {
    SystemClock clock;
    const HostTime start = clock.hostTime();
    EXPECT_GT(start, 0u);
    std::promise<HostTime> ran;
    std::promise<std::thread::id> where;
    // Still waiting when the later, shorter call comes in, so the timer must wake for the earlier
    // one.
    const auto never = clock.callAfter(1h, [] { FAIL() << "ran early"; });
    clock.callAfter(1ms, [&] {
        where.set_value(std::this_thread::get_id());
        ran.set_value(SystemClock::currentHostTime());
    });
    // start was read before scheduling, so the full millisecond must lie between. Waiting here
    // also keeps the captured promises alive until the call has used them.
    EXPECT_GE(ran.get_future().get(), start + 1'000'000);
    EXPECT_NE(where.get_future().get(), std::this_thread::get_id());
    EXPECT_TRUE(clock.cancel(never));
    EXPECT_LE(std::abs(clock.now().secondsSince(Instant::now())), 1.0);
}

TEST(SystemClock, DestroyingDropsWaitingCalls) {
    auto clock = std::make_unique<SystemClock>();
    // About 292 years: the due time must not wrap into the past and run at once.
    clock->callAfter(std::chrono::nanoseconds::max(), [] { FAIL() << "ran"; });
    clock->callAfter(24h, [] { FAIL() << "ran"; });
    clock.reset(); // joins without waiting for the calls
}

} // namespace
} // namespace tonemoor
