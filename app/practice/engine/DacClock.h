#pragma once

// The real output's clock: maps frames written to the host time at which they reach the
// listener, from a measurement taken each period (the host time at which the next frame
// written will be heard, as the stream reports it).
//
// On a busy machine a sound server's reports wander: they creep several milliseconds away
// over seconds and snap back, and they jump after the writer was late, while what the
// listener hears stays put until the stream runs dry. So once the measurements agree, the
// mapping follows them no faster than a sound card's clock drifts from the host's; a gap the
// writer sees starts it afresh, and only a shift that the measurements hold steadily for
// seconds (a route change) moves it whole.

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
    // The listener got a gap (the stream ran dry or was started afresh): measure it anew.
    void reset();
    // Whether the measurements agree on the mapping well enough to play by it.
    bool steady() const { return steady_; }

private:
    static constexpr std::size_t keptMeasurements = 10;

    struct Measurement {
        std::int64_t frame = 0;
        double host = 0;
    };

    void anchor(std::int64_t frame, double host);
    double settle(std::int64_t frame, double measured, double expected);
    double follow(std::int64_t frame, double measured, double expected);

    double rate_;
    std::int64_t primingFrames_;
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
    // Measurements in a row off the mapping on one side, and how far.
    std::int64_t offSince_ = 0;
    double offMin_ = 0;
    double offMax_ = 0;
    double offSum_ = 0;
    std::int64_t offCount_ = 0;
};

} // namespace tonemoor
