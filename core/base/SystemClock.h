#pragma once

#include "core/base/Clock.h"

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tonemoor {

// The real clocks. Delayed calls run on one timer thread of their own, started with the
// first call; calls still waiting when the clock is destroyed never run.
class SystemClock final : public Clock {
public:
    SystemClock() = default;
    ~SystemClock() override;
    SystemClock(const SystemClock&) = delete;
    SystemClock& operator=(const SystemClock&) = delete;

    // The monotonic clock as such, for code without a clock at hand.
    static HostTime currentHostTime();

    HostTime hostTime() const override { return currentHostTime(); }
    Instant now() const override { return Instant::now(); }
    CallID callAfter(std::chrono::nanoseconds delay, std::function<void()> call) override;
    bool cancel(CallID id) override;

private:
    void runTimer();

    std::mutex mutex_;
    std::condition_variable changed_;
    ScheduledCalls calls_;
    bool stopping_ = false;
    std::thread timer_;
};

} // namespace tonemoor
