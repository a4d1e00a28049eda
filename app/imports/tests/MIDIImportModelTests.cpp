// The MIDI practice screen's flows over a temporary library: opening and reopening pieces,
// part and practice choices written at once, refused writes, the library's news, the A50
// coming and going, importing and removing the learner's own files.

#include "app/imports/ImportTexts.h"
#include "app/imports/MIDIImportContent.h"
#include "app/imports/tests/ImportScreenFixture.h"
#include "app/ui/toolkit/LibraryEvents.h"
#include "core/base/Files.h"
#include "core/libraries/AudioSongLibrary.h"
#include "core/libraries/ImportWorkflow.h"

#include <cerrno>
#include <thread>

namespace tonemoor {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class ImportModel : public ImportScreenFixture {};

TEST_F(ImportModel, OpensAStoredPieceWithItsChoicesAndSavesEachChoiceAtOnce) {
    const std::string id = importPiece(twoHandPiece());
    int listings = 0;
    const QObject listener; // ends the connection with the test
    QObject::connect(&LibraryEvents::shared(), &LibraryEvents::libraryChanged, &listener,
                     [&] { ++listings; });
    MIDIImportModel& screen = openPiece(id);
    EXPECT_EQ(listings, 1) << "the start-up listing is announced";
    EXPECT_EQ(screen.currentSavedID(), id);
    EXPECT_EQ(screen.fileName(), "song.mid");
    // Without stored choices every source is ignored: no practice track yet.
    EXPECT_EQ(screen.role(melodySource), ImportedPartRole::ignore);
    EXPECT_EQ(screen.role(accompanimentSource), ImportedPartRole::ignore);
    EXPECT_FALSE(screen.importedPracticeTrack());

    chooseTwoHands(screen);
    screen.chooseArrangementMode(ArrangementMode::fullA50);
    screen.chooseWholePiece(false);
    screen.chooseFromBar(2);
    screen.chooseThroughBar(3);
    screen.chooseSpeed(0.75);
    screen.choosePracticePart(PracticePart::left);
    screen.chooseSessionMode(AssessmentMode::perform);
    EXPECT_EQ(screen.issue(), std::nullopt);
    EXPECT_GE(listings, 5) << "every part choice is announced";

    const StoredMIDIFile stored = record(id);
    std::vector<MIDITrackChoice> expected = twoHandChoices();
    MIDITrackChoice::sortBySource(expected);
    EXPECT_EQ(stored.partChoices, expected);
    EXPECT_EQ(stored.arrangementMode, ArrangementMode::fullA50);
    EXPECT_EQ(stored.practiceStartBar, 2);
    EXPECT_EQ(stored.practiceEndBar, 3);
    EXPECT_EQ(stored.practiceSpeed, 0.75);
    EXPECT_EQ(stored.practicePart, PracticePart::left);
    EXPECT_EQ(stored.practiceMode, AssessmentMode::perform);

    // A new screen, as after the program starts again, shows them all.
    model.reset();
    controller = makeController();
    MIDIImportModel& reopened = openPiece(id);
    EXPECT_EQ(reopened.role(accompanimentSource), ImportedPartRole::support);
    EXPECT_EQ(reopened.hand(accompanimentSource), NoteHand::left);
    EXPECT_EQ(reopened.setup().arrangementMode(), ArrangementMode::fullA50);
    EXPECT_FALSE(reopened.setup().wholePiece());
    EXPECT_EQ(reopened.setup().selectedBar(), 2);
    EXPECT_EQ(reopened.setup().selectedEndBar(), 3);
    EXPECT_EQ(reopened.setup().practicePart(), PracticePart::left);
    ASSERT_TRUE(reopened.selectedPracticeTrack());
}

TEST_F(ImportModel, AHandChoiceThePieceNoLongerOffersFallsBackToBothHands) {
    const std::string id = importPiece(twoHandPiece());
    std::vector<MIDITrackChoice> choices = twoHandChoices();
    // Easy keeps only the melody: one hand is left, so one-hand practice is not offered.
    library().setPartChoices(choices, ArrangementMode::easy, id);
    library().savePracticeSettings(std::nullopt, std::nullopt, 1.0, PracticePart::left,
                                   AssessmentMode::practice, id);
    MIDIImportModel& screen = openPiece(id);
    EXPECT_EQ(screen.setup().practicePart(), PracticePart::both);
}

TEST_F(ImportModel, HandsAndSplitsReplaceEachOther) {
    const std::string id = importPiece(partsFile({{0, repeated({48, 50, 60, 72}, 2)}}));
    MIDIImportModel& screen = openPiece(id);
    const MIDITrackChannel source{0, 0};
    screen.setRole(source, ImportedPartRole::melody);
    EXPECT_EQ(screen.splitPitch(source), 60) << "a source without a split shows 60";
    EXPECT_EQ(screen.suggestedSplitPitch(source), 60);

    screen.setHand(source, NoteHand::right);
    screen.applySplitSuggestion(source);
    EXPECT_EQ(screen.hand(source), std::nullopt) << "suggesting a split removes the hand";
    EXPECT_TRUE(screen.hasSplit(source));
    EXPECT_EQ(record(id).partChoices->front().splitPitch, 60);

    screen.setSplitPitch(source, 55);
    screen.setHand(source, std::nullopt);
    EXPECT_EQ(screen.splitPitch(source), 55) << "taking the hand away keeps the split";
    screen.setHand(source, NoteHand::left);
    EXPECT_FALSE(screen.hasSplit(source)) << "a hand removes the split";
    screen.applySplitSuggestion(source);
    screen.useOneHand(source);
    EXPECT_FALSE(screen.hasSplit(source));
    EXPECT_EQ(screen.hand(source), std::nullopt) << "one hand again, with no hand chosen";
    EXPECT_EQ(record(id).partChoices->front(),
              (MIDITrackChoice{source, ImportedPartRole::melody, std::nullopt, std::nullopt}));
}

TEST_F(ImportModel, SuggestedSplitIsTheUpperMiddlePitch) {
    const std::vector<std::pair<std::vector<int>, std::optional<std::int64_t>>> cases{
        {{60, 64, 67}, 64}, {{48, 50, 72, 74}, 72}, {{60, 60}, std::nullopt}, {{60}, std::nullopt}};
    for (const auto& [pitches, expected] : cases) {
        std::vector<std::vector<int>> bars;
        for (const int pitch : pitches)
            bars.push_back({pitch});
        const std::string id = importPiece(partsFile({{0, bars}}), "split.mid");
        MIDIImportModel& screen = openPiece(id);
        EXPECT_EQ(screen.suggestedSplitPitch({0, 0}), expected) << pitches.size();
    }
}

TEST_F(ImportModel, ARefusedWriteShowsTheSavedChoicesAgainAndSaysWhy) {
    const std::string id = importPiece(twoHandPiece());
    MIDIImportModel& screen = openPiece(id);
    chooseTwoHands(screen);
    screen.chooseArrangementMode(ArrangementMode::standard);
    screen.chooseSpeed(0.75);
    const StoredMIDIFile before = record(id);

    struct Case {
        const char* name;
        std::function<void(MIDIImportModel&)> change;
        const char* prefix;
    };
    const std::vector<Case> cases{
        {"role", [](MIDIImportModel& s) { s.setRole(accompanimentSource, ImportedPartRole::backing); },
         ImportTexts::couldNotSaveParts},
        {"hand", [](MIDIImportModel& s) { s.setHand(melodySource, NoteHand::left); },
         ImportTexts::couldNotSaveParts},
        {"split", [](MIDIImportModel& s) { s.applySplitSuggestion(accompanimentSource); },
         ImportTexts::couldNotSaveParts},
        {"mode", [](MIDIImportModel& s) { s.chooseArrangementMode(ArrangementMode::fullA50); },
         ImportTexts::couldNotSaveParts},
        {"speed", [](MIDIImportModel& s) { s.chooseSpeed(1.25); }, ImportTexts::couldNotSaveChoices},
        {"bars", [](MIDIImportModel& s) { s.chooseWholePiece(false); }, ImportTexts::couldNotSaveChoices},
        {"whole setup", [](MIDIImportModel& s) { s.saveCurrentSetup(); }, ImportTexts::couldNotSaveSetup},
    };
    for (const Case& c : cases) {
        {
            // The disk refuses to put a new record in place.
            Files::FaultHookScope refuse([](FileOperation operation, const fs::path&) {
                return operation == FileOperation::rename ? ENOSPC : 0;
            });
            c.change(screen);
        }
        ASSERT_TRUE(screen.issue()) << c.name;
        EXPECT_TRUE(screen.issue()->starts_with(c.prefix)) << *screen.issue();
        EXPECT_TRUE(screen.issue()->ends_with(ImportTexts::keptPrevious)) << *screen.issue();
        EXPECT_EQ(record(id), before) << c.name;
        EXPECT_EQ(screen.choices().stored(screen.imported()->noteChannels()), *before.partChoices) << c.name;
        EXPECT_EQ(screen.setup().arrangementMode(), ArrangementMode::standard) << c.name;
        EXPECT_EQ(screen.setup().speed(), 0.75) << c.name;
        EXPECT_TRUE(screen.setup().wholePiece()) << c.name;
    }
    // The next write that works clears the message.
    screen.chooseSpeed(1.0);
    EXPECT_EQ(screen.issue(), std::nullopt);
}

TEST_F(ImportModel, OpeningAnotherPieceSavesTheOpenOneFirstAndStaysWhenThatFails) {
    const std::string first = importPiece(twoHandPiece(0), "first.mid");
    const std::string second = importPiece(twoHandPiece(1), "second.mid");
    MIDIImportModel& screen = openPiece(first);
    screen.setup().setSpeed(0.5); // a choice not yet written
    {
        Files::FaultHookScope refuse([](FileOperation operation, const fs::path&) {
            return operation == FileOperation::rename ? EIO : 0;
        });
        screen.openSavedImport(second);
    }
    EXPECT_EQ(screen.currentSavedID(), first);
    EXPECT_EQ(screen.fileName(), "first.mid");
    ASSERT_TRUE(screen.issue());
    EXPECT_TRUE(screen.issue()->starts_with(ImportTexts::couldNotSaveSetup));

    screen.setup().setSpeed(0.5);
    screen.openSavedImport(second);
    EXPECT_EQ(screen.currentSavedID(), second);
    EXPECT_EQ(record(first).practiceSpeed, 0.5);
    EXPECT_EQ(screen.issue(), std::nullopt);
    // Opening the piece that is open does not save it first.
    const StoredMIDIFile unchanged = record(second);
    screen.openSavedImport(second);
    EXPECT_EQ(record(second), unchanged);
}

TEST_F(ImportModel, AFailedReopenLeavesThePreviousPieceOpenAndItsChoicesStillSave) {
    const std::string first = importPiece(twoHandPiece(0), "first.mid");
    const std::string second = importPiece(twoHandPiece(1), "second.mid");
    MIDIImportModel& screen = openPiece(first);
    // A recording folder that is no recording: the lookup of the transcription fails.
    Files::makeFolders(supportRoot() / "ImportedMIDI" / "AudioSources" / "not-a-recording");
    screen.openSavedImport(second);
    ASSERT_TRUE(screen.issue());
    EXPECT_TRUE(screen.issue()->starts_with(ImportTexts::couldNotReopen));
    EXPECT_EQ(screen.currentSavedID(), first);
    EXPECT_EQ(screen.fileName(), "first.mid");
    screen.setRole(melodySource, ImportedPartRole::melody);
    EXPECT_EQ(record(first).partChoices->front().role, ImportedPartRole::melody);

    // A file that is not in the library at all.
    screen.openSavedImport(std::string(64, '0'));
    EXPECT_EQ(screen.issue(), ImportTexts::couldNotReopen + std::string("The saved MIDI file is missing."));
    EXPECT_EQ(screen.currentSavedID(), first);
}

// A choice on a long file must not read, hash and parse it again: the screen writes from the
// file it holds open. The stored bytes are taken away after opening to show it.
TEST_F(ImportModel, AChoiceIsWrittenFromTheFileTheScreenHoldsOpen) {
    const std::string id = importPiece(twoHandPiece());
    MIDIImportModel& screen = openPiece(id);
    fs::remove(supportRoot() / "ImportedMIDI" / (id + ".mid"));
    chooseTwoHands(screen);
    EXPECT_EQ(screen.issue(), std::nullopt);
    std::vector<MIDITrackChoice> expected = twoHandChoices();
    MIDITrackChoice::sortBySource(expected);
    EXPECT_EQ(record(id).partChoices, expected);
}

TEST_F(ImportModel, UnreviewedAudioTimingAllowsOnlyLearningTheWholePiece) {
    const std::string id = importPiece(twoHandPiece());
    library().savePracticeSettings(2, 3, 1.0, PracticePart::both, AssessmentMode::perform, id);
    const AudioSongLibrary audio(supportRoot() / "ImportedMIDI");
    const Bytes take{'R', 'I', 'F', 'F'};
    const AudioSource source = audio.importSource(take, "Take", "wav", 4);
    AudioTranscriptionRevision revision = AudioTranscriptionRevision::make(
        source.id, AudioPart::instrument, {}, 0, 4, 0.5, 21, 108, Instant{10});
    revision.midiID = id;
    audio.saveRevision(revision);

    MIDIImportModel& screen = openPiece(id);
    EXPECT_TRUE(screen.needsTimingReview());
    EXPECT_EQ(screen.setup().sessionMode(), AssessmentMode::learn);
    EXPECT_TRUE(screen.setup().wholePiece());
    screen.chooseSessionMode(AssessmentMode::perform);
    screen.chooseWholePiece(false);
    EXPECT_EQ(screen.setup().sessionMode(), AssessmentMode::learn);
    EXPECT_TRUE(screen.setup().wholePiece());
    chooseTwoHands(screen);
    ASSERT_TRUE(screen.selectedPracticeTrack());
    screen.setup().setSessionMode(AssessmentMode::practice);
    screen.startTimedPractice(*screen.selectedPracticeTrack());
    EXPECT_EQ(screen.issue(), ImportTexts::reviewTimingFirst);
    EXPECT_EQ(screen.setup().sessionMode(), AssessmentMode::learn);
    EXPECT_FALSE(screen.audio().isRunning());
}

TEST_F(ImportModel, ARestoreReopensTheOpenPieceOrClosesItWhenItIsGone) {
    const std::string kept = importPiece(twoHandPiece(0), "kept.mid");
    const std::string gone = importPiece(twoHandPiece(1), "gone.mid");
    MIDIImportModel& screen = openPiece(kept);
    // The restored library holds other choices for the open piece.
    library().setPartChoices(twoHandChoices(), ArrangementMode::standard, kept);
    LibraryEvents::shared().postLibraryRestored();
    EXPECT_EQ(screen.currentSavedID(), kept);
    EXPECT_EQ(screen.role(melodySource), ImportedPartRole::melody);
    EXPECT_EQ(screen.setup().arrangementMode(), ArrangementMode::standard);

    screen.openSavedImport(gone);
    chooseTwoHands(screen);
    screen.chooseArrangementMode(ArrangementMode::fullA50);
    screen.openPlayer();
    ASSERT_TRUE(screen.showsFocusedPractice());
    library().deleteFile(gone);
    LibraryEvents::shared().postLibraryRestored();
    EXPECT_EQ(screen.currentSavedID(), std::nullopt);
    EXPECT_FALSE(screen.imported());
    EXPECT_FALSE(screen.showingFocusedPractice());
}

TEST_F(ImportModel, UnpluggingTheA50StopsOnlyThisScreensPractice) {
    plugIn();
    const std::string id = importPiece(twoHandPiece());
    MIDIImportModel& screen = openPiece(id);
    chooseTwoHands(screen);
    screen.chooseArrangementMode(ArrangementMode::fullA50);
    screen.chooseSessionMode(AssessmentMode::learn);
    screen.openPlayer();
    ASSERT_TRUE(controller->importWaitSession());

    // Another session holds practice: nothing here reacts.
    controller->stopPractice();
    controller->activateSession("pack.id:lesson@1.0.0", PracticeSessionController::FocusToClear::lesson);
    unplug();
    EXPECT_TRUE(controller->importWaitSession());

    plugIn();
    screen.openPlayer();
    ASSERT_EQ(controller->activeKey(), MIDIImportModel::sessionKey);
    unplug();
    EXPECT_FALSE(controller->importWaitSession());
    EXPECT_FALSE(screen.audio().isRunning());
}

TEST_F(ImportModel, ImportsTheLearnersFileThroughTheFilePanelAndOpensIt) {
    MIDIImportModel& screen = open({std::nullopt, std::nullopt, true});
    EXPECT_TRUE(screen.savedImports().empty());

    screen.importMIDIFile();
    ASSERT_TRUE(panels.waiting());
    EXPECT_EQ(panels.waiting()->kind, FakeFilePanels::Kind::open);
    EXPECT_EQ(panels.waiting()->byteLimit, StandardMIDIFile::byteLimit);
    EXPECT_EQ(panels.waiting()->nameFilter, FilePanels::midiFilter());
    const SMFBytes bytes = twoHandPiece();
    panels.choose("/music/Two hands.mid", std::string(bytes.begin(), bytes.end()));
    settle();
    EXPECT_FALSE(screen.isImporting());
    ASSERT_EQ(screen.savedImports().size(), 1u);
    EXPECT_EQ(screen.currentSavedID(), digestOf(bytes));
    EXPECT_EQ(screen.fileName(), "Two hands.mid");
    EXPECT_EQ(screen.issue(), std::nullopt);
    EXPECT_EQ(controller->evidenceSavesInFlight(), 0) << "the reservation is given back";

    // Bytes that are no MIDI file are refused, and nothing is stored.
    screen.importMIDIFile();
    panels.choose("/music/notes.txt", "not a MIDI file");
    settle();
    ASSERT_TRUE(screen.issue());
    EXPECT_TRUE(screen.issue()->starts_with(ImportTexts::couldNotImport));
    EXPECT_EQ(screen.savedImports().size(), 1u);
    EXPECT_EQ(screen.currentSavedID(), digestOf(bytes));

    // A file the panel could not read.
    screen.importMIDIFile();
    panels.fail("/music/huge.mid", "The file is too large.");
    EXPECT_EQ(screen.issue(), ImportTexts::couldNotImport + std::string("The file is too large."));

    // A link the learner chose is refused as the panel refuses it, and the learner is told
    // what it is and what to choose instead.
    const fs::path outside = folder / "music";
    fs::create_directories(outside);
    const SMFBytes linked = twoHandPiece(3);
    Files::writeAtomically(outside / "Two hands.mid", linked);
    fs::create_symlink(outside / "Two hands.mid", outside / "Shortcut.mid");
    std::exception_ptr refused;
    try {
        Files::readOutsideFile(outside / "Shortcut.mid", StandardMIDIFile::byteLimit);
    } catch (const FileError&) {
        refused = std::current_exception();
    }
    ASSERT_TRUE(refused);
    // A link to a link is told the file at the end of the links, or that they lead to none.
    fs::create_symlink(outside / "Shortcut.mid", outside / "Shortcut to the shortcut.mid");
    fs::create_symlink(outside / "Gone.mid", outside / "Dangling.mid");
    fs::create_symlink(outside / "Dangling.mid", outside / "To the dangling one.mid");
    Files::writeAtomically(outside / "notes.txt", std::string_view("not a MIDI file"));
    fs::create_symlink(outside / "notes.txt", outside / "Notes.mid");
    fs::create_symlink(outside / "Notes.mid", outside / "To the notes.mid");
    fs::create_symlink(outside / "Round.mid", outside / "Round again.mid");
    fs::create_symlink(outside / "Round again.mid", outside / "Round.mid");
    const struct {
        const char* chosen;
        std::string issue;
    } links[] = {
        {"Shortcut.mid", "Could not import this MIDI file: \u201cShortcut.mid\u201d is a link to another "
                         "file, not the file itself. Choose the file the link points to and import that."},
        {"Shortcut to the shortcut.mid",
         "Could not import this MIDI file: \u201cShortcut to the shortcut.mid\u201d is a link to another "
         "link, not the file itself. Choose \u201c" +
             (fs::canonical(outside) / "Two hands.mid").string() +
             "\u201d, the file at the end of the links, and import that."},
        {"To the dangling one.mid",
         "Could not import this MIDI file: \u201cTo the dangling one.mid\u201d is a link to another link, "
         "and the links lead to no file. Choose the MIDI file itself and import that."},
        {"To the notes.mid",
         "Could not import this MIDI file: \u201cTo the notes.mid\u201d is a link to another link, and the "
         "links lead to \u201c" +
             (fs::canonical(outside) / "notes.txt").string() +
             "\u201d, which is not a MIDI file. Choose the MIDI file itself and import that."},
        {"Round.mid", "Could not import this MIDI file: \u201cRound.mid\u201d is a link to another link, and "
                      "the links lead to no file. Choose the MIDI file itself and import that."},
    };
    for (const auto& link : links) {
        screen.importMIDIFile();
        panels.fail(outside / link.chosen, refused);
        EXPECT_EQ(screen.issue(), link.issue);
    }
    EXPECT_EQ(screen.savedImports().size(), 1u);
    EXPECT_EQ(screen.currentSavedID(), digestOf(bytes));
}

// A curated piece's file, or a lesson's, is stored once as that piece's own copy with its
// history: the learner importing the same bytes is told where the piece is practised, and
// nothing is written or opened as theirs.
TEST_F(ImportModel, ImportingTheFileOfACuratedPieceOrALessonSaysWhereItIsPractised) {
    const SMFBytes curatedBytes = twoHandPiece(1);
    const SMFBytes lessonBytes = twoHandPiece(2);
    // The curated piece was practised first: its copy is stored under its own name.
    const std::string curated = library()
                                    .importFile(curatedBytes, "Ode to Joy \u00b7 A50 v1.0.0.mid", clock.now(),
                                                ImportedMIDILibrary::Importer::content)
                                    .id;
    // A pack may also declare a file that none of its lessons uses: what holds it is named.
    const SMFBytes declaredBytes = twoHandPiece(3);
    const SMFBytes untitledBytes = twoHandPiece(4);
    MIDIImportModel& screen = open({std::nullopt,
                                    std::nullopt,
                                    true,
                                    {{curated, {"Ode to Joy"}},
                                     {digestOf(lessonBytes), {{}, "Play the lantern duet", "Songs Together"}},
                                     {digestOf(declaredBytes), {{}, {}, "Songs Together"}},
                                     {digestOf(untitledBytes), {}}}});
    const struct {
        const SMFBytes& bytes;
        const char* issue;
    } cases[] = {
        {curatedBytes,
         "Could not import this MIDI file: it is the same file as \u201cOde to Joy\u201d in Pieces. "
         "Practise it there, where its practice history is kept."},
        {lessonBytes,
         "Could not import this MIDI file: it is the same file as the music of the lesson \u201cPlay the "
         "lantern duet\u201d. Practise it in that lesson, where its practice history is kept."},
        {declaredBytes,
         "Could not import this MIDI file: it is a file that the lesson pack \u201cSongs Together\u201d "
         "brings, not one of your own."},
        {untitledBytes,
         "Could not import this MIDI file: it is a file that one of your lesson packs brings, not one of "
         "your own."},
    };
    for (const auto& c : cases) {
        screen.importMIDIFile();
        panels.choose("/music/My copy.mid", std::string(c.bytes.begin(), c.bytes.end()));
        settle();
        EXPECT_EQ(screen.issue(), c.issue);
        EXPECT_EQ(screen.currentSavedID(), std::nullopt) << "nothing opens as the learner's";
        EXPECT_TRUE(screen.savedImports().empty());
        EXPECT_EQ(controller->evidenceSavesInFlight(), 0) << "the reservation is given back";
    }
    EXPECT_EQ(library().metadata(curated).originalName, "Ode to Joy \u00b7 A50 v1.0.0.mid");
    EXPECT_FALSE(fs::exists(library().recordFilePath(digestOf(lessonBytes)))) << "nothing is written";

    // The learner's own file is theirs: listed, opened and removable.
    const SMFBytes own = twoHandPiece(0);
    screen.importMIDIFile();
    panels.choose("/music/Mine.mid", std::string(own.begin(), own.end()));
    settle();
    EXPECT_EQ(screen.currentSavedID(), digestOf(own));
    EXPECT_EQ(screen.savedImports().size(), 1u);
    EXPECT_EQ(screen.issue(), std::nullopt);
}

TEST_F(ImportModel, ImportingAgainAFileTheLearnerHadBeforeTheContentBroughtItOpensTheirOwn) {
    // Under a name of the learner's own, or under the very name the pack's asset gives its copy.
    for (const std::string name : {"Our duet.mid", "lantern-duet.mid"}) {
        SCOPED_TRACE(name);
        const SMFBytes bytes = twoHandPiece(2);
        const std::string mine = library().importFile(bytes, name, clock.now()).id;
        // A pack holding the same bytes is installed since, and its lesson brought them in.
        library().importFile(bytes, "Media/lantern-duet.mid", clock.now(),
                             ImportedMIDILibrary::Importer::content);
        MIDIImportModel& screen = open({std::nullopt, std::nullopt, true, {{mine, {}}}});
        ASSERT_EQ(screen.savedImports().size(), 1u);
        screen.importMIDIFile();
        panels.choose("/music/" + name, std::string(bytes.begin(), bytes.end()));
        settle();
        EXPECT_EQ(screen.issue(), std::nullopt);
        EXPECT_EQ(screen.currentSavedID(), mine);
        EXPECT_EQ(screen.savedImports().size(), 1u);
        EXPECT_EQ(controller->evidenceSavesInFlight(), 0);
        library().deleteFile(mine);
    }
}

// The learner's own file may hold the very bytes of a curated piece or of a lesson's music,
// whose history is then kept with it: the confirmation names what else the removal takes.
TEST_F(ImportModel, RemovingTheLearnersFileThatAPieceOrALessonAlsoBringsNamesTheHistoryItTakes) {
    const std::string piece = library().importFile(twoHandPiece(1), "My Ode.mid", clock.now()).id;
    const std::string duet = library().importFile(twoHandPiece(2), "Our duet.mid", clock.now()).id;
    const std::string mine = library().importFile(twoHandPiece(3), "Mine.mid", clock.now()).id;
    MIDIImportModel& screen =
        open({std::nullopt,
              std::nullopt,
              true,
              {{piece, {"Ode to Joy"}}, {duet, {{}, "Play the lantern duet", "Songs Together"}}}});
    ASSERT_EQ(screen.savedImports().size(), 3u);
    const struct {
        const std::string& id;
        const char* detail;
    } cases[] = {
        {piece, "This file is also \u201cOde to Joy\u201d in Pieces. Its part choices and practice history "
                "are removed with it, that piece's history too. The original file stays where it was."},
        {duet,
         "This file is also the music of the lesson \u201cPlay the lantern duet\u201d. Its part choices "
         "and practice history are removed with it, that lesson's history with the file too. The "
         "original file stays where it was."},
        {mine, "Its part choices and practice history are removed with it. The original file stays where it "
               "was."},
    };
    for (const auto& c : cases) {
        screen.openSavedImport(c.id);
        settle();
        ASSERT_EQ(screen.currentSavedID(), c.id);
        EXPECT_EQ(screen.removalDetail(), c.detail);
    }
}

TEST_F(ImportModel, ClosingTheScreenMidImportGivesTheReservationBackWhenTheImportEnds) {
    // The import runs on a worker the test lets go only after the screen is gone.
    std::function<void()> pending;
    open();
    model = std::make_unique<MIDIImportModel>(
        MIDIImportInputs{std::nullopt, std::nullopt, true}, *controller, *midi, &panels,
        [&pending](std::function<void()> job) { pending = std::move(job); });
    model->appear();
    settle();
    model->importMIDIFile();
    const SMFBytes bytes = twoHandPiece();
    panels.choose("/music/Two hands.mid", std::string(bytes.begin(), bytes.end()));
    ASSERT_TRUE(pending);
    EXPECT_EQ(controller->evidenceSavesInFlight(), 1);
    EXPECT_FALSE(controller->beginLibraryOperation("Preparing complete backup\u2026"))
        << "a backup waits while the import writes";

    model.reset();
    pending();
    settle();
    EXPECT_EQ(controller->evidenceSavesInFlight(), 0);
    EXPECT_TRUE(fs::exists(library().midiFilePath(digestOf(bytes)))) << "the import itself still finished";
    EXPECT_TRUE(controller->beginLibraryOperation("Preparing complete backup\u2026"));
    controller->endLibraryOperation();
}

TEST_F(ImportModel, RemovingThePieceTakesItsChoicesAndResultsAway) {
    const std::string id = importPiece(twoHandPiece());
    MIDIImportModel& screen = openPiece(id, true);
    chooseTwoHands(screen);
    screen.removeCurrentPiece();
    EXPECT_EQ(screen.currentSavedID(), std::nullopt);
    EXPECT_TRUE(screen.savedImports().empty());
    EXPECT_FALSE(fs::exists(library().recordFilePath(id)));
    EXPECT_FALSE(fs::exists(library().midiFilePath(id)));
    EXPECT_EQ(controller->libraryOperation(), std::nullopt);
}

TEST_F(ImportModel, ChoicesWaitWhileALibraryOperationRuns) {
    const std::string id = importPiece(twoHandPiece());
    MIDIImportModel& screen = openPiece(id);
    chooseTwoHands(screen);
    const StoredMIDIFile before = record(id);
    ASSERT_TRUE(controller->beginLibraryOperation("Preparing complete backup\u2026"));
    EXPECT_FALSE(screen.choicesEditable());
    screen.setRole(melodySource, ImportedPartRole::ignore);
    screen.chooseSpeed(0.5);
    EXPECT_FALSE(screen.saveCurrentSetup());
    controller->endLibraryOperation();
    EXPECT_EQ(record(id), before);
    EXPECT_EQ(screen.role(melodySource), ImportedPartRole::melody) << "the screen shows what is saved";
    EXPECT_EQ(screen.setup().speed(), 1.0);
    EXPECT_EQ(screen.issue(), std::nullopt);
}

TEST_F(ImportModel, ReviewingTheA50VersionRecordsItsArrangement) {
    const std::string id = importPiece(twoHandPiece());
    MIDIImportModel& screen = openPiece(id);
    chooseTwoHands(screen);
    screen.chooseArrangementMode(ArrangementMode::fullA50);
    screen.confirmRangeReviewed();
    EXPECT_EQ(screen.issue(), std::nullopt);
    ImportLessonRequirement requirement{"asset", id, ImportLessonStage::rangeReviewed};
    EXPECT_TRUE(ImportWorkflow::isRequirementMet(requirement, library(), clock.now()));
}

TEST_F(ImportModel, ATakeRecordsWhichBarsOfWhichArrangementItPlayed) {
    const std::string id = importPiece(twoHandPiece());
    MIDIImportModel& screen = openPiece(id);
    chooseTwoHands(screen);
    screen.chooseArrangementMode(ArrangementMode::fullA50);
    const std::string arrangement = *screen.chain().arrangementID();
    struct Case {
        const char* name;
        bool whole;
        std::int64_t bar, endBar;
        double startBeat;
        std::optional<std::int64_t> startBar, endBarOfTake;
    };
    const std::vector<Case> cases{
        {"whole piece from its start", true, 1, 1, 0, std::nullopt, std::nullopt},
        {"whole piece from beat 4", true, 1, 1, 4, 2, 4},
        {"bars 2 to 3", false, 2, 3, 0, 2, 3},
        {"bars 2 to 4 from beat 4 of the excerpt", false, 2, 4, 4, 3, 4},
    };
    for (const Case& c : cases) {
        screen.setup().setWholePiece(c.whole);
        screen.setup().setSelectedBar(c.bar);
        screen.setup().setSelectedEndBar(c.endBar);
        ASSERT_TRUE(screen.selectedPracticeTrack()) << c.name;
        const auto context = screen.timedContext(*screen.selectedPracticeTrack(), c.startBeat);
        ASSERT_TRUE(context) << c.name;
        EXPECT_EQ(context->arrangementID, arrangement) << c.name;
        EXPECT_EQ(context->startBar, c.startBar) << c.name;
        EXPECT_EQ(context->endBar, c.endBarOfTake) << c.name;
    }
}

TEST_F(ImportModel, DefaultProfilesJudgePerformMoreStrictly) {
    const AssessmentProfileDefinition practice = MIDIImportModel::defaultProfile(AssessmentMode::practice);
    const AssessmentProfileDefinition perform = MIDIImportModel::defaultProfile(AssessmentMode::perform);
    EXPECT_EQ(std::tuple(practice.id, practice.onsetToleranceBeats, practice.passAccuracy),
              std::tuple(std::string("import_practice"), 0.3, 0.7));
    EXPECT_EQ(std::tuple(perform.id, perform.onsetToleranceBeats, perform.passAccuracy),
              std::tuple(std::string("import_perform"), 0.2, 0.85));
    EXPECT_EQ(std::tuple(perform.minimumTempoBPM, perform.maximumTempoBPM), std::tuple(11.0, 280.0));
}

// A file too large for its choices to be written and derived on the GUI thread (the long piece
// twice over: 24,000 notes), on a screen whose worker jobs wait until the test runs them, each
// on a thread other than the test's.
class LargeFileChoices : public ImportScreenFixture {
protected:
    LargeFileChoices() : id(importPiece(longPiece(2 * longPieceBars), "Large.mid")) {}

    MIDIImportModel& openLarge() {
        open();
        model = std::make_unique<MIDIImportModel>(
            MIDIImportInputs{id, std::nullopt, true}, *controller, *midi, &panels,
            [this](std::function<void()> job) { jobs.push_back(std::move(job)); });
        model->appear();
        settle();
        return *model;
    }
    // The oldest waiting job, run on a worker, and its result handed back.
    void runNextJob() {
        ASSERT_FALSE(jobs.empty());
        std::function<void()> job = std::move(jobs.front());
        jobs.erase(jobs.begin());
        std::thread(job).join();
        settle();
    }
    void finishPreparing() {
        while (!jobs.empty())
            runNextJob();
        ASSERT_FALSE(model->isPreparingChoices());
    }
    MIDITrackChoice stored(const MIDITrackChannel& source) {
        for (const MIDITrackChoice& choice : record(id).partChoices.value_or(std::vector<MIDITrackChoice>{}))
            if (choice.source == source)
                return choice;
        return {};
    }

    std::string id;
    std::vector<std::function<void()>> jobs;
};

TEST_F(LargeFileChoices, AChoiceReturnsAtOnceAndIsWrittenAndDerivedOnAWorker) {
    MIDIImportModel& screen = openLarge();
    ASSERT_GT(screen.imported()->notes.size(), MIDIImportModel::inlineNoteLimit);
    const StoredMIDIFile before = record(id);
    const PracticeChain::Computations opened = screen.chain().computations();

    screen.setRole(melodySource, ImportedPartRole::melody);
    EXPECT_TRUE(screen.isPreparingChoices());
    ASSERT_EQ(jobs.size(), 1u);
    EXPECT_EQ(record(id), before) << "nothing is written on the calling thread";
    EXPECT_EQ(controller->evidenceSavesInFlight(), 1) << "a backup or restore waits for the write";
    // The screen shows the choice and says its tracks are on their way; it derives nothing.
    const ReviewContent preparing = MIDIImportContent::review(screen);
    EXPECT_EQ(preparing.preparing, ImportTexts::preparingTrack);
    EXPECT_EQ(preparing.rows.at(0).role, ImportedPartRole::melody);
    EXPECT_FALSE(preparing.showsOriginal);
    EXPECT_EQ(screen.chain().computations(), opened);
    EXPECT_FALSE(screen.saveCurrentSetup());
    screen.openPlayer();
    EXPECT_FALSE(screen.showingFocusedPractice()) << "practice waits for the tracks";

    runNextJob();
    EXPECT_FALSE(screen.isPreparingChoices());
    EXPECT_EQ(controller->evidenceSavesInFlight(), 0);
    EXPECT_EQ(stored(melodySource).role, ImportedPartRole::melody);
    EXPECT_EQ(screen.issue(), std::nullopt);
    const PracticeChain::Computations adopted = screen.chain().computations();
    EXPECT_EQ(adopted.practiceTrack, opened.practiceTrack + 1);
    const ReviewContent ready = MIDIImportContent::review(screen);
    EXPECT_EQ(ready.preparing, std::nullopt);
    EXPECT_TRUE(ready.showsOriginal);
    EXPECT_EQ(ready.previewIssue, ImportTexts::wholePieceTooLong);
    EXPECT_EQ(screen.chain().practiceNoteCount("player"), 2 * longPieceBars * 24);
    EXPECT_EQ(screen.chain().computations(), adopted) << "the worker derived everything the review reads";

    // A screen closed mid-write: the write still lands and the reservation comes back.
    screen.setRole(accompanimentSource, ImportedPartRole::backing);
    model.reset();
    while (!jobs.empty())
        runNextJob();
    EXPECT_EQ(controller->evidenceSavesInFlight(), 0);
    EXPECT_EQ(stored(accompanimentSource).role, ImportedPartRole::backing);
}

TEST_F(LargeFileChoices, TheNewestChoiceWinsAndNoStaleTracksReplaceIt) {
    MIDIImportModel& screen = openLarge();
    const std::int64_t derived = screen.chain().computations().practiceTrack;
    screen.setRole(melodySource, ImportedPartRole::melody);
    screen.setRole(accompanimentSource, ImportedPartRole::backing);
    screen.setHand(melodySource, NoteHand::right);
    ASSERT_EQ(jobs.size(), 1u) << "one write at a time";

    runNextJob();
    EXPECT_EQ(stored(melodySource).role, ImportedPartRole::melody);
    EXPECT_EQ(stored(accompanimentSource).role, ImportedPartRole::ignore);
    EXPECT_TRUE(screen.isPreparingChoices());
    EXPECT_FALSE(screen.importedPracticeTrack()) << "the first choice's tracks are stale: never shown";
    EXPECT_EQ(screen.role(accompanimentSource), ImportedPartRole::backing);
    ASSERT_EQ(jobs.size(), 1u) << "the newest choices are written next, the one between never";

    runNextJob();
    EXPECT_FALSE(screen.isPreparingChoices());
    EXPECT_EQ(stored(accompanimentSource).role, ImportedPartRole::backing);
    EXPECT_EQ(stored(melodySource).hand, NoteHand::right);
    EXPECT_EQ(screen.chain().practiceNoteCount("backing"), longPieceBars * 2 * 24);
    EXPECT_EQ(screen.chain().computations().practiceTrack, derived + 1) << "only the newest were derived";
    finishPreparing();
}

TEST_F(LargeFileChoices, TheNewestChoiceIsWrittenAfterTheRunningOneWhenTheScreenGoes) {
    struct Case {
        const char* name;
        bool runningWriteDone; // its news on the way to the screen when the screen goes
    };
    for (const Case c : {Case{"while the first write runs", false}, Case{"once it ran", true}}) {
        SCOPED_TRACE(c.name);
        MIDIImportModel& screen = openLarge();
        screen.setRole(melodySource, ImportedPartRole::support);
        screen.setHand(melodySource, c.runningWriteDone ? NoteHand::left : NoteHand::right);
        ASSERT_EQ(jobs.size(), 1u);
        if (c.runningWriteDone) {
            std::function<void()> job = std::move(jobs.front());
            jobs.erase(jobs.begin());
            std::thread(job).join();
        }
        model.reset();
        while (!jobs.empty())
            runNextJob();
        settle();
        EXPECT_EQ(controller->evidenceSavesInFlight(), 0) << "every reservation comes back";
        EXPECT_EQ(stored(melodySource).role, ImportedPartRole::support);
        EXPECT_EQ(stored(melodySource).hand, c.runningWriteDone ? NoteHand::left : NoteHand::right);
    }
}

TEST_F(LargeFileChoices, AFailedWriteSaysSoAndLosesNothing) {
    MIDIImportModel& screen = openLarge();
    screen.setRole(melodySource, ImportedPartRole::melody);
    finishPreparing();
    const StoredMIDIFile saved = record(id);
    const std::string other = importPiece(twoHandPiece(), "other.mid");
    const auto refuseWrites = [](FileOperation operation, const fs::path&) {
        return operation == FileOperation::rename ? ENOSPC : 0;
    };

    // The disk refuses the write; meanwhile the learner asked for another piece.
    screen.setRole(accompanimentSource, ImportedPartRole::support);
    screen.openSavedImport(other);
    EXPECT_EQ(screen.currentSavedID(), id) << "the other piece waits for this one's choices";
    {
        Files::FaultHookScope refuse(refuseWrites);
        runNextJob();
    }
    ASSERT_TRUE(screen.issue());
    EXPECT_TRUE(screen.issue()->starts_with(ImportTexts::couldNotSaveParts)) << *screen.issue();
    EXPECT_TRUE(screen.issue()->ends_with(ImportTexts::keptPrevious)) << *screen.issue();
    EXPECT_EQ(record(id), saved);
    EXPECT_EQ(screen.role(accompanimentSource), ImportedPartRole::ignore) << "the saved choices are shown";
    EXPECT_EQ(screen.currentSavedID(), id) << "a piece whose choices were refused stays open";
    EXPECT_TRUE(screen.isPreparingChoices()) << "the saved choices' tracks are derived again";
    finishPreparing();
    EXPECT_EQ(screen.chain().practiceNoteCount("player"), longPieceBars * 2 * 24);
    EXPECT_TRUE(screen.issue()) << "the message stays until a write works";
    EXPECT_EQ(controller->evidenceSavesInFlight(), 0);

    // A refused write with a newer choice waiting: the newer write saves both.
    screen.setRole(accompanimentSource, ImportedPartRole::support);
    screen.chooseSpeed(0.75);
    {
        Files::FaultHookScope refuse(refuseWrites);
        runNextJob();
    }
    finishPreparing();
    EXPECT_EQ(screen.issue(), std::nullopt);
    EXPECT_EQ(stored(accompanimentSource).role, ImportedPartRole::support);
    EXPECT_EQ(record(id).practiceSpeed, 0.75);

    // Once the choices are written, the piece asked for meanwhile opens.
    screen.setRole(accompanimentSource, ImportedPartRole::backing);
    screen.openSavedImport(other);
    finishPreparing();
    EXPECT_EQ(screen.currentSavedID(), other);
    EXPECT_EQ(stored(accompanimentSource).role, ImportedPartRole::backing);
}

} // namespace
} // namespace tonemoor
