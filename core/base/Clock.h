#pragma once

#include "core/base/Instant.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

namespace tonemoor {

// Host time: CLOCK_MONOTONIC nanoseconds. 0 means "no time", so a clock never returns it.
using HostTime = std::uint64_t;

// Time and delayed calls, injected everywhere so that tests run in virtual time.
class Clock {
public:
    using CallID = std::uint64_t;

    virtual ~Clock() = default;

    virtual HostTime hostTime() const = 0;
    // The wall clock, which may jump when the user or the network sets it.
    virtual Instant now() const = 0;

    // Runs `call` once, no earlier than `delay` from now (a negative delay counts as none).
    // Calls due at the same host time run in the order they were scheduled.
    virtual CallID callAfter(std::chrono::nanoseconds delay, std::function<void()> call) = 0;
    // True when the call had not started and now never will.
    virtual bool cancel(CallID id) = 0;
};

// Delayed calls ordered by due time, ties by scheduling order. Not locked: owners lock.
class ScheduledCalls {
public:
    Clock::CallID add(HostTime due, std::function<void()> call);
    bool cancel(Clock::CallID id);
    std::optional<HostTime> nextDue() const;
    // The earliest call due at or before `time`, removed from the queue.
    std::optional<std::function<void()>> takeDue(HostTime time);
    void clear();
    std::size_t size() const { return calls_.size(); }

private:
    Clock::CallID nextID_ = 1;
    std::map<std::pair<HostTime, Clock::CallID>, std::function<void()>> calls_;
    std::unordered_map<Clock::CallID, HostTime> dueByID_;
};

// Host time plus a delay, saturating instead of overflowing.
HostTime hostTimeAfter(HostTime start, std::chrono::nanoseconds delay);

} // namespace tonemoor
