/*
 * Drives the library sheet and the backup panel as widgets and checks both what they show and what
 * reaches the host. A test writes the host or its root state, announces the change, then calls
 * deliver() to carry it through the model to the widgets. Clicks and menu choices travel the other
 * way and end in the host's records, the root state or the fake panels. The last test sends
 * desktop key strokes instead, because there the timing between two strokes is what matters.
 */
#include "LibraryTestHost.h"

#include "app/library/BackupRecoveryPanel.h"
#include "app/library/ContentLibrarySheet.h"
#include "app/library/LibraryOperations.h"
#include "app/library/LibraryViewModels.h"
#include "app/testing/CourseFixtures.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/EventLoop.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/testing/Presses.h"
#include "app/ui/KeyboardNavigation.h"
#include "app/ui/toolkit/Disclosure.h"
#include "app/ui/toolkit/FakeFilePanels.h"
#include "app/ui/toolkit/FileManager.h"
#include "app/ui/toolkit/Placeholder.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleHints>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using library_fixture::TestHost;

// Every button of the widget names itself to tests and to assistive technology.
void expectNamedButtons(const QWidget& widget) {
    // The search is recursive and takes in hidden buttons, so a card that is not showing at the
    // moment is checked as well.
    for (const QAbstractButton* button : widget.findChildren<QAbstractButton*>()) {
        EXPECT_FALSE(button->objectName().isEmpty()) << button->text().toStdString();
        EXPECT_FALSE(button->accessibleName().isEmpty()) << button->objectName().toStdString();
    }
}

// The text has to match a label whole; text on buttons is not looked at. Visibility is asked
// relative to the widget, so this also works on a sheet that was never put on screen.
bool showsText(const QWidget& widget, const std::string& text) {
    for (const QLabel* label : widget.findChildren<QLabel*>())
        if (label->isVisibleTo(&widget) && label->text().toStdString() == text)
            return true;
    return false;
}

class LibraryViewTest : public ::testing::Test {
protected:
    // What the root state published reaches the model, and the model's change its widgets, now
    // rather than on the next turns of the event loop.
    void deliver(ViewModel& model) {
        // The root state goes first, since its change is what the model waits for.
        host.rootState.deliverPendingChange();
        model.deliverPendingChange();
    }

    TestHost host;
    FakeFilePanels panels;
    RecordingFileManager files;
    // Built from the three members above, so it has to stay declared after them; it is then also
    // destroyed before them.
    LibraryOperations operations{host, panels, files};
};

TEST_F(LibraryViewTest, SheetListsPacksUpdatesInPlaceAndTakesSections) {
    host.rootState.installedPacks = {
        course_fixture::pack("course", {}, {course_fixture::world("w", "Warm-up", {})}, {}, "1.1.0")};
    // Two known versions give the menu two actions. Action 0 is 1.0.0, the one not in use, so
    // triggering it asks for a real change.
    host.rootState.packVersions = {{"course", {"1.0.0", "1.1.0"}}};
    ContentLibrarySheet sheet(operations, panels, nullptr);
    EXPECT_GE(sheet.width(), 600);
    EXPECT_GE(sheet.height(), 450);
    EXPECT_TRUE(showsText(sheet, "Warm-up"));
    expectNamedButtons(sheet);

    QToolButton* menu = sheet.versionMenu("course");
    // ASSERT ends the test on a null pointer, where EXPECT would go on and dereference it.
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->text(), "Version 1.1.0");
    ASSERT_EQ(menu->menu()->actions().size(), 2);
    // Choosing a version asks the library to activate it; while a restore holds the gate the
    // choice is refused in words and nothing else happens.
    host.operation = "Restoring learning library…";
    menu->menu()->actions()[0]->trigger();
    EXPECT_TRUE(host.activations.empty());
    EXPECT_EQ(host.rootState.libraryIssue,
              "Finish the current result save or library task, then choose the version again.");
    host.rootState.libraryIssue.reset();
    host.operation.reset();
    menu->menu()->actions()[0]->trigger();
    EXPECT_EQ(host.activations, (std::vector<std::pair<std::string, std::string>>{{"course", "1.0.0"}}));
    // The activation was recorded at once, but the operation goes on as a task. Waiting for it
    // here keeps it from changing state in the middle of the later steps.
    testing::runEventsUntil([&] { return operations.runningTasks() == 0; });

    // A change of the issue alone keeps the pack rows (and an open menu) as they are.
    host.rootState.libraryIssue = "A restore needs recovery before content can open. Retained files: /x.";
    host.rootState.publish();
    deliver(sheet.model());
    // Comparing pointers rather than text is what tells a kept row from one rebuilt with the same
    // content.
    EXPECT_EQ(sheet.versionMenu("course"), menu);
    auto* retry = sheet.findChild<QAbstractButton*>("content-library-retry-recovery");
    ASSERT_NE(retry, nullptr);
    EXPECT_TRUE(retry->isVisibleTo(&sheet));
    retry->click();
    EXPECT_EQ(host.recoveryRetries, 1);

    auto* section = new QLabel("Engineering checks");
    // The label is made without a parent. Once addSection() has placed it inside the sheet, Qt
    // deletes it together with the sheet.
    sheet.addSection(section);
    EXPECT_TRUE(section->isVisibleTo(&sheet));
    EXPECT_TRUE(sheet.isAncestorOf(section));

    sheet.findChild<QAbstractButton*>("content-library-backup")->click();
    EXPECT_EQ(host.backupToolsOpened, 1);
    sheet.findChild<QAbstractButton*>("content-library-done")->click();
    EXPECT_EQ(host.sheetCloses, 1);
    sheet.findChild<QAbstractButton*>("content-library-install")->click();
    // The request stays unanswered: the test ends once the sheet has asked for a folder, and no
    // pack is read.
    ASSERT_NE(panels.waiting(), nullptr);
    EXPECT_EQ(panels.waiting()->kind, FakeFilePanels::Kind::folder);
}

// With neither an error nor an example the group is loading; after that each of the two is set in
// turn. One sheet serves for the whole walk, since only then can the test see that the open group
// and the built checks survive a refresh.
TEST_F(LibraryViewTest, TheEngineeringSectionShowsItsThreeStatesAndKeepsItsChecksThroughRefreshes) {
    host.tools = true;
    ContentLibrarySheet sheet(operations, panels, nullptr);
    int made = 0;
    // The count of calls tells a kept block from one built anew. The title comes from
    // worlds.front(), so an example given to this maker needs at least one world.
    sheet.setEngineeringWorlds([&made](const ContentPack& example, QWidget* parent) -> QWidget* {
        ++made;
        return new QLabel(QString::fromStdString(example.worlds.front().title), parent);
    });
    auto* toggle = sheet.findChild<QAbstractButton*>("content-library-engineering-toggle");
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->text(), "Show engineering examples");
    EXPECT_TRUE(toggle->isVisibleTo(&sheet));
    EXPECT_FALSE(toggle->isChecked());
    Disclosure* group = sheet.engineeringPreview();
    EXPECT_FALSE(group->isVisibleTo(&sheet));

    toggle->click();
    // The host learns of the click at once; the sheet follows when the host's changed() has passed
    // through the model.
    EXPECT_TRUE(host.showEngineering);
    deliver(sheet.model());
    ASSERT_TRUE(group->isVisibleTo(&sheet));
    EXPECT_EQ(group->title(), "Engineering diagnostic preview");
    EXPECT_FALSE(group->isExpanded());
    // The group stays open from here on, so that the later changes of content can be seen to leave
    // it open.
    group->setExpanded(true);
    EXPECT_TRUE(showsText(sheet, "Loading example…"));
    expectNamedButtons(sheet);

    host.rootState.previewError = "The pack could not be read: manifest is missing \"id\".";
    host.rootState.publish();
    deliver(sheet.model());
    auto* unavailable = sheet.findChild<Placeholder*>("content-library-engineering-unavailable");
    ASSERT_NE(unavailable, nullptr);
    EXPECT_EQ(unavailable->title(), "Content preview unavailable");
    // The reader's error is shown word for word, quotation marks included.
    EXPECT_EQ(unavailable->description().toStdString(), *host.rootState.previewError);
    EXPECT_FALSE(showsText(sheet, "Loading example…"));

    ContentPack example =
        course_fixture::pack("a50.acceptance", {}, {course_fixture::world("w", "Checks", {})}, {}).pack;
    example.manifest.kind = ContentPackKind::engineering;
    // The error is cleared and the example set before a single publish(), so the sheet passes
    // straight from one state to the next.
    host.rootState.previewError.reset();
    host.rootState.acceptancePreview = example;
    host.rootState.publish();
    deliver(sheet.model());
    EXPECT_EQ(made, 1);
    EXPECT_TRUE(showsText(sheet, "Checks"));
    EXPECT_TRUE(group->isExpanded()) << "the learner's choice outlives a change of content";
    // Any other change leaves the blocks, and the checks running in them, as they are.
    host.rootState.libraryIssue = "Something else happened.";
    host.rootState.publish();
    deliver(sheet.model());
    EXPECT_EQ(made, 1);

    // A pack of the example's ID already installed: the group holds nothing.
    host.rootState.installedPacks = {course_fixture::pack("a50.acceptance", {}, {}, {}, "0.9.0")};
    host.rootState.publish();
    deliver(sheet.model());
    EXPECT_FALSE(showsText(sheet, "Checks"));

    toggle->click();
    deliver(sheet.model());
    EXPECT_FALSE(host.showEngineering);
    EXPECT_FALSE(group->isVisibleTo(&sheet));
}

// The preference is on and an example is ready, so the missing tools are the one thing left that
// can hide the section.
TEST_F(LibraryViewTest, WithoutTheEngineeringToolsTheSectionNeverShows) {
    host.showEngineering = true; // as a complete restore may leave it
    host.rootState.acceptancePreview =
        course_fixture::pack("a50.acceptance", {}, {course_fixture::world("w", "Checks", {})}, {}).pack;
    ContentLibrarySheet sheet(operations, panels, nullptr);
    sheet.setEngineeringWorlds(
        [](const ContentPack&, QWidget* parent) -> QWidget* { return new QLabel("Checks", parent); });
    // The toggle is still created and can be found by name; what follows engineeringTools() is
    // whether it shows.
    EXPECT_FALSE(
        sheet.findChild<QAbstractButton*>("content-library-engineering-toggle")->isVisibleTo(&sheet));
    EXPECT_FALSE(sheet.engineeringPreview()->isVisibleTo(&sheet));
    EXPECT_FALSE(showsText(sheet, "Show engineering examples"));
}

TEST_F(LibraryViewTest, PreviewCardDisablesInstallWhileThePackCannotJoin) {
    ContentPack pending = course_fixture::pack("songs", {}, {}, {}).pack;
    // Nothing is installed in this host, so the dependency on missing.pack cannot be met.
    pending.manifest.dependencies = std::vector<PackDependency>{{"missing.pack", "1.0.0"}};
    host.rootState.pendingPack = pending;
    host.rootState.pendingPackURL = "/somewhere";
    ContentLibrarySheet sheet(operations, panels, nullptr);
    auto* install = sheet.findChild<QAbstractButton*>("content-library-install-validated");
    ASSERT_NE(install, nullptr);
    EXPECT_TRUE(install->isVisibleTo(&sheet));
    EXPECT_FALSE(install->isEnabled());
    EXPECT_TRUE(showsText(sheet, "Validated pack preview"));

    // While an install runs the button holds, whatever the pack.
    ContentLibrarySheetModel busy(host, [] { return true; });
    host.rootState.pendingPack->manifest.dependencies.reset();
    host.rootState.publish();
    // Both models are refreshed by hand, so their values can be compared without waiting for the
    // event loop.
    busy.refresh();
    sheet.model().refresh();
    ASSERT_TRUE(busy.value().preview);
    EXPECT_FALSE(busy.value().preview->installEnabled);
    EXPECT_TRUE(sheet.model().value().preview->installEnabled);

    sheet.findChild<QAbstractButton*>("content-library-cancel-pending")->click();
    deliver(sheet.model());
    EXPECT_FALSE(host.rootState.pendingPack);
    // The button found earlier is hidden with its card, not deleted, so the pointer is still good
    // here.
    EXPECT_FALSE(install->isVisibleTo(&sheet));
}

// A press that a running backup or restore refuses says so where the learner looks, also when
// the sheet is scrolled down to the preview card.
TEST_F(LibraryViewTest, InstallPressedDuringARestoreIsRefusedInView) {
    // Six rows make the content taller than a sheet of 450, which gives the test something to
    // scroll. They are named pack0 to pack5, so pack5 is the last one added.
    for (int n = 0; n < 6; ++n)
        host.rootState.installedPacks.push_back(
            course_fixture::pack("pack" + std::to_string(n), {},
                                 {course_fixture::world("w", "World " + std::to_string(n), {})}, {}));
    // The version menu of pack0 is triggered further down and needs at least one action; this list
    // supplies it.
    host.rootState.packVersions = {{"pack0", {"1.0.0"}}};
    host.rootState.pendingPack = course_fixture::pack("songs", {}, {}, {}).pack;
    host.rootState.pendingPackURL = "/somewhere";
    ContentLibrarySheet sheet(operations, panels, nullptr);
    sheet.resize(600, 450);
    sheet.setVisible(true);
    testing::runEventsUntil([&] { return sheet.isVisible(); });
    auto* scroll = sheet.findChild<QScrollArea*>("content-library-scroll");
    auto* issue = sheet.findChild<QLabel*>("content-library-issue");
    auto* install = sheet.findChild<QAbstractButton*>("content-library-install-validated");
    ASSERT_TRUE(scroll && issue && install);
    // In view means that the whole widget lies inside the viewport, in the viewport's own
    // coordinates. A label 20 high that maps to y = -10 is half on screen and still counts as out
    // of view. isVisible() alone would accept a label that has been scrolled away.
    const auto inView = [&](const QWidget* widget) {
        const QRect shown(widget->mapTo(scroll->viewport(), QPoint()), widget->size());
        return widget->isVisible() && scroll->viewport()->rect().contains(shown);
    };
    // The scroll range stays at zero until the sheet has been laid out, and scrolling before that
    // would move nothing.
    testing::runEventsUntil([&] { return scroll->verticalScrollBar()->maximum() > 0; });
    scroll->ensureWidgetVisible(sheet.versionMenu("pack5"));
    // The issue has to start out of view, hidden or scrolled away, or finding it in view
    // afterwards would prove nothing.
    ASSERT_FALSE(inView(issue));

    host.operation = "Restoring learning library…";
    // The operation was written directly, without beginLibraryOperation(), so the signal has to be
    // sent by hand.
    emit host.changed();
    deliver(sheet.model());
    // Only a running install disables the button. Under a restore it stays enabled, so that the
    // press can be answered in words.
    EXPECT_TRUE(install->isEnabled());
    install->click();
    deliver(sheet.model());
    EXPECT_EQ(host.rootState.libraryIssue,
              "Finish the current result save or library task, then try the install again.");
    EXPECT_EQ(issue->text().toStdString(), *host.rootState.libraryIssue);
    EXPECT_TRUE(inView(issue));
    // A refused press keeps the pending pack, so the learner can try again once the restore is
    // over.
    EXPECT_TRUE(host.rootState.pendingPack);
    EXPECT_TRUE(host.activations.empty());

    // The same for a version chosen from a menu further down.
    host.rootState.libraryIssue.reset();
    host.rootState.publish();
    deliver(sheet.model());
    scroll->ensureWidgetVisible(sheet.versionMenu("pack5"));
    sheet.versionMenu("pack0")->menu()->actions()[0]->trigger();
    deliver(sheet.model());
    EXPECT_EQ(host.rootState.libraryIssue,
              "Finish the current result save or library task, then choose the version again.");
    EXPECT_TRUE(inView(issue));
    EXPECT_TRUE(host.activations.empty());
}

TEST_F(LibraryViewTest, PanelShowsItsStatesAndDisablesBackupsWithoutAStore) {
    // The store is hidden before the panel is built, so the panel's very first state is the one
    // without a store.
    host.withStore = false;
    BackupRecoveryPanel panel(operations);
    expectNamedButtons(panel);
    for (const char* name : {"backup-export-progress", "backup-restore-progress", "backup-export-complete",
                             "backup-restore-complete"})
        EXPECT_FALSE(panel.findChild<QAbstractButton*>(name)->isEnabled()) << name;
    // With no queue issue and no pending backup neither card shows, though both already exist in
    // the panel.
    EXPECT_FALSE(panel.findChild<QWidget*>("backup-recovery-banner")->isVisibleTo(&panel));
    EXPECT_FALSE(panel.findChild<QWidget*>("backup-review")->isVisibleTo(&panel));

    // The recovery card works without a store.
    host.queueIssue = "The results queue could not be read.";
    // The queue issue is held by the host and not by the root state, so it is announced with
    // changed() rather than publish().
    emit host.changed();
    deliver(panel.model());
    EXPECT_TRUE(panel.findChild<QWidget*>("backup-recovery-banner")->isVisibleTo(&panel));
    panel.findChild<QAbstractButton*>("backup-retry-saving")->click();
    EXPECT_EQ(host.retries, 1);
    panel.findChild<QAbstractButton*>("backup-show-recovery-file")->click();
    EXPECT_EQ(files.revealed.size(), 1U);
    EXPECT_EQ(panel.findChild<QAbstractButton*>("backup-show-recovery-file")->text(),
              "Show recovery file in file manager");

    // Nothing announces the store's return by itself. The publish() for the pending backup below
    // makes the model read the host again, and it picks up both changes.
    host.withStore = true;
    FullLearningBackup backup;
    backup.progress.evidence.resize(2);
    host.rootState.pendingFullBackup = backup;
    host.rootState.publish();
    deliver(panel.model());
    EXPECT_TRUE(panel.findChild<QAbstractButton*>("backup-export-progress")->isEnabled());
    EXPECT_TRUE(panel.findChild<QWidget*>("backup-review")->isVisibleTo(&panel));
    // The label is compared with the model's own text, so this checks that the counts reach the
    // widget and leaves their wording open.
    EXPECT_EQ(panel.findChild<QLabel*>("backup-review-counts")->text().toStdString(),
              panel.model().value().review->counts);
    panel.findChild<QAbstractButton*>("backup-cancel-review")->click();
    deliver(panel.model());
    // Cancelling drops the backup from the root state itself, so the card cannot come back on the
    // next refresh.
    EXPECT_FALSE(host.rootState.pendingFullBackup);
    EXPECT_FALSE(panel.findChild<QWidget*>("backup-review")->isVisibleTo(&panel));
}

// A refused file is told under the buttons that chose it, not only at the top of the page.
TEST_F(LibraryViewTest, TheOutcomeOfABackupIsShownBesideItsButtons) {
    BackupRecoveryPanel panel(operations);
    panel.resize(700, 500);
    panel.setVisible(true);
    auto* status = panel.findChild<QLabel*>("backup-status");
    ASSERT_NE(status, nullptr);
    EXPECT_FALSE(status->isVisibleTo(&panel));

    operations.restoreProgressBackup();
    // This answers the file panel that restoreProgressBackup() has just asked for, so the two
    // calls cannot change places.
    panels.fail("/home/learner/progress.json", "The file could not be opened.");
    deliver(panel.model());
    ASSERT_TRUE(host.rootState.learningIssue);
    EXPECT_TRUE(status->isVisibleTo(&panel));
    EXPECT_EQ(status->text().toStdString(), *host.rootState.learningIssue);
    // Showing the status label only marks the layout as outdated. Activating it now puts the label
    // in its place before positions are compared.
    panel.layout()->activate();
    const auto* restore = panel.findChild<QWidget*>("backup-restore-complete");
    // A larger y is further down. Both corners are mapped to the panel, because a widget's own
    // position is relative to its parent.
    EXPECT_GT(status->mapTo(&panel, QPoint()).y(), restore->mapTo(&panel, QPoint()).y());

    host.rootState.learningIssue.reset();
    host.rootState.publish();
    deliver(panel.model());
    EXPECT_FALSE(status->isVisibleTo(&panel));
}

// Return struck twice in quick succession on a backup button, as one gesture, asks for one file
// panel: whether the program met both strokes before acting on the first, or the first stroke's
// document was ready, and the button usable again, before the second came and the panel had taken
// the keys (here it never does).
TEST_F(LibraryViewTest, AQuickDoubleReturnOnABackupButtonAsksForOneFilePanel) {
    // The strokes are meant for a virtual display; elsewhere the test ends here and sends none.
    if (!testing::onVirtualDisplay())
        return;
    // As in the program's window.
    KeyboardNavigation::followReturnOnButtons();
    BackupRecoveryPanel panel(operations);
    panel.resize(700, 500);
    panel.setVisible(true);
    panel.activateWindow();
    // Key strokes go to the active window, so giving a button the focus is of no use before the
    // panel is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    testing::DesktopInput input;
    // The desktop's own interval decides whether two strokes are one gesture or two presses, so
    // the pause between gestures is measured from it and not from a fixed number.
    const int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    // At rest means that no task runs and the gate is free. The delivery afterwards brings the
    // buttons up to date before the next stroke.
    const auto settled = [&] {
        testing::runEventsUntil([&] { return operations.runningTasks() == 0 && !host.operation; });
        deliver(panel.model());
    };
    // Two timings for each of four buttons make eight cases; the trace below names the one that
    // fails.
    for (const bool afterTheDocument : {false, true}) {
        for (const char* name : {"backup-export-progress", "backup-export-complete",
                                 "backup-restore-progress", "backup-restore-complete"}) {
            SCOPED_TRACE(std::string(name) + (afterTheDocument ? ", second stroke once the document is ready"
                                                               : ", both strokes met at once"));
            auto* button = panel.findChild<QAbstractButton*>(name);
            ASSERT_NE(button, nullptr);
            // A starved server may stamp the second stroke after the interval, which makes it a
            // deliberate press: the gesture is then made again.
            bool quick = false;
            for (int attempt = 0; attempt < 5 && !quick; ++attempt) {
                button->setFocus(Qt::TabFocusReason);
                // A gesture is judged by the difference in requests, so what earlier gestures
                // asked for does not count: 3 before and 4 after is one panel.
                const std::size_t before = panels.requests().size();
                // Both observers are made anew for each attempt and before its first stroke, so
                // they hold nothing from an attempt that was too slow.
                const testing::Presses presses;
                const testing::KeyStamps stamps;
                // Well after the last gesture.
                input.key(testing::KeySym::returnKey, 0, interval + 100);
                if (afterTheDocument) {
                    // The first stroke is delivered alone, and the second waits until the panel
                    // has been asked for and the button is enabled again. A disabled button
                    // therefore cannot be what stops the second stroke.
                    input.deliver(*panel.windowHandle());
                    testing::runEventsUntil(
                        [&] { return panels.waiting() != nullptr && button->isEnabled(); });
                    input.key(testing::KeySym::returnKey);
                } else {
                    // The first stroke has not been delivered yet, so the one delivery below hands
                    // over both together.
                    input.key(testing::KeySym::returnKey, 0, 40);
                }
                input.deliver(*panel.windowHandle());
                settled();
                quick = stamps.quick();
                // A slow pair counts as two deliberate presses, which may well ask for two panels,
                // so nothing is expected of it.
                if (quick) {
                    EXPECT_EQ(panels.requests().size() - before, 1U) << "file panels asked for";
                    // The list must hold this button exactly once, so a second press that asked
                    // for no panel would fail here too.
                    EXPECT_EQ(presses.pressed, std::vector<std::string>{name});
                }
                // Slow attempts are tidied up as well. A panel left waiting would satisfy the next
                // gesture's wait at once, before its own first stroke had done anything.
                while (panels.waiting())
                    panels.cancel();
                settled();
            }
            // Five slow attempts in a row fail the case instead of letting it pass unchecked.
            EXPECT_TRUE(quick) << "the server never stamped the strokes within the double-click interval";
        }
    }
}

} // namespace
} // namespace tonemoor
