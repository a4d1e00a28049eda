#include "app/shell/learn/LearnDestinationView.h"

#include "app/home/tests/RootFixture.h"

#include <QAbstractButton>
#include <QApplication>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

using home_fixture::RootFixture;

TEST(LearnDestination, ThePickerChoosesTheTabAndFollowsTheRootsChoice) {
    RootFixture fixture;
    RootController& root = *fixture.root;
    LearnDestinationView view(root);
    view.resize(900, 700);
    view.show();

    EXPECT_EQ(view.currentTab()->objectName(), "learn-journey-tab");
    EXPECT_TRUE(view.journeySegment()->isChecked());
    EXPECT_LE(view.picker()->width(), LearnDestination::pickerMaximumWidth);

    view.practiceSegment()->click();
    EXPECT_TRUE(root.state().learnPractice);
    EXPECT_EQ(view.currentTab()->objectName(), "learn-practice-tab");

    // Opening a lesson returns to the Journey tab.
    root.openLesson("a50.course:first@1.0.0");
    EXPECT_TRUE(view.journeySegment()->isChecked());
    EXPECT_EQ(view.currentTab()->objectName(), "learn-journey-tab");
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
        fixture.root->setSelection(selection);
        EXPECT_EQ(view.picker()->accessibleName().isEmpty(), !accessible);
    }
}

} // namespace
} // namespace tonemoor
