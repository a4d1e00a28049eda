// Where the coordinator hands the A50's keys and the engine's judged takes, with keys from the
// simulated MIDI system, takes played on the offline output and a real learning store.

#include "app/practice/coordinator/tests/ImportedFixtures.h"
#include "app/practice/coordinator/tests/LessonHarness.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;
using namespace std::chrono_literals;

class CoordinatorRouting : public ::testing::Test {
protected:
    PracticeSessionController& controller() { return lesson.controller; }
    MetronomeAudioCheck& audio() { return controller().audio(); }
    const TrackDefinition& phrase() const { return lesson.byID(lesson.pack.tracks, "phrase"); }
    const AssessmentProfileDefinition& perform() const {
        return lesson.byID(lesson.pack.assessmentProfiles, "perform");
    }

    // The lesson open at its first step, in wait mode, and the imported piece's wait mode
    // open beside it; neither holds practice until a test says which does.
    void openBothWaitModes() {
        ASSERT_NO_FATAL_FAILURE(lesson.openLesson());
        ASSERT_NO_FATAL_FAILURE(lesson.presentStep());
        ASSERT_EQ(controller().lessonWaitContexts().count(lesson.key), 1u);
        controller().startImportWait(melodyTrack({72, 74}), practiceContext(), false);
        ASSERT_TRUE(controller().importWaitSession());
    }

    // A wrong key for both wait modes.
    void pressWrongKey() {
        a50.press(50, 10);
        a50.release(50, 10.2);
    }

    TemporaryFolder root;
    LessonHarness lesson{root.path()};
    SimulatedA50 a50{lesson.clock, lesson.controller};
};

TEST_F(CoordinatorRouting, EveryKeyGoesToTheEngineAndToBothWaitModesWhichKeepToTheirOwnHolder) {
    ASSERT_NO_FATAL_FAILURE(openBothWaitModes());

    // The lesson holds practice: only its wait mode answers.
    const std::string lessonPrompt = lesson.state->waitFeedback();
    pressWrongKey();
    EXPECT_NE(lesson.state->waitFeedback(), lessonPrompt);
    EXPECT_EQ(controller().importWaitWrongAttacks(), 0);

    // The imported piece takes over: only its wait mode answers.
    controller().focusImport(PracticeSessionController::importKey);
    ASSERT_EQ(controller().activeKey(), PracticeSessionController::importKey);
    const std::string lessonFeedback = lesson.state->waitFeedback();
    pressWrongKey();
    EXPECT_EQ(controller().importWaitWrongAttacks(), 1);
    EXPECT_EQ(lesson.state->waitFeedback(), lessonFeedback);

    // During a take the engine captures the key and the imported wait mode stands aside.
    audio().start(phrase(), perform(), false, false, false, {}, 1.0);
    ASSERT_TRUE(audio().isRunning()) << audio().status();
    const HostTime beatZero = *audio().beatZeroHostTime();
    a50.pressAt(60, beatZero);
    EXPECT_EQ(audio().lastKeyPitch(), 60);
    EXPECT_EQ(controller().importWaitWrongAttacks(), 1);
    audio().stop(true);

    // A second MIDI service is never attached: its keys reach nothing.
    SimulatedA50 other{lesson.clock, lesson.controller};
    other.press(50, 20);
    EXPECT_EQ(controller().importWaitWrongAttacks(), 1);
    pressWrongKey();
    EXPECT_EQ(controller().importWaitWrongAttacks(), 2);
}

TEST_F(CoordinatorRouting, AJudgedTakeReachesTheLessonFirstThenTheImportedPieceAndOnlyTheirOwnTakes) {
    ASSERT_NO_FATAL_FAILURE(lesson.startRun());
    std::optional<LessonRun> run =
        LessonRun::restore(lesson.lesson(), {"play-phrase", 2, LessonRunState::ready, 0, {}, {}});
    ASSERT_TRUE(run && run->start());
    lesson.state->setRun(run);
    lesson.state->presentStep(lesson.currentStep(), AssessmentMode::perform);

    // A take that nothing registered leaves every part of the coordinator as it was.
    audio().start(phrase(), perform(), false, false, false, {}, 1.0);
    lesson.clock.advanceTo(*audio().endHostTime() + 100'000'000); // the 0.1 s tick ends the take
    ASSERT_TRUE(audio().assessment());
    EXPECT_TRUE(lesson.state->stepOutcomes().empty());
    EXPECT_TRUE(controller().pendingImportSaves().empty());

    // A take registered with both: the lesson's outcome comes first, then the imported result.
    std::vector<std::string> order;
    QObject::connect(lesson.state.get(), &InstalledLessonState::changed, [&] {
        if (order.empty() || order.back() != "lesson")
            order.push_back("lesson");
    });
    QObject::connect(&controller(), &PracticeSessionController::pendingImportSavesChanged,
                     [&] { order.push_back("imported"); });
    audio().start(phrase(), perform(), false, false, false, {}, 1.0);
    const Uuid attempt = audio().currentAttemptID();
    controller().registerLessonAttempt(lesson.key, "play-phrase", lesson.state, lesson.lesson(), lesson.pack,
                                       perform(), phrase(), lesson.store.get(), lesson.registry);
    controller().registerImportAttempt(practiceContext());
    lesson.clock.advanceTo(*audio().endHostTime() + 100'000'000);
    EXPECT_EQ(lesson.state->stepOutcomes().size(), 1u);
    EXPECT_EQ(controller().pendingImportSaves().count(attempt.text() + "-assessment"), 1u);
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "lesson");
    EXPECT_NE(std::find(order.begin(), order.end(), "imported"), order.end());

    // Clearing the engine's results delivers nothing to either.
    order.clear();
    audio().stop(true);
    EXPECT_TRUE(order.empty() || order == std::vector<std::string>{"lesson"});
    EXPECT_EQ(lesson.state->stepOutcomes().size(), 1u);
    EXPECT_EQ(controller().pendingImportSaves().size(), 1u);
    lesson.waitForSaves();
}

TEST_F(CoordinatorRouting, StoppingPracticePausesTheActiveLessonAndKeepsTheHolder) {
    // No holder: the engine stops and the focus goes.
    audio().start(phrase(), perform(), false, false, false, {}, 1.0);
    controller().focusImport(PracticeSessionController::importKey);
    controller().stopPractice();
    EXPECT_FALSE(audio().isRunning());
    EXPECT_FALSE(controller().focusedImportKey());
    EXPECT_EQ(controller().activeKey(), PracticeSessionController::importKey);

    // A lesson without a run still notes the pause.
    const std::string other = PracticeSessionController::lessonKey(testPackID, "other", packVersion);
    const auto idle = controller().lessonState(other, std::nullopt, packVersion);
    ASSERT_TRUE(controller().focusLesson(other));
    controller().stopPractice();
    EXPECT_FALSE(idle->run());
    EXPECT_TRUE(idle->assistanceReasons().contains("pause"));

    // A lesson with a started run: paused, its play-along cleared, "pause" among its reasons,
    // and all of it in the checkpoint file.
    ASSERT_NO_FATAL_FAILURE(lesson.openLesson());
    lesson.state->setOptionalPracticeTrackID("phrase");
    ASSERT_EQ(controller().focusedLessonKey(), lesson.key);
    controller().stopPractice();
    EXPECT_EQ(lesson.state->run()->state(), LessonRunState::paused);
    EXPECT_FALSE(lesson.state->optionalPracticeTrackID());
    EXPECT_TRUE(lesson.state->assistanceReasons().contains("pause"));
    EXPECT_FALSE(controller().focusedLessonKey());
    EXPECT_EQ(controller().activeKey(), lesson.key);
    controller().settleCheckpointWrites();
    const auto saved = InstalledLessonCheckpoint::decode(contentsOf(controller().checkpointURL(lesson.key)));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->run.state, LessonRunState::paused);
    EXPECT_TRUE(saved->assistanceReasons.contains("pause"));
}

TEST_F(CoordinatorRouting, ALaterRegistrationOfTheSameTakeReplacesTheEarlier) {
    ASSERT_NO_FATAL_FAILURE(lesson.startRun());
    const Uuid attempt = Uuid::generate();
    lesson.state->setSelectedPart(PracticePart::left);
    controller().registerLessonAttempt(lesson.key, "find-melody", lesson.state, lesson.lesson(), lesson.pack,
                                       perform(), phrase(), nullptr, nullptr, attempt);
    lesson.state->setSelectedPart(PracticePart::right);
    lesson.state->setAttemptedSpeed(0.75);
    controller().registerLessonAttempt(lesson.key, "play-phrase", lesson.state, lesson.lesson(), lesson.pack,
                                       perform(), phrase(), lesson.store.get(), lesson.registry, attempt);
    ASSERT_EQ(controller().lessonAttempts().size(), 1u);
    const auto& context = controller().lessonAttempts().at(attempt);
    EXPECT_EQ(context.stepID, "play-phrase");
    EXPECT_EQ(context.part, PracticePart::right);
    EXPECT_EQ(context.speed, 0.75);
    EXPECT_EQ(context.runID, lesson.state->activeRunID());
    EXPECT_EQ(context.learningStore, lesson.store.get());
}

} // namespace
} // namespace tonemoor
