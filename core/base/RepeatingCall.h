#pragma once

#include "core/base/Clock.h"

#include <functional>
#include <memory>

namespace tonemoor {

// A timer on an injected clock: runs a call every interval, on whatever thread the clock runs
// its delayed calls, until stopped or destroyed. Each run is due one interval after the
// previous one was due, so the rhythm does not drift with the time the calls take; a run that
// is more than an interval late is followed by the next one a full interval later.
// Start, stop and destroy it on the thread the clock calls on.
class RepeatingCall {
public:
    RepeatingCall(Clock& clock, std::chrono::nanoseconds interval, std::function<void()> call);
    ~RepeatingCall();
    RepeatingCall(const RepeatingCall&) = delete;
    RepeatingCall& operator=(const RepeatingCall&) = delete;

    // The first run falls due one interval from now. Starting a running timer does nothing.
    void start();
    // No run starts after this, even when called from inside a run.
    void stop();
    bool isRunning() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace tonemoor
