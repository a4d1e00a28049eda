/*
 * Checks what a curated piece reports about itself: its length and bar count, the hands it needs,
 * whether it matches a library search, and how far practice has got. The figures and filter tests
 * work on a piece in memory. The status tests go through a temporary library on disk: the fixture
 * turns the piece's track into MIDI bytes, imports them, writes takes into the stored record, then
 * asks the piece for its status from the folder path.
 */
#include "core/base/Files.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/libraries/CuratedMusicLibrary.h"
#include "core/libraries/ImportedMIDILibrary.h"
#include "core/libraries/tests/CuratedFixtures.h"

#include <gtest/gtest.h>

#include <functional>

namespace tonemoor {
namespace {

using namespace testing;

TEST(CuratedPieceFigures, TimesAndCountsTheWholeSection) {
    // Eight bars of four beats at 60 beats per minute give 32 beats and 32 seconds.
    CuratedMusicPiece piece = curatedPiece("canon", 8, 60);
    EXPECT_EQ(piece.wholeDurationSeconds(), 32);
    EXPECT_EQ(piece.barCount(), 8);

    piece.track.sections = {{"intro", 0, 8}, {"whole", 0, 32}};
    // The first 16 beats at 60 take 16 seconds and the other 16 at 120 take 8, so 24 in all. The
    // end beat comes from the section called whole, not from the first in the list.
    piece.track.tempoMap = {{0, 60}, {16, 120}};
    EXPECT_EQ(piece.wholeSectionEndBeat(), 32);
    EXPECT_EQ(piece.wholeDurationSeconds(), 24);

    // Without a whole section there is no length to measure, and the answer is 0 rather than an
    // error. The tempo of 400 below gives 0 as well, even with the section back.
    piece.track.sections = {{"intro", 0, 8}};
    EXPECT_EQ(piece.wholeDurationSeconds(), 0);
    piece.track.sections = {{"whole", 0, 32}};
    piece.track.tempoMap = {{0, 400}};
    EXPECT_EQ(piece.wholeDurationSeconds(), 0);
}

TEST(CuratedPieceFigures, NamesTheHandsNeeded) {
    struct Case {
        std::vector<std::optional<NoteHand>> hands;
        const char* label;
    };
    // The right-hand label needs at least one note marked right and none marked left. Unmarked
    // notes do not change that, but unmarked notes alone, or left-hand notes alone, give the label
    // for both hands.
    const std::vector<Case> cases{
        {{NoteHand::right, NoteHand::right}, "Right hand"},
        {{NoteHand::right, std::nullopt}, "Right hand"},
        {{NoteHand::left, NoteHand::left}, "Both hands"},
        {{NoteHand::right, NoteHand::left}, "Both hands"},
        {{std::nullopt}, "Both hands"},
    };
    for (const Case& c : cases) {
        CuratedMusicPiece piece = curatedPiece("canon");
        piece.track.notes.clear();
        for (const auto& hand : c.hands) {
            piece.track.notes.push_back(curatedNote("n", 60, 0, 1, NoteHand::right));
            piece.track.notes.back().hand = hand;
        }
        EXPECT_EQ(piece.handsLabel(), c.label) << c.hands.size();
    }
}

TEST(CuratedPieceFigures, MatchesTheLibraryFilters) {
    CuratedMusicPiece piece = curatedPiece("fur_elise");
    piece.title = "F\xC3\xBCr Elise";
    piece.composer = "Ludwig van Beethoven";
    piece.subtitle = "Bagatelle in A minor";
    struct Case {
        const char* search;
        const char* level;
        const char* style;
        const char* collection;
        bool matches;
    };
    // Each word of the search must be found somewhere in the title, composer or subtitle, and
    // level, style and collection must match as well. The literal with the no-break space is split
    // because the hex escape would otherwise take in the first letters of bagatelle as further
    // digits.
    const std::vector<Case> cases{
        {"", "All levels", "All styles", "All", true},
        {"", "All levels", "All styles", "Originals", false},
        {"elise", "Beginner", "Folk", "Originals", false},
        {"", "Beginner", "Folk", "All", true},
        {"", "Intermediate", "All styles", "All", false},
        {"", "All levels", "Classical", "All", false},
        {"fur", "All levels", "All styles", "All", true}, // accents and case are ignored
        {"  beethoven \t  minor ", "All levels", "All styles", "All", true},
        {"beethoven   major", "All levels", "All styles", "All", false},
        {"elise bagatelle", "All levels", "All styles", "All", true}, // words span the fields
        {"   ", "All levels", "All styles", "All", true},
        {"elise\xC2\xA0"
         "bagatelle",
         "All levels", "All styles", "All", true}, // a no-break space
        {"bagatelle\xE3\x80\x80"
         "major",
         "All levels", "All styles", "All", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(piece.matchesFilter(c.search, c.level, c.style, c.collection, "en_GB"), c.matches)
            << '"' << c.search << "\" " << c.level << ' ' << c.style << ' ' << c.collection;
}

// Builds a take that counts as a pass of the whole piece, so a test can spoil one field and know
// what caused the refusal.
ImportedPracticeResult wholeTake(const CuratedMusicPiece& piece, const std::string& id, double speed = 1) {
    ImportedPracticeResult result;
    result.id = id;
    result.recordedAt = Instant{1000};
    result.arrangementID = piece.arrangementID().value();
    result.speed = speed;
    result.part = PracticePart::both;
    result.targetNotes = static_cast<std::int64_t>(piece.track.notes.size());
    result.matchedNotes = result.targetNotes;
    result.passed = true;
    result.mode = AssessmentMode::perform;
    result.timed = true;
    result.completed = true;
    result.evaluatorVersion = "performance-v4-musical-anchors";
    return result;
}

TEST(CuratedPieceStatus, CountsOnlyPassedUnassistedTakesOfTheWholePiece) {
    const CuratedMusicPiece piece = curatedPiece("canon");
    struct Case {
        const char* name;
        std::function<void(ImportedPracticeResult&)> change;
        bool counts;
    };
    // An empty mode, timing, completion or evaluator counts against the take. Assistance reasons
    // differ: an absent list and an empty one both mean no help. Naming a bar or segment start is
    // enough for a refusal, even when it is bar 1.
    const std::vector<Case> cases{
        {"asRecorded", [](auto&) {}, true},
        {"practiceMode", [](auto& r) { r.mode = AssessmentMode::practice; }, true},
        {"emptyAssistance", [](auto& r) { r.assistanceReasons = std::vector<std::string>{}; }, true},
        {"learnMode", [](auto& r) { r.mode = AssessmentMode::learn; }, false},
        {"noMode", [](auto& r) { r.mode.reset(); }, false},
        {"untimed", [](auto& r) { r.timed = false; }, false},
        {"timingUnknown", [](auto& r) { r.timed.reset(); }, false},
        {"notCompleted", [](auto& r) { r.completed = false; }, false},
        {"completionUnknown", [](auto& r) { r.completed.reset(); }, false},
        {"failed", [](auto& r) { r.passed = false; }, false},
        {"fromBar", [](auto& r) { r.startBar = 1; }, false},
        {"toBar", [](auto& r) { r.endBar = 8; }, false},
        {"segment", [](auto& r) { r.segmentStartBeat = 0.0; }, false},
        {"noEvaluator", [](auto& r) { r.evaluatorVersion.reset(); }, false},
        {"olderEvaluator", [](auto& r) { r.evaluatorVersion = "performance-v3-chord-overlap"; }, false},
        {"assisted", [](auto& r) { r.assistanceReasons = std::vector<std::string>{"wait"}; }, false},
        {"rightHandOnly", [](auto& r) { r.part = PracticePart::right; }, false},
        {"otherNoteCount", [](auto& r) { ++r.targetNotes; }, false},
    };
    for (const Case& c : cases) {
        ImportedPracticeResult result = wholeTake(piece, "take");
        c.change(result);
        EXPECT_EQ(piece.isWholeTakePass(result), c.counts) << c.name;
    }
}

class CuratedPieceStatusTest : public ::testing::Test {
protected:
    // Copies the piece's MIDI file into the library, as practising it does, with these takes.
    void practise(const std::vector<ImportedPracticeResult>& results) {
        // The digest is taken from the same bytes that are imported, so the piece and the stored
        // file agree. The results replace those of an earlier call instead of adding to them.
        const SMFBytes bytes = midiOf(piece.track);
        piece.midiSHA256 = ContentHash::sha256Hex(textOf(bytes));
        StoredMIDIFile record = library.importFile(bytes, piece.midiPath, Instant{0});
        record.practiceResults = results;
        Files::writeAtomically(library.recordFilePath(record.id), encodeJson(record));
    }

    std::string status() const { return piece.practiceStatus(folder.path()); }

    // Declared before the library, which is built from its path and is destroyed before it.
    TemporaryFolder folder;
    ImportedMIDILibrary library{folder.path()};
    CuratedMusicPiece piece = curatedPiece("canon");
};

TEST_F(CuratedPieceStatusTest, IsReadyToPractiseUntilATakeOfThisArrangementIsKept) {
    piece.midiSHA256 = ContentHash::sha256Hex(textOf(midiOf(piece.track)));
    EXPECT_EQ(status(), "Ready to practise");

    ImportedPracticeResult other = wholeTake(piece, "other");
    other.arrangementID = std::string(64, 'a');
    practise({other});
    EXPECT_EQ(status(), "Ready to practise");

    ImportedPracticeResult partial = wholeTake(piece, "partial");
    partial.startBar = 1;
    partial.endBar = 8;
    practise({other, partial});
    EXPECT_EQ(status(), "Practised");
}

TEST_F(CuratedPieceStatusTest, ShowsTheSpeedOfTheLatestPassingWholeTake) {
    // These takes carry the same time, so the latest is the last one in the stored list. The
    // failed take at 125% comes last but is passed over, which leaves 100%.
    ImportedPracticeResult failed = wholeTake(piece, "failed", 1.25);
    failed.passed = false;
    practise({wholeTake(piece, "slow", 0.75), wholeTake(piece, "full", 1.0), failed});
    EXPECT_EQ(status(), "Whole take passed \xC2\xB7 100%");

    practise({wholeTake(piece, "full", 1.0), wholeTake(piece, "slow", 0.75)});
    EXPECT_EQ(status(), "Whole take passed \xC2\xB7 75%");
}

TEST_F(CuratedPieceStatusTest, ShowsADamagedSpeedWithoutFailing) {
    // Times 100 this is far outside a 64-bit integer, so the percentage stops at the largest
    // value, or at the smallest for the negative speed, instead of overflowing.
    practise({wholeTake(piece, "damaged", 1e300)});
    EXPECT_EQ(status(), "Whole take passed \xC2\xB7 9223372036854775807%");
    practise({wholeTake(piece, "damaged", -1e300)});
    EXPECT_EQ(status(), "Whole take passed \xC2\xB7 -9223372036854775808%");
    practise({wholeTake(piece, "odd", 0.333)});
    EXPECT_EQ(status(), "Whole take passed \xC2\xB7 33%");
}

TEST_F(CuratedPieceStatusTest, IsReadyToPractiseWhenTheStoredFileIsDamaged) {
    practise({wholeTake(piece, "full")});
    // One extra byte means the file no longer matches its digest, and the passing take is not
    // shown. The temporary stream closes at the end of this statement, so the byte is on disk
    // before the status is read.
    std::ofstream(library.midiFilePath(piece.midiSHA256), std::ios::app) << '\0';
    EXPECT_EQ(status(), "Ready to practise");
}

} // namespace
} // namespace tonemoor
