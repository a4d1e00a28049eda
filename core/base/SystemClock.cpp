/*
 * Reads the monotonic clock in nanoseconds and runs delayed calls on a timer thread. Callers and
 * the thread share the call list and stop flag under one mutex, and the condition variable tells
 * the thread that either has changed.
 */
#include "core/base/SystemClock.h"

#include <algorithm>
#include <time.h>

namespace tonemoor {

HostTime SystemClock::currentHostTime() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const HostTime time =
        static_cast<HostTime>(now.tv_sec) * 1'000'000'000u + static_cast<HostTime>(now.tv_nsec);
    // Zero is never returned as a time.
    return time == 0 ? 1 : time;
}

SystemClock::~SystemClock() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        calls_.clear();
    }
    changed_.notify_all();
    // Waits for a call already in progress to return.
    if (timer_.joinable())
        timer_.join();
}

Clock::CallID SystemClock::callAfter(std::chrono::nanoseconds delay, std::function<void()> call) {
    CallID id = 0;
    {
        const std::lock_guard lock(mutex_);
        id = calls_.add(hostTimeAfter(currentHostTime(), delay), std::move(call));
        // Tested under the lock, so two simultaneous first calls cannot start two threads.
        if (!timer_.joinable())
            timer_ = std::thread([this] { runTimer(); });
    }
    // The new call may be due before the one the timer is sleeping towards.
    changed_.notify_all();
    return id;
}

bool SystemClock::cancel(CallID id) {
    const std::lock_guard lock(mutex_);
    return calls_.cancel(id);
}

// Each wake-up reads the clock and the list afresh, so early or spurious wake-ups do no harm. A
// call due in 150 minutes is reached by waits of 60, 60 and 30 minutes.
void SystemClock::runTimer() {
    // Long waits are cut into slices so the wait's own deadline arithmetic cannot overflow.
    constexpr HostTime longestWait = 3'600'000'000'000;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        const HostTime now = currentHostTime();
        if (auto call = calls_.takeDue(now)) {
            // Released so that the call may itself schedule or cancel calls.
            lock.unlock();
            (*call)();
            lock.lock();
        } else if (const auto due = calls_.nextDue()) {
            // steady_clock is CLOCK_MONOTONIC on Linux, the clock host time is read from.
            changed_.wait_for(lock, std::chrono::nanoseconds(std::min(*due - now, longestWait)));
        } else {
            changed_.wait(lock);
        }
    }
}

} // namespace tonemoor
