/*
 * Checks the chain that leads from a parsed file, the learner's part choices and an arrangement
 * mode to the track that is practised. Most tests build a small file in memory, set the chain's
 * inputs through one helper and read its results, which are worked out when asked for and kept
 * until an input changes. Others call the underlying rules directly, to compare them with the
 * chain or to reach a single stage. The later tests cover what an arrangement drops from each
 * hand, the remedies offered for it, and how part choices are read from and written to their
 * stored form.
 */
#include "app/imports/PracticeChain.h"
#include "app/imports/tests/ImportFixtures.h"
#include "core/libraries/ImportWorkflow.h"
#include "core/libraries/ImportedMIDILibrary.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tonemoor {
namespace {

using namespace testing;

// The two-handed piece with its melody as the right hand's main part and its triads as the
// left hand's support.
PieceChoices twoHands() {
    PieceChoices choices;
    choices.roles = {{melodySource, ImportedPartRole::melody},
                     {accompanimentSource, ImportedPartRole::support}};
    choices.hands = {{melodySource, NoteHand::right}, {accompanimentSource, NoteHand::left}};
    return choices;
}

// Sets only the piece, the part choices and the mode. The range and the practised hands keep their
// starting values, the whole piece and both hands, so a test that needs others sets them
// afterwards.
PracticeChain chainOf(std::shared_ptr<const ImportedMIDIFile> file, const PieceChoices& choices,
                      ArrangementMode mode) {
    PracticeChain chain;
    chain.setPiece(std::move(file), std::nullopt);
    chain.setChoices(choices);
    chain.setArrangementMode(mode);
    return chain;
}

// Counts the notes the learner is to play; other notes in the track are left out.
std::int64_t playerNotes(const TrackDefinition& track) {
    return std::ranges::count_if(track.notes, [](const TrackNote& note) { return note.isPlayer(); });
}

// Everything a paint of the review and the player reads.
void readEverything(PracticeChain& chain) {
    // The results are thrown away, since reading is what makes the chain compute. Remedies are
    // left out, which is why their count stays 0 in the test that uses this.
    chain.practiceTrack();
    chain.octavePlan();
    chain.arrangementReport();
    chain.arrangementID();
    chain.availableParts();
    chain.bars();
    chain.partTrack();
    chain.selectedPracticeTrack();
}

TEST(PracticeChain, ComputesEachLinkOncePerChangeOfItsInputs) {
    PracticeChain chain = chainOf(parsed(twoHandPiece()), twoHands(), ArrangementMode::fullA50);
    using C = PracticeChain::Computations;
    struct Step {
        const char* change;
        std::function<void(PracticeChain&)> apply;
        C expected; // cumulative
    };
    // The steps build on one chain, so each starts from the state the one before it left. New bars
    // raise only the fifth count, new hands the fourth and fifth, a new mode the second to the
    // fifth, and new part choices the first five. A change that raised more would mean work
    // repeated without need; one that raised less would leave an old result in use.
    const std::vector<Step> steps{
        {"first reads", [](PracticeChain&) {}, C{1, 1, 1, 1, 1, 0}},
        {"nothing changed", [](PracticeChain&) {}, C{1, 1, 1, 1, 1, 0}},
        {"same range again", [](PracticeChain& c) { c.setRange(true, 1, 1); }, C{1, 1, 1, 1, 1, 0}},
        {"bars", [](PracticeChain& c) { c.setRange(false, 2, 3); }, C{1, 1, 1, 1, 2, 0}},
        {"hands", [](PracticeChain& c) { c.setPart(PracticePart::left); }, C{1, 1, 1, 2, 3, 0}},
        {"mode", [](PracticeChain& c) { c.setArrangementMode(ArrangementMode::standard); },
         C{1, 2, 2, 3, 4, 0}},
        {"choices",
         [](PracticeChain& c) {
             PieceChoices choices = twoHands();
             // Only the role of the accompaniment differs from the choices already set, and that
             // is enough to start again from the first link.
             choices.roles[accompanimentSource] = ImportedPartRole::backing;
             c.setChoices(choices);
         },
         C{2, 3, 3, 4, 5, 0}},
        {"a new parse of the file",
         [](PracticeChain& c) { c.setPiece(parsed(twoHandPiece()), std::nullopt); }, C{3, 4, 4, 5, 6, 0}},
    };
    for (const Step& step : steps) {
        step.apply(chain);
        readEverything(chain);
        // The second read must add nothing to the counts, so a link that is worked out afresh on
        // each read fails here.
        readEverything(chain);
        EXPECT_EQ(chain.computations(), step.expected) << step.change;
    }
}

TEST(PracticeChain, GivesTheSameArrangementIDAsTheLibraryComputesFromTheStoredChoices) {
    const SMFBytes bytes = twoHandPiece();
    PracticeChain chain = chainOf(parsed(bytes), twoHands(), ArrangementMode::standard);
    StoredMIDIFile record;
    // The same choices take the other route, through their stored form and the library's own
    // arranging. The bytes are parsed anew for each use, so the two IDs can agree only by content
    // and not by sharing one parsed file.
    record.partChoices = twoHands().stored(parsed(bytes)->noteChannels());
    record.arrangementMode = ArrangementMode::standard;
    const auto stored = ImportWorkflow::practiceArrangement(record, *parsed(bytes));
    ASSERT_TRUE(stored);
    EXPECT_EQ(chain.arrangementID(), ImportedMIDILibrary::arrangementID(*stored));
}

TEST(PracticeChain, CuratedPieceIsPractisedFromItsWrittenTrackUnarranged) {
    const auto file = parsed(twoHandPiece());
    const auto written = PracticeChainRules::practiceTrack(*file, twoHands()).track;
    ASSERT_TRUE(written);
    PracticeChain chain;
    // A null file together with a written track is how a curated piece is given. With no file to
    // arrange there is no preview, and the base track must equal the written one.
    chain.setPiece(nullptr, *written);
    EXPECT_FALSE(chain.arrangementPreview());
    ASSERT_TRUE(chain.baseTrack());
    EXPECT_EQ(*chain.baseTrack(), *written);
    EXPECT_EQ(chain.arrangementID(), ImportedMIDILibrary::arrangementID(*written));
    // Part choices are not the curated piece's business.
    chain.setChoices({});
    EXPECT_EQ(chain.computations().practiceTrack, 1);
}

TEST(PracticeChain, SelectedTrackFollowsTheChosenHandsAndBars) {
    struct Case {
        const char* name;
        bool whole;
        std::int64_t bar, endBar;
        PracticePart part;
        bool handsKnown;
        std::optional<std::int64_t> playerNotes; // none: no selected track
    };
    // The piece has four bars, each with four melody notes and a triad. The whole piece therefore
    // gives 16 + 12 = 28 notes, the left hand alone 12, and bars 2 to 3 give 2 × 7 = 14. Bars 4 to
    // 5 give no track at all, although bar 4 exists: a range that runs past the end is refused,
    // not shortened.
    const std::vector<Case> cases{
        {"whole piece, both hands", true, 1, 1, PracticePart::both, true, 28},
        {"whole piece, left hand", true, 1, 1, PracticePart::left, true, 12},
        {"bars 2 to 3", false, 2, 3, PracticePart::both, true, 14},
        {"bar 3 through bar 2", false, 3, 2, PracticePart::both, true, std::nullopt},
        {"a bar the piece does not have", false, 4, 5, PracticePart::both, true, std::nullopt},
        {"one hand of a part without hands", true, 1, 1, PracticePart::left, false, std::nullopt},
    };
    for (const Case& c : cases) {
        PieceChoices choices = twoHands();
        // The roles stay and only the hands are forgotten, so the parts still make a track but
        // nothing tells which notes belong to the left hand.
        if (!c.handsKnown)
            choices.hands.clear();
        PracticeChain chain = chainOf(parsed(twoHandPiece()), choices, ArrangementMode::fullA50);
        chain.setPart(c.part);
        chain.setRange(c.whole, c.bar, c.endBar);
        const auto& selected = chain.selectedPracticeTrack();
        ASSERT_EQ(selected.has_value(), c.playerNotes.has_value()) << c.name;
        if (selected) {
            EXPECT_EQ(playerNotes(*selected), *c.playerNotes) << c.name;
        }
    }
}

TEST(PracticeChain, NamesTheNoteHeldPastTheEndOfTheChosenBars) {
    // The left hand holds one note across bars 1 and 2.
    TrackWriter right = partTrack({0, repeated({60, 62, 64, 65}, 4)}, true);
    TrackWriter left;
    // The note ends at tick 3840, within bars 1 to 2 but beyond bar 1. Choosing bar 1 alone would
    // cut it, so no track is selected and a message takes its place; widening the range to bar 2
    // brings the track back and clears the message.
    left.noteOn(0, 1, 50, 80).noteOff(3840, 1, 50).endOfTrack();
    PieceChoices choices;
    choices.roles = {{{0, 0}, ImportedPartRole::melody}, {{1, 1}, ImportedPartRole::support}};
    PracticeChain chain = chainOf(parsed(smf({right, left})), choices, ArrangementMode::fullA50);
    chain.setRange(false, 1, 1);
    EXPECT_FALSE(chain.selectedPracticeTrack());
    ASSERT_TRUE(chain.heldPastEndMessage());
    chain.setRange(false, 1, 2);
    EXPECT_TRUE(chain.selectedPracticeTrack());
    EXPECT_FALSE(chain.heldPastEndMessage());
}

TEST(ArrangementReport, SaysWhatEachHandKeepsInEachMode) {
    struct Case {
        ArrangementMode mode;
        std::int64_t leftKept;
        std::map<DroppedReason, std::int64_t> leftDropped;
    };
    // Kept and dropped notes must add up to the 12 written ones: 0 + 12 in Easy, 4 + 8 in
    // Standard, where one note of each of the four triads is left on average, and 12 + 0 in Full
    // A50.
    const std::vector<Case> cases{
        {ArrangementMode::easy, 0, {{DroppedReason::easyMode, 12}}},
        {ArrangementMode::standard, 4, {{DroppedReason::tooManyOrTooWide, 8}}},
        {ArrangementMode::fullA50, 12, {}},
    };
    for (const Case& c : cases) {
        PracticeChain chain = chainOf(parsed(twoHandPiece()), twoHands(), c.mode);
        const auto& report = chain.arrangementReport();
        ASSERT_TRUE(report) << toRaw(c.mode);
        ASSERT_EQ(report->hands.size(), 2u);
        // The melody comes through whole in every mode, 16 of 16 notes with none moved, so only
        // the left hand's figures vary between the cases.
        EXPECT_EQ(report->hands[0], (HandArrangement{NoteHand::right, 16, 16, 0, {}})) << toRaw(c.mode);
        EXPECT_EQ(report->hands[1], (HandArrangement{NoteHand::left, 12, c.leftKept, 0, c.leftDropped}))
            << toRaw(c.mode);
        // A hand counts as lost only when none of its notes is kept. Standard drops 8 of 12 and
        // still loses no hand.
        EXPECT_EQ(report->lostHand().has_value(), c.leftKept == 0) << toRaw(c.mode);
    }
}

TEST(ArrangementReport, RecognisesEveryReasonTheArrangementGives) {
    // Low notes that fall outside the keys, a doubled note and a chord too big for Standard.
    PieceChoices choices;
    const MIDITrackChannel melody{0, 0}, low{1, 1}, doubled{2, 2}, chords{3, 3};
    choices.roles = {{melody, ImportedPartRole::melody},
                     {low, ImportedPartRole::support},
                     {doubled, ImportedPartRole::support},
                     {chords, ImportedPartRole::support}};
    const auto file = parsed(partsFile(
        {{0, repeated({72}, 2)}, {1, repeated({30}, 2)}, {2, repeated({72}, 2)}, {3, repeated({50}, 2)}}));
    // Reasons are gathered over both modes and compared as one exact set, so the test does not say
    // which mode gives which reason, but a missing or an extra one fails.
    std::set<DroppedReason> seen;
    for (const ArrangementMode mode : {ArrangementMode::easy, ArrangementMode::standard}) {
        const auto track = PracticeChainRules::practiceTrack(*file, choices).track;
        ASSERT_TRUE(track);
        // The rules are called directly, without a chain, because the reasons are read from the
        // preview's own list of omitted notes before any report sums them up by hand.
        const ArrangementPreview preview = PracticeChainRules::arrange(*file, choices, *track, mode);
        ASSERT_TRUE(preview.track) << preview.issue.value_or("");
        for (const OmittedArrangementNote& omitted : preview.omitted)
            seen.insert(ArrangementReports::reasonOf(omitted.reason));
    }
    EXPECT_EQ(seen, (std::set<DroppedReason>{DroppedReason::easyMode, DroppedReason::outsideKeys,
                                             DroppedReason::doubled, DroppedReason::tooManyOrTooWide}));
}

TEST(ArrangementRemedies, EasyModeThatDropsTheLeftHandOffersFullA50) {
    PracticeChain chain = chainOf(parsed(twoHandPiece()), twoHands(), ArrangementMode::easy);
    const auto& remedies = chain.remedies();
    ASSERT_FALSE(remedies.empty());
    // The first remedy matters, not just its presence. Full A50 keeps all 12 left-hand notes,
    // whereas Standard would keep only 4 of them.
    EXPECT_EQ(remedies.front().kind, ArrangementRemedy::Kind::arrangementMode);
    EXPECT_EQ(remedies.front().mode, ArrangementMode::fullA50);
    EXPECT_EQ(remedies.front().outcome[1], (HandArrangement{NoteHand::left, 12, 12, 0, {}}));
    // Nothing is offered where nothing is dropped, and the search is not repeated.
    chain.remedies();
    EXPECT_EQ(chain.computations().remedies, 1);
    chain.setArrangementMode(ArrangementMode::fullA50);
    EXPECT_TRUE(chain.remedies().empty());
}

TEST(ArrangementRemedies, ALowLeftHandFitsWhenItMovesWithTheMelody) {
    // The melody fits the keys as written, so it is not moved and the left hand stays below.
    const MIDITrackChannel melody{0, 0}, bass{1, 1};
    PieceChoices choices;
    choices.roles = {{melody, ImportedPartRole::melody}, {bass, ImportedPartRole::support}};
    choices.hands = {{melody, NoteHand::right}, {bass, NoteHand::left}};
    PracticeChain chain =
        chainOf(parsed(partsFile({{0, repeated({55, 60, 64, 67}, 2)}, {1, repeated({36, 43}, 2)}})), choices,
                ArrangementMode::fullA50);
    ASSERT_TRUE(chain.arrangementReport());
    // The starting point of the test: without a remedy none of the left hand's four notes, two in
    // each of two bars, can be kept.
    EXPECT_EQ(chain.arrangementReport()->find(NoteHand::left)->kept, 0);
    const auto& remedies = chain.remedies();
    const auto protect =
        std::ranges::find(remedies, ArrangementRemedy::Kind::protectPart, &ArrangementRemedy::kind);
    ASSERT_NE(protect, remedies.end());
    EXPECT_EQ(protect->source, bass);
    // The outcome is worked out for the remedy before it is taken: 4 notes written, 4 kept and all
    // 4 moved. It names the bass as the part to protect, since that is the one being lost.
    EXPECT_EQ(protect->outcome[1], (HandArrangement{NoteHand::left, 4, 4, 4, {}}));
}

TEST(ArrangementRemedies, OffersTheBarsInWhichBothHandsFit) {
    const MIDITrackChannel melody{0, 0}, bass{1, 1};
    PieceChoices choices;
    choices.roles = {{melody, ImportedPartRole::melody}, {bass, ImportedPartRole::support}};
    choices.hands = {{melody, NoteHand::right}, {bass, NoteHand::left}};
    // The left hand fits in bars 2 to 4 and falls below the keys in bars 1 and 5.
    PracticeChain chain =
        chainOf(parsed(partsFile({{0, repeated({60, 64, 67, 72}, 5)}, {1, {{30}, {50}, {52}, {50}, {30}}}})),
                choices, ArrangementMode::fullA50);
    const auto& remedies = chain.remedies();
    const auto passage =
        std::ranges::find(remedies, ArrangementRemedy::Kind::passage, &ArrangementRemedy::kind);
    ASSERT_NE(passage, remedies.end());
    // Both ends are included, so the passage is the longest run of bars without a dropped
    // left-hand note: 2, 3 and 4.
    EXPECT_EQ(std::pair(passage->startBar, passage->endBar), std::pair(std::int64_t{2}, std::int64_t{4}));
}

TEST(PieceChoices, StoredChoicesNameEachSourceOnceAndARepeatedSourceTakesItsLastChoice) {
    const std::vector<MIDITrackChannel> sources{melodySource, accompanimentSource};
    // The melody source comes twice with different roles, the accompaniment not at all, and the
    // third entry names a source that is not in the list.
    const std::vector<MIDITrackChoice> stored{
        {melodySource, ImportedPartRole::support, NoteHand::left, std::nullopt},
        {melodySource, ImportedPartRole::melody, std::nullopt, 64},
        {{5, 5}, ImportedPartRole::melody, std::nullopt, std::nullopt},
    };
    const PieceChoices choices = PieceChoices::fromStored(stored, sources);
    EXPECT_EQ(choices.role(melodySource), ImportedPartRole::melody);
    EXPECT_EQ(choices.role(accompanimentSource), ImportedPartRole::ignore);
    // The later entry replaces the earlier one whole. It has no hand, so the left hand of the
    // first entry must not survive beside the split at 64.
    EXPECT_FALSE(choices.hands.contains(melodySource));
    EXPECT_EQ(choices.splitPitches.at(melodySource), 64);
    // Writing back gives one entry per source in the order of the list. The unknown source is
    // gone, and the accompaniment, which had no entry, is now written out as ignored.
    EXPECT_EQ(choices.stored(sources),
              (std::vector<MIDITrackChoice>{
                  {melodySource, ImportedPartRole::melody, std::nullopt, 64},
                  {accompanimentSource, ImportedPartRole::ignore, std::nullopt, std::nullopt}}));
    EXPECT_TRUE(MIDITrackChoice::areAcceptable(choices.stored(sources), sources));
}

} // namespace
} // namespace tonemoor
