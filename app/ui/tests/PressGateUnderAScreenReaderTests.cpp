// The press rules while a screen reader listens, on a virtual display with keys the X server makes:
// the program then holds each key back, asks the reader whether it takes it, and hands the widget
// a copy of it. Strokes are still told apart by the times the server gave them.

#include "app/testing/AccessibilityBus.h"
#include "app/ui/tests/ReaderListening.h"
#include "app/testing/DesktopInput.h"
#include "app/testing/DoubleClick.h"
#include "app/testing/EventLoop.h"
#include "app/testing/OnVirtualDisplay.h"
#include "app/ui/KeyboardNavigation.h"
#include "app/ui/toolkit/PressGate.h"
#include "app/ui/toolkit/ProgramAccessibility.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tonemoor {
namespace {

using testing::DesktopInput;
namespace KeySym = testing::KeySym;
using testing::handled;
using testing::readerListening;
using testing::runEventsUntil;

// A window whose focused button opens a layer in its own place, as a lesson's primary button
// moves on: each press it takes opens one, and what it shows then is new to the learner.
class Opener final : public QObject {
public:
    Opener() {
        auto* column = new QVBoxLayout(&window);
        column->addWidget(button);
        gate = new PressGate(*button);
        connect(button, &QPushButton::clicked, this, [this] {
            ++opened;
            button->setText(QStringLiteral("Layer %1").arg(opened));
            gate->changed();
        });
        // The button's events as the application has them, ahead of the program's filters, which
        // take Return before the button's own filters do.
        qApp->installEventFilter(this);
    }

    // On screen, active, the button focused and painted, seen by the learner.
    ::testing::AssertionResult shown() {
        window.show();
        window.activateWindow();
        if (!QTest::qWaitForWindowActive(&window))
            return ::testing::AssertionFailure() << "the window never became active";
        button->setFocus(Qt::TabFocusReason);
        runEventsUntil([&] { return button->hasFocus(); });
        return paintedNow();
    }

    // The button painted once more from now on.
    ::testing::AssertionResult paintedNow() {
        const int before = paints;
        button->update();
        runEventsUntil([&] { return paints > before; });
        if (paints == before)
            return ::testing::AssertionFailure() << "the button was never painted";
        return ::testing::AssertionSuccess();
    }

    QWidget window;
    QPushButton* button = new QPushButton(QStringLiteral("Open"));
    PressGate* gate = nullptr;
    int opened = 0;
    int paints = 0;

    // The times Return reached the button with, for a failure to show.
    std::string returns() const {
        std::string times;
        for (const std::uint64_t at : returnTimes)
            times += std::to_string(at) + " ";
        return times.empty() ? "(never)" : times;
    }

    // Each Return that reached the button came once, in the order the server made them.
    bool returnsInOrder() const {
        return std::is_sorted(returnTimes.begin(), returnTimes.end(), std::less_equal<>());
    }
    std::size_t returnCount() const { return returnTimes.size(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != button)
            return false;
        if (event->type() == QEvent::Paint)
            ++paints;
        else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return)
            returnTimes.push_back(static_cast<QKeyEvent*>(event)->timestamp());
        return false;
    }

private:
    std::vector<std::uint64_t> returnTimes;
};

// Return struck twice, 60 ms apart by the server's clock, as the program's first strokes; when
// `paintedBetween`, what the first opened is painted before the second is made. The double-click
// interval is long, so that a server the machine's load holds back still makes them one gesture.
void strikeReturnTwice(bool paintedBetween) {
    const auto bus = readerListening();
    ASSERT_NE(bus, nullptr);
    Opener opener;
    ASSERT_TRUE(opener.shown());
    const testing::DoubleClickInterval interval(60'000);
    DesktopInput input;
    input.key(KeySym::returnKey);
    if (paintedBetween) {
        handled(input, *bus, opener.window);
        ASSERT_EQ(opener.opened, 1);
        ASSERT_TRUE(opener.paintedNow());
    }
    input.key(KeySym::returnKey, 0, 60);
    handled(input, *bus, opener.window);
    EXPECT_EQ(opener.opened, 1) << "one quick gesture, one press; Return came at " << opener.returns();
}

TEST(PressGateUnderAScreenReader, AQuickDoubleReturnTheBridgeHeldAtOnceOpensOneLayer) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    strikeReturnTwice(false);
}

TEST(PressGateUnderAScreenReader, ReturnStruckAgainQuicklyAfterTheFirstLayerWasPaintedOpensNoOther) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    strikeReturnTwice(true);
}

// A learner who knows the way strikes Return again after the double-click interval, before the
// program has painted what the first put in place: the second is a press of its own.
TEST(PressGateUnderAScreenReader, ADeliberateSecondReturnActsOnWhatTheFirstPutInPlace) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    const auto bus = readerListening();
    ASSERT_NE(bus, nullptr);
    for (const int apart : {500, 700}) {
        SCOPED_TRACE(std::to_string(apart) + " ms apart");
        Opener opener;
        ASSERT_TRUE(opener.shown());
        const testing::DoubleClickInterval interval(400);
        DesktopInput input;
        input.key(KeySym::returnKey, 0, 500);
        // The program takes the first and does what it asks, then paints nothing until the
        // second has been handled.
        opener.window.setUpdatesEnabled(false);
        handled(input, *bus, opener.window);
        ASSERT_EQ(opener.opened, 1);
        input.key(KeySym::returnKey, 0, apart);
        input.waitForServer();
        handled(input, *bus, opener.window);
        opener.window.setUpdatesEnabled(true);
        EXPECT_EQ(opener.opened, 2) << "a deliberate stroke is a press of its own; Return came at "
                                    << opener.returns();
    }
}

// Orca's "where am I" in its laptop layout: Return struck with Caps Lock held. The reader takes
// the Return, and with `ownKey` Caps Lock itself too.
std::function<bool(const testing::BusKey&)> whereAmI(bool ownKey) {
    auto capsLockHeld = std::make_shared<bool>(false);
    return [capsLockHeld, ownKey](const testing::BusKey& key) {
        if (key.text == QLatin1String("Caps_Lock")) {
            *capsLockHeld = key.press;
            return ownKey;
        }
        return *capsLockHeld && key.text == QLatin1String("Return");
    };
}

// The reader takes keys of its own, as a screen reader takes its commands: the program never has
// them, however long the reader takes to say so within the program's wait, and Return struck with
// Caps Lock held would otherwise press the button. The strokes after one are timed as themselves,
// not as a key the reader took: Return struck twice quickly a while later opens one layer, and a
// deliberate second Return after a first struck soon after the reader's command opens two. So
// whether the reader lets its own key through or takes it too, and whether the program turns
// between the command and the Returns or is busy until they have all come.
TEST(PressGateUnderAScreenReader, AfterAKeyTheReaderTookTheStrokesAreTimedAsThemselves) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    const auto bus = readerListening();
    ASSERT_NE(bus, nullptr);
    // Long, so that a server the machine's load holds back still stamps the quick strokes within
    // it, and the deliberate ones longer still after the last.
    constexpr int quickWithin = 3000;
    const testing::DoubleClickInterval interval(quickWithin);
    using namespace std::chrono_literals;
    struct Taker {
        const char* name;
        std::function<bool(const testing::BusKey&)> takes;
        // How long after the program asks the reader answers; none: never.
        std::optional<std::chrono::milliseconds> answerAfter = 0ms;
        // The key held around Return for the reader's command.
        std::uint32_t commandKey = KeySym::capsLock;
    };
    const Taker takers[] = {
        {"the reader takes Return", whereAmI(false)},
        {"the reader takes the whole command, its own key too", whereAmI(true)},
        // Later than the toolkit's own bridge waits.
        {"the reader answers 300 ms late", whereAmI(false), 300ms},
        // Every key goes on once the program has waited for it, the command too: here one that
        // presses nothing, Return struck with Control held.
        {"the registry hangs", whereAmI(false), std::nullopt, KeySym::control},
    };
    struct Case {
        const char* name;
        int afterCommand; // ms from the reader's command to the first Return
        int apart;        // ms between the two Returns
        bool busy;        // the program does not turn from the command until the Returns have come
        int opened;
    };
    const Case cases[] = {
        {"quick, well after the command", quickWithin + 1000, 60, false, 1},
        {"deliberate, soon after the command", 1000, quickWithin + 200, false, 2},
        {"quick, well after the command, busy", quickWithin + 1000, 60, true, 1},
        {"deliberate, soon after the command, busy", 1000, quickWithin + 200, true, 2},
    };
    for (const Taker& taker : takers) {
        SCOPED_TRACE(taker.name);
        bus->takeKeys(taker.takes);
        bus->answerAfter(taker.answerAfter);
        const bool commandGoesOn = !taker.answerAfter;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Opener opener;
            ASSERT_TRUE(opener.shown());
            DesktopInput input;
            // Well after any stroke before.
            input.key(KeySym::returnKey, taker.commandKey, quickWithin + 500);
            if (!c.busy) {
                handled(input, *bus, opener.window);
                ASSERT_EQ(opener.opened, 0)
                    << "the command pressed nothing; Return came at " << opener.returns();
            }
            input.key(KeySym::returnKey, 0, c.afterCommand);
            input.key(KeySym::returnKey, 0, c.apart);
            handled(input, *bus, opener.window);
            EXPECT_EQ(opener.opened, c.opened) << "Return came at " << opener.returns();
            EXPECT_EQ(opener.returnCount(), commandGoesOn ? 3u : 2u) << "Return came at " << opener.returns();
            EXPECT_TRUE(opener.returnsInOrder()) << "Return came at " << opener.returns();
        }
    }
}

// A key held while the reader is asked about it goes nowhere once its window has closed, not to
// the window that has the keyboard then; and when the registry leaves while asked, the key goes
// on, once.
TEST(PressGateUnderAScreenReader, AHeldKeyWhoseWindowClosedGoesNowhereAndOneWhoseRegistryLeftGoesOn) {
    if (!testing::onVirtualDisplayWithAccessibilityBus())
        return;
    using namespace std::chrono_literals;
    auto bus = readerListening();
    ASSERT_NE(bus, nullptr);
    auto closing = std::make_unique<Opener>();
    ASSERT_TRUE(closing->shown());
    bus->answerAfter(700ms);
    DesktopInput input;
    input.key(KeySym::returnKey);
    input.deliver(*closing->window.windowHandle());
    closing.reset();
    Opener next;
    ASSERT_TRUE(next.shown());
    handled(input, *bus, next.window);
    EXPECT_EQ(next.opened, 0) << "Return came at " << next.returns();

    bus->answerAfter(std::nullopt);
    input.key(KeySym::returnKey);
    input.deliver(*next.window.windowHandle());
    bus.reset();
    runEventsUntil([&] { return next.opened == 1; });
    EXPECT_EQ(next.opened, 1) << "Return came at " << next.returns();
    EXPECT_EQ(next.returnCount(), 1u) << "Return came at " << next.returns();
}

} // namespace
} // namespace tonemoor
