/*
 * Runs the library and backup operations from the learner's choice to the files on disk. A fake
 * set of panels answers for the learner, and the test host records activations, gate labels,
 * releases and refreshes, while packs, store and backups are real files. The usual path is to
 * start an operation, answer its panel, let the event loop finish the tasks, and then check the
 * root state, the host's records and the folders. Progress backups are handed over by the panel as
 * bytes, whereas complete backups are read by the operation from the chosen path. Checks placed
 * before the event loop runs are deliberate: they pin down what happens within the call itself.
 */
#include "LibraryTestHost.h"

#include "app/library/LearningBackupAssembly.h"
#include "app/library/LibraryOperations.h"
#include "app/library/LibraryTexts.h"
#include "app/library/ProgressBackupDocument.h"
#include "app/testing/CourseFixtures.h"
#include "app/testing/EventLoop.h"
#include "app/ui/toolkit/FakeFilePanels.h"
#include "app/ui/toolkit/FileManager.h"
#include "app/ui/toolkit/LibraryEvents.h"
#include "core/backup/FullLearningBackup.h"
#include "core/base/ContentHash.h"
#include "core/base/Files.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using library_fixture::TestHost;

// Without the environment variable the pack is looked for below the current directory, so the
// tests then have to be started from the source folder.
fs::path shippedPack() {
    const char* source = std::getenv("TONEMOOR_SOURCE_DIR");
    return fs::path(source ? source : ".") / "app" / "resources" / "Packs" / "World01";
}

// Binary mode keeps the bytes as they are, which the digests and the backup texts depend on. A
// file that cannot be opened gives an empty string.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the folders it needs and replaces an existing file, so a test can call it again to
// change the contents.
void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Every file below the folder, by path, with the digest of its contents.
std::map<std::string, std::string> digests(const fs::path& folder) {
    std::map<std::string, std::string> result;
    // A missing folder counts as one without files; the iterator below would throw for it.
    if (!fs::exists(folder))
        return result;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) {
            const std::string bytes = readText(entry.path());
            // Paths are relative to the folder, so the result can be compared with one taken
            // before the folder was deleted and restored.
            result[fs::relative(entry.path(), folder).string()] = ContentHash::sha256Hex(bytes);
        }
    return result;
}

// Each test gets a fresh fixture, and with it a host of its own, so installed packs and stored
// records do not carry over.
class LibraryOperationsTest : public ::testing::Test {
protected:
    // The default locale is fixed so that formatted text does not depend on the machine running
    // the tests.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); }

    fs::path source(const std::string& name) const {
        // Only forms the path. These are files on the learner's side of the panels, as opposed to
        // the library's own data below host.root().
        return fs::path(host.folder.path().toStdString()) / name;
    }

    // The shipped pack copied out, at a version of the test's choosing.
    fs::path packFolder(const std::string& version) const {
        // The folder is named after the version, so packs of different versions can lie side by
        // side.
        const fs::path folder = source("pack-" + version);
        fs::create_directories(folder);
        std::string json = readText(shippedPack() / "pack.json");
        // The versions whose progress the shipped pack takes may include the test's.
        const auto compatible = json.find("\"compatibleProgressVersions\"");
        // Works on the text rather than on parsed JSON: it cuts from this key up to the next "id"
        // key, which must therefore follow it in the document.
        if (compatible != std::string::npos)
            json.erase(compatible, json.find("\"id\"", compatible) - compatible);
        const std::string from = "\"version\" : \"1.0.0\"";
        const auto at = json.find("\"version\"");
        EXPECT_NE(at, std::string::npos);
        // The manifest's own version is the first "version" key in the key-sorted document.
        const auto open = json.find('"', json.find(':', at));
        // The three searches find the colon after the key, the opening quote of the value and its
        // closing quote. For "1.0.0" the five characters between the quotes are replaced, so the
        // new version may have another length.
        const auto close = json.find('"', open + 1);
        json.replace(open + 1, close - open - 1, version);
        writeText(folder / "pack.json", json);
        (void)from;
        return folder;
    }

    // The learner chooses a complete backup, which is read from its file.
    void chooseBackup(const std::string& name, const std::string& document) {
        // The file has to exist before the panel answers, because the answer carries just its
        // path.
        writeText(source(name), document);
        panels.choose(source(name));
    }

    // Panel answers and finished tasks are handled on the event loop, so results are checked only
    // after this. It waits for the operations' own count of running tasks to reach zero.
    void settle() {
        testing::runEventsUntil([this] { return operations.runningTasks() == 0; });
    }

    // Goes through both steps a learner takes, with a wait after each, because the install works
    // on the pending pack that the preview leaves behind. A failed ASSERT here ends this helper
    // but not the test that called it.
    void install(const fs::path& folder) {
        operations.choosePackFolder(panels);
        panels.choose(folder);
        settle();
        ASSERT_TRUE(host.rootState.pendingPack) << host.rootState.libraryIssue.value_or("");
        operations.installPendingPack();
        settle();
    }

    LearningEvidence record(std::uint32_t n) const {
        // The number is used for the day as well, so records with different numbers lie on
        // different days.
        return course_fixture::take(n, "a50.curriculum.beginning", "skill", "lesson", course_fixture::day(n));
    }

    // Stores records for the installed shipped pack.
    void storeRecords(std::uint32_t count) {
        std::vector<LearningEvidence> records;
        for (std::uint32_t n = 1; n <= count; ++n)
            records.push_back(record(n));
        // Waits for the store itself, so the records are there when this returns and no event loop
        // is needed. A count of zero stores an empty list.
        host.learning->recordMany(records).get();
    }

    // The operations are built from the three members above them, so they come last: members are
    // constructed in this order and destroyed in reverse.
    TestHost host;
    FakeFilePanels panels;
    RecordingFileManager files;
    LibraryOperations operations{host, panels, files};
};

// --- Content library ---------------------------------------------------------------------------

TEST_F(LibraryOperationsTest, InstallsAChosenPackFolderAfterItsPreview) {
    const fs::path folder = packFolder("1.0.0");
    operations.choosePackFolder(panels);
    // The panel is open as soon as the call returns; nothing has to be prepared for it.
    ASSERT_NE(panels.waiting(), nullptr);
    EXPECT_EQ(panels.waiting()->kind, FakeFilePanels::Kind::folder);
    panels.choose(folder);
    settle();
    ASSERT_TRUE(host.rootState.pendingPack);
    EXPECT_EQ(host.rootState.pendingPack->manifest.id, "a50.curriculum.beginning");
    // The folder is kept with the pending pack, since the install later starts from this state
    // without asking again.
    EXPECT_EQ(host.rootState.pendingPackURL, folder);
    EXPECT_FALSE(host.rootState.libraryIssue);
    // Nothing is installed by the preview.
    EXPECT_FALSE(fs::exists(host.root() / "Packs" / "a50.curriculum.beginning"));

    // Made after the preview and before the install, so the single signal counted below belongs to
    // the install.
    QSignalSpy changed(&LibraryEvents::shared(), &LibraryEvents::libraryChanged);
    operations.installPendingPack();
    settle();
    EXPECT_FALSE(host.rootState.pendingPack);
    EXPECT_FALSE(host.rootState.libraryIssue);
    ASSERT_EQ(host.rootState.installedPacks.size(), 1U);
    EXPECT_EQ(host.rootState.installedPacks[0].pack.manifest.version, "1.0.0");
    EXPECT_EQ(host.activations,
              (std::vector<std::pair<std::string, std::string>>{{"a50.curriculum.beginning", "1.0.0"}}));
    EXPECT_EQ(changed.count(), 1);

    // The same version again: refused by the library, the pending install ends.
    operations.choosePackFolder(panels);
    panels.choose(folder);
    settle();
    // The refusal clears the pending pack as a success does, so it is the issue and the unchanged
    // number of packs that tell the two apart.
    operations.installPendingPack();
    settle();
    EXPECT_FALSE(host.rootState.pendingPack);
    EXPECT_TRUE(host.rootState.libraryIssue);
    EXPECT_EQ(host.rootState.installedPacks.size(), 1U);
}

// The refusals fall into two groups. A cancel, a running operation or the panel's own failure
// leaves the earlier pending pack alone; once the new choice has been looked at and found wrong,
// the earlier pack is dropped as well.
TEST_F(LibraryOperationsTest, RefusesFolderChoicesThatCannotBeInstalled) {
    const fs::path good = packFolder("1.0.0");
    // A pending install to see what survives each refusal.
    operations.choosePackFolder(panels);
    panels.choose(good);
    settle();
    // The cases below are about what happens to this pack, so without it they would prove nothing.
    ASSERT_TRUE(host.rootState.pendingPack);

    // Cancelled: nothing changes.
    operations.choosePackFolder(panels);
    panels.cancel();
    settle();
    EXPECT_TRUE(host.rootState.pendingPack);
    EXPECT_FALSE(host.rootState.libraryIssue);

    // During a library operation: the message, and the earlier pending install stays.
    host.operation = "Restoring learning library…";
    // Setting the label by hand stands for an operation in progress. It has to be reset further
    // down, or the later cases would be refused for this reason instead of their own.
    operations.choosePackFolder(panels);
    panels.choose(good);
    settle();
    EXPECT_EQ(host.rootState.libraryIssue, "Finish the backup or restore before installing content.");
    EXPECT_TRUE(host.rootState.pendingPack);
    // Installing then does nothing at all.
    operations.installPendingPack();
    settle();
    EXPECT_TRUE(host.activations.empty());
    host.operation.reset();

    // The panel's own failure: its words, the pending install stays.
    operations.choosePackFolder(panels);
    // Fails with a good folder, so the message can only come from the panel.
    panels.fail(good, "The folder could not be opened.");
    settle();
    EXPECT_EQ(host.rootState.libraryIssue, "The folder could not be opened.");
    EXPECT_TRUE(host.rootState.pendingPack);

    // pack.json itself rather than its folder.
    operations.choosePackFolder(panels);
    // This file exists and belongs to a valid pack, so it is refused for being the file and not
    // its folder.
    panels.choose(good / "pack.json");
    settle();
    EXPECT_EQ(host.rootState.libraryIssue,
              "Choose the content folder containing pack.json, rather than pack.json itself.");
    EXPECT_FALSE(host.rootState.pendingPack);

    // A folder that is no valid pack: the library's words, no pending install.
    writeText(source("broken") / "pack.json", "{ not json");
    operations.choosePackFolder(panels);
    panels.choose(source("broken"));
    settle();
    EXPECT_TRUE(host.rootState.libraryIssue);
    // The case before has already cleared the pending pack, so this shows that a broken folder
    // does not create a new one.
    EXPECT_FALSE(host.rootState.pendingPack);
    // Checked once at the end, as it covers the whole sequence: not one of the steps may have
    // copied a pack into the library.
    EXPECT_FALSE(fs::exists(host.root() / "Packs" / "a50.curriculum.beginning"));
}

TEST_F(LibraryOperationsTest, SwitchesBetweenInstalledVersions) {
    install(packFolder("1.0.0"));
    install(packFolder("1.1.0"));
    // Two versions of one pack count as one installed pack, the active one; the list of versions
    // is kept separately in packVersions. Installing 1.1.0 has also made it active.
    ASSERT_EQ(host.rootState.installedPacks.size(), 1U);
    EXPECT_EQ(host.rootState.installedPacks[0].pack.manifest.version, "1.1.0");
    EXPECT_EQ(host.rootState.packVersions["a50.curriculum.beginning"],
              (std::vector<std::string>{"1.0.0", "1.1.0"}));

    // Both installs activated their version and were recorded, so the list is emptied to leave
    // just the switch below.
    host.activations.clear();
    operations.activatePackVersion("a50.curriculum.beginning", "1.0.0");
    settle();
    EXPECT_EQ(host.rootState.installedPacks[0].pack.manifest.version, "1.0.0");
    EXPECT_EQ(host.activations,
              (std::vector<std::pair<std::string, std::string>>{{"a50.curriculum.beginning", "1.0.0"}}));

    // The active version again re-activates it and refreshes.
    const int refreshes = host.refreshes;
    operations.activatePackVersion("a50.curriculum.beginning", "1.0.0");
    settle();
    // Choosing the active version is not skipped as a change of nothing: exactly one more refresh
    // is expected.
    EXPECT_EQ(host.refreshes, refreshes + 1);

    // A version that is not installed: the library's words, the active version stays.
    operations.activatePackVersion("a50.curriculum.beginning", "9.9.9");
    settle();
    EXPECT_TRUE(host.rootState.libraryIssue);
    EXPECT_EQ(host.rootState.installedPacks[0].pack.manifest.version, "1.0.0");

    // During a library operation nothing happens, and the learner is told why.
    host.rootState.libraryIssue.reset();
    // Emptied again, so that an activation recorded during the refused call would be seen.
    host.activations.clear();
    host.operation = "Preparing complete backup…";
    operations.activatePackVersion("a50.curriculum.beginning", "1.1.0");
    settle();
    EXPECT_TRUE(host.activations.empty());
    EXPECT_EQ(host.rootState.libraryIssue,
              "Finish the current result save or library task, then choose the version again.");
    EXPECT_EQ(host.rootState.installedPacks[0].pack.manifest.version, "1.0.0");
}

TEST_F(LibraryOperationsTest, PackChangesHoldTheLibraryGateAndSayWhenItIsRefused) {
    install(packFolder("1.0.0"));
    operations.activatePackVersion("a50.curriculum.beginning", "1.0.0");
    settle();
    // Only the two changes take the gate. Choosing the folder and reading its preview came first
    // and left no label.
    EXPECT_EQ(host.labels, (std::vector<std::string>{"Installing content pack…", "Changing pack version…"}));
    // As many releases as labels: a gate that stayed held would block the operations that follow.
    EXPECT_EQ(host.gateReleases, 2);
    EXPECT_FALSE(host.operation);

    // Refused (a result being saved, say): nothing starts, the pending pack waits, and the
    // learner is told.
    operations.choosePackFolder(panels);
    panels.choose(packFolder("1.1.0"));
    settle();
    ASSERT_TRUE(host.rootState.pendingPack);
    // Set only after the preview has settled, so it is the install that meets the refusal and not
    // the choice of the folder.
    host.refuseGate = true;
    host.activations.clear();
    operations.installPendingPack();
    // Read without running the event loop, because the refusal is reported within the call.
    EXPECT_EQ(host.rootState.libraryIssue,
              "Finish the current result save or library task, then try the install again.");
    EXPECT_TRUE(host.rootState.pendingPack);
    // The second refusal replaces the first message, so each can be told by its ending.
    operations.activatePackVersion("a50.curriculum.beginning", "1.0.0");
    EXPECT_EQ(host.rootState.libraryIssue,
              "Finish the current result save or library task, then choose the version again.");
    // Gives a task that was started by mistake the chance to finish, so that the checks below
    // would notice it.
    settle();
    EXPECT_TRUE(host.activations.empty());
    EXPECT_EQ(host.rootState.packVersions["a50.curriculum.beginning"], std::vector<std::string>{"1.0.0"});
}

// --- Progress backup ---------------------------------------------------------------------------

TEST_F(LibraryOperationsTest, ProgressBackupRoundTripsThroughAWipedStore) {
    install(packFolder("1.0.0"));
    storeRecords(3);
    operations.exportProgressBackup();
    settle();
    // Unlike a restore, an export opens its panel only after the event loop has run, when the
    // document is ready to be saved.
    ASSERT_NE(panels.waiting(), nullptr);
    EXPECT_EQ(panels.waiting()->kind, FakeFilePanels::Kind::save);
    EXPECT_EQ(panels.waiting()->panel.suggestedName, "a50-progress-backup");
    EXPECT_TRUE(host.rootState.showingBackupExporter);
    ASSERT_TRUE(host.rootState.backupDocument);
    const fs::path file = source("progress.json");
    panels.choose(file);
    settle();
    EXPECT_FALSE(host.rootState.learningIssue);
    // The fake panel keeps pairs of path and bytes. Decoding the bytes checks what a file would
    // hold rather than the state it was made from.
    ASSERT_EQ(panels.saved.size(), 1U);
    const LearningBackup written = LearningBackup::decode(panels.saved[0].second);
    EXPECT_EQ(written.evidence.size(), 3U);
    EXPECT_EQ(written.packs, (std::vector<LearningBackupPack>{{"a50.curriculum.beginning", "1.0.0"}}));

    // Wipe the store, then restore.
    host.learning.reset();
    // The store object has to be gone before its file is removed; a new one is then opened at the
    // same path and starts empty.
    fs::remove(host.root() / "learning.store");
    host.learning = std::make_unique<LocalLearningStore>(host.root() / "learning.store");
    operations.restoreProgressBackup();
    ASSERT_NE(panels.waiting(), nullptr);
    // The limit is handed to the panel, so that a larger file is refused while it is read and not
    // after.
    EXPECT_EQ(panels.waiting()->byteLimit, 300'000'000U);
    // The panel passes the bytes along with the path, so the restore works on the exported text
    // itself.
    panels.choose(file, panels.saved[0].second);
    settle();
    // learningIssue carries the good news too, so a value there does not by itself mean a failure.
    EXPECT_EQ(host.rootState.learningIssue, "Restored 3 learning records.");
    EXPECT_EQ(host.rootState.learningEvidence.size(), 3U);

    // Again: nothing new.
    operations.restoreProgressBackup();
    panels.choose(file, panels.saved[0].second);
    settle();
    // The count is of records added, not of records in the file: the same three are there already,
    // so it says 0.
    EXPECT_EQ(host.rootState.learningIssue, "Restored 0 learning records.");
}

TEST_F(LibraryOperationsTest, RefusedProgressBackupsChangeNothing) {
    install(packFolder("1.0.0"));
    storeRecords(2);
    // Holds record 7, which is not among the stored records 1 and 2. A backup accepted by mistake
    // would raise the count from 2 to 3, so the check on the store can really fail.
    const std::string good =
        LearningBackupAssembly::makeLearningBackup({record(7)}, host.rootState.installedPacks, host.now())
            .encodedData();
    std::string wrongVersion = good;
    // Replaces the 13 characters of the key, the separator and the digit 1. The packs' own
    // versions are quoted text, so the search cannot stop at one of them.
    wrongVersion.replace(wrongVersion.find("\"version\" : 1"), 13, "\"version\" : 2");

    // `answer` is what happens after the restore panel has opened. An empty `message` means that
    // the exact wording is open and only the general sentence about an unreadable backup is looked
    // for.
    const struct {
        const char* name;
        std::function<void()> answer;
        std::string message;
    } cases[] = {
        {"wrong version", [&] { panels.choose(source("v2.json"), wrongVersion); },
         "This is not a supported A50 progress backup."},
        {"truncated", [&] { panels.choose(source("cut.json"), good.substr(0, good.size() / 2)); }, ""},
        {"too large",
         [&] {
             // As the real panel reports a file over its limit.
             FilePanelOutcome outcome;
             // The panel's words differ from the expected message on purpose: the operation has to
             // recognise the case from the FileError in `failure` and use its own sentence.
             outcome.kind = FilePanelOutcome::Kind::failed;
             outcome.path = source("big.json");
             outcome.error = "The file is too large.";
             outcome.failure = std::make_exception_ptr(
                 FileError(FileError::Case::tooLarge, outcome.path, outcome.error, 0));
             // Closes the waiting panel first, then hands the prepared outcome straight to the
             // handler that would have received it.
             panels.cancel();
             operations.handleProgressBackupImport(outcome);
         },
         "The progress backup exceeds the 300 MB limit."},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so a message left by the previous one cannot pass for this one's.
        host.rootState.learningIssue.reset();
        operations.restoreProgressBackup();
        c.answer();
        settle();
        ASSERT_TRUE(host.rootState.learningIssue) << c.name;
        if (!c.message.empty())
            EXPECT_EQ(host.rootState.learningIssue, c.message) << c.name;
        else
            EXPECT_NE(host.rootState.learningIssue->find("progress backup could not be read"),
                      std::string::npos)
                << *host.rootState.learningIssue;
        // Reads the store itself rather than the root state, which could be out of date.
        EXPECT_EQ(host.learning->fetchAll().get().evidence.size(), 2U) << c.name;
    }

    // During a complete backup or restore: the message before anything is decoded.
    host.operation = "Preparing complete backup…";
    // The backup chosen here is a valid one, so the running operation is the sole reason for the
    // refusal.
    operations.restoreProgressBackup();
    panels.choose(source("good.json"), good);
    settle();
    EXPECT_EQ(host.rootState.learningIssue, "Finish the complete backup or restore first.");
    EXPECT_EQ(host.learning->fetchAll().get().evidence.size(), 2U);
    host.operation.reset();

    // A cancelled panel says nothing.
    host.rootState.learningIssue = "before";
    operations.restoreProgressBackup();
    panels.cancel();
    settle();
    EXPECT_EQ(host.rootState.learningIssue, "before");
}

TEST_F(LibraryOperationsTest, TooLargeProgressBackupIsRefusedByTheRealRead) {
    // The bound is the panel's: a file over the limit is never read whole (sparse here).
    const fs::path big = source("big.json");
    writeText(big, "");
    // Makes the file one byte larger than the limit without writing its contents, which keeps the
    // test quick.
    fs::resize_file(big, LearningBackup::maximumBytes + 1);
    QSignalSpy done(&operations, &LibraryOperations::tasksFinished);
    const auto outcome = [&] {
        // Builds the outcome a panel would report, with the exception of a real read in place of
        // one made by hand. It starts as failed and turns into done only if the read succeeds,
        // which would then fail the check on the message.
        FilePanelOutcome result;
        result.kind = FilePanelOutcome::Kind::failed;
        result.path = big;
        try {
            (void)Files::readOutsideFile(big, LearningBackup::maximumBytes);
            result.kind = FilePanelOutcome::Kind::done;
        } catch (const std::exception& error) {
            result.error = error.what();
            // Keeps the exception with its type, from which the handler can tell a file that is
            // too large from other failures. It has to be taken inside the catch block.
            result.failure = std::current_exception();
        }
        return result;
    }();
    operations.handleProgressBackupImport(outcome);
    EXPECT_EQ(host.rootState.learningIssue, "The progress backup exceeds the 300 MB limit.");
}

TEST_F(LibraryOperationsTest, WithoutAStoreTheBackupButtonsDoNothing) {
    host.withStore = false;
    operations.exportProgressBackup();
    operations.restoreProgressBackup();
    operations.exportCompleteBackup();
    operations.restoreCompleteBackup();
    settle();
    // Neither a panel nor a gate label may appear for any of the four calls, so they end before
    // they ask for anything.
    EXPECT_TRUE(panels.requests().empty());
    EXPECT_TRUE(host.labels.empty());
}

TEST_F(LibraryOperationsTest, ExportFailureKeepsThePreviousDocument) {
    // With no records and no installed pack there is still a document to export, which gives the
    // later failure something to preserve.
    storeRecords(0);
    operations.exportProgressBackup();
    settle();
    ASSERT_TRUE(host.rootState.backupDocument);
    // A failed save is reported in the panel's words, and the document stays in the state all the
    // same.
    panels.fail(source("x.json"), "The file could not be written.");
    EXPECT_EQ(host.rootState.learningIssue, "The file could not be written.");
    // A copy, so that the comparison at the end would notice a document replaced by an empty or
    // partial one.
    const auto document = host.rootState.backupDocument;
    // Evidence naming no valid pack makes the encoding fail.
    LearningEvidence bad = record(1);
    // The store accepts the record, so the failure appears only when the backup is encoded.
    bad.packID = "Not A Pack";
    host.learning->recordMany({bad}).get();
    operations.exportProgressBackup();
    settle();
    EXPECT_TRUE(host.rootState.learningIssue);
    EXPECT_EQ(host.rootState.backupDocument, document);
    // The panel is opened after the encoding, so a failed encoding leaves none waiting.
    EXPECT_EQ(panels.waiting(), nullptr);
}

// --- Complete backup ---------------------------------------------------------------------------

TEST_F(LibraryOperationsTest, CompleteBackupRestoresTheDataRootAsExported) {
    install(packFolder("1.0.0"));
    storeRecords(4);
    writeText(host.root() / "ImportedMIDI" / "piece.mid", "MThd-one");
    // One setting each of the kinds truth value, number and text, so that all three are carried
    // through the document.
    host.defaults.setBoolean("keyboardEveryOctave", true);
    host.defaults.setNumber("metronomeGain", 0.5);
    host.defaults.setText("appearanceMode", "dark");

    // Installing the pack has already released the gate, so the export is measured as a
    // difference.
    const int releases = host.gateReleases;
    operations.exportCompleteBackup();
    // The gate is taken and the host stopped within the call, before the event loop runs;
    // otherwise the library could still change while the backup is being prepared.
    EXPECT_EQ(host.operation, "Preparing complete backup…");
    EXPECT_EQ(host.stops, 1);
    settle();
    // Released once the document is ready, before the file is saved.
    EXPECT_FALSE(host.operation);
    EXPECT_EQ(host.gateReleases, releases + 1);
    ASSERT_NE(panels.waiting(), nullptr);
    EXPECT_EQ(panels.waiting()->panel.suggestedName, "a50-complete-backup");
    panels.choose(source("complete.json"));
    ASSERT_EQ(panels.saved.size(), 1U);
    const std::string document = panels.saved[0].second;
    // Taken before anything is deleted, as the measure for the restored folders.
    const auto exportedPacks = digests(host.root() / "Packs");
    const auto exportedMIDI = digests(host.root() / "ImportedMIDI");

    // Lose everything the backup carries.
    fs::remove_all(host.root() / "Packs");
    fs::remove_all(host.root() / "ImportedMIDI");
    host.learning.reset();
    fs::remove(host.root() / "learning.store");
    host.learning = std::make_unique<LocalLearningStore>(host.root() / "learning.store");
    // These two settings get other values, so finding the old ones again proves that they were
    // restored. The text setting is left as it is and must come through unchanged.
    host.defaults.setBoolean("keyboardEveryOctave", false);
    host.defaults.setNumber("metronomeGain", 1.0);
    // The folders were deleted behind the host's back; the refresh makes the root state agree with
    // the disk.
    host.refreshInstalledPacks();
    ASSERT_TRUE(host.rootState.installedPacks.empty());

    operations.restoreCompleteBackup();
    ASSERT_NE(panels.waiting(), nullptr);
    EXPECT_EQ(panels.waiting()->kind, FakeFilePanels::Kind::file);
    chooseBackup("complete.json", document);
    settle();
    ASSERT_TRUE(host.rootState.pendingFullBackup) << host.rootState.learningIssue.value_or("");
    // Choosing the file leads only to the review. Not a single pack may be written before the
    // learner confirms.
    EXPECT_FALSE(fs::exists(host.root() / "Packs"));

    QSignalSpy restored(&LibraryEvents::shared(), &LibraryEvents::libraryRestored);
    operations.restoreReviewedBackup();
    // Checked before the event loop runs: the call takes the gate, announces the restore and
    // closes the review at once, so the same backup cannot be confirmed twice.
    EXPECT_EQ(host.operation, "Restoring learning library…");
    EXPECT_EQ(host.rootState.learningIssue, "Restoring reviewed backup…");
    EXPECT_FALSE(host.rootState.pendingFullBackup);
    settle();
    EXPECT_EQ(host.rootState.learningIssue,
              "Complete backup restored. Installed lessons and saved MIDI are available.");
    EXPECT_FALSE(host.operation);
    // One signal for the whole restore, however many files and records it brought back.
    EXPECT_EQ(restored.count(), 1);
    // Equal maps mean the same paths with the same contents, with no file missing and none added.
    EXPECT_EQ(digests(host.root() / "Packs"), exportedPacks);
    EXPECT_EQ(digests(host.root() / "ImportedMIDI"), exportedMIDI);
    EXPECT_EQ(host.rootState.installedPacks.size(), 1U);
    EXPECT_EQ(host.rootState.learningEvidence.size(), 4U);
    EXPECT_EQ(host.defaults.boolean("keyboardEveryOctave"), true);
    EXPECT_EQ(host.defaults.number("metronomeGain"), 0.5);
    EXPECT_EQ(host.defaults.text("appearanceMode"), "dark");
}

TEST_F(LibraryOperationsTest, CompleteBackupReviewSurvivesRefusalsButNotANewFile) {
    install(packFolder("1.0.0"));
    operations.exportCompleteBackup();
    settle();
    panels.choose(source("complete.json"));
    // Keeps the exported text, which the later steps choose again or alter.
    const std::string document = panels.saved.at(0).second;
    // Brings the state back to an open review, because several of the steps below end by clearing
    // it. A failed ASSERT in here returns from this function only.
    const auto review = [&] {
        operations.restoreCompleteBackup();
        chooseBackup("complete.json", document);
        settle();
        ASSERT_TRUE(host.rootState.pendingFullBackup);
    };
    review();
    // The pack file and the library's index of active versions.
    EXPECT_EQ(host.rootState.pendingFullBackup->packFileCount(), 2U);

    // The restore gate refused: the review stays.
    host.refuseGate = true;
    // The gate is asked before the review is closed, so after a refusal the learner can simply
    // confirm again.
    operations.restoreReviewedBackup();
    EXPECT_EQ(host.rootState.learningIssue,
              "Finish the current result save or library task, then try restore again.");
    EXPECT_TRUE(host.rootState.pendingFullBackup);
    host.refuseGate = false;

    // An import during a library operation: the message, the review stays.
    host.operation = "Preparing beginner library…";
    // The document is valid, so the running operation alone causes the refusal, and the file gets
    // no chance to replace the open review.
    operations.restoreCompleteBackup();
    chooseBackup("complete.json", document);
    settle();
    EXPECT_EQ(host.rootState.learningIssue, "Finish the current library operation first.");
    EXPECT_TRUE(host.rootState.pendingFullBackup);
    host.operation.reset();

    // A cancelled panel leaves it too.
    operations.restoreCompleteBackup();
    // Answered without waiting for tasks, since a cancel starts none.
    panels.cancel();
    EXPECT_TRUE(host.rootState.pendingFullBackup);

    // A new file that cannot be read still clears it.
    operations.restoreCompleteBackup();
    // Cut off in the middle, so it fails as JSON before any rule of the backup applies. The old
    // review is dropped even so, or the learner could confirm a backup other than the one just
    // chosen.
    chooseBackup("bad.json", "{\"format\" : ");
    settle();
    EXPECT_EQ(
        host.rootState.learningIssue,
        "This backup cannot be read. Choose a valid complete backup JSON; your library has not changed.");
    EXPECT_FALSE(host.rootState.pendingFullBackup);

    // A well-formed document the backup's rules reject: their words.
    review();
    FullLearningBackup other = *host.rootState.pendingFullBackup;
    other.format = "something-else";
    std::string rejected = document;
    // Both names are 15 characters long. Only the format name changes, so the document remains
    // well-formed JSON.
    rejected.replace(rejected.find("a50-full-backup"), 15, "a50-half-backup");
    operations.restoreCompleteBackup();
    chooseBackup("other.json", rejected);
    settle();
    EXPECT_FALSE(host.rootState.pendingFullBackup);
    ASSERT_TRUE(host.rootState.learningIssue);
    // The wording belongs to the backup's rules. What matters here is that it is not the general
    // sentence used for a file that is no JSON.
    EXPECT_NE(
        *host.rootState.learningIssue,
        "This backup cannot be read. Choose a valid complete backup JSON; your library has not changed.");

    // Over the size limit, as the panel reports it.
    review();
    FilePanelOutcome big;
    big.kind = FilePanelOutcome::Kind::failed;
    big.path = source("big.json");
    big.failure = std::make_exception_ptr(FileError(FileError::Case::tooLarge, big.path, "too large", 0));
    // Called without a panel. The message has to be the backup's own sentence for the tooLarge
    // case and not the text stored in the FileError.
    operations.handleCompleteBackupImport(big);
    EXPECT_EQ(host.rootState.learningIssue, FullLearningBackupError::tooLarge().description());
    EXPECT_FALSE(host.rootState.pendingFullBackup);

    // Cancel closes the review and changes nothing else.
    review();
    // A marker: it must still be there after the cancel, which therefore may not write a message
    // of its own.
    host.rootState.learningIssue = "kept";
    operations.cancelReview();
    EXPECT_FALSE(host.rootState.pendingFullBackup);
    EXPECT_EQ(host.rootState.learningIssue, "kept");
}

TEST_F(LibraryOperationsTest, AChosenBackupThatCannotBeReadIsRefusedInTheBackupsWords) {
    // Taken from the error types instead of being repeated here, so the test follows a change in
    // their wording.
    const std::string invalid = FullLearningBackupError::invalidFormat().description();
    const std::string tooLarge = FullLearningBackupError::tooLarge().description();
    writeText(source("real.json"), "{}");
    // The link points to a file that exists, so it is not refused as missing.
    fs::create_symlink(source("real.json"), source("link.json"));
    fs::create_directories(source("folder.json"));
    // Sparse: over the limit without writing it.
    std::ofstream(source("huge.json"), std::ios::binary).close();
    fs::resize_file(source("huge.json"), FullLearningBackup::maximumEncodedBytes + 1);
    const fs::path missing = source("missing.json");
    // A choice and the start of the sentence expected for it. The comparison stops at the length
    // of `sentence`, so the file layer may add the system's reason behind it.
    struct Case {
        fs::path chosen;
        std::string sentence; // its beginning, for the file layer's own sentences
    };
    const std::vector<Case> cases{
        {source("link.json"), invalid},
        {source("folder.json"), invalid},
        {source("huge.json"), tooLarge},
        {missing, "The file \"" + missing.string() + "\" could not be opened."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.filename().string());
        operations.restoreCompleteBackup();
        // Passes the path alone: the operation has to open it, and so meets the link, the folder,
        // the size or the missing file by itself.
        panels.choose(c.chosen);
        settle();
        EXPECT_FALSE(host.rootState.pendingFullBackup);
        ASSERT_TRUE(host.rootState.learningIssue);
        EXPECT_EQ(host.rootState.learningIssue->substr(0, c.sentence.size()), c.sentence);
    }
}

TEST_F(LibraryOperationsTest, AConflictingFileStopsTheRestoreAndReleasesTheGate) {
    install(packFolder("1.0.0"));
    // Written before the export, so the backup carries "original" for this path.
    writeText(host.root() / "ImportedMIDI" / "piece.mid", "original");
    operations.exportCompleteBackup();
    settle();
    panels.choose(source("complete.json"));
    const std::string document = panels.saved.at(0).second;
    // Changed after the export, so the file on disk and the one in the backup now differ under the
    // same name.
    writeText(host.root() / "ImportedMIDI" / "piece.mid", "changed since");
    operations.restoreCompleteBackup();
    chooseBackup("complete.json", document);
    settle();
    // The review opens normally although the conflict is already there; it is found only when the
    // restore runs.
    ASSERT_TRUE(host.rootState.pendingFullBackup);
    operations.restoreReviewedBackup();
    settle();
    ASSERT_TRUE(host.rootState.learningIssue);
    // Only a message of success is ruled out, as the words for the conflict are not this test's
    // concern.
    EXPECT_NE(*host.rootState.learningIssue, LibraryTexts::restoreSucceeded);
    // The gate has to be released on failure as well, or no further library operation could start.
    EXPECT_FALSE(host.operation);
    EXPECT_FALSE(host.rootState.pendingFullBackup);
    // The learner's newer file must win: the restore may not overwrite it with the backup's
    // contents.
    EXPECT_EQ(readText(host.root() / "ImportedMIDI" / "piece.mid"), "changed since");
}

TEST_F(LibraryOperationsTest, ExportGateRefusedStartsNothing) {
    host.refuseGate = true;
    operations.exportCompleteBackup();
    settle();
    EXPECT_EQ(host.rootState.learningIssue,
              "Finish the current result save or library task, then try the backup again.");
    // The gate is asked before the host is told to stop, so a refused export does not interrupt
    // anything.
    EXPECT_EQ(host.stops, 0);
    EXPECT_TRUE(panels.requests().empty());
}

TEST_F(LibraryOperationsTest, RecoveryCardActionsReachTheCoordinatorAndTheFileManager) {
    operations.retrySavingResults();
    EXPECT_EQ(host.retries, 1);
    operations.revealRecoveryFile();
    // Only the path is passed to the file manager; the test never creates the file.
    EXPECT_EQ(files.revealed, (std::vector<fs::path>{host.root() / "pending-import-results.json"}));
}

} // namespace
} // namespace tonemoor
