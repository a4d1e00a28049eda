#include "core/engine/assessment/LiveFeedback.h"

#include "core/engine/assessment/PerformanceEvaluator.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tonemoor::LiveFeedback {

namespace {

constexpr double targetReachBeats = 8;
constexpr double pressReachBeats = 9; // one beat wider than the targets on each side
constexpr double onTimeBeats = 0.05;
// How far before the presses' window the second look at left-over presses begins, so that
// the notes just before them have taken their own presses first.
constexpr double leadInBeats = 2;
constexpr double epsilon = 1e-9;

constexpr std::string_view outsideSentence =
    "That key was outside the shown part. Keep following the next notes.";
constexpr std::string_view tooEarlySentence = "That key came too early to count for its note.";
constexpr std::string_view tooLateSentence = "That key came too late to count for its note.";

LiveTargetState timingState(const AssessedNote& note) {
    const double error = note.adjustedOnsetErrorBeats.value_or(note.onsetErrorBeats.value_or(0));
    if (error < -onTimeBeats)
        return LiveTargetState::early;
    if (error > onTimeBeats)
        return LiveTargetState::late;
    return LiveTargetState::matched;
}

LiveTargetState state(const TrackNote& target, const AssessedNote& note, const PlayedNote* press,
                      const AssessmentProfileDefinition& profile, double beat) {
    if (!note.matched() || !press)
        return target.startBeat + profile.onsetToleranceBeats < beat ? LiveTargetState::missed
                                                                     : LiveTargetState::upcoming;
    if (!profile.releaseToleranceBeats)
        return timingState(note);
    if (!press->releaseBeat)
        // Still down after its block has gone by: the learner should let go.
        return beat > target.startBeat + target.durationBeats ? LiveTargetState::longHold
                                                              : LiveTargetState::held;
    if (note.releaseWithinTolerance == true)
        return LiveTargetState::released;
    return note.releaseErrorBeats.value_or(0) >= 0 ? LiveTargetState::longHold : LiveTargetState::shortHold;
}

std::string_view sentence(LiveTargetState state) {
    switch (state) {
    case LiveTargetState::matched:
    case LiveTargetState::released:
        return "That note matched.";
    case LiveTargetState::early:
        return "That note was a little early.";
    case LiveTargetState::late:
        return "That note was a little late.";
    case LiveTargetState::held:
        return "Keep holding the key until the block ends.";
    case LiveTargetState::shortHold:
        return "Hold that key for the shown length.";
    case LiveTargetState::longHold:
        return "Release that key when the block ends.";
    case LiveTargetState::missed:
        return "A note passed; try it on the next run.";
    case LiveTargetState::upcoming:
        break;
    }
    return "Play when a note reaches the line.";
}

// The beat at which the evaluator places a press made at `onset`.
double judgedOnset(const PreparedTrack& track, const std::optional<TimingCalibration>& calibration,
                   std::optional<std::string_view> audioRouteID, double onset, double speed) {
    if (!calibration || !audioRouteID || !track.timeline || !(onset >= 0))
        return onset;
    return calibration->adjustedBeat(*track.timeline, *audioRouteID, onset, speed).value_or(onset);
}

// Whether `target` takes a press of `pitch`, as the evaluator matches them: a note of a chord
// of two or more takes any octave when the profile allows it.
bool asksFor(const TrackNote& target, std::int64_t pitch, const AssessmentProfileDefinition& profile,
             std::span<const TrackNote* const> targets) {
    if (target.pitch == pitch)
        return true;
    if (profile.chordPitchPolicy != ChordPitchPolicy::pitchClass || !target.chordGroupID ||
        target.pitch % 12 != pitch % 12)
        return false;
    return std::count_if(targets.begin(), targets.end(), [&](const TrackNote* other) {
               return other->chordGroupID == target.chordGroupID;
           }) >= 2;
}

// What the line tells of a key no note took: struck too early or too late for the nearest
// shown note that still waits for that key, or outside the shown part when none does.
std::string_view extraPressSentence(const PlayedNote& press, double judged,
                                    std::span<const TrackNote* const> targets,
                                    const PerformanceAssessment& assessment,
                                    const AssessmentProfileDefinition& profile) {
    const TrackNote* nearest = nullptr;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        if (assessment.notes[i].matched() || !asksFor(*targets[i], press.pitch, profile, targets))
            continue;
        if (!nearest || std::abs(targets[i]->startBeat - judged) < std::abs(nearest->startBeat - judged))
            nearest = targets[i];
    }
    if (!nearest)
        return outsideSentence;
    return judged < nearest->startBeat ? tooEarlySentence : tooLateSentence;
}

// The targets whose start lies from `from` to `to`, as positions in target order.
void addTargetsStarting(const PreparedTrack& track, double from, double to, std::vector<std::size_t>& into) {
    const auto begin = std::partition_point(track.targets.begin(), track.targets.end(),
                                            [&](const TrackNote& note) { return note.startBeat < from; });
    for (auto it = begin; it != track.targets.end() && it->startBeat <= to; ++it)
        into.push_back(static_cast<std::size_t>(it - track.targets.begin()));
}

// What a second look at the window's left-over presses judges: the window's presses and every
// other struck from `from` on, as positions in the take, and where each window press lies
// among them. Gathered in the window's own pass over the take.
struct SecondLook {
    double from = 0;
    std::vector<std::size_t> presses;
    std::vector<std::size_t> windowAt;
};

// The window's left-over presses that are no target's at all, as positions in the window. A
// press whose note has just left the target window (its key still sounding, or struck within
// the beat the press window adds) is left over by the window, yet it is that note's: the same
// presses are judged again with the notes that could take them, from a little before the press
// window, and only what that judgement leaves over too counts. A key held from long before
// brings the notes around its own press.
std::vector<std::int64_t>
pressesOfNoTarget(const PreparedTrack& track, const AssessmentProfileDefinition& profile,
                  std::span<const PlayedNote> played, const SecondLook& look,
                  const std::vector<std::int64_t>& leftOver, std::vector<std::size_t> targets,
                  const std::optional<TimingCalibration>& calibration,
                  std::optional<std::string_view> audioRouteID, double beat, double speed) {
    const double tolerance = profile.onsetToleranceBeats;
    std::vector<PlayedNote> presses;
    presses.reserve(look.presses.size());
    for (const std::size_t i : look.presses) {
        const double onset = played[i].onsetBeat;
        if (onset < look.from) {
            const double judged = judgedOnset(track, calibration, audioRouteID, onset, speed);
            addTargetsStarting(track, judged - tolerance - epsilon, judged + tolerance + epsilon, targets);
        }
        presses.push_back(played[i]);
    }
    // A press struck just after `from` may belong to a note that starts just before it.
    addTargetsStarting(track,
                       judgedOnset(track, calibration, audioRouteID, look.from, speed) - tolerance - epsilon,
                       beat + pressReachBeats + tolerance + epsilon, targets);
    std::sort(targets.begin(), targets.end());
    targets.erase(std::unique(targets.begin(), targets.end()), targets.end());

    std::vector<const TrackNote*> notes;
    notes.reserve(targets.size());
    for (const std::size_t i : targets)
        notes.push_back(&track.targets[i]);
    const auto again = PerformanceEvaluator::evaluateTargets(
        notes, track.tempoMap, track.timeline ? &*track.timeline : nullptr, profile, presses, calibration,
        audioRouteID, speed);
    if (!again)
        return leftOver;
    std::vector<bool> taken(presses.size(), false);
    for (const AssessedNote& note : again->notes)
        if (note.playedIndex)
            taken[static_cast<std::size_t>(*note.playedIndex)] = true;
    std::vector<std::int64_t> untaken;
    std::copy_if(leftOver.begin(), leftOver.end(), std::back_inserter(untaken),
                 [&](std::int64_t w) { return !taken[look.windowAt[static_cast<std::size_t>(w)]]; });
    return untaken;
}

} // namespace

PreparedTrack prepare(const TrackDefinition& track) {
    PreparedTrack prepared;
    // A note without a finite start never falls inside a window around a finite beat.
    for (const TrackNote& note : track.notes)
        if (note.isPlayer() && std::isfinite(note.startBeat))
            prepared.targets.push_back(note);
    std::stable_sort(prepared.targets.begin(), prepared.targets.end(),
                     PerformanceEvaluator::precedesInTargetOrder);
    double latestEnd = -std::numeric_limits<double>::infinity();
    prepared.latestEndSoFar.reserve(prepared.targets.size());
    for (const TrackNote& note : prepared.targets) {
        const double end = note.startBeat + note.durationBeats;
        if (end > latestEnd)
            latestEnd = end;
        prepared.latestEndSoFar.push_back(latestEnd);
    }
    prepared.tempoMap = track.tempoMap;
    prepared.timeline = TempoTimeline::make(track.tempoMap);
    return prepared;
}

std::optional<LiveFeedbackSnapshot>
snapshot(const PreparedTrack& track, const AssessmentProfileDefinition& profile,
         std::span<const PlayedNote> played, const std::optional<TimingCalibration>& calibration,
         std::optional<std::string_view> audioRouteID, double beat, double speed) {
    if (!std::isfinite(beat))
        return std::nullopt;

    // Targets that start by beat + 8 and end from beat − 8. Every target before `first`
    // ends too early, every one from `last` on starts too late.
    const double windowEnd = beat + targetReachBeats;
    const double windowStart = beat - targetReachBeats;
    const auto first = static_cast<std::size_t>(
        std::partition_point(track.latestEndSoFar.begin(), track.latestEndSoFar.end(),
                             [&](double end) { return end < windowStart; }) -
        track.latestEndSoFar.begin());
    const auto last = static_cast<std::size_t>(
        std::partition_point(track.targets.begin(), track.targets.end(),
                             [&](const TrackNote& note) { return note.startBeat <= windowEnd; }) -
        track.targets.begin());
    std::vector<std::size_t> positions; // of the targets in `track.targets`
    std::vector<const TrackNote*> targets;
    for (std::size_t i = first; i < last; ++i)
        if (track.targets[i].startBeat + track.targets[i].durationBeats >= windowStart) {
            positions.push_back(i);
            targets.push_back(&track.targets[i]);
        }
    if (targets.empty())
        return std::nullopt;

    std::vector<PlayedNote> presses;
    SecondLook second{beat - pressReachBeats - profile.onsetToleranceBeats - leadInBeats, {}, {}};
    for (std::size_t i = 0; i < played.size(); ++i) {
        const PlayedNote& note = played[i];
        const bool inWindow = note.onsetBeat <= beat + pressReachBeats &&
                              (note.onsetBeat >= beat - pressReachBeats ||
                               note.releaseBeat.value_or(beat) >= beat - pressReachBeats);
        if (inWindow) {
            second.windowAt.push_back(second.presses.size());
            presses.push_back(note);
        }
        if (inWindow || (note.onsetBeat >= second.from && note.onsetBeat <= beat + pressReachBeats))
            second.presses.push_back(i);
    }

    const auto assessment = PerformanceEvaluator::evaluateTargets(
        targets, track.tempoMap, track.timeline ? &*track.timeline : nullptr, profile, presses, calibration,
        audioRouteID, speed);
    if (!assessment)
        return std::nullopt;

    LiveFeedbackSnapshot result;
    result.targets.reserve(targets.size());
    // The line speaks of what the learner did last: the latest judged note, judged when its key
    // went down or when its time passed unplayed, unless a key no note took came after it.
    std::optional<std::size_t> latest;
    double latestAt = 0;
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const AssessedNote& note = assessment->notes[i];
        const PlayedNote* press =
            note.playedIndex ? &presses[static_cast<std::size_t>(*note.playedIndex)] : nullptr;
        const LiveTargetState now = state(*targets[i], note, press, profile, beat);
        result.targets.push_back({targets[i]->id, targets[i]->pitch, now});
        if (now == LiveTargetState::upcoming)
            continue;
        const bool missed = now == LiveTargetState::missed;
        const double at = press ? press->onsetBeat : targets[i]->startBeat + profile.onsetToleranceBeats;
        // A note left out of a chord outweighs the chord's played notes.
        if (!latest || at > latestAt ||
            (at == latestAt && (missed || result.targets[*latest].state != LiveTargetState::missed))) {
            latest = i;
            latestAt = at;
        }
    }
    std::vector<std::int64_t> extras;
    if (!assessment->extraPlayedIndices.empty())
        extras = pressesOfNoTarget(track, profile, played, second, assessment->extraPlayedIndices,
                                   std::move(positions), calibration, audioRouteID, beat, speed);
    result.extraAttacks = static_cast<std::int64_t>(extras.size());
    const PlayedNote* lastExtra = nullptr;
    for (const std::int64_t w : extras) {
        const PlayedNote& press = presses[static_cast<std::size_t>(w)];
        if (!lastExtra || press.onsetBeat >= lastExtra->onsetBeat)
            lastExtra = &press;
    }
    if (lastExtra && (!latest || lastExtra->onsetBeat > latestAt))
        result.sentence = extraPressSentence(
            *lastExtra, judgedOnset(track, calibration, audioRouteID, lastExtra->onsetBeat, speed), targets,
            *assessment, profile);
    else
        result.sentence = sentence(latest ? result.targets[*latest].state : LiveTargetState::upcoming);
    return result;
}

std::optional<LiveFeedbackSnapshot>
snapshot(const TrackDefinition& track, const AssessmentProfileDefinition& profile,
         std::span<const PlayedNote> played, const std::optional<TimingCalibration>& calibration,
         std::optional<std::string_view> audioRouteID, double beat, double speed) {
    if (!std::isfinite(beat))
        return std::nullopt;
    return snapshot(prepare(track), profile, played, calibration, audioRouteID, beat, speed);
}

bool tellsOfAnUncountedKey(const LiveFeedbackSnapshot& snapshot) {
    return snapshot.sentence == outsideSentence || snapshot.sentence == tooEarlySentence ||
           snapshot.sentence == tooLateSentence;
}

} // namespace tonemoor::LiveFeedback
