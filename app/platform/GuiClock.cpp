/*
 * Keeps delayed calls in a mutex-guarded queue and drives them with one single-shot timer set for
 * the earliest. Scheduling adds to the queue and re-arms the timer; its timeout runs what is due
 * and arms it again for the rest. The timer is touched only on the clock's own thread, while the
 * queue may be used from others.
 */
#include "app/platform/GuiClock.h"

#include "app/platform/Tasks.h"
#include "core/base/SystemClock.h"

#include <QThread>

namespace tonemoor {

GuiClock::GuiClock(QObject* parent) : QObject(parent) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { runDueCalls(); });
}

HostTime GuiClock::hostTime() const {
    return SystemClock::currentHostTime();
}

Instant GuiClock::now() const {
    return Instant::now();
}

Clock::CallID GuiClock::callAfter(std::chrono::nanoseconds delay, std::function<void()> call) {
    CallID id = 0;
    {
        const std::lock_guard lock(mutex_);
        id = calls_.add(hostTimeAfter(hostTime(), delay), std::move(call));
    }
    // A QTimer may only be started from its own thread, so other threads post the arming there.
    if (QThread::currentThread() == thread())
        arm();
    else
        Tasks::post(this, [this] { arm(); });
    return id;
}

// The timer is left as set: if it fires for a cancelled call, runDueCalls finds nothing due and
// re-arms or stops it.
bool GuiClock::cancel(CallID id) {
    const std::lock_guard lock(mutex_);
    return calls_.cancel(id);
}

void GuiClock::runDueCalls() {
    for (;;) {
        std::optional<std::function<void()>> call;
        {
            // The lock covers only the taking, not the call, since a call may itself use callAfter
            // or cancel, which lock the same non-recursive mutex.
            const std::lock_guard lock(mutex_);
            call = calls_.takeDue(hostTime());
        }
        if (!call)
            break;
        (*call)();
    }
    arm();
}

void GuiClock::arm() {
    std::optional<HostTime> due;
    {
        const std::lock_guard lock(mutex_);
        due = calls_.nextDue();
    }
    if (!due) {
        timer_.stop();
        return;
    }
    const HostTime now = hostTime();
    // Whole milliseconds, rounded up, so no call runs before it is due.
    const auto wait = *due > now ? static_cast<int>(std::min<HostTime>((*due - now + 999'999) / 1'000'000,
                                                                       std::numeric_limits<int>::max()))
                                 : 0;
    timer_.start(wait);
}

} // namespace tonemoor
