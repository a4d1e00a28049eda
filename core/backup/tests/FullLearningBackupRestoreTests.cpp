/*
 * Restores a complete backup into a data root that already has content, and checks the merged
 * files, the saved progress and preferences, and the transaction folder. The fixture builds a
 * backup from a second root that shares one piece with the live one, and keeps the saves outside
 * the root, so tests can tell which saves ran. A restore stages the merged content, writes a
 * journal, swaps the folders, then saves progress and afterwards preferences. The interruption
 * tests stop that sequence at each counted disk change, run recovery, and compare the root with
 * snapshots of the untouched and the restored state.
 */
#include "core/backup/FullLearningBackup.h"

#include "core/backup/tests/CompleteBackupFixtures.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

namespace tonemoor {
namespace {

using namespace tonemoor::testing;
using E = FullLearningBackupError;
namespace fs = std::filesystem;

const std::string appVersion = "1.0.0";
const std::set<std::string> capabilities{};

// In the order a restore passes them when both content folders existed before.
const std::vector<std::string> boundaries{
    "journal-prepared",       "Packs-old-moved",      "Packs-new-moved",  "ImportedMIDI-old-moved",
    "ImportedMIDI-new-moved", "files-swapped",        "progress-written", "progress-journaled",
    "preferences-written",    "preferences-journaled"};

// What the application's stores would hold: written outside the data root, straight to disk
// so that a forked child's saves survive it, and never through the fault seam.
struct SavedState {
    fs::path folder;

    void saveProgress(const LearningBackup& progress) const {
        writeFile(folder / "progress.json", encodeJson(progress));
    }
    void savePreferences(const PreferenceTexts& preferences) const {
        writeFile(folder / "preferences.json", encodeJson(preferences));
    }
    // Empty when the folder does not exist, which the tests read as neither save having run. After
    // both saves it has two entries, one for each file.
    std::map<std::string, std::string> contents() const { return snapshot(folder); }
};

// Sets up a live root and a backup that overlap in part. Tests alter either side before calling
// restore, and call recover to play the next start of the application.
class CompleteBackupRestore : public ::testing::Test {
protected:
    TemporaryFolder folder;
    // This path and the one below are built from the temporary folder, which must therefore be
    // declared first.
    fs::path root = folder / "root";
    SavedState saved{folder / "saved"};
    FullLearningBackup backup;

    void SetUp() override {
        // The backup comes from another computer: one piece of its own, one shared with this
        // one, a pack file and an active index.
        const fs::path other = folder / "other";
        // A fixed clock keeps the current time out of the libraries, so the fixture is the same on
        // each run.
        const ImportedMIDILibrary otherLibrary(other / "ImportedMIDI", [] { return Instant{100}; });
        const StoredMIDIFile shared = otherLibrary.importFile(twoHandPiece(0), "shared.mid", Instant{100});
        otherLibrary.importFile(twoHandPiece(1), "theirs.mid", Instant{100});
        writeFile(other / "Packs/active.json", "{}");
        writeFile(other / "Packs/notes/readme.txt", "packs");
        backup = FullLearningBackup::build(other, emptyProgress(), {{"metronomeGain", "0.25"}}, Instant{5});

        const ImportedMIDILibrary library(root / "ImportedMIDI", [] { return Instant{100}; });
        fs::create_directories(root / "ImportedMIDI");
        // The shared piece is copied as files, the MIDI file together with its record, rather than
        // imported a second time. Both sides then hold identical bytes at the same paths, which
        // the merge must accept without calling them a conflict.
        for (const fs::path& file :
             {otherLibrary.midiFilePath(shared.id), otherLibrary.recordFilePath(shared.id)})
            fs::copy_file(file, root / "ImportedMIDI" / file.filename());
        library.importFile(twoHandPiece(2), "mine.mid", Instant{100});
        writeFile(root / "Packs/active.json", "{}");
    }

    std::vector<KeptPackCopy> restore(const FullLearningBackup::BoundaryObserver& observer = {},
                                      FullLearningBackup::SaveProgress saveProgress = {}) const {
        // By default the progress save succeeds. A test that needs it to fail passes its own
        // function.
        if (!saveProgress)
            saveProgress = [&] { saved.saveProgress(backup.progress); };
        // The final false keeps the check that installed packs load. With true, packs that do not
        // load would be tolerated.
        return backup.restore(
            root, appVersion, capabilities, [&](const PreferenceTexts& p) { saved.savePreferences(p); },
            saveProgress, observer, false);
    }
    // The course installed here at a version whose copy in the backup was shipped with other
    // words and a file it no longer has.
    void installCourseTheBackupHoldsOtherwise() {
        // Covers both ways the copies can differ: pack.json has other words on each side, and
        // dropped.mid exists only in the backup. A restore must neither overwrite the first nor
        // add the second.
        writeFile(root / "Packs/a50.course/1.0.0/pack.json", "today's words");
        for (const auto& [path, text] :
             std::map<std::string, std::string>{{"Packs/a50.course/1.0.0/pack.json", "earlier words"},
                                                {"Packs/a50.course/1.0.0/media/dropped.mid", "MThd-dropped"}})
            backup.files.push_back(FullBackupFile::make(path, bytesOf(text)));
    }
    // Returns how many journalled restores were carried to their end. Folders that are merely
    // cleared away do not count.
    std::int64_t recover() const {
        return FullLearningBackup::recoverInterruptedRestores(
            root, appVersion, capabilities, [&](const LearningBackup& p) { saved.saveProgress(p); },
            [&](const PreferenceTexts& p) { saved.savePreferences(p); });
    }
    // Matches by prefix alone, so a plain file with such a name would be listed too.
    // RecoveryRemovesUnjournalledFoldersAndFinishesJournalledOnesInNameOrder relies on the names
    // coming in order.
    std::vector<std::string> transactionFolders() const {
        std::vector<std::string> found;
        for (const std::string& name : Files::names(root))
            if (name.starts_with(".restore-"))
                found.push_back(name);
        return found;
    }
};

TEST_F(CompleteBackupRestore, MergesIntoTheLiveContentAndSavesProgressAndPreferences) {
    const auto before = snapshot(root);
    std::vector<std::string> told;
    restore([&](const std::string& boundary) { told.push_back(boundary); });

    // Comparing the whole list shows that each boundary is reported once and in the expected
    // order, which the crash test at the boundaries builds on.
    EXPECT_EQ(told, boundaries);
    const auto after = snapshot(root);
    for (const auto& [path, digest] : before)
        EXPECT_EQ(after.at(path), digest) << path; // nothing of this computer's content changed
    EXPECT_EQ(after.at("Packs/notes/readme.txt"), snapshot(folder / "other").at("Packs/notes/readme.txt"));
    // The live library had the shared piece and "mine", the backup the shared piece and "theirs".
    // The shared one is not doubled, so the union is three.
    EXPECT_EQ(ImportedMIDILibrary(root / "ImportedMIDI").loadAllMetadata().size(), 3u);
    EXPECT_TRUE(transactionFolders().empty());
    EXPECT_EQ(saved.contents().size(), 2u);

    // Restoring the same backup again adds nothing and still saves.
    fs::remove_all(saved.folder);
    restore();
    EXPECT_EQ(snapshot(root), after);
    EXPECT_EQ(saved.contents().size(), 2u);
}

TEST_F(CompleteBackupRestore, IntoAnEmptyRootCreatesBothFoldersFromTheBackup) {
    fs::remove_all(root);
    // With no imported piece left in the backup and no root on disk, nothing supplies an
    // ImportedMIDI folder, yet the restore must still create it, empty.
    backup.files.erase(
        std::remove_if(backup.files.begin(), backup.files.end(),
                       [](const FullBackupFile& f) { return f.path.starts_with("ImportedMIDI/"); }),
        backup.files.end());
    restore();
    EXPECT_TRUE(fs::is_directory(root / "ImportedMIDI"));
    EXPECT_TRUE(fs::is_empty(root / "ImportedMIDI"));
    EXPECT_EQ(contentsOf(root / "Packs/active.json"), "{}");
}

TEST_F(CompleteBackupRestore, KeepsActiveVersionsAndAddsTheBackupsForOtherPacks) {
    writeFile(root / "Packs/active.json", "{\"a50.a\":\"1.0.0\"}");
    // The backup names a50.a at 2.0.0 and a50.b at 1.0.0. The live index already has a50.a at
    // 1.0.0, so that choice stays, and only a50.b is taken over.
    for (FullBackupFile& file : backup.files)
        if (file.path == "Packs/active.json")
            file = FullBackupFile::make(file.path, bytesOf("{\"a50.a\":\"2.0.0\",\"a50.b\":\"1.0.0\"}"));
    // A rehearsal tolerates packs that do not load, which these do not.
    backup.restore(
        root, appVersion, capabilities, {}, [] {}, {}, true);
    EXPECT_EQ(contentsOf(root / "Packs/active.json"), "{\"a50.a\":\"1.0.0\",\"a50.b\":\"1.0.0\"}");
}

// A pack version is whole once installed: where the backup's copy of an installed version holds
// other files, the installed copy stays as it is, none of the backup's files of that version is
// staged, and the rest of the backup restores; a learner's own differing file still stops it.
TEST_F(CompleteBackupRestore, AnInstalledPackVersionTheBackupHoldsOtherwiseIsKeptAndTheRestRestores) {
    const std::string manifest = "Packs/a50.course/1.0.0/pack.json";
    const std::string media = "Packs/a50.course/1.0.0/media/tune.mid";
    using Texts = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Texts installed; // beside the fixture's own content
        Texts inBackup;
        std::vector<KeptPackCopy> kept;
        std::optional<std::string> conflicting = {};
    };
    // A version counts as installed when its pack.json is there; a folder without one is treated
    // as the learner's own files, where a difference is a conflict. The comparison starts from the
    // backup's files: in "the same copy" the installed version has a tune the backup lacks, and it
    // is still not reported as kept. In the two conflicting cases `kept` is not compared, because
    // the restore throws before returning a list.
    const std::vector<Case> cases{
        {"other words at the same version",
         {{manifest, "today's words"}, {media, "MThd"}},
         {{manifest, "earlier words"},
          {media, "MThd"},
          {"Packs/a50.course/1.0.0/media/gone.mid", "MThd-gone"}},
         {{"a50.course", "1.0.0"}}},
        {"a file the installed copy does not have",
         {{manifest, "words"}},
         {{manifest, "words"}, {media, "MThd"}},
         {{"a50.course", "1.0.0"}}},
        {"the same copy", {{manifest, "words"}, {media, "MThd"}}, {{manifest, "words"}}, {}},
        {"a version not installed here",
         {{manifest, "today's words"}},
         {{"Packs/a50.course/0.9.0/pack.json", "earlier words"}},
         {}},
        {"two installed versions, one held otherwise",
         {{manifest, "words"}, {"Packs/a50.course/0.9.0/pack.json", "earlier words"}},
         {{manifest, "other words"}, {"Packs/a50.course/0.9.0/pack.json", "earlier words"}},
         {{"a50.course", "1.0.0"}}},
        {"a folder of that name that holds no pack",
         {{"Packs/a50.course/1.0.0/notes.txt", "mine"}},
         {{"Packs/a50.course/1.0.0/notes.txt", "theirs"}},
         {},
         "Packs/a50.course/1.0.0/notes.txt"},
        {"a learner's own differing file beside a kept pack",
         {{manifest, "today's words"}, {"Packs/notes/readme.txt", "mine"}},
         {{manifest, "earlier words"}},
         {},
         "Packs/notes/readme.txt"},
    };
    // Each case adds files to both the backup and the root, so both are put back from these copies
    // before the next one begins.
    const FullLearningBackup fixture = backup;
    const fs::path pristine = folder / "pristine";
    Files::copyTree(root, pristine);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(root);
        fs::remove_all(saved.folder);
        Files::copyTree(pristine, root);
        for (const auto& [path, text] : c.installed)
            writeFile(root / path, text);
        backup = fixture;
        for (const auto& [path, text] : c.inBackup)
            backup.files.push_back(FullBackupFile::make(path, bytesOf(text)));
        const auto before = snapshot(root);

        std::vector<KeptPackCopy> kept;
        const auto refusal = completeBackupRefusal([&] { kept = restore(); });
        if (c.conflicting) {
            // The conflict is found before anything live changes: the root equals its snapshot,
            // with no transaction folder left in it, and neither save has run.
            EXPECT_EQ(refusal, E::conflictingFile(*c.conflicting));
            EXPECT_EQ(snapshot(root), before);
            EXPECT_TRUE(saved.contents().empty());
            continue;
        }
        ASSERT_FALSE(refusal.has_value()) << refusal->description();
        EXPECT_EQ(kept, c.kept);
        const auto after = snapshot(root);
        for (const auto& [path, digest] : before)
            EXPECT_EQ(after.at(path), digest) << path;
        // The closing slash limits the match to this exact version; without it "1.0.0" would also
        // cover a version such as "1.0.0-beta".
        const auto keptHere = [&](const std::string& path) {
            return std::ranges::any_of(c.kept, [&](const KeptPackCopy& copy) {
                return path.starts_with("Packs/" + copy.packID + "/" + copy.version + "/");
            });
        };
        // For a kept version only the presence of the file is compared, so gone.mid must stay
        // absent. The content of files that were there before has been checked by the digests
        // above. Files of other versions must arrive with the backup's text.
        for (const auto& [path, text] : c.inBackup)
            if (keptHere(path))
                EXPECT_EQ(after.count(path), before.count(path)) << path;
            else
                EXPECT_EQ(contentsOf(root / path), text) << path;
        // The learner's data comes back whatever was kept.
        EXPECT_EQ(ImportedMIDILibrary(root / "ImportedMIDI").loadAllMetadata().size(), 3u);
        EXPECT_EQ(contentsOf(root / "Packs/notes/readme.txt"), "packs");
        EXPECT_EQ(saved.contents().size(), 2u);
        EXPECT_TRUE(transactionFolders().empty());
    }
}

TEST_F(CompleteBackupRestore, RefusalsBeforeTheJournalLeaveEverythingAsItWas) {
    const auto before = snapshot(root);
    const auto refusal = [&] { return completeBackupRefusal([&] { restore(); }); };

    // The fixture's root has no such file while the backup's copy says "packs", so this makes a
    // conflict. Each change is taken back after its refusal, for two reasons: the next refusal
    // must have its own cause, and the final snapshot must match the first.
    writeFile(root / "Packs/notes/readme.txt", "different");
    EXPECT_EQ(refusal(), E::conflictingFile("Packs/notes/readme.txt"));
    fs::remove_all(root / "Packs/notes");

    fs::create_symlink("/etc", root / "ImportedMIDI/link");
    const auto linked = refusal();
    ASSERT_TRUE(linked.has_value());
    EXPECT_EQ(linked->errorCase(), E::Case::unsafePath);
    // The link is found in the staged copy, not in the live folder. The name of the transaction
    // folder is not known beforehand, so only the end of the path is compared.
    EXPECT_TRUE(linked->detail()->ends_with("/staging/ImportedMIDI/link")) << *linked->detail();
    fs::remove(root / "ImportedMIDI/link");

    // Staged content that does not verify: an index naming a pack that is not there.
    writeFile(root / "Packs/active.json", "{\"a50.missing\":\"1.0.0\"}");
    EXPECT_ANY_THROW(restore());
    writeFile(root / "Packs/active.json", "{}");

    EXPECT_EQ(snapshot(root), before);
    EXPECT_TRUE(saved.contents().empty());
}

TEST_F(CompleteBackupRestore, AFailingProgressSaveUndoesTheSwapAndPassesItsErrorOn) {
    const auto before = snapshot(root);
    // The test asks for the store's own error type, since the caller must learn why its save
    // failed and not merely that the restore did.
    EXPECT_THROW(restore({}, [] { throw std::runtime_error("store closed"); }), std::runtime_error);
    EXPECT_EQ(snapshot(root), before);
    // Zero shows that the undo left no journal behind, so a restore reported as failed is not
    // applied at the next start.
    EXPECT_EQ(recover(), 0);
}

TEST_F(CompleteBackupRestore, AFailingPreferenceSaveIsRecoveredAtTheNextStart) {
    // Progress has been saved by the time the preferences fail, so the files can no longer be put
    // back without contradicting it. The restore keeps its journal instead, and recovery finishes
    // the work.
    const auto refusal = completeBackupRefusal([&] {
        backup.restore(
            root, appVersion, capabilities,
            [](const PreferenceTexts&) { throw std::runtime_error("no GUI"); },
            [&] { saved.saveProgress(backup.progress); }, {}, false);
    });
    ASSERT_EQ(transactionFolders().size(), 1u);
    EXPECT_EQ(refusal, E::recoveryRequired((root / transactionFolders()[0]).string()));
    EXPECT_EQ(refusal->description(), "A restore needs recovery before content can open. Retained files: " +
                                          (root / transactionFolders()[0]).string() + ".");
    EXPECT_EQ(recover(), 1);
    EXPECT_TRUE(transactionFolders().empty());
    EXPECT_EQ(saved.contents().size(), 2u);
}

TEST_F(CompleteBackupRestore, RecoveryRemovesUnjournalledFoldersAndFinishesJournalledOnesInNameOrder) {
    // This folder has staging but no journal, as after a stop before the journal was written.
    // Recovery must remove it without counting it.
    fs::create_directories(root / ".restore-0/staging/Packs");
    std::vector<std::string> progressOrder;
    const auto keepPreferences = [&](const PreferenceTexts&) {
        throw std::runtime_error("kept for recovery");
    };
    for (int i = 0; i < 2; ++i)
        EXPECT_ANY_THROW(backup.restore(
            root, appVersion, capabilities, keepPreferences, [] {}, {}, false));
    // The folder made by hand and the two failed restores make three, which also shows that
    // starting a second restore leaves the first one's folder alone.
    EXPECT_EQ(transactionFolders().size(), 3u);
    const auto journals = transactionFolders();

    std::vector<std::string> finished;
    // The callback finds out which transaction is being finished by looking for the first journal
    // it has not recorded yet. In the first call both are present and journals[1] is noted; by the
    // second that one is done, so journals[2] is. Had recovery begun with journals[2], its folder
    // would be gone at the second call and the list would have only one entry.
    const std::int64_t count = FullLearningBackup::recoverInterruptedRestores(
        root, appVersion, capabilities, [&](const LearningBackup&) {},
        [&](const PreferenceTexts&) {
            for (const std::string& name : transactionFolders())
                if (fs::exists(root / name / "transaction.json") &&
                    std::find(finished.begin(), finished.end(), name) == finished.end()) {
                    finished.push_back(name);
                    break;
                }
        });
    EXPECT_EQ(count, 2);
    EXPECT_EQ(finished, (std::vector<std::string>{journals[1], journals[2]}));
    EXPECT_TRUE(transactionFolders().empty());
    // A root that does not exist has nothing to recover, so the empty callbacks are not called.
    EXPECT_EQ(
        FullLearningBackup::recoverInterruptedRestores(folder / "absent", appVersion, capabilities, {}, {}),
        0);
}

TEST_F(CompleteBackupRestore, RecoveryRefusesWhatItCannotCarryForward) {
    // Staging, live and rollback of one folder all present: no move can be right.
    const fs::path transaction = root / ".restore-A";
    // The live Packs folder comes from the fixture, so these two make all three places occupied.
    // In the course of a swap at least one of them is empty, which is how recovery can tell what
    // remains to be moved.
    fs::create_directories(transaction / "staging/Packs");
    fs::create_directories(transaction / "rollback/Packs");
    writeFile(transaction / "transaction.json", encodeJson(FullLearningBackup::RestoreJournal{
                                                    Uuid::generate(), "prepared", emptyProgress(), {}, {}}));
    EXPECT_EQ(completeBackupRefusal([&] { recover(); }), E::recoveryRequired(transaction.string()));
    fs::remove_all(transaction);

    // A file with the prefix blocks every start.
    writeFile(root / ".restore-file", "");
    EXPECT_EQ(completeBackupRefusal([&] { recover(); }),
              E::recoveryRequired((root / ".restore-file").string()));
    fs::remove(root / ".restore-file");

    // A journal too long to be one this restore wrote is not read.
    fs::create_directories(transaction);
    // Spaces one byte past the limit: the refusal must keep the folder for the learner rather than
    // treat an unusable journal as none and delete the folder.
    writeFile(transaction / "transaction.json",
              std::string(FullLearningBackup::RestoreJournal::byteLimit + 1, ' '));
    EXPECT_EQ(completeBackupRefusal([&] { recover(); }), E::recoveryRequired(transaction.string()));
}

TEST_F(CompleteBackupRestore, RunsOnAWorkerThreadWhoseCallbacksTheCallerGives) {
    auto done = backup.restoreOnWorker(
        root, appVersion, capabilities, [&](const PreferenceTexts& p) { saved.savePreferences(p); },
        [&] { saved.saveProgress(backup.progress); }, false);
    // The saves happen on the worker, so their files may be looked at only after this wait. The
    // callbacks also refer to the fixture, which has to outlive the work.
    done.get();
    EXPECT_EQ(saved.contents().size(), 2u);
}

TEST_F(CompleteBackupRestore, StagedFilesReachTheDiskTogetherJustBeforeTheJournal) {
    // What staging holds: this computer's content copied, and the backup's files.
    std::set<std::string> stagedFiles;
    // The snapshot lists folders as well as files, so despite its name the set also holds entries
    // such as "Packs", and these too are expected to be synced once.
    for (const auto& [path, digest] : snapshot(root))
        stagedFiles.insert(path);
    for (const FullBackupFile& file : backup.files)
        stagedFiles.insert(file.path);

    std::vector<std::pair<FileOperation, fs::path>> seen;
    {
        // The hook returns 0, which lets each operation go ahead, so it only records. Syncs and
        // renames share one list to keep their order relative to each other.
        Files::FaultHookScope watch([&](FileOperation operation, const fs::path& path) {
            if (operation == FileOperation::sync || operation == FileOperation::rename)
                seen.emplace_back(operation, path);
            return 0;
        });
        restore();
    }
    // The journal takes effect with the rename that gives it its final name. A staged file synced
    // after that moment could be lost in a power cut while the journal already promises it.
    const auto journal = std::find_if(seen.begin(), seen.end(), [](const auto& operation) {
        return operation.first == FileOperation::rename && operation.second.filename() == "transaction.json";
    });
    ASSERT_NE(journal, seen.end());
    const fs::path staging = journal->second.parent_path() / "staging";

    std::map<fs::path, int> syncs;
    for (auto operation = seen.begin(); operation != journal; ++operation)
        if (operation->first == FileOperation::sync && Files::isWithin(staging, operation->second))
            ++syncs[operation->second];
    for (const std::string& file : stagedFiles)
        EXPECT_EQ(syncs[staging / file], 1) << file;
    // Each folder once, not once for every file written into it.
    for (const auto& [path, count] : syncs)
        EXPECT_EQ(count, 1) << path;
    // Folders that exist only through a backup path, such as Packs/notes, are not in the expected
    // set, so the syncs must outnumber it.
    EXPECT_GT(syncs.size(), stagedFiles.size());
}

// --- Interruptions ---------------------------------------------------------------------

// The two outcomes a restore may leave once recovery has run.
struct References {
    std::map<std::string, std::string> untouched;
    std::map<std::string, std::string> restored;
    std::map<std::string, std::string> savedWhenRestored;
};

// Runs one undisturbed restore to count its disk changes and to record the two permitted outcomes.
// Each test then repeats the same restore from the pristine copy with a crash, a link or an error
// placed at one of those changes.
class CompleteBackupInterruption : public CompleteBackupRestore {
protected:
    fs::path pristine = folder / "pristine";
    References references;
    std::size_t mutations = 0;

    void SetUp() override {
        CompleteBackupRestore::SetUp();
        // Whatever step a restore stops at, a kept pack copy stays as it was.
        installCourseTheBackupHoldsOtherwise();
        Files::copyTree(root, pristine);
        references.untouched = snapshot(root);
        {
            // Counts with the same isMutation test that the hooks below use, so the numbers 1 to
            // `mutations` name the same steps there. This needs a restore from the same start to
            // perform the same sequence each time.
            Files::FaultHookScope counter([&](FileOperation operation, const fs::path&) {
                mutations += isMutation(operation) ? 1 : 0;
                return 0;
            });
            ASSERT_EQ(restore(), (std::vector<KeptPackCopy>{{"a50.course", "1.0.0"}}));
        }
        references.restored = snapshot(root);
        references.savedWhenRestored = saved.contents();
        // If the two references were equal, the outcome checks could not tell an undone restore
        // from a finished one. The minimum count below guards against loops that run hardly at all
        // and pass for that reason.
        ASSERT_NE(references.untouched, references.restored);
        ASSERT_GT(mutations, 20u);
        RecordProperty("mutations", static_cast<int>(mutations));
    }

    void reset() {
        // The saves go as well as the root, because an empty saved folder is later taken to mean
        // that this round saved nothing.
        fs::remove_all(root);
        fs::remove_all(saved.folder);
        Files::copyTree(pristine, root);
    }

    // Runs the restore in a child that dies where `dies` says, then recovers here.
    void restoreInDyingChild(const std::function<void()>& arrange) {
        // Any exit status is accepted, as the child may die on purpose, throw or run to its end.
        // Only a child that could not be started or was ended by a signal fails the test. What it
        // wrote to disk remains, while its changes to memory are lost.
        ASSERT_NE(exitStatusOfDyingChild(arrange), -1);
    }

    // After recovery the root is one of the two references, with what the saves left to match.
    void expectWholeOutcome(const std::string& where) {
        EXPECT_NO_THROW(recover()) << where;
        const auto now = snapshot(root);
        // Recovery itself runs the saves for a journalled restore, so an empty folder here means
        // that no journal was in place and the root must be as before. Once anything has been
        // saved, the files and both saves must be complete.
        if (saved.contents().empty())
            EXPECT_EQ(now, references.untouched) << where;
        else {
            EXPECT_EQ(now, references.restored) << where;
            EXPECT_EQ(saved.contents(), references.savedWhenRestored) << where;
        }
    }
};

TEST_F(CompleteBackupInterruption, ACrashBeforeEachFileChangeEndsUntouchedOrFullyRestored) {
    for (std::size_t k = 1; k <= mutations; ++k) {
        reset();
        restoreInDyingChild([&] {
            std::size_t seen = 0;
            Files::FaultHookScope crash([&](FileOperation operation, const fs::path&) {
                // The count rises for changes only and is tested before the change is made, so k =
                // 1 stops with nothing done. _exit runs no destructors, so the restore gets no
                // chance to tidy up, just as when the process is killed.
                if (isMutation(operation) && ++seen == k)
                    ::_exit(0);
                return 0;
            });
            restore();
        });
        expectWholeOutcome("crash before mutation " + std::to_string(k));
    }
}

TEST_F(CompleteBackupInterruption, ACrashAtEachNamedBoundaryIsCarriedForward) {
    for (const std::string& boundary : boundaries) {
        reset();
        restoreInDyingChild([&] {
            restore([&](const std::string& reached) {
                if (reached == boundary)
                    ::_exit(0);
            });
        });
        expectWholeOutcome("crash at " + boundary);
        // expectWholeOutcome would also accept an untouched root, which is too lenient here.
        EXPECT_EQ(snapshot(root), references.restored) << boundary; // every boundary follows the journal
    }
}

// Before each change, the folder holding the item about to change is swapped for a link to a
// copy of it elsewhere. Whatever the step, the copy stays as it was, no link takes the place of
// live content, and a restore reported done is the whole restore.
TEST_F(CompleteBackupInterruption, AFolderSwappedForALinkBeforeEachFileChangeNeverLeadsOutside) {
    for (std::size_t k = 1; k <= mutations; ++k) {
        reset();
        const std::string where = "link planted before mutation " + std::to_string(k);
        // Each round has its own two folders, so a copy left from an earlier round cannot get in
        // the way of the swap or of the comparison.
        PlantedLink link{k, root, folder / ("aside-" + std::to_string(k)),
                         folder / ("elsewhere-" + std::to_string(k))};
        bool restored = false;
        {
            Files::FaultHookScope plant(link.hook());
            try {
                restore();
                restored = true;
            } catch (const std::exception&) {
                // Failing is what a swapped folder may do to a restore.
            }
        }
        // The hook skips a change whose holding folder is not below the root or is not a real
        // folder at that moment. No link was planted then, and there is nothing to check.
        if (!link.swapped)
            continue;
        // Checked whether the restore succeeded or failed: a write or removal that followed the
        // link would show up as a change in the copy.
        EXPECT_TRUE(link.untouched()) << where;
        for (const char* name : {"Packs", "ImportedMIDI"})
            EXPECT_FALSE(fs::is_symlink(root / name)) << where << " " << name;
        if (restored) {
            // All but the transaction folder, which the planted link may have kept from being
            // removed: a link there waits for the learner at the next start.
            auto live = snapshot(root);
            std::erase_if(live, [](const auto& item) { return item.first.starts_with(".restore-"); });
            EXPECT_EQ(live, references.restored) << where;
            EXPECT_EQ(saved.contents(), references.savedWhenRestored) << where;
        }
    }
}

TEST_F(CompleteBackupInterruption, AFailedFileOperationAtEachStepIsUndoneOrKeptForRecovery) {
    for (std::size_t k = 1; k <= mutations; ++k) {
        reset();
        std::size_t seen = 0;
        std::optional<std::string> failure;
        bool recoveryRequired = false;
        {
            Files::FaultHookScope fault([&](FileOperation operation, const fs::path&) {
                // Only the k-th change fails. The count moves past k at once, so the undo that
                // follows works normally. Odd steps give an input/output error and even ones a
                // full disk, for example ENOSPC at k = 4.
                return isMutation(operation) && ++seen == k ? (k % 2 == 0 ? ENOSPC : EIO) : 0;
            });
            try {
                restore();
            } catch (const FullLearningBackupError& error) {
                // This case is set apart because it promises that the next start finishes the
                // restore, whereas other errors promise that nothing was changed.
                recoveryRequired = error.errorCase() == E::Case::recoveryRequired;
                failure = error.description();
            } catch (const std::exception& error) {
                failure = error.what();
            }
        }
        const std::string where = "failure at mutation " + std::to_string(k);
        // A plain failure must leave nothing for recovery to do. The other branch takes in both a
        // restore kept for recovery and one that succeeded although a step failed, so the number
        // of recovered restores is not checked there, only the final state.
        if (failure && !recoveryRequired) {
            // A restore the learner was told had failed is never applied later.
            EXPECT_EQ(recover(), 0) << where;
            EXPECT_EQ(snapshot(root), references.untouched) << where;
            EXPECT_TRUE(saved.contents().empty()) << where;
        } else {
            recover();
            EXPECT_EQ(snapshot(root), references.restored) << where;
            EXPECT_EQ(saved.contents(), references.savedWhenRestored) << where;
        }
    }
}

TEST_F(CompleteBackupInterruption, AnUndoThatCannotFinishKeepsTheFolderForRecovery) {
    reset();
    bool undoing = false;
    const auto failingSave = [&] {
        // Set when the save is reached, which is after the swap. The renames that put the new
        // Packs in place therefore succeed, and only the one that would take it back fails.
        undoing = true;
        throw std::runtime_error("store closed");
    };
    {
        Files::FaultHookScope fault([&](FileOperation operation, const fs::path& path) {
            return undoing && operation == FileOperation::rename && path == root / "Packs" ? EIO : 0;
        });
        const auto refusal = completeBackupRefusal([&] { restore({}, failingSave); });
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->errorCase(), E::Case::recoveryRequired);
    }
    ASSERT_EQ(transactionFolders().size(), 1u);
    // The journal is still there, so recovery goes forward to the restored state although the save
    // had failed. That is why the caller was told that recovery is required and not simply that
    // the restore failed.
    EXPECT_EQ(recover(), 1);
    EXPECT_EQ(snapshot(root), references.restored);
}

TEST_F(CompleteBackupInterruption, AJournalThatCannotBeUnlinkedAfterAnUndoRequiresRecovery) {
    reset();
    const auto failingSave = [] { throw std::runtime_error("store closed"); };
    {
        // At this point the undo has put the files back, but a journal that stays would make the
        // next start apply the restore again. Reporting a plain failure would then be untrue, as
        // the recovery below shows by finishing with the restored content.
        Files::FaultHookScope fault([&](FileOperation operation, const fs::path& path) {
            return operation == FileOperation::remove && path.filename() == "transaction.json" ? EIO : 0;
        });
        const auto refusal = completeBackupRefusal([&] { restore({}, failingSave); });
        ASSERT_TRUE(refusal.has_value());
        EXPECT_EQ(refusal->errorCase(), E::Case::recoveryRequired);
    }
    EXPECT_EQ(recover(), 1);
    EXPECT_EQ(snapshot(root), references.restored);

    // With the journal gone but the folder left, the next start only clears it away.
    reset();
    {
        // Here the journal has been removed and only the rollback folder resists. Nothing can be
        // applied later, so the store's own error is passed on, and the remaining folder is
        // cleared at the next start with a count of zero.
        Files::FaultHookScope fault([&](FileOperation operation, const fs::path& path) {
            return operation == FileOperation::remove && path.filename() == "rollback" ? EIO : 0;
        });
        EXPECT_THROW(restore({}, failingSave), std::runtime_error);
    }
    EXPECT_EQ(transactionFolders().size(), 1u);
    EXPECT_EQ(recover(), 0);
    EXPECT_EQ(snapshot(root), references.untouched);
    EXPECT_TRUE(saved.contents().empty());
}

} // namespace
} // namespace tonemoor
