#include "core/engine/assessment/LiveFeedback.h"

#include "core/engine/assessment/PerformanceEvaluator.h"
#include "core/engine/tests/LiveLineJudge.h"
#include "core/engine/tests/TakeFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tonemoor {
namespace {

using namespace fixtures;
using State = LiveTargetState;
using linejudge::heardBy;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::optional<LiveFeedbackSnapshot> snapshot(const TrackDefinition& t, const AssessmentProfileDefinition& p,
                                             const std::vector<PlayedNote>& played, double beat,
                                             double speed = 1) {
    return LiveFeedback::snapshot(t, p, played, std::nullopt, std::nullopt, beat, speed);
}

std::vector<State> statesOf(const LiveFeedbackSnapshot& s) {
    std::vector<State> states;
    for (const auto& t : s.targets)
        states.push_back(t.state);
    return states;
}

const auto withReleases = [](AssessmentProfileDefinition& p) { p.releaseToleranceBeats = 0.25; };
const auto asWritten = [](AssessmentProfileDefinition&) {};

TEST(LiveFeedback, ColoursEachTargetAndPicksASentence) {
    struct Case {
        std::string name;
        std::vector<TrackNote> notes;
        std::function<void(AssessmentProfileDefinition&)> change;
        std::vector<PlayedNote> played;
        double beat;
        std::vector<State> states;
        std::int64_t extras;
        std::string sentence;
    };
    const auto one = std::vector<TrackNote>{target("a", 60, 4)};
    const Case cases[] = {
        {"unplayed targets pass the line once their tolerance has gone",
         {target("a", 60, 9.7), target("b", 62, 9.8)},
         asWritten,
         {},
         10,
         {State::missed, State::upcoming},
         0,
         "A note passed; try it on the next run."},
        {"nothing judged yet",
         one,
         asWritten,
         {},
         2,
         {State::upcoming},
         0,
         "Play when a note reaches the line."},
        {"on time", one, asWritten, {press(60, 4.03125, 4.5)}, 6, {State::matched}, 0, "That note matched."},
        {"late",
         one,
         asWritten,
         {press(60, 4.0625, 4.5)},
         6,
         {State::late},
         0,
         "That note was a little late."},
        {"early",
         one,
         asWritten,
         {press(60, 3.9375, 4.5)},
         6,
         {State::early},
         0,
         "That note was a little early."},
        {"held without a release tolerance reads by its timing",
         one,
         asWritten,
         {press(60, 4.0625)},
         4.5,
         {State::late},
         0,
         "That note was a little late."},
        {"held under a release tolerance",
         one,
         withReleases,
         {press(60, 4)},
         4.5,
         {State::held},
         0,
         "Keep holding the key until the block ends."},
        {"released on time",
         one,
         withReleases,
         {press(60, 4, 5)},
         6,
         {State::released},
         0,
         "That note matched."},
        {"let go too early",
         one,
         withReleases,
         {press(60, 4, 4.5)},
         6,
         {State::shortHold},
         0,
         "Hold that key for the shown length."},
        {"held too long",
         one,
         withReleases,
         {press(60, 4, 5.5)},
         6,
         {State::longHold},
         0,
         "Release that key when the block ends."},
        {"the latest judged target speaks",
         {target("a", 60, 4), target("b", 62, 5), target("c", 64, 8)},
         asWritten,
         {press(60, 4.0625), press(62, 5)},
         6,
         {State::late, State::matched, State::upcoming},
         0,
         "That note matched."},
        {"a key no note takes is told",
         {target("a", 60, 4), target("b", 62, 5)},
         asWritten,
         {press(60, 4, 4.4), press(61, 4.5, 4.6)},
         4.7,
         {State::matched, State::upcoming},
         1,
         "That key was outside the shown part. Keep following the next notes."},
        {"until the next key that counts",
         {target("a", 60, 4), target("b", 62, 5)},
         asWritten,
         {press(60, 4, 4.4), press(61, 4.5, 4.6), press(62, 5)},
         6,
         {State::matched, State::matched},
         1,
         "That note matched."},
        {"or until a note passes unplayed",
         {target("a", 60, 4), target("b", 62, 5)},
         asWritten,
         {press(61, 4, 4.1)},
         4.3,
         {State::missed, State::upcoming},
         1,
         "A note passed; try it on the next run."},
        {"a shown key struck too late for its note",
         {target("a", 60, 4), target("b", 62, 6)},
         asWritten,
         {press(60, 4.4, 4.5)},
         4.6,
         {State::missed, State::upcoming},
         1,
         "That key came too late to count for its note."},
        {"a shown key struck too early for its note",
         {target("a", 60, 4), target("b", 62, 6)},
         asWritten,
         {press(60, 4, 4.5), press(62, 5.5, 5.6)},
         5.7,
         {State::matched, State::upcoming},
         1,
         "That key came too early to count for its note."},
        {"a chord with its lowest note left out",
         {target("c0a", 48, 4, 1, "c0"), target("c0b", 52, 4, 1, "c0"), target("c0c", 55, 4, 1, "c0")},
         asWritten,
         {press(52, 4), press(55, 4)},
         4.5,
         {State::missed, State::matched, State::matched},
         0,
         "A note passed; try it on the next run."},
        {"a key still down after its block",
         one,
         withReleases,
         {press(60, 4)},
         5.3,
         {State::longHold},
         0,
         "Release that key when the block ends."},
    };
    for (const auto& c : cases) {
        AssessmentProfileDefinition p = profile();
        c.change(p);
        const auto s = snapshot(track(c.notes), p, c.played, c.beat);
        ASSERT_TRUE(s.has_value()) << c.name;
        EXPECT_EQ(statesOf(*s), c.states) << c.name;
        EXPECT_EQ(s->extraAttacks, c.extras) << c.name;
        EXPECT_EQ(s->sentence, c.sentence) << c.name;
    }
}

TEST(LiveFeedback, JudgesOnlyTheWindowAroundTheBeat) {
    // Beat 20: targets from 12 to 28, presses from 11 to 29 or still sounding at 11.
    const TrackDefinition t =
        track({target("gone", 60, 10, 1.9), target("edge", 62, 10, 2), target("now", 64, 20),
               target("last", 65, 28), target("later", 67, 28.5), backing("x", 40, 20)});
    const std::vector<PlayedNote> played{
        press(61, 5, 10.9), // released before the press window
        press(63, 5),       // still held: an extra inside the window
        press(64, 20, 21),  // judged as the window's press 1
        press(66, 29.5),    // after the press window
    };
    const auto s = snapshot(t, profile(), played, 20);
    ASSERT_TRUE(s.has_value());
    const std::vector<LiveTargetFeedback> expected{
        {"edge", 62, State::missed}, {"now", 64, State::matched}, {"last", 65, State::upcoming}};
    EXPECT_EQ(s->targets, expected);
    EXPECT_EQ(s->extraAttacks, 1);

    struct Refused {
        std::string name;
        TrackDefinition track;
        double beat;
        double speed;
    };
    const Refused refused[] = {
        {"beat not a number", t, nan, 1},
        {"infinite beat", t, inf, 1},
        {"no player note near the beat", t, 40, 1},
        {"only backing notes", track({backing("x", 40, 20)}), 20, 1},
        {"a window the evaluator refuses", t, 20, 0},
    };
    for (const auto& c : refused)
        EXPECT_EQ(snapshot(c.track, profile(), played, c.beat, c.speed), std::nullopt) << c.name;
}

const std::string& extraSentence = linejudge::outside;

// A take played as a learner plays it: `notes` are the player notes, `presses` every key
// press with its release; a frame sees only what had happened by its beat.
struct Take {
    std::string name;
    TrackDefinition track;
    std::vector<PlayedNote> presses;
    std::optional<TimingCalibration> calibration = std::nullopt;
};

// Every player note played on its beat (or `lateSeconds` after it, as a calibrated route
// hears it) and let go after `hold` of its length.
std::vector<PlayedNote> perfectPresses(const TrackDefinition& t, double hold, double lateSeconds = 0) {
    const auto timeline = TempoTimeline::make(t);
    const auto at = [&](double beat) { return *timeline->beat(*timeline->seconds(beat) + lateSeconds); };
    std::vector<PlayedNote> presses;
    for (const TrackNote& note : t.notes)
        if (note.isPlayer())
            presses.push_back(press(static_cast<std::uint8_t>(note.pitch), at(note.startBeat),
                                    at(note.startBeat + hold * note.durationBeats)));
    std::stable_sort(presses.begin(), presses.end(),
                     [](const PlayedNote& a, const PlayedNote& b) { return a.onsetBeat < b.onsetBeat; });
    return presses;
}

using linejudge::climbing;

std::vector<TrackNote> chords(int count) {
    std::vector<TrackNote> notes;
    for (int i = 0; i < count; ++i) {
        const std::string group = "c" + std::to_string(i);
        notes.push_back(target(group + "low", 48 + i % 5, i, 1, group));
        notes.push_back(target(group + "high", 55 + i % 5, i, 1, group));
    }
    return notes;
}

// The last beat any frame of the take needs to look at.
double takeEnd(const TrackDefinition& t) {
    double end = 0;
    for (const TrackNote& note : t.notes)
        end = std::max(end, note.startBeat + note.durationBeats);
    return end + 10;
}

TEST(LiveFeedback, KeysThatCountAreNeverCountedAsOutsideTheShownPart) {
    std::vector<CalibrationTap> taps;
    for (int i = 0; i < 8; ++i)
        taps.push_back({1.0 + i, 1.1 + i});
    const auto calibration = TimingCalibration::make("speakers", taps, Instant{0});
    const std::vector<TempoChange> changing{{0, 120}, {6, 84}, {13, 150}, {20, 100}};

    struct Played {
        std::string name;
        TrackDefinition track;
        double hold; // of each note's length
    };
    const Played played[] = {
        {"24 quarter notes held 0.9 beat", track(climbing(24, 1, 1)), 0.9},
        {"24 quarter notes held 0.5 beat", track(climbing(24, 1, 1)), 0.5},
        {"24 quarter notes held whole", track(climbing(24, 1, 1)), 1},
        {"9 quarter notes", track(climbing(9, 1, 1)), 0.9},
        {"32 eighth notes", track(climbing(32, 0.5, 0.5)), 0.9},
        {"16 two-note chords", track(chords(16)), 0.9},
        {"32 eighths on one key", track(climbing(32, 0.5, 0.5, true)), 0.9},
        {"48 sixteenths on one key", track(climbing(48, 0.25, 0.25, true)), 0.9},
        {"long notes held to their end", track(climbing(5, 11, 11)), 1},
        {"quarter notes through tempo changes", track(climbing(28, 1, 1), changing), 0.9},
    };
    std::vector<Take> takes;
    for (const Played& p : played)
        takes.push_back({p.name, p.track, perfectPresses(p.track, p.hold)});
    const TrackDefinition calibrated = track(climbing(28, 1, 1), changing);
    takes.push_back({"a calibrated route heard 0.1 s late", calibrated, perfectPresses(calibrated, 0.9, 0.1),
                     calibration});
    // Each key is still down when the press window has passed the beats before its note.
    const TrackDefinition dottedHalves = track(climbing(8, 3, 3), {{0, 60}});
    takes.push_back({"dotted halves struck 0.2 beat late and held through", dottedHalves,
                     perfectPresses(dottedHalves, 1, 0.2)});

    for (const Take& take : takes) {
        SCOPED_TRACE(take.name);
        const auto route = take.calibration ? std::optional<std::string_view>("speakers") : std::nullopt;
        const auto prepared = LiveFeedback::prepare(take.track);
        int told = 0;
        int frames = 0;
        for (double beat = -1; beat <= takeEnd(take.track); beat += 0.05) {
            const auto s = LiveFeedback::snapshot(prepared, profile(), heardBy(take.presses, beat),
                                                  take.calibration, route, beat, 1);
            if (!s)
                continue;
            ++frames;
            if (s->extraAttacks != 0 || s->sentence == extraSentence)
                ++told;
        }
        EXPECT_GT(frames, 0);
        EXPECT_EQ(told, 0) << "of " << frames << " frames";
        // The judgement of the whole take is the evaluator's own, untouched.
        const auto final =
            PerformanceEvaluator::evaluate(take.track, profile(), take.presses, take.calibration, route, 1);
        ASSERT_TRUE(final.has_value());
        EXPECT_EQ(final->noteAccuracy, 1);
        EXPECT_TRUE(final->extraPlayedIndices.empty());
        EXPECT_TRUE(final->passed);
    }
}

TEST(LiveFeedback, AKeyNoNoteTakesIsToldUntilTheNextKeyThatCounts) {
    struct Case {
        std::string name;
        PlayedNote extra;
        double heard; // the beat from which a press is left over
        std::string sentence;
    };
    const Case cases[] = {
        {"a key between the written ones", press(61, 10.3, 10.5), 10.3, linejudge::outside},
        // The note takes the earlier strike; the one on its beat comes after the note counted.
        {"the right key struck twice", press(64, 9.8, 9.95), 10, linejudge::again},
        {"a key held down from the start", press(71, 0.5), 0.5, linejudge::outside},
    };
    const TrackDefinition t = track(climbing(24, 1, 1));
    const auto prepared = LiveFeedback::prepare(t);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<PlayedNote> presses = perfectPresses(t, 0.9);
        presses.push_back(c.extra);
        std::stable_sort(presses.begin(), presses.end(),
                         [](const PlayedNote& a, const PlayedNote& b) { return a.onsetBeat < b.onsetBeat; });
        // The press stays counted for two beats; the line tells of it until the next written
        // note is played, and then of that note.
        const double nextNote = std::ceil(c.heard + 1e-9);
        for (double beat = c.heard; beat <= c.heard + 2; beat += 0.05) {
            const auto s = LiveFeedback::snapshot(prepared, profile(), heardBy(presses, beat), std::nullopt,
                                                  std::nullopt, beat, 1);
            ASSERT_TRUE(s.has_value()) << beat;
            EXPECT_EQ(s->extraAttacks, 1) << beat;
            if (beat < nextNote - 1e-9) {
                EXPECT_EQ(s->sentence, c.sentence) << beat;
                EXPECT_TRUE(LiveFeedback::tellsOfAnUncountedKey(*s)) << beat;
            } else {
                EXPECT_EQ(s->sentence, linejudge::matched) << beat;
                EXPECT_FALSE(LiveFeedback::tellsOfAnUncountedKey(*s)) << beat;
            }
        }
        // A key still down long after its press is still no note's: it is counted as long as it is held.
        if (!c.extra.releaseBeat) {
            const auto s = LiveFeedback::snapshot(prepared, profile(), heardBy(presses, 20), std::nullopt,
                                                  std::nullopt, 20, 1);
            ASSERT_TRUE(s.has_value());
            EXPECT_EQ(s->extraAttacks, 1);
        }
        const auto final =
            PerformanceEvaluator::evaluate(t, profile(), presses, std::nullopt, std::nullopt, 1);
        ASSERT_TRUE(final.has_value());
        EXPECT_EQ(final->extraPlayedIndices.size(), 1U);
    }
}

// A calibration that found the route's sound `seconds` late.
TimingCalibration routeHeardLate(double seconds) {
    std::vector<CalibrationTap> taps;
    for (int i = 0; i < 8; ++i)
        taps.push_back({1.0 + i, 1.0 + seconds + i});
    return *TimingCalibration::make("speakers", taps, Instant{0});
}

// The kinds of mistake told apart: a stray key long after a note of its key was left out is no
// note passing; a key on the beat of a note still waiting, which no note there asks for, is the
// wrong key for that note; through a calibrated route a chord's missing note is told, not its
// played one as late.
TEST(LiveFeedback, TellsAWrongKeyAStrayKeyAndAMissingChordNoteForWhatTheyAre) {
    const auto played = [](const TrackDefinition& t, const std::set<std::string>& leftOut) {
        std::vector<PlayedNote> presses;
        for (const TrackNote& note : t.notes)
            if (!leftOut.contains(note.id))
                presses.push_back(press(static_cast<std::uint8_t>(note.pitch), note.startBeat,
                                        note.startBeat + 0.9 * note.durationBeats));
        return presses;
    };
    const auto by = [](std::vector<PlayedNote> presses, const PlayedNote& last) {
        presses.push_back(last);
        std::stable_sort(presses.begin(), presses.end(),
                         [](const PlayedNote& a, const PlayedNote& b) { return a.onsetBeat < b.onsetBeat; });
        return presses;
    };
    struct Case {
        std::string name;
        TrackDefinition track;
        std::vector<PlayedNote> presses;
        double beat;
        std::string sentence;
    };
    // E4 at beat 2 left out, every note after it right (E4 again at 6 and 10).
    const TrackDefinition melody = track(climbing(16, 1, 1));
    const std::vector<PlayedNote> withoutTheThird = played(melody, {"n2"});
    // C4 E4 G4 C5 E5 G5 …: a key an octave up is a key of the piece.
    const TrackDefinition arpeggio = track(linejudge::arpeggios(12));
    const std::vector<PlayedNote> arpeggioPlayed = played(arpeggio, {"n1"});
    // C3 D3 E3 F3 played at 60 % of the tempo: the F3 meant for beat 3 lands at beat 5, where A3
    // waits in the scale.
    const TrackDefinition scale = track(linejudge::scale());
    std::vector<PlayedNote> behind;
    for (const auto& [pitch, at] :
         std::vector<std::pair<std::uint8_t, double>>{{48, 0}, {50, 5.0 / 3}, {52, 10.0 / 3}, {53, 5}})
        behind.push_back(press(pitch, at, at + 1.5));
    // Sixteenths played in order but for two swapped: the C4 of beat 6 struck a third of a beat
    // late, after the D4 that follows it, a sixth of a beat before the E4 at the line.
    const TrackDefinition sixteenths = track(climbing(32, 0.25, 0.25));
    const Case cases[] = {
        {"a key meant for a note two beats behind, at the line of another", scale, behind, 5.1,
         linejudge::tooLate},
        {"a key meant for the note before the one just played, near the next", sixteenths,
         by(played(sixteenths, {"n24"}), press(60, 6 + 1.0 / 3, 6.4)), 6.34, linejudge::tooLate},
        // C4 is played at beat 7 and comes back at beat 21.
        {"a stray key between notes, eight beats after a note of it", scale,
         by(played(scale, {}), press(60, 15.5, 15.6)), 15.7, linejudge::betweenNotes},
        // The A3 of beat 5 and of beat 23.
        {"a stray key between notes, five beats before the next note of it", scale,
         by(played(scale, {}), press(57, 0.5, 0.6)), 0.7, linejudge::betweenNotes},
        {"a stray E4 long after the left-out one", melody, by(withoutTheThird, press(64, 8.5, 8.6)), 8.7,
         linejudge::tooEarly},
        {"the next note's key on the beat", melody, by(played(melody, {"n4"}), press(65, 4, 4.9)), 4.1,
         "That key was not the note at the line; it asked for G4."},
        {"an octave up on the beat", arpeggio, by(arpeggioPlayed, press(76, 1, 1.9)), 1.1,
         "That key was not the note at the line; it asked for E4."},
        {"the key of the note that counted just before, on the beat", arpeggio,
         by(arpeggioPlayed, press(60, 1, 1.9)), 1.1,
         "That key was not the note at the line; it asked for E4."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto s = snapshot(c.track, profile(), heardBy(c.presses, c.beat), c.beat);
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->sentence, c.sentence);
        EXPECT_TRUE(LiveFeedback::tellsOfAnUncountedKey(*s));
    }

    // Two-note chords heard 0.1 s late through a calibrated route, the lower note struck 0.06 s
    // late (0.12 beat) and the upper one left out: once the upper note's time has passed, the line
    // tells of it.
    const TrackDefinition pairs = track(linejudge::pairs(4));
    std::vector<PlayedNote> chords;
    for (const TrackNote& note : pairs.notes)
        if (note.id != "p2b")
            chords.push_back(press(static_cast<std::uint8_t>(note.pitch), note.startBeat + (note.startBeat > 0 ? 0.32 : 0.2),
                                   note.startBeat + 0.9));
    for (const double beat : {2.5, 2.8}) {
        const auto s = LiveFeedback::snapshot(pairs, profile(), heardBy(chords, beat), routeHeardLate(0.1),
                                              "speakers", beat, 1);
        ASSERT_TRUE(s.has_value()) << beat;
        EXPECT_EQ(s->sentence, linejudge::passed) << beat;
        EXPECT_FALSE(LiveFeedback::tellsOfAnUncountedKey(*s)) << beat;
    }
    // Before that, at 2.3, a key struck now still counts for the chord through that route (it is
    // judged 0.2 beat earlier, inside the tolerance): no note of it has passed yet.
    const auto before = LiveFeedback::snapshot(pairs, profile(), heardBy(chords, 2.3), routeHeardLate(0.1),
                                               "speakers", 2.3, 1);
    ASSERT_TRUE(before.has_value());
    EXPECT_NE(before->sentence, linejudge::passed);
    for (const auto& target : before->targets)
        EXPECT_NE(target.state, LiveTargetState::missed) << target.targetID;
}

// Judges the line at every frame of a take, drawn `steps` apart, by what the judge finds true of
// it, and checks that the take's final judgement counts the keys as the judge does. Returns the
// frames judged.
int judgeEveryFrame(const TrackDefinition& t, const LiveFeedback::PreparedTrack& prepared,
                    const AssessmentProfileDefinition& p, const linejudge::Performance& take,
                    double routeSeconds, std::mt19937& steps) {
    const std::vector<PlayedNote>& keys = take.keys;
    // The program has measured the route the keys come through.
    std::optional<TimingCalibration> calibration;
    std::optional<std::string_view> route;
    if (routeSeconds != 0) {
        calibration = routeHeardLate(routeSeconds);
        route = "speakers";
    }
    int frames = 0;
    int untrue = 0;
    for (double beat = -1; beat <= takeEnd(t); beat += linejudge::between(steps, 0.01, 0.05)) {
        const auto s = LiveFeedback::snapshot(prepared, p, heardBy(keys, beat), calibration, route, beat, 1);
        if (!s)
            continue;
        ++frames;
        const std::set<std::string> truths = linejudge::trueSentences(
            t, p, keys, take.meantFor, beat, take.struckAt, linejudge::learnerBeat(t, beat, routeSeconds));
        EXPECT_EQ(LiveFeedback::tellsOfAnUncountedKey(*s), linejudge::tellsOfAnUncountedKey(s->sentence))
            << "at beat " << beat << ": " << s->sentence;
        if (truths.contains(s->sentence))
            continue;
        if (++untrue <= 3) {
            std::string all;
            for (const auto& truth : truths)
                all += " | " + truth;
            std::string heard;
            for (std::size_t k = 0; k < keys.size(); ++k)
                if (keys[k].onsetBeat <= beat && keys[k].onsetBeat > beat - 4)
                    heard += " " + std::to_string(keys[k].pitch) + "@" + std::to_string(take.struckAt[k]) +
                             "(" + take.meantFor[k].value_or("-") + ")";
            for (const auto& target : s->targets)
                if (target.state != State::upcoming)
                    heard += " [" + target.targetID + ":" + std::string(toRaw(target.state)) + "]";
            ADD_FAILURE() << "at beat " << beat << ": \"" << s->sentence << "\", true:" << all << " keys"
                          << heard;
        }
    }
    EXPECT_EQ(untrue, 0) << "of " << frames << " frames";

    // The take's final judgement counts the keys as the judge does.
    const auto final = PerformanceEvaluator::evaluate(t, p, keys, calibration, route, 1);
    EXPECT_TRUE(final.has_value());
    if (!final)
        return frames;
    const linejudge::Counted counted = linejudge::count(t, p, keys, take.struckAt);
    std::set<std::string> found;
    for (std::size_t n = 0; n < counted.notes.size(); ++n)
        if (counted.keyOf[n])
            found.insert(counted.notes[n].id);
    std::set<std::string> matched;
    for (const AssessedNote& note : final->notes)
        if (note.matched())
            matched.insert(note.targetID);
    EXPECT_EQ(matched, found);
    return frames;
}

TEST(LiveFeedback, TheLineIsTrueOfWhatTheLearnerJustPlayedInTakesAsLearnersPlayThem) {
    AssessmentProfileDefinition releases = profile();
    releases.releaseToleranceBeats = 0.25;
    // The takes of the first table keep their seeds; those added later draw from a seed of their own.
    unsigned seed = 9001;
    unsigned laterSeed = 20001;
    constexpr std::size_t firstTakeKinds = 20;
    const std::set<std::string> laterTracks{"arpeggios over two octaves", "two-note chords",
                                            "ten-beat notes at 60 bpm", "a scale up two octaves and down",
                                            "eighths over a bass line"};
    int samples = 0;
    for (const linejudge::TrackKind& kind : linejudge::trackKinds()) {
        const TrackDefinition t = track(kind.notes, kind.tempoMap);
        const bool hasChords = std::any_of(t.notes.begin(), t.notes.end(), [](const TrackNote& note) {
            return note.chordGroupID.has_value();
        });
        const auto prepared = LiveFeedback::prepare(t);
        const auto kinds = linejudge::takeKinds();
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            const linejudge::TakeKind& how = kinds[k];
            if (how.chordsOnly && !hasChords)
                continue;
            const bool ofTheFirstTable = k < firstTakeKinds && !laterTracks.contains(kind.name);
            SCOPED_TRACE(how.name + " on " + kind.name);
            const AssessmentProfileDefinition& p = how.releasesScored ? releases : profile();
            const linejudge::Performance take =
                linejudge::perform(t, how.playing, ofTheFirstTable ? ++seed : ++laterSeed, how.routeSeconds);
            std::mt19937 steps(seed);
            samples += judgeEveryFrame(t, prepared, p, take, how.routeSeconds, steps);
        }
    }
    EXPECT_GT(samples, 50000);
}

// Takes on the edges of what the line follows: a learner a note behind on one repeated key who
// catches up at three times the pace and overtakes the beat; a stray key of the first note's key
// just before it, with the first note then on time; a note hurried to exactly twice the pace; a
// key on its note's beat that counts for nothing, its note taken by the key before; and two hands
// on the same keys where the keys that follow a note left out come a note behind.
TEST(LiveFeedback, TheLineIsTrueOfACatchUpAStrayBeforeTheFirstNoteAndKeysAtExactlyTwiceThePace) {
    using linejudge::Stroke;
    struct Case {
        std::string name;
        TrackDefinition track;
        linejudge::Playing playing;
    };
    const Case cases[] = {
        {"a note behind from the eleventh note, then caught up a third of a beat a note",
         track(climbing(20, 1, 1, true)),
         [](std::vector<Stroke>& s, std::mt19937&) {
             const double beat = s[1].down - s[0].down;
             for (std::size_t i = 10; i <= 12; ++i)
                 s[i].down += beat + 0.02;
             s[13].down = s[12].down + beat / 3;
             s[14].down = s[13].down + beat / 3;
             for (Stroke& stroke : s)
                 stroke.up = stroke.down + 0.04;
         }},
        {"a stray key of the first note's key a fifth of a beat before it",
         track(climbing(32, 0.5, 0.5, true)),
         [](std::vector<Stroke>& s, std::mt19937&) {
             linejudge::holdFor(s, 0.9);
             const double beat = 2 * (s[1].down - s[0].down);
             s.push_back({s.front().pitch, -0.2 * beat, -0.133 * beat, std::nullopt});
         }},
        {"a note struck 0.02 s late and the next hurried to exactly twice the pace",
         track(climbing(20, 1, 1, true), {{0, 100}}),
         [](std::vector<Stroke>& s, std::mt19937&) {
             linejudge::holdFor(s, 0.9);
             const double beat = s[1].down - s[0].down;
             s[10].down += 0.02;
             s[11].down = s[10].down + beat / 2;
             s[10].up = s[10].down + 0.9 * beat / 2;
         }},
        // The stray takes the first note, the first note's key the left hand's, and the left hand's
        // key, struck on its beat, counts for nothing.
        {"a stray key of the left hand's first key a tenth of a beat before the first note",
         track(linejudge::sameKeysInTwoHands(16), {{0, 100}}),
         [](std::vector<Stroke>& s, std::mt19937&) {
             linejudge::holdFor(s, 0.9);
             const double beat = 4 * (s[1].down - s[0].down);
             s.push_back({s[1].pitch, -0.1 * beat, -0.05 * beat, std::nullopt});
         }},
        {"four keys each struck just after the next note's beat, the fifth note left out",
         track(linejudge::sameKeysInTwoHands(16), {{0, 100}}),
         [](std::vector<Stroke>& s, std::mt19937&) {
             linejudge::holdFor(s, 0.4);
             const std::size_t middle = s.size() / 2;
             for (std::size_t i = middle; i < middle + 4; ++i) {
                 s[i].down = s[i + 1].down + 0.02;
                 s[i].up = s[i].down + 0.05;
             }
             s.erase(s.begin() + static_cast<std::ptrdiff_t>(middle + 4));
         }},
    };
    int frames = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 steps(31);
        frames += judgeEveryFrame(c.track, LiveFeedback::prepare(c.track), profile(),
                                  linejudge::perform(c.track, c.playing, 1), 0, steps);
    }
    EXPECT_GT(frames, 1000);
}

TEST(LiveFeedback, ReadsCalibratedTiming) {
    std::vector<CalibrationTap> taps;
    for (int i = 0; i < 8; ++i)
        taps.push_back({1.0 + i, 1.125 + i});
    const auto calibration = TimingCalibration::make("speakers", taps, Instant{0});
    // 0.125 s at 120 bpm: the press a quarter beat late was on time.
    const TrackDefinition t = track({target("a", 60, 4)});
    const auto s =
        LiveFeedback::snapshot(t, profile(), std::vector{press(60, 4.25, 5)}, calibration, "speakers", 6, 1);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(statesOf(*s), std::vector{State::matched});
}

TEST(LiveFeedback, PreparedWindowsMatchTheLiteralWindowOnRandomTracks) {
    std::mt19937 random(1214);
    const auto between = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    for (int take = 0; take < 300; ++take) {
        std::vector<TrackNote> notes;
        for (int n = between(1, 60); n > 0; --n) {
            const double start = 0.25 * between(0, 200);
            const double duration = between(0, 9) == 0 ? 0.5 * between(1, 60) : 0.25 * between(1, 8);
            notes.push_back(
                between(0, 5) == 0
                    ? backing("b" + std::to_string(n), between(36, 84), start, duration)
                    : target("n" + std::to_string(between(0, 30)), between(48, 84), start, duration));
        }
        std::vector<PlayedNote> played;
        for (int n = between(0, 80); n > 0; --n) {
            const double onset = 0.125 * between(-8, 420);
            played.push_back(
                press(static_cast<std::uint8_t>(between(48, 84)), onset,
                      between(0, 4) == 0 ? std::nullopt : std::optional(onset + 0.25 * between(0, 40))));
        }
        const TrackDefinition t = track(notes);
        const auto prepared = LiveFeedback::prepare(t);
        // Another take on the same track: one key changed.
        std::vector<PlayedNote> other = played;
        if (!other.empty())
            other[static_cast<std::size_t>(between(0, static_cast<int>(other.size()) - 1))].pitch ^= 1;
        for (int frame = 0; frame < 20; ++frame) {
            const double beat = 0.1 * between(-100, 700);
            // What the line kept of the keys of earlier frames, of other beats and takes, changes
            // nothing: a frame from the track prepared once equals one from the track itself.
            const std::vector<PlayedNote> keys[] = {played, heardBy(played, beat), other};
            for (const auto& heard : keys)
                ASSERT_EQ(
                    LiveFeedback::snapshot(prepared, profile(), heard, std::nullopt, std::nullopt, beat, 1),
                    LiveFeedback::snapshot(t, profile(), heard, std::nullopt, std::nullopt, beat, 1))
                    << take << " at " << beat;
            // The window as worded: a track of the nearby player notes, the nearby presses.
            TrackDefinition window = t;
            window.notes.clear();
            for (const auto& note : t.notes)
                if (note.part == "player" && note.startBeat <= beat + 8 &&
                    note.startBeat + note.durationBeats >= beat - 8)
                    window.notes.push_back(note);
            std::vector<PlayedNote> presses;
            for (const auto& note : played)
                if (note.onsetBeat <= beat + 9 &&
                    (note.onsetBeat >= beat - 9 || note.releaseBeat.value_or(beat) >= beat - 9))
                    presses.push_back(note);
            const auto expected = window.notes.empty()
                                      ? std::nullopt
                                      : PerformanceEvaluator::evaluate(window, profile(), presses,
                                                                       std::nullopt, std::nullopt, 1);
            const auto s =
                LiveFeedback::snapshot(prepared, profile(), played, std::nullopt, std::nullopt, beat, 1);
            ASSERT_EQ(s.has_value(), expected.has_value()) << take << " at " << beat;
            if (!s)
                continue;
            ASSERT_EQ(s->targets.size(), expected->notes.size()) << take << " at " << beat;
            for (std::size_t i = 0; i < s->targets.size(); ++i)
                ASSERT_EQ(s->targets[i].targetID, expected->notes[i].targetID) << take << " at " << beat;
            // Of the presses the window leaves over, those a note just outside it takes are not
            // extra: never more than the window leaves, never fewer than no note could take.
            const auto wanted = [&](const PlayedNote& p) {
                return std::any_of(t.notes.begin(), t.notes.end(), [&](const TrackNote& note) {
                    return note.isPlayer() && note.pitch == p.pitch &&
                           std::abs(p.onsetBeat - note.startBeat) <= 0.25 + 1e-9;
                });
            };
            const auto leftOver = static_cast<std::int64_t>(expected->extraPlayedIndices.size());
            const auto unwanted =
                std::count_if(expected->extraPlayedIndices.begin(), expected->extraPlayedIndices.end(),
                              [&](std::int64_t i) { return !wanted(presses[static_cast<std::size_t>(i)]); });
            ASSERT_LE(s->extraAttacks, leftOver) << take << " at " << beat;
            ASSERT_GE(s->extraAttacks, unwanted) << take << " at " << beat;
        }
    }
}

} // namespace
} // namespace tonemoor
