// A picker's items chosen the way assistive technology chooses them: through the action its
// list offers for each item, not with the pointer or the keys.

#include "app/ui/toolkit/ProgramAccessibility.h"

#include "app/ui/toolkit/Announcer.h"

#include "app/testing/AccessibilityBus.h"
#include "app/testing/EventLoop.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleInterface>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace tonemoor {
namespace {

// A picker of roles with its list open, as a screen reader finds it, and what it reported.
class OpenPicker {
public:
    explicit OpenPicker(int value) {
        ProgramAccessibility::install();
        box.addItems({"Ignore", "Main part", "A50 support", "Computer backing"});
        // An option that does not apply now stays in the list, unavailable.
        static_cast<QStandardItemModel*>(box.model())->item(3)->setEnabled(false);
        box.setCurrentIndex(value);
        QObject::connect(&box, &QComboBox::activated, [this](int row) { activated.push_back(row); });
        QObject::connect(&box, &QComboBox::textActivated,
                         [this](const QString& text) { texts.push_back(text); });
        box.show();
        box.showPopup();
    }

    // Performs the first action the list offers for one item, as the accessibility bus does.
    ::testing::AssertionResult actOnItem(int row) {
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(box.view());
        QAccessibleInterface* item = list ? list->child(row) : nullptr;
        QAccessibleActionInterface* actions = item ? item->actionInterface() : nullptr;
        if (actions == nullptr || actions->actionNames().isEmpty())
            return ::testing::AssertionFailure() << "item " << row << " offers no action";
        actions->doAction(actions->actionNames().front());
        return ::testing::AssertionSuccess();
    }

    // Lets a choice, if any, arrive; a list that stays open has made none.
    void settle() {
        for (int turn = 0; turn < 5 && box.view()->isVisible(); ++turn)
            QCoreApplication::processEvents();
    }

    QComboBox box;
    std::vector<int> activated;
    QStringList texts;
};

TEST(PickerAccessibility, AnItemsActionChoosesItOnceAndClosesTheList) {
    struct Case {
        const char* what;
        int value;
        // Where the list's own current item is, as it is put without selecting when the list
        // takes the keyboard focus.
        std::optional<int> listCurrent;
        int acted;
    };
    for (const Case& c : {Case{"another item than the value", 0, std::nullopt, 2},
                          Case{"the list's current item, while the picker has no value", -1, 1, 1},
                          Case{"the first item, while the picker has no value", -1, std::nullopt, 0}}) {
        OpenPicker picker(c.value);
        if (c.listCurrent)
            picker.box.view()->selectionModel()->setCurrentIndex(picker.box.model()->index(*c.listCurrent, 0),
                                                                 QItemSelectionModel::NoUpdate);
        ASSERT_TRUE(picker.actOnItem(c.acted)) << c.what;
        picker.settle();
        EXPECT_EQ(picker.box.currentIndex(), c.acted) << c.what;
        EXPECT_EQ(picker.activated, std::vector<int>{c.acted}) << c.what;
        EXPECT_EQ(picker.texts, QStringList{picker.box.itemText(c.acted)}) << c.what;
        EXPECT_FALSE(picker.box.view()->isVisible()) << c.what << ": the list stays open after the choice";

        // Opened again on the new value, the list chooses only what is acted on next.
        const int next = c.acted == 1 ? 0 : 1;
        picker.box.showPopup();
        ASSERT_TRUE(picker.actOnItem(next));
        picker.settle();
        EXPECT_EQ(picker.activated, (std::vector<int>{c.acted, next})) << c.what;
    }
}

TEST(PickerAccessibility, MovingThroughTheListOrActingOnAnUnavailableItemChoosesNothing) {
    OpenPicker picker(0);
    // The pointer passing over items, or the arrow keys, move the list's current item.
    for (int row : {1, 2, 0, 1})
        picker.box.view()->setCurrentIndex(picker.box.model()->index(row, 0));
    ASSERT_TRUE(picker.actOnItem(3));
    picker.settle();
    EXPECT_EQ(picker.box.currentIndex(), 0);
    EXPECT_TRUE(picker.activated.empty());
    EXPECT_TRUE(picker.box.view()->isVisible());
}

// A screen reader hears a picker's title, then its value: "Octave", "0". Qt names a picker by
// its value on this platform, so the title was never said.
TEST(PickerAccessibility, APickerIsNamedByItsTitleAndItsValueIsItsChoice) {
    ProgramAccessibility::install();
    struct Case {
        const char* name;
        QString accessibleName; // the picker's own title
        QString buddy;          // a label made its buddy
        QString expected;
        QString afterChange;
    };
    const Case cases[] = {
        {"its own title", "Octave", {}, "Octave", "Octave"},
        {"its own title before its label's", "Hand", "Hand for this part", "Hand", "Hand"},
        {"its label's title", {}, "Speed", "Speed", "Speed"},
        {"no title at all: its value", {}, {}, "0", "+2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        auto* box = new QComboBox;
        box->addItems({"0", "+1", "+2"});
        box->setAccessibleName(c.accessibleName);
        if (!c.buddy.isEmpty()) {
            auto* label = new QLabel(c.buddy);
            label->setBuddy(box);
            layout->addWidget(label);
        }
        layout->addWidget(box);
        row.show();
        QAccessibleInterface* picker = QAccessible::queryAccessibleInterface(box);
        ASSERT_NE(picker, nullptr);
        EXPECT_EQ(picker->role(), QAccessible::ComboBox);
        EXPECT_EQ(picker->text(QAccessible::Name), c.expected);
        EXPECT_EQ(picker->text(QAccessible::Value), "0");
        // A screen reader's default action, the first, opens the list rather than only focusing.
        ASSERT_NE(picker->actionInterface(), nullptr);
        EXPECT_EQ(picker->actionInterface()->actionNames().value(0),
                  QAccessibleActionInterface::showMenuAction());
        box->setCurrentIndex(2);
        EXPECT_EQ(picker->text(QAccessible::Name), c.afterChange);
        EXPECT_EQ(picker->text(QAccessible::Value), "+2");
        // Its list is still its child, with the items to choose from.
        ASSERT_EQ(picker->childCount(), 1);
        QAccessibleInterface* list = picker->child(0);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->object(), box->view());
        EXPECT_EQ(picker->indexOfChild(list), 0);
    }
}

// A learner on a picker changes its choice with an arrow key, its list closed. A screen reader
// takes such a choice from a selection of the picker's own, which this toolkit's bridge does not
// offer, and ignores a change of its text: the new choice is announced, once, through the
// window's announcer. A picker without the focus, or a value set again, announces nothing.
TEST(PickerAccessibility, AChoiceMadeWithTheKeysOnTheFocusedPickerIsAnnouncedOnce) {
    // Qt reports a picker's choice only while assistive technology listens.
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    ProgramAccessibility::install();
    // As a screen reader does: Qt reports to the bus once one listens there.
    const testing::AccessibilityBus bus;
    ASSERT_TRUE(bus.ready());
    testing::runEventsUntil([] { return QAccessible::isActive(); });
    ASSERT_TRUE(QAccessible::isActive());
    QWidget window;
    QStringList announced;
    LiveStatusAnnouncer::of(window, [&announced](QAccessibleEvent& event) {
        if (event.type() == QAccessible::NameChanged)
            announced << QAccessible::queryAccessibleInterface(event.object())->text(QAccessible::Name);
        QAccessible::updateAccessibility(&event);
    });
    auto* layout = new QHBoxLayout(&window);
    auto* role = new QComboBox;
    role->setAccessibleName("Role");
    role->addItems({"Ignore", "Main part", "A50 support"});
    auto* hand = new QComboBox;
    hand->setAccessibleName("Hand");
    hand->addItems({"Hand unknown", "Right hand"});
    layout->addWidget(role);
    layout->addWidget(hand);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    role->setFocus(Qt::TabFocusReason);
    QCoreApplication::processEvents();
    ASSERT_TRUE(role->hasFocus());

    QTest::keyClick(role, Qt::Key_Down);
    QCoreApplication::processEvents();
    ASSERT_EQ(role->currentText(), "Main part");
    EXPECT_EQ(announced, QStringList{"Main part"});
    QTest::keyClick(role, Qt::Key_Down);
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, (QStringList{"Main part", "A50 support"}));
    QTest::keyClick(role, Qt::Key_Up);
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, (QStringList{"Main part", "A50 support", "Main part"}));

    // Another picker's choice following the one made (a part's hand), and the same value set
    // again, are no choice the learner made under the focus.
    hand->setCurrentIndex(1);
    role->setCurrentIndex(1);
    QCoreApplication::processEvents();
    EXPECT_EQ(announced, (QStringList{"Main part", "A50 support", "Main part"}));
}

} // namespace
} // namespace tonemoor
