// The root window offscreen: its layout at the sizes that matter, and what it presents.

#include "app/explorer/A50ExplorerView.h"
#include "app/imports/MIDIFilesSheet.h"
#include "app/platform/LocalSettingsStore.h"
#include "app/practice/coordinator/PracticeSessionController.h"
#include "app/practice/engine/OfflineOutput.h"
#include "app/practice/midi/MIDIService.h"
#include "app/practice/midi/SimulatedMidiBackend.h"
#include "app/programme/ProgrammeView.h"
#include "app/shell/MainWindow.h"
#include "app/shell/SidebarColumn.h"
#include "app/shell/root/RootSheets.h"
#include "app/shell/root/RootWindow.h"
#include "app/shell/root/tests/OneLessonPack.h"
#include "app/shell/testing/ScriptedRootPractice.h"
#include "app/ui/design/A50Surface.h"
#include "core/base/InMemoryPreferenceStore.h"
#include "core/base/ManualClock.h"
#include "core/base/tests/TemporaryFolder.h"
#include "core/libraries/tests/CuratedFixtures.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace tonemoor {
namespace {

using testing::ScriptedRootPractice;
using Strings = std::vector<std::string>;

// The window over the real MIDI service and coordinator, with what it reads of practice scripted.
class RootWindowTest : public ::testing::Test {
protected:
    // The root services are raw pointers to members of this fixture, so the fixture owns all they
    // point to. The coordinator is marked ready here, but the window's own view of readiness comes
    // from the scripted practice, which a test sets with practice.ready.
    RootWindowTest() {
        profile.supportRoot = folder.path();
        coordinator.markLibraryReady();
        services.midi = &midi;
        services.practice = &coordinator;
        services.rootPractice = &practice;
        services.profile = &profile;
        services.defaults = &defaults;
        services.clock = &clock;
    }

    // Builds the controller and the window on first use and returns the same window afterwards.
    // Until the first call, root and main are null, so a test that touches root directly has to
    // call show() or window() first. What a test sets on the practice before that call is already
    // in place when the controller is built.
    MainWindow& window() {
        if (!main) {
            root = std::make_unique<RootController>(services);
            main = std::make_unique<MainWindow>(*root);
        }
        return *main;
    }

    // Resize and show events are handled before this returns, so geometry read afterwards is that
    // of a finished layout pass. Calling it again resizes the same window, and shows it again if
    // it was closed.
    void show(QSize size) {
        window().resize(size);
        window().show();
        QApplication::processEvents();
    }

    // Setting a field of the scripted practice announces nothing by itself. A test sets all the
    // fields of one change first and then calls this, so the window reads them together and never
    // sees half of the change.
    void changePractice() {
        emit practice.changed();
        QApplication::processEvents();
    }

    RootWindow& rootWindow() { return *window().rootWindow(); }
    SidebarColumn& sidebar() { return *rootWindow().sidebar(); }

    // The order of these members matters. Initialisers further down use earlier members: midi
    // takes standard, backend and clock, and coordinator takes clock and the folder's path.
    // Destruction runs the other way, so the window goes first, then the controller, then the
    // services and what they point to, and the folder last.
    testing::TemporaryFolder folder;
    RuntimeProfile profile;
    InMemoryPreferenceStore defaults;
    ManualClock clock;
    InMemoryPreferenceStore standard;
    SimulatedMidiBackend backend;
    // The MIDI service keeps its settings in standard, a different store from the defaults handed
    // to the root services, so what one writes does not turn up in the other.
    MIDIService midi{LocalSettingsStore{&standard}, backend, clock};
    PracticeSessionController coordinator{clock, std::make_unique<OfflineOutput>(),
                                          folder.path() / "practice"};
    // The window reads its practice state from here and its calls are recorded here, while the
    // requests that the sheets show are held by the real coordinator. A test of those sheets has
    // to set up both.
    ScriptedRootPractice practice;
    RootServices services;
    std::unique_ptr<RootController> root;
    std::unique_ptr<MainWindow> main;
};

TEST_F(RootWindowTest, SidebarIsCompactBelowOneThousandPointsOfWindowWidth) {
    // 999 and 1000 sit on the two sides of the boundary: 999 gives the compact 166, 1000 the full
    // 220. Because the same window is resized from case to case, 760 after 1000 also shows that
    // the sidebar turns compact again after having been wide.
    for (const auto& [width, sidebarWidth, compact] :
         std::vector<std::tuple<int, int, bool>>{{999, 166, true}, {1000, 220, false}, {760, 166, true}}) {
        show(QSize(width, 700));
        EXPECT_EQ(sidebar().width(), sidebarWidth) << width;
        EXPECT_EQ(sidebar().isCompact(), compact) << width;
        EXPECT_EQ(sidebar().findChild<QLabel*>("sidebar-tagline")->isVisible(), !compact) << width;
        EXPECT_EQ(sidebar().findChild<QLabel*>("sidebar-title")->font().pixelSize(), compact ? 14 : 22);
    }
}

TEST_F(RootWindowTest, LayoutHoldsTogetherAtTheMinimumAndDefaultSizes) {
    for (const QSize size : {QSize(760, 468), QSize(1280, 860)}) {
        show(size);
        // Qt enlarges a window that is asked to go below its minimum size, so getting exactly 760
        // by 468 back shows that the contents allow it.
        EXPECT_EQ(window().size(), size);
        EXPECT_EQ(sidebar().height(), size.height()) << "the sidebar runs the window's height";
        // Every sidebar control has its full height, one below the other, inside the window.
        std::vector<QAbstractButton*> buttons;
        for (const Destination destination : Destinations::sidebarDestinations())
            buttons.push_back(sidebar().row(destination));
        buttons.push_back(sidebar().findChild<QAbstractButton*>("sidebar-content-library"));
        buttons.push_back(sidebar().findChild<QAbstractButton*>("sidebar-settings"));
        // bottom() of a QRect is y + height - 1: a button at 100 that is 40 high ends at 139, and
        // one placed right below it starts at 140. The y values are relative to each control's
        // parent, so the comparison means something only while these controls and the mountains
        // share one.
        int previousBottom = 0;
        for (QAbstractButton* button : buttons) {
            EXPECT_GE(button->y(), previousBottom) << button->objectName().toStdString();
            EXPECT_GE(button->height(), 40) << button->objectName().toStdString();
            previousBottom = button->geometry().bottom();
        }
        const auto* mountains = sidebar().findChild<QWidget*>("sidebar-mountains");
        EXPECT_GT(mountains->y(), previousBottom);
        // At least 20 points stay free under the mountains: in the window 468 high, their bottom
        // may be 448 at most.
        EXPECT_LE(mountains->geometry().bottom(), size.height() - 20);
        // The detail column takes the rest of the width.
        EXPECT_EQ(rootWindow().statusPage()->mapTo(&rootWindow(), QPoint(0, 0)).x(), sidebar().width());
    }
}

TEST_F(RootWindowTest, FocusTakesTheSidebarAwayAndGivesItBackAtTheCurrentWidth) {
    show(QSize(1200, 700));
    practice.ready = true;
    // This test puts no pack in the root's state, so the lesson's key alone has to take the
    // sidebar away.
    practice.focusedLesson = "a50.curriculum.beginning:welcome@1.0.0";
    changePractice();
    EXPECT_FALSE(sidebar().isVisible());
    // The width changes while the sidebar is hidden. At 1200 it was 220 wide, and 900 is below the
    // boundary of 1000, so it has to come back at 166. A sidebar that kept the width it had when
    // it was hidden would fail the last check.
    window().resize(900, 700);
    QApplication::processEvents();
    practice.focusedLesson.reset();
    changePractice();
    EXPECT_TRUE(sidebar().isVisible());
    EXPECT_EQ(sidebar().width(), 166);
}

TEST_F(RootWindowTest, OnlyFocusTheKeyboardGaveDrawsTheSidebarsFocusRing) {
    show(QSize(1280, 860));
    window().activateWindow();
    // A widget reports hasFocus() only while its window is the active one, so without an active
    // window the assertions below would stop the test before the ring is looked at.
    QApplication::setActiveWindow(&window());
    auto* home = static_cast<SidebarButton*>(sidebar().row(Destination::home));
    // Sends a key press to the window or a mouse press to the status page, away from the sidebar.
    // Neither is meant to put the focus on the Home row: the test does that itself with
    // setFocus(), so that the kind of the last input is what differs between the two halves.
    const auto press = [&](QEvent::Type type) {
        if (type == QEvent::KeyPress) {
            QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
            QApplication::sendEvent(&window(), &tab);
        } else {
            QMouseEvent click(QEvent::MouseButtonPress, QPointF(600, 400), QPointF(600, 400), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(rootWindow().statusPage(), &click);
        }
    };
    // Moving with Tab: the ring shows where the focus went.
    press(QEvent::KeyPress);
    home->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(home->hasFocus());
    EXPECT_TRUE(home->showsFocusRing());

    // A click hid the focused control and Qt handed the focus on: no ring beside the selection.
    home->clearFocus();
    press(QEvent::MouseButtonPress);
    // The reason is the same TabFocusReason as in the first half, since Qt also gives it when it
    // moves the focus on from a control that was hidden. The reason therefore cannot decide
    // whether the ring shows; the mouse press before it has to. The focus was cleared first
    // because setting it on a widget that already has it changes nothing.
    home->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(home->hasFocus());
    EXPECT_FALSE(home->showsFocusRing());
}

TEST_F(RootWindowTest, CtrlQQuitsAndCtrlWClosesTheWindow) {
    struct Case {
        const char* action;
        QKeySequence keys;
    };
    for (const Case& c :
         {Case{"quit-action", QKeySequence("Ctrl+Q")}, Case{"close-window-action", QKeySequence("Ctrl+W")}}) {
        SCOPED_TRACE(c.action);
        // The case before has closed the window, so it is shown again here. The fixture still owns
        // it: closing hides it without destroying it.
        show(QSize(1280, 860));
        ASSERT_TRUE(window().isVisible());
        auto* action = window().findChild<QAction*>(c.action);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->shortcut(), c.keys);
        // A shortcut works only through a widget that its action has been added to; being a child
        // of the window is not enough. The keys and the effect are checked apart, as trigger()
        // runs the action without a key press.
        EXPECT_TRUE(window().actions().contains(action));
        action->trigger();
        QApplication::processEvents();
        EXPECT_FALSE(window().isVisible());
    }
}

TEST_F(RootWindowTest, EveryDestinationsTitleAndCardsShareTheirEdges) {
    practice.ready = true;
    show(QSize(1280, 860));
    changePractice();
    // Puts a widget's rectangle in window coordinates, so that edges of widgets with different
    // parents, on different pages, can be compared.
    const auto inWindow = [&](const QWidget* widget) {
        return QRect(widget->mapTo(&window(), QPoint(0, 0)), widget->size());
    };
    const int titleX = inWindow(rootWindow().navigationTitle()).left();
    struct Case {
        Destination destination;
        const char* title;
        const char* card;
    };
    // Set from the first page's card, Home's. The later cards have to end at the same x, whatever
    // that is at this window size.
    std::optional<int> right;
    // The Learn pages are a reading column of at most 760 points, centred: their edges are their own.
    for (const Case& c : {Case{Destination::home, "page-title", "home-hero"},
                          Case{Destination::pieces, "page-title", "pieces-search"},
                          Case{Destination::keyboard, "page-title", "explorer-header"}}) {
        SCOPED_TRACE(Destinations::title(c.destination).data());
        root->setSelection(c.destination);
        QApplication::processEvents();
        QWidget* page = rootWindow().detailColumn()->page(c.destination);
        QWidget* title = nullptr;
        // A page may hold several widgets of one name, some of them hidden, so the name alone does
        // not settle which is meant. The last visible one is taken, and null is left if none is
        // visible.
        for (auto* candidate : page->findChildren<QWidget*>(c.title))
            if (candidate->isVisible())
                title = candidate;
        QWidget* card = nullptr;
        for (auto* candidate : page->findChildren<QWidget*>(c.card))
            if (candidate->isVisible())
                card = candidate;
        ASSERT_NE(title, nullptr);
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(inWindow(title).left(), titleX); // under the toolbar's title
        EXPECT_EQ(inWindow(card).left(), titleX);
        if (!right)
            right = inWindow(card).right();
        EXPECT_EQ(inWindow(card).right(), *right);
    }

    // The Learn column itself: centred, its contents 30 in from its edges.
    root->setSelection(Destination::learn);
    // The Learn frame fits its scroll area in a posted layout request.
    for (int turn = 0; turn < 3; ++turn)
        QApplication::processEvents();
    QWidget* learn = rootWindow().detailColumn()->page(Destination::learn);
    const auto visible = [learn](const char* name) -> QWidget* {
        for (auto* candidate : learn->findChildren<QWidget*>(name))
            if (candidate->isVisible())
                return candidate;
        return nullptr;
    };
    QWidget* title = visible("journey-title");
    auto* scroll = title ? title->parentWidget() : nullptr;
    // Climbs from the title to the scroll area around it. If there is none the loop ends with
    // null, which the assertion below catches before the viewport is read.
    while (scroll && !qobject_cast<QAbstractScrollArea*>(scroll))
        scroll = scroll->parentWidget();
    ASSERT_TRUE(title && scroll);
    const QRect viewport = inWindow(static_cast<QAbstractScrollArea*>(scroll)->viewport());
    // With a viewport 1060 wide the column is 760, the space beside it (1060 - 760) / 2 = 150, and
    // the title starts 180 from the viewport's left edge. With one 700 wide the column fills it,
    // and the title starts at 30.
    const int column = std::min(viewport.width(), 760);
    EXPECT_EQ(inWindow(title).left(), viewport.left() + (viewport.width() - column) / 2 + 30);
}

TEST_F(RootWindowTest, TheSheetsOpenAtLeastAtTheirSmallestSizes) {
    practice.ready = true;
    show(QSize(1280, 860));
    // The programme is an optional part of a pack. emplace() gives this one an empty programme, so
    // that there is something for the programme sheet to open on.
    root->state().installedPacks.resize(1);
    root->state().installedPacks[0].pack.programme.emplace();
    root->showContentLibrary();
    QApplication::processEvents();
    ASSERT_NE(window().sheets()->contentLibrary(), nullptr);
    const QSize library = window().sheets()->contentLibrary()->size();
    EXPECT_GE(library.width(), 600);
    EXPECT_GE(library.height(), 450);
    // Lowering the root's flag closes the sheet, and the accessor then has to return null. The
    // library is closed before the programme is asked for, so the two sheets are not open
    // together.
    root->setShowingContentLibrary(false);
    QApplication::processEvents();
    EXPECT_EQ(window().sheets()->contentLibrary(), nullptr);
    root->showProgramme();
    QApplication::processEvents();
    ASSERT_NE(window().sheets()->programme(), nullptr);
    const QSize programme = window().sheets()->programme()->size();
    EXPECT_GE(programme.width(), window().sheets()->programme()->minimumWidth());
    EXPECT_GE(programme.height(), window().sheets()->programme()->minimumHeight());
    root->setShowingProgramme(false);
}

TEST_F(RootWindowTest, DetailAreaShowsTheLibraryStatusUntilReady) {
    show(QSize(1280, 860));
    auto* status = rootWindow().statusPage();
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(status->findChild<QLabel*>("library-checking")->isVisible());
    EXPECT_EQ(window().rootWindow()->navigationTitle()->text(), "");

    // The practice is still not ready, but now has a problem: the recovery message and its retry
    // button take the place of the checking label on the same status page.
    practice.problem = "The restore journal is damaged.";
    changePractice();
    EXPECT_FALSE(status->findChild<QLabel*>("library-checking")->isVisible());
    EXPECT_EQ(status->findChild<QLabel*>("library-recovery-title")->text(),
              "Learning library needs recovery");
    EXPECT_EQ(status->findChild<QLabel*>("library-recovery-problem")->text(),
              "The restore journal is damaged.");
    EXPECT_TRUE(status->findChild<QPushButton*>("library-retry-recovery")->isVisible());
    EXPECT_TRUE(sidebar().isVisible()) << "the sidebar stays usable";

    // Readiness and the cleared problem are announced with one signal, so the page goes straight
    // from recovery to Home.
    practice.ready = true;
    practice.problem.reset();
    changePractice();
    EXPECT_FALSE(status->isVisible());
    EXPECT_TRUE(rootWindow().detailColumn()->page(Destination::home)->isVisible());
    EXPECT_EQ(rootWindow().navigationTitle()->text(), "Home");

    // Ctrl+2 is the Learn row's; clicking a row chooses its destination.
    EXPECT_EQ(sidebar().row(Destination::learn)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_2));
    sidebar().row(Destination::learn)->click();
    QApplication::processEvents();
    EXPECT_EQ(rootWindow().navigationTitle()->text(), "Learn");
    EXPECT_TRUE(rootWindow().detailColumn()->page(Destination::learn)->isVisible());
    EXPECT_FALSE(rootWindow().detailColumn()->page(Destination::home)->isVisible());
    EXPECT_TRUE(sidebar().row(Destination::learn)->isSelected());
    EXPECT_FALSE(sidebar().row(Destination::home)->isSelected());

    // The practice stays ready during an operation, so the progress layer appears over the detail
    // column instead of the status page coming back. The operation's text is also the layer's
    // accessible name, which lets a screen reader say what is going on.
    practice.operation = "Restoring learning library…";
    changePractice();
    EXPECT_TRUE(rootWindow().detailColumn()->progressLayer()->isVisible());
    EXPECT_EQ(rootWindow().detailColumn()->progressLayer()->accessibleName(), "Restoring learning library…");
}

TEST_F(RootWindowTest, AFocusedLessonHidesThePageItCoversFromAssistiveTechnology) {
    practice.ready = true;
    show(QSize(1280, 860));
    root->state().installedPacks = {testing::oneLessonPack()};
    // Both halves are needed: a page can stay a visible widget behind the lesson and still be
    // marked invisible in its accessible state. Either way of hiding it counts as out of reach.
    // The interface is asked for only when the widget is visible.
    const auto reachable = [](QWidget* page) {
        return page->isVisible() && !QAccessible::queryAccessibleInterface(page)->state().invisible;
    };
    QWidget* layer = window().findChild<QWidget*>("lesson-layer");
    ASSERT_NE(layer, nullptr);

    for (const Destination destination : {Destination::learn, Destination::pieces, Destination::keyboard}) {
        root->setSelection(destination);
        changePractice();
        QWidget* page = rootWindow().detailColumn()->page(destination);
        ASSERT_TRUE(reachable(page)) << Destinations::title(destination);

        practice.focusedLesson = testing::oneLessonKey;
        changePractice();
        ASSERT_TRUE(layer->isVisible());
        EXPECT_FALSE(reachable(page)) << Destinations::title(destination) << " behind the lesson";

        // Every round ends without a lesson, so the next destination starts from a page that can
        // be reached, and the assertion at its start is not met by a leftover layer.
        practice.focusedLesson.reset();
        changePractice();
        EXPECT_FALSE(layer->isVisible());
        EXPECT_TRUE(reachable(page)) << Destinations::title(destination) << " once the lesson has gone";
    }
}

TEST_F(RootWindowTest, SheetsOpenWithTheirFlagsAndEveryWayOfClosingReachesTheRoot) {
    practice.ready = true;
    show(QSize(1280, 860));
    RootSheets& sheets = *window().sheets();

    root->showContentLibrary();
    QApplication::processEvents();
    ASSERT_NE(sheets.contentLibrary(), nullptr);
    EXPECT_TRUE(sheets.contentLibrary()->isVisible());
    // reject() is what a QDialog runs for Escape, so this close starts in the sheet and not in the
    // root. The root's flag has to follow it.
    sheets.contentLibrary()->reject(); // the close gesture
    QApplication::processEvents();
    EXPECT_FALSE(root->state().showingContentLibrary);

    // The sheets show the coordinator's requests: a flag without one presents nothing.
    practice.curatedRequest = true;
    practice.suppliedMIDIRequest = true;
    changePractice();
    EXPECT_EQ(sheets.curatedPractice(), nullptr);
    EXPECT_EQ(sheets.suppliedMIDI(), nullptr);

    // The coordinator makes a real request only for a piece it can find, so a catalogue with one
    // piece is written to disk first. practiseCuratedPiece returns a problem if there is one, and
    // nullopt means that the request was made.
    CuratedMusicLibrary catalogue;
    catalogue.pieces = {testing::curatedPiece("ode_to_joy")};
    testing::writeCatalogue(folder.path() / "Library", catalogue);
    ASSERT_EQ(coordinator.practiseCuratedPiece(catalogue.pieces.front(), folder.path() / "Library"),
              std::nullopt);
    // The supplied MIDI flag is lowered before the signal, so the curated request is the one left
    // to present.
    practice.suppliedMIDIRequest = false;
    changePractice();
    ASSERT_NE(sheets.curatedPractice(), nullptr);
    sheets.curatedPractice()->reject();
    EXPECT_EQ(practice.calls, Strings{"closeCuratedPractice"}) << "closing ends the curated practice";
    // The scripted practice only writes the call down. The test therefore ends the practice on the
    // coordinator itself and lowers the flag, so that nothing of it is left for the next part.
    coordinator.closeCuratedPractice();
    practice.curatedRequest = false;
    changePractice();

    // A request the coordinator ends itself closes its sheet without a second close.
    practice.calls.clear();
    coordinator.setSuppliedMIDIRequest(
        SuppliedMIDIRequest{Uuid::generate(), "missing", "a50.route:apply@1.0.0", {}});
    practice.suppliedMIDIRequest = true;
    changePractice();
    ASSERT_NE(sheets.suppliedMIDI(), nullptr);
    // This time the practice drops the request and the learner closes nothing. The sheet has to go
    // without calling back, so the list of calls, cleared above, must still be empty.
    practice.suppliedMIDIRequest = false;
    changePractice();
    EXPECT_EQ(sheets.suppliedMIDI(), nullptr);
    EXPECT_EQ(practice.calls, Strings{});

    // The sidebar's Settings opens the settings window, once however often it is asked.
    sidebar().findChild<QAbstractButton*>("sidebar-settings")->click();
    QWidget* settings = window().settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisible());
    sidebar().findChild<QAbstractButton*>("sidebar-settings")->click();
    EXPECT_EQ(window().settingsWindow(), settings);
    // So does the desktop's key for preferences.
    settings->hide();
    auto* action = window().findChild<QAction*>("settings-action");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    action->trigger();
    EXPECT_TRUE(settings->isVisible());
}

TEST_F(RootWindowTest, SwitchPromptShowsItsChoicesAndEndsWithThePendingLessonCleared) {
    practice.ready = true;
    show(QSize(1280, 860));
    RootSheets& sheets = *window().sheets();
    // The order of a message box's buttons depends on the platform's style, so the titles are
    // sorted before they are compared. The expected lists are in alphabetical order for the same
    // reason.
    const auto buttonTitles = [](QMessageBox& box) {
        QStringList titles;
        for (auto* button : box.buttons())
            titles << button->text();
        titles.sort();
        return titles;
    };

    practice.pendingLesson = "a50.curriculum.pulse:pulse_two@1.0.0";
    practice.canLeave = false;
    changePractice();
    ASSERT_NE(sheets.lessonSwitchPrompt(), nullptr);
    EXPECT_EQ(sheets.lessonSwitchPrompt()->informativeText(),
              "Save the current result before ending this lesson. Return to it to retry the save.");
    EXPECT_EQ(buttonTitles(*sheets.lessonSwitchPrompt()),
              (QStringList{"Cancel", "Return to current lesson"}));
    // Planted so that Cancel has something to clear. Without it the field could be empty from the
    // start, and the check below would pass even if Cancel left it alone.
    root->state().requestedLessonID = "a50.curriculum.pulse:pulse_two@1.0.0";
    for (auto* button : sheets.lessonSwitchPrompt()->buttons())
        if (button->text() == "Cancel")
            button->click();
    QApplication::processEvents();
    EXPECT_EQ(root->state().requestedLessonID, std::nullopt);
    EXPECT_EQ(practice.pendingLesson, std::nullopt);
    EXPECT_EQ(sheets.lessonSwitchPrompt(), nullptr);

    // An open prompt follows the practice: the same prompt, now offering to end the lesson.
    practice.pendingLesson = "a50.curriculum.pulse:pulse_three@1.0.0";
    practice.canLeave = false;
    changePractice();
    QMessageBox* open = sheets.lessonSwitchPrompt();
    ASSERT_NE(open, nullptr);
    practice.canLeave = true;
    changePractice();
    // The pointer is compared, not just the text: a prompt closed and built anew would take the
    // keyboard focus away from the learner while he is reading it.
    ASSERT_EQ(sheets.lessonSwitchPrompt(), open);
    EXPECT_TRUE(open->informativeText().startsWith("Your current step stays available"));
    EXPECT_EQ(buttonTitles(*sheets.lessonSwitchPrompt()),
              (QStringList{"Cancel", "End current and open selected", "Return to current lesson"}));
    for (auto* button : sheets.lessonSwitchPrompt()->buttons())
        if (button->text() == "End current and open selected")
            button->click();
    QApplication::processEvents();
    // Ending the current lesson hands the pending lesson over: its key becomes the root's
    // requested lesson, and the practice's pending one is cleared. Cancel, above, leaves both
    // empty.
    EXPECT_EQ(root->state().requestedLessonID, "a50.curriculum.pulse:pulse_three@1.0.0");
    EXPECT_EQ(practice.pendingLesson, std::nullopt);
}

TEST_F(RootWindowTest, EveryControlHasAnObjectNameAndAnAccessibleName) {
    practice.ready = true;
    show(QSize(1280, 860));
    root->state().installedPacks.resize(1);
    root->state().installedPacks[0].pack.programme.emplace();
    root->showContentLibrary();
    practice.pendingLesson = "a50.curriculum.pulse:pulse_two@1.0.0";
    changePractice();
    EXPECT_TRUE(rootWindow().programmeButton()->isVisible());

    // The two sheets are top-level windows with names of their own to check, so they are listed
    // beside the main window. Both have to be open by now; the assertion in the loop stops the
    // test if one is missing.
    std::vector<QWidget*> tops{&window(), window().sheets()->contentLibrary(),
                               window().sheets()->lessonSwitchPrompt()};
    int controls = 0;
    for (QWidget* top : tops) {
        ASSERT_NE(top, nullptr);
        EXPECT_FALSE(top->objectName().isEmpty());
        EXPECT_FALSE(top->accessibleName().isEmpty()) << top->objectName().toStdString();
        for (auto* control : top->findChildren<QAbstractButton*>()) {
            ++controls;
            EXPECT_FALSE(control->objectName().isEmpty()) << control->text().toStdString();
            EXPECT_FALSE(control->accessibleName().isEmpty()) << control->objectName().toStdString();
        }
    }
    // Guards against a search that finds nothing: the loops above would pass with no buttons at
    // all.
    EXPECT_GE(controls, 12);
}

TEST_F(RootWindowTest, TheFluencyButtonOpensTheProgrammeSheetAndItsLessonLinkClosesIt) {
    practice.ready = true;
    show(QSize(1280, 860));
    root->state().installedPacks.resize(1);
    // A reference into the vector of installed packs, good only until that vector is resized or
    // replaced.
    ContentPack& pack = root->state().installedPacks[0].pack;
    pack.manifest.id = "a50.route";
    pack.programme.emplace();
    A50FunctionCoverage function;
    function.id = "midi_channel";
    function.title = "Transmit channel";
    // The first part is the id given to the pack above, so the function's guided link points into
    // a pack that is installed.
    function.application = {"a50.route", "connections", "apply", LearningEvidenceKind::hardwareConfirmed};
    pack.programme->functions.push_back(function);
    // The state was edited in place, which tells no one. publish() announces it, so that the
    // programme button is up to date before it is clicked.
    root->state().publish();
    QApplication::processEvents();

    rootWindow().programmeButton()->click();
    QApplication::processEvents();
    auto* sheet = qobject_cast<ProgrammeView*>(window().sheets()->programme());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->model().hasProgramme());
    // The header's "Preset reference" opens the reference over the sheet.
    ASSERT_TRUE(sheet->presetReferenceButton()->isVisible());
    sheet->presetReferenceButton()->click();
    QApplication::processEvents();
    ASSERT_NE(window().sheets()->presetReference(), nullptr);
    EXPECT_TRUE(window().sheets()->presetReference()->isVisible());
    window().sheets()->presetReference()->reject();
    QApplication::processEvents();
    // The function was given no domain above, so the list is set to all domains for it to appear.
    // deliverPendingChange() then applies the model's change at once, and the row's button exists
    // when it is looked up by a name that ends in the function's id.
    sheet->model().setDomain("All domains");
    sheet->model().deliverPendingChange();
    auto* guided = sheet->findChild<QPushButton*>("function-guided-midi_channel");
    ASSERT_NE(guided, nullptr);
    guided->click();
    QApplication::processEvents();
    EXPECT_FALSE(root->state().showingProgramme);
    EXPECT_EQ(window().sheets()->programme(), nullptr);
}

TEST_F(RootWindowTest, ThePiecesPageLeadsToTheLearnersOwnMIDIFilesAndClosingThemEndsTheirSheet) {
    practice.ready = true;
    show(QSize(1280, 860));

    sidebar().findChild<QAbstractButton*>("sidebar-pieces")->click();
    QApplication::processEvents();
    auto* open = rootWindow().findChild<QPushButton*>("open-midi-files");
    ASSERT_NE(open, nullptr);
    ASSERT_TRUE(open->isVisible()) << "the Pieces page shows the way to the learner's files";
    open->click();
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QApplication::processEvents();
    auto* sheet = qobject_cast<MIDIFilesSheet*>(window().sheets()->midiFiles());
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->screen()->model().inputs().showsLibrary);
    EXPECT_EQ(sheet->screen()->model().issue(), std::nullopt) << "the empty library lists without a fault";
    auto* import = sheet->findChild<QAbstractButton*>("import-file");
    ASSERT_NE(import, nullptr);
    EXPECT_TRUE(import->isVisible());

    sheet->findChild<QAbstractButton*>("midi-files-done")->click();
    QApplication::processEvents();
    // Qt holds back deletions asked for with deleteLater() when processEvents() is called outside
    // an event loop, so they are sent here by name. The accessor has to return null after that,
    // and the next click has to open the sheet anew.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(root->state().showingMIDIFiles);
    EXPECT_EQ(window().sheets()->midiFiles(), nullptr);

    // Asked again, it opens again.
    open->click();
    QApplication::processEvents();
    ASSERT_NE(window().sheets()->midiFiles(), nullptr);
}

} // namespace
} // namespace tonemoor

namespace tonemoor {
namespace {

// The A50 destination is the explorer, lined up with the other pages, and the root's preset-reference action
// presents the reference over the window.
TEST_F(RootWindowTest, TheA50DestinationIsTheExplorerAndThePresetReferenceOpensOnRequest) {
    practice.ready = true;
    show(QSize(1280, 860));
    changePractice();
    root->setSelection(Destination::keyboard);
    QApplication::processEvents();
    // The cast gives null for a page of another class, so this checks what kind of page the
    // destination has as well as that there is one.
    auto* page = qobject_cast<A50ExplorerView*>(rootWindow().detailColumn()->page(Destination::keyboard));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    const auto left = [&](const QWidget* widget) { return widget->mapTo(&window(), QPoint(0, 0)).x(); };
    QWidget* title = page->findChild<QWidget*>("page-title");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(left(title), left(rootWindow().navigationTitle()));

    root->showPresetReference();
    QApplication::processEvents();
    ASSERT_NE(window().sheets()->presetReference(), nullptr);
    EXPECT_TRUE(window().sheets()->presetReference()->isVisible());
    window().sheets()->presetReference()->reject();
}

} // namespace
} // namespace tonemoor
