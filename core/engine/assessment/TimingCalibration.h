#pragma once

// The measured delay between a scheduled click and the learner's answering tap on one
// audio output route, reduced from a run of taps to one robust offset.

#include "core/base/Instant.h"
#include "core/engine/time/TempoTimeline.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tonemoor {

struct CalibrationTap {
    double expectedSeconds = 0; // when the click was scheduled
    double observedSeconds = 0; // when the tap arrived, on the same clock

    bool operator==(const CalibrationTap&) const = default;
};

class TimingCalibration {
public:
    static constexpr double maximumTapOffsetSeconds = 1.5;
    static constexpr std::size_t minimumKeptTaps = 8;
    static constexpr std::int64_t minimumAcceptedTaps = 6;

    // Taps more than 1.5 s off or with a negative or non-finite time are dropped; outliers
    // beyond three median absolute deviations (at least 0.1 s) from the median are
    // rejected. No value for an empty route, fewer than 8 usable taps or fewer than 6
    // accepted ones.
    static std::optional<TimingCalibration> make(std::string audioRouteID,
                                                 const std::vector<CalibrationTap>& taps, Instant recordedAt);

    // Reads the stored form. Throws DecodingError when the text is not JSON or a key is
    // missing or of the wrong type. The text lives in user-editable settings, so values
    // no measurement could give (an empty route, fewer than 6 taps, a non-finite number)
    // give no value rather than a calibration.
    static std::optional<TimingCalibration> fromJSON(std::string_view json);
    std::string toJSON() const;

    // The beat at which a press written at `beat` was really played at `speed`, once
    // this calibration's offset is taken off; before beat zero the first tempo runs. No value
    // for another route, a speed that is not finite and positive, or a beat or time the
    // timeline cannot convert.
    std::optional<double> adjustedBeat(const TempoTimeline& timeline, std::string_view routeID, double beat,
                                       double speed) const;

    const std::string& audioRouteID() const { return audioRouteID_; }
    double combinedOffsetSeconds() const { return combinedOffsetSeconds_; } // positive: taps arrive late
    double tapVariabilitySeconds() const { return tapVariabilitySeconds_; }
    std::int64_t sampleCount() const { return sampleCount_; }
    Instant recordedAt() const { return recordedAt_; }

    bool operator==(const TimingCalibration&) const = default;

private:
    TimingCalibration(std::string audioRouteID, double combinedOffsetSeconds, double tapVariabilitySeconds,
                      std::int64_t sampleCount, Instant recordedAt)
        : audioRouteID_(std::move(audioRouteID)), combinedOffsetSeconds_(combinedOffsetSeconds),
          tapVariabilitySeconds_(tapVariabilitySeconds), sampleCount_(sampleCount), recordedAt_(recordedAt) {}

    std::string audioRouteID_;
    double combinedOffsetSeconds_;
    double tapVariabilitySeconds_;
    std::int64_t sampleCount_;
    Instant recordedAt_;
};

} // namespace tonemoor
