// What the MIDI practice screen's widgets show: the page's banners and connection card, the
// review's words for parts, arrangements and results, and the player's action bar.

#include "app/imports/ImportTexts.h"
#include "app/imports/MIDIImportContent.h"
#include "app/imports/tests/ImportScreenFixture.h"
#include "core/base/Files.h"

#include <QRegularExpression>

#include <cerrno>

namespace tonemoor {
namespace {

using namespace testing;
namespace fs = std::filesystem;
namespace MC = MIDIImportContent;

// Drives a real model, coordinator and library through the fixture, then compares the plain values
// that the MC functions compute from them, without building a widget. What MC::page, MC::review
// and MC::focused return is a snapshot, so a test asks again after it changes the screen. The
// fixture holds one model at a time: open and openPiece replace it, which ends the life of a
// screen reference handed out earlier. The ImportPlayer tests need no fixture, as they pass
// hand-made values to the helper functions. byContent marks a copy stored for the content;
// importPiece otherwise assumes the learner.
constexpr auto byContent = ImportedMIDILibrary::Importer::content;

// A fixed locale keeps the expected texts independent of the machine's language; the
// day-month-year order checked further down rests on it.
const QLocale english(QLocale::English, QLocale::UnitedKingdom);

class ImportContent : public ImportScreenFixture {
protected:
    // A result the library would keep, with the fields a row shows.
    static ImportedPracticeResult result(const std::string& arrangement, int number) {
        // The number alone sets the ID, the time and the outcome: 2 gives "result-2", recorded at
        // 700,000,002 and passed, while 3 is recorded a second later and failed. A higher number
        // is therefore a newer result. The bars stay unset, which a row shows as the whole piece.
        ImportedPracticeResult r;
        r.id = "result-" + std::to_string(number);
        r.recordedAt = Instant{700'000'000.0 + number};
        r.arrangementID = arrangement;
        r.speed = 0.75;
        r.matchedNotes = 14;
        r.targetNotes = 16;
        // Even numbers pass and odd ones fail. The history test tells its rows apart by this, so a
        // change here changes which rows end in "passed" and which in "try again".
        r.passed = number % 2 == 0;
        r.mode = AssessmentMode::practice;
        r.timed = true;
        r.completed = true;
        r.evaluatorVersion = "performance-v3";
        return r;
    }

    // A result waiting in the coordinator's queue, because the disk refuses every write.
    void queueUnsavedResult(const std::string& fileID) {
        // Only the rename step fails, with "no space left"; the hook lets other operations through
        // by returning 0. The scope ends when this method returns, so the result stays queued but
        // a later retry finds a working disk.
        const Files::FaultHookScope refuse([](FileOperation operation, const fs::path&) {
            return operation == FileOperation::rename ? ENOSPC : 0;
        });
        // The arrangement ID is a made-up string of 64 letters, so this result does not belong to
        // an arrangement the open screen shows. The file ID should name a stored piece, since the
        // retry has to save the result there.
        controller->queuePendingImportSave("queued", {fileID, result(std::string(64, 'a'), 2)});
    }
};

// Starts without a keyboard, so that each part of the page can be seen changing in turn: first the
// connection, then the layout, then the two banners.
TEST_F(ImportContent, StatusCardsFollowTheConnectionTheIssuesAndTheOpenPiece) {
    const std::string id = importPiece(twoHandPiece());
    MIDIImportModel& screen = openPiece(id);
    PageContent page = MC::page(screen, english);
    EXPECT_EQ(page.title, "Prepare your music");
    EXPECT_EQ(page.subtitle, "Listen, choose a passage, then practise at your pace.");
    EXPECT_FALSE(page.connected);
    EXPECT_EQ(page.issue, std::nullopt);
    EXPECT_EQ(page.recoveryIssue, std::nullopt);
    EXPECT_FALSE(page.showsConnectionCard);
    EXPECT_FALSE(page.showsCouldNotOpen);
    EXPECT_EQ(page.connectionStatus,
              "No Yamaha MIDI source found yet. Check the USB connection and keyboard power, then rescan.");
    EXPECT_FALSE(page.confirmLayoutEnabled);

    // The badge opens the card, the A50 arrives, and twice tapped the card closes again.
    screen.toggleConnection();
    // The MIDI service already exists because openPiece made it, so this call takes the fixture's
    // other branch: it swaps the sources, notifies and settles. That tests an A50 that arrives
    // while the screen is open.
    plugIn();
    page = MC::page(screen, english);
    EXPECT_TRUE(page.showsConnectionCard);
    EXPECT_TRUE(page.connected);
    EXPECT_EQ(page.connectionStatus,
              "Connected. Match the octave and transpose settings before confirming the layout.");
    EXPECT_TRUE(page.confirmLayoutEnabled);
    // A mapping other than the default proves that the confirmation passes on what was set on this
    // screen; with the default values the check could succeed without that.
    screen.setPracticeMapping({1, -2});
    screen.confirmLayout();
    EXPECT_EQ(midi->confirmedPanelMapping(), (A50PanelMapping{1, -2}));
    // The second toggle undoes the first. The chosen mapping belongs to the screen's model and not
    // to the card, so closing the card must not reset it.
    screen.toggleConnection();
    EXPECT_FALSE(MC::page(screen, english).showsConnectionCard);
    EXPECT_EQ(screen.practiceMapping(), (A50PanelMapping{1, -2})) << "kept while the screen lives";

    // Both banners at once: the failed action and the result waiting for recovery.
    screen.openSavedImport(std::string(64, 'f'));
    // The missing file was opened first and its message is read only after this call, so the check
    // also shows that a queued result does not overwrite the screen's own issue.
    queueUnsavedResult(id);
    page = MC::page(screen, english);
    EXPECT_EQ(page.issue, "Could not reopen MIDI file: The saved MIDI file is missing.");
    ASSERT_TRUE(page.recoveryIssue);
    EXPECT_EQ(page.recoveryIssue, controller->pendingImportQueueIssue());
    // The fault hook ended inside queueUnsavedResult, so the write can succeed now and the queue's
    // message goes away.
    screen.retryResultSaves();
    page = MC::page(screen, english);
    EXPECT_EQ(page.recoveryIssue, std::nullopt) << "the retry saved the result";
}

TEST_F(ImportContent, APieceThatCouldNotBeOpenedSaysSoBelowThePieceArea) {
    // The ID has the length of the other made-up IDs but nothing was imported under it. openPiece
    // also leaves the library list off, which sets this case apart from a screen that opens with
    // the list and no piece, where no such notice appears.
    MIDIImportModel& screen = openPiece(std::string(64, 'e'));
    const PageContent page = MC::page(screen, english);
    EXPECT_TRUE(page.showsCouldNotOpen);
    EXPECT_FALSE(page.showsCuratedPanel);
    const ReviewContent review = MC::review(screen, english);
    EXPECT_FALSE(review.showsReview);
    EXPECT_FALSE(review.showsEmptyState) << "with no saved files the piece area is empty";
    EXPECT_EQ(std::string(ImportTexts::couldNotOpenNotice),
              "This bundled piece could not be opened. Return to the library or lesson and try again.");
}

TEST_F(ImportContent, TheLearnersOwnFilesAreListedWithTheOpenOneChosen) {
    // importPiece moves the clock on by a second after each import, so the second file is newer
    // without doubt. Without that step the order of the list would not be determined by time.
    const std::string first = importPiece(twoHandPiece(0), "first.mid");
    const std::string second = importPiece(twoHandPiece(1), "second.mid");
    MIDIImportModel& screen = open({std::nullopt, std::nullopt, true});
    PageContent page = MC::page(screen, english);
    EXPECT_TRUE(page.showsLibrary);
    EXPECT_FALSE(page.showsCouldNotOpen);
    ASSERT_EQ(page.savedFiles.size(), 2u);
    EXPECT_EQ(page.savedFiles[0].first, second) << "newest first";
    EXPECT_TRUE(page.savedFiles[0].second.starts_with("second.mid \u00b7 "));
    EXPECT_EQ(page.selectedFile, std::nullopt);
    EXPECT_FALSE(page.removeEnabled);
    EXPECT_TRUE(MC::review(screen, english).showsEmptyState);
    screen.openSavedImport(first);
    page = MC::page(screen, english);
    // The selection is a position in savedFiles, not an ID: newest first puts "second.mid" at 0
    // and the opened "first.mid" at 1.
    EXPECT_EQ(page.selectedFile, 1u);
    EXPECT_TRUE(page.removeEnabled);
    // The learner's own file is not music a lesson supplied.
    EXPECT_EQ(MC::focused(screen).phase, "Your music practice");
}

TEST_F(ImportContent, CopiesThatBelongToACuratedPieceOrALessonAreNeitherListedNorRemovable) {
    const std::string mine = importPiece(twoHandPiece(0), "mine.mid");
    const std::string curated = importPiece(twoHandPiece(1), "Ode to Joy \u00b7 A50 v1.0.0.mid", byContent);
    const std::string supplied = importPiece(twoHandPiece(2), "Media/lantern-duet.mid", byContent);
    // The last input maps file IDs to the titles of the curated pieces that use them. One copy has
    // a title and the other an empty list, as for a lesson's file, and both must stay hidden.
    MIDIImportModel& screen =
        open({std::nullopt, std::nullopt, true, {{curated, {"Ode to Joy"}}, {supplied, {}}}});
    PageContent page = MC::page(screen, english);
    ASSERT_EQ(page.savedFiles.size(), 1u);
    EXPECT_EQ(page.savedFiles[0].first, mine);

    for (const std::string& id : {curated, supplied}) {
        SCOPED_TRACE(id);
        // Even when one is open (a choice made before the list was read again), it stays.
        screen.openSavedImport(id);
        // Makes sure the content's copy really is open. If opening had failed, the removal below
        // would have nothing to act on and the checks after it would prove nothing.
        ASSERT_EQ(screen.currentSavedID(), id);
        EXPECT_FALSE(MC::page(screen, english).removeEnabled);
        screen.removeCurrentPiece();
        // The removal is called directly although its button is disabled, so the model itself has
        // to refuse it. Both the record and the MIDI file must survive, as losing either would
        // break the piece for its lesson.
        EXPECT_TRUE(std::filesystem::exists(library().recordFilePath(id)));
        EXPECT_TRUE(std::filesystem::exists(library().midiFilePath(id)));
    }
    // The counterpart on the same screen: the refusal depends on the open file, so the learner's
    // own piece can be removed again right after.
    screen.openSavedImport(mine);
    EXPECT_TRUE(MC::page(screen, english).removeEnabled);
}

TEST_F(ImportContent, TheLearnersOwnImportStaysTheirsOnceTheContentBringsTheSameBytes) {
    // Imported by the learner before a pack or the catalogue brought the very same file: the
    // record is theirs, under their name, while the content's own copy of other bytes stays hidden.
    const std::string lessonFile = importPiece(twoHandPiece(0), "Our duet.mid");
    const std::string curatedFile = importPiece(twoHandPiece(1), "ode.mid");
    // Under the very name the pack's asset "media/my-own-song.mid" gives the content's copy,
    // which the lesson's import then finds already stored.
    const SMFBytes song = twoHandPiece(3);
    const std::string sameName = importPiece(song, "my-own-song.mid");
    // The returned ID is dropped on purpose: the same bytes are already stored under sameName.
    // This later import must change neither the learner's name for the file nor whose it is.
    importPiece(song, "media/my-own-song.mid", byContent);
    const std::string contentsOwn = importPiece(twoHandPiece(2), "Media/lantern-duet.mid", byContent);
    // All four IDs are handed over as used by the content, so this map alone cannot decide what is
    // hidden. What separates them is who first imported the file.
    MIDIImportModel& screen =
        open({std::nullopt,
              std::nullopt,
              true,
              {{lessonFile, {}}, {curatedFile, {"Ode to Joy"}}, {sameName, {}}, {contentsOwn, {}}}});
    PageContent page = MC::page(screen, english);
    // Three of the four files are listed, newest first: "my-own-song.mid", "ode.mid", "Our
    // duet.mid". The lantern duet is left out because only the content imported it.
    ASSERT_EQ(page.savedFiles.size(), 3u);
    EXPECT_TRUE(page.savedFiles[0].second.starts_with("my-own-song.mid \u00b7 "));
    EXPECT_TRUE(page.savedFiles[1].second.starts_with("ode.mid \u00b7 "));
    EXPECT_TRUE(page.savedFiles[2].second.starts_with("Our duet.mid \u00b7 "));

    // The same calls that leave a content copy in place must really delete these, although the
    // content uses the same bytes. The record has to be gone from the disk, not just from the
    // list.
    for (const std::string& id : {sameName, lessonFile, curatedFile}) {
        SCOPED_TRACE(id);
        screen.openSavedImport(id);
        EXPECT_TRUE(MC::page(screen, english).removeEnabled);
        screen.removeCurrentPiece();
        EXPECT_EQ(screen.issue(), std::nullopt);
        EXPECT_FALSE(fs::exists(library().recordFilePath(id)));
    }
    EXPECT_TRUE(MC::page(screen, english).savedFiles.empty());
    // An empty list does not mean an empty library: the content's copy is still stored, can be
    // opened and remains protected.
    screen.openSavedImport(contentsOwn);
    EXPECT_FALSE(MC::page(screen, english).removeEnabled);
}

TEST_F(ImportContent, APieceIsTitledByTheNameTheFileGivesItselfElseByItsFileName) {
    // Builds a first track with tempo and meter but no notes. An empty name writes no name event
    // at all, which differs from the case with a name of blanks.
    const auto conductor = [](const std::string& name) {
        TrackWriter track;
        track.tempo(0, 500'000).timeSignature(0, 4, 2);
        if (!name.empty())
            track.name(0, name);
        return track.endOfTrack(0);
    };
    struct Case {
        const char* name;
        SMFBytes file;
        const char* title;
    };
    // The name of the first track counts as the piece's title if that track has no notes or is the
    // only track. In the third case it has notes beside a second track, so its name is a part's
    // name and the title falls back to "song.mid", the default of importPiece.
    const std::vector<Case> cases{
        {"a type 1 file's conductor track names the piece, trimmed",
         smf({conductor(" Evening Song\n"), partTrack({0, repeated({60, 64}, 2), "Melody"}, false)}),
         "Evening Song"},
        {"a type 0 file's only track names the piece",
         smf({partTrack({0, repeated({62, 65}, 2), "Morning Tune"}, true)}), "Morning Tune"},
        {"a first track with notes names its part, not the piece",
         partsFile({{0, repeated({64, 67}, 2), "Right hand"}, {1, repeated({48}, 2), "Left hand"}}), "song.mid"},
        {"a name of white space only is no name",
         smf({conductor("  "), partTrack({0, repeated({65, 69}, 2)}, false)}), "song.mid"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MIDIImportModel& screen = openPiece(importPiece(c.file));
        // The review and the player must agree on the title, so both are checked for each case.
        EXPECT_EQ(MC::review(screen, english).fileTitle, c.title);
        EXPECT_EQ(MC::focused(screen).title, c.title);
    }
}

TEST_F(ImportContent, PartRowsNameTracksAndChannelsFromOneAndOfferTheControlsOfTheirRole) {
    TrackWriter melody = partTrack({0, repeated({60, 64}, 2)}, true);
    TrackWriter drums = partTrack({9, repeated({36, 38}, 2), "Drums"}, false);
    // Two tracks with two bars of two notes each make the 8 notes expected below. A bar is 1920
    // ticks in four beats, hence 480 ticks per beat.
    const std::string id = importPiece(smf({melody, drums}));
    MIDIImportModel& screen = openPiece(id);
    // Sources count tracks and channels from zero while labels count from one, so {1, 9} reads
    // "Track 2 · channel 10".
    screen.setRole({0, 0}, ImportedPartRole::melody);
    screen.setRole({1, 9}, ImportedPartRole::backing);
    ReviewContent review = MC::review(screen, english);
    EXPECT_EQ(review.fileTitle, "song.mid");
    EXPECT_EQ(review.formatLine, "Type 1 \u00b7 480 ticks per beat \u00b7 8 notes");
    ASSERT_EQ(review.rows.size(), 2u);
    EXPECT_EQ(review.rows[0].label, "Track 1 \u00b7 channel 1");
    EXPECT_TRUE(review.rows[0].showsHand);
    EXPECT_TRUE(review.rows[0].offersSplitSuggestion);
    EXPECT_EQ(review.rows[1].label, "Track 2 \u00b7 channel 10 \u00b7 Drums");
    EXPECT_FALSE(review.rows[1].showsHand) << "backing has no hand";
    EXPECT_FALSE(review.rows[1].offersSplitSuggestion);

    // The melody holds only the pitches 60 and 64, and the suggested split falls at 64. Once a
    // part is split, its notes decide the hand, so the row swaps the hand choice for the split.
    // The 4 melody notes stay the ones to play and the 4 drum notes the accompaniment.
    screen.applySplitSuggestion({0, 0});
    review = MC::review(screen, english);
    EXPECT_TRUE(review.rows[0].showsSplit);
    EXPECT_FALSE(review.rows[0].showsHand);
    EXPECT_EQ(review.rows[0].splitLabel, "Split at MIDI 64: lower notes left, higher notes right");
    EXPECT_EQ(review.originalCounts, "4 notes to play \u00b7 4 accompaniment notes");
    EXPECT_EQ(review.octavePlanLine, (ReviewLine{"Original pitches need no octave changes.", false}));

    // With the melody ignored only backing is left, and backing alone gives the learner nothing to
    // play. The review asks for a main part and hides the original.
    screen.setRole({0, 0}, ImportedPartRole::ignore);
    review = MC::review(screen, english);
    EXPECT_EQ(review.noPracticeTrack, "Choose a main part to play.");
    EXPECT_FALSE(review.showsOriginal);
}

TEST_F(ImportContent, CountsOfOneReadInTheSingular) {
    // One note above the A50's keys, so that the arrangement moves it.
    MIDIImportModel& lone = openPiece(importPiece(partsFile({{0, {{96}}}})));
    lone.setRole({0, 0}, ImportedPartRole::melody);
    ReviewContent review = MC::review(lone, english);
    // A single part becomes a file with one track, which is type 0, unlike the files with several
    // parts.
    EXPECT_EQ(review.formatLine, "Type 0 \u00b7 480 ticks per beat \u00b7 1 note");
    // Zero takes the plural, so "1 note" and "0 accompaniment notes" stand in one line; a test for
    // "more than one" would get the zero wrong.
    EXPECT_EQ(review.originalCounts, "1 note to play \u00b7 0 accompaniment notes");
    EXPECT_EQ(review.previewHeading, "A50 preview \u00b7 1 note to play");
    EXPECT_EQ(review.changeCounts, "1 note moved by octaves \u00b7 0 support notes omitted");

    // With one support note, which Easy leaves out, and one accompaniment note.
    MIDIImportModel& three = openPiece(importPiece(partsFile({{0, {{96}}}, {1, {{48}}}, {2, {{36}}}})));
    // Opening the second piece replaced the fixture's model, so the reference lone is dead from
    // here on and must not be used again.
    three.setRole({0, 0}, ImportedPartRole::melody);
    three.setRole({1, 1}, ImportedPartRole::support);
    three.setRole({2, 2}, ImportedPartRole::backing);
    three.chooseArrangementMode(ArrangementMode::easy);
    review = MC::review(three, english);
    // The original counts include the support note that Easy leaves out: melody and support make 2
    // notes to play. The omission shows up only in the line of changes below.
    EXPECT_EQ(review.originalCounts, "2 notes to play \u00b7 1 accompaniment note");
    EXPECT_EQ(review.changeCounts, "1 note moved by octaves \u00b7 1 support note omitted");
}

TEST_F(ImportContent, APartThatStopsThePracticeTrackIsNamedWithWhatToDo) {
    TrackWriter melody = partTrack({0, repeated({60, 64}, 2)}, true);
    TrackWriter drums;
    // The first drum note ends on the tick it starts, so it has no length; the second starts 480
    // ticks later and lasts 240. The file can still be imported, and the trouble shows only when a
    // practice track is built from the part.
    drums.name(0, "Drums")
        .noteOn(0, 9, 36, 100)
        .noteOff(0, 9, 36)
        .noteOn(480, 9, 38, 100)
        .noteOff(240, 9, 38);
    drums.endOfTrack();
    const std::string id = importPiece(smf({melody, drums}));
    MIDIImportModel& screen = openPiece(id);
    screen.setRole({0, 0}, ImportedPartRole::melody);
    screen.setRole({1, 9}, ImportedPartRole::backing);
    const ReviewContent review = MC::review(screen, english);
    ASSERT_TRUE(review.noPracticeTrack);
    // Only the part's label and the advice at the end are fixed here; the reason in between may be
    // reworded without breaking the test.
    EXPECT_TRUE(review.noPracticeTrack->starts_with("Track 2 \u00b7 channel 10 \u00b7 Drums"))
        << *review.noPracticeTrack;
    EXPECT_TRUE(review.noPracticeTrack->ends_with("Set that part to Ignore to practise the rest."))
        << *review.noPracticeTrack;
    // Follows the advice from the message and shows that it works: without the drums the melody
    // can be arranged.
    screen.setRole({1, 9}, ImportedPartRole::ignore);
    EXPECT_TRUE(MC::review(screen, english).showsA50Review);
}

TEST_F(ImportContent, TheReviewSaysWhatEachHandLostAndOffersWhatKeepsIt) {
    const std::string id = importPiece(twoHandPiece());
    MIDIImportModel& screen = openPiece(id);
    chooseTwoHands(screen);
    // No arrangement mode has been chosen, so this is the state a learner meets first. The piece
    // starts in Easy, which keeps the 16 melody notes and drops all 12 support notes, and with
    // them the whole left hand.
    ReviewContent review = MC::review(screen, english);
    ASSERT_TRUE(review.hasPreviewTrack);
    EXPECT_EQ(review.previewHeading, "A50 preview \u00b7 16 notes to play");
    EXPECT_EQ(
        review.handLines,
        (std::vector<ReviewLine>{
            {"Right hand: all 16 notes kept.", false},
            {"Left hand: none of its 12 notes kept. Left out: 12 because Easy keeps only the main part.",
             true}}));
    ASSERT_TRUE(review.lostHandWarning);
    EXPECT_EQ(*review.lostHandWarning,
              "No left-hand note is left in this A50 version, so it can be practised only as one part and a "
              "lesson that asks for both hands cannot be met with it.");
    ASSERT_FALSE(review.remedies.empty());
    EXPECT_EQ(review.remedies[0].text,
              "Full A50 keeps 16 of 16 right-hand notes and 12 of 12 left-hand notes.");
    EXPECT_EQ(review.remedies[0].button, "Use Full A50");
    EXPECT_EQ(review.shiftLine, "The selected A50 notes keep their original pitches.");
    EXPECT_EQ(review.changeCounts, "0 notes moved by octaves \u00b7 12 support notes omitted");

    // The remedy from the review is passed back as it is, as its button would do. It has to change
    // the setup and also the stored record, or the choice would be lost when the piece is opened
    // again.
    screen.applyRemedy(review.remedies[0].remedy);
    review = MC::review(screen, english);
    EXPECT_EQ(screen.setup().arrangementMode(), ArrangementMode::fullA50);
    EXPECT_EQ(record(id).arrangementMode, ArrangementMode::fullA50);
    EXPECT_EQ(review.handLines[1], (ReviewLine{"Left hand: all 12 notes kept.", false}));
    EXPECT_FALSE(review.lostHandWarning);
    // With both hands kept there is nothing left to remedy, and the parts for one hand are offered
    // beside both.
    EXPECT_TRUE(review.remedies.empty());
    EXPECT_EQ(review.parts,
              (std::vector<PracticePart>{PracticePart::both, PracticePart::left, PracticePart::right}));
}

TEST_F(ImportContent, PracticeChoicesNeverOfferABarBeforeTheFirstOne) {
    const std::string id = importPiece(twoHandPiece());
    MIDIImportModel& screen = openPiece(id);
    chooseTwoHands(screen);
    screen.chooseArrangementMode(ArrangementMode::fullA50);
    screen.chooseWholePiece(false);
    // The last bar is set to 2 before the first bar is set to 3, so that the range is upside down
    // for a moment. The reverse order would not reach the case where the last bar has to follow.
    screen.chooseThroughBar(2);
    screen.chooseFromBar(3);
    ReviewContent review = MC::review(screen, english);
    EXPECT_EQ(review.lastBar, 4);
    EXPECT_FALSE(review.barsByNumber);
    EXPECT_EQ(review.fromBar, 3);
    EXPECT_EQ(review.throughBar, 3) << "a later first bar moves the last one up";
    EXPECT_EQ(review.excerptHeading, "Practice bars 3\u20133");
    screen.choosePracticePart(PracticePart::left);
    EXPECT_TRUE(MC::review(screen, english).showsOneHandCaption);
    screen.chooseWholePiece(true);
    EXPECT_EQ(MC::review(screen, english).excerptHeading, "Practice the whole piece");
}

TEST_F(ImportContent, HistoryShowsTheLastFiveOfThisArrangementAndCountsTheEarlierOnes) {
    const std::string id = importPiece(twoHandPiece());
    MIDIImportModel& screen = openPiece(id);
    chooseTwoHands(screen);
    screen.chooseArrangementMode(ArrangementMode::fullA50);
    // Read after the mode is chosen, because the ID names the arrangement now in use. Results
    // filed under another ID count as those of an earlier arrangement.
    const std::string current = *screen.chain().arrangementID();
    std::vector<ImportedPracticeResult> results;
    // Number 1 goes to a different arrangement and numbers 2 to 8 to the current one. The history
    // then shows 8, 7, 6, 5 and 4, newest first; 2 and 3 drop off and are not counted as earlier
    // results.
    results.push_back(result(std::string(64, 'b'), 1));
    for (int i = 2; i <= 8; ++i)
        results.push_back(result(current, i));
    library().recordPracticeResults(results, id);
    // The results were written straight to the library behind the screen's back, so the open
    // screen has to read them again.
    screen.refreshPracticeResults();
    const ReviewContent review = MC::review(screen, english);
    ASSERT_EQ(review.history.size(), 5u);
    // The first row is number 8, which is even and so passed. The earlier one is number 1, which
    // is odd and so ends in "try again".
    EXPECT_TRUE(review.history.front().ends_with("Practice \u00b7 Both hands \u00b7 75% speed \u00b7 whole "
                                                 "piece \u00b7 14/16 notes matched \u00b7 passed"));
    EXPECT_EQ(review.earlierTitle, "1 earlier arrangement result");
    EXPECT_EQ(review.earlier.size(), 1u);
    EXPECT_TRUE(review.earlier.front().ends_with("try again"));
}

TEST_F(ImportContent, ResultRowsAndSentencesUseTheirWordsAndPlurals) {
    ImportedPracticeResult row = ImportContent::result("x", 3);
    // Beat 4 is a whole 4/4 bar after the passage's start, so nothing is left over and the place
    // is beat 1 of bar 5. The row has no last bar, which reads as "5–5"; no mode, which reads as
    // Practice; and is untimed, which says "targets found" instead of "notes matched".
    row.segmentStartBeat = 4;
    row.startBar = 5;
    row.timed = false;
    row.mode.reset();
    row.speed = 1.0;
    const std::string assisted = MC::resultRow(row, true, english, "Both hands", {{0, 4, 4}});
    EXPECT_TRUE(assisted.starts_with("Assisted passage from bar 5, beat 1 \u00b7 ")) << assisted;
    EXPECT_TRUE(assisted.ends_with(" \u00b7 Practice \u00b7 Both hands \u00b7 100% speed \u00b7 bars "
                                   "5\u20135 \u00b7 14/16 targets found \u00b7 "
                                   "try again"))
        << assisted;
    const std::string earlier = MC::resultRow(row, false, english);
    // Cuts out the text before the first separator, which is the date when the row is not
    // assisted. Only its shape is compared, so the test does not depend on the machine's time
    // zone.
    const QString date = QString::fromStdString(earlier.substr(0, earlier.find(" \u00b7 ")));
    EXPECT_TRUE(QRegularExpression("^\\d{1,2} [A-Z][a-z]{2} \\d{4} \\d{2}:\\d{2}$").match(date).hasMatch())
        << earlier;

    // The sign gives the direction and each 12 semitones one octave: -24 is 2 octaves down, 12 is
    // 1 octave up and takes the singular.
    EXPECT_EQ(MC::shiftSentence(-24),
              "The selected A50 notes move together 2 octaves down, keeping their intervals.");
    EXPECT_EQ(MC::shiftSentence(12),
              "The selected A50 notes move together 1 octave up, keeping their intervals.");
    EXPECT_EQ(MC::octaveChangesLine(0), "Original pitches need no octave changes.");
    EXPECT_EQ(MC::octaveChangesLine(1), "Original pitches need 1 octave change.");
    EXPECT_EQ(MC::octaveChangesLine(3), "Original pitches need 3 octave changes.");
    EXPECT_EQ(MC::earlierResultsTitle(1), "1 earlier arrangement result");
    EXPECT_EQ(MC::earlierResultsTitle(2), "2 earlier arrangement results");
    EXPECT_EQ(MC::speedTitle(0.75), "75%");
    EXPECT_EQ(MC::sessionModeTitle(AssessmentMode::learn), "Learn \u00b7 wait for me");
    EXPECT_EQ(MC::roleTitle(ImportedPartRole::backing), "Computer backing");
}

// The continuation's beat counts from the start of the passage played; the row names the
// bar of the piece it lies in, as the row's bar range does, and the beat in that bar.
TEST_F(ImportContent, AnAssistedPassageSaysTheBarAndBeatItBeganAt) {
    struct Case {
        const char* name;
        std::vector<MeterChange> meterMap;
        std::optional<std::int64_t> startBar;
        double segmentStartBeat;
        const char* place;
    };
    // The bar comes from startBar and the beat from what is left after whole bars: 4.5 in 3/4
    // leaves 1.5, which is beat 2.5 counted from one. A hair off a bar line is rounded, so 64.008
    // is beat 1 and 7.999 moves on to bar 3. Without a startBar, 6 beats are one bar and 2 beats,
    // so bar 2, beat 3. With bars of two lengths there is no single length to divide by, and only
    // the bar is named.
    const Case cases[] = {
        {"a passage from bar 4 in 4/4", {{0, 4, 4}}, 20, 64.00833333333334, "bar 20, beat 1"},
        {"mid-bar in 3/4", {{0, 3, 4}}, 2, 4.5, "bar 2, beat 2.5"},
        {"a tick before a bar line", {{0, 4, 4}}, 2, 7.999, "bar 3, beat 1"},
        {"the whole piece", {{0, 4, 4}}, std::nullopt, 6, "bar 2, beat 3"},
        {"a change of bar length", {{0, 4, 4}, {8, 3, 4}}, 9, 10, "bar 9"},
    };
    for (const Case& c : cases) {
        ImportedPracticeResult row = ImportContent::result("x", 3);
        row.startBar = c.startBar;
        row.segmentStartBeat = c.segmentStartBeat;
        const std::string text = MC::resultRow(row, true, english, "Both hands", c.meterMap);
        EXPECT_TRUE(text.starts_with("Assisted passage from " + std::string(c.place) + " \u00b7 "))
            << c.name << ": " << text;
    }
}

TEST(ImportPlayer, PrimaryButtonTitleAndEnablementFollowTheEngineTheModeAndTheQueue) {
    using M = AssessmentMode;
    // The paused state also has its first flag set, as the playing one does, so a title that
    // looked at that flag first would offer Pause or "Stop example" where Resume belongs.
    const EngineState idle{}, preparing{false, false, true}, playing{true, false, false},
        paused{true, true, false};
    struct Case {
        bool pending;
        EngineState engine;
        M mode;
        const char* title;
    };
    // The order of the rows is the order of precedence: a waiting result beats even a running
    // take, then come preparing and paused, whatever the mode. The mode matters only while playing
    // or idle.
    const std::vector<Case> titles{
        {true, playing, M::practice, "Retry saving"}, {false, preparing, M::learn, "Cancel start"},
        {false, paused, M::learn, "Resume"},          {false, paused, M::perform, "Resume"},
        {false, playing, M::learn, "Stop example"},   {false, playing, M::practice, "Pause"},
        {false, idle, M::learn, "Hear the notes"},    {false, idle, M::perform, "Start playing"},
    };
    for (const Case& c : titles)
        EXPECT_EQ(MC::primaryTitle(c.pending, c.engine, c.mode), c.title) << c.title;

    struct Enabled {
        M mode;
        bool loop, connected, confirmed;
        bool expected;
        const char* reason;
    };
    const char* connect = "Connect your A50 to start playing.";
    const char* confirm = "Confirm the A50 layout above the keys to start playing.";
    // Learn needs no keyboard, as its button plays the notes. Otherwise a loop lifts the need for
    // an A50 in the third row, but in the last row, with one connected, the layout still has to be
    // confirmed.
    for (const Enabled& c : std::vector<Enabled>{{M::learn, false, false, false, true, nullptr},
                                                 {M::perform, false, false, false, false, connect},
                                                 {M::perform, true, false, false, true, nullptr},
                                                 {M::perform, false, true, true, true, nullptr},
                                                 // a take with no note placed on a key
                                                 {M::perform, false, true, false, false, confirm},
                                                 {M::practice, true, true, false, false, confirm}}) {
        const bool enabled = MC::primaryEnabled(false, idle, c.mode, c.loop, c.connected, c.confirmed);
        EXPECT_EQ(enabled, c.expected) << toRaw(c.mode) << c.loop << c.connected << c.confirmed;
        // The reason depends only on whether the button is enabled and an A50 is connected: no
        // reason when enabled, else connecting comes before confirming.
        EXPECT_EQ(MC::primaryDisabledReason(enabled, c.connected),
                  c.reason ? std::optional<std::string>(c.reason) : std::nullopt);
    }
    EXPECT_TRUE(MC::primaryEnabled(true, idle, M::perform, false, false, false)) << "a retry needs no A50";
}

TEST(ImportPlayer, HelperAndSummaryLinesNameSpeedTempoPassageAndHands) {
    TrackDefinition track;
    track.tempoMap = {{0, 120}};
    // The shown tempo is the piece's tempo times the speed: 120 × 0.75 = 90. With an empty tempo
    // map the base is 60, so 60 × 1.25 = 75.
    EXPECT_EQ(MC::tempoLine(0.75, track), "75% \u00b7 90 BPM");
    track.tempoMap.clear();
    EXPECT_EQ(MC::tempoLine(1.25, track), "125% \u00b7 75 BPM");

    MIDIPieceSetup setup;
    setup.setSpeed(0.75);
    EXPECT_EQ(MC::summaryLine(setup, std::nullopt),
              "Practice \u00b7 Whole piece \u00b7 Both hands \u00b7 75% speed");
    setup.setWholePiece(false);
    setup.setSelectedBar(3);
    setup.setSelectedEndBar(4);
    setup.setPracticePart(PracticePart::left);
    setup.setSessionMode(AssessmentMode::learn);
    EXPECT_EQ(MC::summaryLine(setup, std::nullopt),
              "Learn \u00b7 Bars 3\u20134 \u00b7 Left hand \u00b7 75% speed");

    // A curated piece for the right hand alone, practised with both hands.
    CuratedMusicPiece piece;
    piece.track.notes = {TrackNote{"n", 60, 0, 1, "player", std::nullopt, std::nullopt, NoteHand::right,
                                   std::nullopt, std::nullopt}};
    setup.setPracticePart(PracticePart::both);
    // The setup still says both hands, but the piece has notes for the right hand alone, so the
    // line names the hand that really plays. The other choices are unchanged from the line above.
    EXPECT_EQ(MC::summaryLine(setup, piece), "Learn \u00b7 Bars 3\u20134 \u00b7 Right hand \u00b7 75% speed");
}

TEST_F(ImportContent, TheRetryTakesOverThePrimaryButtonWhileAResultWaits) {
    // Comes first because confirmLayout uses the MIDI service that plugIn creates. With the A50
    // connected and confirmed, a start would be possible, so only the waiting result can be what
    // holds it back.
    plugIn();
    confirmLayout();
    const std::string id = importPiece(twoHandPiece());
    MIDIImportModel& screen = openPiece(id);
    chooseTwoHands(screen);
    screen.chooseArrangementMode(ArrangementMode::fullA50);
    screen.openPlayer();
    FocusedContent focused = MC::focused(screen);
    EXPECT_EQ(focused.title, "song.mid");
    // The same kind of file reads "Your music practice" on a screen opened with the library list;
    // openPiece opens it without the list, as a piece supplied from elsewhere.
    EXPECT_EQ(focused.phase, "Supplied music practice");
    EXPECT_EQ(focused.primaryTitle, "Start playing");
    EXPECT_TRUE(focused.restartEnabled);
    EXPECT_EQ(focused.helper, "100% \u00b7 120 BPM");

    queueUnsavedResult(id);
    focused = MC::focused(screen);
    EXPECT_EQ(focused.primaryTitle, "Retry saving");
    EXPECT_FALSE(focused.restartEnabled);
    EXPECT_EQ(focused.helper, *controller->pendingImportQueueIssue());
    // The title and the action have to agree on the queue: this one call would start the take if
    // nothing were waiting, but must save and do nothing else here. Otherwise a learner pressing
    // "Retry saving" would find a take running.
    screen.runPrimaryAction();
    EXPECT_TRUE(controller->pendingImportSaves().empty());
    EXPECT_FALSE(screen.audio().isRunning()) << "the retry does not start playback";
}

} // namespace
} // namespace tonemoor
