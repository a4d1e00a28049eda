// Lesson results to learning evidence in a real learning store: saves on the store's worker,
// exactly once, with the save statuses and the retries.

#include "app/practice/coordinator/LessonCheckpointFiles.h"
#include "app/practice/coordinator/LessonWaitMode.h"
#include "app/practice/coordinator/tests/LessonHarness.h"
#include "app/practice/lesson/CheckpointBatch.h"
#include "app/stores/tests/FullStore.h"
#include "core/base/tests/FullFolder.h"
#include "core/records/InstalledLessonCheckpoint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;

// The outcome the lesson screen appends when the learner confirms a hardware action or a
// reflection.
StepOutcome confirmation(const std::string& stepID, Instant now,
                         LearningEvidenceKind kind = LearningEvidenceKind::hardwareConfirmed) {
    StepOutcome o;
    o.stepID = stepID;
    o.kind = kind;
    o.mode = AssessmentMode::learn;
    o.assisted = true;
    o.passed = true;
    o.recordedAt = now;
    o.passID = Uuid::generate();
    o.partID = "both";
    o.assistanceReasons = {"manual-confirmation"};
    o.source = LearningEvidenceSource::manualConfirmation;
    return o;
}

class LessonEvidenceFlow : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(lesson.startRun()); }

    InstalledLessonState& state() { return *lesson.state; }

    // Puts the run on a step, as if the earlier ones were done.
    void placeRunAt(const std::string& stepID, std::int64_t index, LessonRunState runState) {
        std::optional<LessonRun> run =
            LessonRun::restore(lesson.lesson(), {stepID, index, runState, 0, {}, {}});
        ASSERT_TRUE(run);
        state().setRun(run);
    }

    // The set-voice step confirmed: the run moves on to the closing result.
    void confirmSetVoice() {
        placeRunAt("set-voice", 3, LessonRunState::presenting);
        state().appendOutcome(confirmation("set-voice", lesson.clock.now()));
        LessonRun run = *state().run();
        ASSERT_TRUE(run.confirm());
        state().setRun(run);
    }

    void record(LocalLearningStore* store) {
        lesson.controller.recordLessonResult(lesson.state, lesson.lesson(), lesson.pack, store,
                                             lesson.registry);
    }
    void record() { record(lesson.store.get()); }

    TemporaryFolder root;
    LessonHarness lesson{root.path()};
};

TEST_F(LessonEvidenceFlow, AConfirmedHardwareActionCountsForASkillThatAsksForSelfConfirmation) {
    ASSERT_NO_FATAL_FAILURE(confirmSetVoice());
    record();
    EXPECT_EQ(state().saveStatus(), "Saving result…");
    EXPECT_TRUE(state().isSaving());
    EXPECT_EQ(state().materializedOutcomeCount(), 1);
    ASSERT_EQ(state().pendingEvidence().size(), 1u);
    EXPECT_EQ(state().pendingEvidence()[0].kind, LearningEvidenceKind::hardwareConfirmed);
    EXPECT_EQ(state().pendingEvidence()[0].evaluatorVersion, std::nullopt);
    EXPECT_EQ(lesson.controller.evidenceSavesInFlight(), 1);

    lesson.waitForSaves();
    const std::vector<LearningEvidence> stored = lesson.stored();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].skillID, "setup");
    EXPECT_EQ(lesson.registry->skillProgress(testPackID, stored, lesson.clock.now()).at("setup").attempts, 1);
}

TEST_F(LessonEvidenceFlow, NewEvidenceAndTheCountOfItsOutcomesReachTheCheckpointTogether) {
    ASSERT_NO_FATAL_FAILURE(confirmSetVoice());
    // What each checkpoint write would hold: a write with the evidence but not its count would
    // make a resumed lesson build the same evidence twice.
    std::vector<std::pair<std::size_t, std::int64_t>> written;
    state().setCheckpointChanged(
        [&] { written.emplace_back(state().pendingEvidence().size(), state().materializedOutcomeCount()); });
    record();
    EXPECT_EQ(written, (std::vector<std::pair<std::size_t, std::int64_t>>{{1, 1}}));
    written.clear();
    lesson.waitForSaves();
    EXPECT_EQ(written, (std::vector<std::pair<std::size_t, std::int64_t>>{{0, 1}}));
}

TEST_F(LessonEvidenceFlow, TheLastStepCompletesTheRunAndTheLessonResultIsSaved) {
    ASSERT_NO_FATAL_FAILURE(confirmSetVoice());
    LessonRun run = *state().run();
    ASSERT_TRUE(run.proceed()); // past the closing result
    ASSERT_TRUE(run.isCompleted());
    state().setRun(run);
    record();
    lesson.waitForSaves();
    EXPECT_EQ(state().saveStatus(), "Lesson result saved locally.");
    EXPECT_TRUE(state().didSave());

    // Asked again with nothing new, the run stays saved.
    record();
    EXPECT_FALSE(state().isSaving());
    EXPECT_EQ(state().saveStatus(), "Lesson result saved locally.");
    EXPECT_EQ(lesson.stored().size(), 1u);
}

TEST_F(LessonEvidenceFlow, WhatCannotBeSavedSaysWhyAndKeepsTheOutcomes) {
    ASSERT_NO_FATAL_FAILURE(confirmSetVoice());
    record(nullptr);
    EXPECT_EQ(state().saveStatus(), "Scored learning history is unavailable.");
    EXPECT_EQ(state().materializedOutcomeCount(), 0);

    LessonDefinition undeclared = lesson.lesson();
    undeclared.outcomeSkills.clear();
    lesson.controller.recordLessonResult(lesson.state, undeclared, lesson.pack, lesson.store.get(),
                                         lesson.registry);
    EXPECT_EQ(state().saveStatus(), "This lesson has no declared learning outcome.");
    EXPECT_EQ(state().materializedOutcomeCount(), 0);

    // Without a registry the outcome is settled without evidence; a finished run says so.
    LessonRun run = *state().run();
    ASSERT_TRUE(run.proceed());
    state().setRun(run);
    lesson.controller.recordLessonResult(lesson.state, lesson.lesson(), lesson.pack, lesson.store.get(),
                                         nullptr);
    EXPECT_EQ(state().materializedOutcomeCount(), 1);
    EXPECT_TRUE(state().pendingEvidence().empty());
    EXPECT_EQ(state().saveStatus(), "No declared outcome matches the completed steps.");
    EXPECT_FALSE(state().didSave());
    EXPECT_TRUE(lesson.stored().empty());
}

TEST_F(LessonEvidenceFlow, ABusyLibraryOrAFailedSaveKeepsTheEvidenceForARetryThatStoresItOnce) {
    ASSERT_TRUE(lesson.controller.beginLibraryOperation("Back up"));
    ASSERT_NO_FATAL_FAILURE(confirmSetVoice());
    record();
    EXPECT_EQ(state().saveStatus(),
              "A library operation is in progress. Retry saving this result afterward.");
    ASSERT_EQ(state().pendingEvidence().size(), 1u);
    const LearningEvidence pending = state().pendingEvidence()[0];
    lesson.controller.endLibraryOperation();

    // The store fails while it writes: nothing is stored.
    lesson.store->setInsertObserverForTesting([](std::size_t) { throw std::runtime_error("disk full"); })
        .get();
    record();
    lesson.waitForSaves();
    EXPECT_EQ(state().saveStatus(),
              "Could not save the lesson result. You can retry without duplicating it.");
    EXPECT_EQ(state().pendingEvidence(), std::vector{pending});
    EXPECT_EQ(lesson.controller.evidenceSavesInFlight(), 0);

    EXPECT_TRUE(lesson.stored().empty());
    lesson.store->setInsertObserverForTesting({}).get();
    record();
    lesson.waitForSaves();
    EXPECT_EQ(state().saveStatus(), "Step result saved locally.");
    EXPECT_EQ(lesson.stored(), std::vector{pending});
}

// The store took the evidence but the checkpoint could not record that: the learner is told
// the place was not saved, never that all is well.
TEST_F(LessonEvidenceFlow, ACheckpointThatCannotTakeTheSaveIsNotHiddenBySuccess) {
    ASSERT_NO_FATAL_FAILURE(confirmSetVoice());
    state().setCheckpointChanged([&] { state().setSaveStatus(PracticeSessionController::placeNotSaved); });
    record();
    lesson.waitForSaves();
    EXPECT_EQ(lesson.stored().size(), 1u);
    EXPECT_TRUE(state().pendingEvidence().empty());
    EXPECT_EQ(state().saveStatus(), PracticeSessionController::placeNotSaved);

    // Once the checkpoint takes changes again, the next save says so.
    state().setCheckpointChanged({});
    state().appendOutcome(confirmation("set-voice", lesson.clock.now()));
    record();
    lesson.waitForSaves();
    EXPECT_EQ(state().saveStatus(), "Step result saved locally.");
}

TEST_F(LessonEvidenceFlow, OutcomesThatArriveDuringASaveAreSavedByASecondSaveThatStartsByItself) {
    placeRunAt("find-melody", 0, LessonRunState::ready);
    StepOutcome first = LessonWaitMode::completionOutcome(
        "find-melody", lesson.pack.tracks[0], PracticePart::both, std::nullopt, {}, lesson.clock.now());
    state().appendOutcome(first);
    record();
    ASSERT_TRUE(state().isSaving());
    state().appendOutcome(confirmation("set-voice", lesson.clock.now()));
    StepOutcome again = first;
    again.passID = Uuid::generate();
    state().appendOutcome(again);
    record(); // a save runs: nothing happens yet
    EXPECT_EQ(state().materializedOutcomeCount(), 1);

    lesson.waitForSaves();
    EXPECT_EQ(state().materializedOutcomeCount(), 3);
    EXPECT_TRUE(state().pendingEvidence().empty());
    EXPECT_EQ(lesson.stored().size(), 3u);
    EXPECT_EQ(lesson.controller.lessonEvidenceRevision(), 2);
}

TEST_F(LessonEvidenceFlow, ASaveForARunThatWasReplacedOnlyReleasesItsReservation) {
    ASSERT_NO_FATAL_FAILURE(confirmSetVoice());
    record();
    state().setActiveRunID(Uuid::generate()); // a fresh run started meanwhile
    state().setIsSaving(false);
    state().setSaveStatus(std::nullopt);
    const std::vector<LearningEvidence> pending = state().pendingEvidence();
    lesson.waitForSaves();
    EXPECT_EQ(lesson.controller.evidenceSavesInFlight(), 0);
    EXPECT_EQ(state().saveStatus(), std::nullopt);
    EXPECT_EQ(state().pendingEvidence(), pending);
    EXPECT_FALSE(state().hasSavedEvidence());
    EXPECT_EQ(lesson.controller.lessonEvidenceRevision(), 0);
}

// The same flow with the lesson open, so that its checkpoint is written by the files' thread.
class LessonEvidenceOnDisk : public LessonEvidenceFlow {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(lesson.openLesson()); }
};

// The press's save waits for its write; a speed change writes again, still listing the evidence,
// and is answered only after the store has committed it. What the disk keeps must not hold the
// saved evidence back, or every other lesson and library operation stays refused.
TEST_F(LessonEvidenceOnDisk, AWriteAnsweredAfterTheStoreCommittedLeavesNoSavedResultPending) {
    ASSERT_NO_FATAL_FAILURE(confirmSetVoice());
    lesson.controller.settleCheckpointWrites();
    QCoreApplication::sendPostedEvents(); // the answers of the writes so far
    const std::filesystem::path file = lesson.controller.checkpointURL(lesson.key);

    // The files' thread waits at the press's rename and at the speed change's one until let go.
    std::promise<void> pressHeld, speedHeld, letPressGo, letSpeedGo;
    const std::shared_future<void> pressGoes = letPressGo.get_future().share();
    const std::shared_future<void> speedGoes = letSpeedGo.get_future().share();
    std::atomic<int> renames{0};
    const std::thread::id asking = std::this_thread::get_id();
    Files::FaultHookScope hold([&](FileOperation operation, const std::filesystem::path& path) {
        if (operation != FileOperation::rename || path != file || std::this_thread::get_id() == asking)
            return 0;
        const int rename = ++renames;
        if (rename == 1) {
            pressHeld.set_value();
            pressGoes.wait();
        } else if (rename == 2) {
            speedHeld.set_value();
            speedGoes.wait();
        }
        return 0;
    });
    std::promise<void> letStoreGo;
    const std::shared_future<void> storeGoes = letStoreGo.get_future().share();

    record(); // "I checked this"
    pressHeld.get_future().wait();
    QCoreApplication::sendPostedEvents(); // the save now waits for the press's write
    state().setPlaybackSpeed(0.75);
    // The store commits only once the press is answered and the speed's write is held.
    auto storeHeld =
        lesson.store->withConnectionForTesting([storeGoes](SqliteConnection&) { storeGoes.wait(); });
    letPressGo.set_value();
    speedHeld.get_future().wait();
    QCoreApplication::sendPostedEvents(); // the press is answered: the evidence goes to the store
    letStoreGo.set_value();
    storeHeld.get();
    EXPECT_EQ(lesson.stored().size(), 1u) << "committed, and its answer is on its way";
    letSpeedGo.set_value();
    lesson.controller.settleCheckpointWrites(); // the speed's write is answered after the store
    lesson.waitForSaves();
    lesson.controller.settleCheckpointWrites();
    QCoreApplication::sendPostedEvents();

    EXPECT_TRUE(state().pendingEvidence().empty());
    EXPECT_EQ(state().saveStatus(), "Step result saved locally.");
    const auto onDisk = InstalledLessonCheckpoint::decode(LessonCheckpointFiles::read(file).bytes);
    ASSERT_TRUE(onDisk);
    EXPECT_TRUE(onDisk->pendingEvidence.empty());
    EXPECT_EQ(onDisk->playbackSpeed, 0.75);
    EXPECT_FALSE(lesson.controller.hasCheckpointWithUnsavedWork());
    EXPECT_TRUE(lesson.controller.beginLibraryOperation("Back up"));
}

// A full disk under the checkpoints, under the store, or both. The learner is told what is
// wrong and where, the place's failure too when the result's is told; only with both full is the
// result in memory alone, which quitting would lose. With space freed, the retry saves it once.
TEST(LessonResultsOnAFullDisk, SayWhatIsFullAndOneRetryAfterSpaceIsFreedSavesOnce) {
    struct Case {
        const char* name;
        bool checkpointsFull;
        bool storeFull;
        const char* told; // before the disk's own sentence
        bool heldOnlyInMemory;
        std::optional<std::string> afterRetry;
    };
    const Case cases[] = {
        {"the store", false, true, "Could not save the lesson result. You can retry without duplicating it.",
         false, "Step result saved locally."},
        {"the checkpoints", true, false,
         "Could not save this lesson's place. Saved learning results are separate.", false, std::nullopt},
        {"both", true, true,
         "Could not save the lesson result. You can retry without duplicating it. Could not save this "
         "lesson's place either.",
         true, "Step result saved locally."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder root;
        LessonHarness lesson(root.path());
        ASSERT_NO_FATAL_FAILURE(lesson.openLesson());
        std::optional<FullFolder> fullFolder;
        std::optional<FullStore> fullStore;
        if (c.checkpointsFull)
            fullFolder.emplace(root.path());
        if (c.storeFull)
            fullStore.emplace(*lesson.store);

        std::optional<LessonRun> run =
            LessonRun::restore(lesson.lesson(), {"set-voice", 3, LessonRunState::presenting, 0, {}, {}});
        ASSERT_TRUE(run && run->confirm());
        {
            CheckpointBatch batch(*lesson.state);
            lesson.state->appendOutcome(confirmation("set-voice", lesson.clock.now()));
            lesson.state->setRun(run);
            lesson.controller.recordLessonResult(lesson.state, lesson.lesson(), lesson.pack,
                                                 lesson.store.get(), lesson.registry);
        }
        // The lesson's own records, apart from those filling the store.
        const auto saved = [&] {
            const std::vector<LearningEvidence> stored = lesson.stored();
            return std::count_if(stored.begin(), stored.end(),
                                 [&](const LearningEvidence& e) { return e.lessonID == lesson.lesson().id; });
        };
        lesson.waitForSaves();
        lesson.controller.settleCheckpointWrites();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(lesson.state->saveStatus(), std::string(c.told) + " The disk holding \u201c" +
                                                  root.path().string() +
                                                  "\u201d is full: free some space on it.");
        EXPECT_EQ(saved(), c.storeFull ? 0 : 1);
        EXPECT_EQ(lesson.controller.resultHeldOnlyInMemory().has_value(), c.heldOnlyInMemory);

        fullFolder.reset();
        if (fullStore)
            fullStore->free();
        // "Retry saving", as the lesson screen calls it.
        lesson.controller.recordLessonResult(lesson.state, lesson.lesson(), lesson.pack, lesson.store.get(),
                                             lesson.registry);
        lesson.waitForSaves();
        lesson.controller.settleCheckpointWrites();
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(lesson.state->saveStatus(), c.afterRetry);
        EXPECT_EQ(lesson.stored().size(), 1u) << "saved once, and the store's filling gone";
        EXPECT_EQ(lesson.controller.resultHeldOnlyInMemory(), std::nullopt);
        EXPECT_FALSE(lesson.controller.hasCheckpointWithUnsavedWork());
    }
}

TEST(LessonConfirmationSteps, EveryConfirmedStepTypeTurnsIntoEvidenceAndProgress) {
    struct Case {
        StepType type;
        LearningEvidenceKind kind;
    };
    for (const Case c : {Case{StepType::hardwareAction, LearningEvidenceKind::hardwareConfirmed},
                         Case{StepType::reflectionConfirmation, LearningEvidenceKind::selfConfirmed}}) {
        TemporaryFolder root;
        LessonHarness lesson(root.path(), [&](ContentPack& pack) { pack.lessons[0].steps[3].type = c.type; });
        ASSERT_NO_FATAL_FAILURE(lesson.startRun());
        std::optional<LessonRun> run =
            LessonRun::restore(lesson.lesson(), {"set-voice", 3, LessonRunState::presenting, 0, {}, {}});
        ASSERT_TRUE(run && run->confirm()) << toRaw(c.type);
        lesson.state->appendOutcome(confirmation("set-voice", lesson.clock.now(), c.kind));
        lesson.state->setRun(run);
        lesson.controller.recordLessonResult(lesson.state, lesson.lesson(), lesson.pack, lesson.store.get(),
                                             lesson.registry);
        lesson.waitForSaves();

        const std::vector<LearningEvidence> stored = lesson.stored();
        ASSERT_EQ(stored.size(), 1u) << toRaw(c.type);
        EXPECT_EQ(stored[0].kind, c.kind) << toRaw(c.type);
        EXPECT_EQ(lesson.registry->skillProgress(testPackID, stored, lesson.clock.now()).at("setup").attempts,
                  1)
            << toRaw(c.type);
    }
}

} // namespace
} // namespace tonemoor
