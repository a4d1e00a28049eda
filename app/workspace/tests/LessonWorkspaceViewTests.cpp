/*
 * Runs the workspace frame and its panels as live widgets: a case builds them, sends clicks or key
 * events, and then reads geometry, texts, counters or the settings store. The frame tests share a
 * fixture whose callbacks only record or count, so a counter tells where a key went. The remaining
 * tests set up their panel directly, on a settings store or in a plain window. Where positions are
 * read after a show or a resize, the event loop is turned first, because Qt puts off layout work
 * until then.
 */
#include "app/testing/EventLoop.h"
#include "app/ui/KeyboardNavigation.h"
#include "app/workspace/A50WorkspaceSecondaryStyle.h"
#include "app/workspace/LessonActionBar.h"
#include "app/workspace/LessonResultPanel.h"
#include "app/workspace/LessonWorkspaceView.h"
#include "app/workspace/PracticeDisplayOptions.h"
#include "app/workspace/tests/WorkspaceFixtures.h"

#include "app/ui/design/A50Surface.h"
#include "app/ui/design/A50Visual.h"
#include "app/ui/toolkit/Popover.h"
#include "core/base/FilePreferenceStore.h"
#include "core/base/tests/FullFolder.h"
#include "core/base/tests/TemporaryFolder.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using namespace workspacefixtures;

// A frame in a dialog (Escape would close a dialog it reached) with a stage, a teaching column
// holding a text field, and an action area holding two buttons.
struct FrameFixture : SurfaceFixture {
    // The frame is a child of the dialog, so it goes with the dialog, before the base fixture
    // whose environment it was given. Members are initialised before this body runs, so the stage
    // callback may already append to the list of layouts while the frame is being built.
    explicit FrameFixture(bool connected = false) : SurfaceFixture(connected) {
        teaching = new QWidget;
        auto* column = new QVBoxLayout(teaching);
        field = new QLineEdit;
        field->setObjectName("notes-field");
        column->addWidget(field);
        actions = new QWidget;
        auto* row = new QHBoxLayout(actions);
        primary = new A50PrimaryButton("Start");
        secondary = new QPushButton("Restart");
        row->addWidget(primary);
        row->addWidget(secondary);
        stage = new QWidget;
        frame = new LessonWorkspaceView(
            environment(), stage,
            [this](double height, bool compact) {
                layouts.push_back({height, compact});
            },
            teaching, actions, &dialog);
        // Only this key action raises the counter. Clicks on the primary button are not connected
        // to anything here, so the two routes cannot be confused.
        frame->setPrimaryKeyAction([this] { ++primaryRuns; });
        frame->setPauseKeyAction([this] { ++pauses; });
        auto* whole = new QVBoxLayout(&dialog);
        // Without margins the frame fills the dialog to its edges, so a window size in a test is
        // also the frame's size. The check that the action area ends on the window's last row
        // relies on this.
        whole->setContentsMargins(0, 0, 0, 0);
        whole->addWidget(frame);
        QObject::connect(secondary, &QPushButton::clicked, [this] { ++secondaryClicks; });
    }

    void show(int width, int height) {
        dialog.resize(width, height);
        dialog.show();
        dialog.activateWindow();
        QApplication::processEvents();
    }

    QDialog dialog;
    QWidget* teaching;
    QLineEdit* field;
    QWidget* actions;
    A50PrimaryButton* primary;
    QPushButton* secondary;
    QWidget* stage;
    LessonWorkspaceView* frame;
    // Stage heights and compact flags in the order the frame reported them. The last entry belongs
    // to the current size; earlier ones may come from layouts on the way there.
    std::vector<std::pair<double, bool>> layouts;
    int primaryRuns = 0;
    int pauses = 0;
    int secondaryClicks = 0;
};

// The four sizes cover each pairing of wide and compact. The first two lie on either side of both
// limits: 1100 wide is side by side and 1099 is stacked, 649 high is compact and 650 is not.
// Moving a limit by one point fails here.
TEST(LessonWorkspaceView, ArrangesTheStageBesideOrBelowTheTeachingColumn) {
    struct Case {
        int width, height;
        bool wide, compact;
        double stageHeight;
        int headerHeight;
    };
    for (const Case& c : {Case{1100, 649, true, true, 289, 58}, Case{1099, 650, false, false, 160, 70},
                          Case{760, 468, false, true, 133, 58}, Case{1280, 860, true, false, 500, 70}}) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        FrameFixture fixture;
        fixture.show(c.width, c.height);
        const WorkspaceLayout& layout = fixture.frame->arrangement();
        EXPECT_EQ(layout.wide, c.wide);
        EXPECT_EQ(layout.compact, c.compact);
        ASSERT_FALSE(fixture.layouts.empty());
        EXPECT_EQ(fixture.layouts.back(), std::make_pair(c.stageHeight, c.compact))
            << "the stage hears its height";

        const QRect stage = fixture.stage->geometry();
        const auto* teaching = fixture.frame->findChild<QWidget*>("workspace-teaching");
        const auto* actions = fixture.frame->findChild<QWidget*>("workspace-actions");
        ASSERT_TRUE(teaching && actions);
        const QRect column = teaching->geometry();
        if (c.wide) {
            EXPECT_EQ(column.width(), 300);
            // QRect::right() is the last pixel inside, left + width - 1, hence the extra 1: a
            // stage whose right() is 799 and a column starting at 820 are 20 apart.
            EXPECT_EQ(column.left() - stage.right() - 1, 20);
            EXPECT_EQ(stage.left(), 16);
            EXPECT_EQ(column.top(), stage.top());
        } else {
            EXPECT_EQ(column.height(), c.compact ? WorkspaceLayout::readableTeachingHeight : 176);
            EXPECT_EQ(stage.top(), column.bottom() + 1);
            EXPECT_EQ(stage.left(), 12);
        }
        EXPECT_GE(actions->height(), c.compact ? 96 : 84);
        EXPECT_EQ(actions->geometry().bottom(), c.height - 1);
        EXPECT_EQ(fixture.frame->findChild<QWidget*>("workspace-close")->parentWidget()->height(),
                  c.headerHeight);
    }
}

// Keys go to the focused widget, and the counters show who acted on them. The first Return brings
// the primary count to 1, and it has to stay there whichever control has the focus afterwards.
TEST(LessonWorkspaceView, AFocusedControlTakesReturnAndSpaceAndThePrimaryActionOnlyTheRest) {
    FrameFixture fixture;
    fixture.show(1280, 860);
    ASSERT_TRUE(fixture.frame->workspaceFocused()) << "the frame takes the keyboard when first shown";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(fixture.primaryRuns, 1);

    // A focused button is worked by its own keys: Space and Return click it, and the primary
    // action is left alone.
    fixture.secondary->setFocus();
    QTest::keyClick(fixture.secondary, Qt::Key_Space);
    EXPECT_EQ(fixture.secondaryClicks, 1);
    QTest::keyClick(fixture.secondary, Qt::Key_Return);
    EXPECT_EQ(fixture.secondaryClicks, 2);
    EXPECT_EQ(fixture.primaryRuns, 1);

    // Typing in a text field keeps its own keys.
    fixture.field->setFocus();
    // The space between the letters is the key that could be taken for the primary action; it has
    // to arrive in the field.
    QTest::keyClicks(fixture.field, "a b");
    EXPECT_EQ(fixture.field->text(), "a b");
    EXPECT_EQ(fixture.primaryRuns, 1);

    // Blocked (the caller's dialog is showing): Return and Space do nothing, Escape still pauses.
    fixture.frame->setShortcutsBlocked(true);
    fixture.frame->setFocus();
    QTest::keyClick(fixture.frame, Qt::Key_Return);
    EXPECT_EQ(fixture.primaryRuns, 1);
    fixture.secondary->setFocus();
    QTest::keyClick(fixture.secondary, Qt::Key_Escape);
    EXPECT_EQ(fixture.pauses, 1);
    EXPECT_TRUE(fixture.dialog.isVisible());
}

// A held key arrives as one plain press and then presses marked as repeats. Only the plain one may
// act, so three events to a target give one run or one click.
TEST(LessonWorkspaceView, AHeldReturnWorksThePrimaryActionOrAFocusedButtonOnce) {
    // Return on a focused button is the application's, as in the program's window.
    KeyboardNavigation::followReturnOnButtons();
    FrameFixture fixture;
    fixture.show(1280, 860);
    // A press, then the repeats of the key held down.
    const auto hold = [](QWidget* target) {
        for (const bool repeat : {false, true, true}) {
            // Built by hand because QTest::keyClick sends a press and a release with no repeat
            // flag. No release follows here, as the key is still down.
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
            QApplication::sendEvent(target, &press);
        }
    };
    ASSERT_TRUE(fixture.frame->hasFocus());
    hold(fixture.frame);
    EXPECT_EQ(fixture.primaryRuns, 1);
    fixture.secondary->setFocus();
    hold(fixture.secondary);
    EXPECT_EQ(fixture.secondaryClicks, 1);
}

// An open popover comes before the frame's own shortcuts: it takes Space and the first Escape, and
// neither counter moves. The primary count stays 0 to the end, so the last check also covers a
// Return typed in another window.
TEST(LessonWorkspaceView, EscapeClosesTheOptionsFirstAndIsConsumedEvenWithNothingToPause) {
    FrameFixture fixture;
    fixture.show(1280, 860);
    auto* options = fixture.frame->findChild<QPushButton*>("workspace-options");
    ASSERT_TRUE(options);
    QTest::mouseClick(options, Qt::LeftButton);
    ASSERT_TRUE(fixture.frame->showingOptions());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(fixture.primaryRuns, 0) << "Space belongs to the open popover";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(fixture.frame->showingOptions());
    EXPECT_EQ(fixture.pauses, 0) << "the first Escape only closes the popover";

    fixture.frame->setPauseKeyAction({});
    fixture.secondary->setFocus();
    QTest::keyClick(fixture.secondary, Qt::Key_Escape);
    EXPECT_TRUE(fixture.dialog.isVisible()) << "a consumed Escape does not close the window behind";

    // Outside the frame's focus, its keys are left alone.
    QLineEdit outside;
    // A separate window has to become active before its field can hold the focus, and the event
    // turn lets that happen before Return is sent.
    outside.show();
    outside.activateWindow();
    outside.setFocus();
    QApplication::processEvents();
    QTest::keyClick(&outside, Qt::Key_Return);
    EXPECT_EQ(fixture.primaryRuns, 0);
}

TEST(LessonWorkspaceView, TheConnectionButtonRescansAndNamesTheState) {
    FrameFixture fixture(false);
    fixture.show(1280, 860);
    auto* connection = fixture.frame->findChild<QPushButton*>("workspace-connection");
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->text(), "Reconnect A50");
    EXPECT_EQ(connection->toolTip(), "Check USB connection and look for the keyboard again");
    // The A50 is plugged in without the system saying so; the button looks again.
    fixture.backend.setSources({a50Source()});
    // No events are processed between the click and the checks, so the rescan, the connection and
    // the new texts have to be complete when the click returns.
    QTest::mouseClick(connection, Qt::LeftButton);
    EXPECT_TRUE(fixture.midi->isConnected());
    EXPECT_EQ(connection->text(), "A50 connected");
    EXPECT_EQ(connection->toolTip(), "") << "advice for a keyboard that is there";
}

TEST(LessonWorkspaceView, HeaderTextsAndTheActionAreasButtons) {
    FrameFixture fixture;
    fixture.frame->setTitle("Ode to Joy");
    fixture.frame->setPhase("Practice");
    fixture.show(1280, 860);
    auto* close = fixture.frame->findChild<QPushButton*>("workspace-close");
    auto* phase = fixture.frame->findChild<QLabel*>("workspace-phase");
    ASSERT_TRUE(close && phase);
    EXPECT_EQ(close->text(), "Lessons");
    EXPECT_EQ(phase->accessibleName(), "Current phase: Practice");
    fixture.frame->setCloseLabel("Back to piece");
    EXPECT_EQ(close->text(), "Back to piece");
    // A press counts on a title the learner has seen.
    close->repaint();
    int closes = 0;
    fixture.frame->setCloseAction([&] { ++closes; });
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_EQ(closes, 1);

    // Secondary buttons in the action area take the workspace's look, also ones added later;
    // the primary button keeps its own.
    EXPECT_EQ(fixture.secondary->style(), &A50WorkspaceSecondaryStyle::shared());
    EXPECT_NE(fixture.primary->style(), &A50WorkspaceSecondaryStyle::shared());
    // This button arrives after the frame was built, so styling done once at construction would
    // miss it. A widget added to a parent already on screen stays hidden until show(), and the
    // event turn lets the style be applied before it is read.
    auto* later = new QPushButton("Hear example", fixture.actions);
    fixture.actions->layout()->addWidget(later);
    later->show();
    QApplication::processEvents();
    EXPECT_EQ(later->style(), &A50WorkspaceSecondaryStyle::shared());
    EXPECT_GE(later->sizeHint().height(), 44);
    EXPECT_EQ(A50WorkspaceSecondaryStyle::textColour(true), A50Visual::accent());
    EXPECT_EQ(A50WorkspaceSecondaryStyle::textColour(false), A50Visual::secondaryInk());
    EXPECT_EQ(A50WorkspaceSecondaryStyle::fill(true), A50Visual::hairline());
    EXPECT_EQ(A50WorkspaceSecondaryStyle::fill(false), A50Visual::canvas());
}

// The store is read straight after a control is worked, with no confirming step between. The first
// two switches start off, so a click stores true; the label switch starts on, so the same click
// stores false.
TEST(PracticeDisplayOptions, EachControlStoresItsSettingAtOnceAndFollowsChangesMadeElsewhere) {
    SurfaceFixture fixture;
    PracticeDisplayOptions options(fixture.display);
    QSignalSpy advanced(&options, &PracticeDisplayOptions::advancedSettingsRequested);
    options.show();
    EXPECT_EQ(options.width(), 300);

    options.staticLaneSwitch()->click();
    options.octavesSwitch()->click();
    options.labelsSwitch()->click();
    EXPECT_EQ(fixture.settingsStore.boolean("staticPracticeNoteLane"), true);
    EXPECT_EQ(fixture.settingsStore.boolean("fallingLabelOctaves"), true);
    EXPECT_EQ(fixture.settingsStore.boolean("showFallingNoteLabels"), false);

    QComboBox* labels = options.labelModeMenu();
    ASSERT_EQ(labels->count(), 4);
    EXPECT_EQ(labels->itemText(0), "All");
    EXPECT_EQ(labels->itemText(1), "Exercise");
    EXPECT_EQ(labels->itemText(3), "Off");
    labels->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the signal is emitted by hand.
    emit labels->activated(1);
    EXPECT_EQ(fixture.settingsStore.text("keyboardLabelMode"), "exercise");

    // A drag stores its level when released; a key stores each step.
    QSlider* guide = options.guideSlider();
    // Sliders count in thousandths: 1000 is a gain of 1, 400 is stored as 0.4 and 250 as 0.25. The
    // store has no guide gain until the handle is let go, so the 1000 read here is a default and
    // not a stored value.
    EXPECT_EQ(guide->value(), 1000);
    guide->setSliderDown(true);
    guide->setSliderPosition(400);
    EXPECT_FALSE(fixture.settingsStore.has("previewGuideGain"));
    guide->setSliderDown(false);
    EXPECT_DOUBLE_EQ(*fixture.settingsStore.number("previewGuideGain"), 0.4);
    // Set with the handle not held down, as a key step would do, so no release is needed before
    // the level is stored.
    options.backingSlider()->setValue(250);
    EXPECT_DOUBLE_EQ(*fixture.settingsStore.number("accompanimentGain"), 0.25);

    // Another window switches monochrome on: the switch follows.
    fixture.display.setMonochrome(true);
    QApplication::processEvents();
    EXPECT_TRUE(options.monochromeSwitch()->isChecked());

    options.findChild<QPushButton*>("options-advanced-settings")->click();
    EXPECT_EQ(advanced.count(), 1);
}

// A settings folder that cannot be written: the switch shows the stored value again and the
// panel says why, in the popover the learner changed it in.
TEST(PracticeDisplayOptions, AChangeTheSettingsFileCannotKeepIsSaidInThePanel) {
    // Locals are destroyed in reverse, so the popover and the display settings go before the store
    // they depend on, and the folder goes last.
    testing::TemporaryFolder folder;
    FilePreferenceStore file(folder / "config" / "tonemoor.json");
    DisplaySettings display(file);
    QWidget anchor;
    anchor.show();
    Popover popover(anchor);
    auto* options = new PracticeDisplayOptions(display);
    popover.setContent(options);
    popover.open();
    QLabel* issue = options->storeIssue();
    ASSERT_NE(issue, nullptr);
    EXPECT_FALSE(issue->isVisible());

    {
        // Writes fail only while this object lives, so the click has to happen inside the block;
        // the later click, after the closing brace, is kept.
        const testing::FullFolder full(folder / "config");
        options->staticLaneSwitch()->click();
    }
    // Switch and store have to agree after the failure: the switch is off again, and the store
    // does not hold on to a value the file never received.
    EXPECT_FALSE(options->staticLaneSwitch()->isChecked());
    EXPECT_FALSE(file.has("staticPracticeNoteLane"));
    ASSERT_TRUE(issue->isVisible());
    EXPECT_TRUE(issue->text().startsWith("This setting could not be saved. The "))
        << issue->text().toStdString();
    // Whole, inside the panel: the popover grows to hold the wrapped lines.
    const auto whole = [&] {
        // heightForWidth() is the height the wrapped text needs at the label's present width; a
        // lower label would cut lines off. mapTo() moves the label's corner into the popover's
        // coordinates, so the two rectangles can be compared.
        return issue->height() >= issue->heightForWidth(issue->width()) &&
               QRect(QPoint(), popover.size())
                   .contains(QRect(issue->mapTo(&popover, QPoint()), issue->size()));
    };
    // Growing may take more than one turn of events, so the check waits. The wait asserts nothing
    // itself; the expectation after it decides.
    testing::runEventsUntil(whole);
    EXPECT_TRUE(whole());

    // The folder can be written again, so the same click is kept, and the successful save also
    // clears the earlier message.
    options->staticLaneSwitch()->click();
    QApplication::processEvents();
    EXPECT_TRUE(options->staticLaneSwitch()->isChecked());
    EXPECT_EQ(file.boolean("staticPracticeNoteLane"), true);
    EXPECT_FALSE(issue->isVisible());
}

TEST(LessonActionBar, TheHelperMovesAboveTheButtonsWhenTheRowDoesNotFit) {
    auto* utilities = new QWidget;
    auto* row = new QHBoxLayout(utilities);
    row->addWidget(new QPushButton("Hear example"));
    row->addWidget(new QPushButton("Restart"));
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* bar = new LessonActionBar(utilities);
    column->addWidget(bar);
    int runs = 0;
    bar->setTitle("Start attempt");
    bar->setAction([&] { ++runs; });
    EXPECT_EQ(bar->primaryButton()->objectName(), "workspace-primary");
    EXPECT_GE(bar->primaryButton()->minimumWidth(), 124);

    bar->setHelper(std::nullopt);
    window.resize(1000, 120);
    window.show();
    QApplication::processEvents();
    EXPECT_FALSE(bar->helperLabel()->isVisible());

    bar->setHelper(QStringLiteral("Play the phrase at your own pace; the clicks keep time."));
    window.resize(1200, 160);
    QApplication::processEvents();
    EXPECT_TRUE(bar->isRow());
    // The button may sit in an inner widget, so mapTo() brings its corner into the bar's
    // coordinates. In a row the helper has to end before that corner; when stacked, the same
    // comparison is made downwards.
    EXPECT_LT(bar->helperLabel()->geometry().right(), bar->primaryButton()->mapTo(bar, QPoint(0, 0)).x());

    window.resize(460, 200);
    QApplication::processEvents();
    EXPECT_FALSE(bar->isRow());
    EXPECT_LT(bar->helperLabel()->geometry().bottom(), bar->primaryButton()->mapTo(bar, QPoint(0, 0)).y());

    bar->setPrimaryEnabled(false);
    EXPECT_FALSE(bar->primaryButton()->isEnabled());
    bar->setPrimaryEnabled(true);
    QTest::mouseClick(bar->primaryButton(), Qt::LeftButton);
    EXPECT_EQ(runs, 1);
}

// The panel is not shown in this test, so the saving label is asked for isHidden(). isVisible()
// would be false for a child of an unshown window even if the child itself had not been hidden.
TEST(LessonResultPanel, ShowsThePassOrRetrySymbolAndReadsAsOneElement) {
    LessonResultPanel panel("Phrase finished", "8 of 8 target notes matched.", true, std::nullopt);
    EXPECT_EQ(panel.symbol(), "checkmark.circle");
    EXPECT_TRUE(panel.savingLabel()->isHidden());
    EXPECT_TRUE(panel.summaryLabel()->wordWrap());
    panel.setResult("Try the phrase again", "5 of 8 target notes matched.", false, QStringLiteral("Saving…"));
    EXPECT_EQ(panel.symbol(), "arrow.clockwise.circle");
    EXPECT_FALSE(panel.savingLabel()->isHidden());
    // The title has no full stop and gets one before the summary; the summary already ends with
    // one, so only a space follows it.
    EXPECT_EQ(panel.accessibleName(), "Try the phrase again. 5 of 8 target notes matched. Saving…");
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&panel);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->childCount(), 0) << "its parts are not read on their own";
}

} // namespace
} // namespace tonemoor
