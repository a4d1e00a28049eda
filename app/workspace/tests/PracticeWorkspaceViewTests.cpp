#include "app/workspace/FallingPracticeView.h"
#include "app/workspace/LessonWorkspaceView.h"
#include "app/workspace/PracticeWorkspaceView.h"
#include "app/workspace/tests/WorkspaceFixtures.h"

#include "app/ui/toolkit/FrameClock.h"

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

struct WorkspaceViewFixture : SurfaceFixture {
    explicit WorkspaceViewFixture(TrackDefinition track = twoBars(), bool connected = true)
        : SurfaceFixture(connected) {
        PracticeWorkspaceInputs inputs;
        inputs.selectedStartBeat = [this] { return selectedStart; };
        inputs.setSelectedStartBeat = [this](std::optional<double> beat) { selectedStart = beat; };
        inputs.title = "Ode to Joy";
        inputs.phase = "Practice";
        inputs.objective = "Play bars 1 to 2 with the clicks.";
        inputs.track = std::move(track);
        inputs.close = [this] { ++closes; };
        inputs.primaryKeyAction = [this] { ++primaryRuns; };
        auto* controls = new QPushButton("Start");
        view = std::make_unique<PracticeWorkspaceView>(std::move(inputs), engine(), environment(), controls);
        view->resize(1280, 860);
        view->show();
        view->activateWindow();
        QApplication::processEvents();
    }

    void settleView() {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }

    std::optional<double> selectedStart;
    int closes = 0;
    int primaryRuns = 0;
    std::unique_ptr<PracticeWorkspaceView> view;
};

TEST(PracticeWorkspaceView, DraggingTheSeekSliderSelectsTheBarStartWhenReleased) {
    WorkspaceViewFixture fixture;
    QSlider* slider = fixture.view->seekSlider();
    EXPECT_EQ(slider->maximum(), 800) << "eight beats in hundredths";
    EXPECT_EQ(fixture.view->barLabel()->text(), "Bar 1");
    slider->setSliderDown(true);
    slider->setSliderPosition(570); // beat 5.7
    fixture.settleView();
    EXPECT_EQ(fixture.view->barLabel()->text(), "Bar 2");
    EXPECT_FALSE(fixture.selectedStart) << "nothing is chosen while dragging";
    slider->setSliderDown(false);
    EXPECT_EQ(fixture.selectedStart, 4);
    fixture.settleView();
    EXPECT_EQ(slider->value(), 400);
    // Stopped, the stage shows the chosen start.
    EXPECT_EQ(fixture.view->fallingView()->model().options().previewBeat, 4);

    // A key moves it without a drag: that is a whole seek.
    slider->setValue(150);
    EXPECT_EQ(fixture.selectedStart, 0);
}

TEST(PracticeWorkspaceView, TheSeekRowFollowsPlaybackTenTimesASecondAndLocksWhileLooping) {
    WorkspaceViewFixture fixture;
    fixture.audio.start(twoBars());
    fixture.settleView();
    EXPECT_TRUE(fixture.view->seekClock().isRunning());
    fixture.clock().advanceTo(fixture.audio.afterBeatZero(2.6)); // beat 5.2
    fixture.settleView();
    EXPECT_EQ(fixture.view->barLabel()->text(), "Bar 2");
    EXPECT_EQ(fixture.view->seekSlider()->value(), 520);
    EXPECT_FALSE(fixture.view->fallingView()->model().options().previewBeat)
        << "playing, the stage follows the engine";

    fixture.engine().stop(false);
    fixture.settleView();
    EXPECT_FALSE(fixture.view->seekClock().isRunning());

    PracticeWorkspaceInputs looping = fixture.view->model().inputs();
    looping.loops = true;
    fixture.view->setInputs(looping);
    EXPECT_FALSE(fixture.view->seekSlider()->isEnabled());
}

TEST(PracticeWorkspaceView, ClosingStopsTheEngineKeepsTheResultAndRunsTheCallersClose) {
    WorkspaceViewFixture fixture;
    auto* close = fixture.view->findChild<QPushButton*>("workspace-close");
    ASSERT_TRUE(close);
    EXPECT_EQ(close->text(), "Back to piece");
    fixture.audio.start(twoBars());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(fixture.engine().isRunning());
    EXPECT_EQ(fixture.closes, 1);

    fixture.audio.startScored(twoBars());
    for (int beat = 0; beat < 8; ++beat)
        fixture.audio.press(static_cast<std::uint8_t>(60 + beat), beat);
    fixture.audio.tickAt(*fixture.engine().endHostTime());
    fixture.settleView();
    auto* result = fixture.view->findChild<QWidget*>("workspace-result");
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_TRUE(fixture.engine().assessment()) << "the last result stays";
    EXPECT_EQ(fixture.closes, 2);
}

TEST(PracticeWorkspaceView, APanelChangeWaitsForTheLearnersConfirmation) {
    TrackDefinition track = twoBars();
    track.panelActions = {enginefixtures::panelAction("voice-piano", 4)};
    WorkspaceViewFixture fixture(track);
    fixture.confirm();
    fixture.audio.start(track);
    fixture.audio.tickAt(fixture.audio.afterBeatZero(2));
    fixture.settleView();
    auto* confirm = fixture.view->findChild<QPushButton*>("workspace-panel-confirm");
    ASSERT_TRUE(confirm);
    ASSERT_TRUE(confirm->isVisible());
    EXPECT_EQ(confirm->text(), "I checked the A50");
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_FALSE(fixture.engine().pendingPanelAction());
    fixture.settleView();
    EXPECT_FALSE(confirm->isVisible());
}

TEST(PracticeWorkspaceView, ReturnRunsTheCallersPrimaryAction) {
    WorkspaceViewFixture fixture;
    ASSERT_TRUE(fixture.view->frame()->workspaceFocused());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(fixture.primaryRuns, 1);
}

} // namespace
} // namespace tonemoor
