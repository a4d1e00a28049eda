// A learner's MIDI file from import to a saved take, with the simulated A50 playing, and the
// shapes MIDI files from the wild come in.

#include "app/imports/ImportTexts.h"
#include "app/imports/MIDIImportContent.h"
#include "app/imports/tests/ImportScreenFixture.h"
#include "app/workspace/FallingPracticeModel.h"
#include "app/workspace/PracticeWorkspaceModel.h"
#include "core/libraries/ImportWorkflow.h"

#include <QThreadPool>

namespace tonemoor {
namespace {

using namespace testing;
namespace MC = MIDIImportContent;

const QLocale english(QLocale::English, QLocale::UnitedKingdom);

class ImportEndToEnd : public ImportScreenFixture {
protected:
    // Presses each pitch on its beat of the running take at 120 bpm, held for half a beat.
    void playInTime(const std::vector<std::uint8_t>& pitches) {
        const HostTime beatZero = *controller->audio().beatZeroHostTime();
        for (std::size_t beat = 0; beat < pitches.size(); ++beat) {
            key(true, pitches[beat], beatZero + static_cast<HostTime>(beat * 500'000'000));
            key(false, pitches[beat], beatZero + static_cast<HostTime>(beat * 500'000'000 + 250'000'000));
        }
    }
};

const std::vector<std::uint8_t> melody{60, 62, 64, 65, 67, 65, 64, 62, 60, 64, 67, 72, 67, 64, 62, 60};

TEST_F(ImportEndToEnd, ATimedTakeOfTheRightHandIsInThePiecesHistoryAfterTheProgramStartsAgain) {
    plugIn();
    confirmLayout();
    MIDIImportModel& screen = open({std::nullopt, std::nullopt, true});
    screen.importMIDIFile();
    const SMFBytes bytes = twoHandPiece();
    panels.choose("/home/learner/Two hands.mid", std::string(bytes.begin(), bytes.end()));
    settle();
    ASSERT_TRUE(screen.currentSavedID());
    const std::string id = *screen.currentSavedID();

    chooseTwoHands(screen);
    screen.chooseArrangementMode(ArrangementMode::fullA50);
    screen.choosePracticePart(PracticePart::right);
    screen.chooseSessionMode(AssessmentMode::practice);
    screen.openPlayer();
    ASSERT_TRUE(screen.showsFocusedPractice());
    ASSERT_EQ(MC::focused(screen).primaryTitle, "Start playing");
    screen.runPrimaryAction();
    // The accompaniment is rendered on a worker before the count-in starts.
    QThreadPool::globalInstance()->waitForDone();
    settle();
    ASSERT_TRUE(screen.audio().isRunning())
        << "status: " << screen.audio().status() << " issue: " << screen.issue().value_or("");

    playInTime(melody);
    clock.advanceTo(*screen.audio().endHostTime() + 200'000'000);
    settle();
    ASSERT_FALSE(screen.audio().isRunning());
    EXPECT_EQ(MC::focused(screen).helper,
              "100% \u00b7 120 BPM \u00b7 Saved to this piece's practice history.");
    ASSERT_EQ(screen.practiceResults().size(), 1u);

    // The program ends and starts again.
    model.reset();
    controller = makeController();
    MIDIImportModel& reopened = open({std::nullopt, std::nullopt, true});
    reopened.openSavedImport(id);
    const ReviewContent review = MC::review(reopened, english);
    ASSERT_EQ(review.history.size(), 1u);
    EXPECT_TRUE(
        review.history.front().ends_with(" \u00b7 Practice \u00b7 Right hand \u00b7 100% speed \u00b7 whole "
                                         "piece \u00b7 16/16 notes matched \u00b7 passed"))
        << review.history.front();
    const ImportedPracticeResult& result = reopened.practiceResults().front();
    EXPECT_EQ(result.part, PracticePart::right);
    EXPECT_EQ(result.timed, true);
    EXPECT_EQ(result.arrangementID, *reopened.chain().arrangementID());
}

TEST_F(ImportEndToEnd, AWaitModePassageIsSavedOnceWhenItsLastKeyIsFound) {
    plugIn();
    const std::string id = importPiece(twoHandPiece());
    MIDIImportModel& screen = openPiece(id);
    chooseTwoHands(screen);
    screen.chooseArrangementMode(ArrangementMode::fullA50);
    screen.choosePracticePart(PracticePart::right);
    screen.chooseWholePiece(false);
    screen.chooseFromBar(1);
    screen.chooseThroughBar(1);
    screen.chooseSessionMode(AssessmentMode::learn);
    screen.openPlayer();
    ASSERT_TRUE(controller->importWaitSession());
    FocusedContent focused = MC::focused(screen);
    EXPECT_EQ(focused.primaryTitle, "Hear the notes");
    EXPECT_EQ(focused.expectedPitches, (std::set<std::int64_t>{60}));

    tap({60, 62, 61, 64});
    EXPECT_EQ(MC::focused(screen).expectedPitches, (std::set<std::int64_t>{65}));
    tap({65});
    EXPECT_TRUE(MC::focused(screen).waitCompleted);
    // A finished pass has no group left to show, so the stopped player shows its start again.
    EXPECT_EQ(MC::focused(screen).previewBeat, std::nullopt);
    EXPECT_TRUE(MC::focused(screen).expectedPitches.empty());
    EXPECT_EQ(record(id).practiceResults->size(), 1u);
    EXPECT_EQ(screen.practiceResults().size(), 1u);
    EXPECT_EQ(record(id).practiceResults->front().timed, false);
    // More keys after the end record nothing more.
    tap({60, 62});
    EXPECT_EQ(record(id).practiceResults->size(), 1u);
    EXPECT_TRUE(MC::focused(screen).helper.ends_with("Saved to this piece's practice history."));
}

// Two files with the same parts number their notes alike; only the second's last note differs.
TEST_F(ImportEndToEnd, AFileNotYetPlayedShowsNoResultOrJudgedNotesOfTheFileBefore) {
    plugIn();
    confirmLayout();
    const std::string played = importPiece(twoHandPiece(0), "played.mid");
    const std::string fresh = importPiece(twoHandPiece(2), "fresh.mid");
    MIDIImportModel& screen = openPiece(played);
    const auto choose = [&] {
        chooseTwoHands(screen);
        screen.chooseArrangementMode(ArrangementMode::fullA50);
        screen.choosePracticePart(PracticePart::right);
        screen.chooseSessionMode(AssessmentMode::practice);
    };
    choose();
    screen.openPlayer();
    screen.runPrimaryAction();
    QThreadPool::globalInstance()->waitForDone();
    settle();
    ASSERT_TRUE(screen.audio().isRunning()) << screen.audio().status();
    // The first four notes of sixteen, then nothing: the take fails with twelve missed.
    playInTime({60, 62, 64, 65});
    clock.advanceTo(*screen.audio().endHostTime() + 200'000'000);
    settle();
    ASSERT_TRUE(screen.audio().assessment());
    ASSERT_FALSE(screen.audio().assessment()->passed);
    ASSERT_TRUE(MC::review(screen, english).practiceResult);

    // What each screen shows of the take for the passage it practises.
    struct Shown {
        std::optional<std::string> review;
        std::optional<PracticeWorkspaceResult> player;
        std::size_t missedOnStage = 0;
    };
    const auto shown = [&] {
        Shown out;
        out.review = MC::review(screen, english).practiceResult;
        const TrackDefinition track = *screen.selectedPracticeTrack();
        PracticeWorkspaceInputs inputs;
        inputs.track = track;
        out.player = PracticeWorkspaceModel(inputs, screen.audio(), *midi).result();
        const FallingPracticeModel stage(track, screen.audio(), *midi, {});
        for (const TrackNote& note : stage.playerNotes())
            if (const StageNoteTable::Entry* entry = stage.notes().find(note.id);
                entry && entry->live == LiveTargetState::missed)
                ++out.missedOnStage;
        return out;
    };
    const Shown afterTake = shown();
    EXPECT_TRUE(afterTake.player);
    EXPECT_EQ(afterTake.missedOnStage, 12u);

    screen.closeFocusedPractice();
    screen.openSavedImport(fresh);
    ASSERT_EQ(screen.currentSavedID(), fresh);
    choose();
    ASSERT_TRUE(screen.selectedPracticeTrack());
    const Shown other = shown();
    EXPECT_EQ(other.review, std::nullopt);
    EXPECT_EQ(other.player, std::nullopt);
    EXPECT_EQ(other.missedOnStage, 0u);

    // The result still belongs to the file it was played on.
    screen.openSavedImport(played);
    EXPECT_EQ(shown().review, afterTake.review);
}

// Files as sequencers write them: one track with every channel, drums on channel 10, tempo
// changes, a named track per part.
TEST_F(ImportEndToEnd, FilesOfEveryShapeGiveSensiblePartsToChooseAndPractise) {
    struct Shape {
        const char* name;
        SMFBytes bytes;
        std::vector<std::string> labels;
        MIDITrackChannel melody, bass, drums;
        bool bassFits;
    };
    // Type 0: melody, bass and drums interleaved on one track.
    TrackWriter single;
    single.tempo(0, 500'000).timeSignature(0, 4, 2).name(0, "Song");
    for (int beat = 0; beat < 16; ++beat) {
        single.noteOn(0, 0, 72 + beat % 5, 90).noteOn(0, 1, 43 + beat % 3, 70).noteOn(0, 9, 36, 100);
        single.noteOff(240, 9, 36).noteOff(200, 1, 43 + beat % 3).noteOff(40, 0, 72 + beat % 5);
    }
    single.endOfTrack();
    // Type 1 with a conductor track whose tempo changes, the last to a sequencer's rounding of
    // 280 bpm, and drums on a track of their own.
    TrackWriter conductor;
    conductor.tempo(0, 600'000).timeSignature(0, 3, 2).tempo(1440, 450'000).tempo(2880, 214'285).endOfTrack();
    TrackWriter lead = partTrack({0, repeated({76, 79, 84}, 4), "Lead"}, false);
    TrackWriter bass = partTrack({1, repeated({52}, 4), "Bass"}, false);
    TrackWriter kit = partTrack({9, repeated({36, 42, 38}, 4), "Drum kit"}, false);
    const std::vector<Shape> shapes{
        {"type 0",
         smf({single}),
         {"Track 1 \u00b7 channel 1 \u00b7 Song", "Track 1 \u00b7 channel 2 \u00b7 Song",
          "Track 1 \u00b7 channel 10 \u00b7 Song"},
         {0, 0},
         {0, 1},
         {0, 9},
         false},
        {"type 1 with drums and tempo changes",
         smf({conductor, lead, bass, kit}),
         {"Track 2 \u00b7 channel 1 \u00b7 Lead", "Track 3 \u00b7 channel 2 \u00b7 Bass",
          "Track 4 \u00b7 channel 10 \u00b7 Drum kit"},
         {1, 0},
         {2, 1},
         {3, 9},
         true},
    };
    for (const Shape& shape : shapes) {
        const std::string id = importPiece(shape.bytes, std::string(shape.name) + ".mid");
        MIDIImportModel& screen = openPiece(id);
        std::vector<std::string> labels;
        for (const PartChoiceRow& row : MC::review(screen, english).rows)
            labels.push_back(row.label);
        EXPECT_EQ(labels, shape.labels) << shape.name;

        screen.setRole(shape.melody, ImportedPartRole::melody);
        screen.setHand(shape.melody, NoteHand::right);
        screen.setRole(shape.bass, ImportedPartRole::support);
        screen.setHand(shape.bass, NoteHand::left);
        screen.setRole(shape.drums, ImportedPartRole::backing);
        screen.chooseArrangementMode(ArrangementMode::fullA50);
        const ReviewContent review = MC::review(screen, english);
        EXPECT_EQ(screen.issue(), std::nullopt) << shape.name;
        ASSERT_TRUE(review.hasPreviewTrack) << shape.name << ": " << review.previewIssue.value_or("");
        EXPECT_EQ(review.handLines.size(), 2u) << shape.name;
        EXPECT_TRUE(review.showsPracticeChoices) << shape.name;
        ASSERT_TRUE(screen.selectedPracticeTrack()) << shape.name;
        if (shape.bassFits) {
            EXPECT_EQ(review.parts.size(), 3u) << shape.name;
            EXPECT_FALSE(review.lostHandWarning) << shape.name;
        } else {
            // The bass lies below the keys once the melody sits on them: the review says so.
            EXPECT_TRUE(review.parts.empty()) << shape.name;
            EXPECT_TRUE(review.lostHandWarning) << shape.name;
            EXPECT_TRUE(review.handLines[1].warning) << shape.name;
        }
    }
}

// A long piece of 12,000 notes: no A50 version takes it whole, so the learner chooses bars
// from the file's own and practises those.
TEST_F(ImportEndToEnd, AFileOfTwelveThousandNotesIsPractisedFromAChosenPassage) {
    plugIn();
    const std::string id = importPiece(longPiece(), "Long song.mid");
    MIDIImportModel& screen = openPiece(id);
    ASSERT_EQ(screen.imported()->notes.size(), 12'000u);
    chooseTwoHands(screen);
    screen.chooseArrangementMode(ArrangementMode::standard);

    // The whole piece cannot be arranged; the review says what to do and offers the bars.
    ReviewContent review = MC::review(screen, english);
    EXPECT_EQ(review.previewIssue, ImportTexts::wholePieceTooLong);
    ASSERT_TRUE(review.showsPracticeChoices);
    EXPECT_EQ(review.lastBar, 250);
    EXPECT_EQ(review.noExcerpt, std::nullopt) << "the preview's text already says what to choose";

    screen.chooseWholePiece(false);
    screen.chooseFromBar(101);
    screen.chooseThroughBar(250);
    review = MC::review(screen, english);
    EXPECT_EQ(review.previewIssue, ImportTexts::passageTooLong(101, 250));
    EXPECT_FALSE(review.hasSelectedTrack);

    screen.chooseThroughBar(102);
    review = MC::review(screen, english);
    ASSERT_TRUE(review.hasPreviewTrack) << review.previewIssue.value_or("");
    EXPECT_EQ(review.previewHeading, "A50 preview \u00b7 96 notes to play");
    EXPECT_EQ(review.excerptHeading, "Practice bars 101\u2013102");
    screen.confirmRangeReviewed();
    EXPECT_EQ(screen.issue(), std::nullopt);
    EXPECT_TRUE(ImportWorkflow::isRequirementMet({"asset", id, ImportLessonStage::rangeReviewed}, library(),
                                                 clock.now()));

    // The right hand of bars 101 and 102, key by key.
    screen.choosePracticePart(PracticePart::right);
    screen.chooseSessionMode(AssessmentMode::learn);
    screen.openPlayer();
    ASSERT_TRUE(controller->importWaitSession());
    std::vector<std::int64_t> played;
    for (int guard = 0; guard < 100 && !MC::focused(screen).waitCompleted; ++guard) {
        const std::set<std::int64_t> expected = MC::focused(screen).expectedPitches;
        ASSERT_EQ(expected.size(), 1u);
        played.push_back(*expected.begin());
        tap({static_cast<std::uint8_t>(*expected.begin())});
    }
    EXPECT_EQ(played.size(), 48u);
    EXPECT_EQ(played.front(), longPieceScale()[100 % 8]) << "bar 101 starts the passage";
    ASSERT_EQ(record(id).practiceResults->size(), 1u);
    const ImportedPracticeResult result = record(id).practiceResults->front();
    EXPECT_EQ(result.startBar, 101);
    EXPECT_EQ(result.endBar, 102);
    EXPECT_EQ(result.arrangementID, *screen.chain().arrangementID());
    ASSERT_EQ(MC::review(screen, english).history.size(), 1u);
    EXPECT_NE(
        MC::review(screen, english).history.front().find("bars 101\u2013102 \u00b7 48/48 targets found"),
        std::string::npos)
        << MC::review(screen, english).history.front();
}

} // namespace
} // namespace tonemoor
