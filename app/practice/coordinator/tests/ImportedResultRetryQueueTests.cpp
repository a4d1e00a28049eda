#include "app/practice/coordinator/ImportedResultRetryQueue.h"
#include "app/practice/coordinator/tests/CoordinatorFixture.h"

#include "core/base/Files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <utility>
#include <vector>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using Queue = ImportedResultRetryQueue;
using testing::contentsOf;
using testing::writeFile;

class RetryQueue : public ::testing::Test, protected testing::CoordinatorFixture {
protected:
    std::string piece = importPiece();

    std::set<std::string> queuedIDs() const {
        std::set<std::string> ids;
        for (const auto& [id, save] : coordinator->pendingImportSaves())
            ids.insert(id);
        return ids;
    }
    std::set<std::string> fileIDs() const {
        std::set<std::string> ids;
        for (const auto& [id, save] : Queue::decode(contentsOf(queueFile())))
            ids.insert(id);
        return ids;
    }
};

TEST_F(RetryQueue, AResultWaitsInItsFileUntilTheLibraryIsReadyThenIsSavedOnceAcrossRestarts) {
    queue(piece, "A-assessment");
    EXPECT_EQ(queuedIDs(), std::set<std::string>{"A-assessment"});
    EXPECT_EQ(fileIDs(), std::set<std::string>{"A-assessment"});
    EXPECT_EQ(savedResults(piece), 0u);

    // The process ends before the library was ready: the next one finds the result.
    restart();
    EXPECT_EQ(queuedIDs(), std::set<std::string>{"A-assessment"});
    int revisions = 0;
    QObject::connect(coordinator.get(), &PracticeSessionController::importResultRevisionChanged,
                     [&] { ++revisions; });
    coordinator->markLibraryReady();
    EXPECT_EQ(savedResults(piece), 1u);
    EXPECT_TRUE(coordinator->pendingImportSaves().empty());
    EXPECT_FALSE(fs::exists(queueFile()));
    EXPECT_EQ(coordinator->importResultRevision(), 1);
    EXPECT_EQ(revisions, 1);
    EXPECT_FALSE(coordinator->pendingImportQueueIssue());

    // The library took it, but a quit came before the file shrank: the next flush leaves the
    // library holding it once.
    writeFile(queueFile(), Queue::encode({{"A-assessment", save(piece, "A-assessment")}}));
    restart();
    coordinator->markLibraryReady();
    EXPECT_EQ(savedResults(piece), 1u);
    EXPECT_FALSE(fs::exists(queueFile()));
}

TEST_F(RetryQueue, TheFileIsCompactUnindentedJSONWithDatesSince2001) {
    queue(piece, "A-assessment");
    const std::string bytes = contentsOf(queueFile());
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    EXPECT_NE(bytes.find("{\"A-assessment\":{\"fileID\":\"" + piece +
                         "\",\"result\":{\"id\":\"A-assessment\","
                         "\"recordedAt\":700000500,"),
              std::string::npos)
        << bytes;
    EXPECT_EQ(Queue::decode(bytes).at("A-assessment"), save(piece, "A-assessment"));
}

TEST_F(RetryQueue, AQueueFileOfAnEmptyObjectIsDeletedAtStart) {
    writeFile(queueFile(), "{}");
    restart();
    EXPECT_TRUE(coordinator->pendingImportSaves().empty());
    EXPECT_FALSE(fs::exists(queueFile()));
    EXPECT_FALSE(coordinator->importQueueIssueKind());
}

TEST_F(RetryQueue, AnUnreadableFileIsKeptAndStopsWritingAndFlushingForTheProcess) {
    for (const std::string bytes : {"{not json", "[]", "{\"X\":{\"fileID\":\"f\"}}"}) {
        SCOPED_TRACE(bytes);
        writeFile(queueFile(), bytes);
        restart();
        EXPECT_EQ(coordinator->importQueueIssueKind(), ImportQueueIssue::unreadable);
        EXPECT_EQ(coordinator->pendingImportQueueIssue(), Queue::unreadableMessage);

        coordinator->markLibraryReady();
        queue(piece, "B-assessment"); // kept in memory only
        EXPECT_EQ(queuedIDs(), std::set<std::string>{"B-assessment"});
        coordinator->flushPendingImportSaves();
        EXPECT_EQ(savedResults(piece), 0u);
        EXPECT_EQ(contentsOf(queueFile()), bytes);
        EXPECT_FALSE(coordinator->beginLibraryOperation("Preparing complete backup…"));
    }
}

TEST_F(RetryQueue, ARefusedResultStaysQueuedWhileTheOthersAreSaved) {
    const std::string missing(64, 'f'); // no such piece in the library
    queue(piece, "A-assessment");
    queue(missing, "B-assessment");
    coordinator->markLibraryReady();

    EXPECT_EQ(savedResults(piece), 1u);
    EXPECT_EQ(queuedIDs(), std::set<std::string>{"B-assessment"});
    EXPECT_EQ(fileIDs(), std::set<std::string>{"B-assessment"});
    EXPECT_EQ(coordinator->importResultRevision(), 1);
    EXPECT_EQ(coordinator->importQueueIssueKind(), ImportQueueIssue::resultWrite);
    const std::string message = coordinator->pendingImportQueueIssue().value_or("");
    EXPECT_TRUE(message.starts_with(Queue::resultWritePrefix)) << message;
    EXPECT_GT(message.size(), std::string(Queue::resultWritePrefix).size());

    // Still refused on retry; once the result is dropped from the queue by a success the
    // problem clears.
    coordinator->flushPendingImportSaves();
    EXPECT_EQ(coordinator->importQueueIssueKind(), ImportQueueIssue::resultWrite);
    const std::string other = importPiece(1);
    writeFile(queueFile(), Queue::encode({{"C-assessment", save(other, "C-assessment")}}));
    restart();
    coordinator->markLibraryReady();
    EXPECT_FALSE(coordinator->importQueueIssueKind());
    EXPECT_EQ(savedResults(other), 1u);
}

// The library's rules refuse such a result at every retry: kept, it would hold every backup,
// restore, removal and new lesson run back for good.
TEST_F(RetryQueue, AResultTheLibraryRefusesByItsRulesIsLetGoAndSaidSo) {
    for (const auto& [name, change] :
         std::vector<std::pair<const char*, std::function<void(ImportedPracticeResult&)>>>{
             {"no targets", [](ImportedPracticeResult& r) { r.targetNotes = 0; }},
             {"from bar 5 to the end",
              [](ImportedPracticeResult& r) {
                  r.startBar = 5;
                  r.endBar.reset();
              }},
             {"a timed take in learn mode", [](ImportedPracticeResult& r) {
                  r.mode = AssessmentMode::learn;
                  r.timed = true;
              }}}) {
        SCOPED_TRACE(name);
        coordinator.reset();
        fs::remove_all(supportRoot);
        restart();
        const std::string file = importPiece();
        PendingImportedPracticeSave refused = save(file, "B-assessment");
        change(refused.result);
        queue(file, "A-assessment");
        coordinator->queuePendingImportSave("B-assessment", refused);
        queue(file, "C-assessment");
        coordinator->markLibraryReady();
        EXPECT_EQ(savedResults(file), 2u);
        EXPECT_TRUE(coordinator->pendingImportSaves().empty());
        EXPECT_FALSE(fs::exists(queueFile()));
        EXPECT_EQ(coordinator->importQueueIssueKind(), ImportQueueIssue::resultDropped);
        EXPECT_TRUE(
            coordinator->pendingImportQueueIssue().value_or("").starts_with(Queue::resultDroppedPrefix));
        // Nothing is held back any more.
        EXPECT_TRUE(coordinator->beginLibraryOperation("Preparing complete backup…"));
        coordinator->endLibraryOperation();
        // And it is gone for good: the next start finds nothing to retry.
        restart();
        EXPECT_TRUE(coordinator->pendingImportSaves().empty());
        EXPECT_FALSE(coordinator->importQueueIssueKind());
    }
}

// The learner's retry is the way out of a queue file the program cannot read or delete.
TEST_F(RetryQueue, TheRetrySetsAnUnreadableFileAsideAndDeletesAnEmptiedOneAgain) {
    writeFile(queueFile(), "{not json");
    restart();
    coordinator->markLibraryReady();
    queue(piece, "B-assessment");
    coordinator->retryPendingImportSaves();
    EXPECT_FALSE(coordinator->importQueueIssueKind());
    EXPECT_EQ(savedResults(piece), 1u);
    EXPECT_FALSE(fs::exists(queueFile()));
    // The unreadable bytes are kept beside it, under a name of their own.
    std::vector<std::string> aside;
    for (const std::string& name : Files::names(queueFile().parent_path()))
        if (name.starts_with("pending-import-results-unreadable-"))
            aside.push_back(name);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(contentsOf(queueFile().parent_path() / aside.front()), "{not json");
    EXPECT_TRUE(coordinator->beginLibraryOperation("Preparing complete backup…"));
    coordinator->endLibraryOperation();

    // A file the emptied queue could not delete: once the learner has dealt with it, the retry
    // clears the problem without waiting for another result.
    fs::create_directories(queueFile());
    queue(piece, "C-assessment");
    EXPECT_TRUE(coordinator->pendingImportQueueIssue().value_or("").starts_with(Queue::clearFailedPrefix));
    coordinator->retryPendingImportSaves();
    EXPECT_EQ(coordinator->importQueueIssueKind(), ImportQueueIssue::queueWrite);
    fs::remove(queueFile());
    coordinator->retryPendingImportSaves();
    EXPECT_FALSE(coordinator->importQueueIssueKind());
    EXPECT_TRUE(coordinator->beginLibraryOperation("Preparing complete backup…"));
}

TEST_F(RetryQueue, NothingIsFlushedBeforeTheLibraryIsReadyOrDuringALibraryOperation) {
    queue(piece, "A-assessment");
    coordinator->flushPendingImportSaves();
    EXPECT_EQ(savedResults(piece), 0u);

    coordinator->markLibraryReady(); // saves A
    ASSERT_TRUE(coordinator->beginLibraryOperation("Preparing complete backup…"));
    queue(piece, "B-assessment");
    coordinator->flushPendingImportSaves();
    EXPECT_EQ(savedResults(piece), 1u);
    EXPECT_EQ(fileIDs(), std::set<std::string>{"B-assessment"});
    coordinator->endLibraryOperation();
    coordinator->flushPendingImportSaves();
    EXPECT_EQ(savedResults(piece), 2u);
}

TEST_F(RetryQueue, FileWriteAndDeleteFailuresAreShownAndRetriedByTheNextChange) {
    // A folder where the file belongs: the queue cannot be written or deleted.
    fs::create_directories(queueFile());
    queue(piece, "A-assessment");
    EXPECT_EQ(coordinator->importQueueIssueKind(), ImportQueueIssue::queueWrite);
    EXPECT_EQ(coordinator->pendingImportQueueIssue(), Queue::queueWriteMessage);

    // The result still reaches the library; the emptied queue cannot clear its file.
    coordinator->markLibraryReady();
    EXPECT_EQ(savedResults(piece), 1u);
    EXPECT_EQ(coordinator->importQueueIssueKind(), ImportQueueIssue::queueWrite);
    const std::string message = coordinator->pendingImportQueueIssue().value_or("");
    EXPECT_TRUE(message.starts_with(Queue::clearFailedPrefix)) << message;
    EXPECT_TRUE(fs::is_directory(queueFile())); // never removed as if it were the queue

    // The next change of the queue tries again.
    fs::remove(queueFile());
    queue(piece, "B-assessment");
    EXPECT_FALSE(coordinator->importQueueIssueKind());
    EXPECT_FALSE(fs::exists(queueFile()));
    EXPECT_EQ(savedResults(piece), 2u);

    // A deletion that the system refuses.
    coordinator->reportLibraryProblem("Not ready.");
    queue(piece, "C-assessment");
    {
        Files::FaultHookScope refuse([&](FileOperation operation, const fs::path& path) {
            return operation == FileOperation::remove && path == queueFile() ? EIO : 0;
        });
        coordinator->markLibraryReady();
    }
    EXPECT_TRUE(coordinator->pendingImportQueueIssue().value_or("").starts_with(Queue::clearFailedPrefix));
}

// A result in neither the library nor the file is all a quit would lose: it is counted until
// one of them has it, and the full disk that kept it out is named with the folder.
TEST_F(RetryQueue, AResultTheFileAndTheLibraryCouldNotTakeIsHeldInMemoryUntilOneHasIt) {
    const std::string full =
        "The disk holding \u201c" + supportRoot.string() + "\u201d is full: free some space on it.";
    const auto diskFull = [this](FileOperation operation, const fs::path& path) {
        return operation == FileOperation::write && path.string().starts_with(supportRoot.string()) ? ENOSPC
                                                                                                    : 0;
    };
    coordinator->markLibraryReady();
    {
        const Files::FaultHookScope fullDisk(diskFull);
        queue(piece, "A-assessment");
        EXPECT_EQ(coordinator->importQueueIssueKind(), ImportQueueIssue::resultWrite);
        EXPECT_EQ(coordinator->pendingImportQueueIssue(), Queue::resultWritePrefix + full);
        const auto unsaved = coordinator->importResultsHeldOnlyInMemory();
        ASSERT_TRUE(unsaved.has_value());
        EXPECT_EQ(unsaved->count, 1u);
        EXPECT_EQ(unsaved->problem, coordinator->pendingImportQueueIssue());
        EXPECT_FALSE(fs::exists(queueFile()));

        // Before the library is tried, the file's own failure says where the disk is full.
        coordinator->reportLibraryProblem("Not ready.");
        queue(piece, "B-assessment");
        EXPECT_EQ(coordinator->pendingImportQueueIssue(), std::string(Queue::queueWriteMessage) + " " + full);
        EXPECT_EQ(coordinator->importResultsHeldOnlyInMemory()->count, 2u);
    }
    // Space again: the library takes both.
    coordinator->markLibraryReady();
    EXPECT_EQ(savedResults(piece), 2u);
    EXPECT_EQ(coordinator->importResultsHeldOnlyInMemory(), std::nullopt);
    EXPECT_FALSE(fs::exists(queueFile()));

    // A result for a piece the library lacks, on a full disk; with space again, the learner's
    // retry writes it to the file, which keeps it through a quit, though the library still fails.
    const std::string missing(64, 'f');
    {
        const Files::FaultHookScope fullDisk(diskFull);
        queue(missing, "C-assessment");
    }
    EXPECT_EQ(coordinator->importResultsHeldOnlyInMemory()->count, 1u);
    coordinator->retryPendingImportSaves();
    EXPECT_EQ(fileIDs(), std::set<std::string>{"C-assessment"});
    EXPECT_EQ(coordinator->importQueueIssueKind(), ImportQueueIssue::resultWrite);
    EXPECT_EQ(coordinator->importResultsHeldOnlyInMemory(), std::nullopt);

    // Results queued while the file is unreadable are in memory alone.
    writeFile(queueFile(), "{not json");
    restart();
    coordinator->markLibraryReady();
    queue(piece, "D-assessment");
    EXPECT_EQ(coordinator->importResultsHeldOnlyInMemory()->count, 1u);
}

} // namespace
} // namespace tonemoor
