#include "app/practice/coordinator/ImportedResultRetryQueue.h"
#include "app/practice/coordinator/tests/CoordinatorFixture.h"

#include "core/base/Files.h"

#include <gtest/gtest.h>

#include <cerrno>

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
        EXPECT_EQ(coordinator->pendingImportQueueIssue(),
                  "A saved imported-result retry queue could not be read. It has been kept on disk.");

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

TEST_F(RetryQueue, OneRefusedResultOfAPieceHoldsBackOnlyItself) {
    PendingImportedPracticeSave refused = save(piece, "B-assessment");
    refused.result.targetNotes = 0; // a take the library will not record
    queue(piece, "A-assessment");
    coordinator->queuePendingImportSave("B-assessment", refused);
    queue(piece, "C-assessment");
    coordinator->markLibraryReady();
    EXPECT_EQ(savedResults(piece), 2u);
    EXPECT_EQ(queuedIDs(), std::set<std::string>{"B-assessment"});
    EXPECT_EQ(fileIDs(), std::set<std::string>{"B-assessment"});
    EXPECT_EQ(coordinator->importResultRevision(), 2);
    EXPECT_EQ(coordinator->importQueueIssueKind(), ImportQueueIssue::resultWrite);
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

} // namespace
} // namespace tonemoor
