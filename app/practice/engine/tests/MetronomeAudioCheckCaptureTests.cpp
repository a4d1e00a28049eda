#include "app/practice/engine/SavedTimingCalibration.h"
#include "app/practice/engine/tests/EngineFixtures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>

namespace tonemoor {
namespace {

using namespace enginefixtures;
using std::chrono::milliseconds;

// Two bars at 120 bpm: beat zero 2.4 s after the start, each beat 0.5 s, the score ends 4 s
// after beat zero and the audio 0.12 s later.
void playEveryNote(EngineFixture& fixture) {
    for (int beat = 0; beat < 8; ++beat)
        fixture.press(static_cast<std::uint8_t>(60 + beat), beat);
}

TEST(MetronomeAudioCheckCapture, ScoresAOneShotTakeAtTheFirstTickAtOrAfterTheAudioEnd) {
    EngineFixture fixture;
    fixture.startScored(twoBars());
    std::vector<std::optional<PerformanceAssessment>> published;
    QObject::connect(
        fixture.engine.get(), &MetronomeAudioCheck::assessmentPublished,
        [&](const std::optional<PerformanceAssessment>& assessment) { published.push_back(assessment); });
    playEveryNote(fixture);
    EXPECT_EQ(fixture.engine->capture().notes.size(), 8u);

    // The score end is not the end of the take.
    fixture.tickAt(*fixture.engine->scoreEndHostTime());
    fixture.tickAt(*fixture.engine->endHostTime() - 1);
    EXPECT_TRUE(fixture.engine->isRunning());
    EXPECT_TRUE(published.empty());

    fixture.tickAt(*fixture.engine->endHostTime());
    EXPECT_FALSE(fixture.engine->isRunning());
    EXPECT_EQ(fixture.engine->status(), "Timing check finished.");
    ASSERT_TRUE(fixture.engine->assessment());
    EXPECT_TRUE(fixture.engine->assessment()->passed);
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(published.front(), fixture.engine->assessment());

    // Later ticks change nothing.
    fixture.tickAt(*fixture.engine->endHostTime() + 1'000'000'000);
    EXPECT_EQ(published.size(), 1u);
}

TEST(MetronomeAudioCheckCapture, APassedTakeThatAdvancesTheStepClearsTheEngine) {
    EngineFixture fixture;
    fixture.startScored(twoBars());
    playEveryNote(fixture);
    struct Seen {
        bool running;
        std::string status;
        std::optional<PerformanceAssessment> assessment;
    };
    std::vector<Seen> seen;
    QObject::connect(fixture.engine.get(), &MetronomeAudioCheck::assessmentPublished,
                     [&](const std::optional<PerformanceAssessment>& assessment) {
                         seen.push_back({fixture.engine->isRunning(), fixture.engine->status(), assessment});
                         // The lesson moves on to its next step and clears the engine.
                         if (assessment && assessment->passed)
                             fixture.engine->stop(true);
                     });
    fixture.tickAt(*fixture.engine->endHostTime());

    // The listener met a finished take, not one half through its tick; the tick did not undo
    // the stop afterwards.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[0].running);
    EXPECT_EQ(seen[0].status, "Timing check finished.");
    ASSERT_TRUE(seen[0].assessment);
    EXPECT_FALSE(seen[1].assessment);
    EXPECT_FALSE(fixture.engine->assessment());
    EXPECT_FALSE(fixture.engine->isRunning());
    EXPECT_EQ(fixture.engine->status(), "Ready to play the count-in.");
}

TEST(MetronomeAudioCheckCapture, TakesCountInPressesOnlyWithinTheOnsetTolerance) {
    struct Case {
        const char* name;
        double secondsEarly;
        std::optional<double> beat;
    };
    // At 120 bpm the 0.25-beat tolerance is 0.125 s.
    const Case cases[] = {
        {"at the tolerance", 0.125, -0.25},
        {"within it", 0.05, -0.1},
        {"beyond it", 0.126, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture fixture;
        fixture.startScored(twoBars());
        fixture.engine->receive(key(true, 60, fixture.afterBeatZero(-c.secondsEarly)));
        ASSERT_EQ(fixture.engine->lastKeyBeat().has_value(), c.beat.has_value());
        if (!c.beat)
            continue;
        EXPECT_NEAR(*fixture.engine->lastKeyBeat(), *c.beat, 1e-9);
        ASSERT_EQ(fixture.engine->capture().notes.size(), 1u);
        EXPECT_NEAR(fixture.engine->capture().notes[0].onsetBeat, *c.beat, 1e-9);
    }

    // An unscored take has no tolerance to apply: the count-in takes nothing.
    EngineFixture unscored;
    unscored.start(twoBars());
    unscored.engine->receive(key(true, 60, unscored.afterBeatZero(-0.01)));
    EXPECT_FALSE(unscored.engine->lastKeyBeat());
}

TEST(MetronomeAudioCheckCapture, IgnoresEventsThatAreNotTheLearnersLiveKeys) {
    struct Case {
        const char* name;
        MIDIInputEvent event;
        bool demonstrating = false;
    };
    const Case cases[] = {
        {"simulated", key(true, 60, 0, MIDIInputOrigin::simulation)},
        {"arpeggio", key(true, 60, 0, MIDIInputOrigin::hardware, MIDIStream::arpeggio)},
        {"no host time", key(true, 60, 0)},
        {"the computer demonstrates", key(true, 60, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture fixture;
        fixture.engine->start(twoBars(), scoring(), false, c.demonstrating, false, {}, 1, 0);
        MIDIInputEvent event = c.event;
        if (std::string(c.name) != "no host time")
            event.hostTime = fixture.afterBeatZero(0.5);
        fixture.engine->receive(event);
        EXPECT_FALSE(fixture.engine->lastKeyBeat());
        EXPECT_TRUE(fixture.engine->capture().notes.empty());
    }

    // Without a profile nothing is captured, but the key still shows.
    EngineFixture unscored;
    unscored.start(twoBars());
    unscored.engine->receive(key(true, 62, unscored.afterBeatZero(1)));
    EXPECT_TRUE(unscored.engine->capture().notes.empty());
    ASSERT_TRUE(unscored.engine->lastKeyBeat());
    EXPECT_NEAR(*unscored.engine->lastKeyBeat(), 2, 1e-9);
    EXPECT_EQ(unscored.engine->lastKeyPitch(), 62);
}

TEST(MetronomeAudioCheckCapture, HearsReleasesButNoPressesBetweenTheScoreEndAndTheAudioEnd) {
    EngineFixture fixture;
    fixture.startScored(twoBars());
    const HostTime scoreEnd = *fixture.engine->scoreEndHostTime();
    const HostTime end = *fixture.engine->endHostTime();
    fixture.engine->receive(key(true, 67, fixture.afterBeatZero(3.5)));
    fixture.engine->receive(key(true, 70, scoreEnd)); // a press at the score end: ignored
    fixture.engine->receive(key(false, 67, end - 1)); // the held note's release: captured
    fixture.engine->receive(key(true, 72, end));      // at the audio end: ignored
    ASSERT_EQ(fixture.engine->capture().notes.size(), 1u);
    const PlayedNote& held = fixture.engine->capture().notes[0];
    EXPECT_EQ(held.pitch, 67);
    ASSERT_TRUE(held.releaseBeat);
    EXPECT_NEAR(*held.releaseBeat, 8 + 0.12 * 2, 1e-6);
    EXPECT_NEAR(*fixture.engine->lastKeyBeat(), 7, 1e-9);
}

// The score ends with the last block; the audio rings on 0.12 s more, and a key held over the
// end is told to let go there, not still to hold on.
TEST(MetronomeAudioCheckCapture, TheLineGoesOnOverTheTailAfterTheScoreEnd) {
    EngineFixture fixture;
    AssessmentProfileDefinition releases = scoring();
    releases.releaseToleranceBeats = 0.25;
    fixture.startScored(twoBars(), false, releases);
    for (int beat = 0; beat < 7; ++beat)
        fixture.press(static_cast<std::uint8_t>(60 + beat), beat, 0.95);
    fixture.engine->receive(key(true, 67, fixture.afterBeatZero(3.5)));
    fixture.tickAt(fixture.afterBeatZero(3.9));
    ASSERT_TRUE(fixture.engine->liveFeedback());
    EXPECT_EQ(fixture.engine->liveFeedback()->sentence, "Keep holding the key until the block ends.");

    fixture.tickAt(*fixture.engine->scoreEndHostTime() + 1'000'000);
    fixture.tickAt(*fixture.engine->endHostTime() - 1'000'000);
    ASSERT_TRUE(fixture.engine->isRunning());
    ASSERT_TRUE(fixture.engine->liveFeedback());
    EXPECT_EQ(fixture.engine->liveFeedback()->sentence, "Release that key when the block ends.");
}

TEST(MetronomeAudioCheckCapture, GivesLiveFeedbackAsKeysArrive) {
    EngineFixture fixture;
    fixture.startScored(twoBars());
    fixture.press(60, 0);
    ASSERT_TRUE(fixture.engine->liveFeedback());
    ASSERT_FALSE(fixture.engine->liveFeedback()->targets.empty());
    EXPECT_NE(fixture.engine->liveFeedback()->targets.front().state, LiveTargetState::upcoming);
    EXPECT_NE(fixture.engine->liveFeedback()->targets.front().state, LiveTargetState::missed);

    // A pause drops the scoring but not the feedback, nor the keys it tells of.
    fixture.clock.advanceTo(fixture.afterBeatZero(0.6));
    fixture.engine->pause();
    EXPECT_FALSE(fixture.engine->isScored());
    EXPECT_FALSE(fixture.engine->capture().notes.empty());
    fixture.engine->stop(false);
    EXPECT_FALSE(fixture.engine->liveFeedback());
}

// A count-in to another bar forgets the keys played so far, and the take goes on from there:
// the line then tells of the notes from there on, never of those the learner played or jumped
// over before it as passed. A pause forgets nothing: after it the line goes on telling of what
// the learner did last, a note played or one let pass at the line as the pause came.
TEST(MetronomeAudioCheckCapture, AfterAJumpTheLineTellsOnlyOfTheNotesFromThereAndAfterAPauseGoesOn) {
    struct Case {
        const char* name;
        bool jump;        // a count-in to beat 5, else a pause of one second at beat 3.1
        double goesOn;    // the beat from which the take goes on
        bool thirdPlayed; // the note at beat 3 played before the jump or the pause
        const char* sentence;
    };
    const Case cases[] = {
        {"a count-in to another bar", true, 5, true, "Play when a note reaches the line."},
        {"a pause after the notes were played", false, 3.1, true, "That note matched."},
        {"a pause as a note passes unplayed", false, 3.1, false, "A note passed; try it on the next run."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineFixture fixture;
        fixture.startScored(twoBars());
        for (int beat = 0; beat < (c.thirdPlayed ? 4 : 3); ++beat)
            fixture.press(static_cast<std::uint8_t>(60 + beat), beat);
        fixture.tickAt(fixture.afterBeatZero(c.goesOn / 2 - 0.1));
        // Where beat b of the take now falls.
        std::function<HostTime(double)> at;
        if (c.jump) {
            fixture.engine->startAtPosition(c.goesOn);
            at = [&fixture](double beat) { return fixture.afterBeatZero((beat - 5) / 2); };
            ASSERT_TRUE(fixture.engine->capture().notes.empty());
        } else {
            fixture.clock.advanceTo(fixture.afterBeatZero(c.goesOn / 2));
            fixture.engine->pause();
            fixture.clock.advance(std::chrono::seconds(1));
            fixture.engine->resume();
            at = [&fixture](double beat) { return fixture.afterBeatZero(beat / 2 + 1); };
        }

        fixture.tickAt(at(c.goesOn + 0.2));
        ASSERT_TRUE(fixture.engine->liveFeedback());
        for (const LiveTargetFeedback& target : fixture.engine->liveFeedback()->targets)
            EXPECT_EQ(target.state == LiveTargetState::missed, !c.thirdPlayed && target.targetID == "n3")
                << target.targetID;
        EXPECT_EQ(fixture.engine->liveFeedback()->sentence, c.sentence);

        // The next note played on its beat matches; one let pass after it is told as passed.
        const auto next = static_cast<int>(std::ceil(c.goesOn));
        fixture.engine->receive(key(true, static_cast<std::uint8_t>(60 + next), at(next)));
        fixture.engine->receive(key(false, static_cast<std::uint8_t>(60 + next), at(next + 0.5)));
        fixture.tickAt(at(next + 0.6));
        EXPECT_EQ(fixture.engine->liveFeedback()->sentence, "That note matched.");
        fixture.tickAt(at(next + 1.3));
        EXPECT_EQ(fixture.engine->liveFeedback()->sentence, "A note passed; try it on the next run.");
    }
}

TEST(MetronomeAudioCheckCapture, AppliesTheSavedCalibrationOnlyOnTheRouteItWasMeasuredOn) {
    // Taps 50 ms late on the speakers.
    std::vector<CalibrationTap> taps;
    for (int i = 0; i < 10; ++i)
        taps.push_back({i * 0.5, i * 0.5 + 0.05});
    const TimingCalibration calibration = *TimingCalibration::make("speakers", taps, Instant{0});
    for (const char* route : {"speakers", "headphones"}) {
        SCOPED_TRACE(route);
        EngineFixture fixture;
        SavedTimingCalibration::save(fixture.preferences, calibration);
        fixture.route->set(route);
        fixture.startScored(twoBars());
        playEveryNote(fixture);
        fixture.tickAt(*fixture.engine->endHostTime());
        ASSERT_TRUE(fixture.engine->assessment());
        EXPECT_EQ(fixture.engine->assessment()->calibrationApplied, std::string(route) == "speakers");
    }
}

// One bar of 4/4 at 120 bpm: each pass lasts 2 s.
TrackDefinition oneBar() {
    TrackDefinition track = twoBars();
    track.notes.resize(4);
    track.sections = {{"whole", 0, 4}};
    return track;
}

TEST(MetronomeAudioCheckCapture, ScoresEachLoopPassOnceItsDrainTimeHasPassed) {
    EngineFixture fixture;
    fixture.startScored(oneBar(), true);
    const Uuid attempt = fixture.engine->currentAttemptID();
    int publications = 0;
    QObject::connect(fixture.engine.get(), &MetronomeAudioCheck::loopPassesPublished,
                     [&] { ++publications; });
    for (int pass = 0; pass < 2; ++pass)
        for (int beat = 0; beat < 4; ++beat)
            fixture.engine->receive(key(true, static_cast<std::uint8_t>(60 + beat),
                                        fixture.afterBeatZero(pass * 2 + beat * 0.5)));

    fixture.tickAt(fixture.afterBeatZero(2.2) - 1);
    EXPECT_TRUE(fixture.engine->loopPasses().empty());
    fixture.tickAt(fixture.afterBeatZero(2.2));
    ASSERT_EQ(fixture.engine->loopPasses().size(), 1u);
    const MetronomeAudioCheck::LoopPassResult& first = fixture.engine->loopPasses()[0];
    EXPECT_EQ(first.id, attempt.text() + "-0");
    EXPECT_EQ(first.attemptID, attempt);
    EXPECT_EQ(first.passNumber, 1);
    EXPECT_EQ(first.assessment.noteAccuracy, 1);
    EXPECT_EQ(publications, 1);

    // Scored once; the next pass, with no release, after its own end.
    fixture.tickAt(fixture.afterBeatZero(4.1));
    EXPECT_EQ(fixture.engine->loopPasses().size(), 1u);
    fixture.tickAt(fixture.afterBeatZero(4.2));
    ASSERT_EQ(fixture.engine->loopPasses().size(), 2u);
    EXPECT_EQ(fixture.engine->loopPasses()[1].id, attempt.text() + "-1");
    EXPECT_EQ(fixture.engine->loopPasses()[1].passNumber, 2);
    EXPECT_EQ(publications, 2);
    EXPECT_TRUE(fixture.engine->isRunning());
    EXPECT_EQ(fixture.engine->status(), "Computer selection looping.");
}

TEST(MetronomeAudioCheckCapture, AnEarlyDownbeatBelongsToThePassItStarts) {
    struct Case {
        double secondsEarly;
        std::int64_t pass; // the pass whose first note is pressed early
        bool withinTolerance;
    };
    // At 120 bpm the 0.25-beat tolerance is 0.125 s.
    std::vector<Case> cases;
    for (const std::int64_t pass : {1, 2, 5}) {
        for (const double early : {0.02, 0.1, 0.12})
            cases.push_back({early, pass, true});
        cases.push_back({0.13, pass, false});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.secondsEarly << " s early in pass " << c.pass);
        EngineFixture fixture;
        fixture.startScored(oneBar(), true);
        for (std::int64_t pass = 0; pass <= c.pass; ++pass)
            for (int beat = 0; beat < 4; ++beat) {
                const double at = static_cast<double>(pass) * 2 + beat * 0.5 -
                                  (pass == c.pass && beat == 0 ? c.secondsEarly : 0);
                const auto pitch = static_cast<std::uint8_t>(60 + beat);
                fixture.engine->receive(key(true, pitch, fixture.afterBeatZero(at)));
                fixture.engine->receive(key(false, pitch, fixture.afterBeatZero(at + 0.25)));
            }
        fixture.tickAt(fixture.afterBeatZero(static_cast<double>(c.pass) * 2 + 2.2));

        const auto& passes = fixture.engine->loopPasses();
        ASSERT_EQ(passes.size(), static_cast<std::size_t>(c.pass + 1));
        const PerformanceAssessment& before = passes[static_cast<std::size_t>(c.pass - 1)].assessment;
        const PerformanceAssessment& early = passes[static_cast<std::size_t>(c.pass)].assessment;
        if (c.withinTolerance) {
            EXPECT_EQ(before.noteAccuracy, 1);
            EXPECT_TRUE(before.extraPlayedIndices.empty());
            EXPECT_EQ(early.noteAccuracy, 1);
            EXPECT_TRUE(early.passed);
            ASSERT_TRUE(early.notes[0].playedIndex);
            EXPECT_LT(early.notes[0].onsetErrorBeats.value_or(0), 0); // early, not late
        } else {
            // Too early for the downbeat: an extra at the end of the pass before.
            EXPECT_EQ(before.extraPlayedIndices.size(), 1u);
            EXPECT_EQ(early.noteAccuracy, 0.75);
        }
    }
}

TEST(MetronomeAudioCheckCapture, AStoppedLoopStillScoresItsEndedPassesWithLateEvents) {
    EngineFixture fixture;
    AssessmentProfileDefinition judgingReleases = scoring();
    judgingReleases.releaseToleranceBeats = 0.5;
    fixture.startScored(oneBar(), true, judgingReleases);
    const Uuid attempt = fixture.engine->currentAttemptID();
    for (int beat = 0; beat < 4; ++beat)
        fixture.engine->receive(
            key(true, static_cast<std::uint8_t>(60 + beat), fixture.afterBeatZero(beat * 0.5)));
    // The second pass has begun when the loop stops, 0.1 s after the first ended.
    fixture.engine->receive(key(true, 60, fixture.afterBeatZero(2.05)));
    fixture.clock.advanceTo(fixture.afterBeatZero(2.1));
    const HostTime stoppedAt = fixture.clock.hostTime();
    const HostTime beatZero = fixture.beatZero();
    fixture.engine->stop(false);
    EXPECT_TRUE(fixture.engine->loopPasses().empty());
    ASSERT_EQ(fixture.engine->stoppedLoopDrains().size(), 1u);

    // The release of the last note arrives late, stamped before the stop.
    fixture.engine->receive(key(false, 63, offset(beatZero, 1.9)));
    fixture.clock.advanceTo(offset(stoppedAt, 0.2) - 1);
    EXPECT_TRUE(fixture.engine->loopPasses().empty());
    fixture.clock.advanceTo(offset(stoppedAt, 0.2));
    EXPECT_TRUE(fixture.engine->stoppedLoopDrains().empty());
    ASSERT_EQ(fixture.engine->loopPasses().size(), 1u); // the pass cut short is never scored
    const auto& pass = fixture.engine->loopPasses()[0];
    EXPECT_EQ(pass.id, attempt.text() + "-0");
    // The late release counts: held 0.8 of its written beat.
    const AssessedNote& lastNote = pass.assessment.notes.back();
    ASSERT_TRUE(lastNote.matched());
    ASSERT_TRUE(lastNote.releaseErrorBeats);
    EXPECT_NEAR(*lastNote.releaseErrorBeats, -0.2, 1e-6);
    EXPECT_EQ(fixture.engine->status(), "Ready to play the count-in.");
}

TEST(MetronomeAudioCheckCapture, PausingALoopDrainsItAndEndsItsScoring) {
    EngineFixture fixture;
    fixture.startScored(oneBar(), true);
    fixture.clock.advanceTo(fixture.afterBeatZero(2.1));
    fixture.engine->pause();
    EXPECT_EQ(fixture.engine->status(), "Paused. Restart this attempt for a scored result.");
    ASSERT_EQ(fixture.engine->stoppedLoopDrains().size(), 1u);
    fixture.clock.advance(milliseconds(200));
    ASSERT_EQ(fixture.engine->loopPasses().size(), 1u);

    // Played on unscored, the loop gives no more passes.
    fixture.engine->resume();
    fixture.engine->receive(key(true, 60, fixture.afterBeatZero(4.5)));
    fixture.tickAt(fixture.afterBeatZero(10));
    EXPECT_EQ(fixture.engine->loopPasses().size(), 1u);
    EXPECT_EQ(fixture.engine->status(), "Computer selection looping.");
}

// A looping passage's line tells of the keys of the pass that plays, each pass afresh; once a
// pause has ended the loop's scoring it keeps no keys, and says nothing rather than call every
// note passed.
TEST(MetronomeAudioCheckCapture, ALoopsLineTellsOfTheKeysOfThePassThatPlays) {
    EngineFixture fixture;
    fixture.startScored(twoBars(), true);
    const auto sentenceAt = [&](double beat) {
        fixture.tickAt(fixture.afterBeatZero(beat / 2));
        const auto& live = fixture.engine->liveFeedback();
        return live ? live->sentence : std::string("no line");
    };
    for (int beat = 0; beat < 4; ++beat)
        fixture.press(static_cast<std::uint8_t>(60 + beat), beat);
    EXPECT_EQ(sentenceAt(3.6), "That note matched.");
    for (const LiveTargetFeedback& target : fixture.engine->liveFeedback()->targets)
        EXPECT_EQ(target.state, target.targetID < "n4" ? LiveTargetState::matched : LiveTargetState::upcoming)
            << target.targetID;
    EXPECT_EQ(sentenceAt(5.6), "A note passed; try it on the next run.");

    // At the wrap the line goes on telling of the pass that ended until the new pass has
    // something to tell; its notes wait for keys of their own.
    EXPECT_EQ(sentenceAt(8.1), "A note passed; try it on the next run.");
    for (const LiveTargetFeedback& target : fixture.engine->liveFeedback()->targets)
        EXPECT_EQ(target.state, LiveTargetState::upcoming) << target.targetID;
    fixture.press(60, 8);
    EXPECT_EQ(sentenceAt(8.3), "That note matched.");

    fixture.engine->pause();
    fixture.engine->resume();
    EXPECT_EQ(sentenceAt(9.5), "no line");
}

TEST(MetronomeAudioCheckCapture, ADrainDoesNotAppendAPassAlreadyScored) {
    EngineFixture fixture;
    fixture.startScored(oneBar(), true);
    // Pass 0 is due at 2.2 s; the stop at 2.3 s scores it first, then drains.
    fixture.tickAt(fixture.afterBeatZero(2.3));
    ASSERT_EQ(fixture.engine->loopPasses().size(), 1u);
    fixture.engine->stop(false);
    fixture.clock.advance(milliseconds(300));
    EXPECT_EQ(fixture.engine->loopPasses().size(), 1u);
}

TEST(MetronomeAudioCheckCapture, AnUnscoredLoopCapturesNothingAndHasNoPasses) {
    EngineFixture fixture;
    fixture.start(oneBar(), 1, 0, true);
    fixture.engine->receive(key(true, 60, fixture.afterBeatZero(0.5)));
    EXPECT_FALSE(fixture.engine->lastKeyBeat());
    fixture.tickAt(fixture.afterBeatZero(10));
    fixture.engine->stop(false);
    fixture.clock.advance(milliseconds(300));
    EXPECT_TRUE(fixture.engine->loopPasses().empty());
    EXPECT_TRUE(fixture.engine->stoppedLoopDrains().empty());
}

TEST(MetronomeAudioCheckCapture, KeepsTheNewestHundredLoopPasses) {
    EngineFixture fixture;
    fixture.startScored(oneBar(), true);
    const Uuid attempt = fixture.engine->currentAttemptID();
    for (int pass = 1; pass <= 101; ++pass)
        fixture.tickAt(fixture.afterBeatZero(pass * 2 + 0.2));
    ASSERT_EQ(fixture.engine->loopPasses().size(), 100u);
    EXPECT_EQ(fixture.engine->loopPasses().front().id, attempt.text() + "-1");
    EXPECT_EQ(fixture.engine->loopPasses().back().passNumber, 101);
}

TEST(MetronomeAudioCheckCapture, AStartRightAfterALoopStillReceivesItsLastPasses) {
    EngineFixture fixture;
    fixture.startScored(oneBar(), true);
    const Uuid loopAttempt = fixture.engine->currentAttemptID();
    fixture.tickAt(fixture.afterBeatZero(2.2));
    ASSERT_EQ(fixture.engine->loopPasses().size(), 1u);
    fixture.clock.advanceTo(fixture.afterBeatZero(4.1));

    fixture.startScored(twoBars());
    EXPECT_TRUE(fixture.engine->loopPasses().empty());
    EXPECT_NE(fixture.engine->currentAttemptID(), loopAttempt);
    fixture.clock.advance(milliseconds(200));
    ASSERT_EQ(fixture.engine->loopPasses().size(), 1u);
    EXPECT_EQ(fixture.engine->loopPasses()[0].id, loopAttempt.text() + "-1");
    EXPECT_EQ(fixture.engine->loopPasses()[0].attemptID, loopAttempt);
    EXPECT_TRUE(fixture.engine->isRunning()); // the new take plays on
}

TEST(MetronomeAudioCheckCapture, EachLoopPassSignalCarriesTheListAsItWasThen) {
    EngineFixture fixture;
    fixture.startScored(oneBar(), true);
    const Uuid loopAttempt = fixture.engine->currentAttemptID();
    std::vector<std::vector<MetronomeAudioCheck::LoopPassResult>> published;
    QObject::connect(
        fixture.engine.get(), &MetronomeAudioCheck::loopPassesPublished,
        [&](const std::vector<MetronomeAudioCheck::LoopPassResult>& passes) { published.push_back(passes); });
    // Pass 0 falls due, but no tick ran before the next start: that start's stop scores it,
    // then clears the results.
    fixture.clock.advanceTo(fixture.afterBeatZero(2.25));
    fixture.startScored(twoBars());
    ASSERT_EQ(published.size(), 2u);
    ASSERT_EQ(published[0].size(), 1u);
    EXPECT_EQ(published[0][0].id, loopAttempt.text() + "-0");
    EXPECT_TRUE(published[1].empty());
    EXPECT_TRUE(fixture.engine->loopPasses().empty());
}

TEST(MetronomeAudioCheckCapture, AReleasedEngineDropsItsDrains) {
    EngineFixture fixture;
    fixture.startScored(oneBar(), true);
    fixture.clock.advanceTo(fixture.afterBeatZero(1));
    fixture.engine->stop(false);
    fixture.engine.reset();
    fixture.clock.advance(milliseconds(300)); // the drain's call finds no engine
    EXPECT_EQ(fixture.clock.pendingCalls(), 0u);
}

} // namespace
} // namespace tonemoor
