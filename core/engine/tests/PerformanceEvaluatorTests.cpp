/*
 * Checks how a take is scored against a track and a profile. Evaluation validates the input, drops
 * unusable presses, takes the measured delay off the rest where the calibration fits the route,
 * and matches targets to presses greedily. Accuracies, rests, chords, tempo, the pass decision and
 * one feedback sentence follow from that match. Most tests are tables that change one thing in a
 * valid take from the shared fixtures. The last one compares the evaluator with a slow, literal
 * version of the matching rule on thousands of random takes.
 */
#include "core/engine/assessment/PerformanceEvaluator.h"

#include "core/engine/tests/TakeFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

using namespace fixtures;
using Indices = std::vector<std::int64_t>;
using Matches = std::vector<std::optional<std::int64_t>>;

// Also used as the fallback in value_or below: nan equals nothing, itself included, so a missing
// value fails the comparison instead of passing by chance.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::optional<PerformanceAssessment>
evaluate(const TrackDefinition& t, const AssessmentProfileDefinition& p,
         const std::vector<PlayedNote>& played, double speed = 1,
         const std::optional<TimingCalibration>& calibration = std::nullopt,
         std::optional<std::string_view> route = std::nullopt) {
    // The wrapper moves speed ahead of calibration and route, because most tests change the speed
    // or nothing at all.
    return PerformanceEvaluator::evaluate(t, p, played, calibration, route, speed);
}

Matches matchesOf(const PerformanceAssessment& a) {
    // One entry for each target in the evaluator's own order, by start and then ID, not in the
    // order of the track. An entry is the index into the played list, or empty for a missed
    // target.
    Matches result;
    for (const auto& note : a.notes)
        result.push_back(note.playedIndex);
    return result;
}

// Offsets all 0.125 s late: at 120 bpm a quarter of a beat.
TimingCalibration calibration(std::string route = "speakers") {
    std::vector<CalibrationTap> taps;
    // The pairs run from 1.0 and 1.125 up to 8.0 and 8.125. With the same offset in each pair, the
    // measured delay does not depend on how the taps are averaged.
    for (int i = 0; i < 8; ++i)
        taps.push_back({1.0 + i, 1.125 + i});
    return *TimingCalibration::make(std::move(route), taps, Instant{0});
}

TEST(PerformanceEvaluator, UnusableInputGivesNoAssessment) {
    struct Case {
        std::string name;
        std::function<void(TrackDefinition&, AssessmentProfileDefinition&, double&)> change;
    };
    const auto chord = [](TrackDefinition& t, double secondDuration, std::int64_t secondPitch,
                          double secondStart) {
        // Replaces the notes with one written chord. The first member stays fixed at pitch 60 from
        // beat 1 to 2, so each case spoils just one property of the second.
        t.notes = {target("a", 60, 1, 1, "g"), target("b", secondPitch, secondStart, secondDuration, "g")};
    };
    // Each case starts from valid input and breaks one rule. The result must be no assessment at
    // all, not a score of zero: a failed take and an exercise that cannot be scored are different
    // outcomes.
    const std::vector<Case> cases{
        {"no player note", [](auto& t, auto&, auto&) { t.notes = {backing("b", 60, 0)}; }},
        {"tolerance not a number", [](auto&, auto& p, auto&) { p.onsetToleranceBeats = nan; }},
        {"negative tolerance", [](auto&, auto& p, auto&) { p.onsetToleranceBeats = -0.01; }},
        {"pass accuracy above 1", [](auto&, auto& p, auto&) { p.passAccuracy = 1.01; }},
        {"pass accuracy not a number", [](auto&, auto& p, auto&) { p.passAccuracy = nan; }},
        {"negative release tolerance", [](auto&, auto& p, auto&) { p.releaseToleranceBeats = -1; }},
        {"infinite release tolerance", [](auto&, auto& p, auto&) { p.releaseToleranceBeats = inf; }},
        {"velocity tolerance 128", [](auto&, auto& p, auto&) { p.velocityTolerance = 128; }},
        {"negative velocity tolerance", [](auto&, auto& p, auto&) { p.velocityTolerance = -1; }},
        {"infinite chord spread", [](auto&, auto& p, auto&) { p.chordSpreadToleranceBeats = inf; }},
        {"zero chord overlap", [](auto&, auto& p, auto&) { p.minimumChordOverlapBeats = 0; }},
        {"speed 0", [](auto&, auto&, auto& s) { s = 0; }},
        {"negative speed", [](auto&, auto&, auto& s) { s = -1; }},
        {"speed not a number", [](auto&, auto&, auto& s) { s = nan; }},
        {"pitch 128", [](auto& t, auto&, auto&) { t.notes[0].pitch = 128; }},
        {"negative pitch", [](auto& t, auto&, auto&) { t.notes[0].pitch = -1; }},
        {"negative start", [](auto& t, auto&, auto&) { t.notes[1].startBeat = -0.5; }},
        {"start not a number", [](auto& t, auto&, auto&) { t.notes[1].startBeat = nan; }},
        {"infinite start", [](auto& t, auto&, auto&) { t.notes[0].startBeat = inf; }},
        {"zero duration", [](auto& t, auto&, auto&) { t.notes[0].durationBeats = 0; }},
        {"duration not a number", [](auto& t, auto&, auto&) { t.notes[0].durationBeats = nan; }},
        {"required note that is no target",
         [](auto& t, auto& p, auto&) {
             // The note exists in the track, but as backing. Required IDs must name player notes,
             // since nothing else can be matched.
             t.notes.push_back(backing("x", 40, 0));
             p.requiredNoteIDs = {{"a", "x"}};
         }},
        {"minimum release accuracy above 1", [](auto&, auto& p, auto&) { p.minimumReleaseAccuracy = 1.5; }},
        {"overlap with a one-note chord",
         [](auto& t, auto& p, auto&) {
             // A minimum overlap asks for at least two notes sounding together, which a group with
             // a single member can never give.
             t.notes[0].chordGroupID = "solo";
             p.minimumChordOverlapBeats = 0.5;
         }},
        {"overlap with a doubled pitch",
         [&](auto& t, auto& p, auto&) {
             // Both members have pitch 60. One key cannot sound twice at once, so an overlap
             // between them cannot be measured.
             chord(t, 1, 60, 1);
             p.minimumChordOverlapBeats = 0.5;
         }},
        {"overlap with staggered starts",
         [&](auto& t, auto& p, auto&) {
             // The starts differ by only 0.001 beats, yet for an overlap rule the members must be
             // written at the same beat.
             chord(t, 1, 64, 1.001);
             p.minimumChordOverlapBeats = 0.5;
         }},
        {"overlap longer than written",
         [&](auto& t, auto& p, auto&) {
             // The second member lasts 0.5 beats, so the written chord sounds together for 0.5 at
             // most and a minimum of 0.6 could not be met even by a perfect take.
             chord(t, 0.5, 64, 1);
             p.minimumChordOverlapBeats = 0.6;
         }},
    };
    for (const auto& c : cases) {
        // Track, profile and speed are built anew for each case, so one change cannot carry over
        // into the next.
        TrackDefinition t = track({target("a", 60, 1), target("b", 62, 2)});
        AssessmentProfileDefinition p = profile();
        double speed = 1;
        c.change(t, p, speed);
        EXPECT_EQ(evaluate(t, p, {press(60, 1)}, speed), std::nullopt) << c.name;
    }

    // The same chord checks pass when the written overlap reaches the minimum.
    TrackDefinition t = track({target("a", 60, 1, 1, "g"), target("b", 64, 1, 0.5, "g")});
    AssessmentProfileDefinition p = profile();
    p.minimumChordOverlapBeats = 0.5;
    // The limit is inclusive: the shorter note allows exactly the 0.5 beats asked for. The empty
    // take shows that playing nothing is still scored and is not an input error.
    EXPECT_NE(evaluate(t, p, {}), std::nullopt);
}

TEST(PerformanceEvaluator, MatchesEachTargetToTheFirstFreePressInItsWindow) {
    struct Case {
        std::string name;
        std::vector<TrackNote> notes;
        std::vector<PlayedNote> played;
        Matches matches;
        Indices extras;
        // In these cases it is the matches divided by the larger of the target count and the count
        // of usable presses. One target with two presses gives 1/2, and so do two targets with one
        // press. Missed notes and extra notes therefore both cost accuracy.
        double noteAccuracy;
        std::optional<ChordPitchPolicy> policy = std::nullopt;
    };
    const auto pressFrom = [](PlayedNote note, MIDIInputOrigin origin, MIDIStream stream) {
        note.origin = origin;
        note.stream = stream;
        return note;
    };
    // Pitch class matching compares the remainder by 12: 72 stands for 60 and 52 for 64. It
    // applies only to a group of two or more targets, so the same 72 is an extra when the target
    // is a single note.
    const auto chordAt1 = std::vector<TrackNote>{target("c", 60, 1, 1, "g"), target("e", 64, 1, 1, "g")};
    // Matching is greedy, not nearest: the press at 0.95 is taken because it is earlier than 1.1,
    // and ties go to the lower index. In the last case seven presses are dropped for their source,
    // velocity or beats, yet the match is index 7. Indices keep counting through the original
    // list, and dropped presses are not extras. A release exactly at the onset is accepted.
    const std::vector<Case> cases{
        {"a quarter beat late matches", {target("a", 60, 1)}, {press(60, 1.25)}, {0}, {}, 1},
        {"a quarter beat early matches", {target("a", 60, 1)}, {press(60, 0.75)}, {0}, {}, 1},
        {"just beyond the tolerance is an extra",
         {target("a", 60, 1)},
         {press(60, 1.2500001)},
         {std::nullopt},
         {0},
         0},
        {"the wrong pitch is an extra", {target("a", 60, 1)}, {press(61, 1)}, {std::nullopt}, {0}, 0},
        {"the earlier press wins and the other lowers accuracy",
         {target("a", 60, 1)},
         {press(60, 1.1), press(60, 0.95)},
         {1},
         {0},
         0.5},
        {"equal onsets go to the lower played index",
         {target("a", 60, 1)},
         {press(60, 1.1), press(60, 1.1)},
         {0},
         {1},
         0.5},
        {"an earlier target keeps its press",
         {target("a", 60, 1), target("b", 60, 1.25)},
         {press(60, 1.2)},
         {0, std::nullopt},
         {},
         0.5},
        {"targets sort by start, then ID",
         {target("z", 60, 2), target("b", 62, 1), target("a", 60, 1)},
         {press(60, 1), press(62, 1), press(60, 2)},
         {0, 1, 2},
         {},
         1},
        {"backing notes are no targets",
         {backing("x", 60, 1), target("a", 62, 1)},
         {press(62, 1)},
         {0},
         {},
         1},
        {"pitch class counts inside a written chord",
         chordAt1,
         {press(72, 1), press(52, 1)},
         {0, 1},
         {},
         1,
         ChordPitchPolicy::pitchClass},
        {"pitch class does not count for a single note",
         {target("a", 60, 1)},
         {press(72, 1)},
         {std::nullopt},
         {0},
         0,
         ChordPitchPolicy::pitchClass},
        {"an exact voicing needs the written pitch",
         chordAt1,
         {press(72, 1), press(64, 1)},
         {std::nullopt, 1},
         {0},
         0.5,
         ChordPitchPolicy::exactVoicing},
        {"a press before the tolerance is ignored entirely",
         {target("a", 60, 0)},
         {press(60, -0.3)},
         {std::nullopt},
         {},
         0},
        {"a press at minus the tolerance counts", {target("a", 60, 0)}, {press(60, -0.25)}, {0}, {}, 1},
        {"presses that are not live keys are ignored",
         {target("a", 60, 1)},
         {pressFrom(press(60, 1), MIDIInputOrigin::simulation, MIDIStream::liveKeys),
          pressFrom(press(60, 1), MIDIInputOrigin::hardware, MIDIStream::arpeggio),
          press(60, 1, std::nullopt, 0), press(60, 1, std::nullopt, 128), press(60, 1, 0.5), press(60, nan),
          press(60, 1, inf), press(60, 1.1, 1.1)},
         {7},
         {},
         1},
    };
    for (const auto& c : cases) {
        AssessmentProfileDefinition p = profile();
        // No policy is set in most cases, and then only the written pitch matches.
        p.chordPitchPolicy = c.policy;
        const auto a = evaluate(track(c.notes), p, c.played);
        ASSERT_TRUE(a.has_value()) << c.name;
        EXPECT_EQ(matchesOf(*a), c.matches) << c.name;
        EXPECT_EQ(a->extraPlayedIndices, c.extras) << c.name;
        EXPECT_DOUBLE_EQ(a->noteAccuracy, c.noteAccuracy) << c.name;
    }
}

TEST(PerformanceEvaluator, RecordsTimingErrorsAndTheirMeans) {
    // Targets are listed out of order on purpose: the result is sorted by start, while the played
    // indices still refer to the list as given.
    const auto a = evaluate(track({target("b", 62, 2), target("a", 60, 1), target("c", 64, 3)}), profile(),
                            {press(62, 2.125), press(60, 0.75)});
    ASSERT_TRUE(a.has_value());
    // An onset error is the played beat minus the written one, so negative means early: 0.75 - 1 =
    // -0.25. The missed note c has no error and is left out of the mean, which is (0.25 + 0.125) /
    // 2 = 0.1875.
    const AssessedNote expected[] = {
        {"a", 1, -0.25, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"b", 0, 0.125, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"c", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    };
    EXPECT_EQ(a->notes, std::vector<AssessedNote>(std::begin(expected), std::end(expected)));
    EXPECT_EQ(a->meanAbsoluteOnsetErrorBeats, 0.1875);
    EXPECT_EQ(a->adjustedMeanAbsoluteOnsetErrorBeats, std::nullopt);
    EXPECT_FALSE(a->calibrationApplied);

    const auto none = evaluate(track({target("a", 60, 1)}), profile(), {});
    ASSERT_TRUE(none.has_value());
    // With nothing matched there is no mean. A 0 here would read as perfect timing.
    EXPECT_EQ(none->meanAbsoluteOnsetErrorBeats, std::nullopt);
    EXPECT_EQ(none->noteAccuracy, 0);
    EXPECT_FALSE(none->passed);
}

TEST(PerformanceEvaluator, CalibrationShiftsOnsetsOnlyOnItsOwnRoute) {
    AssessmentProfileDefinition p = profile();
    // Narrower than the quarter beat of delay, so these presses match only if the calibration is
    // applied. The refused cases below rely on this and expect two misses.
    p.onsetToleranceBeats = 0.2;
    const TrackDefinition t = track({target("a", 60, 2), target("b", 62, 3)});
    // 0.125 s late at 120 bpm is a quarter beat: the press at 2.25 was really played at 2.
    const std::vector<PlayedNote> played{press(60, 2.25), press(62, 3.25)};

    const auto calibrated = evaluate(t, p, played, 1, calibration(), "speakers");
    ASSERT_TRUE(calibrated.has_value());
    EXPECT_TRUE(calibrated->calibrationApplied);
    EXPECT_EQ(matchesOf(*calibrated), (Matches{0, 1}));
    // The raw error is kept beside the adjusted one: matching uses the adjusted onset, 2.25 - 0.25
    // = 2, but the assessment reports both.
    EXPECT_EQ(calibrated->notes[0].onsetErrorBeats, 0.25);
    EXPECT_EQ(calibrated->notes[0].adjustedOnsetErrorBeats, 0.0);
    EXPECT_EQ(calibrated->meanAbsoluteOnsetErrorBeats, 0.25);
    EXPECT_EQ(calibrated->adjustedMeanAbsoluteOnsetErrorBeats, 0.0);

    // At half speed the same delay is an eighth of a written beat.
    const auto halfSpeed = evaluate(t, p, played, 0.5, calibration(), "speakers");
    ASSERT_TRUE(halfSpeed.has_value());
    // The delay is fixed in seconds. At half speed the sounding tempo is 60 bpm, so 0.125 seconds
    // is 0.125 beats, and 2.25 - 0.125 leaves an error of 0.125.
    EXPECT_EQ(halfSpeed->notes[0].adjustedOnsetErrorBeats, 0.125);

    struct Refused {
        std::string name;
        TrackDefinition track;
        std::optional<std::string_view> route;
    };
    // In each case the take is still assessed, but with raw onsets. A tempo of 300 is above the
    // limit of 280, so no timeline can be built and the delay cannot be turned from seconds into
    // beats.
    const Refused refused[] = {
        {"another route", t, "headphones"},
        {"no route", t, std::nullopt},
        {"a tempo map without a timeline", track(t.notes, {{0, 300}}), "speakers"},
    };
    for (const auto& c : refused) {
        const auto a = evaluate(c.track, p, played, 1, calibration(), c.route);
        ASSERT_TRUE(a.has_value()) << c.name;
        EXPECT_FALSE(a->calibrationApplied) << c.name;
        EXPECT_EQ(matchesOf(*a), (Matches{std::nullopt, std::nullopt})) << c.name;
        EXPECT_EQ(a->adjustedMeanAbsoluteOnsetErrorBeats, std::nullopt) << c.name;
    }
}

TEST(PerformanceEvaluator, CalibratedOnsetsOrderThePresses) {
    // The measured delay is taken off each press, also where that places it before beat zero:
    // the press listed second was struck earlier and takes the note, early.
    const auto a = evaluate(track({target("a", 60, 0)}), profile(), {press(60, 0.25), press(60, 0.125)}, 1,
                            calibration(), "speakers");
    ASSERT_TRUE(a.has_value());
    // The adjusted onsets are 0 and -0.125. The second press comes first and takes the note,
    // although the other one would be exactly on time; that one becomes the extra.
    EXPECT_EQ(matchesOf(*a), (Matches{1}));
    EXPECT_EQ(a->notes[0].adjustedOnsetErrorBeats, -0.125);
    EXPECT_EQ(a->extraPlayedIndices, (Indices{0}));

    // A press heard before beat zero is taken back at the first tempo too.
    AssessmentProfileDefinition wide = profile();
    // The adjusted onset is -0.125 - 0.25 = -0.375, outside the usual quarter beat, so the window
    // must be widened for the press to match.
    wide.onsetToleranceBeats = 0.5;
    const auto early =
        evaluate(track({target("a", 60, 0)}), wide, {press(60, -0.125)}, 1, calibration(), "speakers");
    ASSERT_TRUE(early.has_value());
    EXPECT_EQ(early->notes[0].adjustedOnsetErrorBeats, -0.375);
}

TEST(PerformanceEvaluator, JudgesReleasesAndVelocities) {
    AssessmentProfileDefinition p = profile();
    // Note accuracy can no longer fail the take, so the pass results below depend on the releases
    // and velocities alone.
    p.passAccuracy = 0;
    p.releaseToleranceBeats = 0.25;
    TrackDefinition t =
        track({target("a", 60, 0), target("b", 62, 2), target("c", 64, 4), target("d", 65, 6)});
    const std::vector<PlayedNote> played{press(60, 0, 1.2), press(62, 2, 3.3), press(64, 4)};

    auto a = evaluate(t, p, played);
    ASSERT_TRUE(a.has_value());
    // A release error is the release minus the written end, here beat 1. The expected value
    // repeats the subtraction because in doubles 1.2 - 1 is not the same number as 0.2.
    EXPECT_EQ(a->notes[0].releaseErrorBeats.value_or(nan), 1.2 - 1);
    EXPECT_EQ(a->notes[0].releaseWithinTolerance, true);
    EXPECT_EQ(a->notes[1].releaseWithinTolerance, false);
    EXPECT_EQ(a->notes[2].releaseWithinTolerance, false); // still held
    EXPECT_EQ(a->notes[2].releaseErrorBeats, std::nullopt);
    EXPECT_EQ(a->notes[3].releaseWithinTolerance, std::nullopt); // missed
    // Three notes were matched and one of them was released well, which gives 1/3. The held note
    // counts as a failure, but the missed one is not counted a second time here.
    EXPECT_DOUBLE_EQ(a->releaseAccuracy.value_or(nan), 1.0 / 3);
    EXPECT_FALSE(a->passed);
    EXPECT_EQ(a->feedback, "Some target notes were missed. Try the highlighted notes again.");

    // Without a minimum of its own, a release accuracy of 1/3 fails the take. An explicit 0.3 lets
    // the same take pass, although note d is still missing.
    p.minimumReleaseAccuracy = 0.3;
    a = evaluate(t, p, played);
    ASSERT_TRUE(a.has_value());
    EXPECT_TRUE(a->passed);

    p.releaseToleranceBeats.reset();
    p.minimumReleaseAccuracy.reset();
    // Once the tolerance is gone, releases are not judged, so holding the first note until beat 9
    // costs nothing.
    a = evaluate(t, p, {press(60, 0, 9), press(62, 2), press(64, 4), press(65, 6)});
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->releaseAccuracy, std::nullopt);
    EXPECT_EQ(a->notes[0].releaseWithinTolerance, std::nullopt);
    EXPECT_TRUE(a->passed);

    // Velocities: tolerance 10 around 80; a target without a written velocity is not judged,
    // and no written velocity, however far out, can overflow the comparison.
    p.velocityTolerance = 10;
    t.notes[0].targetVelocity = 80;
    t.notes[1].targetVelocity = 80;
    t.notes[2].targetVelocity = std::numeric_limits<std::int64_t>::min();
    t.notes[3].targetVelocity = std::numeric_limits<std::int64_t>::max();
    a = evaluate(t, p, {press(60, 0, 1, 90), press(62, 2, 3, 91), press(64, 4, 5, 127), press(65, 6, 7, 1)});
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->notes[0].velocityWithinTolerance, true);
    EXPECT_EQ(a->notes[1].velocityWithinTolerance, false);
    EXPECT_EQ(a->notes[2].velocityWithinTolerance, false);
    EXPECT_EQ(a->notes[3].velocityWithinTolerance, false);
    EXPECT_EQ(a->velocityAccuracy, 0.25);
    EXPECT_FALSE(a->passed);
    EXPECT_EQ(a->feedback, "Try the indicated soft or firm touch again.");

    t.notes[2].targetVelocity.reset();
    t.notes[3].targetVelocity.reset();
    // 70 is the lower edge and still counts. Only the two notes with a written velocity enter the
    // accuracy, so it is 2/2 and the soft touch on the third note does not matter.
    a = evaluate(t, p, {press(60, 0, 1, 70), press(62, 2, 3, 80), press(64, 4, 5, 1), press(65, 6, 7)});
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->notes[2].velocityWithinTolerance, std::nullopt);
    EXPECT_EQ(a->velocityAccuracy, 1.0);
    EXPECT_TRUE(a->passed);
}

TEST(PerformanceEvaluator, ExtrasInsideARestFailTheTake) {
    // Notes sound over [0, 1) and [2, 3): the rest is (1, 2).
    const TrackDefinition t = track({target("a", 60, 0), target("b", 62, 2)});
    AssessmentProfileDefinition p = profile();
    // Two matches out of three presses give 2/3, enough to pass. Any failure below must therefore
    // come from the rest rule and not from the accuracy.
    p.passAccuracy = 0.5;
    struct Case {
        double extraOnset;
        Indices violations;
        bool passed;
        std::string feedback;
    };
    // A rest excludes both of its ends: a press exactly at 1.0, where the first note stops, or at
    // 2.0, where the next one starts, is only an extra. A press at 1.5 is both an extra and a
    // violation.
    const Case cases[] = {
        {1.5, {2}, false, "Keep the silent gap between the shown notes."},
        {0.5, {}, true, "The target notes arrived, with extra key presses between them."},
        {1.0, {}, true, "The target notes arrived, with extra key presses between them."},
        {2.0, {}, true, "The target notes arrived, with extra key presses between them."},
    };
    for (const auto& c : cases) {
        const auto a = evaluate(t, p, {press(60, 0), press(62, 2), press(70, c.extraOnset)});
        ASSERT_TRUE(a.has_value()) << c.extraOnset;
        EXPECT_EQ(a->extraPlayedIndices, (Indices{2})) << c.extraOnset;
        EXPECT_EQ(a->restViolationIndices, c.violations) << c.extraOnset;
        EXPECT_EQ(a->passed, c.passed) << c.extraOnset;
        EXPECT_EQ(a->feedback, c.feedback) << c.extraOnset;
    }

    // A long note bridges the gap of a shorter one that starts with it.
    const auto bridged = evaluate(track({target("a", 60, 0, 4), target("b", 62, 0, 1), target("c", 64, 3)}),
                                  p, {press(60, 0), press(62, 0), press(64, 3), press(70, 2)});
    ASSERT_TRUE(bridged.has_value());
    EXPECT_EQ(bridged->restViolationIndices, Indices{});
}

TEST(PerformanceEvaluator, ChecksChordSpreadAndOverlap) {
    // Group b is listed before group a, so the expected failure lists also show that groups are
    // reported in name order and not in track order.
    const TrackDefinition t = track({target("c2", 60, 1, 1, "b"), target("e2", 64, 1, 1, "b"),
                                     target("c1", 48, 1, 1, "a"), target("e1", 52, 1, 1, "a")});
    AssessmentProfileDefinition p = profile();
    p.chordSpreadToleranceBeats = 0.1;
    p.minimumChordOverlapBeats = 0.5;
    struct Case {
        std::string name;
        std::vector<PlayedNote> played;
        std::vector<std::string> spread;
        std::vector<std::string> overlap;
    };
    // Spread is the latest matched onset minus the earliest. In doubles 1.1 - 1 comes out a little
    // above 0.1, so the first case also needs the comparison to allow for rounding. Overlap runs
    // from the latest onset to the earliest release: 1 to 1.45 is 0.45 and too short. A member
    // that is missed or still held has no release to measure, so its group fails the overlap.
    const Case cases[] = {
        {"together and held long enough",
         {press(60, 1, 1.75), press(64, 1.1, 2), press(48, 1, 2), press(52, 1, 2)},
         {},
         {}},
        {"both groups too far apart, in group order",
         {press(60, 1, 2), press(64, 1.15, 2), press(48, 1, 2), press(52, 0.8, 2)},
         {"a", "b"},
         {}},
        {"released too soon",
         {press(60, 1, 1.45), press(64, 1, 2), press(48, 1, 2), press(52, 1, 2)},
         {},
         {"b"}},
        {"a member still held", {press(60, 1, 2), press(64, 1), press(48, 1, 2), press(52, 1, 2)}, {}, {"b"}},
        {"a member missed is an overlap failure but no spread failure",
         {press(60, 1, 2), press(48, 1, 2), press(52, 1.2, 2)},
         {"a"},
         {"b"}},
    };
    for (const auto& c : cases) {
        const auto a = evaluate(t, p, c.played);
        ASSERT_TRUE(a.has_value()) << c.name;
        EXPECT_EQ(a->chordSpreadFailures, c.spread) << c.name;
        EXPECT_EQ(a->chordOverlapFailures, c.overlap) << c.name;
    }
}

TEST(PerformanceEvaluator, ReadsTheSoundingTempoOverTheScoredSpan) {
    // The tempos hold over beats 0 to 4, 4 to 6, 6 to 8, and from 8 onwards.
    const std::vector<TempoChange> tempoMap{{0, 100}, {4, 150}, {6, 60}, {8, 90}};
    struct Case {
        std::string name;
        std::vector<TrackNote> notes;
        double speed;
        double least;
        double greatest;
        bool eligible;
    };
    // The span runs from the first target's start to the last target's end, gaps included. In the
    // second case it is beats 3 to 7, so the 150 between beats 4 and 6 counts although no note
    // sounds there. The bounds are multiplied by the speed before eligibility is decided: 150 at
    // half speed is 75.
    const Case cases[] = {
        {"segments that only touch the span do not count", {target("a", 60, 4, 2)}, 1, 150, 150, true},
        {"every overlapping segment counts",
         {target("a", 60, 3), target("b", 60, 6.5, 0.5)},
         1,
         60,
         150,
         true},
        {"the last segment runs on", {target("a", 60, 100)}, 1, 90, 90, true},
        {"speed scales the tempo", {target("a", 60, 4, 2)}, 0.5, 75, 75, true},
        {"too fast", {target("a", 60, 4, 2)}, 1.5, 225, 225, false},
        {"too slow", {target("a", 60, 6, 1)}, 0.5, 30, 30, false},
    };
    for (const auto& c : cases) {
        const auto a = evaluate(track(c.notes, tempoMap), profile(), {}, c.speed);
        ASSERT_TRUE(a.has_value()) << c.name;
        EXPECT_EQ(a->effectiveMinimumTempoBPM, c.least) << c.name;
        EXPECT_EQ(a->effectiveMaximumTempoBPM, c.greatest) << c.name;
        EXPECT_EQ(a->tempoEligible, c.eligible) << c.name;
    }

    // The map starts at beat 2, just where the only target ends, so no tempo applies. Both bounds
    // become 0, and the take fails even though its one note was matched.
    const auto none = evaluate(track({target("a", 60, 1)}, {{2, 100}}), profile(), {press(60, 1)});
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(none->effectiveMinimumTempoBPM, 0);
    EXPECT_EQ(none->effectiveMaximumTempoBPM, 0);
    EXPECT_FALSE(none->tempoEligible);
    EXPECT_FALSE(none->passed);
}

TEST(PerformanceEvaluator, FeedbackNamesTheFirstProblem) {
    const auto twoNotes = std::vector<TrackNote>{target("a", 60, 0), target("b", 62, 2)};
    const auto chord = std::vector<TrackNote>{target("c", 60, 0, 1, "g"), target("e", 64, 0, 1, "g")};
    struct Case {
        std::string name;
        std::vector<TrackNote> notes;
        std::function<void(AssessmentProfileDefinition&)> change;
        std::vector<PlayedNote> played;
        double speed;
        bool passed;
        std::string feedback;
    };
    // The three changes used most: none at all, note a required, and a pass mark of 0.5 that
    // forgives one problem in a short take.
    const auto keep = [](AssessmentProfileDefinition&) {};
    const auto requireA = [](AssessmentProfileDefinition& p) { p.requiredNoteIDs = {{"a"}}; };
    const auto lenient = [](AssessmentProfileDefinition& p) { p.passAccuracy = 0.5; };
    // Only one sentence is given, so the order of the checks matters. Required notes come before
    // the tempo: the first case breaks both, at double speed. A profile with required notes or a
    // minimum release accuracy gets the wording for musical takes when it passes. A press in a
    // rest is also an extra, and the rest is what gets named.
    const Case cases[] = {
        {"a required note missed outranks the tempo",
         twoNotes,
         requireA,
         {press(62, 2)},
         2,
         false,
         "Keep the section entries and the held ending intact. Rehearse the highlighted hand or passage, "
         "then "
         "return to the whole piece."},
        {"required notes with a release tolerance must be held well",
         twoNotes,
         [](auto& p) {
             // Note a is pressed but never released, while b is held well. The release accuracy of
             // 1/2 meets the minimum, so the failure comes from the required note alone: with a
             // release tolerance set, it must be held well and not just struck.
             p.requiredNoteIDs = {{"a"}};
             p.releaseToleranceBeats = 0.25;
             p.minimumReleaseAccuracy = 0.5;
         },
         {press(60, 0), press(62, 2, 3)},
         1,
         false,
         "Keep the section entries and the held ending intact. Rehearse the highlighted hand or passage, "
         "then "
         "return to the whole piece."},
        {"tempo",
         twoNotes,
         keep,
         {press(60, 0), press(62, 2)},
         2,
         false,
         "This speed is outside the lesson's scored tempo range. Try the shown speed."},
        {"a clean musical take",
         twoNotes,
         requireA,
         {press(60, 0), press(62, 2)},
         1,
         true,
         "A complete musical take passed, with clear section entries and ending."},
        {"a musical take that passed with a slip",
         twoNotes,
         [](auto& p) {
             // Note b ends half a beat early, beyond the tolerance of 0.25, which leaves a release
             // accuracy of 1/2, just enough. The take passes, but the sentence mentions the slip.
             p.minimumReleaseAccuracy = 0.5;
             p.releaseToleranceBeats = 0.25;
         },
         {press(60, 0, 1), press(62, 2, 2.5)},
         1,
         true,
         "A complete musical take passed. Keep the flow; you can polish the highlighted notes in section "
         "practice."},
        {"a musical take that passed with a missed note",
         twoNotes,
         [](auto& p) {
             // Only a is required, so missing b lowers the accuracy to exactly 0.5 without
             // breaking the stricter rule. The limit is inclusive.
             p.requiredNoteIDs = {{"a"}};
             p.passAccuracy = 0.5;
         },
         {press(60, 0)},
         1,
         true,
         "A complete musical take passed. Keep the flow; you can polish the highlighted notes in section "
         "practice."},
        {"a missed note fails",
         twoNotes,
         keep,
         {press(60, 0)},
         1,
         false,
         "Some target notes were missed. Try the highlighted notes again."},
        {"a missed note in a passing take",
         twoNotes,
         lenient,
         {press(60, 0)},
         1,
         true,
         "Some target notes were missed. Try the highlighted notes again."},
        {"a rest violation",
         twoNotes,
         lenient,
         {press(60, 0), press(62, 2), press(61, 1.5)},
         1,
         false,
         "Keep the silent gap between the shown notes."},
        {"an extra press",
         twoNotes,
         lenient,
         {press(60, 0), press(62, 2), press(61, 0.5)},
         1,
         true,
         "The target notes arrived, with extra key presses between them."},
        {"a spread chord",
         chord,
         [](auto& p) { p.chordSpreadToleranceBeats = 0.05; },
         {press(60, 0), press(64, 0.1)},
         1,
         false,
         "Play the chord notes closer together."},
        {"a chord let go too soon",
         chord,
         [](auto& p) { p.minimumChordOverlapBeats = 0.5; },
         {press(60, 0, 0.2), press(64, 0, 1)},
         1,
         false,
         "Let all the highlighted notes sound together briefly, then release each key."},
        {"short holds",
         twoNotes,
         [](auto& p) { p.releaseToleranceBeats = 0.25; },
         {press(60, 0, 1), press(62, 2, 2.5)},
         1,
         false,
         "Hold each note closer to its shown length."},
        {"everything matched",
         twoNotes,
         keep,
         {press(60, 0), press(62, 2)},
         1,
         true,
         "The notes matched this exercise."},
    };
    for (const auto& c : cases) {
        AssessmentProfileDefinition p = profile();
        // Each case changes a fresh profile, so settings do not add up from one case to the next.
        c.change(p);
        const auto a = evaluate(track(c.notes), p, c.played, c.speed);
        ASSERT_TRUE(a.has_value()) << c.name;
        EXPECT_EQ(a->passed, c.passed) << c.name;
        EXPECT_EQ(a->feedback, c.feedback) << c.name;
    }
}

TEST(PerformanceEvaluator, NamesTheVersionOfItsRules) {
    struct Case {
        std::function<void(AssessmentProfileDefinition&)> change;
        std::string version;
    };
    // The profile alone decides the version; the take here is empty. The musical rules win over
    // the chord overlap when both are set, and an empty list of required notes still selects them,
    // because what counts is that the list is present.
    const Case cases[] = {
        {[](auto&) {}, "performance-v2"},
        {[](auto& p) { p.minimumChordOverlapBeats = 0.25; }, "performance-v3-chord-overlap"},
        {[](auto& p) { p.requiredNoteIDs = std::vector<std::string>{}; }, "performance-v4-musical-anchors"},
        {[](auto& p) {
             p.minimumChordOverlapBeats = 0.25;
             p.minimumReleaseAccuracy = 0.5;
         },
         "performance-v4-musical-anchors"},
    };
    for (const auto& c : cases) {
        AssessmentProfileDefinition p = profile();
        c.change(p);
        const auto a = evaluate(track({target("a", 60, 0)}), p, {});
        ASSERT_TRUE(a.has_value()) << c.version;
        EXPECT_EQ(a->evaluatorVersion, c.version);
    }
}

// The matching rule exactly as worded: for each target in target order, scan every kept
// press in (effective onset, played index) order and take the first free one that fits.
struct ReferenceMatch {
    // Holds one entry per target in target order, while the extras below are in played order. Both
    // have to follow the evaluator's ordering, as the test compares them element by element.
    Matches matches;
    Indices extras;
};

ReferenceMatch referenceMatch(const TrackDefinition& t, const AssessmentProfileDefinition& p,
                              const std::vector<PlayedNote>& played,
                              const std::optional<TimingCalibration>& cal,
                              std::optional<std::string_view> route, double speed) {
    std::vector<TrackNote> targets;
    for (const auto& note : t.notes)
        if (note.part == "player")
            targets.push_back(note);
    // The sort must be stable: random takes can repeat an ID at the same start, and such notes
    // then keep their order from the track.
    std::stable_sort(targets.begin(), targets.end(), [](const TrackNote& a, const TrackNote& b) {
        return a.startBeat < b.startBeat || (a.startBeat == b.startBeat && a.id < b.id);
    });
    const double tol = p.onsetToleranceBeats;
    const auto timeline = TempoTimeline::make(t);
    // All four conditions are needed. A missing timeline switches calibration off for the whole
    // take, as it does in the evaluator.
    const bool calibrated = cal && route && cal->audioRouteID() == *route && timeline;

    struct Kept {
        // The position in the played list, not in this filtered one, so results can be compared
        // with the evaluator's indices.
        std::int64_t index;
        double effective;
        int pitch;
    };
    std::vector<Kept> kept;
    for (std::size_t i = 0; i < played.size(); ++i) {
        const PlayedNote& n = played[i];
        // The raw onset is tested here, before the delay is taken off. A kept press may therefore
        // end up earlier than minus the tolerance once it is adjusted, and it must still be kept.
        const bool keep =
            n.origin == MIDIInputOrigin::hardware && n.stream == MIDIStream::liveKeys &&
            std::isfinite(n.onsetBeat) && n.onsetBeat >= -tol && n.velocity >= 1 && n.velocity <= 127 &&
            (!n.releaseBeat || (std::isfinite(*n.releaseBeat) && *n.releaseBeat >= n.onsetBeat));
        if (!keep)
            continue;
        double effective = n.onsetBeat;
        // If a single beat cannot be adjusted, the press keeps its raw onset and is not dropped.
        if (calibrated)
            effective = cal->adjustedBeat(*timeline, *route, n.onsetBeat, speed).value_or(n.onsetBeat);
        kept.push_back({static_cast<std::int64_t>(i), effective, n.pitch});
    }
    // A copy is sorted, because the extras at the end are read from kept, which stays in played
    // order.
    std::vector<Kept> ordered = kept;
    std::sort(ordered.begin(), ordered.end(), [](const Kept& a, const Kept& b) {
        return a.effective < b.effective || (a.effective == b.effective && a.index < b.index);
    });

    ReferenceMatch result;
    // Sized by the full played list, since it is indexed by the original position. Entries for
    // dropped presses are simply not used.
    std::vector<bool> used(played.size(), false);
    for (const TrackNote& target : targets) {
        // A note without a group counts 0 here, not even itself, so it can never be matched by
        // pitch class. A group with one member gives 1 and is excluded as well.
        const auto groupSize = std::count_if(targets.begin(), targets.end(), [&](const TrackNote& other) {
            return target.chordGroupID && other.chordGroupID == target.chordGroupID;
        });
        const bool byClass = p.chordPitchPolicy == ChordPitchPolicy::pitchClass && groupSize >= 2;
        std::optional<std::int64_t> match;
        for (const Kept& k : ordered) {
            const bool fits = byClass ? k.pitch % 12 == target.pitch % 12 : k.pitch == target.pitch;
            // The extra 1e-9 keeps a press that lies exactly on the edge of the window inside it
            // when an addition or the adjustment has rounded the wrong way.
            if (!used[k.index] && k.effective >= target.startBeat - tol - 1e-9 &&
                k.effective <= target.startBeat + tol + 1e-9 && fits) {
                // The search ends at the first press that fits, even if a later one is closer.
                // That is the rule under test, so a best-fit search here would make the two
                // disagree.
                used[k.index] = true;
                match = k.index;
                break;
            }
        }
        result.matches.push_back(match);
    }
    // Only kept presses can be extras; those filtered out above do not appear in either list.
    for (const Kept& k : kept)
        if (!used[k.index])
            result.extras.push_back(k.index);
    return result;
}

TEST(PerformanceEvaluator, AgreesWithThePlainGreedyMatchOnRandomTakes) {
    // The fixed seed makes a failing take repeatable with the same standard library. Another
    // library may turn the same random numbers into different values.
    std::mt19937 random(20261214);
    const auto pick = [&](const auto& values) {
        return values[std::uniform_int_distribution<std::size_t>(0, std::size(values) - 1)(random)];
    };
    const auto chance = [&](double p) { return std::bernoulli_distribution(p)(random); };
    const auto between = [&](int low, int high) {
        return std::uniform_int_distribution<int>(low, high)(random);
    };
    // Zero is listed twice, so a third of the steps add no time and groups often share a start.
    // That exercises the order by ID and the competition for presses.
    const double steps[] = {0, 0, 0.25, 0.5, 1, 2};
    const double durations[] = {0.25, 0.5, 1, 2};
    const double tolerances[] = {0, 0.125, 0.25, 0.5};
    const double speeds[] = {0.5, 0.75, 1, 1.25};
    const std::optional<TimingCalibration> calibrations[] = {std::nullopt, calibration(),
                                                             calibration("other")};

    std::size_t matchedTotal = 0;
    std::size_t extrasTotal = 0;
    for (int take = 0; take < 3000; ++take) {
        std::vector<TrackNote> notes;
        double start = pick(steps);
        const int groups = between(1, 10);
        for (int g = 0; g < groups; ++g) {
            start += pick(steps);
            // Four groups in ten have two to four notes, and a fifth of those get no group name.
            // Such notes start together but are not a written chord, so pitch class matching must
            // not apply to them.
            const int size = chance(0.4) ? between(2, 4) : 1;
            const bool named = size > 1 && chance(0.8);
            // IDs come from only 100 values and pitches from 25, so repeated IDs and doubled
            // pitches do occur.
            for (int n = 0; n < size; ++n)
                notes.push_back(
                    target("n" + std::to_string(between(0, 99)), between(48, 72), start, pick(durations),
                           named ? std::optional<std::string>("g" + std::to_string(g)) : std::nullopt));
        }
        std::vector<PlayedNote> played;
        for (const TrackNote& note : notes) {
            // About 15 percent of the notes are not played and about 13 percent are played twice,
            // which produces misses and extras.
            const int presses = chance(0.15) ? 0 : (chance(0.15) ? 2 : 1);
            for (int i = 0; i < presses; ++i) {
                int pitch = static_cast<int>(note.pitch);
                // A shift of 12 keeps the pitch class and can still match in a chord, while 1 and
                // -2 change it. From notes between 48 and 72 the result stays within 36 to 84, so
                // the cast to a byte loses nothing.
                if (chance(0.2))
                    pitch += pick(std::array{-12, 12, 1, -2});
                // Most presses move by sixteenths of a beat, up to half a beat, and so land
                // exactly on the edges of the tolerances. The others move in thousandths up to
                // 0.6, just beyond the widest tolerance.
                const double jitter = chance(0.7) ? 0.0625 * between(-8, 8) : 0.001 * between(-600, 600);
                PlayedNote p = press(static_cast<std::uint8_t>(pitch), note.startBeat + jitter,
                                     note.startBeat + jitter + pick(durations),
                                     static_cast<std::uint8_t>(between(1, 127)));
                // A few presses are made unusable by their origin or by velocity 0, so the filters
                // of both sides are compared too.
                if (chance(0.05))
                    p.origin = MIDIInputOrigin::simulation;
                if (chance(0.05))
                    p.velocity = 0;
                played.push_back(p);
            }
        }
        // These lie between beat -0.5 and beat 10, so some fall before the accepted start when the
        // tolerance is small.
        for (int extra = between(0, 4); extra > 0; --extra)
            played.push_back(press(static_cast<std::uint8_t>(between(36, 84)), 0.125 * between(-4, 80)));
        // Played order loosely follows the onsets, as key presses do.
        std::stable_sort(played.begin(), played.end(), [](const PlayedNote& a, const PlayedNote& b) {
            // Only whole beats are compared, so presses within one beat stay in the order in which
            // they were generated. Played index and onset order then differ, which the ordering
            // rule needs to be tested.
            return std::floor(a.onsetBeat) < std::floor(b.onsetBeat);
        });

        AssessmentProfileDefinition p = profile();
        p.onsetToleranceBeats = pick(tolerances);
        p.chordPitchPolicy = chance(0.5) ? ChordPitchPolicy::pitchClass : ChordPitchPolicy::exactVoicing;
        const double speed = pick(speeds);
        // One of three: no calibration, one for the route used below, and one for another route.
        // With the route present in 80 percent of the takes, a little over a quarter of them are
        // really adjusted.
        const auto& cal = pick(calibrations);
        const std::optional<std::string_view> route =
            chance(0.8) ? std::optional<std::string_view>("speakers") : std::nullopt;
        const TrackDefinition t = track(notes);

        const auto fast = PerformanceEvaluator::evaluate(t, p, played, cal, route, speed);
        // ASSERT stops at the first bad take instead of reporting thousands, and the take number
        // tells which one to look at.
        ASSERT_TRUE(fast.has_value()) << "take " << take;
        const ReferenceMatch expected = referenceMatch(t, p, played, cal, route, speed);
        ASSERT_EQ(matchesOf(*fast), expected.matches) << "take " << take;
        ASSERT_EQ(fast->extraPlayedIndices, expected.extras) << "take " << take;
        matchedTotal += static_cast<std::size_t>(std::count_if(
            expected.matches.begin(), expected.matches.end(), [](const auto& m) { return m.has_value(); }));
        extrasTotal += expected.extras.size();
    }
    // The takes exercise both outcomes in bulk.
    EXPECT_GT(matchedTotal, 5000u);
    // Without these floors a change to the generator could leave few matches or extras, and the
    // comparison would pass while testing little. Over 3000 takes they ask for fewer than two
    // matches and one extra per take on average.
    EXPECT_GT(extrasTotal, 2000u);
}

} // namespace
} // namespace tonemoor
