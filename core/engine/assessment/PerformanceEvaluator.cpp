/*
 * Judges a take by pairing written notes with key presses, then measuring timing, release, touch,
 * chords, silences and tempo from those pairs. evaluate collects the player notes and, for a
 * calibration of the same route, a timeline; evaluateTargets puts the targets in order; judge does
 * the measuring. judge refuses unusable input before it matches, because the later steps index by
 * pitch and divide by counts without checking again. Matching then has to come before the rest,
 * since extras, chord checks and accuracies all read which press a target took. Targets and kept
 * presses are referred to by position, and played indices appear in the result.
 */
#include "core/engine/assessment/PerformanceEvaluator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <numeric>
#include <string>
#include <unordered_set>
#include <utility>

namespace tonemoor::PerformanceEvaluator {

namespace {

// Slack for rounding in beat arithmetic: 1.1 − 1.0 comes out slightly above 0.1 in binary, and
// would fail a chord spread tolerance of 0.1 without it.
constexpr double epsilon = 1e-9;
constexpr std::size_t pitchCount = 256; // a played pitch is a byte
constexpr std::size_t pitchClassCount = 12;

namespace sentence {
constexpr std::string_view requiredNotes =
    "Keep the section entries and the held ending intact. Rehearse the "
    "highlighted hand or passage, then return to the whole piece.";
constexpr std::string_view tempo =
    "This speed is outside the lesson's scored tempo range. Try the shown speed.";
constexpr std::string_view musicalPassClean =
    "A complete musical take passed, with clear section entries and ending.";
constexpr std::string_view musicalPass = "A complete musical take passed. Keep the flow; you can polish the "
                                         "highlighted notes in section practice.";
constexpr std::string_view missed = "Some target notes were missed. Try the highlighted notes again.";
constexpr std::string_view rest = "Keep the silent gap between the shown notes.";
constexpr std::string_view extra = "The target notes arrived, with extra key presses between them.";
constexpr std::string_view spread = "Play the chord notes closer together.";
constexpr std::string_view overlap =
    "Let all the highlighted notes sound together briefly, then release each key.";
constexpr std::string_view release = "Hold each note closer to its shown length.";
constexpr std::string_view velocity = "Try the indicated soft or firm touch again.";
constexpr std::string_view matched = "The notes matched this exercise.";
} // namespace sentence

// Infinity would pass the comparison alone, so finiteness is tested as well.
bool isFiniteAtLeastZero(double value) {
    return std::isfinite(value) && value >= 0;
}

bool isFraction(double value) {
    return std::isfinite(value) && value >= 0 && value <= 1;
}

// A setting that is absent passes, because its check is then not made at all. Speed must be above
// zero, as it scales the tempo and the calibration divides by it.
bool profileAndSpeedAreUsable(const AssessmentProfileDefinition& profile, double speed) {
    if (!isFiniteAtLeastZero(profile.onsetToleranceBeats) || !isFraction(profile.passAccuracy))
        return false;
    if (profile.releaseToleranceBeats && !isFiniteAtLeastZero(*profile.releaseToleranceBeats))
        return false;
    // With kept velocities of 1 to 127, this range holds the bounds computed in judge between −126
    // and 254.
    if (profile.velocityTolerance && (*profile.velocityTolerance < 0 || *profile.velocityTolerance > 127))
        return false;
    if (profile.chordSpreadToleranceBeats && !isFiniteAtLeastZero(*profile.chordSpreadToleranceBeats))
        return false;
    // Zero is refused here, unlike for the tolerances: an overlap minimum that is present must ask
    // for some shared sound.
    if (profile.minimumChordOverlapBeats &&
        !(std::isfinite(*profile.minimumChordOverlapBeats) && *profile.minimumChordOverlapBeats > 0))
        return false;
    if (!(std::isfinite(speed) && speed > 0))
        return false;
    return !profile.minimumReleaseAccuracy || isFraction(*profile.minimumReleaseAccuracy);
}

// The pitch range is a precondition of pitchSeen and of the Matcher buckets, which use the pitch
// as an index with no check of their own.
bool targetIsUsable(const TrackNote& note) {
    return note.pitch >= 0 && note.pitch <= 127 && isFiniteAtLeastZero(note.startBeat) &&
           std::isfinite(note.durationBeats) && note.durationBeats > 0;
}

double endBeat(const TrackNote& note) {
    return note.startBeat + note.durationBeats;
}

// Target positions of each chord group, ordered by group ID: failures are listed in that order.
using ChordGroups = std::vector<TrackNote::ChordGroup>;

// Members are positions in this very span, so the groups hold only for this order of targets. That
// is why evaluateTargets sorts before judge builds them.
ChordGroups chordGroups(std::span<const TrackNote* const> targets) {
    ChordGroups groups = TrackNote::chordGroups(targets);
    std::sort(groups.begin(), groups.end(),
              [](const auto& a, const auto& b) { return a.chordGroupID < b.chordGroupID; });
    return groups;
}

// Tests the written chords, not the take: each group needs two or more different pitches with one
// common start, and its shortest note must last the minimum. Notes starting at beat 4 and lasting
// 1 and 0.5 beats share 0.5, so a minimum of 0.75 makes the whole evaluation return no value.
bool chordGroupsCanOverlap(std::span<const TrackNote* const> targets, const ChordGroups& groups,
                           double minimumOverlap) {
    for (const auto& [id, members] : groups) {
        if (members.size() < 2)
            return false;
        const double start = targets[members.front()]->startBeat;
        double earliestEnd = std::numeric_limits<double>::infinity();
        std::array<bool, 128> pitchSeen{};
        for (const std::size_t i : members) {
            const TrackNote& note = *targets[i];
            auto& seen = pitchSeen[static_cast<std::size_t>(note.pitch)];
            // One key cannot sound twice at once, so a repeated pitch rules the group out. Starts
            // are compared exactly, with no epsilon.
            if (seen || note.startBeat != start)
                return false;
            seen = true;
            earliestEnd = std::min(earliestEnd, endBeat(note));
        }
        if ((earliestEnd - start) + epsilon < minimumOverlap)
            return false;
    }
    return true;
}

// The set holds views of the targets' IDs, not copies. An empty required list passes here, yet
// still makes the profile count as one with musical anchors.
bool requiredNotesAreTargets(std::span<const TrackNote* const> targets,
                             const std::vector<std::string>& required) {
    std::unordered_set<std::string_view> ids;
    ids.reserve(targets.size());
    for (const TrackNote* target : targets)
        ids.insert(target->id);
    return std::all_of(required.begin(), required.end(),
                       [&](const std::string& id) { return ids.contains(id); });
}

// A press that passed isKept. The effective onset is the calibrated one, or the played one when
// there is no adjustment; raw onset, release and velocity are read through the pointer, so the
// played notes must outlive it.
struct KeptPress {
    std::size_t playedIndex = 0;
    double effectiveOnset = 0;
    const PlayedNote* note = nullptr;
};

// A press refused here vanishes from the judgement: it can neither match a target nor count as an
// extra that lowers the accuracy.
bool isKept(const PlayedNote& note, double tolerance) {
    if (note.origin != MIDIInputOrigin::hardware || note.stream != MIDIStream::liveKeys)
        return false;
    // Targets start at beat 0 or later, so −tolerance is the earliest useful onset. The onset is
    // taken as played, before any calibration.
    if (!std::isfinite(note.onsetBeat) || note.onsetBeat < -tolerance)
        return false;
    // The field is a byte and could hold up to 255; in MIDI a note-on with velocity 0 means a
    // release.
    if (note.velocity < 1 || note.velocity > 127)
        return false;
    // A key still held is kept, so it can match; it fails later where a release is needed.
    return !note.releaseBeat || (std::isfinite(*note.releaseBeat) && *note.releaseBeat >= note.onsetBeat);
}

// Finds, for each target in turn, the first unused press in (effective onset, played
// index) order that lies in the target's window and fits its pitch. Presses are bucketed
// by pitch and by pitch class in that order; since windows only move later from target to
// target, a press that is used or already left behind by one target is never a candidate
// again, and each bucket's cursor only moves forward.
class Matcher {
public:
    // Both bucket sets are filled from one sorted order. The kept list must be the same one later
    // passed to take, since positions in it are stored.
    Matcher(const std::vector<KeptPress>& kept, bool withPitchClasses) : used_(kept.size(), false) {
        std::vector<std::size_t> order(kept.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        // Kept presses follow played order, which need not be onset order. The played index
        // settles equal onsets, as std::sort alone gives no fixed order for them.
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (kept[a].effectiveOnset != kept[b].effectiveOnset)
                return kept[a].effectiveOnset < kept[b].effectiveOnset;
            return kept[a].playedIndex < kept[b].playedIndex;
        });
        byPitch_ = Buckets(kept, order, pitchCount, [](std::uint8_t pitch) { return std::size_t{pitch}; });
        // Without this the class buckets stay empty and must not be asked for; judge derives both
        // this flag and the one for take from the same policy.
        if (withPitchClasses)
            byPitchClass_ = Buckets(kept, order, pitchClassCount,
                                    [](std::uint8_t pitch) { return std::size_t{pitch} % 12; });
    }

    // The kept position of the press the target takes, if any.
    std::optional<std::size_t> take(const std::vector<KeptPress>& kept, std::int64_t pitch, bool byPitchClass,
                                    double earliest, double latest) {
        // The two bucket sets have their own cursors but share used_, so a press taken by exact
        // pitch is not taken again by pitch class.
        Buckets& buckets = byPitchClass ? byPitchClass_ : byPitch_;
        const std::size_t bucket =
            byPitchClass ? static_cast<std::size_t>(pitch) % 12 : static_cast<std::size_t>(pitch);
        // A reference, so the progress made for this target carries over to the next one in the
        // bucket.
        std::size_t& cursor = buckets.cursors[bucket];
        const std::size_t end = buckets.starts[bucket + 1];
        // A press passed over as too early is gone for good, which is right only while targets
        // come in rising start order. With tolerance 0.25 and targets of one pitch at beats 1 and
        // 2, a press at 1.5 is too late for the first and is then skipped by the second, whose
        // window opens at 1.75.
        while (cursor < end &&
               (used_[buckets.presses[cursor]] || kept[buckets.presses[cursor]].effectiveOnset < earliest))
            ++cursor;
        if (cursor == end)
            return std::nullopt;
        const std::size_t candidate = buckets.presses[cursor];
        // Too late for this target, but the cursor stays put so that a later target can still take
        // the press.
        if (!(kept[candidate].effectiveOnset <= latest))
            return std::nullopt;
        used_[candidate] = true;
        return candidate;
    }

    bool isUsed(std::size_t keptPosition) const { return used_[keptPosition]; }

private:
    struct Buckets {
        std::vector<std::size_t> presses; // kept positions, bucket by bucket, each in press order
        std::vector<std::size_t> starts;  // bucket b occupies presses[starts[b] ..< starts[b + 1]]
        std::vector<std::size_t> cursors;

        Buckets() = default;
        template <class Key>
        Buckets(const std::vector<KeptPress>& kept, const std::vector<std::size_t>& order, std::size_t count,
                Key key)
            : presses(order.size()), starts(count + 1, 0) {
            // A counting sort. Counts go one slot up so that the running sum turns them into
            // starts: keys 0, 2, 2 with three buckets count as 0, 1, 0, 2 and sum to 0, 1, 1, 3,
            // which leaves bucket 1 empty and gives bucket 2 positions 1 and 2.
            for (const std::size_t k : order)
                ++starts[key(kept[k].note->pitch) + 1];
            std::partial_sum(starts.begin(), starts.end(), starts.begin());
            cursors.assign(starts.begin(), starts.end() - 1);
            // Filling moves its positions forward, so it works on a copy and the cursors stay at
            // the bucket starts. Walking the presses in sorted order keeps that order inside each
            // bucket.
            std::vector<std::size_t> fill = cursors;
            for (const std::size_t k : order)
                presses[fill[key(kept[k].note->pitch)]++] = k;
        }
    };

    std::vector<bool> used_; // by kept position
    Buckets byPitch_;
    Buckets byPitchClass_;
};

// The whole must not be zero; callers pass a count they have tested, or one at least as large as
// the non-empty target list.
double ratio(std::size_t part, std::size_t whole) {
    return static_cast<double>(part) / static_cast<double>(whole);
}

// Extras whose effective onset falls strictly inside a silence between written notes.
std::vector<std::int64_t> restViolations(std::span<const TrackNote* const> targets,
                                         const std::vector<KeptPress>& kept,
                                         const std::vector<std::size_t>& extraPositions) {
    // Rests come out in order, each starting after the previous one ends.
    std::vector<std::pair<double, double>> rests;
    // The latest end of the notes so far, so a long note covers gaps beneath it. Notes at 0 to 1
    // and 2 to 3 leave a rest from 1 to 2; a further note from 0 to 4 removes it. At least one
    // target is required.
    double soundingEnd = endBeat(*targets.front());
    for (const TrackNote* target : targets) {
        if (target->startBeat - soundingEnd > epsilon)
            rests.emplace_back(soundingEnd, target->startBeat);
        soundingEnd = std::max(soundingEnd, endBeat(*target));
    }
    std::vector<std::int64_t> violations;
    // Matched presses are not looked at, so an early but accepted onset inside a rest is no
    // violation.
    for (const std::size_t k : extraPositions) {
        const double onset = kept[k].effectiveOnset;
        // Finds the first rest starting at or after the onset, so the one before it is the only
        // rest that can contain it. With rests 1 to 2 and 3 to 4, an onset of 3.5 falls in the
        // second, while an onset of exactly 3 falls in none.
        const auto after = std::partition_point(
            rests.begin(), rests.end(), [&](const std::pair<double, double>& r) { return r.first < onset; });
        if (after != rests.begin() && onset < std::prev(after)->second)
            violations.push_back(static_cast<std::int64_t>(kept[k].playedIndex));
    }
    return violations;
}

// Slowest and fastest tempo heard, in beats per minute after the speed is applied; both are 0 when
// no tempo entry touches the targets.
struct EffectiveTempo {
    double least = 0;
    double greatest = 0;
};

// Takes the tempo entries that sound between the first target's start and the latest end. At speed
// 0.5, entries of 120 and 90 give 45 and 60.
EffectiveTempo effectiveTempo(std::span<const TrackNote* const> targets,
                              const std::vector<TempoChange>& tempoMap, double speed) {
    const double spanStart = targets.front()->startBeat;
    double spanEnd = endBeat(*targets.front());
    for (const TrackNote* target : targets)
        spanEnd = std::max(spanEnd, endBeat(*target));
    std::optional<EffectiveTempo> tempo;
    for (std::size_t i = 0; i < tempoMap.size(); ++i) {
        const double start = tempoMap[i].startBeat;
        // An entry lasts until the next one starts and the last has no end, so the map has to be
        // in beat order.
        const double end =
            i + 1 < tempoMap.size() ? tempoMap[i + 1].startBeat : std::numeric_limits<double>::infinity();
        // Touching is not overlapping: a change exactly where the last note ends does not count.
        if (!(start < spanEnd && end > spanStart))
            continue;
        const double bpm = speed * tempoMap[i].bpm;
        if (!tempo)
            tempo = EffectiveTempo{bpm, bpm};
        else
            tempo = EffectiveTempo{std::min(tempo->least, bpm), std::max(tempo->greatest, bpm)};
    }
    return tempo.value_or(EffectiveTempo{});
}

// The first rule that applies wins, so the order of the tests is the order of importance. The
// assessment must already hold its lists, accuracies and pass result.
std::string_view feedbackSentence(const AssessmentProfileDefinition& profile, const PerformanceAssessment& a,
                                  bool requiredSatisfied, bool anyMissed) {
    const bool musicalAnchors = profile.requiredNoteIDs || profile.minimumReleaseAccuracy;
    const double releaseMinimum = profile.minimumReleaseAccuracy.value_or(1);
    if (!requiredSatisfied)
        return sentence::requiredNotes;
    if (!a.tempoEligible)
        return sentence::tempo;
    // Tested before the missed and extra notes, since a take can pass with accuracy below 1.
    // Without musical anchors such a take still gets the missed or extra sentence.
    if (a.passed && musicalAnchors)
        return a.noteAccuracy >= 1 && (!a.releaseAccuracy || *a.releaseAccuracy >= 1)
                   ? sentence::musicalPassClean
                   : sentence::musicalPass;
    if (anyMissed)
        return sentence::missed;
    if (!a.restViolationIndices.empty())
        return sentence::rest;
    if (!a.extraPlayedIndices.empty())
        return sentence::extra;
    if (!a.chordSpreadFailures.empty())
        return sentence::spread;
    if (!a.chordOverlapFailures.empty())
        return sentence::overlap;
    if (a.releaseAccuracy && *a.releaseAccuracy < releaseMinimum)
        return sentence::release;
    if (a.velocityAccuracy && *a.velocityAccuracy < 1)
        return sentence::velocity;
    // With nothing missed and nothing extra the note accuracy is 1, so a take that reaches this
    // point has passed.
    return sentence::matched;
}

// Depends on the profile alone, not on the take. Musical anchors take precedence when a chord
// overlap minimum is set too.
std::string_view evaluatorVersion(const AssessmentProfileDefinition& profile) {
    if (profile.requiredNoteIDs || profile.minimumReleaseAccuracy)
        return versionV4MusicalAnchors;
    return profile.minimumChordOverlapBeats ? versionV3ChordOverlap : versionV2;
}

// Expects targets in target order with no start that is not a number. Returns no value when the
// input cannot be judged, as distinct from an assessment that did not pass.
std::optional<PerformanceAssessment>
judge(std::span<const TrackNote* const> targets, const std::vector<TempoChange>& tempoMap,
      const TempoTimeline* timeline, const AssessmentProfileDefinition& profile,
      std::span<const PlayedNote> played, const std::optional<TimingCalibration>& calibration,
      std::optional<std::string_view> audioRouteID, double speed) {
    if (targets.empty() || !profileAndSpeedAreUsable(profile, speed))
        return std::nullopt;
    // Has to precede the chord check and the matching, which both index arrays by target pitch.
    if (!std::all_of(targets.begin(), targets.end(), [](const TrackNote* t) { return targetIsUsable(*t); }))
        return std::nullopt;
    if (profile.requiredNoteIDs && !requiredNotesAreTargets(targets, *profile.requiredNoteIDs))
        return std::nullopt;
    // Built even without an overlap minimum, because pitch-class matching and the spread check use
    // the groups too.
    const ChordGroups groups = chordGroups(targets);
    if (profile.minimumChordOverlapBeats &&
        !chordGroupsCanOverlap(targets, groups, *profile.minimumChordOverlapBeats))
        return std::nullopt;

    const double tolerance = profile.onsetToleranceBeats;
    PerformanceAssessment assessment;
    // All four conditions are needed: the adjustment below dereferences the calibration, the route
    // and the timeline on the strength of this flag.
    assessment.calibrationApplied =
        calibration && audioRouteID && calibration->audioRouteID() == *audioRouteID && timeline;

    std::vector<KeptPress> kept;
    for (std::size_t i = 0; i < played.size(); ++i) {
        const PlayedNote& note = played[i];
        if (!isKept(note, tolerance))
            continue;
        double effective = note.onsetBeat;
        // When no adjusted beat can be found, this press falls back to its played onset while the
        // others stay adjusted.
        if (assessment.calibrationApplied)
            effective = calibration->adjustedBeat(*timeline, *audioRouteID, note.onsetBeat, speed)
                            .value_or(effective);
        // Dropped presses leave no gap in the kept list, so the original index is stored for
        // reporting.
        kept.push_back({i, effective, &note});
    }

    const bool pitchClassPolicy = profile.chordPitchPolicy == ChordPitchPolicy::pitchClass;
    // Stays 0 for a note outside any chord group. Such notes, and groups of one, need the exact
    // pitch even under the pitch-class policy.
    std::vector<std::size_t> groupSize(targets.size(), 0);
    for (const auto& [id, members] : groups)
        for (const std::size_t i : members)
            groupSize[i] = members.size();

    Matcher matcher(kept, pitchClassPolicy);
    std::vector<std::optional<std::size_t>> matchOf(targets.size());
    // Equal tolerance and rising starts make the windows move only forward, as the Matcher cursors
    // require.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const TrackNote& target = *targets[i];
        const double earliest = target.startBeat - tolerance - epsilon;
        const double latest = target.startBeat + tolerance + epsilon;
        // In a chord under the pitch-class policy the octave is free: a target of 60 accepts a
        // press of 72, since both leave 0 when divided by 12.
        matchOf[i] =
            matcher.take(kept, target.pitch, pitchClassPolicy && groupSize[i] >= 2, earliest, latest);
    }

    std::size_t matched = 0;
    std::size_t releasesWithin = 0;
    std::size_t velocitiesJudged = 0;
    std::size_t velocitiesWithin = 0;
    double onsetErrorSum = 0;
    double adjustedErrorSum = 0;
    assessment.notes.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const TrackNote& target = *targets[i];
        AssessedNote note;
        note.targetID = target.id;
        if (const auto k = matchOf[i]) {
            const KeptPress& press = kept[*k];
            const PlayedNote& playedNote = *press.note;
            ++matched;
            note.playedIndex = static_cast<std::int64_t>(press.playedIndex);
            // The raw error is kept even when a calibration applies. Negative means early: a press
            // at 3.9 for a target at 4 gives −0.1.
            note.onsetErrorBeats = playedNote.onsetBeat - target.startBeat;
            // Magnitudes are summed so that early and late do not cancel: −0.1 and 0.1 average to
            // 0.1, not 0.
            onsetErrorSum += std::abs(*note.onsetErrorBeats);
            if (assessment.calibrationApplied) {
                note.adjustedOnsetErrorBeats = press.effectiveOnset - target.startBeat;
                adjustedErrorSum += std::abs(*note.adjustedOnsetErrorBeats);
            }
            if (profile.releaseToleranceBeats) {
                // A key still held stays at false and counts against the release accuracy, with no
                // error value given.
                note.releaseWithinTolerance = false;
                if (playedNote.releaseBeat) {
                    // Compares lengths, not release positions, so a late onset is not punished
                    // twice. A press from 4.2 to 5.2 for a one-beat target at 4 has no release
                    // error.
                    note.releaseErrorBeats =
                        (*playedNote.releaseBeat - playedNote.onsetBeat) - target.durationBeats;
                    note.releaseWithinTolerance =
                        std::abs(*note.releaseErrorBeats) <= *profile.releaseToleranceBeats;
                }
                releasesWithin += *note.releaseWithinTolerance ? 1 : 0;
            }
            if (profile.velocityTolerance && target.targetVelocity) {
                // Bounded on the played side so that no written velocity can overflow.
                const std::int64_t velocity = playedNote.velocity;
                const std::int64_t written = *target.targetVelocity;
                // A played velocity of 80 with tolerance 10 accepts written values from 70 to 90.
                note.velocityWithinTolerance = written >= velocity - *profile.velocityTolerance &&
                                               written <= velocity + *profile.velocityTolerance;
                ++velocitiesJudged;
                velocitiesWithin += *note.velocityWithinTolerance ? 1 : 0;
            }
        }
        // Missed targets get an entry too, which keeps the list in step with the targets.
        assessment.notes.push_back(std::move(note));
    }

    std::vector<std::size_t> extraPositions;
    for (std::size_t k = 0; k < kept.size(); ++k)
        if (!matcher.isUsed(k)) {
            // Kept positions serve the rest check, while the assessment receives played indices.
            extraPositions.push_back(k);
            assessment.extraPlayedIndices.push_back(static_cast<std::int64_t>(kept[k].playedIndex));
        }
    assessment.restViolationIndices = restViolations(targets, kept, extraPositions);

    for (const auto& [id, members] : groups) {
        const bool allMatched = std::all_of(members.begin(), members.end(),
                                            [&](std::size_t i) { return matchOf[i].has_value(); });
        // A chord with a missing note is not judged for spread; the miss already lowers the note
        // accuracy.
        if (profile.chordSpreadToleranceBeats && members.size() >= 2 && allMatched) {
            const auto [first, last] =
                std::minmax_element(members.begin(), members.end(), [&](std::size_t a, std::size_t b) {
                    return kept[*matchOf[a]].effectiveOnset < kept[*matchOf[b]].effectiveOnset;
                });
            // Measured on effective onsets: 4.0, 4.05 and 4.12 spread over 0.12 beats and fail a
            // tolerance of 0.1.
            if (kept[*matchOf[*last]].effectiveOnset - kept[*matchOf[*first]].effectiveOnset >
                *profile.chordSpreadToleranceBeats + epsilon)
                assessment.chordSpreadFailures.emplace_back(id);
        }
        if (profile.minimumChordOverlapBeats) {
            // Starting as failed for an incomplete chord also keeps the loop from dereferencing a
            // match that is not there.
            bool failed = !allMatched;
            double earliestRelease = std::numeric_limits<double>::infinity();
            double latestOnset = -std::numeric_limits<double>::infinity();
            for (std::size_t m = 0; m < members.size() && !failed; ++m) {
                const PlayedNote& note = *kept[*matchOf[members[m]]].note;
                // Without a release the shared time has no known end, so a key still held fails
                // the chord.
                failed = !note.releaseBeat;
                if (!failed) {
                    earliestRelease = std::min(earliestRelease, *note.releaseBeat);
                    latestOnset = std::max(latestOnset, note.onsetBeat);
                }
            }
            // Shared sound runs from the last onset to the first release. Presses at 4.0 to 5.0
            // and 4.2 to 4.6 share 0.4 beats, short of a minimum of 0.5.
            if (failed || (earliestRelease - latestOnset) + epsilon < *profile.minimumChordOverlapBeats)
                assessment.chordOverlapFailures.emplace_back(id);
        }
    }

    assessment.evaluatorVersion = evaluatorVersion(profile);
    // Dividing by the larger count makes both misses and extras cost: 8 targets all matched among
    // 10 presses give 0.8, and 6 matched with no extras give 0.75.
    assessment.noteAccuracy = ratio(matched, std::max(targets.size(), kept.size()));
    // With no match there is nothing to average; the means and the release accuracy stay unset
    // rather than dividing by zero.
    if (matched > 0) {
        assessment.meanAbsoluteOnsetErrorBeats = onsetErrorSum / static_cast<double>(matched);
        if (assessment.calibrationApplied)
            assessment.adjustedMeanAbsoluteOnsetErrorBeats = adjustedErrorSum / static_cast<double>(matched);
        if (profile.releaseToleranceBeats)
            assessment.releaseAccuracy = ratio(releasesWithin, matched);
    }
    if (velocitiesJudged > 0)
        assessment.velocityAccuracy = ratio(velocitiesWithin, velocitiesJudged);

    const EffectiveTempo tempo = effectiveTempo(targets, tempoMap, speed);
    assessment.effectiveMinimumTempoBPM = tempo.least;
    assessment.effectiveMaximumTempoBPM = tempo.greatest;
    // The slowest and the fastest passage must both lie within the profile's range, limits
    // included.
    assessment.tempoEligible =
        profile.minimumTempoBPM <= tempo.least && tempo.greatest <= profile.maximumTempoBPM;

    bool requiredSatisfied = true;
    if (profile.requiredNoteIDs) {
        const std::unordered_set<std::string_view> required(profile.requiredNoteIDs->begin(),
                                                            profile.requiredNoteIDs->end());
        // When releases are judged, a required note also needs a good one; comparing with true
        // makes an unset result fail as well.
        for (const AssessedNote& note : assessment.notes)
            if (required.contains(note.targetID) &&
                (!note.matched() || (profile.releaseToleranceBeats && note.releaseWithinTolerance != true)))
                requiredSatisfied = false;
    }

    // An accuracy that was not measured does not block a pass. Extras outside rests count only
    // through the note accuracy, whereas one inside a rest fails the take outright. The release
    // accuracy has to be 1 unless the profile sets a lower minimum.
    assessment.passed = assessment.tempoEligible && requiredSatisfied &&
                        assessment.noteAccuracy >= profile.passAccuracy &&
                        (!assessment.releaseAccuracy ||
                         *assessment.releaseAccuracy >= profile.minimumReleaseAccuracy.value_or(1)) &&
                        (!assessment.velocityAccuracy || *assessment.velocityAccuracy == 1) &&
                        assessment.chordSpreadFailures.empty() && assessment.chordOverlapFailures.empty() &&
                        assessment.restViolationIndices.empty();
    // Comes last because the sentence depends on the pass result set just above.
    assessment.feedback = feedbackSentence(profile, assessment, requiredSatisfied, matched < targets.size());
    return assessment;
}

} // namespace

// The ID settles equal starts, so the order does not depend on how the caller listed the notes
// unless both keys are equal.
bool precedesInTargetOrder(const TrackNote& a, const TrackNote& b) {
    if (a.startBeat != b.startBeat)
        return a.startBeat < b.startBeat;
    return a.id < b.id;
}

std::optional<PerformanceAssessment>
evaluateTargets(std::span<const TrackNote* const> targets, const std::vector<TempoChange>& tempoMap,
                const TempoTimeline* timeline, const AssessmentProfileDefinition& profile,
                std::span<const PlayedNote> played, const std::optional<TimingCalibration>& calibration,
                std::optional<std::string_view> audioRouteID, double speed) {
    const auto inOrder = [](const TrackNote* a, const TrackNote* b) { return precedesInTargetOrder(*a, *b); };
    // A start beat that is not a number has no place in the order; such a target is refused anyway.
    if (std::any_of(targets.begin(), targets.end(),
                    [](const TrackNote* t) { return std::isnan(t->startBeat); }))
        return std::nullopt;
    // The usual order needs no copy, which matters to callers that judge many windows.
    if (std::is_sorted(targets.begin(), targets.end(), inOrder))
        return judge(targets, tempoMap, timeline, profile, played, calibration, audioRouteID, speed);
    // Copies pointers, not notes, so the caller's list stays as it was. The assessed notes then
    // come out in sorted order, not in the given one.
    std::vector<const TrackNote*> sorted(targets.begin(), targets.end());
    std::stable_sort(sorted.begin(), sorted.end(), inOrder);
    return judge(sorted, tempoMap, timeline, profile, played, calibration, audioRouteID, speed);
}

std::optional<PerformanceAssessment> evaluate(const TrackDefinition& track,
                                              const AssessmentProfileDefinition& profile,
                                              std::span<const PlayedNote> played,
                                              const std::optional<TimingCalibration>& calibration,
                                              std::optional<std::string_view> audioRouteID, double speed) {
    const std::vector<const TrackNote*> targets = track.playerNotes();
    // The timeline serves the calibration alone, so it is not built when the routes differ. If
    // none can be made, a null pointer is passed and the take is judged uncalibrated.
    std::optional<TempoTimeline> timeline;
    if (calibration && audioRouteID && calibration->audioRouteID() == *audioRouteID)
        timeline = TempoTimeline::make(track);
    return evaluateTargets(targets, track.tempoMap, timeline ? &*timeline : nullptr, profile, played,
                           calibration, audioRouteID, speed);
}

} // namespace tonemoor::PerformanceEvaluator
