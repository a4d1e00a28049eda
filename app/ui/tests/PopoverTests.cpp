/*
 * Checks a popover in two ways. Live tests open a real one from a button, then follow the keyboard
 * focus, the closed signal and the state of its switches through opening and closing. Placement
 * tests call the static placement function with plain rectangles, so they need no window and do
 * not depend on the display's size.
 */
#include "app/ui/toolkit/Popover.h"

#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace tonemoor {
namespace {

// A window with a button that opens a popover of two switches, as the practice tools do.
struct Window {
    Window() {
        layout->addWidget(before);
        layout->addWidget(anchor);
        anchor->setObjectName("tools");
        auto* content = new QWidget;
        auto* rows = new QVBoxLayout(content);
        rows->addWidget(first);
        rows->addWidget(second);
        popover->setContent(content);
        // Both a mouse click and Space on the focused button end in clicked, so either one opens
        // the popover.
        QObject::connect(anchor, &QPushButton::clicked, popover, &Popover::open);
        window.resize(400, 300);
        window.show();
        // Focus is reported only within the active window, so activation is asked for before the
        // button is focused, and the pending events are then run.
        window.activateWindow();
        anchor->setFocus();
        QApplication::processEvents();
    }

    // Members are initialised in this order, before the constructor's body: the layout needs the
    // window's address and the popover needs the button.
    QWidget window;
    QVBoxLayout* layout = new QVBoxLayout(&window);
    QPushButton* before = new QPushButton("Before");
    QPushButton* anchor = new QPushButton("Practice tools");
    Popover* popover = new Popover(*anchor);
    QCheckBox* first = new QCheckBox("Loop");
    QCheckBox* second = new QCheckBox("Wait for keys");
};

TEST(Popover, EscapeClosesItFromAControlInsideAndGivesTheKeyboardBackToItsButton) {
    Window w;
    // The spy counts from here on, so its count adds up over both closings: 1 after Escape, 2 at
    // the end.
    QSignalSpy closed(w.popover, &Popover::closed);
    QTest::keyClick(w.anchor, Qt::Key_Space);
    ASSERT_TRUE(w.popover->isOpen());
    EXPECT_TRUE(w.popover->isWindow());
    EXPECT_EQ(QApplication::focusWidget(), w.first) << "the first control takes the keyboard";

    // Space toggles the switch inside and does not reach the window behind.
    QTest::keyClick(w.first, Qt::Key_Space);
    EXPECT_TRUE(w.first->isChecked());
    EXPECT_TRUE(w.popover->isOpen());

    QTest::keyClick(w.first, Qt::Key_Escape);
    EXPECT_FALSE(w.popover->isOpen());
    EXPECT_EQ(closed.count(), 1);
    EXPECT_EQ(QApplication::focusWidget(), w.anchor);
    EXPECT_TRUE(w.first->isChecked()) << "closing keeps what was set";

    // Opened again, it is the same panel with the same state.
    w.anchor->click();
    EXPECT_TRUE(w.popover->isOpen());
    EXPECT_TRUE(w.first->isChecked());
    w.popover->close();
    EXPECT_EQ(closed.count(), 2);
}

TEST(Popover, OpensBelowItsButtonOrAboveWhenTheScreenEndsAndStaysOnScreenSideways) {
    const QRect screen(0, 0, 1000, 800);
    const QSize panel(300, 200);
    struct Case {
        QRect anchor;
        QPoint topLeft;
    };
    // The gap is 6: 100 + 30 + 6 = 136. From 580 the panel would end at 816, past 800, so it goes
    // to 580 - 6 - 200 = 374. At the right, 1000 - 300 = 700.
    for (const Case& c : std::vector<Case>{
             {{100, 100, 120, 30}, {100, 136}},  // room below
             {{100, 560, 120, 30}, {100, 596}},  // just enough below: 596 + 200 = 796
             {{100, 580, 120, 30}, {100, 374}},  // not enough below: above, 6 points clear
             {{800, 100, 120, 30}, {700, 136}},  // kept inside the right edge
             {{-50, 100, 120, 30}, {0, 136}},    // and the left
             {{100, 20, 120, 770}, {100, 796}},  // no room either way: below, as it falls
         })
        EXPECT_EQ(Popover::placement(c.anchor, panel, screen).topLeft(), c.topLeft) << c.anchor.y();
}

TEST(Popover, StaysInsideItsWindowWhenItFitsThere) {
    const QRect screen(0, 0, 1000, 800);
    const QRect window(50, 50, 700, 500); // right 749, bottom 549
    const QSize panel(300, 200);
    struct Case {
        const char* what;
        QRect window;
        QRect anchor;
        QPoint topLeft;
    };
    // At the window's foot the panel would end at 746, past 550, so its top is 500 - 6 - 200 =
    // 294. Its left is 600 + 120 - 300 = 420, not the 450 that the window's edge alone would give.
    for (const Case& c : std::vector<Case>{
             {"room below in the window", window, {100, 100, 120, 30}, {100, 136}},
             {"a button at the window's foot opens above it, ending where the button ends", window,
              {600, 500, 120, 40}, {420, 294}},
             {"no room either way in the window: by the screen", window, {100, 60, 120, 480}, {100, 546}},
             {"a window narrower than the panel: by the screen", {50, 50, 250, 500}, {60, 100, 120, 30},
              {60, 136}},
         })
        EXPECT_EQ(Popover::placement(c.anchor, panel, screen, c.window).topLeft(), c.topLeft) << c.what;
}

TEST(Popover, ADisabledButtonIsNotGivenTheKeyboardBack) {
    Window w;
    w.popover->open();
    ASSERT_TRUE(w.popover->isOpen());
    w.anchor->setEnabled(false); // the screen disabled it meanwhile
    w.popover->close();
    // Holds wherever else the focus went, including nowhere.
    EXPECT_NE(QApplication::focusWidget(), w.anchor);
}

} // namespace
} // namespace tonemoor
