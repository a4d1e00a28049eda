#pragma once

#include "core/base/Clock.h"

#include <QObject>
#include <QTimer>

#include <mutex>

namespace tonemoor {

// The real clocks for the application's services: host time from the monotonic clock, and
// delayed calls that run on the thread the clock was made on (the GUI thread), in due order.
// Calls may be scheduled and cancelled from any thread; calls still waiting when the clock is
// destroyed never run.
class GuiClock final : public QObject, public Clock {
public:
    explicit GuiClock(QObject* parent = nullptr);

    HostTime hostTime() const override;
    Instant now() const override;
    CallID callAfter(std::chrono::nanoseconds delay, std::function<void()> call) override;
    bool cancel(CallID id) override;

private:
    void runDueCalls();
    void arm();

    std::mutex mutex_;
    ScheduledCalls calls_;
    QTimer timer_;
};

} // namespace tonemoor
