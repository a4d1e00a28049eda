#include "app/practice/engine/DacClock.h"

#include <algorithm>
#include <cmath>

namespace tonemoor {

namespace {

// A sound server may take most of a second to really start a stream, while it already
// reports a delay as if it played. The clock is steady once the buffer is full and this many
// periods in a row agree on it within a millisecond.
constexpr int settlingPeriods = 8;
constexpr double settledErrorNs = 1e6;

} // namespace

DacClock::DacClock(double rate, std::int64_t primingFrames) : rate_(rate), primingFrames_(primingFrames) {}

// Keeps the mapping from frames written to host time steady: each period's measurement
// nudges it, and only a jump (an underrun, a route change) replaces it.
HostTime DacClock::hostTimeOf(std::int64_t frame, double measured) {
    const double expected = anchorHost_ + static_cast<double>(frame - anchorFrame_) * 1e9 / rate_;
    const double error = measured - expected;
    if (!anchored_ || std::fabs(error) > 4e6) {
        anchored_ = true;
        anchorFrame_ = frame;
        anchorHost_ = measured;
        measurements_ = 1;
        agreeing_ = 0;
        return static_cast<HostTime>(std::llround(measured));
    }
    agreeing_ = frame >= primingFrames_ && std::fabs(error) < settledErrorNs ? agreeing_ + 1 : 0;
    // The mean of the first measurements, then a slow average that follows drift.
    ++measurements_;
    const double correction = error / static_cast<double>(std::min<std::int64_t>(measurements_, 64));
    anchorHost_ += correction;
    return static_cast<HostTime>(std::llround(expected + correction));
}

void DacClock::reset() {
    anchored_ = false;
}

bool DacClock::steady() const {
    return agreeing_ >= settlingPeriods;
}

} // namespace tonemoor
