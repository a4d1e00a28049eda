/*
 * Drives FallingPracticeModel through a fixture and reads back what a view would show.
 * WorkspaceFixture supplies the engine, the MIDI service and a clock that the tests advance by
 * hand; a model gets a track plus that engine and service, and answers for layout, stage time,
 * expected keys and texts from their current state. A test with a running take starts it, moves
 * the clock to a point relative to beat zero, then queries the model. Expected times assume 120
 * bpm, so a beat lasts half a second.
 */
#include "app/workspace/FallingPracticeModel.h"
#include "app/workspace/tests/WorkspaceFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tonemoor {
namespace {

using namespace workspacefixtures;
using Control = FallingLayoutHeader::Control;

// The cast is there because count_if gives a signed number, while the tests compare with unsigned
// counts.
std::size_t blockCount(const StageDisplayList& list) {
    return static_cast<std::size_t>(
        std::count_if(list.items.begin(), list.items.end(),
                      [](const StageItem& item) { return item.kind == StageItem::Kind::block; }));
}

// Guides and lanes are the lines between the background and the hit line.
std::size_t lineCount(const StageDisplayList& list) {
    return static_cast<std::size_t>(
        std::count_if(list.items.begin(), list.items.end(),
                      [](const StageItem& item) { return item.kind == StageItem::Kind::line; }));
}

// Each row sets connection, confirmation and the illustration switch. The switch matters only
// while no A50 is connected: the third row has it on and is still unconfirmed. A selection comes
// into use by being confirmed, so the other rows expect the default mapping.
TEST(FallingPracticeModel, TheLayoutDecidesWhetherNotesArePlacedAndWhatTheHeaderAsks) {
    using namespace FallingPracticeTexts;
    struct Case {
        const char* name;
        bool connected;
        bool confirm;
        bool illustration;
        FallingLayoutState state;
        Control control;
        QString compactTitle;
        QString fullControl;
        bool fullWarning;
        std::optional<QString> fullCaption;
    };
    const Case cases[] = {
        {"no A50, illustration on", false, false, true, FallingLayoutState::illustrating,
         Control::illustrationToggle, compactOfflineTitle, illustrateToggle, true, QString(offlineCaption)},
        {"no A50, illustration off", false, false, false, FallingLayoutState::unconfirmed,
         Control::illustrationToggle, compactOfflineTitle, illustrateToggle, true, QString(offlineCaption)},
        {"A50 connected, not confirmed", true, false, true, FallingLayoutState::unconfirmed,
         Control::selectorAndConfirm, compactConfirmTitle, confirmDisplayed, true, std::nullopt},
        {"A50 connected and confirmed", true, true, true, FallingLayoutState::known, Control::changeButton,
         QStringLiteral("A50 layout: Octave +1 \u00B7 transpose -2"), settingsChanged, false,
         QStringLiteral("Aligned for Octave +1 \u00B7 transpose -2.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceFixture fixture(c.connected);
        FallingPracticeModel model(twoHands(), fixture.engine(), *fixture.midi);
        model.setOfflineIllustration(c.illustration);
        if (c.confirm) {
            model.setSelectedPanelMapping({1, -2});
            model.confirmSelectedMapping();
        }
        EXPECT_EQ(model.layoutState(), c.state);
        EXPECT_EQ(model.mappingInUse(),
                  (c.confirm ? A50PanelMapping{1, -2} : A50PanelMapping::defaultMapping));

        const FallingLayoutHeader full = model.header();
        EXPECT_FALSE(full.compact);
        EXPECT_EQ(full.control, c.control);
        EXPECT_EQ(full.controlTitle, c.fullControl);
        EXPECT_EQ(full.warning.has_value(), c.fullWarning);
        EXPECT_EQ(full.caption, c.fullCaption);

        FallingPracticeOptions compact;
        compact.compactPresentation = true;
        model.setOptions(compact);
        const FallingLayoutHeader small = model.header();
        EXPECT_EQ(small.title, c.compactTitle);
        EXPECT_EQ(small.control, c.control);
        EXPECT_FALSE(small.warning);
        EXPECT_FALSE(small.caption);

        // Notes fall only on a known or illustrated layout; beat lines stay either way.
        StageDisplayList list;
        // True for an illustrated layout as well as a known one. When it is false, the checks
        // below want no block and at most 38 lines, the 37 lanes and the hit line.
        const bool placed = c.state != FallingLayoutState::unconfirmed;
        EXPECT_EQ(model.renderStage(1100, 320, list), placed);
        EXPECT_EQ(blockCount(list) > 0, placed);
        EXPECT_EQ(lineCount(list) > 37 + 1, placed); // guides besides the lanes and hit line

        // Held keys and keyboard labels show only where they mean something.
        fixture.key(true, 60);
        const A50KeyboardDiagram keys = model.keyboard();
        EXPECT_EQ(keys.heldPitches.count(60), c.state == FallingLayoutState::known ? 1u : 0u);
        EXPECT_EQ(keys.labelMode, placed ? KeyboardLabelMode::all : KeyboardLabelMode::off);
        EXPECT_EQ(keys.mapping, model.mappingInUse());
    }
}

// Neither model keeps the confirmed mapping for itself. Confirming in one stores it in the shared
// MIDI service, where the other reads it, and clearing through the second model takes it away from
// the first in the same way.
TEST(FallingPracticeModel, ConfirmingWritesTheServiceSoEveryViewSeesTheSameLayout) {
    WorkspaceFixture fixture(true);
    FallingPracticeModel first(twoHands(), fixture.engine(), *fixture.midi);
    FallingPracticeModel second(twoHands(), fixture.engine(), *fixture.midi);
    first.setSelectedPanelMapping({-1, 5});
    first.confirmSelectedMapping();
    EXPECT_EQ(fixture.midi->confirmedPanelMapping(), (A50PanelMapping{-1, 5}));
    EXPECT_EQ(second.layoutState(), FallingLayoutState::known);
    EXPECT_EQ(second.mappingInUse(), (A50PanelMapping{-1, 5}));

    second.clearConfirmedMapping();
    EXPECT_FALSE(fixture.midi->confirmedPanelMapping());
    EXPECT_EQ(first.layoutState(), FallingLayoutState::unconfirmed);
}

// Both turns of the loop first move selection and illustration away from their defaults, so the
// reset shows each time. The layout state follows from it: after disconnecting, illustration is on
// again and applies; after connecting, a confirmation is needed first.
TEST(FallingPracticeModel, AChangeOfConnectionEitherWayResetsTheViewState) {
    WorkspaceFixture fixture(false);
    FallingPracticeModel model(twoHands(), fixture.engine(), *fixture.midi);
    for (const bool connect : {true, false}) {
        SCOPED_TRACE(connect ? "connecting" : "disconnecting");
        model.setSelectedPanelMapping({2, -3});
        model.setOfflineIllustration(false);
        fixture.setConnected(connect);
        ASSERT_EQ(fixture.midi->isConnected(), connect);
        EXPECT_EQ(model.selectedPanelMapping(), A50PanelMapping::defaultMapping);
        EXPECT_TRUE(model.offlineIllustration());
        EXPECT_EQ(model.layoutState(),
                  connect ? FallingLayoutState::unconfirmed : FallingLayoutState::illustrating);
    }
}

// The time is looked up in order: a preview beat that converts to seconds, then the running
// engine, then −1.5 for a stopped one. A preview stands 0.01 s before its beat, so beat 6, at 3 s,
// gives 2.99 and beat 2, at 1 s, gives 0.99.
TEST(FallingPracticeModel, StageTimeComesFromThePreviewBeatOrTheEnginesAnchor) {
    WorkspaceFixture fixture;
    FallingPracticeModel model(twoHands(), fixture.engine(), *fixture.midi);
    EXPECT_DOUBLE_EQ(model.stageTime(), -1.5); // stopped, nothing to preview
    // A time below zero does not make a count-in by itself; the engine must be running too, as at
    // −0.5 further down.
    EXPECT_FALSE(model.countingIn());

    FallingPracticeOptions preview;
    preview.previewBeat = 0;
    model.setOptions(preview);
    EXPECT_DOUBLE_EQ(model.stageTime(), -0.01);
    preview.previewBeat = 6; // 3 s at 120 bpm
    model.setOptions(preview);
    EXPECT_DOUBLE_EQ(model.stageTime(), 2.99);
    preview.previewBeat = -1; // no seconds for it: the engine's clock again
    model.setOptions(preview);
    EXPECT_DOUBLE_EQ(model.stageTime(), -1.5);
    model.setOptions({});

    // Running: the engine's host-time anchor, read afresh each time, never accumulated.
    fixture.audio.start(twoHands());
    fixture.audio.finishRenders();
    ASSERT_TRUE(fixture.engine().isRunning());
    fixture.clock().advanceTo(fixture.audio.afterBeatZero(-0.5));
    EXPECT_NEAR(model.stageTime(), -0.5, 1e-9);
    EXPECT_TRUE(model.countingIn());
    fixture.clock().advanceTo(fixture.audio.afterBeatZero(1.25));
    EXPECT_NEAR(model.stageTime(), 1.25, 1e-9);
    EXPECT_FALSE(model.countingIn());
    EXPECT_DOUBLE_EQ(model.stageTime(), *fixture.engine().currentScoreSeconds());

    // A preview beat wins over a running engine.
    preview.previewBeat = 2;
    model.setOptions(preview);
    EXPECT_DOUBLE_EQ(model.stageTime(), 0.99);
}

TEST(FallingPracticeModel, DuringATakeTheKeysOfTheNotesOnTheHitLineAreExpected) {
    struct Case {
        const char* name;
        bool confirmed;
        bool computerPlays; // the engine plays the player notes itself
        std::optional<double> previewBeat;
        double seconds; // after beat zero, at 120 bpm
        std::set<int> expected;
    };
    const Case cases[] = {
        // Beat 2.5: the right hand's E4 and the left hand's C3, held from beat 0.
        {"a take", true, false, std::nullopt, 1.25, {48, 64}},
        {"the next note reached", true, false, std::nullopt, 1.5, {48, 65}},
        {"counting in", true, false, std::nullopt, -0.5, {}},
        {"no layout, no note on a key", false, false, std::nullopt, 1.25, {}},
        {"an example the computer plays", true, true, std::nullopt, 1.25, {}},
        {"a fixed beat names its own keys", true, false, 4.0, 1.25, {67}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkspaceFixture fixture(true);
        fixture.settle();
        ASSERT_TRUE(fixture.midi->isConnected());
        if (c.confirmed)
            fixture.midi->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
        FallingPracticeOptions options;
        // With a preview beat the keys come from the options. Beat 4 of the track has G3 beside
        // G4, yet only 67 is expected, the one pitch given here.
        options.previewBeat = c.previewBeat;
        if (c.previewBeat)
            options.expectedPitches = {67};
        FallingPracticeModel model(twoHands(), fixture.engine(), *fixture.midi, options);
        fixture.engine().start(twoHands(), std::nullopt, false, c.computerPlays, false, {}, 1, 0);
        fixture.audio.finishRenders();
        ASSERT_TRUE(fixture.engine().isRunning());
        fixture.clock().advanceTo(fixture.audio.afterBeatZero(c.seconds));
        EXPECT_EQ(model.keyboard().expectedPitches, c.expected);
    }
}

// Redrawing is paused before the first start as well as during a pause. The interval is a separate
// matter: 1/60 s is already reported while nothing is redrawn.
TEST(FallingPracticeModel, TheRedrawClockRunsOnlyWhileTheEnginePlays) {
    WorkspaceFixture fixture;
    FallingPracticeModel model(twoHands(), fixture.engine(), *fixture.midi);
    EXPECT_TRUE(model.redrawPaused());
    EXPECT_DOUBLE_EQ(model.redrawInterval(), 1.0 / 60);
    fixture.audio.start(twoHands());
    fixture.audio.finishRenders();
    // The engine's status says why a take that should play does not.
    ASSERT_FALSE(model.redrawPaused()) << fixture.engine().status();
    fixture.clock().advanceTo(fixture.audio.afterBeatZero(1));
    fixture.engine().pause();
    EXPECT_TRUE(model.redrawPaused());
    fixture.engine().resume();
    EXPECT_FALSE(model.redrawPaused()) << fixture.engine().status();

    model.setReduceMotion(true);
    EXPECT_FALSE(model.livePresentation());
    EXPECT_DOUBLE_EQ(model.redrawInterval(), 0.25);
    // Switched back so that the static lane alone causes the quarter-second interval in the next
    // check.
    model.setReduceMotion(false);
    PracticeDisplayValues display;
    display.staticLane = true;
    model.setDisplay(display);
    EXPECT_FALSE(model.livePresentation());
    EXPECT_DOUBLE_EQ(model.redrawInterval(), 0.25);
}

// Hiding targets overrides the options too: pitch 60 is given as expected and still does not reach
// the keyboard. renderStage returns true all the same, so its result says that the score was
// placed, not that blocks are visible.
TEST(FallingPracticeModel, HiddenTargetsKeepTheMovingLinesButDropBlocksLegendNextNotesAndKeyTints) {
    WorkspaceFixture fixture;
    FallingPracticeOptions options;
    options.showTargets = false;
    options.expectedPitches = {60};
    FallingPracticeModel model(twoHands(), fixture.engine(), *fixture.midi, options);
    StageDisplayList list;
    EXPECT_TRUE(model.renderStage(1100, 320, list));
    EXPECT_EQ(blockCount(list), 0u);
    EXPECT_GT(lineCount(list), 37u + 1);
    EXPECT_FALSE(model.showsLegend());
    EXPECT_FALSE(model.nextNotes());
    const A50KeyboardDiagram keys = model.keyboard();
    EXPECT_EQ(keys.labelMode, KeyboardLabelMode::off);
    EXPECT_TRUE(keys.exercisePitches.empty());
    EXPECT_TRUE(keys.noteHands.empty());
    EXPECT_TRUE(keys.expectedPitches.empty());
    const FallingStaticLane lane = model.staticLane();
    EXPECT_FALSE(lane.lane);
    EXPECT_EQ(lane.hiddenText, QString(FallingPracticeTexts::targetsHidden));
}

TEST(FallingPracticeModel, TheKeyboardLearnsHandsAndSpellingsFromTheFirstNoteOfEachPitch) {
    WorkspaceFixture fixture;
    TrackDefinition track = twoHands();
    // Pitch 62 already occurs for the right hand with the spelling D. This second one, at beat 40
    // for the left hand, disagrees on both, and neither its hand nor its spelling may replace the
    // first.
    track.notes.push_back(handed(playerNote("late", 62, 40), NoteHand::left));
    track.notes.back().spelling = "Ebb";
    FallingPracticeOptions options;
    options.expectedPitches = {64};
    FallingPracticeModel model(track, fixture.engine(), *fixture.midi, options);
    const A50KeyboardDiagram keys = model.keyboard();
    EXPECT_EQ(keys.exercisePitches, (std::set<int>{48, 55, 60, 62, 64, 65, 67}));
    EXPECT_EQ(keys.noteHands.at(62), NoteHand::right);
    EXPECT_EQ(keys.noteHands.at(48), NoteHand::left);
    // Pitches whose notes carry no written spelling are absent from this map.
    EXPECT_EQ(keys.authoredSpellings, (std::map<int, std::string>{{62, "D"}}));
    EXPECT_EQ(keys.expectedPitches, (std::set<int>{64}));
    EXPECT_DOUBLE_EQ(keys.height, 104);
    options.compactPresentation = true;
    options.compactKeyboardHeight = 68;
    model.setOptions(options);
    EXPECT_DOUBLE_EQ(model.keyboard().height, 68);
}

// An entry appears when at least one note calls for it, and the hands come before the own part.
// Notes without a hand count as own part, so a track with no hand marked has that single entry.
TEST(FallingPracticeModel, TheLegendNamesOnlyTheHandsThatPlay) {
    WorkspaceFixture fixture;
    const auto roles = [](const FallingPracticeModel& model) {
        std::vector<FallingLegendEntry::Role> found;
        for (const FallingLegendEntry& entry : model.legend())
            found.push_back(entry.role);
        return found;
    };
    using Role = FallingLegendEntry::Role;
    EXPECT_EQ(roles(FallingPracticeModel(twoHands(), fixture.engine(), *fixture.midi)),
              (std::vector<Role>{Role::rightHand, Role::leftHand}));
    EXPECT_EQ(roles(FallingPracticeModel(enginefixtures::twoBars(), fixture.engine(), *fixture.midi)),
              std::vector<Role>{Role::ownPart});
    TrackDefinition mixed = twoHands();
    mixed.notes.push_back(playerNote("free", 70, 3));
    const FallingPracticeModel model(mixed, fixture.engine(), *fixture.midi);
    const auto entries = model.legend();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].title, "Right hand");
    EXPECT_EQ(entries[0].symbol, "r.circle.fill");
    EXPECT_EQ(entries[2].title, "Your part");
    EXPECT_EQ(entries[2].symbol, "circle.fill");
    FallingPracticeOptions minimal;
    minimal.minimalChrome = true;
    EXPECT_FALSE(FallingPracticeModel(mixed, fixture.engine(), *fixture.midi, minimal).showsLegend());
}

// Compact shows four names, the full form eight. Notes go by start time, the lower pitch first
// when two start together, so G3 is the fourth here and G4 on the same beat no longer fits. Bars
// and beats count from 1: with four beats to the bar, beat 4 is bar 2, beat 1.
TEST(FallingPracticeModel, NextNotesNameTheUpcomingNotesWithTheirOctaves) {
    WorkspaceFixture fixture;
    FallingPracticeOptions options;
    options.compactPresentation = true;
    options.previewBeat = 1;
    FallingPracticeModel model(twoHands(), fixture.engine(), *fixture.midi, options);
    std::optional<FallingNextNotes> line = model.nextNotes();
    ASSERT_TRUE(line);
    // From beat 1 (0.5 s): the right hand's written "D", E and F, then the left hand's G3 beside
    // G4 on beat 4. The left hand's C3 still sounds, but it was played on beat 0.
    EXPECT_EQ(line->text, QStringLiteral("Next notes: D4 \u00B7 E4 \u00B7 F4 \u00B7 G3"));
    EXPECT_EQ(line->accessibleValue, QStringLiteral("D4 at bar 1, beat 2; E4 at bar 1, beat 3; F4 at bar 1, "
                                                    "beat 4; G3 at bar 2, beat 1"));
    EXPECT_EQ(line->maximumLines, 1);
    // A looped passage shown at its last beat goes on from its start; G3, still sounding, is
    // behind.
    options.loops = true;
    // D4 on beat 31 is the last start, so the list wraps round: C3 and C4 of beat 0 and D4 of beat
    // 1 fill the other three places.
    options.previewBeat = 31;
    model.setOptions(options);
    EXPECT_EQ(model.nextNotes()->text, QStringLiteral("Next notes: D4 \u00B7 C3 \u00B7 C4 \u00B7 D4"));
    options.loops = false;
    // A passage that begins at bar 101 of its piece names the piece's bars.
    options.firstBar = 101;
    // Beat 4 begins the second bar, and 101 + 1 gives bar 102.
    options.previewBeat = 4;
    model.setOptions(options);
    EXPECT_TRUE(model.nextNotes()->accessibleValue.contains(QStringLiteral("G3 at bar 102, beat 1")))
        << model.nextNotes()->accessibleValue.toStdString();
    options.firstBar = 1;

    options.compactPresentation = false;
    options.previewBeat.reset();
    model.setOptions(options);
    line = model.nextNotes();
    ASSERT_TRUE(line);
    // Stopped: from 0 s, eight notes; both hands start together at beat 0.
    EXPECT_EQ(line->text.count(QStringLiteral(" \u00B7 ")), 7);
    EXPECT_TRUE(line->text.startsWith(QStringLiteral("Next notes: C3 \u00B7 C4")))
        << line->text.toStdString();
    EXPECT_EQ(line->maximumLines, 3);

    for (const auto hide :
         {&FallingPracticeOptions::suppressNoteNames, &FallingPracticeOptions::minimalChrome}) {
        // Fresh options on each turn, so each flag is shown to hide the line by itself.
        FallingPracticeOptions hidden;
        hidden.*hide = true;
        model.setOptions(hidden);
        EXPECT_FALSE(model.nextNotes());
    }

    // A track that cannot be projected still says "Next notes: ".
    TrackDefinition broken = twoHands();
    // Without a tempo map beats have no seconds, so there is no projection. The model can still be
    // asked: the notes line is present without names, and renderStage returns false after drawing
    // the background, 37 lanes and the hit line.
    broken.tempoMap.clear();
    FallingPracticeModel unplaced(broken, fixture.engine(), *fixture.midi);
    EXPECT_FALSE(unplaced.projection());
    EXPECT_EQ(unplaced.nextNotes()->text, "Next notes: ");
    StageDisplayList list;
    EXPECT_FALSE(unplaced.renderStage(800, 200, list));
    EXPECT_EQ(list.items.size(), 1u + 37 + 1);
}

// Counts notes within the visible time that have no key under the mapping in use. Pitches 40, 100
// and 90 make three; 20 starts too late to be visible and stays out of the count.
TEST(FallingPracticeModel, VisibleNotesOutsideTheKeysAreCountedInTheWarning) {
    WorkspaceFixture fixture;
    TrackDefinition track = enginefixtures::twoBars();
    track.notes[0].pitch = 40; // below the default keys
    track.notes[1].pitch = 100;
    track.notes[2].pitch = 90;
    track.notes[7].pitch = 20; // beyond the 3 s lookahead from a stopped engine
    FallingPracticeModel model(track, fixture.engine(), *fixture.midi);
    StageDisplayList list;
    ASSERT_TRUE(model.renderStage(1100, 320, list));
    EXPECT_EQ(model.unmappedCount(), 3u);
    EXPECT_EQ(model.unmappedWarning(),
              QStringLiteral("3 visible target notes are outside the A50\u2019s confirmed 37-key range."));
    // Under the layout the learner confirms, a note that now fits leaves the count.
    fixture.setConnected(true);
    // The selection has to follow the connection, because connecting resets it. Twelve semitones
    // down brings pitch 40 onto a key.
    model.setSelectedPanelMapping({0, -12});
    model.confirmSelectedMapping();
    // Rendered again before the count is read, since it covers the notes visible on the stage.
    model.renderStage(1100, 320, list);
    EXPECT_EQ(model.unmappedCount(), 2u); // 100 and 90 still lie above the keys
}

// The height grows with the number of pitches up to a limit: for the 8 of the small track, 34 × 8
// + 110 = 382 is cut to 340, and the 20 here end at the same limit. The compact form gets 150.
TEST(FallingPracticeModel, TheStaticLaneIsSizedByTheTracksPitchesAndFollowsTheEngine) {
    WorkspaceFixture fixture;
    TrackDefinition track = enginefixtures::twoBars();
    track.notes.clear();
    for (int i = 0; i < 20; ++i)
        track.notes.push_back(playerNote("p" + std::to_string(i), 50 + i, i * 0.25));
    FallingPracticeModel model(track, fixture.engine(), *fixture.midi);
    EXPECT_DOUBLE_EQ(model.staticLane().scrollHeight, 340);
    FallingPracticeOptions compact;
    compact.compactPresentation = true;
    model.setOptions(compact);
    EXPECT_DOUBLE_EQ(model.staticLane().scrollHeight, 150);
    EXPECT_TRUE(model.staticLane().lane->compact);

    FallingPracticeModel small(enginefixtures::twoBars(), fixture.engine(), *fixture.midi);
    EXPECT_DOUBLE_EQ(small.staticLane().scrollHeight, 340); // 8 pitches: 34 × 8 + 110 is more
    // A stopped engine gives no beat, so both the text and the playhead are absent.
    EXPECT_FALSE(small.staticLane().currentBeat);
    EXPECT_FALSE(small.staticLane().lane->playheadBeat);

    fixture.audio.start(enginefixtures::twoBars());
    fixture.clock().advanceTo(fixture.audio.afterBeatZero(1.75)); // beat 3.5
    // Locales are passed in so that the decimal sign does not depend on the machine running the
    // test.
    const QLocale english(QLocale::English);
    const FallingStaticLane lane = small.staticLane(english);
    EXPECT_EQ(lane.currentBeat, QStringLiteral("Current beat: 3.5"));
    EXPECT_NEAR(*lane.lane->playheadBeat, 3.5, 1e-9);
    EXPECT_EQ(small.staticLane(QLocale(QLocale::German)).currentBeat, QStringLiteral("Current beat: 3,5"));
}

// The line repeats the engine's own sentence and adds a symbol, a tick for the note that was found
// and an exclamation mark for the extra press. There is no line before the scored take starts.
TEST(FallingPracticeModel, TheFeedbackLineFollowsTheRunningTakesJudgement) {
    WorkspaceFixture fixture(true);
    FallingPracticeModel model(enginefixtures::twoBars(), fixture.engine(), *fixture.midi);
    EXPECT_FALSE(model.feedbackLine());
    fixture.audio.startScored(enginefixtures::twoBars());
    fixture.clock().advanceTo(fixture.audio.afterBeatZero(0));
    fixture.key(true, 60);
    fixture.clock().advanceTo(fixture.audio.afterBeatZero(0.2));
    fixture.key(false, 60);
    // Ticked after the key events and before the line is read, here and after the extra press
    // below.
    fixture.engine().tick();
    std::optional<FallingFeedbackLine> line = model.feedbackLine();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->sentence.toStdString(), fixture.engine().liveFeedback()->sentence);
    EXPECT_EQ(line->symbol, "checkmark.circle");
    // The stage outlines the note that was found once it is drawn next.
    StageDisplayList list;
    model.renderStage(1100, 320, list);
    const auto state = model.notes().find("n0")->live;

    // Either is accepted, since both mean the note was found and both get the same green outline
    // on the stage.
    EXPECT_TRUE(state == LiveTargetState::matched || state == LiveTargetState::released);

    fixture.key(true, 61); // an extra press
    fixture.engine().tick();
    ASSERT_TRUE(model.feedbackLine());
    EXPECT_EQ(model.feedbackLine()->symbol, "exclamationmark.circle");

    FallingPracticeOptions minimal;
    minimal.minimalChrome = true;
    model.setOptions(minimal);
    EXPECT_FALSE(model.feedbackLine());
    EXPECT_FALSE(model.hasFeedbackLine());
    // A short lesson window keeps the line, and only the line.
    minimal.keepsFeedbackLine = true;
    model.setOptions(minimal);
    EXPECT_TRUE(model.feedbackLine());
    EXPECT_TRUE(model.hasFeedbackLine());
    EXPECT_FALSE(model.showsLegend());
    EXPECT_FALSE(model.showsNextNotes());
}

} // namespace
} // namespace tonemoor
