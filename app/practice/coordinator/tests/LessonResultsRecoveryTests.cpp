// A process that ends between a finished step and its saved evidence: the next process
// restores the lesson from its checkpoint and saves the evidence exactly once.

#include "app/practice/coordinator/LessonCheckpointFiles.h"
#include "app/practice/coordinator/tests/LessonHarness.h"
#include "app/practice/coordinator/tests/LessonKeys.h"
#include "app/stores/tests/StoreFixtures.h"
#include "core/content/ContentPackLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <future>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;
using namespace std::chrono_literals;

// Where the first process ends.
enum class End {
    outcomeWritten, // the outcome and its evidence are in the checkpoint, the store not handed them
    duringSave,     // the store is writing the evidence, uncommitted
    beforeReply,    // the store committed, the reply never reached the lesson
};

// Finishes the melody step in a process of its own, which ends where `end` says.
int finishStepThenEnd(const std::filesystem::path& root, End end) {
    return inChildProcess([&] {
        LessonHarness lesson(root);
        lesson.openLesson();
        lesson.presentStep();
        if (!lesson.state || !lesson.controller.lessonWaitContexts().contains(lesson.key))
            ::_exit(2);
        if (end == End::outcomeWritten) {
            std::function<void()> write = lesson.state->takeCheckpointChanged();
            lesson.state->setCheckpointChanged([&lesson, write] {
                write();
                if (!lesson.state->stepOutcomes().empty()) {
                    lesson.controller.settleCheckpointWrites();
                    ::_exit(0);
                }
            });
        }
        // The insert is held once it has begun until this thread has seen it, so that the
        // store's reply is never read.
        std::atomic<bool> handed = false;
        std::promise<void> go;
        std::shared_future<void> goAhead = go.get_future().share();
        if (end == End::duringSave)
            lesson.store->setInsertObserverForTesting([](std::size_t) { ::raise(SIGKILL); }).get();
        if (end == End::beforeReply)
            lesson.store
                ->setInsertObserverForTesting([&handed, goAhead](std::size_t) {
                    handed = true;
                    goAhead.wait();
                })
                .get();
        double at = 1;
        for (const std::uint8_t pitch : {60, 62, 64}) {
            lesson.controller.handleLessonWaitEvent(keyDown(pitch, at));
            lesson.controller.handleLessonWaitEvent(keyUp(pitch, at + 0.1));
            at += 0.5;
        }
        if (lesson.state->stepOutcomes().size() != 1 || lesson.controller.evidenceSavesInFlight() != 1)
            ::_exit(3);
        // The store is handed the evidence once the checkpoint that holds it is on disk.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!handed) {
            QCoreApplication::processEvents();
            if (std::chrono::steady_clock::now() > deadline)
                ::_exit(4);
        }
        go.set_value();
        lesson.store->fetchAll().get(); // runs after the save: committed, its reply still queued
        ::_exit(0);
    });
}

// Resumes every lesson's unsaved results, as the application does before it retires content.
void savePending(LessonHarness& lesson, const std::filesystem::path& root) {
    QCoro::Task<void> saving = lesson.controller.savePendingLessonResults(
        {InstalledContentPack{lesson.pack, root / "Packs" / testPackID / packVersion}}, lesson.store.get());
    while (!saving.isReady()) {
        runEventsUntil([&] { return lesson.controller.evidenceSavesInFlight() == 0; });
        QCoreApplication::processEvents(); // the checkpoint writes' answers
        lesson.clock.advance(20ms);
    }
}

TEST(LessonResultsRecovery, AProcessEndedBetweenTheOutcomeAndTheSaveSavesTheEvidenceOnceOnResuming) {
    struct Case {
        End end;
        const char* name;
        bool killed;
        std::size_t storedBefore;
    };
    const Case cases[] = {
        {End::outcomeWritten, "outcome written", false, 0},
        {End::duringSave, "during the save", true, 0},
        {End::beforeReply, "before the save's reply", false, 1},
    };
    for (const Case& c : cases) {
        TemporaryFolder root;
        const int status = finishStepThenEnd(root.path(), c.end);
        if (c.killed)
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.name;
        else
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << " exit " << status;

        LessonHarness lesson(root.path());
        lesson.controller.markLibraryReady();
        EXPECT_EQ(lesson.stored().size(), c.storedBefore) << c.name;
        EXPECT_TRUE(lesson.controller.hasCheckpointWithUnsavedWork()) << c.name;

        savePending(lesson, root.path());
        const std::vector<LearningEvidence> stored = lesson.stored();
        ASSERT_EQ(stored.size(), 1u) << c.name;
        EXPECT_EQ(stored[0].skillID, "find-notes") << c.name;
        const auto state = lesson.controller.lessonState(lesson.key, lesson.lesson(), packVersion);
        ASSERT_EQ(state->stepOutcomes().size(), 1u) << c.name;
        EXPECT_EQ(stored[0].passID, state->stepOutcomes()[0].passID) << c.name;
        EXPECT_EQ(state->materializedOutcomeCount(), 1) << c.name;
        EXPECT_TRUE(state->pendingEvidence().empty()) << c.name;
        EXPECT_TRUE(state->hasSavedEvidence()) << c.name;
        EXPECT_FALSE(lesson.controller.hasCheckpointWithUnsavedWork()) << c.name;
        // Retirement reads the file itself next: it lists nothing as pending any more.
        const auto onDisk = LessonCheckpointFiles::read(lesson.controller.checkpointURL(lesson.key));
        EXPECT_FALSE(InstalledLessonState::checkpointHasUnsavedWork(onDisk.bytes)) << c.name;

        // Nothing is left to save, so doing it again stores nothing more.
        savePending(lesson, root.path());
        EXPECT_EQ(lesson.stored().size(), 1u) << c.name;
    }
}

TEST(LessonResultsRecovery, ACopyOfACheckpointUnderAnotherNameIsNamedUntilArchivedAndNeverSavedFrom) {
    // A file-sync tool's copy of the lesson's checkpoint taken at rest, its result pending: only
    // the lesson's own file is saved from; the copy holds back every start, across restarts, and
    // is named for the learner to show or archive.
    TemporaryFolder root;
    const int status = finishStepThenEnd(root.path(), End::outcomeWritten);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "exit " << status;
    const std::filesystem::path own =
        LessonCheckpointFiles(root.path())
            .location(PracticeSessionController::lessonKey(testPackID, lessonID, packVersion));
    const std::filesystem::path copy = own.parent_path() / (own.stem().string() + " (conflicted copy).json");
    std::filesystem::copy_file(own, copy);
    const std::string named = "A copy of a lesson's checkpoint under another name lists a result not saved "
                              "yet, so no lesson can start. It is preserved for recovery; show it in file "
                              "manager or archive it to start fresh.";

    for (const char* process : {"first start", "after a restart"}) {
        LessonHarness lesson(root.path());
        lesson.controller.markLibraryReady();
        savePending(lesson, root.path());
        EXPECT_EQ(lesson.stored().size(), 1u) << process << ": the lesson's own result, once";
        EXPECT_TRUE(lesson.controller.hasCheckpointWithUnsavedWork()) << process;
        const auto state = lesson.controller.lessonState(lesson.key, lesson.lesson(), packVersion);
        EXPECT_FALSE(
            lesson.controller.startNewLessonRun(lesson.key, state, lesson.lesson(), lesson.pack, true))
            << process;
        EXPECT_EQ(state->saveStatus(), named) << process;
        EXPECT_EQ(lesson.controller.damagedCheckpoint(), std::optional(copy)) << process;
        EXPECT_TRUE(std::filesystem::exists(copy)) << process << ": left as it is";
    }

    LessonHarness lesson(root.path());
    lesson.controller.markLibraryReady();
    savePending(lesson, root.path());
    const auto state = lesson.controller.lessonState(lesson.key, lesson.lesson(), packVersion);
    EXPECT_FALSE(lesson.controller.startNewLessonRun(lesson.key, state, lesson.lesson(), lesson.pack, true));
    const std::filesystem::path archived = lesson.controller.archiveCheckpoint(lesson.key);
    EXPECT_EQ(archived.parent_path(), root / LessonCheckpointFiles::archiveFolderName);
    EXPECT_FALSE(std::filesystem::exists(copy));
    EXPECT_FALSE(lesson.controller.damagedCheckpoint());
    EXPECT_FALSE(lesson.controller.hasCheckpointWithUnsavedWork());

    // A copy whose result is saved holds nothing back and is not named.
    lesson.controller.settleCheckpointWrites();
    std::filesystem::copy_file(own, own.parent_path() / (own.stem().string() + " (conflicted copy 2).json"));
    EXPECT_FALSE(lesson.controller.hasCheckpointWithUnsavedWork());
    EXPECT_FALSE(lesson.controller.findDamagedCheckpoint());
    EXPECT_TRUE(lesson.controller.startNewLessonRun(lesson.key, state, lesson.lesson(), lesson.pack, true))
        << state->saveStatus().value_or("");
    EXPECT_EQ(lesson.stored().size(), 1u) << "nothing saved from a copy";
}

TEST(LessonResultsRecovery, SavingPendingResultsWithNoCheckpointsReturnsAtOnce) {
    TemporaryFolder root;
    LessonHarness lesson(root.path());
    lesson.controller.markLibraryReady();
    QCoro::Task<void> saving = lesson.controller.savePendingLessonResults(
        {InstalledContentPack{lesson.pack, root.path()}}, lesson.store.get());
    EXPECT_TRUE(saving.isReady());
    EXPECT_TRUE(lesson.stored().empty());
}

TEST(LessonResultsRecovery, SavingPendingResultsSkipsALessonWhoseCheckpointNeedsRecovery) {
    TemporaryFolder root;
    LessonHarness lesson(root.path());
    lesson.controller.markLibraryReady();
    const std::filesystem::path file = lesson.controller.checkpointURL(lesson.key);
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << "not a checkpoint";

    savePending(lesson, root.path());
    EXPECT_FALSE(lesson.controller.lessonStates().contains(lesson.key));
    EXPECT_TRUE(lesson.stored().empty());
    EXPECT_TRUE(lesson.controller.hasCheckpointWithUnsavedWork()); // kept for recovery
}

} // namespace
} // namespace tonemoor
