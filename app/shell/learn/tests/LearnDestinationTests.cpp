/*
 * Drives the Learn destination's view against a root controller built by a fixture, checking both
 * the widgets and the root state behind them. A choice goes in through a segment or a root
 * operation and lands in the root state; the view then follows the state's change signal to pick
 * the page, the checked segment and the accessible names. State is therefore asserted straight
 * after an action, while widgets are asserted only once the event loop has run.
 */
#include "app/shell/learn/LearnDestinationView.h"

#include "app/shell/root/tests/RootFixture.h"
#include "app/ui/toolkit/ProgramAccessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>

#include <filesystem>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using home_fixture::RootFixture;
namespace fs = std::filesystem;

TEST(LearnDestination, ThePickerChoosesTheTabAndFollowsTheRootsChoice) {
    ProgramAccessibility::install();
    RootFixture fixture;
    RootController& root = *fixture.root;
    LearnDestinationView view(root);
    view.resize(900, 700);
    view.show();

    EXPECT_EQ(view.currentTab()->objectName(), "learn-journey-tab");
    EXPECT_TRUE(view.journeySegment()->isChecked());
    // The window is wide enough to test the cap: of 900 pixels, 868 remain inside the row's
    // padding, and the picker's stretch of 3 in 5 would give it about 520 without the maximum of
    // 300.
    EXPECT_LE(view.picker()->width(), LearnDestination::pickerMaximumWidth);

    view.practiceSegment()->click();
    // The segment's toggle writes the choice before click() returns, so this needs no turn of the
    // event loop; the tab below does.
    EXPECT_TRUE(root.state().learnPractice);
    QApplication::processEvents(); // the root state is heard on the next turn
    EXPECT_EQ(view.currentTab()->objectName(), "learn-practice-tab");
    root.state().learningIssue = "Could not read scored learning history.";
    root.state().publish();
    // The state is heard on the next turn of the event loop, and the page redraws on the turn after.
    QApplication::processEvents();
    QApplication::processEvents();
    const auto* issue = view.findChild<QLabel*>("learning-issue");
    EXPECT_TRUE(issue->isVisible());
    EXPECT_EQ(issue->text(), "Could not read scored learning history.");
    const fs::path folder = fs::path(TONEMOOR_TEST_OUTPUT_DIR) / "LearnDestination.ThePickerChoosesTheTab";
    // Saving an image does not create missing folders, so the folder has to exist first.
    fs::create_directories(folder);
    EXPECT_TRUE(view.grab().save(QString::fromStdString((folder / "learn-practice.png").string())));

    // Opening a lesson returns to the Journey tab.
    root.openLesson("a50.course:first@1.0.0");
    // openLesson clears the practice choice whether or not an installed world lists the key, so
    // the tab changes either way.
    QApplication::processEvents();
    EXPECT_TRUE(view.journeySegment()->isChecked());
    EXPECT_EQ(view.currentTab()->objectName(), "learn-journey-tab");

    // A screen reader meets the segments as the places they stand for, the current one selected,
    // not as check boxes; its press on one chooses it.
    const auto element = [](QAbstractButton* button) {
        return QAccessible::queryAccessibleInterface(button);
    };
    for (QAbstractButton* button : {view.journeySegment(), view.practiceSegment()}) {
        ASSERT_NE(element(button), nullptr);
        EXPECT_EQ(element(button)->role(), QAccessible::Button) << button->objectName().toStdString();
        EXPECT_FALSE(element(button)->state().checkable) << button->objectName().toStdString();
    }
    EXPECT_TRUE(element(view.journeySegment())->state().selected);
    EXPECT_FALSE(element(view.practiceSegment())->state().selected);
    QAccessibleInterface* segment = element(view.practiceSegment());
    ASSERT_NE(segment->actionInterface(), nullptr);
    // The press goes through the accessibility interface instead of click(), yet must reach the
    // same toggle handler, which sets learnPractice at once.
    segment->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(root.state().learnPractice);
    QApplication::processEvents();
    EXPECT_EQ(view.currentTab()->objectName(), "learn-practice-tab");
    EXPECT_TRUE(element(view.practiceSegment())->state().selected);
    EXPECT_FALSE(element(view.journeySegment())->state().selected);
}

TEST(LearnDestination, TheStoredEngineeringSwitchHidesTheEmptyJourneyOnlyWithTheEngineeringTools) {
    // No pack is installed, and a complete restore has turned the stored switch on.
    for (const bool tools : {false, true}) {
        RootFixture fixture(tools);
        fixture.defaults.setBoolean(RootController::showEngineeringContentKey, true);
        LearnDestinationView view(*fixture.root);
        view.resize(900, 700);
        view.show();
        QApplication::processEvents();
        const auto* empty = view.findChild<QWidget*>("journey-empty-state");
        ASSERT_NE(empty, nullptr);
        // The stored switch is on in both rounds, so only the tools differ: without them the
        // switch counts as off and the empty state shows, with them it is hidden.
        EXPECT_EQ(empty->isVisible(), !tools) << "engineering tools " << tools;
    }
}

TEST(LearnDestination, ThePickerIsHiddenFromAssistiveTechnologyUnlessLearnIsSelected) {
    for (const auto& [selection, accessible] :
         std::vector<std::pair<std::optional<Destination>, bool>>{{Destination::learn, true},
                                                                  {Destination::home, false},
                                                                  {Destination::practice, false},
                                                                  {std::nullopt, false}}) {
        EXPECT_EQ(LearnDestination::pickerAccessible(selection), accessible);
        RootFixture fixture;
        LearnDestinationView view(*fixture.root);
        // Selected after the view is built, so the name has to follow the published change and not
        // just the constructor's first reading.
        fixture.root->setSelection(selection);
        QApplication::processEvents();
        // The view marks a hidden picker by emptying its accessible name, which it does without
        // ever being shown on screen.
        EXPECT_EQ(view.picker()->accessibleName().isEmpty(), !accessible);
    }
}

} // namespace
} // namespace tonemoor
