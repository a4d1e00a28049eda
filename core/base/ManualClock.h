#pragma once

#include "core/base/Clock.h"

#include <mutex>

namespace tonemoor {

// Virtual time for tests: nothing moves until the test advances it, and advancing runs the
// calls that fall due, in order, each with the clock standing at its due time.
class ManualClock final : public Clock {
public:
    explicit ManualClock(HostTime start = 1'000'000'000, Instant wallStart = Instant{700'000'000});

    HostTime hostTime() const override;
    Instant now() const override;
    CallID callAfter(std::chrono::nanoseconds delay, std::function<void()> call) override;
    bool cancel(CallID id) override;

    // Moves both clocks forward, running every call due up to the new time, including calls
    // that those calls schedule within it.
    void advance(std::chrono::nanoseconds duration);
    void advanceTo(HostTime time);
    // Sets the wall clock alone, as when the user changes the computer's time.
    void setNow(Instant instant);
    // Calls waiting to run.
    std::size_t pendingCalls() const;

private:
    mutable std::mutex mutex_;
    HostTime hostTime_;
    Instant wallTime_;
    ScheduledCalls calls_;
};

} // namespace tonemoor
