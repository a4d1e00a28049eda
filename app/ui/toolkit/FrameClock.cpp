#include "app/ui/toolkit/FrameClock.h"

#include <algorithm>

namespace tonemoor {

FrameClock::FrameClock(Clock& clock, QObject* parent) : QObject(parent), clock_(clock) {}

FrameClock::~FrameClock() {
    stop();
}

void FrameClock::setInterval(std::chrono::nanoseconds interval) {
    // A zero or negative interval would schedule frames without end.
    interval_ = std::max(interval, std::chrono::nanoseconds(1'000'000));
}

void FrameClock::start() {
    if (call_)
        return;
    schedule(hostTimeAfter(clock_.hostTime(), interval_));
}

void FrameClock::stop() {
    if (!call_)
        return;
    clock_.cancel(*call_);
    call_.reset();
}

void FrameClock::schedule(HostTime deadline) {
    const HostTime now = clock_.hostTime();
    const auto delay = std::chrono::nanoseconds(deadline > now ? deadline - now : 0);
    call_ = clock_.callAfter(delay, [this, deadline] { fire(deadline); });
}

void FrameClock::fire(HostTime deadline) {
    call_.reset();
    // The next deadline follows this one; deadlines already past are skipped, not caught up.
    const HostTime now = clock_.hostTime();
    const auto step = static_cast<HostTime>(interval_.count());
    HostTime next = deadline + step;
    if (next <= now)
        next += ((now - next) / step + 1) * step;
    schedule(next);
    emit frame(deadline);
}

} // namespace tonemoor
