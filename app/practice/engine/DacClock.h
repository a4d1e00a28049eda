#pragma once

// The real output's clock: maps frames written to the host time at which they reach the
// listener, from a measurement taken each period (the host time at which the next frame
// written will be heard, as the stream reports it).

#include "core/base/Clock.h"

#include <cstdint>

namespace tonemoor {

class DacClock {
public:
    // `primingFrames`: how many frames fill the stream's buffer. Measurements taken before
    // that many have been written do not count towards a steady clock.
    DacClock(double rate, std::int64_t primingFrames);

    // The host time at which `frame` is heard, given this period's measurement of it.
    HostTime hostTimeOf(std::int64_t frame, double measured);
    // The stream started afresh: measure it anew.
    void reset();
    // Whether the measurements agree on the mapping well enough to play by it.
    bool steady() const;

private:
    double rate_;
    std::int64_t primingFrames_;
    bool anchored_ = false;
    std::int64_t anchorFrame_ = 0;
    double anchorHost_ = 0;
    std::int64_t measurements_ = 0;
    int agreeing_ = 0;
};

} // namespace tonemoor
