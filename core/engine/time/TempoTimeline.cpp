/*
 * Builds a tempo map into segments that each carry their start in beats and in seconds, then
 * answers conversions by finding the segment that covers a position and running its tempo on from
 * there. The map is checked once, in make(), so the queries rely on at least one segment and a
 * positive tempo. Unusable arguments give no value instead of an exception.
 */
#include "core/engine/time/TempoTimeline.h"

#include "core/engine/time/SegmentSearch.h"

#include <cmath>

namespace tonemoor {

namespace {

bool isValidQuery(double value) {
    return std::isfinite(value) && value >= 0;
}

std::optional<double> finiteOrNone(double value) {
    if (!std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

bool TempoTimeline::isPractisableBPM(double bpm) {
    if (!std::isfinite(bpm) || !(bpm > 0))
        return false;
    if (bpm >= minimumBPM && bpm <= maximumBPM)
        return true;
    constexpr double microsecondsPerMinute = 60'000'000;
    // The slack is measured in microseconds per beat. At the low limit 60,000,000 / 11 is about
    // 5,454,545.45, so a file's 5,454,546 (just under 11 bpm) still passes.
    const double microseconds = microsecondsPerMinute / bpm;
    return std::abs(microseconds - microsecondsPerMinute / maximumBPM) < 1 ||
           std::abs(microseconds - microsecondsPerMinute / minimumBPM) < 1;
}

std::optional<TempoTimeline> TempoTimeline::make(const std::vector<TempoChange>& tempoMap) {
    if (tempoMap.empty() || tempoMap.front().startBeat != 0)
        return std::nullopt;
    std::vector<Segment> segments;
    segments.reserve(tempoMap.size());
    for (const auto& change : tempoMap) {
        if (!isValidQuery(change.startBeat) || !isPractisableBPM(change.bpm))
            return std::nullopt;
        double startSeconds = 0;
        if (!segments.empty()) {
            const Segment& previous = segments.back();
            if (!(change.startBeat > previous.startBeat))
                return std::nullopt;
            // Each start adds the length of the segment before it: four beats at 120 bpm put the
            // next segment at 4 * 60 / 120 = 2 seconds.
            startSeconds =
                previous.startSeconds + (change.startBeat - previous.startBeat) * 60 / previous.bpm;
            if (!std::isfinite(startSeconds))
                return std::nullopt;
        }
        segments.push_back({change.startBeat, startSeconds, change.bpm});
    }
    return TempoTimeline(std::move(segments));
}

std::size_t TempoTimeline::lastSegmentIndex(double Segment::*key, double value) const {
    return lastSegmentAtOrBefore(segments_, key, value);
}

std::optional<double> TempoTimeline::seconds(double beat) const {
    if (!isValidQuery(beat))
        return std::nullopt;
    const Segment& s = segments_[lastSegmentIndex(&Segment::startBeat, beat)];
    return finiteOrNone(s.startSeconds + (beat - s.startBeat) * 60 / s.bpm);
}

std::optional<double> TempoTimeline::beat(double seconds) const {
    if (!isValidQuery(seconds))
        return std::nullopt;
    const Segment& s = segments_[lastSegmentIndex(&Segment::startSeconds, seconds)];
    return finiteOrNone(s.startBeat + (seconds - s.startSeconds) * s.bpm / 60);
}

std::optional<double> TempoTimeline::secondsRunningOn(double beat) const {
    // NaN and infinities fall through to seconds(), which refuses them. At a first tempo of 120
    // bpm, beat -2 gives -1 second.
    if (std::isfinite(beat) && beat < 0)
        return beat * 60 / segments_.front().bpm;
    return seconds(beat);
}

std::optional<double> TempoTimeline::beatRunningOn(double seconds) const {
    if (std::isfinite(seconds) && seconds < 0)
        return seconds * segments_.front().bpm / 60;
    return beat(seconds);
}

std::optional<double> TempoTimeline::secondsBetween(double startBeat, double endBeat) const {
    // Written as a negation so that NaN is refused along with a reversed range; equal beats give
    // 0.
    if (!(startBeat <= endBeat))
        return std::nullopt;
    const auto start = seconds(startBeat);
    const auto end = seconds(endBeat);
    if (!start || !end)
        return std::nullopt;
    return *end - *start;
}

} // namespace tonemoor
