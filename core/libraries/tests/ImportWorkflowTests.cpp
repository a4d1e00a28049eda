/*
 * Checks which steps of the import lesson a learner has reached for a MIDI file, judged from the
 * record the library keeps on disk. The fixture imports a two-hand piece, chooses its parts,
 * reviews the range and saves settings, with a settable clock dating the steps. Takes are then
 * written straight into the record, and the stages are asked for as of a given moment. The
 * arrangement identifier links the steps: it is worked out from the stored choices, and a review
 * or a take for another arrangement does not count.
 */
#include "core/libraries/ImportWorkflow.h"

#include "core/base/Files.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/libraries/tests/LibraryFixtures.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>

namespace tonemoor {
namespace {

using namespace testing;
using Stage = ImportLessonStage;

class ImportWorkflowTest : public ::testing::Test {
protected:
    // The stages the file has reached at the moment.
    std::vector<Stage> stagesMet(Instant at = Instant{1e6}, const std::string& fileID = {}) {
        // Stages come back in the order allCases gives them, which the expected lists rely on. The
        // default moment lies after the receipts, and an empty file identifier stands for the
        // fixture's own.
        std::vector<Stage> met;
        for (const Stage stage : allCases<Stage>())
            if (ImportWorkflow::isRequirementMet({"asset.mid", fileID.empty() ? id : fileID, stage}, library,
                                                 at))
                met.push_back(stage);
        return met;
    }

    std::optional<TrackDefinition> arrangement() {
        // Loads the file again on each call, so the result follows the choices stored at that
        // time. It is empty until parts with a melody have been chosen.
        const auto loaded = library.load(id);
        return ImportWorkflow::practiceArrangement(loaded.metadata, loaded.file);
    }

    std::string currentID() { return ImportedMIDILibrary::arrangementID(arrangement().value()).value(); }

    // Imported at 100, parts chosen at 200, range reviewed at 300, settings saved at 400.
    void prepareForPlaying(const std::vector<MIDITrackChoice>& choices = twoHandChoices()) {
        library.importFile(piece, "asset.mid", Instant{100});
        now = Instant{200};
        library.setPartChoices(choices, ArrangementMode::standard, id);
        now = Instant{300};
        // Choices that give no arrangement leave nothing to review, so this step is then skipped.
        if (const auto track = arrangement())
            library.recordRangeReviewed(id, ImportedMIDILibrary::arrangementID(*track).value());
        now = Instant{400};
        library.savePracticeSettings(std::nullopt, std::nullopt, 1.0, PracticePart::both,
                                     AssessmentMode::practice, id);
    }

    // A passed, timed, complete and unassisted take over the whole current arrangement.
    ImportedPracticeResult wholeTake() {
        ImportedPracticeResult take;
        take.id = "whole";
        take.recordedAt = Instant{500};
        // Takes the identifier of the arrangement as it stands now, so parts must be chosen first.
        // A take built before a later change keeps the old one.
        take.arrangementID = currentID();
        take.speed = 0.75;
        take.part = PracticePart::both;
        take.targetNotes = playerCount;
        take.matchedNotes = playerCount;
        take.passed = true;
        take.mode = AssessmentMode::practice;
        take.timed = true;
        take.completed = true;
        take.evaluatorVersion = "evaluator-1";
        return take;
    }

    ImportedPracticeResult excerptTake() {
        ImportedPracticeResult take = wholeTake();
        take.id = "excerpt";
        take.startBar = 1;
        take.endBar = 2;
        // Half the notes keeps the excerpt smaller than the whole piece; a take with all of them
        // is refused as an excerpt.
        take.targetNotes = take.matchedNotes = playerCount / 2;
        return take;
    }

    // Replaces the record's takes, as a restored record could hold them.
    void storeTakes(const std::vector<ImportedPracticeResult>& takes) {
        // Starts from the stored record so that its receipts survive, and swaps the takes alone.
        StoredMIDIFile record = library.metadata(id);
        record.practiceResults = takes;
        Files::writeAtomically(library.recordFilePath(id), encodeJson(record));
    }

    TemporaryFolder folder;
    // The library reads the time through a callback to this field, so a test sets it just before a
    // step to date that step's receipt.
    Instant now{50};
    ImportedMIDILibrary library{folder / "ImportedMIDI", [this] { return now; }};
    SMFBytes piece = twoHandPiece();
    std::string id = digestOf(piece);
    // The standard arrangement keeps the melody and one note of each triad.
    std::int64_t playerCount = melodyNoteCount + 4;
};

TEST_F(ImportWorkflowTest, PracticeArrangementProtectsTheMelodyOfTheSavedChoices) {
    library.importFile(piece, "asset.mid", Instant{100});
    EXPECT_EQ(arrangement(), std::nullopt);

    library.setPartChoices(twoHandChoices(), ArrangementMode::easy, id);
    // Easy leaves the player the melody alone. The check compares the player notes with the file's
    // melody notes, whose identifiers are their places in the loaded file.
    const TrackDefinition easy = arrangement().value();
    EXPECT_EQ(easy.id, "preview_import_easy");
    const auto loaded = library.load(id);
    std::vector<std::string> melodyIDs;
    for (std::size_t i = 0; i < loaded.file.notes.size(); ++i)
        if (loaded.file.notes[i].source == melodySource)
            melodyIDs.push_back("midi_" + std::to_string(i));
    std::vector<std::string> playerIDs;
    for (const TrackNote& note : easy.notes)
        if (note.part == "player")
            playerIDs.push_back(note.id);
    EXPECT_EQ(playerIDs, melodyIDs);

    library.setPartChoices(twoHandChoices(), ArrangementMode::standard, id);
    EXPECT_EQ(std::ranges::count(arrangement()->notes, std::string("player"), &TrackNote::part), playerCount);

    // Without a melody there is nothing to protect and no arrangement.
    auto supportOnly = twoHandChoices();
    // Entry 1 is the melody choice and entry 0 the accompaniment.
    supportOnly[1].role = ImportedPartRole::support;
    library.setPartChoices(supportOnly, ArrangementMode::standard, id);
    EXPECT_EQ(arrangement(), std::nullopt);
}

TEST_F(ImportWorkflowTest, StagesFollowTheReceiptsRecordedUpToTheMoment) {
    EXPECT_TRUE(stagesMet().empty());
    library.importFile(piece, "asset.mid", Instant{100});
    EXPECT_EQ(stagesMet(), std::vector{Stage::imported});

    prepareForPlaying();
    // The receipts date from 100, 200, 300 and 400. A moment equal to a receipt's time includes
    // it, so 100 already meets the import while 99 meets nothing.
    EXPECT_EQ(stagesMet(Instant{99}), std::vector<Stage>{});
    EXPECT_EQ(stagesMet(Instant{100}), std::vector{Stage::imported});
    EXPECT_EQ(stagesMet(Instant{250}), (std::vector{Stage::imported, Stage::partsSelected}));
    EXPECT_EQ(stagesMet(Instant{350}),
              (std::vector{Stage::imported, Stage::partsSelected, Stage::rangeReviewed}));
    const std::vector prepared{Stage::imported, Stage::partsSelected, Stage::rangeReviewed,
                               Stage::practiceSaved};
    EXPECT_EQ(stagesMet(), prepared);

    storeTakes({wholeTake()});
    EXPECT_EQ(stagesMet(Instant{499}), prepared);
    EXPECT_EQ(stagesMet(), (std::vector{Stage::imported, Stage::partsSelected, Stage::rangeReviewed,
                                        Stage::practiceSaved, Stage::wholePlayed}));
    // A whole take does not stand in for the excerpt, so that stage needs a take of its own.
    storeTakes({excerptTake(), wholeTake()});
    EXPECT_EQ(stagesMet(), (std::vector{Stage::imported, Stage::partsSelected, Stage::rangeReviewed,
                                        Stage::practiceSaved, Stage::excerptPlayed, Stage::wholePlayed}));

    // An identifier in upper case never names a stored file.
    std::string upper = id;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(stagesMet(Instant{1e6}, upper).empty());
}

TEST_F(ImportWorkflowTest, AnotherArrangementSendsTheLearnerBackThroughTheSteps) {
    prepareForPlaying();
    storeTakes({wholeTake()});
    now = Instant{600};
    // The new mode gives another arrangement, so the earlier review, saved settings and take stop
    // counting, while the import and the choice of parts still hold. Reviewing again at 700 brings
    // back that one stage, since the settings have not been saved for this arrangement.
    library.setPartChoices(twoHandChoices(), ArrangementMode::fullA50, id);
    EXPECT_EQ(stagesMet(), (std::vector{Stage::imported, Stage::partsSelected}));
    now = Instant{700};
    library.recordRangeReviewed(id, currentID());
    EXPECT_EQ(stagesMet(), (std::vector{Stage::imported, Stage::partsSelected, Stage::rangeReviewed}));
}

TEST_F(ImportWorkflowTest, APlayerPartForOneHandMeetsNothingBeyondTheImport) {
    auto rightOnly = twoHandChoices();
    // With the accompaniment also given to the right hand, nothing remains for the left. All four
    // receipts are still written, which shows that the stages are held back by the arrangement and
    // not by a skipped step.
    rightOnly[0].hand = NoteHand::right;
    prepareForPlaying(rightOnly);
    EXPECT_EQ(library.metadata(id).workflowReceipts->size(), 4u);
    EXPECT_EQ(stagesMet(), std::vector{Stage::imported});
}

TEST_F(ImportWorkflowTest, NothingCountsWithoutAnImportedReceipt) {
    prepareForPlaying();
    StoredMIDIFile record = library.metadata(id);
    // The file and the other three receipts stay in place, yet the later stages fall away with the
    // first.
    std::erase_if(*record.workflowReceipts,
                  [](const auto& receipt) { return receipt.action == ImportWorkflowAction::imported; });
    Files::writeAtomically(library.recordFilePath(id), encodeJson(record));
    EXPECT_TRUE(stagesMet().empty());
}

TEST_F(ImportWorkflowTest, OnlyQualifyingTakesCountAsPlayed) {
    prepareForPlaying();
    // Both helpers start from a take that qualifies and then change it. They need the current
    // arrangement, so they can run only after the parts are chosen.
    const auto whole = [&](const std::function<void(ImportedPracticeResult&)>& change) {
        ImportedPracticeResult take = wholeTake();
        change(take);
        return take;
    };
    const auto excerpt = [&](const std::function<void(ImportedPracticeResult&)>& change) {
        ImportedPracticeResult take = excerptTake();
        change(take);
        return take;
    };
    // A whole take must be slow enough: 0.5 and the default 0.75 count but 0.8 does not. It must
    // also hold as many notes as the player part, so 19 falls one short. The excerpt with 20 is
    // refused for being as large as the piece; both numbers must follow playerCount if the fixture
    // piece changes. Excerpt bars count from 1 and need both ends, which may be the same bar.
    const struct {
        const char* name;
        ImportedPracticeResult take;
        bool excerptPlayed;
        bool wholePlayed;
    } cases[] = {
        {"whole take", whole([](auto&) {}), false, true},
        {"whole take at half speed", whole([](auto& t) { t.speed = 0.5; }), false, true},
        {"whole take at 0.8", whole([](auto& t) { t.speed = 0.8; }), false, false},
        {"perform mode", whole([](auto& t) { t.mode = AssessmentMode::perform; }), false, true},
        {"learn mode", whole([](auto& t) { t.mode = AssessmentMode::learn, t.timed = false; }), false, false},
        {"untimed", whole([](auto& t) { t.timed = false; }), false, false},
        {"failed", whole([](auto& t) { t.passed = false; }), false, false},
        {"not completed", whole([](auto& t) { t.completed.reset(); }), false, false},
        {"no evaluator", whole([](auto& t) { t.evaluatorVersion.reset(); }), false, false},
        {"right hand only", whole([](auto& t) { t.part = PracticePart::right; }), false, false},
        {"from a segment", whole([](auto& t) { t.segmentStartBeat = 0; }), false, false},
        {"assisted", whole([](auto& t) { t.assistanceReasons = std::vector<std::string>{"wait"}; }), false,
         false},
        {"no reasons listed", whole([](auto& t) { t.assistanceReasons = std::vector<std::string>{}; }), false,
         true},
        {"earlier arrangement", whole([](auto& t) { t.arrangementID = std::string(64, 'a'); }), false, false},
        {"recorded after the moment", whole([](auto& t) { t.recordedAt = Instant{2e6}; }), false, false},
        {"fewer notes than the piece", whole([](auto& t) { t.targetNotes = t.matchedNotes = 19; }), false,
         false},
        {"excerpt", excerpt([](auto&) {}), true, false},
        {"one-bar excerpt", excerpt([](auto& t) { t.startBar = t.endBar = 3; }), true, false},
        {"excerpt as long as the piece",
         excerpt([&](auto& t) { t.endBar = 4, t.targetNotes = t.matchedNotes = 20; }), false, false},
        {"excerpt from bar 0", excerpt([](auto& t) { t.startBar = 0; }), false, false},
        {"excerpt without an end", excerpt([](auto& t) { t.endBar.reset(); }), false, false},
        {"excerpt with no target notes", excerpt([](auto& t) { t.targetNotes = t.matchedNotes = 0; }), false,
         false},
    };
    for (const auto& c : cases) {
        // Replaces the take of the case before, which could otherwise meet a stage for this one.
        storeTakes({c.take});
        const std::vector<Stage> met = stagesMet(Instant{1e6});
        EXPECT_EQ(std::ranges::count(met, Stage::excerptPlayed) == 1, c.excerptPlayed) << c.name;
        EXPECT_EQ(std::ranges::count(met, Stage::wholePlayed) == 1, c.wholePlayed) << c.name;
    }
}

} // namespace
} // namespace tonemoor
