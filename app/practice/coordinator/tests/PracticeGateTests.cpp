/*
 * Checks the gate through which the practice coordinator shares the library. Library operations,
 * result saves, playback and the removal of pieces must not overlap, and a result that is not yet
 * safely stored blocks as much as a running save does. Recovery of an interrupted restore runs
 * once, and its outcome is handed to later callers until the library state is reset. The tests
 * arrange one obstacle at a time, try to get in, and then check that a refusal changed nothing.
 * Coroutines are driven by a simulated clock or, where a real restore is finished, by the event
 * loop.
 */
#include "app/practice/coordinator/InterruptedRestoreRecovery.h"
#include "app/practice/coordinator/LessonCheckpointFiles.h"
#include "app/practice/coordinator/tests/CoordinatorFixture.h"
#include "app/practice/lesson/InstalledLessonState.h"

#include "app/platform/Tasks.h"
#include "app/stores/LocalLearningStore.h"
#include "core/backup/tests/CompleteBackupFixtures.h"
#include "core/base/Files.h"
#include "core/model/tests/PackBuilder.h"
#include "core/records/tests/LessonCheckpointFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::writeFile;

constexpr const char* backupLabel = "Preparing complete backup…";
// Compared word for word with the description of the refusal, so a change of the message has to be
// made here too.
constexpr const char* removalRefusal =
    "Stop playback and finish saving, importing or restoring before removing a piece.";

// What a coroutine yielded, once it has finished.
struct Outcome {
    // Kept apart from value and error because both are empty while the task is still running.
    bool finished = false;
    std::optional<std::int64_t> value;
    std::string error;
};

// Lets a test look at a coroutine through plain fields. The task is taken by value and so lives in
// this coroutine's frame while it is suspended; the outcome is only referred to and has to outlive
// it.
QCoro::Task<void> collect(QCoro::Task<std::int64_t> task, Outcome& outcome) {
    try {
        outcome.value = co_await task;
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    // Set last, so that value or error is already in place once finished is true.
    outcome.finished = true;
}

// The leading colons are needed: inside this namespace, testing means the project's own helpers
// and not GoogleTest. Members are public because the case lambdas reach them through a
// PracticeGate reference.
class PracticeGate : public ::testing::Test, public testing::CoordinatorFixture {
public:
    // Built from the fixture's supportRoot, which is ready by then because base classes are
    // initialised before members.
    fs::path checkpoints = supportRoot / "SessionCheckpoints";

    void writeCheckpoint(const std::string& name, const InstalledLessonCheckpoint& checkpoint) const {
        writeFile(checkpoints / name, checkpoint.encoded());
    }
};

TEST_F(PracticeGate, ALibraryOperationStartsOnlyWhenTheLibraryIsReadyQuietAndFullySaved) {
    // One obstacle and whether an operation may still start; arrange sets it up on a coordinator
    // that is otherwise ready and quiet.
    struct Case {
        const char* name;
        bool starts;
        std::function<void(PracticeGate&)> arrange;
    };
    // Takes the settled fixture checkpoint, which does not block by itself, and applies one
    // change, so a refusal comes from that change. The change is captured by value because the
    // returned lambda outlives this call.
    const auto checkpointWith = [](std::function<void(InstalledLessonCheckpoint&)> change) {
        return [change](PracticeGate& g) {
            InstalledLessonCheckpoint checkpoint = testing::fixtureCheckpoint();
            change(checkpoint);
            g.writeCheckpoint("0123.json", checkpoint);
        };
    };
    const Case cases[] = {
        {"ready and quiet", true, [](PracticeGate&) {}},
        {"not ready", false,
         [](PracticeGate& g) { g.coordinator->reportLibraryProblem("Packs are missing."); }},
        {"another operation runs", false,
         [](PracticeGate& g) { g.coordinator->beginLibraryOperation("Restoring"); }},
        {"a result save is reserved", false, [](PracticeGate& g) { g.coordinator->beginResultSave(); }},
        {"an imported result is queued", false,
         [](PracticeGate& g) {
             // Queued while a library operation held the flush back.
             g.coordinator->beginLibraryOperation("Restoring learning library…");
             g.queue(g.importPiece(), "A-assessment");
             // The operation is over before the test asks, so the refusal comes from the queued
             // result and not from the operation that held it back.
             g.coordinator->endLibraryOperation();
         }},
        {"the queue file is unreadable", false,
         [](PracticeGate& g) {
             writeFile(g.queueFile(), "{");
             // The restart makes a new coordinator meet the broken queue file. A new coordinator
             // is not ready, so readiness has to be marked again for the file to be the only
             // obstacle.
             g.restart();
             g.coordinator->markLibraryReady();
         }},
        {"a settled checkpoint", true, checkpointWith([](InstalledLessonCheckpoint&) {})},
        {"a checkpoint with evidence to save", false, checkpointWith([](InstalledLessonCheckpoint& c) {
             c.pendingEvidence = {testing::fixtureEvidence(c.activeRunID)};
         })},
        {"a checkpoint with an outcome not turned into evidence", false,
         checkpointWith([](InstalledLessonCheckpoint& c) { c.materializedOutcomeCount = 0; })},
        {"an undecodable checkpoint", false,
         [](PracticeGate& g) { writeFile(g.checkpoints / "0123.json", "{\"key\":"); }},
        {"an undecodable hidden checkpoint", false,
         [](PracticeGate& g) { writeFile(g.checkpoints / ".0123.json", "garbage"); }},
        {"a checkpoint that cannot be read", false,
         [](PracticeGate& g) { fs::create_directories(g.checkpoints / "0123.json"); }},
        {"a lesson whose checkpoint could not be restored", false,
         [](PracticeGate& g) {
             // The file is named after the lesson's key, so opening that lesson finds it and fails
             // to restore it.
             writeFile(g.checkpoints / LessonCheckpointFiles::fileName(testing::fixtureKey), "garbage");
             g.coordinator->lessonState(testing::fixtureKey, testing::fixtureLesson(),
                                        testing::fixtureVersion);
             fs::remove_all(g.checkpoints); // only the recorded issue is left to block
         }},
        {"a lesson with an outcome not turned into evidence", false,
         [](PracticeGate& g) {
             g.coordinator
                 ->lessonState(testing::fixtureKey, testing::fixtureLesson(), testing::fixtureVersion)
                 ->appendOutcome(testing::fixtureOutcome());
             // With the files gone, only the outcome held in the lesson's state can block.
             fs::remove_all(g.checkpoints);
         }},
        {"a lesson whose result is being saved", true,
         [](PracticeGate& g) {
             g.coordinator
                 ->lessonState(testing::fixtureKey, testing::fixtureLesson(), testing::fixtureVersion)
                 ->setIsSaving(true); // its reservation, not the flag, holds the library
         }},
        {"junk with another extension", true,
         [](PracticeGate& g) {
             // Only names ending in .json count as checkpoints. A hidden .0123.json blocks, while
             // 0123.json.tmp is passed over.
             writeFile(g.checkpoints / "notes.txt", "garbage");
             writeFile(g.checkpoints / "0123.json.tmp", "garbage");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PracticeGate& g = *this;
        coordinator.reset(); // its files finish their writes before the folder goes
        fs::remove_all(supportRoot);
        // Each case gets an empty support folder and a new coordinator, so no obstacle is carried
        // over to the next one.
        restart();
        // Marked before arrange, because one case takes the readiness away again.
        coordinator->markLibraryReady();
        c.arrange(g);
        // Kept because a refused start must leave the current label alone: it is "Restoring" when
        // another operation runs and empty in the other refused cases.
        const std::optional<std::string> before = coordinator->libraryOperation();
        EXPECT_EQ(coordinator->beginLibraryOperation(backupLabel), c.starts);
        EXPECT_EQ(coordinator->libraryOperation(),
                  c.starts ? std::optional<std::string>(backupLabel) : before);
    }
}

TEST_F(PracticeGate, ResultSavesAreReservedOnlyWhileTheLibraryIsReadyAndIdle) {
    coordinator->endResultSave(); // without a reservation
    EXPECT_EQ(coordinator->evidenceSavesInFlight(), 0);
    // The coordinator is not ready at first, so nothing can be reserved.
    EXPECT_FALSE(coordinator->beginResultSave());

    coordinator->markLibraryReady();
    EXPECT_TRUE(coordinator->beginResultSave());
    EXPECT_TRUE(coordinator->beginResultSave()); // saves may overlap
    // Reservations are counted, not flagged: the first save to end must not free the library while
    // the second still runs.
    EXPECT_EQ(coordinator->evidenceSavesInFlight(), 2);
    EXPECT_FALSE(coordinator->beginLibraryOperation(backupLabel));
    coordinator->endResultSave();
    coordinator->endResultSave();
    // One end more than there were begins. The count stops at zero; at -1 the next reservation
    // would only bring it back to 0 and the library would look idle during a save.
    coordinator->endResultSave();
    EXPECT_EQ(coordinator->evidenceSavesInFlight(), 0);

    ASSERT_TRUE(coordinator->beginLibraryOperation(backupLabel));
    // The exclusion works both ways: a save keeps operations out, and an operation keeps out saves
    // as well as a second operation.
    EXPECT_FALSE(coordinator->beginResultSave());
    EXPECT_FALSE(coordinator->beginLibraryOperation("Restoring learning library…"));
    coordinator->endLibraryOperation();
    EXPECT_TRUE(coordinator->beginResultSave());
}

TEST_F(PracticeGate, RecoveryRunsOnceForEveryCallerUntilTheLibraryStateIsReset) {
    int runs = 0;
    bool fail = false;
    // The coroutine reaches runs, fail and clock through the captures of the lambda, which are not
    // copied into its frame. The lambda and these variables therefore have to outlive the tasks
    // made from it.
    const PracticeSessionController::RecoveryOperation operation = [&]() -> QCoro::Task<std::int64_t> {
        // The run's number becomes its result, ten times over, so a value tells which run it came
        // from: 10 from the first, 30 from the third.
        const int run = ++runs;
        // Keeps the recovery unfinished until the test advances the clock, so the second caller
        // arrives in the middle of the run.
        co_await Tasks::sleepFor(clock, 1s);
        if (fail)
            throw std::runtime_error("The restore could not be finished.");
        co_return run * 10;
    };
    Outcome first, second, later;
    auto a = collect(coordinator->recoverLibrary(operation), first);
    auto b = collect(coordinator->recoverLibrary(operation), second);
    EXPECT_FALSE(first.finished || second.finished);
    clock.advance(1s);
    ASSERT_TRUE(first.finished && second.finished);
    EXPECT_EQ(first.value, 10);
    EXPECT_EQ(second.value, 10);
    auto c = collect(coordinator->recoverLibrary(operation), later); // after the end: the same outcome
    // There is a value at once, without another advance of the clock, so the caller was given the
    // stored outcome and no new run began.
    EXPECT_EQ(later.value, 10);
    EXPECT_EQ(runs, 1);

    // Marked ready first, so that the reset has something to clear.
    coordinator->markLibraryReady();
    coordinator->resetLibraryState();
    EXPECT_FALSE(coordinator->libraryReady());
    fail = true;
    Outcome failed, failedLater;
    auto d = collect(coordinator->recoverLibrary(operation), failed);
    clock.advance(1s);
    // A failure is kept like a success: the late caller gets the same error and the count stays at
    // 2. Only a reset allows another try.
    auto e = collect(coordinator->recoverLibrary(operation), failedLater);
    EXPECT_EQ(failed.error, "The restore could not be finished.");
    EXPECT_EQ(failedLater.error, "The restore could not be finished.");
    EXPECT_EQ(runs, 2);

    coordinator->reportLibraryProblem("The restore could not be finished.");
    EXPECT_EQ(coordinator->recoveryProblem(), "The restore could not be finished.");
    // The reset clears the reported problem along with the remembered failure, so the next call
    // starts the third run.
    coordinator->resetLibraryState();
    EXPECT_FALSE(coordinator->recoveryProblem());
    fail = false;
    Outcome retried;
    auto f = collect(coordinator->recoverLibrary(operation), retried);
    clock.advance(1s);
    EXPECT_EQ(retried.value, 30);
}

TEST_F(PracticeGate, AnInterruptedCompleteRestoreIsFinishedAtStart) {
    // A backup from another computer, restored here until the preferences failed: the
    // restore stays journalled in the support root for recovery.
    const fs::path other = folder / "other";
    const std::string theirs = ImportedMIDILibrary(other / "ImportedMIDI")
                                   .importFile(testing::twoHandPiece(3), "theirs.mid", Instant{1})
                                   .id;
    const FullLearningBackup backup =
        FullLearningBackup::build(other, testing::emptyProgress(), {}, Instant{5});
    importPiece();
    EXPECT_ANY_THROW(backup.restore(
        supportRoot, "1.0.0", {}, [](const auto&) { throw std::runtime_error("interrupted"); }, [] {}, {},
        false));
    const auto transactions = [&] {
        // A directory iterator can be walked only once, so each call makes a new one and sees the
        // folder as it is now.
        return std::ranges::count_if(fs::directory_iterator(supportRoot),
                                     [](const fs::directory_entry& entry) {
                                         return entry.path().filename().string().starts_with(".restore-");
                                     });
    };
    ASSERT_EQ(transactions(), 1);

    // Without a learning store the restore cannot finish and stays for the next start.
    Outcome refused;
    auto a = collect(
        coordinator->recoverLibrary(interruptedRestoreRecovery(supportRoot, "1.0.0", {}, nullptr, {})),
        refused);
    // The clock is not simulated here; the event loop has to run until the task has ended.
    testing::runEventsUntil([&] { return refused.finished; });
    // Only the beginning is compared, up to the support folder; the message may go on after it.
    EXPECT_TRUE(refused.error.starts_with(
        "A restore needs recovery before content can open. Retained files: " + supportRoot.string()))
        << refused.error;
    EXPECT_EQ(transactions(), 1);

    // Without the reset the second call would be given the remembered refusal instead of running a
    // recovery with the store.
    coordinator->resetLibraryState();
    LocalLearningStore store(folder / "learning.store");
    std::vector<PreferenceTexts> restoredPreferences;
    Outcome recovered;
    auto b = collect(coordinator->recoverLibrary(interruptedRestoreRecovery(
                         supportRoot, "1.0.0", {}, &store,
                         [&](const PreferenceTexts& texts) { restoredPreferences.push_back(texts); })),
                     recovered);
    testing::runEventsUntil([&] { return recovered.finished; });
    EXPECT_EQ(recovered.error, "");
    EXPECT_EQ(recovered.value, 1);
    EXPECT_EQ(transactions(), 0);
    // The preferences, the part where the restore had failed, are handed over exactly once.
    EXPECT_EQ(restoredPreferences.size(), 1u);
    EXPECT_NO_THROW(library().metadata(theirs));
    // The piece imported here before the restore is still there beside the restored one: the
    // restore adds to the library and does not replace it.
    EXPECT_EQ(library().loadAllMetadata().size(), 2u);
}

TEST_F(PracticeGate, APieceIsRemovedOnlyWhilePlaybackAndEverySaveHaveStopped) {
    const std::string piece = importPiece();
    // Turns both results into text. Only a PracticeRefusal is caught; another error leaves the
    // lambda, which the last check relies on.
    const auto refusal = [&] {
        try {
            coordinator->removeImportedPiece(piece);
        } catch (const PracticeRefusal& error) {
            return error.description();
        }
        return std::string("removed");
    };
    EXPECT_EQ(refusal(), removalRefusal); // not ready
    coordinator->markLibraryReady();

    ASSERT_TRUE(coordinator->beginLibraryOperation(backupLabel));
    EXPECT_EQ(refusal(), removalRefusal);
    coordinator->endLibraryOperation();

    coordinator->audio().start(testing::track("t", 120, {testing::note("n", 60, 0, 1)}), std::nullopt, false,
                               false, false, {}, 1);
    // Playback that is still being prepared blocks a removal just as running playback does.
    ASSERT_TRUE(coordinator->audio().isRunning() || coordinator->audio().isPreparing());
    EXPECT_EQ(refusal(), removalRefusal);
    coordinator->audio().stop(true);

    fs::create_directories(queueFile()); // a queued result that cannot be written anywhere
    // Reporting a problem takes the readiness away, so the result queued next stays in the queue
    // instead of being saved at once.
    coordinator->reportLibraryProblem("later");
    queue(piece, "A-assessment");
    EXPECT_EQ(refusal(), removalRefusal);
    coordinator->markLibraryReady(); // saved to the library, but the queue file cannot be cleared
    EXPECT_EQ(refusal(), removalRefusal);
    fs::remove(queueFile());
    // With the directory out of the way the queue can be written again. This call clears the issue
    // that was left, and only then is a removal allowed.
    coordinator->persistPendingImportSaves();
    ASSERT_FALSE(coordinator->pendingImportQueueIssue());
    // The piece is still there after all the refusals, so none of them deleted anything.
    EXPECT_NO_THROW(library().metadata(piece));

    std::vector<std::optional<std::string>> labels;
    // Connected only now, so the labels of the operations above are not collected.
    QObject::connect(coordinator.get(), &PracticeSessionController::libraryOperationChanged,
                     [&] { labels.push_back(coordinator->libraryOperation()); });
    EXPECT_EQ(refusal(), "removed");
    EXPECT_THROW(library().metadata(piece), std::exception);
    // The removal is a library operation of its own: it sets its label and clears it, and so keeps
    // saves and other operations out while it works.
    EXPECT_EQ(labels, (std::vector<std::optional<std::string>>{"Remove piece", std::nullopt}));

    // A failed deletion is passed on unchanged and leaves the library free.
    labels.clear();
    // The piece is already gone, so the deletion fails with a file error and not with a refusal.
    EXPECT_THROW(coordinator->removeImportedPiece(piece), FileError);
    EXPECT_FALSE(coordinator->libraryOperation());
    // Two changes were signalled, the label set and cleared again, so the operation is ended even
    // when the deletion throws.
    EXPECT_EQ(labels.size(), 2u);
}

} // namespace
} // namespace tonemoor
