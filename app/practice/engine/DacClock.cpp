#include "app/practice/engine/DacClock.h"

#include <algorithm>
#include <cmath>
#include <functional>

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
// A shift that jumps beyond where the measurements wandered before and holds this long
// beyond it, within as wide a spread, is heard (a route change); a busy sound server's reports
// creep rather than jump, and come back within their own excursions sooner.
constexpr double heldShiftSeconds = 1.5;
// What the measurements did is remembered in slots of at least this length (one a period at
// the periods the output asks for), for two seconds: longer than a busy server's reports take
// to creep away and snap back.
constexpr double slotSeconds = 0.01;
// Where the measurements lay passes over this many lone reports as far off as any.
constexpr std::size_t strayMeasurements = 2;

} // namespace

DacClock::DacClock(double rate, std::int64_t primingFrames)
    : rate_(rate), primingFrames_(primingFrames),
      slotFrames_(std::max<std::int64_t>(1, std::llround(rate * slotSeconds))) {}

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
    slotCount_ = 0;
    offCount_ = 0;
}

void DacClock::anchor(std::int64_t frame, double host) {
    anchored_ = true;
    anchorFrame_ = frame;
    anchorHost_ = host;
}

double DacClock::nominal(std::int64_t frame) const {
    return static_cast<double>(frame) * 1e9 / rate_;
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
    const double offset = measured - nominal(frame);
    const double mapping = expected - nominal(frame);
    const double error = measured - expected;
    double host = expected;
    if (std::fabs(error) <= jumpNs) {
        offCount_ = 0;
        // A busy server's reports creep late and snap back to when the stream is heard: one
        // later than the earliest of the last seconds by more than agreeing ones differ is
        // still creeping.
        double toward = error;
        if (slotCount_ > 0)
            toward = std::min(error, wandered(0, frame).low + agreementNs - mapping);
        const double limit = driftPerSecond * static_cast<double>(frame - lastFrame_) * 1e9 / rate_;
        const double correction = std::clamp(toward * followGain, -limit, limit);
        anchorHost_ += correction;
        host = expected + correction;
    } else {
        const bool later = error > 0;
        bool holds = offCount_ > 0 && later == offLater_;
        if (holds) {
            const Range widened{std::min(off_.low, offset), std::max(off_.high, offset)};
            holds = (later ? offset > before_.high : offset < before_.low) &&
                    widened.high - widened.low <= before_.high - before_.low + agreementNs;
            if (holds)
                off_ = widened;
        }
        if (!holds) {
            before_ = slotCount_ > 0 ? wandered(0, frame) : Range{mapping, mapping};
            offSince_ = frame;
            offLater_ = later;
            off_ = {offset, offset};
            // A shift starts with a jump beyond where they wandered; reports that creep past it
            // start none.
            offCount_ = (later ? offset > before_.high + jumpNs : offset < before_.low - jumpNs) ? 1 : 0;
        } else {
            ++offCount_;
        }
        if (offCount_ > 0 && static_cast<double>(frame - offSince_) >= heldShiftSeconds * rate_) {
            // The mapping keeps its place among the measurements, which now lie elsewhere.
            remember(frame, offset);
            const Range shifted = wandered(offSince_, frame + 1);
            anchor(frame, expected + shifted.low - before_.low);
            forgetBefore(offSince_);
            offCount_ = 0;
            return anchorHost_;
        }
    }
    remember(frame, offset);
    return host;
}

void DacClock::remember(std::int64_t frame, double offset) {
    if (slotCount_ > 0) {
        auto& last = slots_[(slotHead_ + slotCount_ - 1) % keptSlots];
        if (frame - last.firstFrame < slotFrames_) {
            last.earliest = std::min(last.earliest, offset);
            last.latest = std::max(last.latest, offset);
            return;
        }
    }
    if (slotCount_ == keptSlots) {
        slotHead_ = (slotHead_ + 1) % keptSlots;
        --slotCount_;
    }
    slots_[(slotHead_ + slotCount_++) % keptSlots] = {frame, offset, offset};
}

DacClock::Range DacClock::wandered(std::int64_t fromFrame, std::int64_t toFrame) const {
    std::array<double, keptSlots> earliest{};
    std::array<double, keptSlots> latest{};
    std::size_t count = 0;
    for (std::size_t i = 0; i < slotCount_; ++i) {
        const auto& slot = slots_[(slotHead_ + i) % keptSlots];
        if (slot.firstFrame < fromFrame || slot.firstFrame >= toFrame)
            continue;
        earliest[count] = slot.earliest;
        latest[count] = slot.latest;
        ++count;
    }
    if (count == 0)
        return {};
    const auto stray = static_cast<std::ptrdiff_t>(std::min(strayMeasurements, count - 1));
    const auto end = static_cast<std::ptrdiff_t>(count);
    std::nth_element(earliest.begin(), earliest.begin() + stray, earliest.begin() + end);
    std::nth_element(latest.begin(), latest.begin() + stray, latest.begin() + end, std::greater<>());
    return {earliest[static_cast<std::size_t>(stray)], latest[static_cast<std::size_t>(stray)]};
}

void DacClock::forgetBefore(std::int64_t frame) {
    while (slotCount_ > 0 && slots_[slotHead_].firstFrame < frame) {
        slotHead_ = (slotHead_ + 1) % keptSlots;
        --slotCount_;
    }
}

} // namespace tonemoor
