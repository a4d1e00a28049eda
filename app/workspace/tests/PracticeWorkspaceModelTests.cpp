/*
 * Checks the practice workspace's model against an engine whose clock the tests move by hand, so
 * seeking, scoring and looping need no real waiting. A test takes inputs from the fixture, builds
 * a model on the fixture's engine and MIDI service, then acts on the model or moves the engine on
 * and reads the model's answers again. What the model reports back, such as a chosen start or a
 * close, lands in the fixture, where the test finds it.
 */
#include "app/workspace/PracticeWorkspaceModel.h"
#include "app/workspace/tests/WorkspaceFixtures.h"

#include <gtest/gtest.h>

#include <chrono>

namespace tonemoor {
namespace {

using namespace workspacefixtures;
using enginefixtures::twoBars;

// One object plays both sides: the engine with its clock, and the caller the model reports to. Its
// inputs() hides the inherited one to give the track a default.
struct PracticeFixture : WorkspaceFixture, WorkspaceCaller {
    using WorkspaceFixture::WorkspaceFixture;

    PracticeWorkspaceInputs inputs(TrackDefinition track = twoHands()) {
        return WorkspaceCaller::inputs(std::move(track));
    }
};

// Bars hold four beats here, so a release goes down to a multiple of four: 9.7 lies in the third
// bar and gives beat 8. The bar's name counts from the excerpt's first source bar, so the same
// beat reads as bar 12 (10 + 2) when the excerpt begins at bar 10.
TEST(PracticeWorkspaceModel, ReleasingTheSliderSnapsToTheBarStartAndNamesTheSourceBar) {
    struct Case {
        const char* name;
        double dragged;
        std::int64_t sourceStartBar;
        double selected;
        const char* bar;
    };
    const Case cases[] = {
        {"inside bar 3", 9.7, 1, 8, "Bar 3"},
        {"inside bar 3 of an excerpt from bar 10", 9.7, 10, 8, "Bar 12"},
        // The content ends at beat 32: the last bar that begins before it.
        {"at the very end", 32, 1, 28, "Bar 8"},
        {"past the start", -4, 1, 0, "Bar 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PracticeFixture fixture;
        PracticeWorkspaceInputs inputs = fixture.inputs();
        inputs.sourceStartBar = c.sourceStartBar;
        PracticeWorkspaceModel model(std::move(inputs), fixture.engine(), *fixture.midi);
        model.dragSeek(c.dragged);
        // The pending beat is kept as it was dragged, even at -4; the limits and the snap are
        // applied on release.
        EXPECT_EQ(model.pendingSeekBeat(), c.dragged);
        EXPECT_FALSE(fixture.selectedStart); // nothing happens while dragging
        model.commitSeek();
        EXPECT_EQ(fixture.selectedStart, c.selected);
        EXPECT_FALSE(model.pendingSeekBeat());
        EXPECT_EQ(model.barText(), c.bar);
        EXPECT_FALSE(fixture.engine().isRunning());
    }
}

// The chosen start of 12 opens bar 4, and a pending 20.5 falls in bar 6, which begins at beat 20.
// A drag to 90 is shown at the content's end, 32, and its release picks 28, the start of the last
// bar.
TEST(PracticeWorkspaceModel, WhileDraggingTheBarFollowsThePendingBeatAndTheSliderStaysInRange) {
    PracticeFixture fixture;
    fixture.selectedStart = 12;
    PracticeWorkspaceModel model(fixture.inputs(), fixture.engine(), *fixture.midi);
    EXPECT_EQ(model.barText(), "Bar 4");
    model.dragSeek(20.5);
    EXPECT_EQ(model.barText(), "Bar 6");
    EXPECT_DOUBLE_EQ(model.sliderValue(), 20.5);
    model.dragSeek(90);
    EXPECT_DOUBLE_EQ(model.sliderValue(), 32);
    model.commitSeek();
    model.commitSeek(); // a second release with nothing pending changes nothing
    EXPECT_EQ(fixture.selectedStart, 28);
}

TEST(PracticeWorkspaceModel, ARunningEngineRestartsAtTheSnappedBar) {
    PracticeFixture fixture;
    PracticeWorkspaceModel model(fixture.inputs(twoBars()), fixture.engine(), *fixture.midi);
    fixture.audio.start(twoBars());
    fixture.clock().advanceTo(fixture.audio.afterBeatZero(0.5));
    model.dragSeek(5.2);
    model.commitSeek();
    EXPECT_EQ(fixture.selectedStart, 4);
    EXPECT_TRUE(fixture.engine().isRunning());
    EXPECT_EQ(fixture.engine().status(), "Count-in to the selected position. Restart for a scored result.");
    // Asked for again after the seek, this is the moment the restarted run's count-in ends. That
    // run begins at the chosen bar, so the engine stands at beat 4 there, not at 0.
    fixture.clock().advanceTo(fixture.audio.afterBeatZero(0));
    EXPECT_NEAR(*fixture.engine().currentBeat(), 4, 1e-9);
    EXPECT_EQ(model.barText(), "Bar 2"); // the engine's beat, once nothing is pending
}

TEST(PracticeWorkspaceModel, WithoutAMeterTheBarIsOneAndTheSeekIsNotSnapped) {
    PracticeFixture fixture;
    TrackDefinition track = twoBars();
    track.meterMap.clear();
    PracticeWorkspaceModel model(fixture.inputs(track), fixture.engine(), *fixture.midi);
    model.dragSeek(5.2);
    model.commitSeek();
    EXPECT_EQ(fixture.selectedStart, 5.2);
    EXPECT_EQ(model.barText(), "Bar 1");

    TrackDefinition empty = twoBars();
    // With no notes and no sections the content still ends at beat 1, so the slider's range never
    // shrinks to nothing.
    empty.notes.clear();
    empty.sections.clear();
    EXPECT_DOUBLE_EQ(
        PracticeWorkspaceModel(fixture.inputs(empty), fixture.engine(), *fixture.midi).contentEndBeat(), 1);
    TrackDefinition backing = twoBars();
    // The last note begins at beat 7, so a length of 12 beats carries the content's end to 19,
    // although the note is not the player's.
    backing.notes.back().part = "backing";
    backing.notes.back().durationBeats = 12; // every part counts here
    EXPECT_DOUBLE_EQ(
        PracticeWorkspaceModel(fixture.inputs(backing), fixture.engine(), *fixture.midi).contentEndBeat(),
        19);
}

TEST(PracticeWorkspaceModel, TheSliderCannotMoveInWaitModeWhileLoopingOrPreparing) {
    PracticeFixture fixture;
    // Each call takes fresh inputs and a new model, so an edit cannot carry over into the next
    // case. The first call, with no edit, shows that the slider can move otherwise.
    const auto enabled = [&](auto edit) {
        PracticeWorkspaceInputs inputs = fixture.inputs();
        edit(inputs);
        return PracticeWorkspaceModel(std::move(inputs), fixture.engine(), *fixture.midi).sliderEnabled();
    };
    EXPECT_TRUE(enabled([](PracticeWorkspaceInputs&) {}));
    EXPECT_FALSE(enabled([](PracticeWorkspaceInputs& inputs) { inputs.waitsForKeys = true; }));
    EXPECT_FALSE(enabled([](PracticeWorkspaceInputs& inputs) { inputs.loops = true; }));
    // A 16 s take is rendered in the background first.
    fixture.audio.start(twoHands());
    // This case has to come last: the engine is shared by the models above and stays in
    // preparation from here on, which by itself turns the slider off.
    ASSERT_TRUE(fixture.engine().isPreparing());
    EXPECT_FALSE(enabled([](PracticeWorkspaceInputs&) {}));
}

// The line repeats the engine's status until the inputs wait for keys; then it follows the wait
// state instead. New inputs given to the same model take effect at the next read.
TEST(PracticeWorkspaceModel, TheTeachingColumnHoldsOnlyWhatHappened) {
    PracticeFixture fixture;
    PracticeWorkspaceModel model(fixture.inputs(twoBars()), fixture.engine(), *fixture.midi);
    EXPECT_EQ(model.statusLine().toStdString(), fixture.engine().status());
    EXPECT_FALSE(model.result());
    EXPECT_FALSE(model.latestLoopPass());
    EXPECT_FALSE(model.pendingPanelAction());

    PracticeWorkspaceInputs waiting = fixture.inputs(twoBars());
    waiting.waitsForKeys = true;
    model.setInputs(waiting);
    EXPECT_EQ(model.statusLine(), "Your turn. Find each fresh key at your own pace.");
    waiting.waitCompleted = true;
    model.setInputs(waiting);
    EXPECT_EQ(model.statusLine(), "All shown notes found.");
}

// The notes rise by one pitch a beat from 60, so pressing 60 + beat on beats 0 to 7 matches all
// eight. Moving to the engine's end time finishes the take, and result() has to be asked again
// after each take, as the copy held here does not change.
TEST(PracticeWorkspaceModel, ATakesResultCountsTheNotesMatchedOfThoseWritten) {
    PracticeFixture fixture;
    PracticeWorkspaceModel model(fixture.inputs(twoBars()), fixture.engine(), *fixture.midi);
    fixture.audio.startScored(twoBars());
    for (int beat = 0; beat < 8; ++beat)
        fixture.audio.press(static_cast<std::uint8_t>(60 + beat), beat);
    fixture.audio.tickAt(*fixture.engine().endHostTime());
    std::optional<PracticeWorkspaceResult> result = model.result();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->title, "Phrase finished");
    EXPECT_TRUE(result->passed);
    EXPECT_EQ(result->summary.toStdString(), fixture.engine().assessment()->feedback);
    EXPECT_EQ(result->details,
              "Notes matched: 8 of 8 (100%). Personal practice does not clear curriculum skills.");

    // Seven of eight: 87.5 % is cut to 87; the take fails.
    fixture.audio.startScored(twoBars());
    for (int beat = 0; beat < 7; ++beat)
        fixture.audio.press(static_cast<std::uint8_t>(60 + beat), beat);
    fixture.audio.tickAt(*fixture.engine().endHostTime());
    result = model.result();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->title, "Try the phrase again");
    EXPECT_FALSE(result->passed);
    EXPECT_EQ(result->details,
              "Notes matched: 7 of 8 (87%). Personal practice does not clear curriculum skills.");

    // Every note matched and each struck again halfway through it: the accuracy counts the eight
    // extra keys too, and the take fails on it, but all eight notes were matched.
    fixture.audio.startScored(twoBars());
    for (int beat = 0; beat < 8; ++beat) {
        fixture.audio.press(static_cast<std::uint8_t>(60 + beat), beat, 0.4);
        fixture.audio.press(static_cast<std::uint8_t>(60 + beat), beat + 0.5, 0.4);
    }
    fixture.audio.tickAt(*fixture.engine().endHostTime());
    result = model.result();
    ASSERT_TRUE(result);
    // Eight matched notes against sixteen keys pressed: 8 / 16 = 0.5.
    EXPECT_EQ(fixture.engine().assessment()->noteAccuracy, 0.5);
    EXPECT_FALSE(result->passed);
    EXPECT_EQ(result->details, "Notes matched: 8 of 8. Extra keys lowered the accuracy to 50%. Personal practice "
                               "does not clear curriculum skills.");

    // Closing stops the engine but keeps the result, then runs the caller's close.
    model.close();
    EXPECT_FALSE(fixture.engine().isRunning());
    EXPECT_TRUE(fixture.engine().assessment());
    EXPECT_EQ(fixture.closes, 1);
}

TEST(PracticeWorkspaceModel, OnlyTheCurrentAttemptsLatestLoopPassIsShown) {
    PracticeFixture fixture;
    TrackDefinition oneBar = twoBars();
    oneBar.notes.resize(4);
    oneBar.sections = {{"whole", 0, 4}};
    PracticeWorkspaceModel model(fixture.inputs(oneBar), fixture.engine(), *fixture.midi);
    fixture.audio.startScored(oneBar, true);
    // A bar of four beats lasts 2 s at this tempo, so the ticks at 2.2 and 4.2 come just after the
    // first and second passes end.
    fixture.audio.tickAt(fixture.audio.afterBeatZero(2.2));
    fixture.audio.tickAt(fixture.audio.afterBeatZero(4.2));
    ASSERT_EQ(fixture.engine().loopPasses().size(), 2u);
    const std::string feedback = fixture.engine().loopPasses()[1].assessment.feedback;
    EXPECT_EQ(model.latestLoopPass(), QString::fromStdString("Pass 2: " + feedback));

    // A new take starts; the old loop's last pass arrives after it.
    fixture.clock().advanceTo(fixture.audio.afterBeatZero(6.1));
    fixture.audio.startScored(twoBars());
    fixture.clock().advance(std::chrono::milliseconds(200));
    // Passes are still listed, so the empty answer below comes from their belonging to the earlier
    // attempt and not from a lack of passes.
    ASSERT_FALSE(fixture.engine().loopPasses().empty());
    EXPECT_FALSE(model.latestLoopPass());
}

// The action is due at beat 4, which is 2 s in at two beats a second. Confirming through the model
// has to reach the engine: the action stops being pending there, and its ID joins the confirmed
// ones.
TEST(PracticeWorkspaceModel, APendingPanelActionIsShownAndConfirmedThroughTheService) {
    PracticeFixture fixture(true);
    TrackDefinition track = twoBars();
    A50PanelAction action = enginefixtures::panelAction("voice-piano", 4);
    track.panelActions = {action};
    fixture.midi->setConfirmedPanelMapping(A50PanelMapping::defaultMapping);
    PracticeWorkspaceModel model(fixture.inputs(track), fixture.engine(), *fixture.midi);
    fixture.audio.start(track);
    fixture.audio.tickAt(fixture.audio.afterBeatZero(2)); // beat 4
    ASSERT_TRUE(fixture.engine().pendingPanelAction()) << fixture.engine().status();
    const auto shown = model.pendingPanelAction();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, QStringLiteral("A50: voice \u2192 Piano"));
    model.confirmPanelAction();
    EXPECT_FALSE(fixture.engine().pendingPanelAction());
    EXPECT_TRUE(fixture.engine().confirmedPanelActionIDs().count("voice-piano"));
    EXPECT_FALSE(model.pendingPanelAction());
}

// A preview beat holds the stage at one place. While stopped it is the chosen start, and while
// playing it is empty so that the engine's beat leads. A beat given in the inputs comes first even
// while the engine runs, as the 3 at the end shows.
TEST(PracticeWorkspaceModel, TheStageShowsTheChosenStartWhileStoppedAndFollowsTheEngineWhilePlaying) {
    PracticeFixture fixture;
    fixture.selectedStart = 8;
    PracticeWorkspaceModel model(fixture.inputs(twoBars()), fixture.engine(), *fixture.midi);
    FallingPracticeOptions options = model.stageOptions(240, false);
    EXPECT_TRUE(options.compactPresentation);
    EXPECT_DOUBLE_EQ(options.compactKeyboardHeight, 90);
    EXPECT_FALSE(options.minimalChrome);
    EXPECT_DOUBLE_EQ(options.stageHeight, 240);
    EXPECT_EQ(options.previewBeat, 8);

    options = model.stageOptions(140, true);
    EXPECT_DOUBLE_EQ(options.compactKeyboardHeight, 68);
    EXPECT_TRUE(options.minimalChrome);

    fixture.audio.start(twoBars());
    EXPECT_FALSE(model.stageOptions(240, false).previewBeat);
    PracticeWorkspaceInputs fixed = fixture.inputs(twoBars());
    fixed.previewBeat = 3;
    model.setInputs(fixed);
    EXPECT_EQ(model.stageOptions(240, false).previewBeat, 3);
}

} // namespace
} // namespace tonemoor
