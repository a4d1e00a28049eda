/*
 * Places beats in bars by turning a meter map into segments, each storing the index of its first
 * bar and its bar length. A lookup then finds one segment and divides once, however many bars came
 * before. The checks made while building are what lookups lean on: segments start at beat 0,
 * ascend strictly and begin on bar lines. The text form builds a timeline from the map on each
 * call and falls back to 4/4 when that fails.
 */
#include "core/engine/time/MeterTimeline.h"

#include "core/base/NumberText.h"
#include "core/engine/time/SegmentSearch.h"

#include <cmath>

namespace tonemoor {

namespace {

constexpr double barTolerance = 1e-8;
// 2^63: the first double above the signed 64-bit range.
constexpr double int64Limit = 9223372036854775808.0;

bool isSupportedMeter(std::int64_t numerator, std::int64_t denominator) {
    const bool knownDenominator =
        denominator == 1 || denominator == 2 || denominator == 4 || denominator == 8 || denominator == 16;
    return numerator >= 1 && numerator <= 32 && knownDenominator;
}

// A whole number of bars as an integer, or no value when it lies outside the 64-bit range.
std::optional<std::int64_t> wholeBars(double bars) {
    // The upper bound is strict because 2^63 itself does not fit, and the cast would be undefined.
    // NaN fails the comparison too.
    if (!(bars >= -int64Limit && bars < int64Limit))
        return std::nullopt;
    return static_cast<std::int64_t>(bars);
}

} // namespace

std::optional<MeterTimeline> MeterTimeline::make(const std::vector<MeterChange>& meterMap) {
    if (meterMap.empty() || meterMap.front().startBeat != 0)
        return std::nullopt;
    std::vector<Segment> segments;
    segments.reserve(meterMap.size());
    for (const auto& change : meterMap) {
        if (!std::isfinite(change.startBeat) || change.startBeat < 0 ||
            !isSupportedMeter(change.numerator, change.denominator))
            return std::nullopt;
        std::int64_t startBarIndex = 0;
        if (!segments.empty()) {
            const Segment& previous = segments.back();
            if (!(change.startBeat > previous.startBeat))
                return std::nullopt;
            // A change at beat 8 after 4/4 from beat 0 gives 8 / 4 = 2 bars, so the new segment
            // starts at bar index 2, the third bar.
            const double bars = (change.startBeat - previous.startBeat) / previous.beatsPerBar;
            const double rounded = std::round(bars);
            const auto n = wholeBars(rounded);
            if (!n || *n < 1 || std::fabs(bars - rounded) > barTolerance)
                return std::nullopt;
            if (__builtin_add_overflow(previous.startBarIndex, *n, &startBarIndex))
                return std::nullopt;
        }
        // Beats are quarter notes: 6/8 gives 6 × 4 / 8 = 3.
        const double beatsPerBar =
            static_cast<double>(change.numerator) * 4 / static_cast<double>(change.denominator);
        segments.push_back(
            {change.startBeat, startBarIndex, beatsPerBar, change.numerator, change.denominator});
    }
    return MeterTimeline(std::move(segments));
}

std::optional<MeterPosition> MeterTimeline::position(double beat) const {
    if (!std::isfinite(beat) || beat < 0)
        return std::nullopt;
    const Segment& s = segments_[lastSegmentAtOrBefore(segments_, &Segment::startBeat, beat)];
    // With 3/4 starting at beat 8 and bar index 2, beat 12.5 gives floor(4.5 / 3) = 1: bar number
    // 4, starting at beat 11, 1.5 beats in.
    const double bars = std::floor((beat - s.startBeat) / s.beatsPerBar);
    const auto wholeBarCount = wholeBars(bars);
    std::int64_t barIndex = 0;
    std::int64_t barNumber = 0;
    if (!wholeBarCount || __builtin_add_overflow(s.startBarIndex, *wholeBarCount, &barIndex) ||
        __builtin_add_overflow(barIndex, std::int64_t{1}, &barNumber))
        return std::nullopt;
    const double barStartBeat = s.startBeat + s.beatsPerBar * bars;
    return MeterPosition{barNumber, barStartBeat, beat - barStartBeat, s.numerator, s.denominator};
}

std::string MeterTimeline::placeText(const std::vector<MeterChange>& meterMap, double beat,
                                     std::int64_t firstBar) {
    // Ticks over a file's resolution land a rounding error or a humanised tick off the grid.
    constexpr double gridTolerance = 0.1; // of a sixteenth, 3 ticks at 480 a beat
    // Snapping comes before the bar lookup so it can cross a bar line: in 4/4, beat 3.98 is 15.92
    // sixteenths, becomes beat 4 and reads as bar 2, beat 1.
    const double sixteenths = beat * 4;
    if (std::isfinite(sixteenths) && std::abs(sixteenths - std::round(sixteenths)) < gridTolerance)
        beat = std::round(sixteenths) / 4;
    static const MeterTimeline fourFour = *make(std::vector<MeterChange>{{0, 4, 4}});
    const std::optional<MeterTimeline> timeline = make(meterMap);
    const MeterPosition place =
        (timeline ? *timeline : fourFour).position(beat).value_or(MeterPosition{1, 0, 0, 4, 4});
    // 1.5 beats into the bar reads as beat 2.5. The 1e-9 keeps a value rounded just under a
    // sixteenth from dropping to the one below.
    const double inBar = std::floor(place.beatInBar * 4 + 1e-9) / 4 + 1;
    const std::string beatText =
        inBar == std::floor(inBar) ? integerText(static_cast<std::int64_t>(inBar)) : doubleDescription(inBar);
    std::int64_t bar = place.barNumber;
    // Bar 2 of a passage with firstBar 17 becomes 18. On overflow the builtin has already stored a
    // wrapped value in bar, so it is set back.
    if (firstBar > 1 && __builtin_add_overflow(bar, firstBar - 1, &bar))
        bar = place.barNumber;
    return "bar " + integerText(bar) + ", beat " + beatText;
}

} // namespace tonemoor
