// The one rule for the focus when the control that has it hides or is disabled, and the one rule
// for presses on a control that puts another in its place, on a real X server with the keys it
// makes: a small window with a sidebar's and a toolbar's button around a screen.

#include "app/testing/DesktopInput.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/ui/KeyboardNavigation.h"
#include "app/ui/toolkit/FocusKeeper.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/QtFilePanels.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

namespace tonemoor {
namespace {

using testing::DesktopInput;
namespace KeySym = testing::KeySym;

std::string nameOf(const QWidget* widget) {
    return widget ? widget->objectName().toStdString() : "(nothing)";
}

QPushButton* button(const char* name, QWidget* parent) {
    auto* made = new QPushButton(name, parent);
    made->setObjectName(name);
    return made;
}

// A window whose focusNextPrevChild asks the keeper first, as the program's window does, or one
// that leaves the move to the toolkit and is set right after it.
class Window final : public QWidget {
public:
    explicit Window(bool asks) : asks_(asks) {}

protected:
    bool focusNextPrevChild(bool next) override {
        return (asks_ && FocusKeeper::handOver(*this)) || QWidget::focusNextPrevChild(next);
    }

private:
    bool asks_;
};

// The sidebar's button, then two screens in one place (the first shown) and the toolbar's
// button after them in the focus chain, where the toolkit would hand the focus on to.
struct Shown {
    explicit Shown(bool asks) : window(asks) {
        auto* row = new QHBoxLayout(&window);
        sidebar = button("sidebar", &window);
        row->addWidget(sidebar);
        auto* place = new QWidget(&window);
        auto* screens = new QVBoxLayout(place);
        row->addWidget(place, 1);
        toolbar = button("toolbar", &window);
        row->addWidget(toolbar);

        screen = new QWidget(place);
        screen->setObjectName("screen");
        auto* column = new QVBoxLayout(screen);
        confirm = button("confirm", screen);
        changed = button("changed", screen);
        changed->hide();
        lone = button("lone", screen);
        primary = button("primary", screen);
        for (QWidget* control : {confirm.data(), changed, lone.data(), primary})
            column->addWidget(control);
        screens->addWidget(screen);
        FocusKeeper::declareScreen(*screen, primary);
        FocusKeeper::declareSuccessor(*confirm, changed);

        next = new QWidget(place);
        next->hide();
        next->setObjectName("next-screen");
        auto* nextColumn = new QVBoxLayout(next);
        nextColumn->addWidget(button("next-first", next));
        screens->addWidget(next);
        FocusKeeper::declareScreen(*next);

        QObject::connect(qApp, &QApplication::focusChanged, &window, [this](QWidget*, QWidget* now) {
            if (now)
                visited.insert(nameOf(now));
        });
        window.resize(480, 260);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    void focusOn(QWidget* control) {
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        ASSERT_TRUE(control->hasFocus()) << nameOf(control);
        visited.clear();
    }

    Window window;
    QPushButton* sidebar;
    QPushButton* toolbar;
    QWidget* screen;
    QWidget* next;
    QPointer<QPushButton> confirm;
    QPushButton* changed;
    QPointer<QPushButton> lone;
    QPushButton* primary;
    std::set<std::string> visited;
};

TEST(FocusKeeper, TheFocusOfAControlThatHidesOrIsDisabledStaysOnItsScreen) {
    if (!testing::onVirtualDisplay())
        return;
    KeyboardNavigation::followReturnOnButtons();
    struct Case {
        const char* name;
        const char* pressed; // the control Return presses
        std::function<void(Shown&)> press;
        const char* focus; // where the focus is once it has settled
    };
    const Case cases[] = {
        {"Confirm goes with its successor already shown", "confirm",
         [](Shown& s) {
             s.changed->show();
             s.confirm->hide();
         },
         "changed"},
        {"Confirm goes before its successor shows", "confirm",
         [](Shown& s) {
             s.confirm->hide();
             s.changed->show();
         },
         "changed"},
        {"a control without a successor hides", "lone", [](Shown& s) { s.lone->hide(); }, "primary"},
        {"a control without a successor is disabled", "lone", [](Shown& s) { s.lone->setEnabled(false); },
         "primary"},
        {"a control is deleted", "lone", [](Shown& s) { s.lone->deleteLater(); }, "primary"},
        {"the screen gives way to another", "lone",
         [](Shown& s) {
             s.screen->hide();
             s.next->show();
         },
         "next-first"},
    };
    for (const bool asks : {true, false}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (asks ? ", in a window that asks" : ", set right after"));
            Shown shown(asks);
            QPushButton* pressed = shown.window.findChild<QPushButton*>(c.pressed);
            QObject::connect(pressed, &QPushButton::clicked, &shown.window, [&] { c.press(shown); });
            ASSERT_NO_FATAL_FAILURE(shown.focusOn(pressed));
            DesktopInput input;
            input.key(KeySym::returnKey);
            input.deliver(*shown.window.windowHandle());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
            EXPECT_EQ(nameOf(QApplication::focusWidget()), c.focus);
            if (asks) {
                EXPECT_FALSE(shown.visited.contains("toolbar")) << "not even on the way";
                EXPECT_FALSE(shown.visited.contains("sidebar"));
            }
            // Tab goes on from there as ever.
            input.key(KeySym::tab);
            input.deliver(*shown.window.windowHandle());
            EXPECT_NE(nameOf(QApplication::focusWidget()), c.focus);
        }
    }
}

TEST(FocusKeeper, TheFocusWaitsForAPrimaryDisabledForAMomentAndTheNextKeyFindsIt) {
    if (!testing::onVirtualDisplay())
        return;
    KeyboardNavigation::followReturnOnButtons();
    Shown shown(true);
    int primaryPresses = 0;
    QObject::connect(shown.primary, &QPushButton::clicked, [&] {
        ++primaryPresses;
        shown.primary->setEnabled(false);
    });
    ASSERT_NO_FATAL_FAILURE(shown.focusOn(shown.primary));
    DesktopInput input;
    input.key(KeySym::returnKey);
    input.deliver(*shown.window.windowHandle());
    ASSERT_EQ(primaryPresses, 1);
    // Saving: the focus waits inside the screen, neither on the toolbar nor on nothing.
    QWidget* waiting = QApplication::focusWidget();
    ASSERT_NE(waiting, nullptr);
    EXPECT_TRUE(shown.screen->isAncestorOf(waiting) || waiting == shown.screen) << nameOf(waiting);
    EXPECT_TRUE(shown.visited.empty() || !shown.visited.contains("toolbar"));
    // A key nothing takes meanwhile passes on as ever.
    input.key(KeySym::letter('a'));
    input.deliver(*shown.window.windowHandle());
    EXPECT_EQ(QApplication::focusWidget(), waiting);
    // Saved: the button takes presses again, with the focus back on it.
    shown.primary->setEnabled(true);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), shown.primary);
    input.key(KeySym::space);
    input.deliver(*shown.window.windowHandle());
    EXPECT_EQ(primaryPresses, 2);
}

// Return twice 60 ms apart: one press on what the learner saw. A gated control hands the second
// stroke to nothing that took its place; a stepper, whose quick presses are meant, takes both.
TEST(PressGate, TheSecondStrokeOfAQuickDoubleReturnIsNoPressOnTheControlShownInPlace) {
    if (!testing::onVirtualDisplay())
        return;
    KeyboardNavigation::followReturnOnButtons();
    Shown shown(true);
    new PressGate(*shown.confirm);
    new PressGate(*shown.changed);
    int confirms = 0;
    int changes = 0;
    int steps = 0;
    QObject::connect(shown.confirm, &QPushButton::clicked, [&] {
        ++confirms;
        shown.changed->show();
        shown.confirm->hide();
    });
    QObject::connect(shown.changed, &QPushButton::clicked, [&] {
        ++changes;
        shown.confirm->show();
        shown.changed->hide();
    });
    QObject::connect(shown.lone, &QPushButton::clicked, [&] { ++steps; });
    DesktopInput input;
    // Each pair a while after the last, so that it begins a gesture of its own: the focus given
    // meanwhile is no key of the learner's.
    const auto twice = [&] {
        input.key(KeySym::returnKey, 0, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        input.key(KeySym::returnKey, 0, 60);
        input.deliver(*shown.window.windowHandle());
    };

    ASSERT_NO_FATAL_FAILURE(shown.focusOn(shown.confirm));
    twice();
    EXPECT_EQ(confirms, 1);
    EXPECT_EQ(changes, 0) << "the confirmation stands";
    EXPECT_EQ(QApplication::focusWidget(), shown.changed);

    ASSERT_NO_FATAL_FAILURE(shown.focusOn(shown.lone));
    twice();
    EXPECT_EQ(steps, 2);
}

// A quick press on a gated control that follows one on another control is a press of its own
// when it is no rest of that gesture: the pointer moved to it, or Tab moved the focus to it.
TEST(PressGate, AQuickPressOnAGatedControlAfterAGestureElsewhereIsAPress) {
    if (!testing::onVirtualDisplay())
        return;
    KeyboardNavigation::followReturnOnButtons();
    struct Case {
        const char* name;
        std::function<void(DesktopInput&, Shown&)> strokes;
    };
    // Each case a while after the last one's strokes, so that it begins a gesture of its own.
    const int apart = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100;
    const Case cases[] = {
        {"a click, then a click on the gated control 150 ms later",
         [&](DesktopInput& input, Shown& shown) {
             input.click(*shown.lone, 1, 80, apart);
             input.click(*shown.primary, 1, 80, 150);
         }},
        {"Space, Tab to the gated control, Return",
         [&](DesktopInput& input, Shown& shown) {
             ASSERT_NO_FATAL_FAILURE(shown.focusOn(shown.lone));
             input.key(KeySym::space, 0, apart);
             input.key(KeySym::tab, 0, 60);
             input.key(KeySym::returnKey, 0, 60);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown(true);
        new PressGate(*shown.primary);
        int lonePresses = 0;
        int primaryPresses = 0;
        QObject::connect(shown.lone, &QPushButton::clicked, [&] { ++lonePresses; });
        QObject::connect(shown.primary, &QPushButton::clicked, [&] { ++primaryPresses; });
        QTRY_VERIFY(shown.primary->isVisible());
        shown.window.repaint();
        DesktopInput input;
        ASSERT_NO_FATAL_FAILURE(c.strokes(input, shown));
        input.deliver(*shown.window.windowHandle());
        EXPECT_EQ(lonePresses, 1);
        EXPECT_EQ(primaryPresses, 1);
    }
}

// A window with one place, where a gated button gives way to what takes its place when pressed,
// as "Changed?" gives way to the octave picker, or a card to its detail.
struct GivesWay {
    QWidget window;
    QStackedWidget* place = new QStackedWidget(&window);
    QPushButton* pressed = button("pressed", place);
    int presses = 0;

    // `successor`, a child of `place`, shows in the button's place; `focus`, the control declared
    // to take the focus.
    void show(QWidget* successor, QWidget* focus) {
        auto* row = new QHBoxLayout(&window);
        new PressGate(*pressed);
        place->addWidget(pressed);
        place->addWidget(successor);
        row->addWidget(place);
        row->addWidget(button("after", &window));
        FocusKeeper::declareScreen(window);
        FocusKeeper::declareSuccessor(*pressed, focus);
        QObject::connect(pressed, &QPushButton::clicked, &window, [this, successor] {
            ++presses;
            place->setCurrentWidget(successor);
        });
        window.resize(360, 200);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        pressed->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
};

// The rest of the gesture that pressed "Changed?", by the pointer or by keys, does not open the
// list of the picker shown in its place.
TEST(PressGate, TheRestOfAGestureIsNoPressOnAnUngatedControlShownInPlace) {
    if (!testing::onVirtualDisplay())
        return;
    KeyboardNavigation::followReturnOnButtons();
    struct Case {
        const char* name;
        std::function<void(DesktopInput&, QWidget&)> gesture;
    };
    // Each case a while after the last one's strokes, so that it begins a gesture of its own.
    const int apart = QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100;
    const Case cases[] = {
        {"a double click", [&](DesktopInput& input, QWidget& at) { input.click(at, 2, 80, apart); }},
        {"a triple click", [&](DesktopInput& input, QWidget& at) { input.click(at, 3, 70, apart); }},
        {"Space twice",
         [&](DesktopInput& input, QWidget&) {
             input.key(KeySym::space, 0, apart);
             input.key(KeySym::space, 0, 60);
         }},
        {"Return then Space",
         [&](DesktopInput& input, QWidget&) {
             input.key(KeySym::returnKey, 0, apart);
             input.key(KeySym::space, 0, 50);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GivesWay shown;
        auto* picker = new QComboBox(shown.place);
        picker->addItems({"-1", "0", "+1"});
        ASSERT_NO_FATAL_FAILURE(shown.show(picker, picker));

        DesktopInput input;
        c.gesture(input, *shown.pressed);
        input.deliver(*shown.window.windowHandle());
        EXPECT_EQ(shown.presses, 1);
        EXPECT_EQ(QApplication::focusWidget(), picker);
        EXPECT_FALSE(picker->view()->isVisible()) << "the picker's list opened";
        EXPECT_EQ(picker->currentText(), "-1");
        picker->hidePopup();
    }
}

// A card gives way to its detail, whose first control takes the focus: the rest of a triple click
// lands on the detail's open space, which would take the focus on a click of its own.
TEST(PressGate, TheRestOfAClickGestureLeavesTheFocusWhereTheRulePutsIt) {
    if (!testing::onVirtualDisplay())
        return;
    GivesWay shown;
    auto* detail = new QWidget(shown.place);
    detail->setFocusPolicy(Qt::ClickFocus);
    auto* column = new QVBoxLayout(detail);
    auto* back = button("all-pieces", detail);
    column->addWidget(back, 0, Qt::AlignTop | Qt::AlignLeft);
    column->addStretch(1);
    int backs = 0;
    QObject::connect(back, &QPushButton::clicked, [&] { ++backs; });
    ASSERT_NO_FATAL_FAILURE(shown.show(detail, back));

    DesktopInput input;
    input.click(*shown.pressed, 3, 70, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
    input.deliver(*shown.window.windowHandle());
    QApplication::processEvents();
    EXPECT_EQ(shown.presses, 1);
    EXPECT_EQ(backs, 0);
    EXPECT_EQ(nameOf(QApplication::focusWidget()), "all-pieces");
}

// A button that opens a sheet whose first button takes the focus: Return twice, 60 ms apart,
// opens the sheet and presses nothing on it.
TEST(PressGate, TheSecondStrokeOfAQuickDoubleReturnIsNoPressOnTheSheetItOpened) {
    if (!testing::onVirtualDisplay())
        return;
    KeyboardNavigation::followReturnOnButtons();
    Shown shown(true);
    QDialog sheet(&shown.window);
    sheet.setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(&sheet);
    auto* first = button("sheet-first", &sheet);
    column->addWidget(first);
    int opened = 0;
    int firstPresses = 0;
    QObject::connect(shown.toolbar, &QPushButton::clicked, [&] {
        ++opened;
        sheet.open();
        first->setFocus(Qt::OtherFocusReason);
    });
    QObject::connect(first, &QPushButton::clicked, [&] { ++firstPresses; });
    ASSERT_NO_FATAL_FAILURE(shown.focusOn(shown.toolbar));
    DesktopInput input;
    input.key(KeySym::returnKey);
    input.key(KeySym::returnKey, 0, 60);
    input.deliver(*shown.window.windowHandle());
    QTRY_VERIFY(sheet.isVisible() && QApplication::focusWidget() == first);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(firstPresses, 0);
    // A press of its own, after another key, is one.
    input.key(KeySym::tab);
    input.key(KeySym::tab, KeySym::shift, 20);
    input.key(KeySym::returnKey, 0, 20);
    input.deliver(*sheet.windowHandle());
    EXPECT_EQ(firstPresses, 1);
}

// A window the learner is in closes (a file panel, a sheet, a file panel over a sheet, a window of
// its own): the window beneath it is active again, with the control it had focused, also where no
// window manager gives the focus back, as on this display.
TEST(FocusKeeper, TheWindowBeneathAClosingWindowIsActiveAgainWithItsFocus) {
    if (!testing::onVirtualDisplay())
        return;
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    FocusKeeper::install();
    QMainWindow main;
    auto* central = new QWidget(&main);
    auto* row = new QHBoxLayout(central);
    QPushButton* opener = button("opener", central);
    row->addWidget(opener);
    row->addWidget(button("beside", central));
    main.setCentralWidget(central);
    main.resize(640, 480);
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    opener->setFocus(Qt::TabFocusReason);
    QDialog sheet(&main);
    sheet.setWindowModality(Qt::WindowModal);
    auto* column = new QVBoxLayout(&sheet);
    QPushButton* sheetFirst = button("sheet-first", &sheet);
    column->addWidget(sheetFirst);
    column->addWidget(button("sheet-second", &sheet));
    QWidget own(nullptr, Qt::Window);
    auto* ownColumn = new QVBoxLayout(&own);
    ownColumn->addWidget(button("own-first", &own));
    QtFilePanels panels(nullptr);
    DesktopInput input;

    // Waits until `window` is the active one with `control` focused.
    const auto activeWith = [](QWidget* window, QWidget* control) {
        return QTest::qWaitFor(
            [&] { return QApplication::activeWindow() == window && QApplication::focusWidget() == control; },
            10'000);
    };
    const auto openPanel = [&] {
        panels.chooseFolder({QStringLiteral("Choose a folder"), QStringLiteral("folder-panel")},
                            [](const FilePanelOutcome&) {});
        return QTest::qWaitFor(
            [] {
                QWidget* active = QApplication::activeWindow();
                return active && active->objectName() == "folder-panel";
            },
            10'000);
    };
    const auto escape = [&](QWidget& window) {
        input.key(KeySym::escape, 0, QGuiApplication::styleHints()->mouseDoubleClickInterval() + 100);
        input.deliver(*window.windowHandle());
    };

    SCOPED_TRACE("a file panel over the window");
    ASSERT_TRUE(openPanel());
    escape(main);
    EXPECT_TRUE(activeWith(&main, opener))
        << nameOf(QApplication::activeWindow()) << " " << nameOf(QApplication::focusWidget());

    SCOPED_TRACE("a file panel over a sheet, then the sheet");
    sheet.open();
    sheetFirst->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(activeWith(&sheet, sheetFirst));
    ASSERT_TRUE(openPanel());
    escape(sheet);
    EXPECT_TRUE(activeWith(&sheet, sheetFirst))
        << nameOf(QApplication::activeWindow()) << " " << nameOf(QApplication::focusWidget());
    escape(sheet);
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_TRUE(activeWith(&main, opener))
        << nameOf(QApplication::activeWindow()) << " " << nameOf(QApplication::focusWidget());

    SCOPED_TRACE("a window of its own");
    own.show();
    own.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&own));
    own.close();
    EXPECT_TRUE(activeWith(&main, opener))
        << nameOf(QApplication::activeWindow()) << " " << nameOf(QApplication::focusWidget());
}

} // namespace
} // namespace tonemoor
