#include "core/engine/assessment/LiveFeedback.h"

#include "core/engine/a50/A50KeyMap.h"
#include "core/engine/assessment/PerformanceEvaluator.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

namespace tonemoor::LiveFeedback {

namespace {

// How far before the presses' window the second look at left-over presses begins, so that
// the notes just before them have taken their own presses first.
constexpr double leadInBeats = 2;
// How far before the beat (and the onset tolerance before that) the line looks for the notes a
// key of a learner far behind may have been meant for: the second look's reach and sixteen beats
// before the notes it judges.
constexpr double keyLookBackBeats = 26;
constexpr double epsilon = 1e-9;

LiveTargetState timingState(const AssessedNote& note) {
    const double error = note.adjustedOnsetErrorBeats.value_or(note.onsetErrorBeats.value_or(0));
    if (error < -onTimeBeats)
        return LiveTargetState::early;
    if (error > onTimeBeats)
        return LiveTargetState::late;
    return LiveTargetState::matched;
}

// `judgedBeat` is the beat on the time base keys are judged by (through a calibrated route, the
// beat a key struck now would count at): a note has passed only once no key can count for it.
LiveTargetState state(const TrackNote& target, const AssessedNote& note, const PlayedNote* press,
                      const AssessmentProfileDefinition& profile, double beat, double judgedBeat) {
    if (!note.matched() || !press)
        return target.startBeat + profile.onsetToleranceBeats < judgedBeat ? LiveTargetState::missed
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

LiveSentence sentenceOf(LiveTargetState state) {
    switch (state) {
    case LiveTargetState::matched:
    case LiveTargetState::released:
        return LiveSentence::matched;
    case LiveTargetState::early:
        return LiveSentence::early;
    case LiveTargetState::late:
        return LiveSentence::late;
    case LiveTargetState::held:
        return LiveSentence::keepHolding;
    case LiveTargetState::shortHold:
        return LiveSentence::holdLonger;
    case LiveTargetState::longHold:
        return LiveSentence::letGo;
    case LiveTargetState::missed:
        return LiveSentence::passed;
    case LiveTargetState::upcoming:
        break;
    }
    return LiveSentence::waiting;
}

// `expected` names the note a wrong key was struck for.
std::string text(LiveSentence kind, const std::string& expected) {
    switch (kind) {
    case LiveSentence::waiting:
        break;
    case LiveSentence::matched:
        return "That note matched.";
    case LiveSentence::early:
        return "That note was a little early.";
    case LiveSentence::late:
        return "That note was a little late.";
    case LiveSentence::keepHolding:
        return "Keep holding the key until the block ends.";
    case LiveSentence::holdLonger:
        return "Hold that key for the shown length.";
    case LiveSentence::letGo:
        return "Release that key when the block ends.";
    case LiveSentence::passed:
        return "A note passed; try it on the next run.";
    case LiveSentence::outsideShown:
        return "That key was outside the shown part. Keep following the next notes.";
    case LiveSentence::tooEarly:
        return "That key came too early to count for its note.";
    case LiveSentence::tooLate:
        return "That key came too late to count for its note.";
    case LiveSentence::playedAgain:
        return "That key was played again after its note counted.";
    case LiveSentence::wrongKey:
        return "That key was not the note at the line; it asked for " + expected + ".";
    case LiveSentence::betweenNotes:
        return "That key came between notes; no note near it asked for it.";
    }
    return "Play when a note reaches the line.";
}

// The beat at which the evaluator places a press made at `onset`.
double judgedOnset(const PreparedTrack& track, const std::optional<TimingCalibration>& calibration,
                   std::optional<std::string_view> audioRouteID, double onset, double speed) {
    if (!calibration || !audioRouteID || !track.timeline)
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

// How many of the targets' distinct starts lie strictly between two beats.
std::size_t startsBetween(const PreparedTrack& track, double a, double b) {
    const auto from = std::upper_bound(track.starts.begin(), track.starts.end(), std::min(a, b));
    return static_cast<std::size_t>(std::lower_bound(from, track.starts.end(), std::max(a, b)) - from);
}

// What became of the notes around a strike that no note took: those that ask for its key, and
// those at the line when it went down.
struct KeyNotes {
    double key = 0; // the judged beat of that strike
    std::int64_t pitch = 0;
    bool shown = false;                  // a shown note that has not gone by unplayed asks for it
    std::optional<double> latestPassed;  // start of the latest note that went by unplayed before it
    std::optional<double> latestCounted; // start of the latest note a strike of it counted for
    std::optional<double> latestCountedShown;
    std::optional<double> nextWaiting; // start of the first shown note still waiting for it
    // Of the notes of any key that start before the strike, the latest start of one still without
    // its key.
    std::optional<double> latestUnplayedBefore;
    bool askedAtTheLine = false;            // a note within the onset tolerance asks for it
    const TrackNote* unplayedAtTheLine = nullptr; // the nearest such note still waiting for its key
    bool withinCounted = false;                   // struck while a note of it whose key counted still runs

    // The strike is the latest thing the learner did, so a counted note is one the learner had
    // already played. Only notes from `from` on are read, those whose presses the
    // judgement surely had; the notes shown are those touching `shownFrom` to `shownTo`.
    void add(std::span<const TrackNote* const> targets, const PerformanceAssessment& assessment,
             const AssessmentProfileDefinition& profile, double from, double shownFrom, double shownTo) {
        const std::vector<std::size_t> sizes = chordSizes(targets);
        const auto later = [](std::optional<double>& latest, double start) {
            latest = latest ? std::max(*latest, start) : start;
        };
        const auto nearer = [&](const TrackNote& a, const TrackNote& b) {
            const double byTime = std::abs(a.startBeat - key) - std::abs(b.startBeat - key);
            return byTime != 0 ? byTime < 0 : std::abs(a.pitch - pitch) < std::abs(b.pitch - pitch);
        };
        for (std::size_t i = 0; i < targets.size(); ++i) {
            const TrackNote& note = *targets[i];
            if (note.startBeat < from)
                continue;
            const bool counted = assessment.notes[i].matched();
            if (note.startBeat < key && !counted)
                later(latestUnplayedBefore, note.startBeat);
            const bool asks = asksFor(note, sizes[i], pitch, profile);
            if (std::abs(note.startBeat - key) <= profile.onsetToleranceBeats + epsilon) {
                askedAtTheLine = askedAtTheLine || asks;
                if (!asks && !counted && (!unplayedAtTheLine || nearer(note, *unplayedAtTheLine)))
                    unplayedAtTheLine = &note;
            }
            if (!asks)
                continue;
            const bool areShown = note.startBeat <= shownTo && note.startBeat + note.durationBeats >= shownFrom;
            if (counted) {
                withinCounted =
                    withinCounted || (note.startBeat < key && key < note.startBeat + note.durationBeats);
                shown = shown || areShown;
                later(latestCounted, note.startBeat);
                if (areShown)
                    later(latestCountedShown, note.startBeat);
            } else if (note.startBeat < key) {
                later(latestPassed, note.startBeat);
            } else if (areShown) {
                shown = true;
                if (!nextWaiting || note.startBeat < *nextWaiting)
                    nextWaiting = note.startBeat;
            }
        }
    }

    // A note that went by unplayed is what the key may have been meant for only while the
    // learner has not played on past it: once the notes of the beats of news after it all had
    // their keys, it is old news. (One may take a key of a learner far behind by chance.)
    std::optional<double> passedLately(const PreparedTrack& track) const {
        const bool movedOn =
            latestPassed && !near(track, *latestPassed) && *latestUnplayedBefore <= *latestPassed;
        if (latestPassed && !movedOn)
            return latestPassed;
        return std::nullopt;
    }

    // Whether a note starting at `start` is still news for this strike: fewer than the beats of
    // news start between them.
    bool near(const PreparedTrack& track, double start) const {
        return static_cast<double>(startsBetween(track, start, key)) < newsBeats;
    }
};

// What the line tells of a key no note took, in this order:
// - meant for a note within the onset tolerance of it: played again, as an earlier key had
//   counted for that note;
// - meant, as the keys played before it show, for a note of that key behind it: too late, however
//   far behind; for the note ahead the keys before it led to: too early (outside the shown part
//   while that note is not shown);
// - struck again while the note of it whose key counted still runs: played again;
// - struck at the line while a note there still waits for its key and none there asks for this
//   one: the wrong key for that note;
// - meant for a shown note ahead near where the keys before it led: too early, unless a note of
//   its key that counted lies nearer;
// - otherwise by the notes of its key near it: too late when the notes that went by unplayed are
//   the only ones it could have been for, and the note that went by when others could; else too
//   early or again after its note counted, by the nearer of the shown notes still waiting for it
//   and those whose key counted; outside the shown part when no shown note asks for it; else a
//   key between notes.
LiveSentence uncountedKeySentence(const KeyNotes& notes, const PreparedTrack& track,
                                  std::optional<double> meant, bool onCourse, double shownTo,
                                  bool askedAfterTheWindow, double tolerance) {
    const auto nearer = [&](double a, double b) {
        return std::abs(a - notes.key) <= std::abs(b - notes.key);
    };
    if (meant && std::abs(*meant - notes.key) <= tolerance + epsilon)
        return LiveSentence::playedAgain;
    if (meant && *meant < notes.key)
        return LiveSentence::tooLate;
    if (meant && onCourse)
        return meant <= shownTo ? LiveSentence::tooEarly : LiveSentence::outsideShown;
    if (notes.withinCounted)
        return LiveSentence::playedAgain;
    if (notes.unplayedAtTheLine && !notes.askedAtTheLine)
        return LiveSentence::wrongKey;
    if (meant && meant <= shownTo && (!notes.latestCountedShown || nearer(*meant, *notes.latestCountedShown)))
        return LiveSentence::tooEarly;
    if (const auto passed = notes.passedLately(track)) {
        const bool onlyLate = !notes.nextWaiting && !askedAfterTheWindow &&
                              (!notes.latestCounted || *notes.latestCounted < *passed);
        return onlyLate ? LiveSentence::tooLate : LiveSentence::passed;
    }
    if (!notes.shown)
        return LiveSentence::outsideShown;
    const bool early = notes.nextWaiting && notes.near(track, *notes.nextWaiting);
    const bool again = notes.latestCountedShown && notes.near(track, *notes.latestCountedShown);
    if (early && (!again || nearer(*notes.nextWaiting, *notes.latestCountedShown)))
        return LiveSentence::tooEarly;
    if (again)
        return LiveSentence::playedAgain;
    return LiveSentence::betweenNotes;
}

// The target a key that counts at judged beat `at` would be for, by its key and the onset
// tolerance alone: the nearest.
std::optional<std::size_t> countingTarget(const PreparedTrack& track,
                                          const AssessmentProfileDefinition& profile, std::int64_t pitch,
                                          double at) {
    const double tolerance = profile.onsetToleranceBeats + epsilon;
    auto it = std::partition_point(track.targets.begin(), track.targets.end(),
                                   [&](const TrackNote& note) { return note.startBeat < at - tolerance; });
    std::optional<std::size_t> nearest;
    for (; it != track.targets.end() && it->startBeat <= at + tolerance; ++it) {
        const auto i = static_cast<std::size_t>(it - track.targets.begin());
        if (asksFor(*it, track.chordSizes[i], pitch, profile) &&
            (!nearest || std::abs(it->startBeat - at) < std::abs(track.targets[*nearest].startBeat - at)))
            nearest = i;
    }
    return nearest;
}

// Where the learner stood before a key: the start the next key is expected at, the latest key
// placed on a note and that note's start, the notes the latest keys were placed on, and whether
// the learner is catching up (fell a note or more behind and has not reached the beat since).
struct Standing {
    std::size_t next = 0;
    std::optional<std::pair<double, double>> latest;
    std::vector<std::size_t> placed;
    bool catchingUp = false;
};

// The standing is kept before every this many keys, with the latest this many notes placed.
constexpr std::size_t keptEvery = 64;

} // namespace

namespace detail {

// What the line has followed of a take's keys, and what that depended on beside them.
struct FollowedKeys {
    double tolerance = 0;
    std::optional<ChordPitchPolicy> chordPitchPolicy;
    std::optional<TimingCalibration> calibration;
    std::optional<std::string> audioRouteID;
    double speed = 1;
    std::vector<std::pair<double, std::int64_t>> keys; // onset and pitch of each key followed
    std::vector<Standing> kept;                        // before keys 0, keptEvery, 2 keptEvery…

    bool followedWith(const AssessmentProfileDefinition& profile,
                      const std::optional<TimingCalibration>& withCalibration,
                      std::optional<std::string_view> route, double withSpeed) const {
        return tolerance == profile.onsetToleranceBeats && chordPitchPolicy == profile.chordPitchPolicy &&
               calibration == withCalibration && audioRouteID == route && speed == withSpeed;
    }
};

} // namespace detail

namespace {

// Which note the learner meant a key for, read from the order of the keys: a learner behind or
// ahead of the beat still plays the notes in their order. The keys are followed from the take's
// first note, each placed on a note that asks for it at the start the keys before it reached, two
// starts behind it or one ahead (the nearest, a note behind before one ahead: a learner who swaps
// two notes strikes the first after the next), else on the note it counted for; a key with neither
// was meant for no note.
struct Following {
    std::optional<std::size_t> meant; // position in `track.targets`
    bool onCourse = false;            // at the start the keys before it reached
};

Following follow(const PreparedTrack& track, const AssessmentProfileDefinition& profile,
                 std::span<const PlayedNote> played, std::size_t key,
                 const std::optional<TimingCalibration>& calibration,
                 std::optional<std::string_view> audioRouteID, double speed) {
    Following following;
    if (track.starts.empty())
        return following;
    const auto judged = [&](std::size_t k) {
        return judgedOnset(track, calibration, audioRouteID, played[k].onsetBeat, speed);
    };
    const auto firstOf = [&](std::size_t start) {
        return static_cast<std::size_t>(std::partition_point(track.targets.begin(), track.targets.end(),
                                                             [&](const TrackNote& note) {
                                                                 return note.startBeat < track.starts[start];
                                                             }) -
                                        track.targets.begin());
    };
    // A key comes ahead of the notes only by playing faster, never at more than twice the
    // written pace (a trill, a key struck twice). Paces are compared in time, as tempo changes
    // stretch the beats; before beat zero the first tempo runs on.
    const auto span = [&](double from, double to) {
        if (track.timeline) {
            const auto start = track.timeline->secondsRunningOn(from);
            const auto end = track.timeline->secondsRunningOn(to);
            if (start && end)
                return *end - *start;
        }
        return to - from;
    };

    // Only the keys struck since the frames before are followed afresh.
    auto& followed = track.followed.held();
    if (!followed || !followed->followedWith(profile, calibration, audioRouteID, speed)) {
        followed = std::make_shared<detail::FollowedKeys>();
        followed->tolerance = profile.onsetToleranceBeats;
        followed->chordPitchPolicy = profile.chordPitchPolicy;
        followed->calibration = calibration;
        followed->audioRouteID = audioRouteID ? std::optional<std::string>(*audioRouteID) : std::nullopt;
        followed->speed = speed;
    }
    const std::size_t known = std::min(followed->keys.size(), key);
    std::size_t same = 0;
    while (same < known && followed->keys[same].first == played[same].onsetBeat &&
           followed->keys[same].second == played[same].pitch)
        ++same;
    if (same < known) {
        followed->keys.resize(same);
        followed->kept.resize(std::min(followed->kept.size(), same / keptEvery + 1));
    }
    if (followed->kept.empty())
        followed->kept.emplace_back();
    const std::size_t from = std::min(followed->kept.size() - 1, key / keptEvery);
    Standing standing = followed->kept[from];

    const auto isPlaced = [&](std::size_t t) {
        return std::find(standing.placed.begin(), standing.placed.end(), t) != standing.placed.end();
    };
    // The learner moves on from a start once every note of it has a key.
    const auto moveOn = [&](std::size_t start) {
        std::size_t t = firstOf(start);
        while (t < track.targets.size() && track.startOf[t] == start && isPlaced(t))
            ++t;
        standing.next = t < track.targets.size() && track.startOf[t] == start ? start : start + 1;
    };
    for (std::size_t k = from * keptEvery; k <= key; ++k) {
        if (k % keptEvery == 0 && k / keptEvery == followed->kept.size())
            followed->kept.push_back(standing);
        if (k == followed->keys.size())
            followed->keys.emplace_back(played[k].onsetBeat, played[k].pitch);
        const std::size_t next = standing.next;
        const std::size_t low = next < 2 ? 0 : next - 2;
        const std::size_t high = std::min(next + 1, track.starts.size() - 1);
        // A note behind comes before one ahead at the same distance.
        const auto distance = [&](std::size_t t) {
            const std::size_t at = track.startOf[t];
            return at < next ? 2 * (next - at) : 2 * (at - next) + 1;
        };
        const double at = judged(k);
        // A learner catching up hurries back to the notes themselves, so the pace is measured
        // from the note the latest key was for rather than from that late key. Keys at exactly
        // twice the pace are paced, whatever the rounding of their beats.
        const auto paced = [&](std::size_t t) {
            if (!standing.latest || track.targets[t].startBeat <= standing.latest->second)
                return true;
            const double from = standing.catchingUp ? standing.latest->second : standing.latest->first;
            return span(from, at) + epsilon >= span(standing.latest->second, track.targets[t].startBeat) / 2;
        };
        std::optional<std::size_t> best;
        for (std::size_t t = firstOf(low); t < track.targets.size() && track.startOf[t] <= high; ++t)
            if (asksFor(track.targets[t], track.chordSizes[t], played[k].pitch, profile) && !isPlaced(t) &&
                paced(t) && (!best || distance(t) < distance(*best)))
                best = t;
        if (k == key) {
            following.meant = best;
            following.onCourse = best && track.startOf[*best] == next;
            break;
        }
        if (!best)
            if (const auto counted = countingTarget(track, profile, played[k].pitch, at);
                counted && !isPlaced(*counted))
                best = counted;
        if (best) {
            if (standing.placed.size() == keptEvery)
                standing.placed.erase(standing.placed.begin());
            standing.placed.push_back(*best);
            standing.latest = {at, track.targets[*best].startBeat};
            const std::size_t start = track.startOf[*best];
            const bool aNoteBehind = start + 1 < track.starts.size() && at >= track.starts[start + 1];
            standing.catchingUp = aNoteBehind || (standing.catchingUp && at > track.targets[*best].startBeat);
            moveOn(start);
        }
    }
    return following;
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

// Adds the notes that ask for the key from the stretch of the track from `from` to `until`,
// judged with the presses struck around them: a learner far behind may have meant the key for
// one of them.
void addNotesBefore(double from, double until, KeyNotes& notes, const PreparedTrack& track,
                    const AssessmentProfileDefinition& profile, std::span<const PlayedNote> played,
                    const std::optional<TimingCalibration>& calibration,
                    std::optional<std::string_view> audioRouteID, double speed, double shownFrom,
                    double shownTo) {
    const auto begin = std::partition_point(track.targets.begin(), track.targets.end(),
                                            [&](const TrackNote& note) { return note.startBeat < from; });
    std::vector<const TrackNote*> stretch;
    for (auto it = begin; it != track.targets.end() && it->startBeat < until; ++it)
        stretch.push_back(&*it);
    const std::vector<std::size_t> sizes = chordSizes(stretch);
    bool asked = false;
    for (std::size_t i = 0; i < stretch.size() && !asked; ++i)
        asked = asksFor(*stretch[i], sizes[i], notes.pitch, profile);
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
        notes.add(stretch, *assessment, profile, from, shownFrom, shownTo);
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
    prepared.chordSizes = sizes;
    prepared.startOf.reserve(targets.size());
    for (const TrackNote& note : prepared.targets) {
        if (prepared.starts.empty() || prepared.starts.back() != note.startBeat)
            prepared.starts.push_back(note.startBeat);
        prepared.startOf.push_back(prepared.starts.size() - 1);
    }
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
    // A long note's key struck and let go more than the press reach before the beat still
    // counts for the note while the window holds it (a double tap's first stroke); such a key
    // takes part in the matching only, never told as a key no note took.
    std::vector<bool> forMatchingOnly;
    const double matchableFrom = targets.front()->startBeat - profile.onsetToleranceBeats - epsilon;
    SecondLook second{beat - pressReachBeats - profile.onsetToleranceBeats - leadInBeats, {}, {}};
    for (std::size_t i = 0; i < played.size(); ++i) {
        const PlayedNote& note = played[i];
        const bool inPressReach = note.onsetBeat <= beat + pressReachBeats &&
                                  (note.onsetBeat >= beat - pressReachBeats ||
                                   note.releaseBeat.value_or(beat) >= beat - pressReachBeats);
        const bool inWindow =
            inPressReach ||
            (note.onsetBeat < beat - pressReachBeats && note.onsetBeat >= matchableFrom - 1 &&
             judgedOnset(track, calibration, audioRouteID, note.onsetBeat, speed) >= matchableFrom);
        if (inWindow) {
            second.windowAt.push_back(second.presses.size());
            presses.push_back(note);
            forMatchingOnly.push_back(!inPressReach);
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
    const double judgedBeat = judgedOnset(track, calibration, audioRouteID, beat, speed);
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const AssessedNote& note = assessment->notes[i];
        const PlayedNote* press =
            note.playedIndex ? &presses[static_cast<std::size_t>(*note.playedIndex)] : nullptr;
        const LiveTargetState now = state(*targets[i], note, press, profile, beat, judgedBeat);
        result.targets.push_back({targets[i]->id, targets[i]->pitch, now});
        if (now == LiveTargetState::upcoming)
            continue;
        // A key and a note that went by are placed on one time base, the written beats the
        // evaluator judges keys by, so that a note left out of a chord comes after the chord's
        // played keys also through a calibrated route.
        const double at = press ? judgedOnset(track, calibration, audioRouteID, press->onsetBeat, speed)
                                : targets[i]->startBeat + profile.onsetToleranceBeats;
        if (!latest || at >= latestAt) {
            latest = i;
            latestAt = at;
        }
    }
    SecondJudgement extras;
    std::vector<std::int64_t> leftOver;
    std::copy_if(assessment->extraPlayedIndices.begin(), assessment->extraPlayedIndices.end(),
                 std::back_inserter(leftOver),
                 [&](std::int64_t w) { return !forMatchingOnly[static_cast<std::size_t>(w)]; });
    if (!leftOver.empty())
        extras = pressesOfNoTarget(track, profile, played, second, leftOver, std::move(positions),
                                   calibration, audioRouteID, beat, speed);
    result.extraAttacks = static_cast<std::int64_t>(extras.untaken.size());
    const PlayedNote* lastExtra = nullptr;
    std::size_t lastExtraInTake = 0;
    for (const std::int64_t w : extras.untaken) {
        const PlayedNote& press = presses[static_cast<std::size_t>(w)];
        if (!lastExtra || press.onsetBeat >= lastExtra->onsetBeat) {
            lastExtra = &press;
            lastExtraInTake = second.presses[second.windowAt[static_cast<std::size_t>(w)]];
        }
    }
    const double extraAt =
        lastExtra ? judgedOnset(track, calibration, audioRouteID, lastExtra->onsetBeat, speed) : 0;
    std::string expected;
    if (lastExtra && (!latest || extraAt > latestAt)) {
        KeyNotes notes;
        notes.key = extraAt;
        notes.pitch = lastExtra->pitch;
        // The second look knows which notes near the window's edge were played, from the first
        // note whose presses it surely had.
        const double judgedFrom = second.from + 1;
        if (extras.assessment)
            notes.add(extras.notes, *extras.assessment, profile, judgedFrom, windowStart, windowEnd);
        else
            notes.add(targets, *assessment, profile, judgedFrom, windowStart, windowEnd);
        if (!notes.latestPassed)
            addNotesBefore(beat - profile.onsetToleranceBeats - keyLookBackBeats, judgedFrom, notes, track,
                           profile, played, calibration, audioRouteID, speed, windowStart, windowEnd);
        const Following following =
            follow(track, profile, played, lastExtraInTake, calibration, audioRouteID, speed);
        result.kind = uncountedKeySentence(
            notes, track,
            following.meant ? std::optional(track.targets[*following.meant].startBeat) : std::nullopt,
            following.onCourse, windowEnd, askedAfter(track, lastExtra->pitch, profile, windowEnd),
            profile.onsetToleranceBeats);
        if (notes.unplayedAtTheLine)
            expected = A50KeyMap::noteName(notes.unplayedAtTheLine->pitch);
    } else
        result.kind = sentenceOf(latest ? result.targets[*latest].state : LiveTargetState::upcoming);
    result.sentence = text(result.kind, expected);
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
    switch (snapshot.kind) {
    case LiveSentence::outsideShown:
    case LiveSentence::tooEarly:
    case LiveSentence::tooLate:
    case LiveSentence::playedAgain:
    case LiveSentence::wrongKey:
    case LiveSentence::betweenNotes:
        return true;
    default:
        return false;
    }
}

} // namespace tonemoor::LiveFeedback
