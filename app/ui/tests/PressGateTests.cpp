// The rule for presses on a control that puts something new in its own place: one press per
// quick gesture, a deliberate press on what its window showed before it was made, any other only
// on what has been painted, with event times read as the window system stamps them (the machine's
// monotonic milliseconds on a local display, anything on another). And one layer closed per quick
// gesture of Escapes.

#include "app/platform/KeyTimes.h"
#include "app/testing/DoubleClick.h"
#include "app/ui/KeyboardNavigation.h"
#include "app/ui/design/A50Surface.h"
#include "app/ui/toolkit/PressGate.h"
#include "core/base/ManualClock.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

using namespace std::chrono_literals;

// The input clock, which the tests move on themselves: a day after the machine started.
ManualClock& inputClock() {
    static ManualClock clock{86'400'000'000'000};
    return clock;
}

std::uint64_t now() {
    return inputClock().hostTime() / 1'000'000;
}

// Input timed by the clock above, for as long as it lives.
struct TimedByTheTest {
    // Begun a moment after the last test's strokes, as the tests follow each other.
    TimedByTheTest() {
        inputClock().advance(1s);
        KeyTimes::useClock(&inputClock());
    }
    ~TimedByTheTest() { KeyTimes::useClock(nullptr); }
    TimedByTheTest(const TimedByTheTest&) = delete;
    TimedByTheTest& operator=(const TimedByTheTest&) = delete;
};

// Whether the gate takes a click of the left button (a press or a double click) made at `at`.
bool click(PressGate& gate, QEvent::Type type, std::uint64_t at) {
    QMouseEvent event(type, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    event.setTimestamp(at);
    return gate.takes(event);
}

bool key(PressGate& gate, std::uint64_t at, bool repeat = false) {
    QKeyEvent event(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"), repeat);
    event.setTimestamp(at);
    return gate.takes(event);
}

// A release of the key delivered to `widget` at `at`, as the toolkit reports it.
void release(QWidget& widget, int key, std::uint64_t at, bool repeat = false) {
    QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
    event.setTimestamp(at);
    QCoreApplication::sendEvent(&widget, &event);
}

// The times of the paints of what it watches.
class Paints final : public QObject {
public:
    std::vector<std::uint64_t> at;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            at.push_back(now());
        return false;
    }
};

struct Shown {
    Shown() { button.installEventFilter(&paints); }
    QPushButton button{"Next lesson"};
    PressGate* gate = new PressGate(button);
    Paints paints;
    // Painted now (shown first if need be), with nothing between the change and the paint; the
    // time of that paint.
    std::uint64_t paint() {
        const std::size_t before = paints.at.size();
        if (!button.isVisible()) {
            button.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&button));
        }
        // A window shown again may take a moment to be exposed anew.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            button.repaint();
            return paints.at.size() > before;
        }));
        return paints.at.size() > before ? paints.at[before] : now();
    }
};

// Strokes of a quick gesture that changes kind (a click, then a key, then a click), each a gesture
// of its own, none deliberate.
TEST(PressGate, AQuickStrokeIsTakenOnlyOnWhatWasPaintedBeforeItWasMade) {
    const TimedByTheTest timed;
    const testing::DoubleClickInterval quick(60'000);
    Shown shown;
    const auto press = [&](std::uint64_t at) { return click(*shown.gate, QEvent::MouseButtonPress, at); };

    EXPECT_FALSE(press(now())) << "never painted, never seen";
    shown.paint();
    EXPECT_TRUE(key(*shown.gate, now() + 2));

    // A change: presses handled before its paint are not presses on it, and neither are those
    // made before the paint and handled after, as when the program was busy.
    shown.gate->changed();
    EXPECT_FALSE(press(now() + 4));
    const std::uint64_t painted = shown.paint();
    EXPECT_FALSE(key(*shown.gate, painted - 30));
    EXPECT_TRUE(press(painted + 6));
}

// A learner who knows the way strikes the next press a while after the last, without waiting to
// see what it put in place: where the window was before the learner, the press is on what it holds.
TEST(PressGate, ADeliberatePressIsTakenOnWhatItsWindowShowedBeforeItWasMadePaintedOrNot) {
    const TimedByTheTest timed;
    const testing::DoubleClickInterval interval(100);
    Shown shown;
    // Twice the interval after the last stroke.
    const auto later = [] {
        inputClock().advance(200ms);
        return now();
    };

    EXPECT_FALSE(key(*shown.gate, now())) << "its window never shown";
    shown.paint();
    shown.gate->changed();
    EXPECT_TRUE(key(*shown.gate, later())) << "made after the window showed, before the change was painted";
    shown.gate->changed();
    EXPECT_FALSE(key(*shown.gate, now() + 40)) << "struck again within the interval";

    // Shown anew: a press made before the window showed again was made on nothing of it.
    shown.button.hide();
    const std::uint64_t made = later();
    inputClock().advance(20ms);
    shown.paint();
    EXPECT_FALSE(key(*shown.gate, made));
    EXPECT_TRUE(key(*shown.gate, later()));

    // An event time from another clock tells nothing of when it was made.
    shown.gate->changed();
    inputClock().advance(200ms);
    EXPECT_FALSE(key(*shown.gate, 0));
}

// A control far down a page that scrolls, never in view, so never painted: it is new content
// until the learner has seen its window since it showed and made another input (Tab to it), made
// after that paint; then a press is taken before the control itself is painted.
TEST(PressGate, WhatStoodBeforeTheLearnersLastInputIsNoNewContentPaintedOrNot) {
    const TimedByTheTest timed;
    // Tab and Return struck quickly, as a learner who knows the way strikes them.
    const testing::DoubleClickInterval quick(60'000);
    QScrollArea area;
    area.resize(200, 100);
    auto* page = new QWidget;
    page->resize(180, 1000);
    auto* far = new QPushButton("Far down", page);
    far->move(0, 900);
    auto* gate = new PressGate(*far);
    area.setWidget(page);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    // The learner's other input, a Tab made at `at`.
    const auto tab = [&](std::uint64_t at) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        event.setTimestamp(at);
        QCoreApplication::sendEvent(&area, &event);
    };
    const auto paintWindow = [&] {
        area.repaint();
        return now();
    };

    paintWindow();
    EXPECT_FALSE(key(*gate, now())) << "the first input since it showed: never seen";
    tab(now() + 1);
    EXPECT_TRUE(key(*gate, now() + 2)) << "it stood on the page before the Tab";

    // Shown again: new once more, and a Tab made before the window's paint saw nothing of it.
    far->hide();
    far->show();
    const std::uint64_t painted = paintWindow();
    tab(painted - 30);
    EXPECT_FALSE(key(*gate, painted + 4)) << "the Tab was made before the paint";
    tab(painted + 5);
    EXPECT_TRUE(key(*gate, painted + 6));
}

TEST(PressGate, AnEventTimeFromAnotherClockNeverHoldsPressesBack) {
    const TimedByTheTest timed;
    const testing::DoubleClickInterval apart(1);
    Shown shown;
    const auto press = [&](std::uint64_t at) { return click(*shown.gate, QEvent::MouseButtonPress, at); };
    const std::uint64_t hoursBehind = now() - 5 * 3600 * 1000;
    const std::uint64_t aheadOfUs = now() + 3600 * 1000;
    // 0: an event without a time.
    for (const std::uint64_t other : {hoursBehind, aheadOfUs, std::uint64_t{0}}) {
        SCOPED_TRACE(other);
        shown.gate->changed();
        EXPECT_FALSE(press(other)) << "not painted yet";
        shown.paint();
        EXPECT_TRUE(press(other == 0 ? 0 : other + 10)) << "painted before it was handled";
    }
}

TEST(PressGate, TheRestOfAQuickGestureIsNoPress) {
    const TimedByTheTest timed;
    const testing::DoubleClickInterval interval(400);
    Shown shown;
    shown.paint();
    const std::uint64_t first = now() + 1;
    EXPECT_TRUE(click(*shown.gate, QEvent::MouseButtonPress, first));
    EXPECT_FALSE(click(*shown.gate, QEvent::MouseButtonDblClick, first + 80));
    EXPECT_FALSE(click(*shown.gate, QEvent::MouseButtonPress, first + 160)) << "a triple click";
    // Keys: a key after the clicks is a gesture of its own; struck again within the interval of
    // the last press, or held, it is not.
    EXPECT_TRUE(key(*shown.gate, first + 220));
    EXPECT_FALSE(key(*shown.gate, first + 300));
    EXPECT_FALSE(key(*shown.gate, first + 1000, true));
    EXPECT_TRUE(key(*shown.gate, first + 1000)) << "a held key's repeats do not continue the gesture";
    // The gesture goes on from one gated control to the next.
    Shown next;
    next.paint();
    EXPECT_FALSE(key(*next.gate, first + 1070));
    EXPECT_TRUE(key(*next.gate, first + 1500));
}

// A held key's repeat comes as a release and a press with the same time. When the press arrives
// in a later read than its release, the toolkit passes the pair on as a new stroke: the time
// tells them apart still.
TEST(PressGate, AHeldKeysRepeatIsNoPressEvenWhenItArrivesAsANewStroke) {
    const TimedByTheTest timed;
    const testing::DoubleClickInterval interval(400);
    Shown shown;
    shown.paint();
    const std::uint64_t first = now() + 1;
    EXPECT_TRUE(key(*shown.gate, first));
    const std::uint64_t held = first + 1000;
    release(shown.button, Qt::Key_Return, held);
    EXPECT_FALSE(key(*shown.gate, held)) << "the repeat of the key still held";
    // A release and a new stroke of the key, or another key's release at the same time, are not
    // that pair.
    release(shown.button, Qt::Key_Return, held + 300);
    EXPECT_TRUE(key(*shown.gate, held + 700));
    release(shown.button, Qt::Key_Space, held + 1500);
    EXPECT_TRUE(key(*shown.gate, held + 1500));
}

// A window of its own (a prompt, a sheet) that counts the Escapes it is given.
class Layer final : public QWidget {
public:
    int escapes = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape)
            ++escapes;
    }
};

TEST(PressGate, AQuickGestureOfEscapesClosesOneLayer) {
    const TimedByTheTest timed;
    const testing::DoubleClickInterval interval(400);
    Shown shown; // the gates' rules are the application's from the first gate on
    Layer sheet;
    Layer prompt;
    const auto escape = [](QWidget& to, std::uint64_t at, bool held = false) {
        QKeyEvent event(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), held);
        event.setTimestamp(at);
        QCoreApplication::sendEvent(&to, &event);
    };
    const auto other = [](QWidget& to, int key, std::uint64_t at) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        event.setTimestamp(at);
        QCoreApplication::sendEvent(&to, &event);
    };
    const std::uint64_t first = now();

    // The prompt takes the first Escape and closes; the rest of the gesture reaches the sheet.
    escape(prompt, first);
    escape(sheet, first + 120);
    escape(sheet, first + 290);
    escape(sheet, first + 600, true);
    EXPECT_EQ(prompt.escapes, 1);
    EXPECT_EQ(sheet.escapes, 0) << "struck again or held after the prompt took the first";

    // Deliberate, after another key, or in the window that took the first: each acts.
    escape(sheet, first + 1100);
    EXPECT_EQ(sheet.escapes, 1) << "after the double-click interval";
    escape(prompt, first + 2000);
    other(sheet, Qt::Key_Tab, first + 2050);
    escape(sheet, first + 2100);
    EXPECT_EQ(sheet.escapes, 2) << "after another key";
    escape(sheet, first + 2200);
    EXPECT_EQ(sheet.escapes, 3) << "in the same window as the first";
}

} // namespace
} // namespace tonemoor

namespace tonemoor {
namespace {

// Space struck on `button` at `at`, as the desktop sends it: a press and, 10 ms later, a release.
void space(QWidget& button, std::uint64_t at, Qt::KeyboardModifiers held = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, held, QStringLiteral(" "));
    press.setTimestamp(at);
    QCoreApplication::sendEvent(&button, &press);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, held, QStringLiteral(" "));
    up.setTimestamp(at + 10);
    QCoreApplication::sendEvent(&button, &up);
}

// The left button clicked on `button` at `at`: a press and, 10 ms later, a release.
void clickAt(QWidget& button, std::uint64_t at) {
    const QPointF centre = QRectF(button.rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, centre, button.mapToGlobal(centre), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    press.setTimestamp(at);
    QCoreApplication::sendEvent(&button, &press);
    QMouseEvent up(QEvent::MouseButtonRelease, centre, button.mapToGlobal(centre), Qt::LeftButton,
                   Qt::NoButton, Qt::NoModifier);
    up.setTimestamp(at + 10);
    QCoreApplication::sendEvent(&button, &up);
}

// The kit's buttons take presses by the rules without a word from their owners, whose presses
// mostly put something new in the button's place or in its title; an owner may lift the rules.
TEST(PressGate, TheKitsButtonsTakePressesByTheRulesUnlessTheirOwnerLiftsThem) {
    const TimedByTheTest timed;
    const testing::DoubleClickInterval interval(400);
    struct Case {
        const char* name;
        std::function<std::unique_ptr<QPushButton>()> make;
        bool lifted;
    };
    const Case cases[] = {
        {"primary", [] { return std::make_unique<A50PrimaryButton>("I completed this specific brief"); },
         false},
        {"bordered", [] { return std::make_unique<A50BorderedButton>("Play again", ""); }, false},
        {"primary, lifted", [] { return std::make_unique<A50PrimaryButton>("Octave up"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QPushButton> button = c.make();
        if (c.lifted)
            PressGate::lift(*button);
        int pressed = 0;
        const QString firstTitle = button->text();
        QObject::connect(button.get(), &QPushButton::clicked, [&] {
            ++pressed;
            button->setText(QStringLiteral("Retry saving"));
        });
        button->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(button.get()));
        button->repaint();
        inputClock().advance(1s);

        // Struck twice, 60 ms apart: one quick gesture, one press.
        const std::uint64_t first = now();
        space(*button, first);
        space(*button, first + 60);
        EXPECT_EQ(pressed, c.lifted ? 2 : 1);

        // A new title the learner has not seen is no press yet: a stroke of another kind (a key
        // after a click), neither quick on the last nor deliberate, made before its paint.
        button->setText(firstTitle);
        button->repaint();
        pressed = 0;
        inputClock().advance(1s);
        clickAt(*button, now());
        ASSERT_EQ(pressed, 1);
        inputClock().advance(100ms);
        space(*button, now());
        EXPECT_EQ(pressed, c.lifted ? 2 : 1) << "its new title was never painted";
        button->repaint();
        inputClock().advance(100ms);
        clickAt(*button, now());
        EXPECT_EQ(pressed, c.lifted ? 3 : 2) << "painted, then clicked";
    }
}

// One rule says which keys press a focused control, for the button that takes Space itself, for
// Return worked on the focused button, and for the gates: Shift held changes nothing, Control
// makes it another key.
TEST(PressGate, TheKeysThatPressAButtonAreTheKeysItsGateWatches) {
    const TimedByTheTest timed;
    const testing::DoubleClickInterval interval(400);
    KeyboardNavigation::followReturnOnButtons();
    A50PrimaryButton button("Continue");
    int pressed = 0;
    QObject::connect(&button, &QPushButton::clicked, [&] { ++pressed; });
    button.show();
    button.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&button));
    button.setFocus();
    button.repaint();
    ASSERT_EQ(QApplication::focusWidget(), &button);
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers held;
        bool presses;
    };
    const Case cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, true},
        {"the keypad's Enter", Qt::Key_Enter, Qt::KeypadModifier, true},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, true},
        {"Shift+Space", Qt::Key_Space, Qt::ShiftModifier, true},
        {"Control+Return", Qt::Key_Return, Qt::ControlModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pressed = 0;
        // Struck twice quickly, well after the last: one press, or none.
        inputClock().advance(1s);
        const std::uint64_t first = now();
        for (const std::uint64_t at : {first, first + 60})
            for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
                QKeyEvent key(type, c.key, c.held,
                              c.key == Qt::Key_Space ? QStringLiteral(" ") : QStringLiteral("\r"));
                key.setTimestamp(type == QEvent::KeyPress ? at : at + 10);
                QCoreApplication::sendEvent(&button, &key);
            }
        EXPECT_EQ(pressed, c.presses ? 1 : 0);
    }
}

} // namespace
} // namespace tonemoor
