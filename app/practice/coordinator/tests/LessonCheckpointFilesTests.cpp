/*
 * Exercises how lesson checkpoints are stored under a root folder: direct writes, reads, archiving
 * and removal, then queued changes, then the scan that reports whether a checkpoint still holds
 * unsaved work. Queued changes run on a thread belonging to the files object, and their answers
 * reach the asking thread only when its Qt events are processed, so tests choose between waiting
 * for the disk and waiting for the answer. Fault hooks see file operations as they happen and
 * return 0 to let one through or an errno value to make it fail; some hooks only record, or hold
 * the writing thread at a chosen point.
 */
#include "app/practice/coordinator/LessonCheckpointFiles.h"
#include "app/practice/coordinator/tests/LessonCoordinatorFixture.h"
#include "app/testing/EventLoop.h"
#include "core/base/tests/TemporaryFolder.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <thread>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace tonemoor::testing;

// The name is pinned to a literal because a checkpoint is found again only by computing its name
// from its key. With a different digest, files already on disk would no longer be found under
// their keys.
TEST(LessonCheckpointFiles, NamesEachFileByTheDigestOfItsKey) {
    EXPECT_EQ(LessonCheckpointFiles::fileName("a.b:intro@1.0.0"),
              "71ed3abe482b607d0a618528f54151fb11af1caaa4297f495f43b6abe56ae957.json");
    const LessonCheckpointFiles files("/support");
    EXPECT_EQ(files.location("a.b:intro@1.0.0"),
              fs::path("/support/SessionCheckpoints/"
                       "71ed3abe482b607d0a618528f54151fb11af1caaa4297f495f43b6abe56ae957.json"));
}

TEST(LessonCheckpointFiles, WritesReadsArchivesAndRemoves) {
    TemporaryFolder root;
    LessonCheckpointFiles files(root.path());
    const fs::path file = files.location(fixtureKey);
    // A file that isn't there is an ordinary outcome of reading, not an exception, and it is kept
    // apart from one that is there but can't be read.
    EXPECT_EQ(LessonCheckpointFiles::read(file).outcome, LessonCheckpointFiles::ReadOutcome::missing);
    EXPECT_FALSE(LessonCheckpointFiles::modificationDate(file));

    files.write(file, "first"); // the folder is made on the way
    files.write(file, "second");
    const auto contents = LessonCheckpointFiles::read(file);
    EXPECT_EQ(contents.outcome, LessonCheckpointFiles::ReadOutcome::read);
    EXPECT_EQ(contents.bytes, "second");
    EXPECT_TRUE(LessonCheckpointFiles::modificationDate(file));
    // Exactly one name after two writes shows that the second replaced the first and left no
    // temporary file beside it.
    EXPECT_EQ(Files::names(files.folder()), std::vector<std::string>{file.filename().string()});

    // Archiving moves the file out of the scanned folder into a sibling folder. The digest stays
    // at the front of the new name, so an archive can still be matched to its key.
    const fs::path archived = files.archive(file);
    EXPECT_EQ(archived.parent_path(), root / "ArchivedCheckpoints");
    EXPECT_TRUE(archived.filename().string().starts_with(file.stem().string() + "-"));
    EXPECT_EQ(archived.extension(), ".json");
    EXPECT_EQ(fileText(archived), "second");
    EXPECT_FALSE(fs::exists(file));
    // The first archive call moved the file away, so a second has nothing to move and throws.
    // Removing a missing file, by contrast, is silent.
    EXPECT_THROW(files.archive(file), FileError);

    files.write(file, "third");
    files.remove(file);
    EXPECT_FALSE(fs::exists(file));
    files.remove(file); // nothing there: nothing happens
}

TEST(LessonCheckpointFiles, AFailedWriteKeepsThePreviousFile) {
    TemporaryFolder root;
    LessonCheckpointFiles files(root.path());
    const fs::path file = files.location(fixtureKey);
    files.write(file, "kept");
    {
        // The hook ignores the path, so any write inside this block fails. The block ends before
        // the checks below, which need working file access.
        Files::FaultHookScope fault([](FileOperation operation, const fs::path&) {
            return operation == FileOperation::write ? EIO : 0;
        });
        EXPECT_THROW(files.write(file, "lost"), FileError);
    }
    EXPECT_EQ(LessonCheckpointFiles::read(file).bytes, "kept");
    EXPECT_EQ(Files::names(files.folder()).size(), 1u);

    // A folder where the file belongs is neither read, replaced nor removed.
    const fs::path blocked = files.location("a.b:other@1.0.0");
    // The inner folder gives the last check something to find: had the write or the removal
    // cleared the blocked path, it would be gone too.
    fs::create_directories(blocked / "inner");
    EXPECT_EQ(LessonCheckpointFiles::read(blocked).outcome, LessonCheckpointFiles::ReadOutcome::unreadable);
    EXPECT_THROW(files.write(blocked, "x"), FileError);
    files.remove(blocked);
    EXPECT_TRUE(fs::is_directory(blocked / "inner"));
}

TEST(LessonCheckpointFiles, QueuedChangesLandInOrderOffTheAskingThreadAndAllBeforeTheFilesGo) {
    TemporaryFolder root;
    const fs::path file = LessonCheckpointFiles(root.path()).location(fixtureKey);
    const fs::path gone = LessonCheckpointFiles(root.path()).location("a.b:other@1.0.0");
    std::mutex mutex;
    std::set<std::thread::id> writers;
    // Watches renames because a write puts its file in place by renaming. The hook runs on
    // whichever thread does the operation, hence the lock around the set, and it returns 0 so
    // nothing is disturbed.
    Files::FaultHookScope watch([&](FileOperation operation, const fs::path& path) {
        if (operation == FileOperation::rename && path.parent_path() == root / "SessionCheckpoints") {
            const std::lock_guard lock(mutex);
            writers.insert(std::this_thread::get_id());
        }
        return 0;
    });
    std::vector<std::string> answers;
    {
        LessonCheckpointFiles files(root.path());
        // Thirty writes to one path, 0 to 29: only if they land in the order asked does the file
        // end as 29. Passing nullopt means the writer doesn't say whether the document holds
        // unsaved work.
        for (int i = 0; i < 30; ++i)
            files.writeLater(file, std::to_string(i), std::nullopt,
                             [&answers, i](std::exception_ptr failure) {
                                 answers.push_back(failure ? "failed" : std::to_string(i));
                             });
        // An empty callback is allowed. The write and removal of this path must also keep their
        // order, or the file would still exist at the end.
        files.writeLater(gone, "soon removed", std::nullopt, {});
        files.removeLater(gone);
        files.whenWritten([&answers] { answers.push_back("all written"); });
        // Ended before any answer came back, as at a quit right after a press.
    }
    // Read straight after the block without any wait, so the destructor must have finished the
    // queued changes before returning.
    EXPECT_EQ(fileText(file), "29");
    EXPECT_FALSE(fs::exists(gone));
    EXPECT_EQ(writers.size(), 1u);
    EXPECT_FALSE(writers.contains(std::this_thread::get_id()));
    // Delivers whatever is still posted to this thread. The answers list must stay empty, since
    // callbacks may refer to things that ended along with the files object.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(answers.empty()) << "the answers went with the files";

    // Answered on the asking thread, in order, with what waits for them last; a scan sees the
    // queued document without waiting for an answer.
    auto pending = fixtureCheckpoint();
    pending.pendingEvidence = {fixtureEvidence(pending.activeRunID)};
    LessonCheckpointFiles files(root.path());
    files.writeLater(file, "30", std::nullopt, [&answers](std::exception_ptr) { answers.push_back("30"); });
    files.writeLater(file, pending.encoded(), true, [&answers](std::exception_ptr failure) {
        EXPECT_FALSE(failure);
        answers.push_back("pending");
    });
    files.whenWritten([&answers] { answers.push_back("all written"); });
    // No events have been processed since the writes were queued, so the scan can't be relying on
    // their answers.
    EXPECT_TRUE(files.hasCheckpointWithUnsavedWork());
    runEventsUntil([&] { return answers.size() == 3; });
    EXPECT_EQ(answers, (std::vector<std::string>{"30", "pending", "all written"}));
}

TEST(LessonCheckpointFiles, AQueuedWriteThatFailsKeepsThePreviousFileAndIsAnsweredBeforeWhatWaits) {
    TemporaryFolder root;
    LessonCheckpointFiles files(root.path());
    const fs::path file = files.location(fixtureKey);
    files.write(file, "kept");
    std::vector<std::string> answers;
    {
        // Fails the sync rather than the write, so the temporary file has already been made and
        // the failure has to clean it up, as the last check confirms.
        Files::FaultHookScope fault([](FileOperation operation, const fs::path&) {
            return operation == FileOperation::sync ? EIO : 0;
        });
        files.writeLater(file, "lost", true, [&answers](std::exception_ptr failure) {
            try {
                // Rethrowing is the way to see the type inside an exception_ptr. Anything other
                // than a FileError would escape this callback instead of being recorded as failed.
                if (failure)
                    std::rethrow_exception(failure);
                answers.push_back("written");
            } catch (const FileError&) {
                answers.push_back("failed");
            }
        });
        // Keeps the fault in force until the files' thread has tried the write; without it the
        // block could end first and the write succeed. It doesn't deliver the answer, which waits
        // for the event loop below.
        files.waitForWrites();
    }
    EXPECT_EQ(fileText(file), "kept");
    files.whenWritten([&answers] { answers.push_back("all written"); });
    runEventsUntil([&] { return answers.size() == 2; });
    EXPECT_EQ(answers, (std::vector<std::string>{"failed", "all written"}));
    EXPECT_EQ(Files::names(files.folder()), std::vector<std::string>{file.filename().string()})
        << "no temporary file is left behind";
}

TEST(LessonCheckpointFiles, OnlyTheDocumentTheLastWriteLeftIsTakenAsSaved) {
    TemporaryFolder root;
    LessonCheckpointFiles files(root.path());
    const fs::path file = files.location(fixtureKey);
    auto pending = fixtureCheckpoint();
    pending.pendingEvidence = {fixtureEvidence(pending.activeRunID)};
    files.write(file, pending.encoded(), true);
    // A direct write has no answer to wait for, so its document can be marked at once. Marking
    // turns the scan's result for this file from true to false.
    EXPECT_TRUE(files.markSaved(file)) << "the document just written";
    EXPECT_FALSE(files.hasCheckpointWithUnsavedWork());

    // The next write fails, leaving the earlier document, which a scan then finds again: it is
    // not the one the lesson last asked for, so it is not the lesson's to settle.
    bool answered = false;
    {
        // Only the rename onto this one file fails, so the earlier document stays in place and
        // other file operations go on as usual.
        Files::FaultHookScope fault([&](FileOperation operation, const fs::path& path) {
            return operation == FileOperation::rename && path == file ? EIO : 0;
        });
        files.writeLater(file, pending.encoded(), true, [&answered](std::exception_ptr) { answered = true; });
        files.waitForWrites();
    }
    runEventsUntil([&] { return answered; });
    EXPECT_TRUE(files.hasCheckpointWithUnsavedWork());
    EXPECT_FALSE(files.markSaved(file));
    EXPECT_TRUE(files.hasCheckpointWithUnsavedWork());

    // An earlier write answered after a later one was asked for: the file is the later one's,
    // unknown until that one is answered, even once it is on disk.
    files.writeLater(file, pending.encoded(), true, {});
    files.waitForWrites(); // on disk, its answer still to come
    // Two signals fix the order of the threads: held says the files' thread has reached the rename
    // of the second write, and letGo lets it carry on.
    std::promise<void> held;
    std::promise<void> letGo;
    const std::shared_future<void> goes = letGo.get_future().share();
    const std::thread::id asking = std::this_thread::get_id();
    std::once_flag first;
    {
        // The thread check keeps the asking thread from blocking itself. The once flag matters
        // because setting a promise twice throws, so only the first matching rename is held.
        Files::FaultHookScope hold([&](FileOperation operation, const fs::path& path) {
            if (operation == FileOperation::rename && path == file && std::this_thread::get_id() != asking)
                std::call_once(first, [&] {
                    held.set_value();
                    goes.wait();
                });
            return 0;
        });
        files.writeLater(file, pending.encoded(), true, {});
        // Once this returns, the second write is parked before its rename and can't have been
        // answered, so the events processed next can carry only the first write's answer.
        held.get_future().wait();
        QCoreApplication::sendPostedEvents(); // the earlier write's answer alone
        letGo.set_value();
        files.waitForWrites();
    }
    // The second write is on disk by now, but its answer hasn't been delivered, and that alone
    // makes the mark be refused. Processing events on the next line is what changes the result.
    EXPECT_FALSE(files.markSaved(file));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(files.markSaved(file)) << "once the last write is answered";
    EXPECT_FALSE(files.hasCheckpointWithUnsavedWork());
}

TEST(LessonCheckpointFiles, WaitingForTheWritesWaitsForTheScansCacheTooSoTheFolderCanGo) {
    TemporaryFolder root;
    LessonCheckpointFiles files(root.path());
    files.write(files.location(fixtureKey), fixtureCheckpoint().encoded(), false);
    // The cache's write is held on the files' thread until another thread lets it go.
    std::promise<void> entered;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::once_flag first;
    const std::thread::id asking = std::this_thread::get_id();
    Files::FaultHookScope hold([&](FileOperation operation, const fs::path& path) {
        // Matching by prefix accepts the index's own name as well as a longer name that begins
        // with it.
        if (std::this_thread::get_id() != asking && operation == FileOperation::rename &&
            path.filename().string().starts_with(LessonCheckpointFiles::scanIndexName)) {
            std::call_once(first, [&] { entered.set_value(); });
            released.wait();
        }
        return 0;
    });
    // Written past the files object, so the scan has no answer for it and must decode it, which
    // gives the cache something new to store.
    writeFile(files.folder() / "other.json", fixtureCheckpoint().encoded());
    // The cache's write is held until later in this test, so the scan must return without waiting
    // for it; otherwise the test would hang here.
    EXPECT_FALSE(files.hasCheckpointWithUnsavedWork());
    entered.get_future().wait();
    // Another thread has to do the release, because this one is about to block in waitForWrites,
    // which can't return while the cache's write is held.
    std::thread letGo([&release] { release.set_value(); });
    files.waitForWrites();
    EXPECT_TRUE(fs::exists(files.folder() / LessonCheckpointFiles::scanIndexName))
        << "the cache is in place once the writes are waited for";
    EXPECT_EQ(fs::remove_all(files.folder()) > 0, true) << "and nothing is written into the folder after";
    letGo.join();
}

TEST(LessonCheckpointFiles, ScanFindsUnreadableAndUnsavedCheckpointsOnly) {
    const auto settled = fixtureCheckpoint();
    auto pending = settled;
    pending.pendingEvidence = {fixtureEvidence(settled.activeRunID)};
    auto unmaterialised = settled;
    unmaterialised.materializedOutcomeCount = 0;

    struct Case {
        std::string name;
        std::map<std::string, std::string> files; // name in the folder → bytes
        bool unsaved;
    };
    // Whatever can't be decoded counts as unsaved, so doubt is reported rather than hidden. Only
    // names ending in lowercase .json are considered: .a.json is scanned, while a.JSON, notes.txt
    // and .a.json.tmp-1234, whose extension is .tmp-1234, are passed over.
    const std::vector<Case> cases = {
        {"settled", {{"a.json", settled.encoded()}}, false},
        {"pending evidence", {{"a.json", settled.encoded()}, {"b.json", pending.encoded()}}, true},
        {"unmaterialised outcome", {{"b.json", unmaterialised.encoded()}}, true},
        {"zero bytes", {{"a.json", ""}}, true},
        {"hidden but json", {{".a.json", "not json"}}, true},
        {"another extension", {{"a.json", settled.encoded()}, {"notes.txt", "x"}, {"a.JSON", "x"}}, false},
        {"a writer's temporary file", {{".a.json.tmp-1234", "half"}}, false},
    };
    for (const auto& c : cases) {
        TemporaryFolder root;
        LessonCheckpointFiles files(root.path());
        for (const auto& [name, bytes] : c.files)
            writeFile(files.folder() / name, bytes);
        EXPECT_EQ(files.hasCheckpointWithUnsavedWork(), c.unsaved) << c.name;
    }

    TemporaryFolder root;
    LessonCheckpointFiles files(root.path());
    // A folder that doesn't exist means no checkpoints and gives false, whereas a path that exists
    // but can't be listed, as at the end of this test, gives true.
    EXPECT_FALSE(files.hasCheckpointWithUnsavedWork()) << "no folder";
    fs::create_directories(files.folder() / "dir.json");
    EXPECT_TRUE(files.hasCheckpointWithUnsavedWork()) << "a folder that cannot be read as a file";

    TemporaryFolder other;
    writeFile(other / "SessionCheckpoints", "a file where the folder belongs");
    EXPECT_TRUE(LessonCheckpointFiles(other.path()).hasCheckpointWithUnsavedWork()) << "unlistable";
}

TEST(LessonCheckpointFiles, ScanSeesEveryChangeToAFileItHasAnsweredFor) {
    const auto settled = fixtureCheckpoint();
    auto pending = settled;
    pending.pendingEvidence = {fixtureEvidence(settled.activeRunID)};
    TemporaryFolder root;
    LessonCheckpointFiles files(root.path());
    const fs::path file = files.location(fixtureKey);

    files.write(file, settled.encoded());
    EXPECT_FALSE(files.hasCheckpointWithUnsavedWork());
    // Neither this write nor the one after it adjusts the file's time: changes made through the
    // files object must be noticed without that help.
    files.write(file, pending.encoded());
    EXPECT_TRUE(files.hasCheckpointWithUnsavedWork());
    files.write(file, settled.encoded());
    EXPECT_FALSE(files.hasCheckpointWithUnsavedWork());

    // A writer's own word about its document is taken for it.
    files.write(file, pending.encoded(), true);
    EXPECT_TRUE(files.hasCheckpointWithUnsavedWork());
    files.write(file, settled.encoded(), false);
    EXPECT_FALSE(files.hasCheckpointWithUnsavedWork());

    // Changed behind its back, by another writer, in place and at the same size. The scan
    // trusts the file's times, so the change lands a clock tick later, as any real one would.
    std::string damaged = settled.encoded();
    // Replacing one byte breaks the document but keeps its length, so size can't give the change
    // away and only the time set below can.
    damaged[0] = '[';
    const auto before = fs::last_write_time(file);
    writeFile(file, damaged);
    fs::last_write_time(file, before + std::chrono::seconds(1));
    EXPECT_TRUE(files.hasCheckpointWithUnsavedWork());
    fs::remove(file);
    EXPECT_FALSE(files.hasCheckpointWithUnsavedWork());
}

TEST(LessonCheckpointFiles, TheFirstScanOfAProcessDecodesOnlyFilesChangedSinceTheLastOne) {
    const auto settled = fixtureCheckpoint();
    auto pending = settled;
    pending.pendingEvidence = {fixtureEvidence(settled.activeRunID)};
    TemporaryFolder root;
    {
        LessonCheckpointFiles earlier(root.path());
        for (int i = 0; i < 5; ++i)
            earlier.write(earlier.location("a.b:l" + std::to_string(i) + "@1.0.0"), settled.encoded());
        EXPECT_FALSE(earlier.hasCheckpointWithUnsavedWork());
    }
    // Which checkpoints a scan opens, watched through the file layer.
    const auto openedByScan = [&](bool expected) {
        std::set<std::string> opened;
        Files::FaultHookScope watch([&](FileOperation operation, const fs::path& path) {
            if (operation == FileOperation::open && path.extension() == ".json")
                opened.insert(path.filename().string());
            return 0;
        });
        EXPECT_EQ(LessonCheckpointFiles(root.path()).hasCheckpointWithUnsavedWork(), expected);
        return opened;
    };
    // The five settled checkpoints are answered from the index without one being opened.
    EXPECT_TRUE(openedByScan(false).empty());

    // Changed behind its back: only that file is read again, and its new answer counts.
    const fs::path changed = LessonCheckpointFiles(root.path()).location("a.b:l3@1.0.0");
    const auto before = fs::last_write_time(changed);
    writeFile(changed, pending.encoded());
    fs::last_write_time(changed, before + std::chrono::seconds(1));
    // Only l3 is opened; the other four keep their stored answers. The next scan opens nothing and
    // still returns true, so a stored answer of unsaved work is reused as well.
    EXPECT_EQ(openedByScan(true), std::set<std::string>{changed.filename().string()});
    EXPECT_TRUE(openedByScan(true).empty());

    // A damaged index only costs reading the files again.
    writeFile(root / "SessionCheckpoints" / LessonCheckpointFiles::scanIndexName, "garbage");
    EXPECT_FALSE(openedByScan(true).empty());
    writeFile(changed, settled.encoded());
    // Two seconds past the original time rather than one, so it differs from the time the scans
    // last saw on this file.
    fs::last_write_time(changed, before + std::chrono::seconds(2));
    EXPECT_FALSE(openedByScan(false).empty());
    // The scan before this one had files to read and stored their answers again, so the index
    // works once more after the damage.
    EXPECT_TRUE(openedByScan(false).empty());
}

} // namespace
} // namespace tonemoor
