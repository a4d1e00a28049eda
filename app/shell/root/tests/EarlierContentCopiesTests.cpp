// A data root as the release before the content mark left it: the course's own MIDI copies (a
// curated piece's, with a passed take, and a lesson's supplied file) were written as the
// learner's files are, without the mark. The first start after the upgrade tells them from the
// learner's own by their names and bytes.

#include "app/imports/MIDIFilesSheet.h"
#include "app/imports/MIDIImportPage.h"
#include "app/platform/ShippedResources.h"
#include "app/practice/coordinator/CuratedPieceCopy.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/root/tests/LessonProgram.h"
#include "app/shell/tests/ProgramStarts.h"
#include "core/base/Files.h"
#include "core/engine/assessment/PerformanceEvaluator.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <algorithm>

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

    testing::TemporaryFolder data;
    ManualClock clock{5'000'000'000, Instant{86400.0 * 9000 + 3600 * 10}};
    InMemoryPreferenceStore defaults;
};

TEST_F(EarlierContentCopies, AfterTheUpgradeTheCoursesCopiesAreItsOwnAndThePiecesKeepTheirHistory) {
    std::string ode;
    std::string duet;
    std::string grace;
    std::string mine;
    std::string gracePiece;
    {
        // The earlier release, once the learner had practised: its packs and its records.
        Program earlier(data.path(), clock, defaults);
        const CuratedMusicPiece& odePiece = pieceWithTitle(earlier, "Ode to Joy");
        const CuratedMusicPiece& gracePieceRef = pieceWithTitle(earlier, "Amazing Grace");
        gracePiece = gracePieceRef.title;
        const fs::path catalogue = ShippedResources::folder().value() / "Library";
        const Bytes odeBytes = Files::readCapped(catalogue / odePiece.midiPath, 1 << 20);
        ode = earlierRecord(odeBytes, CuratedPieceCopy::importName(odePiece));
        library().recordPracticeResult(passedWholeTake(odePiece, clock.now()), ode);
        StoredMIDIFile passed = library().metadata(ode);
        passed.contentCopy.reset();
        Files::writeAtomically(library().recordFilePath(ode), encodeJson(passed));
        // The learner's own copy of another piece's file, under a name of their own.
        grace =
            earlierRecord(Files::readCapped(catalogue / gracePieceRef.midiPath, 1 << 20), "Grace for me.mid");
        for (const InstalledContentPack& installed : earlier.root().state().installedPacks)
            for (const PackAsset& asset : installed.pack.manifest.assets)
                if (asset.path.ends_with("lantern-duet.mid"))
                    duet = earlierRecord(Files::readCapped(installed.directory / asset.path, 1 << 20),
                                         asset.path);
        mine = earlierRecord(testing::twoHandPiece(0), "Mine.mid");
        ASSERT_FALSE(duet.empty()) << "no lesson supplies the lantern duet";
    }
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
    p.root().showMIDIFiles();
    p.settle();
    auto* sheet = static_cast<MIDIFilesSheet*>(p.window().sheets()->midiFiles());
    ASSERT_NE(sheet, nullptr);
    MIDIImportModel& files = sheet->screen()->model();
    std::vector<std::string> listed;
    for (const StoredMIDIFile& file : files.savedImports())
        listed.push_back(file.originalName);
    std::ranges::sort(listed);
    EXPECT_EQ(listed, (std::vector<std::string>{"Grace for me.mid", "Mine.mid"}));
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

} // namespace
} // namespace tonemoor
