// The library at start-up: the shipped course installed from the build's own resources folder
// into a temporary support root, with the real stores and coordinator; interrupted restores and
// retirements finished; a learner's pack installed; learner content retired.

#include "app/home/DashboardSnapshot.h"
#include "app/platform/ShippedResources.h"
#include "app/practice/coordinator/tests/CoordinatorFixture.h"
#include "app/shell/SqliteStoreOpener.h"
#include "app/shell/root/RootController.h"
#include "app/shell/root/tests/LibraryBootstrapFixture.h"
#include "app/state/RootLookups.h"
#include "app/stores/LocalAttemptStore.h"
#include "app/stores/LocalLearningStore.h"
#include "core/backup/LearnerContentRetirement.h"
#include "core/backup/tests/CompleteBackupFixtures.h"
#include "core/base/ContentHash.h"
#include "core/base/FilePreferenceStore.h"
#include "core/base/tests/FullFolder.h"
#include "core/content/BundledCurriculum.h"
#include "core/content/tests/ChildInstall.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/model/A50RuntimeCompatibility.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using namespace bootstrap_fixture;
using testing::runEventsUntil;
using testing::snapshot;
using testing::writeFile;

// The cause expected after preparationPrefix when the retirement journal holds nothing but an
// empty JSON object.
constexpr const char* notSupportedBackup = "This is not a supported A50 progress backup.";
// The stem of a failed preparation's message. Tests match it with starts_with where the cause
// varies, or append an exact cause to get the whole text.
constexpr const char* preparationPrefix = "Included lessons could not be prepared: ";

TEST_F(LibraryBootstrap, TheCuratedPiecesAndTheLessonsSuppliedFilesAreTheContentsOwnCopies) {
    finish(root->startUpTask());
    ASSERT_TRUE(state().curatedCatalogue.has_value()) << state().curatedCatalogueIssue.value_or("");
    // Keyed by the SHA-256 of a file's bytes, so a copy is recognised by its content and not by
    // its name or place.
    const std::map<std::string, ContentMIDICopy> copies = RootLookups::contentMIDIDigests(state());
    for (const CuratedMusicPiece& piece : state().curatedCatalogue->pieces)
        EXPECT_EQ(copies.find(piece.midiSHA256)->second, ContentMIDICopy{piece.title})
            << "each titled after its piece";
    // Stays false when no installed pack lists such an asset, so the check below also fails if the
    // file is no longer shipped. The piece title must be empty here, because a lesson's file is
    // told by its lesson and pack titles instead.
    bool duet = false;
    for (const auto& installed : state().installedPacks)
        for (const PackAsset& asset : installed.pack.manifest.assets)
            if (asset.path.ends_with("lantern-duet.mid"))
                duet = copies.contains(asset.sha256) && copies.at(asset.sha256).title.empty() &&
                       !copies.at(asset.sha256).lessonTitle.empty() &&
                       !copies.at(asset.sha256).packTitle.empty();
    EXPECT_TRUE(duet) << "a lesson's supplied file, told by its lesson and its pack";
    // Hashed in the same form as the map's keys, so a miss means that the content is unknown and
    // not that the key was written differently.
    const auto own = testing::twoHandPiece(0);
    EXPECT_FALSE(copies.contains(ContentHash::sha256Hex(std::string(own.begin(), own.end()))))
        << "the learner's own";
}

TEST_F(LibraryBootstrap, FirstStartInstallsTheCourseAndTheNextStartChangesNothing) {
    finish(root->startUpTask());

    EXPECT_TRUE(coordinator->libraryReady());
    EXPECT_EQ(coordinator->recoveryProblem(), std::nullopt);
    EXPECT_EQ(installedIDs(), courseIDs());
    EXPECT_EQ(state().libraryIssue, std::nullopt);
    EXPECT_EQ(state().learningIssue, std::nullopt);
    EXPECT_TRUE(state().learningEvidence.empty());
    ASSERT_TRUE(state().curatedCatalogue.has_value());
    EXPECT_EQ(state().curatedCatalogueIssue, std::nullopt);
    EXPECT_TRUE(fs::is_regular_file(supportRoot / "Packs" / "active.json"));
    // The home page offers the course's first world and its first lesson.
    ASSERT_NE(state().dashboard, nullptr);
    ASSERT_FALSE(state().dashboard->worlds.empty());
    EXPECT_TRUE(state().dashboard->worlds.front().id.starts_with("a50.curriculum.beginning:"));
    EXPECT_TRUE(state().dashboard->worlds.front().available);
    ASSERT_TRUE(state().dashboard->next.has_value());
    EXPECT_TRUE(state().dashboard->next->key.starts_with("a50.curriculum.beginning:"));

    // The picture holds modification times as well as digests, so a second start that rewrote a
    // file with the same bytes would still be noticed. The stores are left out of it because
    // normal operations write to them.
    const auto before = libraryPicture();
    nextStart();
    finish(root->startUpTask());
    EXPECT_TRUE(coordinator->libraryReady());
    EXPECT_EQ(installedIDs(), courseIDs());
    EXPECT_EQ(libraryPicture(), before);
}

TEST_F(LibraryBootstrap, TheNextStartRemovesWhatAKilledPackInstallLeftAndNothingElse) {
    finish(root->startUpTask());
    // Declared outside the block because the path is needed after the child install helper has
    // gone out of scope.
    fs::path left;
    {
        testing::ChildInstall killed(root->packLibrary(), *resources / "Packs" / "World01");
        killed.kill();
        left = killed.staging();
    }
    // Without a real leftover on disk, the later check that it is gone would prove nothing.
    ASSERT_TRUE(fs::is_directory(left));
    // Items that only look like an install's staging folder, or lie outside the library.
    const fs::path packs = supportRoot / "Packs";
    const std::string staging = ".install-E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
    // Each path misses the pattern in one respect: no UUID, lower-case letters, a suffix, a
    // prefix, a place outside the pack library, and a place one folder too deep. A clean-up with a
    // looser match would delete one of them and change the picture.
    for (const fs::path& lookalike :
         {packs / ".install-notes", packs / ".install-e621e1f8-c36c-495a-93fc-0c247a3e6e5f",
          packs / (staging + ".old"), packs / ("x" + staging), supportRoot / staging,
          packs / "a50.curriculum.beginning" / staging})
        writeFile(lookalike / "kept.txt", "kept");
    // The name has the staging form but belongs to a plain file, so the name alone must not be
    // enough for removal.
    writeFile(packs / ".install-0B1C7A1D-2E3F-4A5B-8C9D-0E1F2A3B4C5D", "a file");
    writeFile(folder / "elsewhere" / "kept.txt", "kept");
    // Again a staging name, this time on a link to a folder outside the library. Following the
    // link would delete the learner's files there, which the last check of this test looks for.
    fs::create_directory_symlink(folder / "elsewhere",
                                 packs / ".install-5F0E4D3C-2B1A-4098-8F7E-6D5C4B3A2918");
    // The expected state is what is on disk now, less the killed install's folder and its
    // contents. Taking it after the lookalikes are written makes them part of what must survive.
    auto expected = libraryPicture();
    const std::string leftName = left.lexically_relative(supportRoot).generic_string();
    std::erase_if(expected, [&](const auto& item) {
        // The added slash limits the match to what lies inside the folder. A bare prefix would
        // also drop a sibling such as the same name with .old at its end, and hide its loss.
        return item.first == leftName || item.first.starts_with(leftName + "/");
    });

    nextStart();
    finish(root->startUpTask());
    EXPECT_TRUE(coordinator->libraryReady());
    EXPECT_FALSE(fs::exists(left));
    EXPECT_EQ(libraryPicture(), expected);
    EXPECT_EQ(snapshot(folder / "elsewhere").size(), 1u);
}

TEST_F(LibraryBootstrap, WhenTheLibraryBecomesReadyTheDashboardAlreadyHoldsThePacksPiecesAndHistory) {
    // The home page shows as soon as the library is ready: its snapshot must then be made from
    // everything the start-up read, never from a part of it.
    finish(root->startUpTask());
    // A copy and not a reference: nextStart destroys the root whose state holds the installed
    // packs, while the values are still wanted for the evidence.
    const InstalledContentPack course = state().installedPacks.front();
    LearningEvidence practised{};
    practised.id = Uuid::generate();
    practised.packID = course.pack.manifest.id;
    practised.packVersion = course.pack.manifest.version;
    practised.sourcePackID = practised.packID;
    practised.sourcePackVersion = practised.packVersion;
    practised.lessonID = course.pack.lessons.front().id;
    practised.skillID = "first_note";
    // One hour before the test clock. The expected practice day is worked out below from this same
    // instant, so the test also holds when that hour crosses midnight.
    practised.recordedAt = clock.now().advanced(-3600);
    practised.completed = true;
    practised.source = LearningEvidenceSource::timedPerformance;
    learningStore->recordMany({practised}).get();
    // Written straight into the library folder while the first root is still there, so the next
    // root can know of the piece only by reading it from disk.
    ImportedMIDILibrary(supportRoot / "ImportedMIDI")
        .importFile(testing::twoHandPiece(1), "mine.mid", Instant{100});

    nextStart();
    std::shared_ptr<const DashboardSnapshot> atReady;
    // Counts the signals that came with the library ready but no snapshot. A later signal could
    // fill atReady and hide an earlier empty one, so the pointer alone would not show it.
    int readyWithoutSnapshot = 0;
    // Connected after nextStart has made the new root and before its start-up runs, or the signal
    // would be missed. The root is the context object, so the connection ends with it.
    QObject::connect(coordinator.get(), &PracticeSessionController::libraryReadyChanged, root.get(), [&] {
        if (!coordinator->libraryReady())
            return;
        // The shared pointer keeps this very snapshot alive even if the state moves on to a newer
        // one, which lets the last check compare the two by value.
        atReady = state().dashboard;
        readyWithoutSnapshot += atReady ? 0 : 1;
    });
    finish(root->startUpTask());
    EXPECT_EQ(readyWithoutSnapshot, 0);
    ASSERT_NE(atReady, nullptr);
    EXPECT_EQ(atReady->worlds.size(), state().dashboard->worlds.size());
    EXPECT_FALSE(atReady->worlds.empty());
    // The one piece is mine.mid, imported between the two starts.
    EXPECT_EQ(atReady->pieces, 1);
    const auto practiceDay = Calendar::current().startOfDay(practised.recordedAt);
    ASSERT_TRUE(practiceDay.has_value());
    EXPECT_TRUE(atReady->activity.activeDays.contains(*practiceDay));
    EXPECT_EQ(*atReady, *state().dashboard); // nothing the start-up read came after it
}

// Each case starts from an empty support root with fresh stores, spoils one thing, and expects the
// same text in the coordinator's recovery problem and in the state's library issue, with no pack
// installed.
TEST_F(LibraryBootstrap, AFailedPreparationStaysOnTheStatusPageUntilARetrySucceeds) {
    struct Case {
        const char* name;
        std::function<void(LibraryBootstrap&)> arrange;
        std::string problem;
    };
    // The retirement case has to stay last. The support root is wiped at the start of each round,
    // and the journal check after the loop looks at the folder that the last round left.
    const Case cases[] = {
        {"no resources folder", [](LibraryBootstrap& t) { t.resources.reset(); },
         std::string(preparationPrefix) +
             "A pack with assets must be loaded from a directory so its files can be checked."},
        {"a pending retirement without the learning store",
         [](LibraryBootstrap& t) {
             // A file under the journal's name is enough to make a retirement pending. Its content
             // is deliberately not a usable journal.
             writeFile(t.supportRoot / std::string(LearnerContentRetirement::journalName), "{}");
             t.learningStore.reset();
         },
         std::string(preparationPrefix) + notSupportedBackup},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The root goes first because it was given plain pointers to the stores, and the stores
        // are closed before their files are deleted.
        root.reset();
        learningStore.reset();
        attemptStore.reset();
        fs::remove_all(supportRoot);
        fs::create_directories(supportRoot);
        learningStore = std::make_unique<LocalLearningStore>(supportRoot / "learning.store");
        attemptStore = std::make_unique<LocalAttemptStore>(supportRoot / "attempts.store");
        resources = ShippedResources::folder();
        // Must come before nextStart: makeRoot copies the resources path and the store pointers
        // into the services, so a change made later would not reach the new root.
        c.arrange(*this);
        nextStart();
        finish(root->startUpTask());
        EXPECT_FALSE(coordinator->libraryReady());
        EXPECT_EQ(coordinator->recoveryProblem(), c.problem);
        EXPECT_EQ(state().libraryIssue, c.problem);
        EXPECT_TRUE(state().installedPacks.empty());
        // With no active.json, the preparation stopped before it made any pack active.
        EXPECT_FALSE(fs::exists(supportRoot / "Packs" / "active.json"));
    }
    // The journal was neither resumed nor removed.
    EXPECT_TRUE(LearnerContentRetirement::hasPendingJournal(supportRoot));
}

TEST_F(LibraryBootstrap, ARetryRunsThePreparationAgainWithoutReloadingTheCatalogue) {
    // A plain file takes the name of the pack library's folder, so the folder cannot be created
    // and the preparation fails with a cause from the file system.
    writeFile(supportRoot / "Packs", "a file where the pack library belongs");
    finish(root->startUpTask());
    ASSERT_FALSE(coordinator->libraryReady());
    ASSERT_TRUE(state().libraryIssue.has_value());
    EXPECT_TRUE(state().libraryIssue->starts_with(preparationPrefix)) << *state().libraryIssue;

    fs::remove(supportRoot / "Packs");
    // Emptied as a marker: if the retry loaded the catalogue again, the value would be back at the
    // last check.
    state().curatedCatalogue.reset();
    finish(root->retryLibraryPreparation());
    EXPECT_TRUE(coordinator->libraryReady());
    EXPECT_EQ(coordinator->recoveryProblem(), std::nullopt);
    EXPECT_EQ(state().libraryIssue, std::nullopt);
    EXPECT_EQ(installedIDs(), courseIDs());
    EXPECT_FALSE(state().curatedCatalogue.has_value());
}

TEST_F(LibraryBootstrap, AStoreThatCannotBeOpenedIsToldOnTheHomePageAndARetryOpensItOnceMended) {
    // No stores handed over: the start-up opens them, as the application's does.
    learningStore.reset();
    attemptStore.reset();
    profile.testRoot = supportRoot;
    SqliteStoreOpener opener;
    // Differs from the fixture's makeRoot in handing over an opener and no stores, so opening them
    // falls to the root.
    const auto startWith = [&] {
        root.reset();
        RootServices services;
        services.practice = coordinator.get();
        services.storeOpener = &opener;
        services.profile = &profile;
        services.defaults = &defaults;
        services.clock = &clock;
        services.resourcesFolder = resources;
        root = std::make_unique<RootController>(std::move(services));
    };
    const std::string unavailable = "Scored learning history is unavailable on this computer.";

    // A learning store of random bytes: the history is not empty, it cannot be read.
    std::string noise(4096, '\0');
    // A fixed pattern, the same on every run: the first bytes are 13, 151 and 38. An SQLite
    // database begins with the text "SQLite format 3", so this cannot pass for one.
    for (std::size_t i = 0; i < noise.size(); ++i)
        noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    writeFile(supportRoot / "learning.store", noise);
    startWith();
    ::testing::internal::CaptureStderr();
    finish(root->startUpTask());
    const std::string logged = ::testing::internal::GetCapturedStderr();
    // An unreadable history does not keep the learner from the lessons: the library opens, the
    // store pointer stays null and the home page carries the issue.
    EXPECT_TRUE(coordinator->libraryReady());
    EXPECT_EQ(root->learningStore(), nullptr);
    ASSERT_NE(state().dashboard, nullptr);
    ASSERT_FALSE(state().dashboard->issues.empty());
    // A reference into the current dashboard, so it may be used only until the next start replaces
    // the state.
    const std::string& told = state().dashboard->issues.front();
    EXPECT_TRUE(told.starts_with(unavailable + " ")) << told; // with the cause after it
    // More than the sentence and the space after it, so a cause really follows.
    EXPECT_GT(told.size(), unavailable.size() + 1);
    // The log says it once, in the same words.
    EXPECT_NE(logged.find(told), std::string::npos) << logged;
    // The first and the last place found are the same only if the sentence occurs once. The check
    // before this one has already ruled out that both are simply not found.
    EXPECT_EQ(logged.find(unavailable), logged.rfind(unavailable)) << logged;

    // A data folder that could not be written: the library is not ready and the stores stay
    // closed; once the learner has mended it, Retry opens them too.
    fs::remove(supportRoot / "learning.store");
    // A folder cannot be opened as a database file. The folder inside it keeps it from being
    // empty, so a plain remove would fail and the mending below needs remove_all.
    fs::create_directories(supportRoot / "learning.store" / "in the way");
    // The first start installed the course here, so the folder has to go before a file can take
    // its name.
    fs::remove_all(supportRoot / "Packs");
    writeFile(supportRoot / "Packs", "a file where the pack library belongs");
    // Wanted for the coordinator's restart. The root it makes has neither stores nor an opener,
    // and startWith replaces it at once.
    nextStart();
    startWith();
    finish(root->startUpTask());
    EXPECT_FALSE(coordinator->libraryReady());
    EXPECT_EQ(root->learningStore(), nullptr);

    fs::remove_all(supportRoot / "learning.store");
    fs::remove(supportRoot / "Packs");
    finish(root->retryLibraryPreparation());
    EXPECT_TRUE(coordinator->libraryReady());
    // The same root now has both stores, so the retry opened them itself and no new start was
    // needed.
    EXPECT_NE(root->learningStore(), nullptr);
    EXPECT_NE(root->attemptStore(), nullptr);
    EXPECT_EQ(root->services().learningStorageIssue, std::nullopt);
    EXPECT_EQ(state().learningIssue, std::nullopt);
    ASSERT_NE(state().dashboard, nullptr);
    EXPECT_TRUE(state().dashboard->issues.empty());
}

TEST_F(LibraryBootstrap, ARestoreRecoveryThatFailsInstallsNothing) {
    // A journalled restore waits, and no learning store can take its evidence.
    const fs::path other = folder / "other";
    ImportedMIDILibrary(other / "ImportedMIDI")
        .importFile(testing::twoHandPiece(1), "theirs.mid", Instant{100});
    const auto backup = FullLearningBackup::build(other, testing::emptyProgress(), {}, Instant{5});
    // The restore runs in a child process so that it can end as a killed program does: _exit runs
    // no destructors, and nothing gets a chance to tidy the half-done restore.
    const pid_t child = ::fork();
    if (child == 0) {
        backup.restore(
            supportRoot, A50RuntimeCompatibility::appVersion(),
            A50RuntimeCompatibility::supportedCapabilities(), {}, [] {},
            [](const std::string& boundary) {
                if (boundary == "files-swapped")
                    ::_exit(0);
            },
            false);
        ::_exit(1);
    }
    // The child gives 0 only from the files-swapped boundary and 1 if the restore runs past it, so
    // a status of 0 proves that an unfinished restore is waiting.
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // The root is rebuilt after the reset so that its services carry a null learning store. The
    // recovery then has nowhere to put the evidence.
    learningStore.reset();
    makeRoot();

    finish(root->startUpTask());
    // The restore's own folder is named as the one retained.
    const std::string problem =
        "A restore needs recovery before content can open. Retained files: " + supportRoot.string() +
        "/.restore-";
    EXPECT_FALSE(coordinator->libraryReady());
    ASSERT_TRUE(state().libraryIssue.has_value());
    EXPECT_TRUE(state().libraryIssue->starts_with(problem)) << *state().libraryIssue;
    EXPECT_EQ(coordinator->recoveryProblem(), state().libraryIssue);
    EXPECT_FALSE(fs::exists(supportRoot / "Packs" / "active.json"));
    // No notice of a completed restore may appear, since the recovery did not finish.
    EXPECT_EQ(state().learningIssue, std::nullopt);
}

// A restore of a backup from another computer: its piece and its preferences.
class InterruptedRestore : public LibraryBootstrap {
public:
    FullLearningBackup backup;
    // A copy of a library in ordinary use, taken with its stores closed. Each restore in a child
    // begins from it, so the rounds of a test do not build on one another.
    fs::path installed = folder / "installed";

    void SetUp() override {
        LibraryBootstrap::SetUp();
        const fs::path other = folder / "other";
        ImportedMIDILibrary(other / "ImportedMIDI")
            .importFile(testing::twoHandPiece(1), "theirs.mid", Instant{100});
        backup = FullLearningBackup::build(other, testing::emptyProgress(), {{"metronomeGain", "0.25"}},
                                           Instant{5});
        // A library that has been started once and holds a piece of its own.
        finish(root->startUpTask());
        ASSERT_TRUE(coordinator->libraryReady());
        // With the backup's own piece this makes two, the count that the tests expect after a
        // finished restore.
        importPiece(0);
        // The root is let go before the stores it points to, and the stores before the copy, so
        // that no open database is copied.
        root.reset();
        learningStore.reset();
        attemptStore.reset();
        fs::copy(supportRoot, installed, fs::copy_options::recursive);
    }
    // Restores in a child process that dies as the restore reaches `boundary`.
    void restoreDyingAt(const std::string& boundary) {
        // The name must be one that the restore reports. With any other, the child carries the
        // restore to its end and nothing is left to recover.
        restoreInChild([&](const std::string& reached) {
            if (reached == boundary)
                ::_exit(0);
        });
    }
    // Runs one whole restore and returns the names of its boundaries in the order reached. The
    // pipe is read after the child has ended, so all the names together must fit into the pipe's
    // buffer.
    std::vector<std::string> boundaries() {
        // Told through a pipe: the child's memory goes with it.
        int fds[2];
        EXPECT_EQ(::pipe(fds), 0);
        restoreInChild([&](const std::string& reached) {
            const std::string line = reached + "\n";
            EXPECT_EQ(::write(fds[1], line.data(), line.size()), static_cast<ssize_t>(line.size()));
        });
        ::close(fds[1]);
        std::string text;
        char buffer[256];
        // Read returns 0 once no write end is open. The child's end closed when it exited and the
        // parent's was closed just above; with that one still open, this loop would wait for ever.
        for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        ::close(fds[0]);
        std::vector<std::string> told;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);)
            told.push_back(line);
        return told;
    }
    void resetRoot() {
        fs::remove_all(supportRoot);
        fs::copy(installed, supportRoot, fs::copy_options::recursive);
    }

private:
    // Closes the stores, puts the prepared library back, lets a child restore over it and opens
    // the stores again on the result. The observer is called in the child, so what it changes in
    // memory does not reach the test.
    void restoreInChild(const FullLearningBackup::BoundaryObserver& observer) {
        learningStore.reset();
        attemptStore.reset();
        resetRoot();
        const pid_t child = ::fork();
        if (child == 0) {
            backup.restore(
                supportRoot, A50RuntimeCompatibility::appVersion(),
                A50RuntimeCompatibility::supportedCapabilities(), {}, [] {}, observer, false);
            ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // True for a child that left through an exit call, false for one ended by a signal, so a
        // crash in the restore is not taken for a planned stop.
        ASSERT_TRUE(WIFEXITED(status));
        // Opened again here because nextStart passes these pointers to the new root, and the
        // recovery needs a learning store to finish.
        learningStore = std::make_unique<LocalLearningStore>(supportRoot / "learning.store");
        attemptStore = std::make_unique<LocalAttemptStore>(supportRoot / "attempts.store");
    }
};

TEST_F(InterruptedRestore, ARestoreCutShortAtEachBoundaryIsFinishedAtStart) {
    // The names come from the restore itself, so a boundary added to it later is tested without a
    // change here.
    const auto told = boundaries();
    // An empty list would let the loop pass without trying anything.
    ASSERT_GE(told.size(), 5u);
    for (const std::string& boundary : told) {
        SCOPED_TRACE(boundary);
        restoreDyingAt(boundary);
        // The preferences lie outside the support root and are not put back with it. Without this,
        // the 0.25 written by the previous round's recovery would satisfy the check even if this
        // round's wrote nothing.
        defaults.remove("metronomeGain");
        nextStart();
        finish(root->startUpTask());

        EXPECT_TRUE(coordinator->libraryReady());
        EXPECT_EQ(state().learningIssue, "An interrupted backup restore was completed safely.");
        // The library's own piece and the one from the backup: the restore adds to the learner's
        // pieces and does not replace them.
        EXPECT_EQ(library().loadAllMetadata().size(), 2u);
        EXPECT_EQ(defaults.number("metronomeGain"), 0.25);
        EXPECT_EQ(installedIDs(), courseIDs());
        for (const std::string& name : Files::names(supportRoot))
            EXPECT_FALSE(name.starts_with(".restore-")) << name;
    }
}

TEST_F(InterruptedRestore, SettingsThatCannotBeWrittenAtStartKeepTheLibraryClosedUntilARetry) {
    restoreDyingAt("progress-journaled");
    nextStart();
    {
        // Holds only for this block, so the start-up meets the obstacle and the retry after it
        // does not.
        const testing::FullFolder full(configFolder);
        finish(root->startUpTask());
    }
    EXPECT_FALSE(coordinator->libraryReady());
    ASSERT_TRUE(state().libraryIssue.has_value());
    EXPECT_TRUE(state().libraryIssue->starts_with(
        "A restore needs recovery before content can open. Retained files: " + supportRoot.string() +
        "/.restore-"))
        << *state().libraryIssue;
    // The setting is still missing, so the restore may not count as done. This is why the library
    // has to stay closed.
    EXPECT_EQ(defaults.number("metronomeGain"), std::nullopt);

    finish(root->retryLibraryPreparation());
    EXPECT_TRUE(coordinator->libraryReady()) << coordinator->recoveryProblem().value_or("");
    EXPECT_EQ(state().learningIssue, "An interrupted backup restore was completed safely.");
    EXPECT_EQ(defaults.number("metronomeGain"), 0.25);
    EXPECT_EQ(library().loadAllMetadata().size(), 2u);
}

TEST(RetirementRequest, OnlyExactlyOneAsksForIt) {
    EXPECT_TRUE(RootController::retirementRequested("1"));
    // Reading the value as a number would accept 01, and trimming it would accept a 1 with a space
    // beside it. Only the exact text may start something that takes away learner content.
    for (const char* value : {"", "0", "01", "1 ", " 1", "true", "yes", "11"})
        EXPECT_FALSE(RootController::retirementRequested(value)) << '"' << value << '"';
    // What getenv returns for a variable that is not set.
    EXPECT_FALSE(RootController::retirementRequested(nullptr));
}

class Retirement : public LibraryBootstrap {
public:
    // The variable belongs to the whole process, so left in place it would ask for a retirement in
    // later tests too.
    void TearDown() override { ::unsetenv(RootController::retireContentVariable); }
};

TEST_F(Retirement, TheEnvironmentRetiresLearnerContentOnceTheLibraryIsReady) {
    ::setenv(RootController::retireContentVariable, "1", 1);
    finish(root->startUpTask());

    EXPECT_TRUE(coordinator->libraryReady()) << coordinator->recoveryProblem().value_or("");
    // The retirement must give the library back when it ends, or later operations would be
    // refused.
    EXPECT_EQ(coordinator->libraryOperation(), std::nullopt);
    const auto receipt = LearnerContentRetirement::readReceipt(supportRoot);
    ASSERT_TRUE(receipt.has_value());
    EXPECT_EQ(state().learningIssue, "Beginner library prepared. Recovery archive: " + receipt->archivePath);
    EXPECT_TRUE(fs::is_directory(receipt->archivePath));
    EXPECT_FALSE(state().installedPacks.empty());
}

TEST_F(Retirement, MissingStoresOrAnUnfinishedSaveStopItBeforeAnythingChanges) {
    finish(root->startUpTask());
    ASSERT_TRUE(coordinator->libraryReady());
    const auto before = libraryPicture();

    // Another library operation holds the library: the coordinator refuses.
    ASSERT_TRUE(coordinator->beginLibraryOperation("Preparing complete backup…"));
    // Refused while another operation holds the library. The refusal must leave that operation's
    // name in place, because ending it is up to its owner.
    finish(root->retireLearnerContent());
    EXPECT_EQ(
        coordinator->recoveryProblem(),
        "A saved result or checkpoint needs recovery before content retirement. All files are preserved.");
    EXPECT_EQ(coordinator->libraryOperation(), "Preparing complete backup…");
    coordinator->endLibraryOperation();
    EXPECT_EQ(libraryPicture(), before);

    // Without the attempt store, even with the learning store open.
    attemptStore.reset();
    makeRoot();
    // Brings the new root's library to ready first, so that the refusal below comes from the
    // missing attempt store and not from an unprepared library.
    finish(root->prepareLibrary(true));
    ASSERT_TRUE(coordinator->libraryReady());
    finish(root->retireLearnerContent());
    EXPECT_FALSE(coordinator->libraryReady());
    EXPECT_EQ(coordinator->recoveryProblem(), "Learning stores must be available before retirement.");
    EXPECT_EQ(coordinator->libraryOperation(), std::nullopt);
    // Compared with the picture taken before both attempts, so neither refusal has added, removed
    // or rewritten a library file.
    EXPECT_EQ(libraryPicture(), before);
    EXPECT_EQ(state().learningIssue, std::nullopt);
}

TEST_F(Retirement, ARetirementCutShortIsCarriedToItsEndAtTheNextStart) {
    finish(root->startUpTask());
    ASSERT_TRUE(coordinator->libraryReady());
    // A retirement stopped just after its journal was written.
    const auto backup = FullLearningBackup::build(supportRoot, testing::emptyProgress(), {}, Instant{5});
    LearnerContentRetirement::Inputs inputs;
    inputs.appVersion = A50RuntimeCompatibility::appVersion();
    inputs.capabilities = A50RuntimeCompatibility::supportedCapabilities();
    inputs.preferences = LearnerContentRetirement::preferencesPropertyList(defaults);
    inputs.diagnosticStore = LearnerContentRetirement::encodedDiagnosticStore("[]", "[]");
    LearnerContentRetirement::Operations operations;
    // The deletions do nothing and the evidence is empty: the retirement is stopped at its
    // journal, and the next start finishes it with the real stores.
    operations.deleteEvidence = [](const std::vector<Uuid>&) {};
    operations.deleteDiagnostics = [](const std::vector<Uuid>&) {};
    operations.fetchEvidence = [] { return std::vector<LearningEvidence>{}; };
    operations.boundaryReached = [](LearnerContentRetirement::Boundary boundary) {
        // Thrown from the boundary callback, this leaves retire at the point where the journal
        // exists and the rest is still to do. Unlike a killed child, the exception unwinds
        // normally, so the check below confirms that the journal stayed.
        if (boundary == LearnerContentRetirement::Boundary::journalled)
            throw std::runtime_error("quit");
    };
    EXPECT_THROW(LearnerContentRetirement::retire(supportRoot, backup, inputs, operations),
                 std::runtime_error);
    ASSERT_TRUE(LearnerContentRetirement::hasPendingJournal(supportRoot));

    nextStart();
    finish(root->startUpTask());
    EXPECT_TRUE(coordinator->libraryReady()) << coordinator->recoveryProblem().value_or("");
    EXPECT_FALSE(LearnerContentRetirement::hasPendingJournal(supportRoot));
    // The journal gone and a receipt present together show that the retirement was finished and
    // not merely dropped.
    EXPECT_TRUE(LearnerContentRetirement::readReceipt(supportRoot).has_value());
    EXPECT_EQ(installedIDs(), courseIDs());
}

} // namespace
} // namespace tonemoor
