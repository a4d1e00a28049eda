/*
 * Turns a track's written beats into things to play at offsets in seconds. Each make builds a
 * fresh TempoTimeline from the track, converts beats through it and gives up at the first value it
 * cannot accept, so a caller never gets half a plan. The click plan places one count-in bar before
 * beat zero, while the cue and note plans add the caller's startOffsetSeconds to their starts. The
 * three calls share no state and may be made in any order.
 */
#include "core/engine/playback/MetronomePlan.h"

#include "core/engine/time/MeterTimeline.h"
#include "core/engine/time/TempoTimeline.h"

#include <algorithm>
#include <cmath>

namespace tonemoor {

namespace {

// In beats. Click positions are running sums, so they can miss a bar line or the score's end by a
// rounding error.
constexpr double beatTolerance = 1e-9;

// Seconds from the timeline's start to `startBeat` and to the end `durationBeats` later,
// when both exist, are finite and the span is not empty.
struct Span {
    double start = 0;
    double end = 0;
};
std::optional<Span> secondsSpan(const TempoTimeline& timeline, double startBeat, double durationBeats) {
    if (!std::isfinite(startBeat) || startBeat < 0 || !std::isfinite(durationBeats) || !(durationBeats > 0))
        return std::nullopt;
    const double endBeat = startBeat + durationBeats;
    const auto start = timeline.seconds(startBeat);
    const auto end = timeline.seconds(endBeat);
    // Also refuses a span whose two times come out equal, as when a tiny duration is lost in the
    // addition to a large start beat.
    if (!start || !end || !(*start < *end))
        return std::nullopt;
    return Span{*start, *end};
}

// Stable, so items equal in both start and ID keep the track's order.
template <typename Item> void sortByStartThenID(std::vector<Item>& items) {
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.startSeconds != b.startSeconds)
            return a.startSeconds < b.startSeconds;
        return a.id < b.id;
    });
}

} // namespace

std::optional<MetronomePlan> MetronomePlan::make(const TrackDefinition& track) {
    const auto tempo = TempoTimeline::make(track);
    const auto meter = MeterTimeline::make(track);
    if (!tempo || !meter)
        return std::nullopt;

    // front() is undefined on an empty map, so these reads must stay below the timeline checks.
    const double bpm = track.tempoMap.front().bpm;
    const auto numerator = track.meterMap.front().numerator;
    const double unit = 4.0 / static_cast<double>(track.meterMap.front().denominator);

    const double end = track.lastWrittenBeat();
    if (!std::isfinite(end) || !(end > 0))
        return std::nullopt;
    const auto endSeconds = tempo->seconds(end);
    if (!endSeconds)
        return std::nullopt;

    MetronomePlan plan;
    // One bar at the opening meter and tempo. 6/8 at 120 has a unit of 0.5 beats, giving 0.5 * 6 *
    // 60 / 120 = 1.5 seconds.
    const double countIn = unit * static_cast<double>(numerator) * 60 / bpm;
    plan.beatZeroOffsetSeconds = countIn;
    plan.scoreEndOffsetSeconds = countIn + *endSeconds;
    if (!std::isfinite(plan.scoreEndOffsetSeconds))
        return std::nullopt;
    plan.durationSeconds = plan.scoreEndOffsetSeconds + tailSeconds;

    for (std::int64_t i = 0; i < numerator; ++i)
        plan.clicks.push_back({unit * static_cast<double>(i) * 60 / bpm, std::nullopt, i == 0});

    // No click falls on the end itself: a 4-beat score in 4/4 clicks at 0, 1, 2 and 3.
    for (double beat = 0; beat < end - beatTolerance;) {
        // The count-in clicks are already in the list and use up part of the limit.
        if (plan.clicks.size() >= maximumClicks)
            return std::nullopt;
        const auto position = meter->position(beat);
        const auto seconds = tempo->seconds(beat);
        if (!position || !seconds)
            return std::nullopt;
        plan.clicks.push_back(
            {countIn + *seconds, beat, std::abs(beat - position->barStartBeat) < beatTolerance});
        // The step follows the meter at this beat: 1 beat in 4/4, 0.5 in 6/8.
        beat += 4.0 / static_cast<double>(position->denominator);
    }
    return plan;
}

std::optional<BackingAudioPlan> BackingAudioPlan::make(const TrackDefinition& track,
                                                       double startOffsetSeconds, double endLimitSeconds) {
    const auto tempo = TempoTimeline::make(track);
    if (!tempo)
        return std::nullopt;
    BackingAudioPlan plan;
    plan.cues.reserve(track.backingAudio.size());
    for (const auto& cue : track.backingAudio) {
        if (!std::isfinite(cue.sourceOffsetSeconds) || cue.sourceOffsetSeconds < 0 ||
            !std::isfinite(cue.gain) || cue.gain < 0 || cue.gain > 2)
            return std::nullopt;
        const auto span = secondsSpan(*tempo, cue.startBeat, cue.durationBeats);
        // Negating the comparison refuses a NaN offset or limit too.
        if (!span || !(startOffsetSeconds + span->end <= endLimitSeconds + 1e-9))
            return std::nullopt;
        plan.cues.push_back({cue.id, cue.assetID, startOffsetSeconds + span->start, span->end - span->start,
                             cue.sourceOffsetSeconds, cue.gain});
    }
    sortByStartThenID(plan.cues);
    return plan;
}

std::optional<SynthBackingPlan> SynthBackingPlan::make(const TrackDefinition& track, bool includePreviewGuide,
                                                       double startOffsetSeconds, double endLimitSeconds) {
    const auto tempo = TempoTimeline::make(track);
    if (!tempo)
        return std::nullopt;
    SynthBackingPlan plan;
    for (const auto& note : track.notes) {
        const bool isPreview = note.isPlayer();
        // Skipped before the checks below, so a bad pitch in a note that is not played does not
        // void the plan.
        if (note.part != "backing" && !(isPreview && includePreviewGuide))
            continue;
        if (note.pitch < 0 || note.pitch > 127)
            return std::nullopt;
        const auto span = secondsSpan(*tempo, note.startBeat, note.durationBeats);
        if (!span || !(startOffsetSeconds + span->end <= endLimitSeconds))
            return std::nullopt;
        plan.notes.push_back(
            {note.id, note.pitch, startOffsetSeconds + span->start, span->end - span->start, isPreview});
    }
    sortByStartThenID(plan.notes);
    return plan;
}

} // namespace tonemoor
