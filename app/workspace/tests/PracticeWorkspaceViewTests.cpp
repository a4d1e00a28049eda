/*
 * Drives a shown practice workspace with slider moves, clicks, keys and clock steps, then reads
 * back its widgets, the engine and what the caller was told. The fixture's engine and the view
 * share one manual clock, so a take moves on when a test advances or ticks it, not with real time.
 * Changes reach the widgets through Qt's event queue, so a test steps the clock, settles the view
 * and then looks at it. What the caller or engine must know at once is checked straight after the
 * click or release, before settling.
 */
#include "app/workspace/FallingPracticeView.h"
#include "app/workspace/LessonResultPanel.h"
#include "app/workspace/LessonWorkspaceView.h"
#include "app/workspace/PracticeWorkspaceView.h"
#include "app/workspace/tests/WorkspaceFixtures.h"

#include "app/testing/AccessibilityEvents.h"
#include "app/ui/toolkit/Announcer.h"
#include "app/ui/toolkit/FrameClock.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace workspacefixtures;
using enginefixtures::twoBars;

// The view is a member of the derived struct, so it is destroyed before the base parts that hold
// the engine, MIDI service, settings and clock it works over.
struct WorkspaceViewFixture : SurfaceFixture, WorkspaceCaller {
    explicit WorkspaceViewFixture(TrackDefinition track = twoBars(), bool connected = true)
        : SurfaceFixture(connected) {
        PracticeWorkspaceInputs given = inputs(std::move(track));
        given.title = "Ode to Joy";
        view = std::make_unique<PracticeWorkspaceView>(std::move(given), engine(), environment(),
                                                       new QPushButton("Start"));
        view->resize(1280, 860);
        view->show();
        view->activateWindow();
        // Lets the show and the activation take effect, so a test starts with a visible window and
        // its focus in place.
        QApplication::processEvents();
    }

    void settleView() {
        // Posted events go first, so queued calls have changed the widgets before the event loop
        // handles what follows from them.
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }

    std::unique_ptr<PracticeWorkspaceView> view;
};

TEST(PracticeWorkspaceView, DraggingTheSeekSliderSelectsTheBarStartWhenReleased) {
    WorkspaceViewFixture fixture;
    QSlider* slider = fixture.view->seekSlider();
    EXPECT_EQ(slider->maximum(), 800) << "eight beats in hundredths";
    EXPECT_EQ(fixture.view->barLabel()->text(), "Bar 1");
    slider->setSliderDown(true);
    // Positions are hundredths of a beat: 570 is beat 5.7, inside the second bar, which runs from
    // beat 4 to beat 8.
    slider->setSliderPosition(570); // beat 5.7
    fixture.settleView();
    EXPECT_EQ(fixture.view->barLabel()->text(), "Bar 2");
    EXPECT_FALSE(fixture.selectedStart) << "nothing is chosen while dragging";
    slider->setSliderDown(false);
    // Read before settling: the release itself must tell the caller. Beat 5.7 goes down to the
    // start of its bar, beat 4.
    EXPECT_EQ(fixture.selectedStart, 4);
    fixture.settleView();
    // The handle goes back from 570 to the start that was really chosen, 4 × 100.
    EXPECT_EQ(slider->value(), 400);
    // Stopped, the stage shows the chosen start.
    EXPECT_EQ(fixture.view->fallingView()->model().options().previewBeat, 4);

    // A key moves it without a drag: that is a whole seek.
    slider->setValue(150);
    // 150 is beat 1.5, in the first bar, so the start goes from 4 back to 0.
    EXPECT_EQ(fixture.selectedStart, 0);
}

TEST(PracticeWorkspaceView, TheSeekRowFollowsPlaybackTenTimesASecondAndLocksWhileLooping) {
    WorkspaceViewFixture fixture;
    fixture.audio.start(twoBars());
    fixture.settleView();
    EXPECT_TRUE(fixture.view->seekClock().isRunning());
    // The track runs at two beats a second, so 2.6 seconds after beat zero is beat 5.2, or 520 on
    // the slider.
    fixture.clock().advanceTo(fixture.audio.afterBeatZero(2.6)); // beat 5.2
    fixture.settleView();
    EXPECT_EQ(fixture.view->barLabel()->text(), "Bar 2");
    EXPECT_EQ(fixture.view->seekSlider()->value(), 520);
    EXPECT_FALSE(fixture.view->fallingView()->model().options().previewBeat)
        << "playing, the stage follows the engine";

    fixture.engine().stop(false);
    fixture.settleView();
    EXPECT_FALSE(fixture.view->seekClock().isRunning());

    // Starting from the view's own inputs changes the loop setting alone, so the lock can have no
    // other cause.
    PracticeWorkspaceInputs looping = fixture.view->model().inputs();
    looping.loops = true;
    fixture.view->setInputs(looping);
    EXPECT_FALSE(fixture.view->seekSlider()->isEnabled());
}

// Keeps each announcement of the window `view` is in, in `said`, as a screen reader reads it.
void keepSaid(QWidget& view, std::vector<QString>& said) {
    LiveStatusAnnouncer::of(view, [&said](QAccessibleEvent& event) {
        // The announcer's spoken text is read from its accessible name, so other kinds of event
        // are passed over.
        if (event.type() == QAccessible::NameChanged)
            said.push_back(event.accessibleInterface()->text(QAccessible::Name));
    });
}

// Through a take, what a screen reader is told: the seek slider's bar as it changes and never
// again unchanged (it was told ten times a second), and the verdict once, wherever the focus is.
TEST(PracticeWorkspaceView, ATakeSaysItsVerdictOnceAndRepeatsNothingUnchanged) {
    WorkspaceViewFixture fixture;
    std::vector<QString> said;
    keepSaid(*fixture.view, said);
    QSlider* slider = fixture.view->seekSlider();
    slider->setFocus();
    // Watches both widgets that show the position, from before the take starts, so its first
    // change is covered too.
    testing::AccessibilityReports reports({slider, fixture.view->barLabel()});
    fixture.audio.startScored(twoBars());
    fixture.settleView();
    // One key for each of the eight beats, pitches 60 to 67, so the take has something to score.
    for (int beat = 0; beat < 8; ++beat)
        fixture.audio.press(static_cast<std::uint8_t>(60 + beat), beat);
    // Every tenth of a second of the take's four seconds, as the seek row's clock runs.
    for (int tenth = 1; tenth <= 40; ++tenth) {
        // Tenth 26 is 2.6 seconds, or beat 5.2; tenth 40 is beat 8, the end of the two bars.
        fixture.audio.tickAt(fixture.audio.afterBeatZero(tenth / 10.0));
        fixture.settleView();
    }
    // The end time is an optional that is dereferenced, so it is read while the take still runs;
    // this tick is what ends it.
    fixture.audio.tickAt(*fixture.engine().endHostTime());
    fixture.settleView();
    // The second round delivers whatever the first one posted, so a verdict said twice would be
    // caught.
    fixture.settleView();
    ASSERT_FALSE(fixture.engine().isRunning());
    const auto* verdict = fixture.view->findChild<LessonResultPanel*>("workspace-result");
    ASSERT_NE(verdict, nullptr);
    ASSERT_TRUE(verdict->isVisible());

    // Without this the loop below would pass on a slider that reported nothing at all.
    EXPECT_GT(reports.reports, 0) << "the slider moved and told so";
    for (const std::string& repeat : reports.unchanged)
        ADD_FAILURE() << "told again unchanged: " << repeat;
    // Stops the test here if nothing was said, since front() needs an element.
    ASSERT_EQ(said.size(), 1u);
    EXPECT_TRUE(said.front().startsWith(verdict->titleLabel()->text() + ". ")) << said.front().toStdString();
}

// A take that waits for keys says when every shown key is found, once, wherever the focus is;
// a fresh turn is said too. The line the screen opens with is read with the screen.
TEST(PracticeWorkspaceView, ATakeThatWaitsForKeysSaysEachNewTurnAndWhenAllAreFoundOnce) {
    WorkspaceViewFixture fixture;
    std::vector<QString> said;
    keepSaid(*fixture.view, said);
    PracticeWorkspaceInputs waiting = fixture.view->model().inputs();
    waiting.waitsForKeys = true;
    fixture.view->setInputs(waiting);
    fixture.settleView();
    waiting.waitCompleted = true;
    // The same finished inputs are given twice, as a refresh would; the second time must add
    // nothing to `said`.
    for (int refresh = 0; refresh < 2; ++refresh) {
        fixture.view->setInputs(waiting);
        fixture.settleView();
    }
    // Going back to not completed, with waiting still on, counts as a fresh turn.
    waiting.waitCompleted = false;
    fixture.view->setInputs(waiting);
    fixture.settleView();
    // Four calls of setInputs give three announcements, in this order; the repeated refresh is the
    // silent one.
    EXPECT_EQ(said, (std::vector<QString>{"Your turn. Find each fresh key at your own pace.",
                                          "All shown notes found.",
                                          "Your turn. Find each fresh key at your own pace."}));
}

TEST(PracticeWorkspaceView, ClosingStopsTheEngineKeepsTheResultAndRunsTheCallersClose) {
    WorkspaceViewFixture fixture;
    auto* close = fixture.view->findChild<QPushButton*>("workspace-close");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->text(), "Back to piece");
    fixture.audio.start(twoBars());
    QTest::mouseClick(close, Qt::LeftButton);
    // No settling comes between the click and this check: closing must stop the engine itself, not
    // through a later event.
    EXPECT_FALSE(fixture.engine().isRunning());
    EXPECT_EQ(fixture.closes, 1);

    // The caller's close just counts here, so the same view can play a second take, this time
    // scored and played to its end.
    fixture.audio.startScored(twoBars());
    for (int beat = 0; beat < 8; ++beat)
        fixture.audio.press(static_cast<std::uint8_t>(60 + beat), beat);
    fixture.audio.tickAt(*fixture.engine().endHostTime());
    fixture.settleView();
    auto* result = fixture.view->findChild<QWidget*>("workspace-result");
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    // Closing after a finished take must leave the assessment with the engine, where it can still
    // be read.
    EXPECT_TRUE(fixture.engine().assessment()) << "the last result stays";
    EXPECT_EQ(fixture.closes, 2);
}

TEST(PracticeWorkspaceView, APanelChangeWaitsForTheLearnersConfirmation) {
    TrackDefinition track = twoBars();
    track.panelActions = {enginefixtures::panelAction("voice-piano", 4)};
    WorkspaceViewFixture fixture(track);
    // The fixture is already connected, so this just confirms the default panel layout, before the
    // take starts.
    fixture.confirm();
    fixture.audio.start(track);
    // Two seconds at two beats a second is beat 4, where the panel action sits.
    fixture.audio.tickAt(fixture.audio.afterBeatZero(2));
    fixture.settleView();
    auto* confirm = fixture.view->findChild<QPushButton*>("workspace-panel-confirm");
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(confirm->isVisible());
    EXPECT_EQ(confirm->text(), "I checked the A50");
    QTest::mouseClick(confirm, Qt::LeftButton);
    // The click clears the engine's pending action at once; the button hides once the view has
    // settled.
    EXPECT_FALSE(fixture.engine().pendingPanelAction());
    fixture.settleView();
    EXPECT_FALSE(confirm->isVisible());
}

TEST(PracticeWorkspaceView, ReturnRunsTheCallersPrimaryAction) {
    WorkspaceViewFixture fixture;
    // The key below goes to whichever widget has the focus, so the focus must be in the workspace
    // first.
    ASSERT_TRUE(fixture.view->frame()->workspaceFocused());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(fixture.primaryRuns, 1);
}

} // namespace
} // namespace tonemoor
