#pragma once

// The beat of moving pictures. Frames are scheduled from deadlines (the first one interval
// after start, each next one an interval after the last), never from when the previous frame
// happened to run, so a slow frame does not push every later one back, and a frame missed
// altogether is skipped rather than run late in a burst. The clock runs only while started:
// stop it whenever nothing moves. Time comes from an injected Clock, so tests drive frames with
// a ManualClock; the application passes its GUI clock.

#include "core/base/Clock.h"

#include <QObject>

#include <chrono>
#include <optional>

namespace tonemoor {

class FrameClock final : public QObject {
    Q_OBJECT

public:
    // Sixty frames a second, and four under reduced motion.
    static constexpr std::chrono::nanoseconds motionInterval{16'666'667};
    static constexpr std::chrono::nanoseconds reducedMotionInterval{250'000'000};

    // The clock must outlive this object; its calls must run on this object's thread.
    explicit FrameClock(Clock& clock, QObject* parent = nullptr);
    ~FrameClock() override;

    std::chrono::nanoseconds interval() const { return interval_; }
    // Takes effect from the next frame. A running clock keeps its current deadline.
    void setInterval(std::chrono::nanoseconds interval);

    bool isRunning() const { return call_.has_value(); }
    // Starting a running clock, or stopping a stopped one, changes nothing.
    void start();
    void stop();
    void setRunning(bool running) { running ? start() : stop(); }

signals:
    // One frame; `deadline` is the host time the frame was due. A handler may stop the clock.
    void frame(HostTime deadline);

private:
    void schedule(HostTime deadline);
    void fire(HostTime deadline);

    Clock& clock_;
    std::chrono::nanoseconds interval_ = motionInterval;
    std::optional<Clock::CallID> call_;
};

} // namespace tonemoor
