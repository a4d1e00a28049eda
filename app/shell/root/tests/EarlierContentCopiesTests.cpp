// A data root as the release before the content mark left it: the course's own MIDI copies (a
// curated piece's, with a passed take, and a lesson's supplied file) were written as the
// learner's files are, without the mark. The first start after the upgrade tells them from the
// learner's own by their names and bytes.

#include "app/imports/MIDIFilesSheet.h"
#include "app/imports/MIDIImportPage.h"
#include "app/library/LibraryOperations.h"
#include "app/platform/ShippedResources.h"
#include "app/practice/coordinator/CuratedPieceCopy.h"
#include "app/shell/library/RootLibrary.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/root/tests/LessonProgram.h"
#include "app/shell/tests/ProgramStarts.h"
#include "app/ui/toolkit/FakeFilePanels.h"
#include "app/ui/toolkit/LibraryEvents.h"
#include "core/backup/FullLearningBackup.h"
#include "core/base/Files.h"
#include "core/engine/assessment/PerformanceEvaluator.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

namespace tonemoor {
namespace {

namespace fs = std::filesystem;
using testing::Program;

const CuratedMusicPiece& pieceWithTitle(Program& p, const std::string& title) {
    const auto& pieces = p.root().state().curatedCatalogue.value().pieces;
    const auto piece = std::ranges::find(pieces, title, &CuratedMusicPiece::title);
    EXPECT_NE(piece, pieces.end()) << title;
    return *piece;
}

// A whole take of the piece that passed at full speed, as the curated practice records it.
ImportedPracticeResult passedWholeTake(const CuratedMusicPiece& piece, Instant at) {
    const auto playerNotes = static_cast<std::int64_t>(
        std::ranges::count(piece.track.notes, std::string("player"), &TrackNote::part));
    return {"earlier-pass",
            at,
            piece.arrangementID().value(),
            std::nullopt,
            std::nullopt,
            1.0,
            PracticePart::both,
            playerNotes,
            playerNotes,
            0,
            true,
            AssessmentMode::practice,
            true,
            std::nullopt,
            std::nullopt,
            true,
            std::string(PerformanceEvaluator::versionV4MusicalAnchors)};
}

class EarlierContentCopies : public ::testing::Test {
protected:
    ImportedMIDILibrary library() const { return ImportedMIDILibrary(data.path() / "ImportedMIDI"); }

    // Written as the earlier release wrote every record: without the content mark.
    std::string earlierRecord(std::span<const std::uint8_t> bytes, const std::string& name) const {
        StoredMIDIFile record = library().importFile(bytes, name, clock.now());
        record.contentCopy.reset();
        Files::writeAtomically(library().recordFilePath(record.id), encodeJson(record));
        return record.id;
    }

    // The earlier release's records, once the learner had practised: the course's copies of a
    // curated piece (with a passed take) and of a lesson's file, the learner's own copy of
    // another piece's file under a name of their own, and a file of their own.
    struct Records {
        std::string ode;
        std::string duet;
        std::string grace;
        std::string mine;
        std::string gracePiece;
    };
    Records earlierRecords(Program& earlier) const {
        Records records;
        const CuratedMusicPiece& odePiece = pieceWithTitle(earlier, "Ode to Joy");
        const CuratedMusicPiece& gracePieceRef = pieceWithTitle(earlier, "Amazing Grace");
        records.gracePiece = gracePieceRef.title;
        const fs::path catalogue = ShippedResources::folder().value() / "Library";
        const Bytes odeBytes = Files::readCapped(catalogue / odePiece.midiPath, 1 << 20);
        records.ode = earlierRecord(odeBytes, CuratedPieceCopy::importName(odePiece));
        library().recordPracticeResult(passedWholeTake(odePiece, clock.now()), records.ode);
        StoredMIDIFile passed = library().metadata(records.ode);
        passed.contentCopy.reset();
        Files::writeAtomically(library().recordFilePath(records.ode), encodeJson(passed));
        records.grace =
            earlierRecord(Files::readCapped(catalogue / gracePieceRef.midiPath, 1 << 20), "Grace for me.mid");
        for (const InstalledContentPack& installed : earlier.root().state().installedPacks)
            for (const PackAsset& asset : installed.pack.manifest.assets)
                if (asset.path.ends_with("lantern-duet.mid"))
                    records.duet = earlierRecord(Files::readCapped(installed.directory / asset.path, 1 << 20),
                                                 asset.path);
        records.mine = earlierRecord(testing::twoHandPiece(0), "Mine.mid");
        EXPECT_FALSE(records.duet.empty()) << "no lesson supplies the lantern duet";
        return records;
    }

    // The "Your MIDI files" sheet of a program, opened.
    static MIDIFilesSheet* openMIDIFiles(Program& p) {
        p.root().showMIDIFiles();
        p.settle();
        return static_cast<MIDIFilesSheet*>(p.window().sheets()->midiFiles());
    }
    static std::vector<std::string> listedNames(const MIDIImportModel& files) {
        std::vector<std::string> listed;
        for (const StoredMIDIFile& file : files.savedImports())
            listed.push_back(file.originalName);
        std::ranges::sort(listed);
        return listed;
    }

    testing::TemporaryFolder data;
    ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
    InMemoryPreferenceStore defaults;
};

TEST_F(EarlierContentCopies, AfterTheUpgradeTheCoursesCopiesAreItsOwnAndThePiecesKeepTheirHistory) {
    Records records;
    {
        Program earlier(data.path(), clock, defaults);
        records = earlierRecords(earlier);
    }
    const auto& [ode, duet, grace, mine, gracePiece] = records;
    ASSERT_EQ(library().list().files.size(), 4u);

    // The first start of this release.
    auto program = std::make_unique<Program>(data.path(), clock, defaults);
    Program& p = *program;
    EXPECT_EQ(library().metadata(ode).contentCopy, true);
    EXPECT_EQ(library().metadata(duet).contentCopy, true);
    EXPECT_EQ(library().metadata(grace).contentCopy, std::nullopt) << "the learner's, named as they chose";
    EXPECT_EQ(library().metadata(mine).contentCopy, std::nullopt);
    const CuratedMusicPiece& odePiece = pieceWithTitle(p, "Ode to Joy");
    EXPECT_EQ(p.root().curatedStatus(odePiece), "Whole take passed \u00b7 100%");

    // "Your MIDI files" lists the learner's files alone; the course's copies are not theirs to remove.
    auto* sheet = openMIDIFiles(p);
    ASSERT_NE(sheet, nullptr);
    MIDIImportModel& files = sheet->screen()->model();
    EXPECT_EQ(listedNames(files), (std::vector<std::string>{"Grace for me.mid", "Mine.mid"}));
    for (const std::string& copy : {ode, duet}) {
        EXPECT_TRUE(files.isContentCopy(copy));
        files.openSavedImport(copy);
        p.settle();
        files.removeCurrentPiece();
        p.settle();
        EXPECT_TRUE(fs::exists(library().recordFilePath(copy)));
    }
    EXPECT_EQ(ImportedMIDILibrary(data.path() / "ImportedMIDI").metadata(ode).practiceResults->size(), 1u);

    // The learner's copy of a curated piece's file goes with that piece's history: the prompt says so.
    files.openSavedImport(grace);
    p.settle();
    auto* remove = sheet->findChild<QAbstractButton*>("import-remove-piece");
    ASSERT_NE(remove, nullptr);
    ASSERT_TRUE(remove->isEnabled());
    remove->click();
    p.settle();
    QMessageBox* question = sheet->screen()->page()->removalQuestion();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text().toStdString(), "Remove this piece?");
    EXPECT_EQ(question->informativeText().toStdString(),
              "This file is also \u201c" + gracePiece +
                  "\u201d in Pieces. Its part choices and practice history are removed with it, that piece's "
                  "history too. The original file stays where it was.");
    question->reject();
    p.settle();

    // Settled once: the next start writes nothing of the library.
    const auto settled = testing::timedSnapshot(data.path() / "ImportedMIDI");
    sheet->reject();
    p.settle();
    program.reset();
    Program next(data.path(), clock, defaults);
    EXPECT_EQ(testing::timedSnapshot(data.path() / "ImportedMIDI"), settled);
}

TEST_F(EarlierContentCopies, ARestoredBackupFromBeforeTheMarkSettlesAsTheUpgradeDoesBeforeAnythingListsIt) {
    // A complete backup of the earlier release's library, made by this release before any
    // start of it settled the records: the backup holds the course's copies unmarked.
    const testing::TemporaryFolder saved;
    const fs::path backupFile = saved.path() / "a50-complete-backup.json";
    Records records;
    {
        Program earlier(data.path(), clock, defaults);
        records = earlierRecords(earlier);
        FakeFilePanels panels;
        LibraryOperations& operations = RootLibrary::of(earlier.root()).operations();
        operations.setPanels(panels);
        operations.exportCompleteBackup();
        testing::runEventsUntil([&] { return operations.runningTasks() == 0; });
        ASSERT_NE(panels.waiting(), nullptr) << earlier.root().state().learningIssue.value_or("");
        panels.choose(backupFile);
        std::ofstream(backupFile, std::ios::binary) << panels.saved.back().second;
    }
    const auto& [ode, duet, grace, mine, gracePiece] = records;
    const std::string odeRecord = library().recordFilePath(ode).filename().string();
    const FullLearningBackup backup = FullLearningBackup::decodeFile(backupFile);
    const auto odeEntry = std::ranges::find_if(
        backup.files, [&](const FullBackupFile& file) { return file.path.ends_with("/" + odeRecord); });
    ASSERT_NE(odeEntry, backup.files.end());
    ASSERT_EQ(std::string(odeEntry->data.begin(), odeEntry->data.end()).find("contentCopy"),
              std::string::npos)
        << "the backup holds the record marked";

    // Restored into a fresh data root, with "Your MIDI files" open from before the restore.
    testing::TemporaryFolder fresh;
    InMemoryPreferenceStore freshDefaults;
    Program p(fresh.path(), clock, freshDefaults);
    QPointer<MIDIFilesSheet> sheet = openMIDIFiles(p);
    ASSERT_NE(sheet, nullptr);
    std::set<std::string> everListed;
    const auto look = [&] {
        if (sheet)
            for (const StoredMIDIFile& file : sheet->screen()->model().savedImports())
                everListed.insert(file.id);
    };
    QObject::connect(&LibraryEvents::shared(), &LibraryEvents::libraryChanged, sheet, look);
    QObject::connect(&LibraryEvents::shared(), &LibraryEvents::libraryRestored, sheet, look);
    p.afterSettle = look;

    FakeFilePanels panels;
    LibraryOperations& operations = RootLibrary::of(p.root()).operations();
    operations.setPanels(panels);
    operations.restoreCompleteBackup();
    panels.choose(backupFile);
    testing::runEventsUntil([&] { return operations.runningTasks() == 0; });
    ASSERT_TRUE(p.root().state().pendingFullBackup) << p.root().state().learningIssue.value_or("");
    // What a library listed the moment the restore told the screens, or any time after.
    QObject::connect(&LibraryEvents::shared(), &LibraryEvents::libraryRestored, &p.root(), [&] {
        for (const StoredMIDIFile& file : ImportedMIDILibrary(fresh.path() / "ImportedMIDI").list().files)
            if (!file.isContentCopy())
                everListed.insert(file.id);
    });
    operations.restoreReviewedBackup();
    testing::runEventsUntil([&] { return operations.runningTasks() == 0; });
    p.settle();
    EXPECT_EQ(p.root().state().learningIssue,
              "Complete backup restored. Installed lessons and saved MIDI are available.");

    const ImportedMIDILibrary restored(fresh.path() / "ImportedMIDI");
    EXPECT_EQ(restored.metadata(ode).contentCopy, true);
    EXPECT_EQ(restored.metadata(duet).contentCopy, true);
    EXPECT_EQ(restored.metadata(grace).contentCopy, std::nullopt) << "the learner's, named as they chose";
    EXPECT_EQ(restored.metadata(mine).contentCopy, std::nullopt);
    EXPECT_FALSE(everListed.contains(ode));
    EXPECT_FALSE(everListed.contains(duet));
    EXPECT_EQ(p.root().curatedStatus(pieceWithTitle(p, "Ode to Joy")), "Whole take passed \u00b7 100%");

    ASSERT_NE(sheet, nullptr) << "the sheet closed";
    MIDIImportModel& after = sheet->screen()->model();
    EXPECT_EQ(listedNames(after), (std::vector<std::string>{"Grace for me.mid", "Mine.mid"}));
    EXPECT_FALSE(everListed.contains(ode));
    EXPECT_FALSE(everListed.contains(duet));
    // The course's copy cannot be removed from here, so the piece keeps its pass.
    after.openSavedImport(ode);
    p.settle();
    after.removeCurrentPiece();
    p.settle();
    EXPECT_EQ(ImportedMIDILibrary(fresh.path() / "ImportedMIDI").metadata(ode).practiceResults->size(), 1u);
    EXPECT_EQ(p.root().curatedStatus(pieceWithTitle(p, "Ode to Joy")), "Whole take passed \u00b7 100%");
    p.afterSettle = {};
}

} // namespace
} // namespace tonemoor
