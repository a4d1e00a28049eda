// Timed lesson takes end to end: keys from a simulated A50 through the MIDI service to the
// engine's capture, the judged take to the step's outcome and the run, and its evidence into
// a real learning store and the skill's progress.

#include "app/practice/coordinator/tests/LessonHarness.h"
#include "core/base/Calendar.h"
#include "core/records/SkillRewards.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;
using namespace std::chrono_literals;

// Puts the run on the phrase step, presented in perform mode.
void enterPhraseStep(LessonHarness& lesson) {
    // The run is restored straight onto the third step, index 2, so the two steps before it need
    // not be played. ID and index have to name the same step of the lesson.
    std::optional<LessonRun> run =
        LessonRun::restore(lesson.lesson(), {"play-phrase", 2, LessonRunState::ready, 0, {}, {}});
    // The start happens inside the check and is needed: restore leaves the run in the ready state.
    // A failed ASSERT returns from this helper only, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(run && run->start());
    lesson.state->setRun(run);
    lesson.state->presentStep(lesson.currentStep(), AssessmentMode::perform);
}

// Starts a take of the phrase, registers it for the lesson and plays `pitches` on its beats
// (120 bpm: half a second each); the take is judged when the engine's tick meets its end.
Uuid playPhrase(LessonHarness& lesson, SimulatedA50& a50, const std::vector<std::uint8_t>& pitches) {
    const TrackDefinition& phrase = lesson.byID(lesson.pack.tracks, "phrase");
    const AssessmentProfileDefinition& perform = lesson.byID(lesson.pack.assessmentProfiles, "perform");
    MetronomeAudioCheck& audio = lesson.controller.audio();
    audio.start(phrase, perform, false, false, false, {}, 1.0);
    EXPECT_TRUE(audio.isRunning()) << audio.status();
    // Read once the engine has started, since this ID identifies the new take. The outcome later
    // carries it as its passID.
    const Uuid attempt = audio.currentAttemptID();
    // Registration sits between the start and the advance of the clock: the take is the engine's
    // current one by now and has not been judged yet. Registered after the advance, the judgement
    // would come before the lesson was known.
    lesson.controller.registerLessonAttempt(lesson.key, "play-phrase", lesson.state, lesson.lesson(),
                                            lesson.pack, perform, phrase, lesson.store.get(),
                                            lesson.registry);
    // Beat zero is asked from the engine rather than taken as the current time, so the keys land
    // on the beats wherever the engine puts the first one.
    const HostTime beatZero = *audio.beatZeroHostTime();
    for (std::size_t beat = 0; beat < pitches.size(); ++beat) {
        // Host times are nanoseconds. Four pitches fall 0, 0.5, 1.0 and 1.5 s after beat zero.
        const HostTime at = beatZero + static_cast<HostTime>(beat) * 500'000'000;
        a50.pressAt(pitches[beat], at);
        // A key is held for 250 ms, half a beat, so it is up again before the next one goes down.
        a50.releaseAt(pitches[beat], at + 250'000'000);
    }
    // Going 100 ms beyond the end lets a tick fall past it. The judgement happens during this
    // advance, so callers can check the lesson's state as soon as the function returns.
    lesson.clock.advanceTo(*audio.endHostTime() + 100'000'000);
    return attempt;
}

// Each test begins with a started run on the play-phrase step in perform mode, backed by a store
// in its own temporary folder. Tests that check what was stored have to call waitForSaves first.
class LessonTakeFlow : public ::testing::Test {
protected:
    void SetUp() override {
        // The run has to be started first, because enterPhraseStep then replaces it in the
        // lesson's state with one standing on the phrase.
        ASSERT_NO_FATAL_FAILURE(lesson.startRun());
        ASSERT_NO_FATAL_FAILURE(enterPhraseStep(lesson));
    }

    InstalledLessonState& state() { return *lesson.state; }
    const TrackDefinition& phrase() const { return lesson.byID(lesson.pack.tracks, "phrase"); }
    const AssessmentProfileDefinition& perform() const {
        return lesson.byID(lesson.pack.assessmentProfiles, "perform");
    }
    Uuid playTake(const std::vector<std::uint8_t>& pitches) { return playPhrase(lesson, a50, pitches); }

    std::vector<std::string> storedSkills() {
        std::vector<std::string> skills;
        for (const LearningEvidence& e : lesson.stored())
            skills.push_back(e.skillID);
        return skills;
    }

    // The order of these members matters: the harness is built on the folder's path and the A50 on
    // the harness's clock and controller. Destruction runs backwards, so the folder goes last.
    TemporaryFolder root;
    LessonHarness lesson{root.path()};
    SimulatedA50 a50{lesson.clock, lesson.controller};
};

TEST_F(LessonTakeFlow, AnIndependentPerformTakeMovesTheRunOnAndCountsForTheSkill) {
    const Uuid attempt = playTake({60, 62, 64, 65});

    // Asserted rather than expected, because the lines below dereference the assessment.
    ASSERT_TRUE(state().lastAssessment());
    EXPECT_TRUE(state().lastAssessment()->passed);
    // The result keeps the notes matched of those written, which its details tell.
    EXPECT_EQ(state().visibleResult(), (LessonVisibleResult{"play-phrase", "You played this phrase.", true,
                                                            state().lastAssessment()->noteAccuracy, 4, 4}));
    ASSERT_EQ(state().stepOutcomes().size(), 1u);
    const StepOutcome& outcome = state().stepOutcomes().front();
    EXPECT_EQ(outcome.passID, attempt);
    EXPECT_EQ(outcome.source, LearningEvidenceSource::timedPerformance);
    EXPECT_EQ(outcome.mode, AssessmentMode::perform);
    EXPECT_TRUE(outcome.passed);
    EXPECT_FALSE(outcome.assisted);
    EXPECT_EQ(outcome.targetTrackID, "phrase");
    // Both sides read the machine's current zone, so the check holds wherever the test runs.
    EXPECT_EQ(outcome.timeZoneIdentifier, Calendar::current().zoneIdentifier());
    EXPECT_EQ(lesson.currentStep()->id, "set-voice");
    EXPECT_FALSE(lesson.controller.audio().assessment()); // the engine's results were cleared

    // Evidence reaches the store asynchronously; reading it before the saves are done could find
    // nothing.
    lesson.waitForSaves();
    EXPECT_EQ(storedSkills(), std::vector<std::string>{"steady"});
    // Progress is worked out from the records read back from the store, not from the lesson's
    // state, so this covers the whole way through the disk.
    const SkillProgress steady =
        lesson.registry->skillProgress(testPackID, lesson.stored(), lesson.clock.now()).at("steady");
    EXPECT_EQ(steady.attempts, 1);
    EXPECT_EQ(steady.independentPasses, 1);
    EXPECT_EQ(steady.performPasses, 1);
    EXPECT_GE(SkillRewards::reward(steady).stars, 1);

    // The same judgement again counts for nothing.
    lesson.controller.recordLessonAssessment(*state().lastAssessment(), attempt);
    // The repeated call carried the same attempt ID as the first outcome's passID, so a second
    // outcome would count one take twice.
    EXPECT_EQ(state().stepOutcomes().size(), 1u);
}

TEST_F(LessonTakeFlow, APassWithTargetsShownDoesNotCountForASkillThatAsksForIndependence) {
    // The keys are the same as in the independent take. This reason, set before the take starts,
    // is the only difference, so the changed result comes from the assistance alone.
    state().insertAssistanceReason("show-targets");
    playTake({60, 62, 64, 65});

    ASSERT_TRUE(state().lastAssessment());
    EXPECT_TRUE(state().lastAssessment()->passed);
    const std::string explanation =
        "You played this with help or a practice selection. Restart Whole piece and "
        "Both hands with targets hidden for the independent check.";
    EXPECT_EQ(state().visibleResult()->summary, explanation);
    // Two verdicts differ here: the engine's assessment passed on the notes, while the step's
    // result and outcome fail because the take was assisted.
    EXPECT_FALSE(state().visibleResult()->passed);
    ASSERT_EQ(state().stepOutcomes().size(), 1u);
    EXPECT_FALSE(state().stepOutcomes()[0].passed);
    EXPECT_TRUE(state().stepOutcomes()[0].assisted);
    // An assisted pass costs a failed attempt, and the run stays on the phrase instead of moving
    // to set-voice.
    EXPECT_EQ(state().run()->failedAttempts(), 1);
    EXPECT_EQ(state().run()->feedback(), explanation);
    EXPECT_EQ(lesson.currentStep()->id, "play-phrase");

    lesson.waitForSaves();
    const std::vector<LearningEvidence> stored = lesson.stored();
    // A take that does not count is still stored as evidence, with passed false, so it adds no
    // independent pass to the skill.
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_FALSE(stored[0].passed);
    EXPECT_EQ(
        lesson.registry->skillProgress(testPackID, stored, lesson.clock.now()).at("steady").independentPasses,
        0);
}

TEST_F(LessonTakeFlow, AMissedTakeShowsTheEvaluatorsFeedbackAndCountsAFailedAttempt) {
    // Against the written 60, 62, 64, 65 the first key is right, the second is wrong and the last
    // two beats stay silent.
    playTake({60, 61});
    ASSERT_TRUE(state().lastAssessment());
    EXPECT_FALSE(state().lastAssessment()->passed);
    // For a take failed on its notes the learner sees the evaluator's own text, not the
    // explanation about help.
    EXPECT_EQ(state().visibleResult()->summary, state().lastAssessment()->feedback);
    EXPECT_FALSE(state().visibleResult()->passed);
    EXPECT_FALSE(state().stepOutcomes().at(0).passed);
    EXPECT_EQ(state().run()->failedAttempts(), 1);
    EXPECT_EQ(state().run()->state(), LessonRunState::feedback);
}

TEST_F(LessonTakeFlow, ATakeOfARunThatWasReplacedMeanwhileIsIgnored) {
    // The take is set up by hand because the run has to be replaced between registration and the
    // end, which playPhrase leaves no room for.
    MetronomeAudioCheck& audio = lesson.controller.audio();
    audio.start(phrase(), perform(), false, false, false, {}, 1.0);
    lesson.controller.registerLessonAttempt(lesson.key, "play-phrase", lesson.state, lesson.lesson(),
                                            lesson.pack, perform(), phrase(), lesson.store.get(),
                                            lesson.registry);
    // The attempt was registered under the previous run ID, so its judgement now belongs to a run
    // that is no longer active.
    state().setActiveRunID(Uuid::generate());
    lesson.clock.advanceTo(*audio.endHostTime() + 100'000'000);
    // The engine did judge the take and still holds the result. That shows the lesson ignored a
    // real judgement, and that nothing was merely missing.
    ASSERT_TRUE(audio.assessment());
    EXPECT_EQ(state().lastAssessment(), std::nullopt);
    EXPECT_TRUE(state().stepOutcomes().empty());
    EXPECT_EQ(state().visibleResult(), std::nullopt);
}

TEST(LessonTakeSteps, EveryTimedStepTypeTurnsAPassedTakeIntoEvidenceAndProgress) {
    for (const StepType type :
         {StepType::noteSequence, StepType::chordSequence, StepType::rhythmExercise,
          StepType::velocityExercise, StepType::guidedPerformance, StepType::unguidedChallenge}) {
        TemporaryFolder root;
        // Index 2 is the play-phrase step that enterPhraseStep goes to. Its type is changed while
        // the harness is built, so each type gets a fresh harness, folder and store.
        LessonHarness lesson(root.path(), [&](ContentPack& pack) { pack.lessons[0].steps[2].type = type; });
        SimulatedA50 a50(lesson.clock, lesson.controller);
        ASSERT_NO_FATAL_FAILURE(lesson.startRun());
        ASSERT_NO_FATAL_FAILURE(enterPhraseStep(lesson));
        playPhrase(lesson, a50, {60, 62, 64, 65});
        lesson.waitForSaves();

        const auto& outcomes = lesson.state->stepOutcomes();
        ASSERT_EQ(outcomes.size(), 1u) << toRaw(type);
        EXPECT_TRUE(outcomes[0].passed) << toRaw(type);
        // The run moving on shows that the step type accepted the timed take as its completion.
        EXPECT_EQ(lesson.currentStep()->id, "set-voice") << toRaw(type);
        const std::vector<LearningEvidence> stored = lesson.stored();
        ASSERT_EQ(stored.size(), 1u) << toRaw(type);
        EXPECT_EQ(
            lesson.registry->skillProgress(testPackID, stored, lesson.clock.now()).at("steady").performPasses,
            1)
            << toRaw(type);
    }
}

} // namespace
} // namespace tonemoor
