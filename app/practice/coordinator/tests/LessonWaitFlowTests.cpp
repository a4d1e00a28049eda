// The lesson wait mode end to end: keys from a simulated A50 through the MIDI service and the
// coordinator, to the step's outcome, its evidence in a real learning store and the skill's
// progress.

#include "app/practice/coordinator/tests/LessonHarness.h"
#include "core/records/SkillRewards.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;

// Each test begins with the lesson open and its first step, find-melody, presented. Presenting is
// what starts the wait session, so a test that changes the presentation has to call presentStep
// again.
class LessonWaitFlow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(lesson.openLesson());
        ASSERT_NO_FATAL_FAILURE(lesson.presentStep());
    }

    // Plays the melody step through: C, D, E.
    void findMelody(double at = 1) {
        // With the default start the keys go down at 1.0, 1.5 and 2.0 s and come up 0.2 s later,
        // so no two are held together.
        for (const std::uint8_t pitch : {60, 62, 64}) {
            a50.press(pitch, at);
            a50.release(pitch, at + 0.2);
            at += 0.5;
        }
    }

    InstalledLessonState& state() { return *lesson.state; }

    TemporaryFolder root;
    LessonHarness lesson{root.path()};
    SimulatedA50 a50{lesson.clock, lesson.controller};
};

TEST_F(LessonWaitFlow, ANoteStepGoesFromKeysToStoredEvidenceAndProgress) {
    EXPECT_EQ(state().waitFeedback(), "Find C4. The music waits for you.");
    // A wrong key changes only the line: C4 stays the target and is accepted at 1.2 s.
    a50.press(61, 1);
    EXPECT_EQ(state().waitFeedback(), "Try C4. Take your time.");
    a50.release(61, 1.1);
    a50.press(60, 1.2);
    EXPECT_EQ(state().waitFeedback(), "That matched. Next: D4.");
    // C4 is still held here, and D4 is still held when E4 follows. An earlier key that stays down
    // does not block a later note of another pitch.
    a50.press(62, 1.4);
    EXPECT_EQ(state().visibleResult(), std::nullopt);
    a50.press(64, 1.6);

    EXPECT_EQ(state().waitFeedback(), "All notes found.");
    EXPECT_EQ(
        state().visibleResult(),
        (LessonVisibleResult{"find-melody", "You found the notes. The next activity is ready.", true, {}}));
    ASSERT_EQ(state().stepOutcomes().size(), 1u);
    const StepOutcome& outcome = state().stepOutcomes().front();
    EXPECT_EQ(outcome.stepID, "find-melody");
    EXPECT_EQ(outcome.source, LearningEvidenceSource::waitCompletion);
    // No reason was set by the test. The list is compared in order and comes out sorted
    // alphabetically.
    EXPECT_EQ(outcome.assistanceReasons,
              (std::vector<std::string>{"guided-mode", "show-targets", "wait-mode"}));
    EXPECT_EQ(outcome.tempoBPM, 90);
    EXPECT_EQ(outcome.recordedAt, lesson.clock.now());
    // The run is already on the next step while the state still shows the result of the melody.
    EXPECT_EQ(lesson.currentStep()->id, "find-chords");
    // The wait ends with its completion, so further keys have no session to reach until the next
    // step is presented.
    EXPECT_FALSE(lesson.controller.lessonWaitContexts().contains(lesson.key));

    lesson.waitForSaves();
    EXPECT_EQ(state().saveStatus(), "Step result saved locally.");
    EXPECT_TRUE(state().pendingEvidence().empty());
    EXPECT_TRUE(state().hasSavedEvidence());
    // One saved step result raises the revision by one; the two steps of the chord test bring it
    // to 2.
    EXPECT_EQ(lesson.controller.lessonEvidenceRevision(), 1);
    const std::vector<LearningEvidence> stored = lesson.stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].skillID, "find-notes");
    EXPECT_EQ(stored[0].source, LearningEvidenceSource::waitCompletion);
    // The key joins run, step, pass and skill. Saving the same pass again gives the same key,
    // while a new pass of the step gives another.
    EXPECT_EQ(stored[0].idempotencyKey,
              state().activeRunID().text() + ":find-melody:" + outcome.passID.text() + ":find-notes");

    const SkillProgressMap progress = lesson.registry->skillProgress(testPackID, stored, lesson.clock.now());
    EXPECT_EQ(progress.at("find-notes").attempts, 1);
    EXPECT_EQ(progress.at("find-notes").lastPracticedAt, outcome.recordedAt);
    // A skill without evidence still has an entry with zero attempts, so at() does not throw, and
    // its reward equals a default one.
    EXPECT_EQ(progress.at("chords").attempts, 0);
    EXPECT_GE(SkillRewards::reward(progress.at("find-notes")).stars, 1);
    EXPECT_EQ(SkillRewards::reward(progress.at("chords")), SkillReward{});
}

TEST_F(LessonWaitFlow, AChordStepWaitsForCloseChordsAndForHeldKeysToBePressedAgain) {
    findMelody();
    lesson.waitForSaves();
    // Keys wait while the melody's result shows; the learner moves on to the next activity.
    a50.press(60, 5);
    a50.release(60, 5.1);
    // The line is unchanged by the press at 5 s: the finished melody no longer listens and the
    // chord step has not been presented yet.
    EXPECT_EQ(state().waitFeedback(), "All notes found.");
    // The run has already moved to find-chords; this brings the shown step after it. The new wait
    // session, with its own targets, begins with presentStep.
    ASSERT_TRUE(lesson.controller.advancePresentedStep(state(), "find-chords"));
    ASSERT_NO_FATAL_FAILURE(lesson.presentStep());
    EXPECT_EQ(state().waitFeedback(), "Find C4, E4, G4. The music waits for you.");

    // G comes 0.3 s after C: more than the 0.1667 s that 0.25 beats take at 90 bpm.
    a50.press(60, 10.0);
    a50.press(64, 10.05);
    EXPECT_EQ(state().waitFeedback(), "Good. Add G4.");
    // E4 is too early as well, 0.25 s before G4. Both older keys are dropped and G4 is kept as the
    // start of a new attempt, so C4 and E4 are missing again.
    a50.press(67, 10.3);
    EXPECT_EQ(state().waitFeedback(), "Play those chord keys closer together. Find C4, E4.");
    // C and E are still held: pressing them again without a release does nothing.
    a50.press(60, 10.35);
    // The session is asked directly, because the line alone would not show that the repeated
    // key-down was ignored.
    EXPECT_EQ(state().waitSession()->missingPitches(), (std::vector<std::int64_t>{60, 64}));
    a50.release(60, 10.36);
    a50.release(64, 10.36);
    // C4 and E4 now follow G4 by 0.08 and 0.1 s, inside the 0.1667 s limit, so the chord is
    // complete without playing G4 again.
    a50.press(60, 10.38);
    a50.press(64, 10.4);
    EXPECT_EQ(state().waitFeedback(), "That matched. Next: C4, F4, A4.");

    // Middle C, still held from the first chord, has to be pressed again for the second.
    a50.press(65, 11.0);
    a50.press(69, 11.05);
    EXPECT_EQ(state().waitFeedback(), "Good. Add C4.");
    EXPECT_EQ(state().visibleResult(), std::nullopt);
    a50.release(60, 11.08);
    // This press comes 0.1 s after F4 at 11.0, still close enough for the three keys to count as
    // one chord.
    a50.press(60, 11.1);
    EXPECT_EQ(state().waitFeedback(), "All notes found.");
    EXPECT_EQ(state().visibleResult()->stepID, "find-chords");

    lesson.waitForSaves();
    std::vector<std::string> skills;
    for (const LearningEvidence& e : lesson.stored())
        skills.push_back(e.skillID);
    // Sorted so that the comparison does not depend on the order in which the store returns its
    // records.
    std::sort(skills.begin(), skills.end());
    EXPECT_EQ(skills, (std::vector<std::string>{"chords", "find-notes"}));
    EXPECT_EQ(lesson.currentStep()->id, "play-phrase");
    EXPECT_EQ(lesson.controller.lessonEvidenceRevision(), 2);
}

TEST_F(LessonWaitFlow, OnlyKeysFromTheA50ForTheFocusedLessonWhileTheComputerIsQuietCount) {
    // Checks both the session's missing pitches and the shown line, so a key that got through
    // would be noticed even if it changed only one of them. The text tells which case failed.
    const auto unchanged = [&](const char* why) {
        EXPECT_EQ(state().waitSession()->missingPitches(), std::vector<std::int64_t>{60}) << why;
        EXPECT_EQ(state().waitFeedback(), "Find C4. The music waits for you.") << why;
    };
    a50.service->simulateKeyTap();
    // The tap passes through the input thread and then the event queue of this one. Waiting for
    // the thread and delivering the posted events makes sure it has arrived; otherwise the check
    // could pass just because it ran too early.
    a50.service->runOnInputThread([] {}).wait();
    QCoreApplication::sendPostedEvents();
    unchanged("a simulated tap");

    // 0x91 is a note-on for the second MIDI channel. The pitch is the C4 being waited for, so only
    // the channel can be the reason for ignoring it.
    a50.send({0x91, 60, 90}, 1); // the arpeggio's channel
    unchanged("another stream");

    lesson.controller.audio().start(lesson.byID(lesson.pack.tracks, "melody"), std::nullopt, true, false,
                                    false, {}, 1.0);
    // The engine may still be preparing, which counts as playing here too.
    ASSERT_TRUE(lesson.controller.audio().isRunning() || lesson.controller.audio().isPreparing());
    a50.press(60, 1);
    unchanged("a key while the computer plays");
    lesson.controller.audio().stop(true);
    // The key is released before the next case so that the press at 2 s is a fresh one. Otherwise
    // it could be ignored for being held and not for the lost focus.
    a50.release(60, 1.1);

    lesson.controller.stopPractice(); // focus leaves the lesson
    a50.press(60, 2);
    unchanged("a key without focus");
}

TEST_F(LessonWaitFlow, TheFoundNotesSummaryWaitsForTheRunToTakeTheCompletion) {
    // The run has moved to the timed step behind the wait mode's back: it cannot complete a wait.
    LessonRun moved =
        *LessonRun::restore(lesson.lesson(), {"play-phrase", 2, LessonRunState::ready, 0, {}, {}});
    ASSERT_TRUE(moved.start());
    state().setRun(moved);
    findMelody();

    EXPECT_EQ(state().waitFeedback(), "All notes found.");
    // The session finishes on its own, hence the line above. Result, outcome and evidence depend
    // on the run accepting the completion, and a run on play-phrase refuses it.
    EXPECT_EQ(state().visibleResult(), std::nullopt);
    EXPECT_TRUE(state().stepOutcomes().empty());
    EXPECT_EQ(state().run(), moved);
    // The wait context is dropped only on an accepted completion, so it is still there, and no
    // save was reserved.
    EXPECT_TRUE(lesson.controller.lessonWaitContexts().contains(lesson.key));
    EXPECT_EQ(lesson.controller.evidenceSavesInFlight(), 0);
}

TEST_F(LessonWaitFlow, HiddenTargetsGetLinesThatNeverNameAKey) {
    state().setShowTargets(false);
    // Presented again after the change, so that the opening line is also chosen with targets
    // hidden.
    ASSERT_NO_FATAL_FAILURE(lesson.presentStep());
    EXPECT_EQ(state().waitFeedback(), "Find the shown key when ready.");
    a50.press(61, 1);
    EXPECT_EQ(state().waitFeedback(), "Take your time. You can show a hint.");
    a50.press(60, 1.5);
    EXPECT_EQ(state().waitFeedback(), "That matched. Keep going when ready.");
}

TEST_F(LessonWaitFlow, AStepThatIsNotInLearnModeLeavesWaitMode) {
    // Guards the test: without a wait in progress, the checks below would hold without showing
    // anything.
    ASSERT_TRUE(lesson.controller.lessonWaitContexts().contains(lesson.key));
    const StepDefinition& step = *lesson.currentStep();
    // Same step and track as the running wait, but with the perform profile. Asking for a wait
    // that does not apply ends the one in progress and clears its session and line from the state.
    lesson.controller.startLessonWait(lesson.key, lesson.state, lesson.lesson(), lesson.pack,
                                      lesson.byID(lesson.pack.tracks, *step.trackID),
                                      lesson.byID(lesson.pack.assessmentProfiles, "perform"),
                                      lesson.store.get(), lesson.registry);
    EXPECT_FALSE(lesson.controller.lessonWaitContexts().contains(lesson.key));
    EXPECT_EQ(state().waitSession(), std::nullopt);
    EXPECT_EQ(state().waitFeedback(), "");
}

} // namespace
} // namespace tonemoor
