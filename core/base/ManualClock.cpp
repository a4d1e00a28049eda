/*
 * Keeps a host time and a wall time that stand still until a caller moves them, and runs scheduled
 * calls on the thread that advances the clock. Calls are queued by host time; advancing stops at
 * each due time in turn, so a call sees the clock at its own moment.
 */
#include "core/base/ManualClock.h"

#include <algorithm>

namespace tonemoor {

ManualClock::ManualClock(HostTime start, Instant wallStart)
    : hostTime_(start == 0 ? 1 : start), wallTime_(wallStart) {}

HostTime ManualClock::hostTime() const {
    const std::lock_guard lock(mutex_);
    return hostTime_;
}

Instant ManualClock::now() const {
    const std::lock_guard lock(mutex_);
    return wallTime_;
}

Clock::CallID ManualClock::callAfter(std::chrono::nanoseconds delay, std::function<void()> call) {
    const std::lock_guard lock(mutex_);
    return calls_.add(hostTimeAfter(hostTime_, delay), std::move(call));
}

bool ManualClock::cancel(CallID id) {
    const std::lock_guard lock(mutex_);
    return calls_.cancel(id);
}

void ManualClock::advance(std::chrono::nanoseconds duration) {
    HostTime target = 0;
    {
        const std::lock_guard lock(mutex_);
        // Only the target is worked out under the lock, since advanceTo takes the lock itself.
        target = hostTimeAfter(hostTime_, duration);
    }
    advanceTo(target);
}

void ManualClock::advanceTo(HostTime time) {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto due = calls_.nextDue();
        // From 100 with a call due at 150, advancing to 200 steps to 150, runs it, then steps to
        // 200. The max keeps time from running backwards.
        const HostTime step = due && *due <= time ? std::max(*due, hostTime_) : std::max(time, hostTime_);
        wallTime_ = wallTime_.advanced(static_cast<double>(step - hostTime_) / 1e9);
        hostTime_ = step;
        auto call = calls_.takeDue(hostTime_);
        if (!call)
            return;
        // Unlocked so the call may use the clock; anything it schedules up to the target runs in
        // this same loop.
        lock.unlock();
        (*call)();
        lock.lock();
    }
}

// Host time is untouched, so pending calls keep their due times.
void ManualClock::setNow(Instant instant) {
    const std::lock_guard lock(mutex_);
    wallTime_ = instant;
}

std::size_t ManualClock::pendingCalls() const {
    const std::lock_guard lock(mutex_);
    return calls_.size();
}

} // namespace tonemoor
