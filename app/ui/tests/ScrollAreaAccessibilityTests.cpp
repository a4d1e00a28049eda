// A scroll area read by a screen reader whose count of children is already out of date.

#include "app/ui/toolkit/ProgramAccessibility.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

TEST(ScrollAreaAccessibility, AChildPastTheEndIsNoneAndTheViewportIsStillThere) {
    ProgramAccessibility::install();
    QScrollArea area;
    area.setWidget(new QLabel("Page"));
    area.resize(300, 200);
    area.show();
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&area);
    ASSERT_NE(interface, nullptr);
    const int count = interface->childCount();
    ASSERT_GE(count, 1);
    EXPECT_NE(interface->child(0), nullptr);
    // Asked for after a scroll bar went: past the end, and far past it.
    for (int index : {count, count + 1, count + 1000, -1})
        EXPECT_EQ(interface->child(index), nullptr) << index;
}

TEST(ScrollAreaAccessibility, ViewsOfItemsKeepTheirOwnInterfaces) {
    ProgramAccessibility::install();
    QListWidget list;
    list.addItem("One");
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&list);
    ASSERT_NE(interface, nullptr);
    EXPECT_EQ(interface->role(), QAccessible::List);
}

} // namespace
} // namespace tonemoor
