#pragma once

// The real output's clock: maps frames written to the host time at which they reach the
// listener, from a measurement taken each period (the host time at which the next frame
// written will be heard, as the stream reports it).
//
// On a busy machine a sound server's reports wander: they creep several milliseconds late
// over seconds and snap back, and they jump after the writer was late, while what the
// listener hears stays put until the stream runs dry. So once the measurements agree, the
// mapping follows the earliest of them, no faster than a sound card's clock drifts from the
// host's; a gap the writer sees starts it afresh, and only a shift that the measurements hold
// for seconds beyond where they wandered before (a route change) moves it whole.

#include "core/base/Clock.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tonemoor {

class DacClock {
public:
    // `primingFrames`: how many frames fill the stream's buffer. Measurements taken before
    // that many have been written since a start do not count towards a steady clock.
    DacClock(double rate, std::int64_t primingFrames);

    // The host time at which `frame` is heard, given this period's measurement of it.
    HostTime hostTimeOf(std::int64_t frame, double measured);
    // The listener got a gap (the stream ran dry or was started afresh) or the stream now
    // plays through another output: measure it anew.
    void reset();
    // Whether the measurements agree on the mapping well enough to play by it.
    bool steady() const { return steady_; }

private:
    static constexpr std::size_t keptMeasurements = 10;
    static constexpr std::size_t keptSlots = 200;

    struct Measurement {
        std::int64_t frame = 0;
        double host = 0;
    };
    // The measurements of a stretch of the stream, as offsets from the frames' nominal times.
    struct Slot {
        std::int64_t firstFrame = 0;
        double earliest = 0;
        double latest = 0;
    };
    struct Range {
        double low = 0;
        double high = 0;
    };

    void anchor(std::int64_t frame, double host);
    double settle(std::int64_t frame, double measured, double expected);
    double follow(std::int64_t frame, double measured, double expected);
    double nominal(std::int64_t frame) const;
    void remember(std::int64_t frame, double offset);
    // Where the measurements remembered for frames [fromFrame, toFrame) lay, passing over a
    // stray few.
    Range wandered(std::int64_t fromFrame, std::int64_t toFrame) const;
    void forgetBefore(std::int64_t frame);

    double rate_;
    std::int64_t primingFrames_;
    std::int64_t slotFrames_;
    bool anchored_ = false;
    bool steady_ = false;
    std::int64_t startFrame_ = 0;
    std::int64_t anchorFrame_ = 0;
    double anchorHost_ = 0;
    std::int64_t lastFrame_ = 0;
    std::int64_t measurements_ = 0;
    // The latest measurements taken with the buffer full, oldest first.
    std::array<Measurement, keptMeasurements> recent_{};
    std::size_t recentCount_ = 0;
    // Since the clock was steady, the last seconds of measurements, oldest first from `slotHead_`.
    std::array<Slot, keptSlots> slots_{};
    std::size_t slotHead_ = 0;
    std::size_t slotCount_ = 0;
    // Measurements in a row off the mapping on one side, beyond where they wandered before.
    std::int64_t offSince_ = 0;
    std::int64_t offCount_ = 0;
    bool offLater_ = false;
    Range off_;
    Range before_;
};

} // namespace tonemoor
