#include "app/ui/toolkit/FrameClock.h"

#include "core/base/ManualClock.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;

constexpr HostTime start = 1'000'000'000;
constexpr HostTime frameStep = 16'666'667;

// Frames heard, by deadline.
struct Frames {
    explicit Frames(FrameClock& clock) {
        QObject::connect(&clock, &FrameClock::frame, &clock, [this](HostTime deadline) { deadlines.push_back(deadline); });
    }
    std::vector<HostTime> deadlines;
};

TEST(FrameClock, RunsSixtyFramesASecondOnDeadlinesWhileStarted) {
    ManualClock clock(start);
    FrameClock frames(clock);
    Frames heard(frames);
    EXPECT_FALSE(frames.isRunning());
    clock.advance(100ms);
    EXPECT_TRUE(heard.deadlines.empty()) << "no frames before start";

    frames.start();
    clock.advance(50ms);
    const HostTime started = start + 100'000'000;
    EXPECT_EQ(heard.deadlines, (std::vector<HostTime>{started + frameStep, started + 2 * frameStep}));
    clock.advance(950ms);
    EXPECT_EQ(heard.deadlines.size(), 59u) << "one second holds 59 whole frames of 1/60 s and a bit";
    EXPECT_EQ(heard.deadlines.back(), started + 59 * frameStep);
}

TEST(FrameClock, StoppedItSchedulesNothingAndStartsAgainFromNow) {
    ManualClock clock(start);
    FrameClock frames(clock);
    Frames heard(frames);
    frames.start();
    frames.start(); // starting twice is one clock
    clock.advance(20ms);
    ASSERT_EQ(heard.deadlines.size(), 1u);
    EXPECT_EQ(clock.pendingCalls(), 1u);

    frames.stop();
    EXPECT_FALSE(frames.isRunning());
    EXPECT_EQ(clock.pendingCalls(), 0u) << "a stopped clock wakes nobody";
    clock.advance(1s);
    EXPECT_EQ(heard.deadlines.size(), 1u);

    frames.setRunning(true);
    clock.advance(20ms);
    EXPECT_EQ(heard.deadlines.back(), start + 20'000'000 + 1'000'000'000 + frameStep);
}

TEST(FrameClock, AFrameHandlerMayStopTheClock) {
    ManualClock clock(start);
    FrameClock frames(clock);
    int heard = 0;
    QObject::connect(&frames, &FrameClock::frame, [&] {
        if (++heard == 3)
            frames.stop(); // the picture came to rest
    });
    frames.start();
    clock.advance(1s);
    EXPECT_EQ(heard, 3);
    EXPECT_FALSE(frames.isRunning());
    EXPECT_EQ(clock.pendingCalls(), 0u);
}

TEST(FrameClock, ReducedMotionRunsFourFramesASecondFromTheNextFrame) {
    ManualClock clock(start);
    FrameClock frames(clock);
    Frames heard(frames);
    frames.start();
    clock.advance(17ms);
    frames.setInterval(FrameClock::reducedMotionInterval);
    clock.advance(1s);
    // The frame already due keeps its deadline; from there on a quarter second apart.
    EXPECT_EQ(heard.deadlines, (std::vector<HostTime>{start + frameStep, start + 2 * frameStep,
                                                       start + 2 * frameStep + 250'000'000,
                                                       start + 2 * frameStep + 500'000'000,
                                                       start + 2 * frameStep + 750'000'000}));
}

// A clock whose calls run only when the test says, and at the time it says: a frame that runs
// late, as on a busy GUI thread.
class LateClock final : public Clock {
public:
    HostTime hostTime() const override { return now_; }
    Instant now() const override { return Instant{0}; }
    CallID callAfter(std::chrono::nanoseconds delay, std::function<void()> call) override {
        calls_[++next_] = {now_ + static_cast<HostTime>(delay.count()), std::move(call)};
        return next_;
    }
    bool cancel(CallID id) override { return calls_.erase(id) > 0; }

    // The one waiting call's due time.
    HostTime due() const { return calls_.begin()->second.first; }
    std::size_t waiting() const { return calls_.size(); }
    // Runs the one waiting call with the clock at `time`.
    void runAt(HostTime time) {
        auto call = std::move(calls_.begin()->second.second);
        calls_.erase(calls_.begin());
        now_ = time;
        call();
    }

    HostTime now_ = start;

private:
    CallID next_ = 0;
    std::map<CallID, std::pair<HostTime, std::function<void()>>> calls_;
};

TEST(FrameClock, ALateFrameKeepsTheScheduleAndMissedFramesAreSkipped) {
    LateClock clock;
    FrameClock frames(clock);
    Frames heard(frames);
    frames.start();
    ASSERT_EQ(clock.due(), start + frameStep);

    struct Case {
        HostTime ranAt;       // when the waiting frame actually ran
        HostTime nextDue;     // the deadline scheduled after it
    };
    // 5 ms late: the next frame is still due one interval after the late one's deadline.
    // 40 ms late: two deadlines have passed meanwhile; the next is the first one still ahead.
    // On time to the nanosecond, and late by exactly one interval (that deadline is now, so
    // it is skipped too).
    const std::vector<Case> cases{
        {start + frameStep + 5'000'000, start + 2 * frameStep},
        {start + 2 * frameStep + 40'000'000, start + 5 * frameStep},
        {start + 5 * frameStep, start + 6 * frameStep},
        {start + 7 * frameStep, start + 8 * frameStep},
    };
    std::vector<HostTime> expectedDeadlines;
    for (const auto& c : cases) {
        expectedDeadlines.push_back(clock.due());
        clock.runAt(c.ranAt);
        ASSERT_EQ(clock.waiting(), 1u);
        EXPECT_EQ(clock.due(), c.nextDue) << "ran at " << c.ranAt - start;
    }
    EXPECT_EQ(heard.deadlines, expectedDeadlines) << "each frame carries the deadline it was due at";
}

} // namespace
} // namespace tonemoor
