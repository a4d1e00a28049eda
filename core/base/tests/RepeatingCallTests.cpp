#include "core/base/ManualClock.h"
#include "core/base/RepeatingCall.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;

TEST(RepeatingCall, RunsEveryIntervalWithoutDrift) {
    ManualClock clock(1'000'000'000);
    std::vector<HostTime> runs;
    RepeatingCall timer(clock, 100ms, [&] {
        runs.push_back(clock.hostTime());
        clock.advance(30ms); // slow work inside a run does not push the next one back
    });
    EXPECT_FALSE(timer.isRunning());
    clock.advance(1s);
    EXPECT_TRUE(runs.empty()); // nothing before start

    timer.start();
    timer.start(); // a second start does not add a second rhythm
    clock.advance(350ms);
    EXPECT_EQ(runs, (std::vector<HostTime>{2'100'000'000, 2'200'000'000, 2'300'000'000}));
}

TEST(RepeatingCall, LateRunIsFollowedAFullIntervalLater) {
    ManualClock clock(1'000'000'000);
    std::vector<HostTime> runs;
    RepeatingCall timer(clock, 100ms, [&] {
        runs.push_back(clock.hostTime());
        if (runs.size() == 1)
            clock.advance(250ms); // the computer stalled inside the first run
    });
    timer.start();
    clock.advance(500ms);
    EXPECT_EQ(runs, (std::vector<HostTime>{1'100'000'000, 1'450'000'000}));
}

TEST(RepeatingCall, StopsFromOutsideFromInsideAndWhenDestroyed) {
    ManualClock clock;
    int runs = 0;
    std::optional<RepeatingCall> timer;
    timer.emplace(clock, 10ms, [&] {
        if (++runs == 3)
            timer->stop();
    });
    timer->start();
    clock.advance(1s);
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(timer->isRunning());
    EXPECT_EQ(clock.pendingCalls(), 0u);

    timer->start();
    clock.advance(10ms);
    EXPECT_EQ(runs, 4);
    timer->stop();
    clock.advance(1s);
    EXPECT_EQ(runs, 4);

    // A run that restarts its timer leaves one rhythm, and one that destroys it ends cleanly.
    int restarts = 0;
    RepeatingCall restarting(clock, 10ms, [&] {
        ++restarts;
        restarting.stop();
        restarting.start();
    });
    restarting.start();
    clock.advance(30ms);
    EXPECT_EQ(restarts, 3);
    restarting.stop();

    timer->start();
    timer.emplace(clock, 10ms, [&] { timer.reset(); });
    timer->start();
    clock.advance(1s);
    EXPECT_FALSE(timer.has_value());
    EXPECT_EQ(clock.pendingCalls(), 0u);
}

} // namespace
} // namespace tonemoor
