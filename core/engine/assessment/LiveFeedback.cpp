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
// How far before the notes the second look judged the line looks for the notes a key of a
// learner far behind may have been meant for.
constexpr double lookBackBeats = 16;
constexpr double epsilon = 1e-9;

constexpr std::string_view outsideSentence =
    "That key was outside the shown part. Keep following the next notes.";
constexpr std::string_view tooEarlySentence = "That key came too early to count for its note.";
constexpr std::string_view tooLateSentence = "That key came too late to count for its note.";
constexpr std::string_view againSentence = "That key was played again after its note counted.";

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

// For each target, the size of its chord group among `targets` (zero without one).
std::vector<std::size_t> chordSizes(std::span<const TrackNote* const> targets) {
    std::vector<std::size_t> sizes(targets.size(), 0);
    for (const auto& group : TrackNote::chordGroups(targets))
        for (const std::size_t i : group.members)
            sizes[i] = group.members.size();
    return sizes;
}

// Whether a target takes a press of `pitch`, as the evaluator matches them: a note of a chord
// of two or more takes any octave when the profile allows it.
bool asksFor(const TrackNote& target, std::size_t chordSize, std::int64_t pitch,
             const AssessmentProfileDefinition& profile) {
    if (target.pitch == pitch)
        return true;
    return profile.chordPitchPolicy == ChordPitchPolicy::pitchClass && chordSize >= 2 &&
           target.pitch % 12 == pitch % 12;
}

// What became of the notes that ask for one key, up to a strike of it that no note took.
struct KeyNotes {
    double key = 0;                      // the judged beat of that strike
    bool shown = false;                  // a shown note asks for it
    std::optional<double> latestPassed;  // start of the latest note that went by unplayed before it
    std::optional<double> latestCounted; // start of the latest note a strike of it counted for
    std::optional<double> latestCountedShown;
    std::optional<double> nextWaiting; // start of the first shown note still waiting for it

    // The strike is the latest thing the learner did, so a counted note is one the learner had
    // already played. Only notes from `from` on are read, those whose presses the
    // judgement surely had; the notes shown are those touching `shownFrom` to `shownTo`.
    void add(std::span<const TrackNote* const> targets, const PerformanceAssessment& assessment,
             std::int64_t pitch, const AssessmentProfileDefinition& profile, double from, double shownFrom,
             double shownTo) {
        const std::vector<std::size_t> sizes = chordSizes(targets);
        const auto later = [](std::optional<double>& latest, double start) {
            latest = latest ? std::max(*latest, start) : start;
        };
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const TrackNote& note = *targets[i];
            if (note.startBeat < from || !asksFor(note, sizes[i], pitch, profile))
                continue;
            const bool areShown = note.startBeat <= shownTo && note.startBeat + note.durationBeats >= shownFrom;
            shown = shown || areShown;
            if (assessment.notes[i].matched()) {
                later(latestCounted, note.startBeat);
                if (areShown)
                    later(latestCountedShown, note.startBeat);
            } else if (note.startBeat < key) {
                later(latestPassed, note.startBeat);
            } else if (areShown && (!nextWaiting || note.startBeat < *nextWaiting)) {
                nextWaiting = note.startBeat;
            }
        }
    }
};

// What the line tells of a key no note took. The learner may have meant it for any note that
// asks for that key, so a direction is told only when every such note lies on one side of it:
// too late when the notes that went by unplayed are the only ones it could have been for, too
// early when none went by unplayed. Otherwise the note that went by is told, which is true
// whichever note was meant. A key struck again after its note counted is told so when it lies
// nearer that note than any shown note still waiting for it, and outside the shown part only
// when no shown note asks for it.
std::string_view uncountedKeySentence(const KeyNotes& notes, bool askedAfterTheWindow) {
    if (notes.latestPassed) {
        const bool onlyLate = !notes.nextWaiting && !askedAfterTheWindow &&
                              (!notes.latestCounted || *notes.latestCounted < *notes.latestPassed);
        return onlyLate ? tooLateSentence : sentence(LiveTargetState::missed);
    }
    if (!notes.shown)
        return outsideSentence;
    if (notes.nextWaiting &&
        (!notes.latestCountedShown ||
         *notes.nextWaiting - notes.key <= std::abs(*notes.latestCountedShown - notes.key)))
        return tooEarlySentence;
    return againSentence;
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

// What the second look finds: the window's presses that are no target's at all (positions in
// the window), and its judgement of the notes it looked at, which knows the presses of notes
// near the window's edge better than the window does.
struct SecondJudgement {
    std::vector<std::int64_t> untaken;
    std::vector<const TrackNote*> notes;
    std::optional<PerformanceAssessment> assessment;
};

// The window's left-over presses that are no target's at all. A press whose note has just left
// the target window (its key still sounding, or struck within the beat the press window adds)
// is left over by the window, yet it is that note's: the same presses are judged again with the
// notes that could take them, from a little before the press window, and only what that
// judgement leaves over too counts. A key held from long before brings the notes around its
// own press.
SecondJudgement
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

    SecondJudgement judged;
    judged.notes.reserve(targets.size());
    for (const std::size_t i : targets)
        judged.notes.push_back(&track.targets[i]);
    judged.assessment = PerformanceEvaluator::evaluateTargets(
        judged.notes, track.tempoMap, track.timeline ? &*track.timeline : nullptr, profile, presses,
        calibration, audioRouteID, speed);
    if (!judged.assessment) {
        judged.untaken = leftOver;
        return judged;
    }
    std::vector<bool> taken(presses.size(), false);
    for (const AssessedNote& note : judged.assessment->notes)
        if (note.playedIndex)
            taken[static_cast<std::size_t>(*note.playedIndex)] = true;
    std::copy_if(leftOver.begin(), leftOver.end(), std::back_inserter(judged.untaken),
                 [&](std::int64_t w) { return !taken[look.windowAt[static_cast<std::size_t>(w)]]; });
    return judged;
}

// Whether a note after the shown part asks for a key of `pitch`.
bool askedAfter(const PreparedTrack& track, std::int64_t pitch, const AssessmentProfileDefinition& profile,
                double windowEnd) {
    if (pitch < 0 || pitch > 127)
        return false;
    return track.lastStartOfPitch[static_cast<std::size_t>(pitch)] > windowEnd ||
           (profile.chordPitchPolicy == ChordPitchPolicy::pitchClass &&
            track.lastChordStartOfPitchClass[static_cast<std::size_t>(pitch % 12)] > windowEnd);
}

// Adds the notes that ask for the key from the stretch of the track before `until`, judged with
// the presses struck around them: a learner far behind may have meant the key for one of them.
void addNotesBefore(double until, KeyNotes& notes, std::int64_t pitch, const PreparedTrack& track,
                    const AssessmentProfileDefinition& profile, std::span<const PlayedNote> played,
                    const std::optional<TimingCalibration>& calibration,
                    std::optional<std::string_view> audioRouteID, double speed, double shownFrom,
                    double shownTo) {
    const double from = until - lookBackBeats;
    const auto begin = std::partition_point(track.targets.begin(), track.targets.end(),
                                            [&](const TrackNote& note) { return note.startBeat < from; });
    std::vector<const TrackNote*> stretch;
    for (auto it = begin; it != track.targets.end() && it->startBeat < until; ++it)
        stretch.push_back(&*it);
    const std::vector<std::size_t> sizes = chordSizes(stretch);
    bool asked = false;
    for (std::size_t i = 0; i < stretch.size() && !asked; ++i)
        asked = asksFor(*stretch[i], sizes[i], pitch, profile);
    if (!asked)
        return;
    std::vector<PlayedNote> presses;
    for (const PlayedNote& press : played)
        if (press.onsetBeat >= from - 1 && press.onsetBeat <= until + profile.onsetToleranceBeats + epsilon)
            presses.push_back(press);
    const auto assessment = PerformanceEvaluator::evaluateTargets(
        stretch, track.tempoMap, track.timeline ? &*track.timeline : nullptr, profile, presses, calibration,
        audioRouteID, speed);
    if (assessment)
        notes.add(stretch, *assessment, pitch, profile, from, shownFrom, shownTo);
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
    prepared.lastStartOfPitch.fill(-std::numeric_limits<double>::infinity());
    prepared.lastChordStartOfPitchClass.fill(-std::numeric_limits<double>::infinity());
    std::vector<const TrackNote*> targets;
    targets.reserve(prepared.targets.size());
    for (const TrackNote& note : prepared.targets)
        targets.push_back(&note);
    const std::vector<std::size_t> sizes = chordSizes(targets);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const TrackNote& note = *targets[i];
        if (note.pitch < 0 || note.pitch > 127)
            continue;
        double& last = prepared.lastStartOfPitch[static_cast<std::size_t>(note.pitch)];
        last = std::max(last, note.startBeat);
        if (sizes[i] >= 2) {
            double& lastChord =
                prepared.lastChordStartOfPitchClass[static_cast<std::size_t>(note.pitch % 12)];
            lastChord = std::max(lastChord, note.startBeat);
        }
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
    SecondJudgement extras;
    if (!assessment->extraPlayedIndices.empty())
        extras = pressesOfNoTarget(track, profile, played, second, assessment->extraPlayedIndices,
                                   std::move(positions), calibration, audioRouteID, beat, speed);
    result.extraAttacks = static_cast<std::int64_t>(extras.untaken.size());
    const PlayedNote* lastExtra = nullptr;
    for (const std::int64_t w : extras.untaken) {
        const PlayedNote& press = presses[static_cast<std::size_t>(w)];
        if (!lastExtra || press.onsetBeat >= lastExtra->onsetBeat)
            lastExtra = &press;
    }
    if (lastExtra && (!latest || lastExtra->onsetBeat > latestAt)) {
        KeyNotes notes;
        notes.key = judgedOnset(track, calibration, audioRouteID, lastExtra->onsetBeat, speed);
        // The second look knows which notes near the window's edge were played, from the first
        // note whose presses it surely had.
        const double judgedFrom = second.from + 1;
        if (extras.assessment)
            notes.add(extras.notes, *extras.assessment, lastExtra->pitch, profile, judgedFrom, windowStart,
                      windowEnd);
        else
            notes.add(targets, *assessment, lastExtra->pitch, profile, judgedFrom, windowStart, windowEnd);
        if (!notes.latestPassed)
            addNotesBefore(judgedFrom, notes, lastExtra->pitch, track, profile, played, calibration,
                           audioRouteID, speed, windowStart, windowEnd);
        result.sentence =
            uncountedKeySentence(notes, askedAfter(track, lastExtra->pitch, profile, windowEnd));
    } else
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
           snapshot.sentence == tooLateSentence || snapshot.sentence == againSentence;
}

} // namespace tonemoor::LiveFeedback
