/*
 * Splits a track into one window per bar and cuts a beat range out as a track that starts at beat
 * 0. The bar grid works out its count once, then computes each window on demand from the meter
 * segments. An excerpt is refused before anything is cut if the range cannot be timed or cuts a
 * held player note; then maps, notes, cues and panel actions are each filtered and shifted back by
 * the same start beat. The tempo scale is range-checked and written into the id, while the tempo
 * map is copied unscaled.
 */
#include "core/engine/time/PracticeExcerpt.h"

#include "core/base/NumberText.h"
#include "core/engine/time/MeterTimeline.h"
#include "core/engine/time/SegmentSearch.h"
#include "core/engine/time/TempoTimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonemoor {

namespace {

constexpr double sectionEndTolerance = 1e-9;
constexpr double heldNoteTolerance = 1e-9;
constexpr double barLineTolerance = 1e-9;

// The earlier of a range's end and a note's end; a NaN end stays NaN rather than turning
// into the range's end.
double cutEnd(double rangeEnd, double end) {
    return std::isnan(end) ? end : std::min(rangeEnd, end);
}

// The latest section end; NaN when any is NaN, so the comparison order cannot hide it.
std::optional<double> lastSectionEnd(const std::vector<TrackSection>& sections) {
    if (sections.empty())
        return std::nullopt;
    double end = -std::numeric_limits<double>::infinity();
    // Testing end as well makes a NaN stick through the later sections; BarGrid then refuses it as
    // not finite.
    for (const TrackSection& section : sections)
        end = std::isnan(section.endBeat) || std::isnan(end) ? NAN : std::max(end, section.endBeat);
    return end;
}

// The change in force at `beat`: the last in map order that starts at or before it.
template <class Change> const Change* changeInForce(const std::vector<Change>& map, double beat) {
    // Stays null when nothing starts early enough. excerpt checks this for the tempo map before
    // cutting it.
    const Change* found = nullptr;
    for (const Change& change : map)
        if (change.startBeat <= beat)
            found = &change;
    return found;
}

// The change in force at the range's start moved to beat 0, then the changes strictly
// inside the range, shifted.
template <class Change>
std::vector<Change> cutMap(const std::vector<Change>& map, double startBeat, double endBeat) {
    std::vector<Change> result;
    const Change* first = changeInForce(map, startBeat);
    if (!first)
        return result;
    result.push_back(*first);
    result.back().startBeat = 0;
    // For the range 6 to 14, changes at 0, 4 and 10 become changes at 0 (the one from 4) and 4
    // (the one from 10). A change exactly at startBeat is already the first entry, so the strict
    // comparison keeps it from appearing twice.
    for (const Change& change : map)
        if (change.startBeat > startBeat && change.startBeat < endBeat) {
            result.push_back(change);
            result.back().startBeat -= startBeat;
        }
    return result;
}

std::vector<TrackNote> cutNotes(const std::vector<TrackNote>& notes, double startBeat, double endBeat) {
    std::vector<TrackNote> result;
    for (const TrackNote& note : notes) {
        const double noteEnd = note.startBeat + note.durationBeats;
        const bool startsInRange = note.startBeat >= startBeat && note.startBeat < endBeat;
        // A backing note already sounding is kept and loses its front; notes of other parts that
        // began earlier are dropped. For the range 4 to 8, a backing note at 3 lasting 2 becomes a
        // note at 0 lasting 1.
        const bool backingSoundsAtStart =
            note.part == "backing" && note.startBeat < startBeat && noteEnd > startBeat;
        if (!startsInRange && !backingSoundsAtStart)
            continue;
        const double cutStart = std::max(startBeat, note.startBeat);
        TrackNote cut = note;
        cut.startBeat = cutStart - startBeat;
        cut.durationBeats = cutEnd(endBeat, noteEnd) - cutStart;
        result.push_back(std::move(cut));
    }
    return result;
}

// Cues that sound in the range, trimmed to it; the source offset moves on by the audio cut
// from a cue's front.
std::vector<BackingAudioCue> cutCues(const std::vector<BackingAudioCue>& cues, const TempoTimeline& timeline,
                                     double startBeat, double endBeat) {
    std::vector<BackingAudioCue> result;
    for (const BackingAudioCue& cue : cues) {
        if (!std::isfinite(cue.startBeat) || !(cue.startBeat >= 0))
            continue;
        const double cueEnd = cue.startBeat + cue.durationBeats;
        const double cutStart = std::max(startBeat, cue.startBeat);
        // Drops cues that start after the range or end before it, and those with no length or a
        // NaN duration, since the comparison with cueEnd is then false.
        if (!(cutStart < endBeat && cutStart < cueEnd))
            continue;
        // Cues are placed in beats but their source offset is in seconds, so the skipped part goes
        // through the tempo map. At two beats per second, a cue at beat 2 cut at beat 6 moves its
        // offset on by 2 s.
        const auto skippedSeconds = timeline.secondsBetween(cue.startBeat, cutStart);
        if (!skippedSeconds)
            continue;
        BackingAudioCue cut = cue;
        cut.startBeat = cutStart - startBeat;
        cut.durationBeats = std::min(endBeat, cueEnd) - cutStart;
        cut.sourceOffsetSeconds += *skippedSeconds;
        result.push_back(std::move(cut));
    }
    return result;
}

std::vector<A50PanelAction> cutPanelActions(const std::vector<A50PanelAction>& actions, double startBeat,
                                            double endBeat) {
    std::vector<A50PanelAction> result;
    for (const A50PanelAction& action : actions) {
        A50PanelAction cut = action;
        // An action without a beat is copied unchanged. All actions from before the range are kept
        // in their original order, not just the latest.
        if (action.beat) {
            if (*action.beat < startBeat)
                cut.beat.reset(); // set before the range: due from its first beat
            else if (*action.beat < endBeat)
                *cut.beat -= startBeat;
            else
                continue;
        }
        result.push_back(std::move(cut));
    }
    return result;
}

} // namespace

PracticeExcerpt::BarGrid::BarGrid(const TrackDefinition& track)
    : meter_(MeterTimeline::make(track.meterMap)) {
    const auto end = lastSectionEnd(track.sections);
    // Returning early leaves count_ at 0, so window refuses every number and never reaches
    // barStart with an empty meter_.
    if (!meter_ || !end || !std::isfinite(*end) || !(*end > 0))
        return;
    // The last bar may stop a hair short of the end without leaving a sliver window.
    const double lastStart = *end - sectionEndTolerance;
    if (!(lastStart > 0))
        return;
    end_ = *end;
    const auto position = meter_->position(lastStart);
    if (!position) {
        count_ = std::numeric_limits<std::int64_t>::max(); // more bars than an integer counts
        return;
    }
    // In 4/4 with the end at beat 16, lastStart is just under 16 and lies in bar 4, so the count
    // is 4 and not 5. An end at 16.5 gives a fifth, shortened bar.
    count_ = position->barNumber;
    // barStart multiplies up from the segment start, so rounding can put the last bar at or past
    // lastStart; that bar is dropped.
    if (!(barStart(count_ - 1) < lastStart))
        --count_;
}

double PracticeExcerpt::BarGrid::barStart(std::int64_t barIndex) const {
    const auto& segments = meter_->segments();
    const auto& segment =
        segments[lastSegmentAtOrBefore(segments, &MeterTimeline::Segment::startBarIndex, barIndex)];
    // In a 3/4 segment that starts at beat 8 with bar index 2, index 4 gives 8 + 2 × 3 = 14.
    return segment.startBeat + static_cast<double>(barIndex - segment.startBarIndex) * segment.beatsPerBar;
}

std::optional<PracticeWindow> PracticeExcerpt::BarGrid::window(std::int64_t barNumber) const {
    if (barNumber < 1 || barNumber > count_)
        return std::nullopt;
    // Bar numbers count from 1 and barStart takes an index from 0, so barStart(barNumber) below is
    // the start of the following bar.
    const double start = barStart(barNumber - 1);
    // The next bar's start rather than this bar's length: a meter change a rounding error
    // off the bar line leaves neither a gap nor an overlap.
    const double next = barNumber == std::numeric_limits<std::int64_t>::max()
                            ? std::numeric_limits<double>::infinity()
                            : barStart(barNumber);
    return PracticeWindow{start, std::min(next, end_), barNumber};
}

std::vector<PracticeWindow> PracticeExcerpt::barWindows(const TrackDefinition& track,
                                                        std::int64_t maximumCount) {
    const BarGrid grid(track);
    // A maximumCount of zero or less gives an empty list. Within this bound window always has a
    // value, so the loop may dereference it.
    const std::int64_t count = std::min(grid.count(), maximumCount);
    std::vector<PracticeWindow> windows;
    for (std::int64_t bar = 1; bar <= count; ++bar)
        windows.push_back(*grid.window(bar));
    return windows;
}

std::optional<std::string> PracticeExcerpt::heldPastEndMessage(const TrackDefinition& track, double startBeat,
                                                               double endBeat) {
    // Only player notes count; other parts may be cut short. For the range 0 to 4, a note at 3
    // lasting 1 fits, and one lasting 1.5 gives the message.
    for (const TrackNote& note : track.notes)
        if (note.isPlayer() && note.startBeat >= startBeat && note.startBeat < endBeat &&
            note.startBeat + note.durationBeats > endBeat + heldNoteTolerance)
            return "The note " + note.id + " must be held past this range. Include the next bar to score it.";
    return std::nullopt;
}

std::optional<TrackDefinition> PracticeExcerpt::excerpt(const TrackDefinition& track, std::int64_t barNumber,
                                                        bool allowsOffBarStart, double startBeat,
                                                        double endBeat, double tempoScale) {
    // Written as a negated range test so that a NaN scale is refused too.
    if (!(tempoScale >= minimumTempoScale && tempoScale <= maximumTempoScale))
        return std::nullopt;
    if (heldPastEndMessage(track, startBeat, endBeat))
        return std::nullopt;
    const auto tempo = TempoTimeline::make(track.tempoMap);
    const auto meter = MeterTimeline::make(track.meterMap);
    if (!tempo || !meter)
        return std::nullopt;
    const auto position = meter->position(startBeat);
    // beatInBar is measured from the bar line at or below the beat, so the start must lie on a bar
    // line or less than 1e-9 beats after it.
    if (!position || (!allowsOffBarStart && !(std::abs(position->beatInBar) < barLineTolerance)))
        return std::nullopt;
    // Having a tempo change in force at the start ensures that cutMap returns a non-empty tempo
    // map.
    if (!(startBeat >= 0 && startBeat < endBeat) || !changeInForce(track.tempoMap, startBeat) ||
        !tempo->seconds(endBeat))
        return std::nullopt;

    TrackDefinition result;
    result.id = track.id + "_bar" + integerText(barNumber) + "_" + doubleDescription(tempoScale);
    result.tempoMap = cutMap(track.tempoMap, startBeat, endBeat);
    result.meterMap = cutMap(track.meterMap, startBeat, endBeat);
    // A cut can break a valid map. Starting at beat 2 in 4/4 moves a meter change from beat 8 to
    // 6, which is 1.5 bars in, so the excerpt is refused.
    if (!TempoTimeline::make(result.tempoMap) || !MeterTimeline::make(result.meterMap))
        return std::nullopt;
    result.notes = cutNotes(track.notes, startBeat, endBeat);
    if (std::none_of(result.notes.begin(), result.notes.end(),
                     [](const TrackNote& n) { return n.isPlayer(); }))
        return std::nullopt;
    // One section spanning the whole range replaces the track's own, so its end is the excerpt's
    // length in beats.
    result.sections = {{"bar" + integerText(barNumber), 0, endBeat - startBeat}};
    // Uses the original tempo timeline, because the cues are still at their original beats when
    // the skipped seconds are measured.
    result.backingAudio = cutCues(track.backingAudio, *tempo, startBeat, endBeat);
    result.panelActions = cutPanelActions(track.panelActions, startBeat, endBeat);
    return result;
}

} // namespace tonemoor
