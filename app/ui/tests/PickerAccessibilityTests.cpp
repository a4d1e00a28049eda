// A picker's items chosen the way assistive technology chooses them: through the action its
// list offers for each item, not with the pointer or the keys.

#include "app/ui/toolkit/PickerAccessibility.h"

#include "app/testing/EventLoop.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <vector>

namespace tonemoor {
namespace {

// A picker of roles with its list open, as a screen reader finds it, and what it reported.
class OpenPicker : public ::testing::Test {
protected:
    OpenPicker() {
        PickerAccessibility::install();
        box.addItems({"Ignore", "Main part", "A50 support", "Computer backing"});
        // An option that does not apply now stays in the list, unavailable.
        auto* model = static_cast<QStandardItemModel*>(box.model());
        model->item(3)->setEnabled(false);
        QObject::connect(&box, &QComboBox::activated, [this](int row) { activated.push_back(row); });
        QObject::connect(&box, &QComboBox::textActivated,
                         [this](const QString& text) { activatedTexts.push_back(text); });
        box.show();
        box.showPopup();
    }

    // Performs the action the list offers for one item, as the accessibility bus does.
    void actOnItem(int row) {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(box.view());
        ASSERT_NE(list, nullptr);
        QAccessibleInterface* item = list->child(row);
        ASSERT_NE(item, nullptr);
        ASSERT_NE(item->actionInterface(), nullptr);
        const QStringList actions = item->actionInterface()->actionNames();
        ASSERT_FALSE(actions.isEmpty());
        item->actionInterface()->doAction(actions.front());
    }

    void settle() {
        testing::runEventsUntil([this] { return !box.view()->isVisible(); });
    }

    QComboBox box;
    std::vector<int> activated;
    QStringList activatedTexts;
};

TEST_F(OpenPicker, AnItemChosenThroughItsAccessibleActionIsThePickersChoiceReportedOnce) {
    actOnItem(1);
    settle();
    EXPECT_EQ(box.currentIndex(), 1);
    EXPECT_EQ(activated, std::vector<int>{1});
    EXPECT_EQ(activatedTexts, QStringList{"Main part"});
    EXPECT_FALSE(box.view()->isVisible()) << "the list stays open after the choice";

    // Opened again, the list shows the new value without choosing anything more.
    box.showPopup();
    actOnItem(2);
    settle();
    EXPECT_EQ(box.currentIndex(), 2);
    EXPECT_EQ(activated, (std::vector<int>{1, 2}));
}

TEST_F(OpenPicker, NeitherTheListsOwnNavigationNorAnUnavailableItemChooses) {
    // The pointer passing over an item, or the arrow keys, move the list's current item.
    box.view()->setCurrentIndex(box.model()->index(2, 0));
    actOnItem(3);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(box.currentIndex(), 0);
    EXPECT_TRUE(activated.empty());
    EXPECT_TRUE(box.view()->isVisible());
}

} // namespace
} // namespace tonemoor
