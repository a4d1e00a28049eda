/*
 * Reduces a set of taps to one timing offset and takes that offset off played beats. make filters
 * the taps twice, first by plain limits and then by distance from their median, and measures
 * offset and variability on what remains. fromJSON restores a stored result after checking it
 * again, and adjustedBeat applies it for the route it was recorded on.
 */
#include "core/engine/assessment/TimingCalibration.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tonemoor {

namespace {

// A floor for the window: very even taps have a deviation near zero, and would otherwise reject a
// tap that is only slightly off.
constexpr double minimumAcceptanceWindowSeconds = 0.1;

// The middle value, or the mean of the two middle values; the list must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    // For four values this is 2, so the mean is taken of positions 1 and 2.
    const std::size_t middle = values.size() / 2;
    if (values.size() % 2 == 1)
        return values[middle];
    return (values[middle - 1] + values[middle]) / 2;
}

// Offsets 0.02, 0.03 and 0.10 around 0.03 deviate by 0.01, 0 and 0.07, which gives 0.01: one stray
// value hardly moves it.
double medianAbsoluteDeviation(const std::vector<double>& values, double centre) {
    std::vector<double> deviations;
    deviations.reserve(values.size());
    for (const double value : values)
        deviations.push_back(std::fabs(value - centre));
    return median(std::move(deviations));
}

} // namespace

std::optional<TimingCalibration> TimingCalibration::make(std::string audioRouteID,
                                                         const std::vector<CalibrationTap>& taps,
                                                         Instant recordedAt) {
    if (audioRouteID.empty())
        return std::nullopt;
    std::vector<double> offsets;
    for (const auto& tap : taps) {
        const bool usable = std::isfinite(tap.expectedSeconds) && std::isfinite(tap.observedSeconds) &&
                            tap.expectedSeconds >= 0 && tap.observedSeconds >= 0 &&
                            std::fabs(tap.observedSeconds - tap.expectedSeconds) <= maximumTapOffsetSeconds;
        if (usable)
            offsets.push_back(tap.observedSeconds - tap.expectedSeconds);
    }
    if (offsets.size() < minimumKeptTaps)
        return std::nullopt;

    const double centre = median(offsets);
    // A deviation of 0.05 gives a window of 0.15 seconds; one of 0.02 would give 0.06, so the
    // floor of 0.1 applies.
    const double window =
        std::max(3 * medianAbsoluteDeviation(offsets, centre), minimumAcceptanceWindowSeconds);
    std::vector<double> accepted;
    std::copy_if(offsets.begin(), offsets.end(), std::back_inserter(accepted),
                 [&](double offset) { return std::fabs(offset - centre) <= window; });
    const auto count = static_cast<std::int64_t>(accepted.size());
    if (count < minimumAcceptedTaps)
        return std::nullopt;

    // Computed afresh from the accepted taps, so rejected ones affect neither the offset nor the
    // variability.
    const double combined = median(accepted);
    return TimingCalibration(std::move(audioRouteID), combined, medianAbsoluteDeviation(accepted, combined),
                             count, recordedAt);
}

std::optional<TimingCalibration> TimingCalibration::fromJSON(std::string_view json) {
    const nlohmann::json document = parseJson(json);
    const JsonValue root(document, "");
    TimingCalibration calibration(
        root.required<std::string>("audioRouteID"), root.required<double>("combinedOffsetSeconds"),
        root.required<double>("tapVariabilitySeconds"), root.required<std::int64_t>("sampleCount"),
        root.required<Instant>("recordedAt"));
    // Stored values did not come through make, so its conditions on route and tap count are tested
    // here, along with finiteness.
    const bool plausible = !calibration.audioRouteID_.empty() &&
                           calibration.sampleCount_ >= minimumAcceptedTaps &&
                           std::isfinite(calibration.combinedOffsetSeconds_) &&
                           std::isfinite(calibration.tapVariabilitySeconds_) &&
                           std::isfinite(calibration.recordedAt_.secondsSinceReference);
    if (!plausible)
        return std::nullopt;
    return calibration;
}

std::string TimingCalibration::toJSON() const {
    JsonNode node = JsonNode::object();
    // The keys must stay the same as those fromJSON asks for.
    node.set("audioRouteID", audioRouteID_)
        .set("combinedOffsetSeconds", combinedOffsetSeconds_)
        .set("tapVariabilitySeconds", tapVariabilitySeconds_)
        .set("sampleCount", sampleCount_)
        .set("recordedAt", recordedAt_);
    return serializeJson(node);
}

std::optional<double> TimingCalibration::adjustedBeat(const TempoTimeline& timeline, std::string_view routeID,
                                                      double beat, double speed) const {
    if (routeID != audioRouteID_ || !std::isfinite(speed) || !(speed > 0))
        return std::nullopt;
    // Before beat zero the first tempo runs on, as over the count-in: a key struck early for the
    // first note stays early once the offset is taken off.
    const auto seconds = timeline.secondsRunningOn(beat);
    if (!seconds)
        return std::nullopt;
    // Dividing by speed turns timeline seconds into seconds as heard, where the offset was
    // measured; multiplying turns them back. At 4 timeline seconds, speed 0.5 and offset 0.1, this
    // is 0.5 × (8 − 0.1), or 3.95.
    return timeline.beatRunningOn(speed * (*seconds / speed - combinedOffsetSeconds_));
}

} // namespace tonemoor
