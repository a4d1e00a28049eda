#include "app/practice/engine/DacClock.h"

#include <algorithm>
#include <cmath>

namespace tonemoor {

namespace {

// A measurement this far off the mapping is a jump, not drift or jitter.
constexpr double jumpNs = 4e6;
// A sound server may take most of a second to really start a stream, while it already
// reports a delay as if it played: its reports move meanwhile. The clock is steady once this
// many of the latest measurements taken with the buffer full agree within a millisecond; a
// lone report off the others does not hold it back.
constexpr std::size_t agreeingMeasurements = 8;
constexpr double agreementNs = 1e6;
// Once steady, the mapping moves no faster than a sound card's clock can drift from the
// host's: they keep well within 0.05 % of each other.
constexpr double driftPerSecond = 5e-4;
constexpr double followGain = 1.0 / 64;
// A shift the measurements hold this long, within a millisecond, is heard (a route change);
// a busy sound server's reports do not stay off in one place for that long.
constexpr double heldShiftSeconds = 1.5;

} // namespace

DacClock::DacClock(double rate, std::int64_t primingFrames) : rate_(rate), primingFrames_(primingFrames) {}

HostTime DacClock::hostTimeOf(std::int64_t frame, double measured) {
    if (!anchored_)
        startFrame_ = frame;
    const double expected = anchorHost_ + static_cast<double>(frame - anchorFrame_) * 1e9 / rate_;
    const double host = steady_ ? follow(frame, measured, expected) : settle(frame, measured, expected);
    lastFrame_ = frame;
    return static_cast<HostTime>(std::llround(host));
}

void DacClock::reset() {
    anchored_ = false;
    steady_ = false;
    measurements_ = 0;
    recentCount_ = 0;
    offCount_ = 0;
}

void DacClock::anchor(std::int64_t frame, double host) {
    anchored_ = true;
    anchorFrame_ = frame;
    anchorHost_ = host;
}

double DacClock::settle(std::int64_t frame, double measured, double expected) {
    if (frame - startFrame_ >= primingFrames_) {
        if (recentCount_ == recent_.size()) {
            std::move(recent_.begin() + 1, recent_.end(), recent_.begin());
            --recentCount_;
        }
        recent_[recentCount_++] = {frame, measured};
        // Each as the host time of this frame; the closest run of agreeing ones anchors.
        std::array<double, keptMeasurements> hosts{};
        for (std::size_t i = 0; i < recentCount_; ++i)
            hosts[i] = recent_[i].host + static_cast<double>(frame - recent_[i].frame) * 1e9 / rate_;
        std::sort(hosts.begin(), hosts.begin() + static_cast<std::ptrdiff_t>(recentCount_));
        std::size_t closest = recentCount_;
        for (std::size_t i = 0; i + agreeingMeasurements <= recentCount_; ++i) {
            const double spread = hosts[i + agreeingMeasurements - 1] - hosts[i];
            if (spread <= agreementNs &&
                (closest == recentCount_ ||
                 spread < hosts[closest + agreeingMeasurements - 1] - hosts[closest]))
                closest = i;
        }
        if (closest < recentCount_) {
            double sum = 0;
            for (std::size_t i = closest; i < closest + agreeingMeasurements; ++i)
                sum += hosts[i];
            anchor(frame, sum / static_cast<double>(agreeingMeasurements));
            steady_ = true;
            return anchorHost_;
        }
    }
    const double error = measured - expected;
    if (!anchored_ || std::fabs(error) > jumpNs) {
        anchor(frame, measured);
        measurements_ = 1;
        return measured;
    }
    // The mean of the measurements since the last jump.
    ++measurements_;
    const double correction = error / static_cast<double>(std::min<std::int64_t>(measurements_, 64));
    anchorHost_ += correction;
    return expected + correction;
}

double DacClock::follow(std::int64_t frame, double measured, double expected) {
    const double error = measured - expected;
    if (std::fabs(error) <= jumpNs) {
        offCount_ = 0;
        const double limit = driftPerSecond * static_cast<double>(frame - lastFrame_) * 1e9 / rate_;
        const double correction = std::clamp(error * followGain, -limit, limit);
        anchorHost_ += correction;
        return expected + correction;
    }
    const bool holds = offCount_ > 0 && (error > 0) == (offSum_ > 0) &&
                       std::max(offMax_, error) - std::min(offMin_, error) <= agreementNs;
    if (!holds) {
        offSince_ = frame;
        offMin_ = offMax_ = error;
        offSum_ = 0;
        offCount_ = 0;
    }
    offMin_ = std::min(offMin_, error);
    offMax_ = std::max(offMax_, error);
    offSum_ += error;
    ++offCount_;
    if (static_cast<double>(frame - offSince_) < heldShiftSeconds * rate_)
        return expected;
    anchor(frame, expected + offSum_ / static_cast<double>(offCount_));
    offCount_ = 0;
    return anchorHost_;
}

} // namespace tonemoor
