// The tests that need a window system run on a virtual display with input the X server makes;
// these check that what they rely on holds there: the toolkit counts the server's clicks, keys
// go to the focused control, and a window-modal dialog holds input back from its window.

#include "app/testing/DesktopInput.h"
#include "app/testing/OnVirtualDisplay.h"

#include <QApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Counts what reaches a widget, by kind.
class Tally : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            ++presses;
            break;
        case QEvent::MouseButtonDblClick:
            ++doubleClicks;
            break;
        case QEvent::KeyPress:
            ++keys;
            break;
        default:
            break;
        }
        return false;
    }
    int presses = 0;
    int doubleClicks = 0;
    int keys = 0;
};

struct Window {
    QWidget window;
    QPushButton* first = new QPushButton("First");
    QPushButton* second = new QPushButton("Second");
    Window() {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(first);
        layout->addWidget(second);
        window.resize(320, 200);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
};

} // namespace

TEST(DesktopInput, TheServersClicksAreCountedKeysGoToTheFocusAndAModalDialogHoldsInputBack) {
    if (!tonemoor::testing::onVirtualDisplay())
        return;
    Window shown;
    Tally tally;
    shown.first->installEventFilter(&tally);
    int clicked = 0;
    QObject::connect(shown.first, &QPushButton::clicked, [&] { ++clicked; });
    tonemoor::testing::DesktopInput input;

    // Three quick clicks: a press, a double click, and a third press the toolkit takes as new.
    input.click(*shown.first, 3, 80);
    input.deliver(*shown.window.windowHandle());
    EXPECT_EQ(tally.presses, 2);
    EXPECT_EQ(tally.doubleClicks, 1);
    EXPECT_EQ(clicked, 3);

    // Space on the focused button presses it; Tab moves the focus on.
    shown.first->setFocus();
    input.key(tonemoor::testing::KeySym::space);
    input.key(tonemoor::testing::KeySym::tab);
    input.deliver(*shown.window.windowHandle());
    EXPECT_EQ(clicked, 4);
    EXPECT_EQ(QApplication::focusWidget(), shown.second);

    // A key is a tap however long the server takes to make its release: a server starved
    // between the two would otherwise repeat it as for a person holding the key.
    shown.first->setFocus();
    tally.keys = 0;
    input.key(tonemoor::testing::KeySym::space, 0, 0, 1500);
    input.deliver(*shown.window.windowHandle());
    EXPECT_EQ(tally.keys, 1);
    EXPECT_EQ(clicked, 5);

    // With a window-modal dialog open over it, the window's buttons take no clicks.
    QDialog sheet(&shown.window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.resize(100, 60);
    sheet.move(shown.window.mapToGlobal(QPoint(200, 130)));
    sheet.open();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    input.click(*shown.first);
    input.deliver(*shown.window.windowHandle());
    EXPECT_EQ(clicked, 5);
    EXPECT_TRUE(sheet.isVisible());
}
