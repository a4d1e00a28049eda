/*
 * Checks when a repertoire piece may be rehearsed, how a rehearsal is cut to one section, and how
 * a curated piece becomes a file in the imported library. The PracticeRequests tests call static
 * functions on packs held in memory and touch no files. The CuratedPieceCopyTest cases work in a
 * temporary folder, where prepare reads the music from Library and writes the copy to ImportedMIDI
 * beside it. Those cases pass state from call to call through the disk, so what they read back has
 * really been stored.
 */
#include "app/practice/coordinator/CuratedPieceCopy.h"
#include "app/practice/coordinator/PracticeRequests.h"
#include "app/practice/coordinator/tests/RepertoireFixtures.h"
#include "core/libraries/tests/CuratedFixtures.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

namespace tonemoor {
namespace {

using namespace testing;
namespace fs = std::filesystem;

// A fixed instant lets importedAt be compared exactly, and lets a later call be told apart by a
// time advanced from it.
const Instant now{2e6};

TEST(PracticeRequests, UnlocksAPieceOnceItsLessonsPrerequisitesAreReady) {
    const ContentPack pack = repertoirePack();
    const RepertoirePieceDefinition& piece = repertoirePiece(pack);
    EXPECT_FALSE(PracticeRequests::isRepertoirePieceUnlocked(piece, pack, {pack}, {}, now));
    // Ready evidence for a skill the lesson does not ask for counts as none: "chords" leaves the
    // piece locked, while "basics" below opens it.
    EXPECT_FALSE(
        PracticeRequests::isRepertoirePieceUnlocked(piece, pack, {pack}, {readySkill("chords")}, now));
    EXPECT_TRUE(
        PracticeRequests::isRepertoirePieceUnlocked(piece, pack, {pack}, {readySkill("basics")}, now));

    const ContentPack open = repertoirePack(false);
    EXPECT_TRUE(PracticeRequests::isRepertoirePieceUnlocked(repertoirePiece(open), open, {open}, {}, now));

    RepertoirePieceDefinition lessonless = piece;
    // The pack used here needs no evidence, so the lesson id that matches nothing is what keeps
    // this piece locked.
    lessonless.lessonID = "missing";
    EXPECT_FALSE(PracticeRequests::isRepertoirePieceUnlocked(lessonless, open, {open}, {}, now));
    EXPECT_FALSE(
        PracticeRequests::isRepertoirePieceUnlocked(repertoirePiece(open), open, {open, open}, {}, now))
        << "packs that do not fit together unlock nothing";
}

TEST(PracticeRequests, CutsARehearsalToItsSection) {
    const ContentPack pack = repertoirePack();
    const auto request = PracticeRequests::rehearsal(repertoirePiece(pack), pack, "bar2");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->section.id, "bar2");
    EXPECT_EQ(request->part, PracticePart::both);
    EXPECT_EQ(request->speed, 0.75);
    EXPECT_EQ(request->returnActiveKey, std::nullopt);
    ASSERT_EQ(request->track.playerNotes().size(), 5u);
    EXPECT_EQ(request->track.playerNotes().front()->id, "r4");
    // The cut track counts beats from the start of its section. The first note of bar2 therefore
    // stands at 0, wherever it stood in the whole piece.
    EXPECT_EQ(request->track.playerNotes().front()->startBeat, 0);
    EXPECT_EQ(request->track.sections.front().id, "bar2") << "named after its first bar";

    // The section takes part in the request's id, so two rehearsals of one piece can be told
    // apart.
    EXPECT_NE(PracticeRequests::rehearsal(repertoirePiece(pack), pack, "bar1")->id, request->id);
    // An unknown section, one that starts or ends inside a bar, and a pack without the piece's
    // track each give nullopt instead of a partly filled request.
    EXPECT_EQ(PracticeRequests::rehearsal(repertoirePiece(pack), pack, "missing"), std::nullopt);
    EXPECT_EQ(PracticeRequests::rehearsal(repertoirePiece(pack), pack, "inside"), std::nullopt);
    ContentPack trackless = pack;
    trackless.tracks.clear();
    EXPECT_EQ(PracticeRequests::rehearsal(repertoirePiece(pack), trackless, "bar1"), std::nullopt);
}

TEST(PracticeRequests, AcceptsOnlyTheThreeRehearsalSpeeds) {
    for (double speed : {0.5, 0.75, 1.0})
        EXPECT_TRUE(PracticeRequests::isRehearsalSpeed(speed)) << speed;
    // 0.7500001 shows that speeds are compared without tolerance. That works because 0.5, 0.75 and
    // 1.0 have exact binary values.
    for (double speed : {1.25, 0.7500001, 0.0, -1.0})
        EXPECT_FALSE(PracticeRequests::isRehearsalSpeed(speed)) << speed;
}

TEST(PracticeRequests, MapsAPreviewsMediaIntoItsPackFolder) {
    // Each asset's id maps to the pack folder joined with the asset's path inside the pack:
    // "/packs/songs" gives "/packs/songs/media/rain.caf". Without a pack the map is empty and the
    // folder is not used.
    EXPECT_EQ(PracticeRequests::previewMediaAssets(repertoirePack(), "/packs/songs"),
              (AudioMediaMap{{"rain", "/packs/songs/media/rain.caf"}}));
    EXPECT_TRUE(PracticeRequests::previewMediaAssets(std::nullopt, "/packs/songs").empty());
}

class CuratedPieceCopyTest : public ::testing::Test {
protected:
    CuratedPieceCopyTest() {
        library_.pieces = {curatedPiece("ode_to_joy")};
        writeCatalogue(catalogue(), library_);
    }

    fs::path catalogue() const { return fs::path(folder_.path().toStdString()) / "Library"; }
    const CuratedMusicPiece& piece() const { return library_.pieces.front(); }
    // Builds a new library object over the same folder at each call, so a check sees what was
    // saved and not what an earlier object still held in memory.
    ImportedMIDILibrary imported() const {
        return ImportedMIDILibrary(fs::path(folder_.path().toStdString()) / "ImportedMIDI");
    }

    QTemporaryDir folder_;
    CuratedMusicLibrary library_;
};

TEST_F(CuratedPieceCopyTest, ImportsThePieceWithItsStartingPartsAndSettings) {
    const auto outcome = CuratedPieceCopy::prepare(piece(), catalogue(), imported(), now);
    ASSERT_TRUE(std::holds_alternative<CuratedPieceCopy::Ready>(outcome));
    EXPECT_EQ(std::get<CuratedPieceCopy::Ready>(outcome).fileID, piece().midiSHA256);

    const StoredMIDIFile stored = imported().metadata(piece().midiSHA256);
    EXPECT_EQ(stored.originalName, "Title of ode_to_joy · A50 v1.0.0.mid");
    EXPECT_EQ(stored.importedAt, now);
    // The two tracks start as melody for the right and the left hand, so both belong to the
    // learner until the choices are changed.
    EXPECT_EQ(stored.partChoices, (std::vector<MIDITrackChoice>{
                                      {{0, 0}, ImportedPartRole::melody, NoteHand::right, std::nullopt},
                                      {{0, 1}, ImportedPartRole::melody, NoteHand::left, std::nullopt}}));
    EXPECT_EQ(stored.arrangementMode, ArrangementMode::fullA50);
    EXPECT_EQ(stored.practiceSpeed, 0.75);
    EXPECT_EQ(stored.practicePart, PracticePart::both);
    EXPECT_EQ(stored.practiceMode, AssessmentMode::learn);
    EXPECT_EQ(stored.practiceStartBar, std::nullopt);
    EXPECT_EQ(stored.practiceEndBar, std::nullopt);
    EXPECT_TRUE(stored.isContentCopy()) << "the piece's own copy, through its first updates";
}

TEST_F(CuratedPieceCopyTest, ReusesTheLearnersCopyWithItsChoices) {
    CuratedPieceCopy::prepare(piece(), catalogue(), imported(), now);
    // The part choices and settings saved here differ from the starting ones, for example easy
    // instead of fullA50 and speed 1.0 instead of 0.75. A second prepare that reset them would
    // show up.
    imported().setPartChoices({{{0, 0}, ImportedPartRole::melody, NoteHand::right, std::nullopt},
                               {{0, 1}, ImportedPartRole::backing, std::nullopt, std::nullopt}},
                              ArrangementMode::easy, piece().midiSHA256);
    imported().savePracticeSettings(2, 4, 1.0, PracticePart::right, AssessmentMode::perform,
                                    piece().midiSHA256);
    const StoredMIDIFile before = imported().metadata(piece().midiSHA256);

    // Runs 60 seconds later, so importing afresh would also change importedAt. Comparing the whole
    // record catches that along with lost choices.
    const auto again = CuratedPieceCopy::prepare(piece(), catalogue(), imported(), now.advanced(60));
    ASSERT_TRUE(std::holds_alternative<CuratedPieceCopy::Ready>(again));
    EXPECT_EQ(imported().metadata(piece().midiSHA256), before);
}

TEST_F(CuratedPieceCopyTest, RefusesAlteredOrUnreadableMusicWithoutImporting) {
    // The damage is done to the file on disk, to the copy of the piece passed in, or to both. Only
    // the start of the message is compared, since the rest depends on the system's error.
    struct Case {
        std::string name;
        std::function<void(CuratedMusicPiece&)> damage;
        std::string expectedStart;
    };
    const std::vector<Case> cases = {
        {"altered bytes",
         [&](CuratedMusicPiece&) { std::ofstream(catalogue() / piece().midiPath, std::ios::app) << "x"; },
         CuratedPieceCopy::mismatch},
        {"another digest", [](CuratedMusicPiece& p) { p.midiSHA256 = std::string(64, '0'); },
         CuratedPieceCopy::mismatch},
        {"missing file", [](CuratedMusicPiece& p) { p.midiPath = "absent.mid"; },
         "Could not open this bundled piece: "},
        {"link to the music",
         [&](CuratedMusicPiece& p) {
             p.midiPath = "linked.mid";
             // create_symlink throws when the name is taken, while remove merely returns false
             // when there is nothing to remove. Hence this order.
             fs::remove(catalogue() / "linked.mid");
             // The link leads to unaltered music whose digest still matches, so being a link is
             // the one reason left for the refusal.
             fs::create_symlink(catalogue() / piece().midiPath, catalogue() / "linked.mid");
         },
         "Could not open this bundled piece: "},
        {"folder in its place",
         [&](CuratedMusicPiece& p) {
             p.midiPath = "folder.mid";
             fs::create_directories(catalogue() / "folder.mid");
         },
         "Could not open this bundled piece: "},
    };
    for (const Case& c : cases) {
        // Writes the music again before each case, so the byte appended by "altered bytes" cannot
        // cause the refusals that follow. The damage then goes to a copy, which leaves library_
        // whole.
        writeCatalogue(catalogue(), library_);
        CuratedMusicPiece damaged = piece();
        c.damage(damaged);
        const auto outcome = CuratedPieceCopy::prepare(damaged, catalogue(), imported(), now);
        ASSERT_TRUE(std::holds_alternative<CuratedPieceCopy::Refused>(outcome)) << c.name;
        const std::string& message = std::get<CuratedPieceCopy::Refused>(outcome).message;
        EXPECT_TRUE(message.starts_with(c.expectedStart)) << c.name << ": " << message;
        if (c.expectedStart != CuratedPieceCopy::mismatch) {
            EXPECT_GT(message.size(), c.expectedStart.size()) << "names the error: " << c.name;
        }
        EXPECT_TRUE(imported().list().files.empty()) << c.name;
    }
}

TEST_F(CuratedPieceCopyTest, PassesOnTheLibrarysRefusal) {
    // A folder where the record belongs makes the import fail after the MIDI file is written.
    fs::create_directories(imported().recordFilePath(piece().midiSHA256));
    const auto outcome = CuratedPieceCopy::prepare(piece(), catalogue(), imported(), now);
    // The library's failure comes back as a Refused value with the same opening words as an
    // unreadable file, so a caller handles both in one way.
    ASSERT_TRUE(std::holds_alternative<CuratedPieceCopy::Refused>(outcome));
    EXPECT_TRUE(std::get<CuratedPieceCopy::Refused>(outcome).message.starts_with(
        "Could not open this bundled piece: "));
}

} // namespace
} // namespace tonemoor
